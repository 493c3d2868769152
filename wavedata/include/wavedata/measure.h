// SPDX-License-Identifier: GPL-3.0-or-later
// Measurements computed from the samples: what the instrument's head often leaves as "?".
//
// Definitions (x and y in the axis units), after
// the pulse-measurement standard IEEE Std 181 and its histogram "mode" method:
// - Minimum, maximum, peak-to-peak, mean, RMS (root of the mean square) and AC RMS (the
//   standard deviation, the mean removed, divided by the count).
// - State levels: a histogram of 4096 classes over [minimum, maximum] (finer than the
//   instrument's 8-bit value steps over any range they span) is split in two where the two
//   parts' means lie equally far from the split (the iterative two-means threshold, which a
//   single spike hardly moves). In each part, the window of 9 neighbouring classes holding the
//   most samples is its mode; `top` (upper part) and `base` (lower part) are the mean of the
//   samples in that window, each class's samples taken at one of their values (exact for
//   stepped values, of which a class holds one; within a class width otherwise). The samples
//   dwell in two states when fewer than a tenth of them lie in the middle third between the
//   two parts' means; otherwise (a sine puts 14 % there, a triangle or a ramp 17 %) top and
//   base are the maximum and the minimum. `amplitude` = top - base. A flat line is its own
//   top and base.
// - Reference levels: 10 %, 50 % and 90 % of the amplitude above base.
// - Crossings: a rising crossing is counted when the signal goes from below 40 % to above 60 %
//   of the amplitude (the hysteresis band), and lies where it last passed the 50 % level on
//   the way, interpolated linearly between the two samples around it (falling alike). Spikes
//   out of a state, noise smaller than the band and a sloped state thus give no extra edges.
// - Periods: the times between successive crossings of one direction (the one with more
//   crossings, rising when equal). `period` is their mean, `frequency` its inverse, and
//   `periods` holds their count, shortest, longest and standard deviation (the jitter, with
//   count - 1 as the divisor; empty below two periods).
// - Pulse widths: `positiveWidth` is the mean time from a rising crossing to the next falling
//   one, `negativeWidth` from a falling to the next rising one; `dutyCycle` is positiveWidth
//   / period, within 0 to 1.
// - Rise and fall time: from the 10 % to the 90 % level and back. Each edge is timed from its
//   crossing outwards to the two levels, interpolated; edges that do not reach both levels
//   before the neighbouring crossing (or the range's end) are left out, and the value is the
//   mean over the complete edges.
// - Overshoot and preshoot: over each complete edge's post- and pre-transition aberration
//   region (from the sample after its 50 % crossing to three transition durations later, and
//   as long before the one ahead of it, within the neighbouring crossings), how far the
//   signal goes beyond the state it moves to (overshoot) or comes from (preshoot), as a
//   fraction of the amplitude, never below 0; the mean over the complete edges of both
//   directions. Empty where top and base are the extremes, which nothing goes beyond.
// - Frequency to preshoot need time values that ascend (equal neighbours allowed): where the
//   sample numbers start again, run backwards or jump back, differences between crossings are
//   no durations, and these values are empty; the level values do not depend on the order.
// - `nonFinite`: how many samples of the range are no finite number (infinite, or NaN).
//   Where there is any, every other value is empty: the levels are not those of the finite
//   samples alone, and the state levels, reference levels and crossings all follow from them.
// Values that the samples do not define (an empty range, a flat line, too few crossings)
// are empty, never a number made up for them; so is a value whose arithmetic overflows (a
// sum of squares past the largest double, a difference of huge values, inf - inf), and so
// are the state levels and what follows from them when the range's peak-to-peak overflows.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "wavedata/display_state.h"
#include "wavedata/record.h"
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
    /// State levels, in the voltage axis' unit.
    std::optional<double> top;
    std::optional<double> base;
    std::optional<double> amplitude;
    /// Per unit of the time axis.
    std::optional<double> positiveWidth;
    std::optional<double> negativeWidth;
    /// Fractions of the amplitude.
    std::optional<double> overshoot;
    std::optional<double> preshoot;
    /// Samples of the range that are no finite number: a whole count, set for every range.
    std::optional<double> nonFinite;

    /// The complete periods of one direction.
    struct PeriodStatistics
    {
        std::size_t count = 0;
        std::optional<double> minimum;
        std::optional<double> maximum;
        std::optional<double> stdDev;
    } periods;
};

/// Every value of the record.
Measurements Measure(const Record& record);
/// Every value of points [first, last) of the record.
Measurements Measure(const Record& record, std::size_t first, std::size_t last);

/// Only the values from the samples' levels (count to AC RMS) of points [first, last), from
/// the record's range sums and pyramid: a few look-ups, however long the range.
Measurements MeasureLevels(const Record& record, std::size_t first, std::size_t last);

/// Adds the state levels and every crossing-based value of points [first, last) to `levels`,
/// which must hold the level values of the same range (from MeasureLevels).
void MeasureTiming(const Record& record, std::size_t first, std::size_t last, Measurements& levels);

/// What a measured value is, for its unit.
enum class Quantity
{
    Voltage,   ///< in the voltage axis' unit
    Time,      ///< in the time axis' unit
    Frequency, ///< per unit of the time axis
    Fraction,  ///< of 1
    Count,     ///< of samples, a whole number without a unit
};

/// One value of Measurements, as the panel and wavilo-export show it.
struct MeasuredField
{
    /// Its key in wavilo-export's JSON.
    const char* key;
    std::optional<double> Measurements::*value;
    Quantity quantity;
    /// From the crossings or the state levels: computed after a pause, not at every zoom step.
    bool timing;
};

/// The values of Measurements in the order they are shown, the period statistics apart: a new
/// measurement gets its row here, its caption in the window's texts and its computation in
/// measure.cpp.
inline constexpr MeasuredField measuredFields[] = {
    {"min", &Measurements::minimum, Quantity::Voltage, false},
    {"max", &Measurements::maximum, Quantity::Voltage, false},
    {"peakToPeak", &Measurements::peakToPeak, Quantity::Voltage, false},
    {"mean", &Measurements::mean, Quantity::Voltage, false},
    {"rms", &Measurements::rms, Quantity::Voltage, false},
    {"acRms", &Measurements::acRms, Quantity::Voltage, false},
    {"nonFinite", &Measurements::nonFinite, Quantity::Count, false},
    {"top", &Measurements::top, Quantity::Voltage, true},
    {"base", &Measurements::base, Quantity::Voltage, true},
    {"amplitude", &Measurements::amplitude, Quantity::Voltage, true},
    {"frequency", &Measurements::frequency, Quantity::Frequency, true},
    {"period", &Measurements::period, Quantity::Time, true},
    {"dutyCycle", &Measurements::dutyCycle, Quantity::Fraction, true},
    {"positiveWidth", &Measurements::positiveWidth, Quantity::Time, true},
    {"negativeWidth", &Measurements::negativeWidth, Quantity::Time, true},
    {"riseTime", &Measurements::riseTime, Quantity::Time, true},
    {"fallTime", &Measurements::fallTime, Quantity::Time, true},
    {"overshoot", &Measurements::overshoot, Quantity::Fraction, true},
    {"preshoot", &Measurements::preshoot, Quantity::Fraction, true},
};

/// `values` of a trace whose axes are in `timeUnit` and `voltUnit`, in seconds, volts and
/// hertz (divided by UnitsPerSiUnit, as the data export does). Values whose unit has no such
/// factor become empty.
Measurements InSiUnits(const Measurements& values, UnitCode timeUnit, UnitCode voltUnit);

} // namespace wavedata
