// SPDX-License-Identifier: GPL-3.0-or-later
// Measurements computed from the samples: what the instrument's head often leaves as "?".
//
// Definitions (all over the finite samples of the range; x and y in the axis units):
// - Minimum, maximum, peak-to-peak, mean, RMS (root of the mean square) and AC RMS (the
//   standard deviation, the mean removed, divided by the count).
// - Crossings: the mid level is halfway between minimum and maximum; a band of 10 % of
//   peak-to-peak around it is the hysteresis. A rising crossing is counted when the signal
//   goes from below the band to above it, and lies where it last passed the mid level on the
//   way, interpolated linearly between the two samples around it (falling alike). Noise
//   smaller than the band and the instrument's value steps thus give no extra crossings.
// - Period: over all complete periods, (last - first crossing) / (crossings - 1) of each
//   direction, both directions pooled; undefined with fewer than two crossings of the same
//   direction. Frequency is its inverse.
// - Duty cycle: the time from each rising crossing to the next falling one, summed over the
//   complete periods that start with a rising crossing, divided by their summed length.
// - Rise and fall time: between the 10 % and the 90 % point of the range between the 5th and
//   the 95th percentile of the samples (not of minimum and maximum, which a single noise
//   spike or an overshoot would move). The percentiles come from a histogram of 4096 classes
//   over [minimum, maximum], so they are exact to half a class (peak-to-peak / 8192). Each
//   edge is timed from its mid crossing outwards to the two levels, interpolated; edges that
//   do not reach both levels before the neighbouring crossing (or the range's end) are left
//   out, and the value is the mean over the complete edges.
// - Frequency to fall time need time values that ascend (equal neighbours allowed): where the
//   sample numbers start again, run backwards or jump back, differences between crossings are
//   no durations, and these values are empty; the level values do not depend on the order.
// Values that the samples do not define (an empty range, a flat line, too few crossings)
// are empty, never a number made up for them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "wavedata/display_state.h"
#include "wavedata/minmax_pyramid.h"
#include "wavedata/units.h"

namespace wavedata {

struct Measurements
{
    /// Points in the range, finite or not.
    std::size_t samples = 0;
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> peakToPeak;
    std::optional<double> mean;
    std::optional<double> rms;
    std::optional<double> acRms;
    /// Per unit of the time axis.
    std::optional<double> frequency;
    std::optional<double> period;
    /// A fraction from 0 to 1.
    std::optional<double> dutyCycle;
    std::optional<double> riseTime;
    std::optional<double> fallTime;
};

/// Every value of `points` in one go.
Measurements Measure(std::span<const TracePoint> points);
/// Every value of points [first, last).
Measurements Measure(std::span<const TracePoint> points, std::size_t first, std::size_t last);

/// Only the values from the samples' levels (count to AC RMS), in one pass.
Measurements MeasureLevels(std::span<const TracePoint> points);

/// Adds frequency, period, duty cycle, rise and fall time to `levels`, which must hold the
/// level values of the same `points` (from MeasureLevels or RangeSums::levels).
void MeasureTiming(std::span<const TracePoint> points, Measurements& levels);

/// Sums of y and y² at every 2^MinMaxPyramid::baseShift points, so that with the pyramid the
/// level values of any index range cost a constant number of look-ups and at most two
/// groups of points read at its ends.
class RangeSums
{
public:
    void build(std::span<const TracePoint> points);
    void clear();
    std::size_t size() const { return m_size; }

    /// The level values of points [first, last); `points` must be what both were built for.
    Measurements levels(std::span<const TracePoint> points, const MinMaxPyramid& pyramid,
                        std::size_t first, std::size_t last) const;

private:
    struct Sums
    {
        double count = 0.0;
        double sum = 0.0; // of y - m_origin, which keeps the squares' cancellation small
        double squares = 0.0;
    };
    Sums rawSums(std::span<const TracePoint> points, std::size_t first, std::size_t last) const;

    std::vector<Sums> m_prefix; // m_prefix[k]: points [0, k groups)
    std::size_t m_size = 0;
    double m_origin = 0.0;
};

/// Seconds per unit of a time axis or volts per unit of a voltage axis; empty for units that
/// are neither (samples, "?").
std::optional<double> SiFactor(UnitCode unit);

/// `values` of a trace whose axes are in `timeUnit` and `voltUnit`, in seconds, volts and
/// hertz. Values whose unit has no such factor become empty.
Measurements InSiUnits(const Measurements& values, UnitCode timeUnit, UnitCode voltUnit);

} // namespace wavedata
