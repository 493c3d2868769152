// SPDX-License-Identifier: GPL-3.0-or-later
// The trace in SI units: for the data export and the spectrum.
//
// Two traces (the instrument's channels, saved as two files) go into one file of three
// columns when they have the same times, else into one file each. The columns and the files
// are named by the traces' channels when these are channel 1 and channel 2, and by the
// traces' positions otherwise (two files of one channel, or a file without a channel line).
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

/// The two traces have the same times: as many points, both time axes in a unit of time or
/// neither, and every x, divided by its trace's divisor, the same double.
bool SameTimes(TraceView first, const SiScale& firstScale, TraceView second,
               const SiScale& secondScale);

/// Names of two traces: "ch1" / "ch2" after their channels when these are one and two (in
/// either order), empty otherwise, where callers name them by position.
std::optional<std::pair<std::string, std::string>> ChannelNames(ChannelCode first,
                                                                ChannelCode second);

/// "time_s,ch1_V,ch2_V" and a line feed for two traces with SameTimes; "trace1_V,trace2_V"
/// without channel names. The time column is named as in SampleCsvHeader, a voltage column
/// without "_V" where its axis has no voltage unit.
std::string SampleCsvHeaderPair(const SiScale& firstScale, ChannelCode firstChannel,
                                const SiScale& secondScale, ChannelCode secondChannel);

/// One line "time,first,second\n" per point, the time from the first trace, for two traces
/// with SameTimes (of a longer one, the points past the shorter are left out); numbers as in
/// AppendSampleCsv.
void AppendSampleCsvPair(std::string& out, TraceView first, const SiScale& firstScale,
                         TraceView second, const SiScale& secondScale);

/// What goes before the extension of each trace's own file when the two are written apart:
/// "_ch1" / "_ch2" by channel, "_1" / "_2" by position.
std::pair<std::string, std::string> PairFileSuffixes(ChannelCode first, ChannelCode second);

/// Indices [first, last) of the points whose x lies in [lo, hi], for a record whose time
/// values ascend; for any other the whole of it.
std::pair<std::size_t, std::size_t> VisibleSamples(const Record& record, double lo, double hi);

} // namespace wavedata
