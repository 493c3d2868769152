// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/trace_pair.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "crossings.h"
#include "wavedata/sample_export.h"

namespace wavedata {

namespace {

// Measures how long after each edge of one record the next edge of the same direction comes in
// another. MeasureEdgeDelays checks the units and the time order, gets the crossings of both
// records, splits them by direction into seconds, and has delaysOf pair and summarise them. Rising
// and falling edges are handled separately, so one may have a result without the other.
std::optional<double> unitsPerSecond(UnitCode unit)
{
    if (unit < unitSeconds || unit > unitNanoseconds)
        return std::nullopt;
    return UnitsPerSiUnit(unit);
}

// The crossing times of one direction, in seconds, in order.
std::vector<double> secondsOf(const std::vector<detail::EdgeTime>& edges, bool rising,
                              double divisor)
{
    std::vector<double> times;
    for (const detail::EdgeTime& edge : edges)
        if (edge.rising == rising)
            times.push_back(edge.x / divisor);
    return times;
}

std::optional<DelayStatistics> delaysOf(const std::vector<double>& from,
                                        const std::vector<double>& to)
{
    detail::Statistics statistics;
    std::size_t next = 0;
    for (const double t : from) {
        // Both lists ascend, so next does not move back, and one edge in to can answer several in
        // from. From 1, 2, 5 against 3, 4 gives delays 2 and 1; nothing follows 5, so the loop
        // ends. Equal times give a delay of 0.
        while (next < to.size() && to[next] < t)
            ++next;
        if (next == to.size())
            break;
        statistics.add(to[next] - t);
    }
    // Times near the largest double can differ by more than it.
    if (statistics.count == 0 || !std::isfinite(statistics.lo) || !std::isfinite(statistics.hi) ||
        !std::isfinite(statistics.mean) || !std::isfinite(statistics.squares))
        return std::nullopt;
    DelayStatistics d;
    d.count = statistics.count;
    d.mean = statistics.mean;
    d.minimum = statistics.lo;
    d.maximum = statistics.hi;
    // The divisor is count - 1, so a single delay leaves stdDev as it was. The max keeps a sum
    // that rounding has pushed just below zero from giving NaN.
    if (statistics.count >= 2)
        d.stdDev = std::sqrt(
            std::max(0.0, statistics.squares / static_cast<double>(statistics.count - 1)));
    return d;
}

} // namespace

std::optional<EdgeDelays> MeasureEdgeDelays(const Record& first, UnitCode firstTimeUnit,
                                            const Record& second, UnitCode secondTimeUnit)
{
    const std::optional<double> firstDivisor = unitsPerSecond(firstTimeUnit);
    const std::optional<double> secondDivisor = unitsPerSecond(secondTimeUnit);
    if (!firstDivisor || !secondDivisor || !first.timeAscends() || !second.timeAscends())
        return std::nullopt;
    const std::vector<detail::EdgeTime> a = detail::RecordCrossings(first);
    const std::vector<detail::EdgeTime> b = detail::RecordCrossings(second);
    if (a.empty() || b.empty())
        return std::nullopt;
    EdgeDelays delays;
    delays.rising = delaysOf(secondsOf(a, true, *firstDivisor), secondsOf(b, true, *secondDivisor));
    delays.falling =
        delaysOf(secondsOf(a, false, *firstDivisor), secondsOf(b, false, *secondDivisor));
    return delays;
}

} // namespace wavedata
