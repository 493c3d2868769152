// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/sample_export.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>

namespace wavedata {

namespace {

void appendNumber(std::string& out, double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ec == std::errc() ? result.ptr : buffer);
}

} // namespace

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

std::pair<std::size_t, std::size_t> VisibleSamples(const Record& record, double lo, double hi)
{
    const TraceView trace = record.points();
    if (!record.timeAscends())
        return {0, trace.size()};
    const auto first = std::lower_bound(trace.begin(), trace.end(), lo,
                                        [](const TracePoint p, double k) { return p.x < k; });
    const auto last = std::upper_bound(first, trace.end(), hi,
                                       [](double k, const TracePoint p) { return k < p.x; });
    return {static_cast<std::size_t>(first - trace.begin()),
            static_cast<std::size_t>(last - trace.begin())};
}

} // namespace wavedata
