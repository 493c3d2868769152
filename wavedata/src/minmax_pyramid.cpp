// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/minmax_pyramid.h"

#include <algorithm>

void MinMaxPyramid::clear()
{
    m_levels.clear();
    m_xGroups.clear();
    m_size = 0;
    m_ascending = true;
    m_xExtent = {};
    m_yExtent = {};
}

void MinMaxPyramid::build(std::span<const wavedata::TracePoint> points)
{
    clear();
    m_size = points.size();
    constexpr std::size_t groupSize = std::size_t{1} << baseShift;
    if (points.size() < 2 * groupSize) {
        // Too short for a group to pay off: queries read the points.
        for (std::size_t i = 0; i < points.size(); ++i) {
            m_xExtent.add(points[i].x);
            m_yExtent.add(points[i].y);
            if (!std::isfinite(points[i].x) || (i > 0 && !(points[i].x >= points[i - 1].x)))
                m_ascending = false;
        }
        return;
    }
    std::vector<std::vector<Span>> levels;
    for (std::size_t groups = (points.size() + groupSize - 1) / groupSize;;
         groups = (groups + 1) / 2) {
        levels.emplace_back(groups);
        if (groups == 1)
            break;
    }

    // One pass over the points for the finest level and the order, since at ten million
    // points reading them dominates. Without branches (min/max rather than if) it runs
    // twice as fast on noisy samples.
    std::vector<Span>& base = levels.front();
    constexpr double largest = std::numeric_limits<double>::max();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    bool ascending = true;
    double previousX = points[0].x;
    for (std::size_t g = 0; g < base.size(); ++g) {
        const std::size_t first = g * groupSize;
        const std::size_t last = std::min(first + groupSize, points.size());
        double lo = infinity;
        double hi = -infinity;
        for (std::size_t i = first; i < last; ++i) {
            const double x = points[i].x;
            const double y = points[i].y;
            ascending &= x >= previousX; // false for NaN
            previousX = x;
            const bool finite = std::abs(y) <= largest;
            lo = std::min(lo, finite ? y : infinity);
            hi = std::max(hi, finite ? y : -infinity);
        }
        base[g] = {lo, hi};
    }
    // Ascending, the times are all finite when the first and the last are.
    ascending &= std::isfinite(points.front().x) && std::isfinite(points.back().x);
    m_ascending = ascending;
    if (ascending) {
        m_xExtent.add(points.front().x);
        m_xExtent.add(points.back().x);
    } else {
        // This pass reads the points anyway; the groups' x cost little more.
        m_xGroups.resize(base.size());
        constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
        for (std::size_t g = 0; g < base.size(); ++g) {
            const std::size_t first = g * groupSize;
            const std::size_t last = std::min(first + groupSize, points.size());
            double lo = infinity;
            double hi = -infinity;
            bool drawable = true;
            for (std::size_t i = first; i < last; ++i) {
                const double x = points[i].x;
                const bool finite = std::abs(x) <= largest;
                drawable &= finite && std::abs(points[i].y) <= largest;
                lo = std::min(lo, finite ? x : infinity);
                hi = std::max(hi, finite ? x : -infinity);
            }
            m_xExtent.add(Span{lo, hi});
            m_xGroups[g] = drawable ? Span{lo, hi} : Span{notANumber, notANumber};
        }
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

MinMaxPyramid::Span MinMaxPyramid::yRange(std::span<const wavedata::TracePoint> points,
                                          std::size_t first, std::size_t last) const
{
    Span result;
    last = std::min(last, points.size());
    std::size_t i = first;
    while (i < last) {
        // The largest group that starts at i and ends inside the range; none fits near the
        // range's ends, where single points are read.
        std::size_t level = 0;
        std::size_t groupSize = std::size_t{1} << baseShift;
        if (m_levels.empty() || i % groupSize != 0 || i + groupSize > last) {
            result.add(points[i].y);
            ++i;
            continue;
        }
        while (level + 1 < m_levels.size() && i % (groupSize * 2) == 0 &&
               i + groupSize * 2 <= last) {
            ++level;
            groupSize *= 2;
        }
        result.add(m_levels[level][i >> (baseShift + level)]);
        i += groupSize;
    }
    return result;
}
