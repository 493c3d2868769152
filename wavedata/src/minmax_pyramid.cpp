// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/minmax_pyramid.h"

#include <algorithm>

#include "platform.h"
#include "wavedata/record.h"

namespace wavedata {

namespace {

// Below this many points one thread reads them faster than a team starts.
constexpr std::size_t parallelFrom = std::size_t{1} << 20;

struct Stretch
{
    bool ascending = true;
    bool infinite = false;
    bool nonFinite = false;
};

} // namespace

void MinMaxPyramid::build(TraceView points)
{
    *this = MinMaxPyramid();
    m_size = points.size();
    if (points.empty())
        return;
    std::vector<std::vector<Span>> levels;
    for (std::size_t groups = (points.size() + groupSize - 1) / groupSize;;
         groups = (groups + 1) / 2) {
        levels.emplace_back(groups);
        if (groups == 1)
            break;
    }

    // One pass over the values for the finest level and their kinds, since at ten million
    // points reading them dominates; in stretches of whole groups, one a thread. Without
    // branches (min/max rather than if) it runs twice as fast on noisy samples.
    std::vector<Span>& base = levels.front();
    const unsigned threads =
        points.size() < parallelFrom
            ? 1u
            : static_cast<unsigned>(std::min<std::size_t>(detail::usableCores(), base.size()));
    std::vector<Stretch> stretches(threads);
    const std::span<const double> ys = points.ys();
    detail::runOnThreads(threads, [&](unsigned t) {
        constexpr double largest = std::numeric_limits<double>::max();
        constexpr double infinity = std::numeric_limits<double>::infinity();
        const std::size_t firstGroup = base.size() * t / threads;
        const std::size_t lastGroup = base.size() * (t + 1) / threads;
        Stretch s;
        for (std::size_t g = firstGroup; g < lastGroup; ++g) {
            const std::size_t first = g * groupSize;
            const std::size_t last = std::min(first + groupSize, ys.size());
            double lo = infinity;
            double hi = -infinity;
            for (std::size_t i = first; i < last; ++i) {
                const double y = ys[i];
                const bool finite = std::abs(y) <= largest;
                s.nonFinite |= !finite;
                s.infinite |= std::isinf(y);
                lo = std::min(lo, finite ? y : infinity);
                hi = std::max(hi, finite ? y : -infinity);
            }
            base[g] = {lo, hi};
        }
        if (!points.countsUp())
            s.ascending = TimeAscends(
                points.subspan(firstGroup * groupSize, std::min(lastGroup * groupSize, ys.size()) -
                                                           firstGroup * groupSize));
        stretches[t] = s;
    });
    bool ascending = true;
    for (unsigned t = 0; t < threads; ++t) {
        const std::size_t start = base.size() * t / threads * groupSize;
        ascending &=
            stretches[t].ascending && (start == 0 || points.x(start) >= points.x(start - 1));
        m_noInfinity &= !stretches[t].infinite;
        m_allFinite &= !stretches[t].nonFinite;
    }
    // Sample numbers that count up give ascending times wherever the step is not negative
    // (a product with a step rounds monotonically); either way the times are all finite
    // when the first and the last are.
    if (points.countsUp())
        ascending = points.size() == 1 || points.timeStep() >= 0.0;
    ascending &= std::isfinite(points.front().x) && std::isfinite(points.back().x);
    m_ascending = ascending;
    if (ascending) {
        m_xExtent.add(points.front().x);
        m_xExtent.add(points.back().x);
    } else {
        points.withX([&](auto xAt) {
            for (std::size_t i = 0; i < points.size(); ++i)
                m_xExtent.add(xAt(i));
        });
    }

    for (std::size_t level = 1; level < levels.size(); ++level) {
        const std::vector<Span>& below = levels[level - 1];
        std::vector<Span>& above = levels[level];
        for (std::size_t g = 0; g < above.size(); ++g) {
            Span s = below[2 * g];
            if (2 * g + 1 < below.size())
                s.add(below[2 * g + 1]);
            above[g] = s;
        }
    }
    m_levels = std::move(levels);
    m_yExtent = m_levels.back().front();
}

MinMaxPyramid::Span MinMaxPyramid::yRange(TraceView points, std::size_t first,
                                          std::size_t last) const
{
    Span result;
    last = std::min(last, points.size());
    std::size_t i = first;
    while (i < last) {
        // The largest group that starts at i and ends inside the range; none fits near the
        // range's ends, where single points are read.
        std::size_t level = 0;
        std::size_t size = groupSize;
        if (m_levels.empty() || i % size != 0 || i + size > last) {
            result.add(points.y(i));
            ++i;
            continue;
        }
        while (level + 1 < m_levels.size() && i % (size * 2) == 0 && i + size * 2 <= last) {
            ++level;
            size *= 2;
        }
        result.add(m_levels[level][i >> (baseShift + level)]);
        i += size;
    }
    return result;
}

} // namespace wavedata
