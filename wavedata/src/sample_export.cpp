// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/sample_export.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>

namespace wavedata {

namespace {

// Writes samples as CSV, one trace or two side by side, and finds the samples within a time range.
// SiScaleOf turns a display's unit codes into divisors and flags: the headers read the flags, the
// rows use the divisors, so both must get the same scale. A pair's rows take their times from the
// first trace alone; SameTimes tells whether the second shares them. Numbers go out in the
// shortest form that reads back as the same double, with a dot in any locale.
void appendNumber(std::string& out, double value)
{
    // The longest such form has 24 characters, as in -2.2250738585072014e-308, so 32 suffice. On
    // an error nothing is appended.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

} // namespace

// The divisor that leads to seconds or volts: 1500 ms / 1e3 = 1.5 s. Time and voltage codes share
// this table, so a caller must check which kind it holds.
std::optional<double> UnitsPerSiUnit(UnitCode unit)
{
    switch (unit) {
    case unitSeconds:
    case unitVolts:
        return 1.0;
    case unitMilliseconds:
    case unitMillivolts:
        return 1e3;
    case unitMicroseconds:
        return 1e6;
    case unitNanoseconds:
        return 1e9;
    default:
        return std::nullopt;
    }
}

SiScale SiScaleOf(const DisplayState& state)
{
    SiScale scale;
    // The table answers for voltage codes too, hence the second test. A code that fails either one
    // leaves SiScale's defaults, and the column is not labelled as seconds.
    if (const std::optional<double> d = UnitsPerSiUnit(state.timeUnit);
        d && state.timeUnit <= unitNanoseconds) {
        scale.timeDivisor = *d;
        scale.timeIsSeconds = true;
    }
    if (const std::optional<double> d = UnitsPerSiUnit(state.voltUnit);
        d && (state.voltUnit == unitVolts || state.voltUnit == unitMillivolts)) {
        scale.voltDivisor = *d;
        scale.voltIsVolts = true;
    }
    return scale;
}

double SampleIntervalSeconds(const DisplayState& state)
{
    // A step of 0.5 in milliseconds gives 0.0005.
    return state.TimeStep / SiScaleOf(state).timeDivisor;
}

std::string SampleCsvHeader(const SiScale& scale)
{
    std::string header = scale.timeIsSeconds ? "time_s" : "x";
    header += scale.voltIsVolts ? ",voltage_V\n" : ",y\n";
    return header;
}

void AppendSampleCsv(std::string& out, TraceView points, const SiScale& scale)
{
    for (const TracePoint point : points) {
        appendNumber(out, point.x / scale.timeDivisor);
        out += ',';
        appendNumber(out, point.y / scale.voltDivisor);
        out += '\n';
    }
}

bool SameTimes(TraceView first, const SiScale& firstScale, TraceView second,
               const SiScale& secondScale)
{
    if (first.size() != second.size() || firstScale.timeIsSeconds != secondScale.timeIsSeconds)
        return false;
    // Compared exactly, after scaling: 2 ms and 2000 µs both give 0.002 and match. A NaN time
    // matches nothing, not even another NaN.
    for (std::size_t i = 0; i < first.size(); ++i)
        if (first.x(i) / firstScale.timeDivisor != second.x(i) / secondScale.timeDivisor)
            return false;
    return true;
}

// Gives names only if both channels are known and differ, so that columns and file suffixes built
// from them can't collide.
std::optional<std::pair<std::string, std::string>> ChannelNames(ChannelCode first,
                                                                ChannelCode second)
{
    const auto name = [](ChannelCode code) -> std::optional<std::string> {
        if (code == ChannelCode::One)
            return "ch1";
        if (code == ChannelCode::Two)
            return "ch2";
        return std::nullopt;
    };
    const std::optional<std::string> a = name(first);
    const std::optional<std::string> b = name(second);
    if (!a || !b || *a == *b)
        return std::nullopt;
    return std::pair{*a, *b};
}

std::string SampleCsvHeaderPair(const SiScale& firstScale, ChannelCode firstChannel,
                                const SiScale& secondScale, ChannelCode secondChannel)
{
    // Two known channels in seconds and volts give "time_s,ch1_V,ch2_V"; otherwise the neutral
    // names keep the columns apart.
    const auto names = ChannelNames(firstChannel, secondChannel)
                           .value_or(std::pair<std::string, std::string>{"trace1", "trace2"});
    std::string header = firstScale.timeIsSeconds ? "time_s," : "x,";
    header += names.first + (firstScale.voltIsVolts ? "_V," : ",");
    header += names.second + (secondScale.voltIsVolts ? "_V\n" : "\n");
    return header;
}

void AppendSampleCsvPair(std::string& out, TraceView first, const SiScale& firstScale,
                         TraceView second, const SiScale& secondScale)
{
    // Rows end with the shorter trace; the rest of the longer one is left out.
    const std::size_t points = std::min(first.size(), second.size());
    for (std::size_t i = 0; i < points; ++i) {
        appendNumber(out, first.x(i) / firstScale.timeDivisor);
        out += ',';
        appendNumber(out, first.y(i) / firstScale.voltDivisor);
        out += ',';
        appendNumber(out, second.y(i) / secondScale.voltDivisor);
        out += '\n';
    }
}

std::pair<std::string, std::string> PairFileSuffixes(ChannelCode first, ChannelCode second)
{
    if (const auto names = ChannelNames(first, second))
        return {"_" + names->first, "_" + names->second};
    return {"_1", "_2"};
}

std::pair<std::size_t, std::size_t> VisibleSamples(const Record& record, double lo, double hi)
{
    const TraceView trace = record.points();
    // The binary searches below need ascending times; without them the whole trace counts as
    // visible.
    if (!record.timeAscends())
        return {0, trace.size()};
    // Both limits are included, and the result is a half-open index range: times 0, 1, 2, 3 with
    // lo 1 and hi 2 give {1, 3}.
    const auto first = std::lower_bound(trace.begin(), trace.end(), lo,
                                        [](const TracePoint p, double k) { return p.x < k; });
    // Starting at `first` keeps the end from falling before the start: hi below lo gives an empty
    // range.
    const auto last = std::upper_bound(first, trace.end(), hi,
                                       [](double k, const TracePoint p) { return k < p.x; });
    return {static_cast<std::size_t>(first - trace.begin()),
            static_cast<std::size_t>(last - trace.begin())};
}

} // namespace wavedata
