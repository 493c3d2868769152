// SPDX-License-Identifier: GPL-3.0-or-later
// The trace in SI units: for the data export and the spectrum.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "wavedata/display_state.h"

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

SiScale SiScaleOf(const DisplayState& state);

/// Time from one sample to the next in seconds (in samples when the axis has no time unit).
double SampleIntervalSeconds(const DisplayState& state);

/// "time_s,voltage_V" and a line feed; a column whose axis has no such unit is named
/// "sample" (x is the sample number), "x" or "y".
std::string SampleCsvHeader(const SiScale& scale);

/// One line "time,voltage\n" per point, in list order, each value divided by its divisor and
/// written in the shortest form that reads back as the same double, with ".".
void AppendSampleCsv(std::string& out, std::span<const TracePoint> points, const SiScale& scale);

/// Indices [first, last) of the points whose x lies in [lo, hi], for a trace in ascending x;
/// for any other trace the whole of it.
std::pair<std::size_t, std::size_t> VisibleSamples(const Trace& trace, double lo, double hi);
/// The same for a trace whose order is known already, without a pass over it to find it.
std::pair<std::size_t, std::size_t> VisibleSamples(const Trace& trace, double lo, double hi,
                                                   bool ascending);

} // namespace wavedata
