// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/sample_export.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace wavedata {

namespace {

// Divisors rather than factors: x / 1e3 is the correctly rounded value of the trace's own
// number, which x * 1e-3 is not always.
double secondsDivisor(UnitCode unit)
{
    switch (unit) {
    case unitSeconds:
        return 1.0;
    case unitMilliseconds:
        return 1e3;
    case unitMicroseconds:
        return 1e6;
    case unitNanoseconds:
        return 1e9;
    default:
        return 0.0;
    }
}

double voltsDivisor(UnitCode unit)
{
    switch (unit) {
    case unitVolts:
        return 1.0;
    case unitMillivolts:
        return 1e3;
    default:
        return 0.0;
    }
}

void appendNumber(std::string& out, double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

} // namespace

SiScale SiScaleOf(const DisplayState& state)
{
    SiScale scale;
    if (const double d = secondsDivisor(state.timeUnit); d > 0.0) {
        scale.timeDivisor = d;
        scale.timeIsSeconds = true;
    }
    if (const double d = voltsDivisor(state.voltUnit); d > 0.0) {
        scale.voltDivisor = d;
        scale.voltIsVolts = true;
    }
    return scale;
}

double SampleIntervalSeconds(const DisplayState& state)
{
    return state.TimeStep / SiScaleOf(state).timeDivisor;
}

std::string SampleCsvHeader(const SiScale& scale)
{
    std::string header = scale.timeIsSeconds ? "time_s" : "x";
    header += scale.voltIsVolts ? ",voltage_V\n" : ",y\n";
    return header;
}

void AppendSampleCsv(std::string& out, std::span<const TracePoint> points, const SiScale& scale)
{
    for (const TracePoint& point : points) {
        appendNumber(out, point.x / scale.timeDivisor);
        out += ',';
        appendNumber(out, point.y / scale.voltDivisor);
        out += '\n';
    }
}

std::pair<std::size_t, std::size_t> VisibleSamples(const Trace& trace, double lo, double hi)
{
    const auto byX = [](const TracePoint& a, const TracePoint& b) { return a.x < b.x; };
    return VisibleSamples(trace, lo, hi, std::is_sorted(trace.begin(), trace.end(), byX));
}

std::pair<std::size_t, std::size_t> VisibleSamples(const Trace& trace, double lo, double hi,
                                                   bool ascending)
{
    if (!ascending)
        return {0, trace.size()};
    const auto first = std::lower_bound(trace.begin(), trace.end(), lo,
                                        [](const TracePoint& p, double k) { return p.x < k; });
    const auto last = std::upper_bound(first, trace.end(), hi,
                                       [](double k, const TracePoint& p) { return k < p.x; });
    return {static_cast<std::size_t>(first - trace.begin()),
            static_cast<std::size_t>(last - trace.begin())};
}

} // namespace wavedata
