// SPDX-License-Identifier: GPL-3.0-or-later
// The measurements' crossing search, for values that relate the edges of two traces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "wavedata/record.h"

namespace wavedata::detail {

/// A crossing of a record's 50 % level as the measurements count it, in the time axis' unit.
struct EdgeTime
{
    double x;
    bool rising;
};

/// Every crossing of the whole record in order, at its state levels and with the hysteresis
/// band of the measurements; empty where they find none (no amplitude, samples that are no
/// finite number, time values that do not ascend).
std::vector<EdgeTime> RecordCrossings(const Record& record);

/// A running mean, count, extremes and standard deviation (Welford's, stable for many values).
struct Statistics
{
    std::size_t count = 0;
    double mean = 0.0;
    double squares = 0.0; // of the deviations from the mean
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    void add(double v)
    {
        ++count;
        const double d = v - mean;
        mean += d / static_cast<double>(count);
        squares += d * (v - mean);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    std::optional<double> meanValue() const
    {
        return count > 0 ? std::optional<double>(mean) : std::nullopt;
    }
};

} // namespace wavedata::detail
