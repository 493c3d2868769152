// SPDX-License-Identifier: GPL-3.0-or-later
// A loaded waveform's trace and its one index, built once per load (and per re-read after a
// change of attenuation) and never changed after: the chart, the measurements, the spectrum
// and the exports all read the same one, shared as std::shared_ptr<const Record>.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "wavedata/display_state.h"
#include "wavedata/minmax_pyramid.h"

namespace wavedata {

/// Sums of y and y² at every group of the pyramid's finest level, so that the level values of
/// any index range cost a constant number of look-ups and at most two groups of points read
/// at its ends.
class RangeSums
{
public:
    struct Sums
    {
        double count = 0.0;
        double sum = 0.0; // of y - origin(), which keeps the squares' cancellation small
        double squares = 0.0;
    };

    void build(TraceView points);
    /// The sums of points [first, last) of what was built, within it.
    Sums of(TraceView points, std::size_t first, std::size_t last) const;
    double origin() const { return m_origin; }

private:
    Sums rawSums(TraceView points, std::size_t first, std::size_t last) const;

    std::vector<Sums> m_prefix; // m_prefix[k]: points [0, k groups)
    double m_origin = 0.0;
};

class Record
{
public:
    /// An empty trace.
    Record() = default;
    /// Indexes `points`, which the record does not own: they stay where the loaded state
    /// keeps them, unchanged while the record is in use (a changed trace gets a new record).
    explicit Record(TraceView points);
    static std::shared_ptr<const Record> Build(TraceView points);

    TraceView points() const { return m_points; }
    std::size_t size() const { return m_points.size(); }
    bool empty() const { return m_points.empty(); }

    /// Min/max of y per group and level, the extents, and the kinds of values.
    const MinMaxPyramid& pyramid() const { return m_pyramid; }
    /// Every time value is finite and none is smaller than the one before: only then are
    /// differences of time values durations, and the samples of a time span one run of
    /// indices.
    bool timeAscends() const { return m_pyramid.ascending(); }
    /// Built on first use, by whichever thread asks first: only the level values of a
    /// visible range need them, a whole record's measurements and pictures do not.
    const RangeSums& sums() const;

private:
    TraceView m_points;
    MinMaxPyramid m_pyramid;
    mutable std::once_flag m_sumsBuilt;
    mutable RangeSums m_sums;
};

/// Whether the time values of a stretch ascend as Record::timeAscends means it: for a part of
/// a record whose whole does not.
bool TimeAscends(TraceView points);

} // namespace wavedata
