// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/wave_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <charconv>
#include <numeric>
#include <optional>
#include <span>
#include <string_view>

namespace instrument {

namespace {

struct Prefix
{
    double factor;
    std::string_view text;
};

// Largest first. The instrument's files write kilohertz as "KHz".
constexpr std::array<Prefix, 7> anyPrefix = {{
    {1e6, "M"},
    {1e3, "K"},
    {1.0, ""},
    {1e-3, "m"},
    {1e-6, "u"},
    {1e-9, "n"},
    {1e-12, "p"},
}};
// The viewer reads a voltage's unit as V or mV only, so nothing else is written: 1234V,
// 0.500mV.
constexpr std::array<Prefix, 2> voltPrefix = {{
    {1.0, ""},
    {1e-3, "m"},
}};

// With a point whatever the desktop's language: the files are read as the instrument writes
// them (printf would write "1,000KHz" under a German locale).
std::string fixed(double value, int decimals)
{
    char text[512]; // room for the largest double in full
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, written.ptr);
}

std::string shortest(double value)
{
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Four significant digits with an SI prefix, as the instrument's readouts: "3.280V",
// "-514.7mV", "1.000KHz", "20.00us".
std::string readoutText(double value, std::string_view unit, std::span<const Prefix> prefixes)
{
    const double magnitude = std::abs(value);
    std::size_t at = prefixes.size() - 1;
    for (std::size_t i = 0; i < prefixes.size(); ++i)
        if (magnitude == 0.0 ? prefixes[i].factor == 1.0 : magnitude >= prefixes[i].factor) {
            at = i;
            break;
        }
    double mantissa = value / prefixes[at].factor;
    const auto decimalsFor = [](double m) {
        const double digits = m == 0.0 ? 0.0 : std::floor(std::log10(std::abs(m)));
        return std::clamp(3 - static_cast<int>(digits), 0, 3);
    };
    int decimals = decimalsFor(mantissa);
    // Rounding may add a digit: 9.9996 is written 10.00, and 999.96 as 1.000 of the next
    // prefix.
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(mantissa * scale) / scale;
    if (std::abs(rounded) >= 1000.0 && at > 0) {
        --at;
        mantissa = value / prefixes[at].factor;
        decimals = decimalsFor(mantissa);
    } else {
        decimals = decimalsFor(rounded);
    }
    return fixed(mantissa, decimals) + std::string(prefixes[at].text) + std::string(unit);
}

std::optional<double> measuredValue(const ChannelFrame& channel, MeasureItem item)
{
    const auto& value = channel.measured[static_cast<std::size_t>(item)];
    if (value && value->kind == MeasuredValue::Kind::Value)
        return value->value;
    return std::nullopt;
}

std::optional<double> frequencyOf(const ChannelFrame& channel)
{
    // The head's reading comes with every frame, the measurement only once a round.
    const auto& head = channel.screen.settings.frequency;
    if (head && *head > 0.0)
        return head;
    const auto measured = measuredValue(channel, MeasureItem::Frequency);
    if (measured && *measured > 0.0)
        return measured;
    return std::nullopt;
}

std::optional<double> periodOf(const ChannelFrame& channel)
{
    if (const auto measured = measuredValue(channel, MeasureItem::Period);
        measured && *measured > 0.0)
        return measured;
    if (const auto frequency = frequencyOf(channel))
        return 1.0 / *frequency;
    return std::nullopt;
}

double screenPeakToPeak(const ScreenFrame& screen)
{
    if (screen.maxVolts.empty())
        return 0.0;
    return *std::max_element(screen.maxVolts.begin(), screen.maxVolts.end()) -
           *std::min_element(screen.minVolts.begin(), screen.minVolts.end());
}

double screenAverage(const ScreenFrame& screen)
{
    if (screen.maxVolts.empty())
        return 0.0;
    const double sum = std::accumulate(screen.maxVolts.begin(), screen.maxVolts.end(), 0.0) +
                       std::accumulate(screen.minVolts.begin(), screen.minVolts.end(), 0.0);
    return sum / static_cast<double>(2 * screen.maxVolts.size());
}

// The instrument writes seconds in µs with two decimals; below a microsecond that would
// lose the fast timebases' steps, which nanoseconds keep.
std::string intervalText(double seconds)
{
    if (seconds >= 1e-6)
        return fixed(seconds * 1e6, 2) + "uS";
    return fixed(seconds * 1e9, 2) + "nS";
}

void line(std::string& text, std::string_view label, std::string_view value)
{
    text += label;
    text += value;
    text += "\r\n";
}

} // namespace

std::string waveFileText(const ChannelFrame& channel)
{
    const ScreenFrame& screen = channel.screen;
    const ChannelSettings& settings = screen.settings;
    const std::string name = "CH" + std::to_string(settings.number);
    const auto frequency = frequencyOf(channel);
    const auto period = periodOf(channel);
    const double peakToPeak =
        measuredValue(channel, MeasureItem::PeakToPeak).value_or(screenPeakToPeak(screen));
    const double average =
        measuredValue(channel, MeasureItem::Average).value_or(screenAverage(screen));
    const double voltsPerCount = settings.scaleVolts * settings.probe / countsPerDivision;
    const double secondsPerColumn = screen.timebaseSeconds / columnsPerDivision;
    const double interval = screen.envelope ? secondsPerColumn / 2 : secondsPerColumn;

    std::string text;
    text.reserve(64 * 12 + 16 * 2 * screen.maxVolts.size());
    line(text, "Channel\t\t\t  :,", name);
    line(text, "Frequency\t\t\t  :,",
         frequency ? "F=" + readoutText(*frequency, "Hz", anyPrefix) : "F=  ?");
    line(text, "Period \t\t\t  :,", period ? "T=" + readoutText(*period, "s", anyPrefix) : "T=  ?");
    line(text, "PK-PK\t\t\t\t  :,", "Vpp=" + readoutText(peakToPeak, "V", voltPrefix));
    line(text, "Average\t\t\t  :,", "V=" + readoutText(average, "V", voltPrefix));
    line(text, "Vertical pos\t\t  :,", "0.00mV");
    line(text, "Probe attenuation\t  :,", shortest(settings.probe) + "X");
    line(text, "Voltage per ADC value:,", fixed(voltsPerCount * 1e3, 2) + "mV");
    line(text, "Time interval\t\t  :,", intervalText(interval));
    line(text, "", "");
    line(text, "index,", name + "_Voltage(mV)");
    std::size_t index = 0;
    const auto sample = [&](double volts) {
        line(text, std::to_string(index++) + ",", fixed(volts * 1e3, 2));
    };
    // The column's extreme nearer the last sample first, so that a step within a column is
    // one step and not a spike back, which the measurements would count as a period. In
    // counts, where a tie is a tie.
    int last = screen.maxCounts.empty() ? 0 : screen.maxCounts.front();
    for (std::size_t c = 0; c < screen.maxVolts.size(); ++c) {
        if (!screen.envelope) {
            sample(screen.maxVolts[c]);
            continue;
        }
        const bool minFirst =
            std::abs(last - screen.minCounts[c]) < std::abs(last - screen.maxCounts[c]);
        sample(minFirst ? screen.minVolts[c] : screen.maxVolts[c]);
        sample(minFirst ? screen.maxVolts[c] : screen.minVolts[c]);
        last = minFirst ? screen.maxCounts[c] : screen.minCounts[c];
    }
    return text;
}

} // namespace instrument
