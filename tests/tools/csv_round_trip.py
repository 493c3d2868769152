#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs wavilo-export --csv on instrument files and reads the result as a script would:
with the csv module (and numpy, when it is there). Every value must be exactly the
instrument's sample converted to seconds and volts, probe factor and offset applied.

usage: csv_round_trip.py WAVILO_EXPORT FILE..."""
import csv
import re
import subprocess
import sys
import tempfile
from pathlib import Path

TIME_DIVISORS = {"s": 1.0, "ms": 1e3, "us": 1e6, "ns": 1e9}
VOLT_DIVISORS = {"v": 1.0, "mv": 1e3}


def expected(path, attenuation):
    """(time_s, voltage_V) pairs of an instrument file, in the file's own simple form."""
    step, time_unit, offset, volt_divisor = 1.0, None, 0.0, None
    points = []
    data = False
    for line in Path(path).read_text(encoding="utf-8").splitlines():
        if len(line) < 3:
            continue
        if data:
            index, value = line.split(",")[:2]
            x = int(index) * step
            y = attenuation * (float(value) + offset)
            points.append((x / TIME_DIVISORS[time_unit], y / volt_divisor))
        elif "index" in line:
            volt_divisor = VOLT_DIVISORS["mv" if "(mV)" in line else "v"]
            data = True
        elif "Vertical pos" in line:
            offset = float(re.sub(r"[^0-9.+-]", "", line.split(",")[1]) or 0)
        elif "Time interval" in line:
            field = line.split(",")[1]
            step = float(re.sub(r"[^0-9.+-]", "", field))
            time_unit = re.sub(r"[0-9.+-]", "", field).strip().lower()
            order = ["s", "ms", "us", "ns"]
            if order.index(time_unit) > 0 and step > 99.0:
                time_unit = order[order.index(time_unit) - 1]
                step /= 1000
    return points


def main():
    tool, files = sys.argv[1], sys.argv[2:]
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for number, path in enumerate(files):
            for attenuation in (1, 10):
                out = Path(folder) / f"{number}_{attenuation}.csv"
                subprocess.run([tool, "--attenuation", str(attenuation), "--csv", str(out), path],
                               check=True, stdout=subprocess.DEVNULL)
                raw = out.read_bytes()
                if b"\r" in raw:
                    print(f"{path}: CR in the output")
                    failures += 1
                with out.open(newline="") as f:
                    rows = list(csv.reader(f))
                if rows[0] != ["time_s", "voltage_V"]:
                    print(f"{path}: header {rows[0]}")
                    failures += 1
                got = [(float(t), float(v)) for t, v in rows[1:]]
                want = expected(path, attenuation)
                if got != want:
                    bad = next(i for i, (a, b) in enumerate(zip(got, want)) if a != b) \
                        if len(got) == len(want) else "length"
                    print(f"{path} x{attenuation}: differs at {bad}: {len(got)} vs {len(want)} rows")
                    failures += 1
                try:
                    import numpy
                except ImportError:
                    continue
                table = numpy.loadtxt(out, delimiter=",", skiprows=1, ndmin=2)
                if table.tolist() != [list(p) for p in want]:
                    print(f"{path} x{attenuation}: numpy reads other values")
                    failures += 1
    print(f"{len(files)} files, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
