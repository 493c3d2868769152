// SPDX-License-Identifier: GPL-3.0-or-later
// Min/max of y over groups of 2^k consecutive trace points, so that drawing a pixel column
// costs a handful of group look-ups however many samples fall into it.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "wavedata/display_state.h"

class MinMaxPyramid
{
public:
    /// An interval of values; empty (lo > hi) when no finite value went into it.
    struct Span
    {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
        bool empty() const { return !(lo <= hi); }
        // Values that can't be drawn (NaN, ±inf) are left out.
        void add(double v)
        {
            if (!std::isfinite(v))
                return;
            if (v < lo)
                lo = v;
            if (v > hi)
                hi = v;
        }
        void add(const Span& s)
        {
            if (s.lo < lo)
                lo = s.lo;
            if (s.hi > hi)
                hi = s.hi;
        }
    };

    /// Points per group of the finest level, as a power of two; shorter runs are read raw.
    static constexpr unsigned baseShift = 5;

    void build(std::span<const wavedata::TracePoint> points);
    void clear();

    /// Number of points the pyramid was built for.
    std::size_t size() const { return m_size; }
    /// Every x is finite and none is smaller than the one before.
    bool ascending() const { return m_ascending; }
    /// Finite x and y of all points.
    const Span& xExtent() const { return m_xExtent; }
    const Span& yExtent() const { return m_yExtent; }
    std::size_t levelCount() const { return m_levels.size(); }

    /// Where x do not ascend: per group of the finest level, min and max of x, both NaN for
    /// a group holding a value that can't be drawn; with `yGroups`, a group that stays in
    /// one pixel column need not be read point by point. Empty where x ascend.
    std::span<const Span> xGroups() const { return m_xGroups; }
    /// Min and max of the finite y per group of the finest level.
    std::span<const Span> yGroups() const
    {
        return m_levels.empty() ? std::span<const Span>() : std::span<const Span>(m_levels[0]);
    }

    /// Min and max of the finite y of points [first, last); `points` must be what was built.
    Span yRange(std::span<const wavedata::TracePoint> points, std::size_t first,
                std::size_t last) const;

private:
    std::vector<std::vector<Span>> m_levels; // level k: groups of 2^(baseShift + k) points
    std::vector<Span> m_xGroups;
    std::size_t m_size = 0;
    bool m_ascending = true;
    Span m_xExtent;
    Span m_yExtent;
};
