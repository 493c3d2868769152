#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the example waveforms in examples/ and the fuzzing seeds in fuzz/corpus*/.

The files copy the instrument's layout byte for byte: labels padded with tabs plus two
spaces before ":,", CR LF after every line, an empty line before the index line, 4000
samples in mV with two decimals, each a whole number of ADC steps.
"""
import math
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SAMPLES = 4000

# The instrument pads each label to its own width; "Period" has a blank before its tabs.
LABELS = {
    "Channel": "Channel\t\t\t  ",
    "Frequency": "Frequency\t\t\t  ",
    "Period": "Period \t\t\t  ",
    "PK-PK": "PK-PK\t\t\t\t  ",
    "Average": "Average\t\t\t  ",
    "Vertical pos": "Vertical pos\t\t  ",
    "Probe attenuation": "Probe attenuation\t  ",
    "Voltage per ADC value": "Voltage per ADC value",
    "Time interval": "Time interval\t\t  ",
}


def four_digits(value):
    """A number with four significant digits, as the instrument writes them."""
    if value == 0:
        return "0.000"
    decimals = max(0, 3 - int(math.floor(math.log10(abs(value)))))
    return f"{value:.{decimals}f}"


def volts(millivolts):
    if abs(millivolts) >= 1000:
        return four_digits(millivolts / 1000) + "V"
    return four_digits(millivolts) + "mV"


def frequency(hertz):
    if hertz >= 1000:
        return four_digits(hertz / 1000) + "KHz"
    return four_digits(hertz) + "Hz"


def period(seconds):
    if seconds >= 1:
        return four_digits(seconds) + "s"
    if seconds >= 1e-3:
        return four_digits(seconds * 1e3) + "ms"
    return four_digits(seconds * 1e6) + "us"


def wave_file(channel, probe, step_mv, interval_us, offset_mv, signal_hz, values):
    """The bytes of one waveform file; `values` are in mV and already quantised."""
    mean = sum(values) / len(values)
    head = [
        ("Channel", channel),
        ("Frequency", "F=" + frequency(signal_hz)),
        ("Period", "T=" + period(1 / signal_hz)),
        ("PK-PK", "Vpp=" + volts(max(values) - min(values))),
        ("Average", "V=" + volts(0.0 if abs(mean) < 0.05 else mean)),
        ("Vertical pos", f"{offset_mv:.2f}mV"),
        ("Probe attenuation", probe),
        ("Voltage per ADC value", f"{step_mv:.2f}mV"),
        ("Time interval", f"{interval_us:.2f}uS"),
    ]
    lines = [LABELS[key] + ":," + value for key, value in head]
    lines += ["", f"index,{channel}_Voltage(mV)"]
    lines += [f"{i},{v:.2f}" for i, v in enumerate(values)]
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def quantised(samples, step_mv):
    return [round(v / step_mv) * step_mv + 0.0 for v in samples]


def sine(hertz, amplitude_mv, interval_us, count=SAMPLES):
    dt = interval_us * 1e-6
    return [amplitude_mv * math.sin(2 * math.pi * hertz * i * dt) for i in range(count)]


def square(hertz, low_mv, high_mv, interval_us, count=SAMPLES):
    per_period = round(1 / (hertz * interval_us * 1e-6))
    values = []
    for i in range(count):
        phase = i % per_period
        if phase == 0 or phase == per_period // 2:
            values.append((low_mv + high_mv) / 2)  # one sample on each edge
        else:
            values.append(high_mv if phase < per_period // 2 else low_mv)
    return values


def examples():
    return {
        # 1 kHz, 2 Vpp on CH1 at 4 us per sample: 16 periods.
        "sine_1khz.CSV": wave_file(
            "CH1", "1X", 40.0, 4.0, 0.0, 1000.0, quantised(sine(1000.0, 1000.0, 4.0), 40.0)
        ),
        # 250 Hz, 0 to 3.2 V logic on CH2 at 10 us per sample, zero level shifted down.
        "square_ch2.CSV": wave_file(
            "CH2",
            "1X",
            80.0,
            10.0,
            -1600.0,
            250.0,
            quantised(square(250.0, 0.0, 3200.0, 10.0), 80.0),
        ),
        # 24 V AC through a 10X probe at 100 us per sample: the reader shows 0.1 ms.
        "probe_10x.CSV": wave_file(
            "CH1", "10X", 400.0, 100.0, 0.0, 50.0, quantised(sine(50.0, 33941.0, 100.0), 400.0)
        ),
    }


def tiny(channel="CH1", probe=None, samples=("0,0.00", "1,40.00", "2,-40.00")):
    lines = [
        LABELS["Channel"] + ":," + channel,
        LABELS["Frequency"] + ":,F=1.000KHz",
        LABELS["Period"] + ":,T=1.000ms",
        LABELS["PK-PK"] + ":,Vpp=80.00mV",
        LABELS["Average"] + ":,V=0.000mV",
        LABELS["Vertical pos"] + ":,0.00mV",
    ]
    if probe:
        lines.append(LABELS["Probe attenuation"] + ":," + probe)
    lines += [
        LABELS["Voltage per ADC value"] + ":,40.00mV",
        LABELS["Time interval"] + ":,4.00uS",
        "",
        f"index,{channel}_Voltage(mV)",
    ]
    return lines + list(samples)


def joined(lines, end):
    return "".join(line + end for line in lines)


def corpus():
    """Seeds for the reader: the first byte picks the attenuation, the rest is the file."""
    crlf = joined(tiny(), "\r\n").encode("ascii")
    return {
        "tiny_ch1_crlf": b"\x00" + crlf,
        "tiny_ch2_probe_lf": b"\x01" + joined(tiny("CH2", "10X"), "\n").encode("ascii"),
        "tiny_cr_only": b"\x02" + joined(tiny(), "\r").encode("ascii"),
        "tiny_utf8_bom": b"\x00" + b"\xef\xbb\xbf" + crlf,
        "tiny_utf16le": b"\x01" + b"\xff\xfe" + joined(tiny(), "\r\n").encode("utf-16-le"),
        "tiny_utf16be": b"\x02" + b"\xfe\xff" + joined(tiny(), "\r\n").encode("utf-16-be"),
        "short_5_lines": b"\x00" + joined(tiny()[:5], "\r\n").encode("ascii"),
        "no_index": b"\x00" + joined(tiny()[:9] * 2, "\r\n").encode("ascii"),
        "bad_sample": b"\x00" + joined(tiny(samples=("0,1.00", "1,abc")), "\r\n").encode("ascii"),
        # Only lines too short to be samples after the index line, with room behind them.
        "short_lines_after_index": b"\x00"
        + joined(tiny(samples=("0",) + ("",) * 20), "\n").encode("ascii"),
        "time_zero": b"\x00"
        + joined([l.replace("4.00uS", "0.00uS") for l in tiny()], "\r\n").encode("ascii"),
    }


def number_corpus():
    texts = [
        "1.5", " 5", "5 ", "-2147483648", "2147483648", "1.5E-3", "1e308", "-0.005",
        "2.345", "Vpp=2.000V", "F=1.000KHz", "Time interval,400.00uS", "index,ch1_voltage(mv)",
        "1.2.3", "?",
    ]
    return {f"n{i:02d}": t.encode("utf-8") for i, t in enumerate(texts)}


def write_all(folder, files):
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in files.items():
        (folder / name).write_bytes(data)


def main():
    write_all(ROOT / "examples", examples())
    write_all(ROOT / "fuzz" / "corpus", corpus())
    write_all(ROOT / "fuzz" / "corpus-numbers", number_corpus())
    return 0


if __name__ == "__main__":
    sys.exit(main())
