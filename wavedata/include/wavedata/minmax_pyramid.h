// SPDX-License-Identifier: GPL-3.0-or-later
// Min/max of y over groups of 2^k consecutive trace points, so that drawing a pixel column
// or the level values of a range cost a handful of group look-ups however many samples fall
// into it. Part of a Record (record.h), which builds it once per loaded trace.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "wavedata/trace.h"

namespace wavedata {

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

    /// Points per group of the finest level, as a power of two.
    static constexpr unsigned baseShift = 7;
    static constexpr std::size_t groupSize = std::size_t{1} << baseShift;

    /// Builds the levels of `points`, on every usable core where that pays.
    void build(TraceView points);

    /// Number of points the pyramid was built for.
    std::size_t size() const { return m_size; }
    /// Every x is finite and none is smaller than the one before: the one place this is
    /// decided for a loaded trace.
    bool ascending() const { return m_ascending; }
    /// No y is ±inf (NaN allowed).
    bool noInfinity() const { return m_noInfinity; }
    /// Every y is a finite number.
    bool allFinite() const { return m_allFinite; }
    /// Finite x and y of all points.
    const Span& xExtent() const { return m_xExtent; }
    const Span& yExtent() const { return m_yExtent; }

    /// Min and max of the finite y per group of the finest level (empty groups are empty
    /// spans): what the drawing and the measurements' searches step over.
    std::span<const Span> yGroups() const
    {
        return m_levels.empty() ? std::span<const Span>() : std::span<const Span>(m_levels[0]);
    }

    /// Min and max of the finite y of points [first, last); `points` must be what was built.
    Span yRange(TraceView points, std::size_t first, std::size_t last) const;

private:
    std::vector<std::vector<Span>> m_levels; // level k: groups of 2^(baseShift + k) points
    std::size_t m_size = 0;
    bool m_ascending = true;
    bool m_noInfinity = true;
    bool m_allFinite = true;
    Span m_xExtent;
    Span m_yExtent;
};

} // namespace wavedata
