// SPDX-License-Identifier: GPL-3.0-or-later
// The trace in SI units: for the data export and the spectrum.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "wavedata/display_state.h"
#include "wavedata/record.h"

namespace wavedata {

/// What divides a trace value to give seconds and volts.
struct SiScale
{
    double timeDivisor = 1.0;
    double voltDivisor = 1.0;
    /// The axis is in a unit of time (of voltage); otherwise the values stay as they are.
    bool timeIsSeconds = false;
    bool voltIsVolts = false;
};

/// Units per second or per volt, for a unit of time or voltage; empty for others (samples,
/// "?"). Divisors rather than factors: x / 1e3 is the correctly rounded value of the trace's
/// own number, which x * 1e-3 is not always.
std::optional<double> UnitsPerSiUnit(UnitCode unit);

SiScale SiScaleOf(const DisplayState& state);

/// Time from one sample to the next in seconds (in samples when the axis has no time unit).
double SampleIntervalSeconds(const DisplayState& state);

/// "time_s,voltage_V" and a line feed; a column whose axis has no such unit is named
/// "sample" (x is the sample number), "x" or "y".
std::string SampleCsvHeader(const SiScale& scale);

/// One line "time,voltage\n" per point, in list order, each value divided by its divisor and
/// written in the shortest form that reads back as the same double, with ".".
void AppendSampleCsv(std::string& out, TraceView points, const SiScale& scale);

/// Indices [first, last) of the points whose x lies in [lo, hi], for a record whose time
/// values ascend; for any other the whole of it.
std::pair<std::size_t, std::size_t> VisibleSamples(const Record& record, double lo, double hi);

} // namespace wavedata
