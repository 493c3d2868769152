// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart_pyramid.h"

#include <algorithm>

void MinMaxPyramid::clear()
{
    m_levels.clear();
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

    // One pass over the points for the finest level, the order and the x extent, since at
    // ten million points reading them dominates.
    std::vector<Span> base((points.size() + groupSize - 1) / groupSize);
    bool ascending = std::isfinite(points[0].x);
    double previousX = points[0].x;
    for (std::size_t g = 0; g < base.size(); ++g) {
        const std::size_t first = g * groupSize;
        const std::size_t last = std::min(first + groupSize, points.size());
        Span ys;
        for (std::size_t i = first; i < last; ++i) {
            const double x = points[i].x;
            ascending = ascending && x >= previousX && x < std::numeric_limits<double>::infinity();
            previousX = x;
            ys.add(points[i].y);
        }
        base[g] = ys;
    }
    m_ascending = ascending;
    if (ascending) {
        m_xExtent.add(points.front().x);
        m_xExtent.add(points.back().x);
    } else {
        for (const auto& p : points)
            m_xExtent.add(p.x);
    }

    m_levels.push_back(std::move(base));
    while (m_levels.back().size() > 1) {
        const std::vector<Span>& below = m_levels.back();
        std::vector<Span> above((below.size() + 1) / 2);
        for (std::size_t g = 0; g < above.size(); ++g) {
            Span s = below[2 * g];
            if (2 * g + 1 < below.size())
                s.add(below[2 * g + 1]);
            above[g] = s;
        }
        m_levels.push_back(std::move(above));
    }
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
