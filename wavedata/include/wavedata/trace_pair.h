// SPDX-License-Identifier: GPL-3.0-or-later
// Values between two traces of one capture, such as the instrument's two channels saved as
// two files.
//
// Edge delays: each trace's edges are its crossings as the measurements find them (at its own
// 50 % level between its own state levels, with the 40-60 % hysteresis band). Every edge of
// the first trace, at time t1, is paired with the first edge of the second trace of the same
// direction (rising with rising, falling with falling) at a time t2 >= t1; its delay is
// t2 - t1, both times in seconds (each trace's x divided by its unit's UnitsPerSiUnit). An
// edge of the first with no such edge after it is left out, so a shift of more than a period
// gives the delay to the next edge, not to the one that was shifted. Per direction: the count
// of delays, their mean, minimum, maximum and standard deviation (count - 1 as the divisor;
// empty below two). A direction without any delay is empty; the whole is empty when either
// trace has no edge at all, its time values do not ascend, or its time axis is in no unit of
// time.
#pragma once

#include <cstddef>
#include <optional>

#include "wavedata/record.h"
#include "wavedata/units.h"

namespace wavedata {

/// The delays of one direction, in seconds.
struct DelayStatistics
{
    std::size_t count = 0;
    double mean = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    std::optional<double> stdDev;
};

struct EdgeDelays
{
    std::optional<DelayStatistics> rising;
    std::optional<DelayStatistics> falling;
};

/// The delays from the edges of `first` to those of `second`, whose time axes are in
/// `firstTimeUnit` and `secondTimeUnit`.
std::optional<EdgeDelays> MeasureEdgeDelays(const Record& first, UnitCode firstTimeUnit,
                                            const Record& second, UnitCode secondTimeUnit);

} // namespace wavedata
