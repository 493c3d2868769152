// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <charconv>
#include <string>

#include "wavedata/sample_export.h"

namespace {

// Checks the CSV export of a single trace: the header its units call for, the shortest number
// text, an exact way back from text to double, and the choice of samples in a visible range. The
// state built here carries the units, SiScaleOf turns them into a scale, and header and rows are
// both written from that scale.
wavedata::DisplayState stateIn(wavedata::UnitCode time, wavedata::UnitCode volt)
{
    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    state.timeUnit = time;
    state.voltUnit = volt;
    return state;
}

// x and y are in the row's own units, while line is the text expected after conversion to seconds
// and volts.
struct ScaleRow
{
    wavedata::UnitCode time;
    wavedata::UnitCode volt;
    const char* header;
    double x;
    double y;
    const char* line;
};

// Milliseconds and millivolts are divided by 1000, so 8 and 800 become 0.008 and 0.8. Sample
// numbers and values of unknown unit pass through unchanged. Numbers take the shortest text that
// reads back to the same double, which may be in exponent form, as 5e-07 is.
TEST(SampleExport, UnitsHeaderAndShortestNumbers)
{
    for (const ScaleRow& row : {
             ScaleRow{wavedata::unitMilliseconds, wavedata::unitMillivolts, "time_s,voltage_V\n",
                      8.0, 800.0, "0.008,0.8\n"},
             ScaleRow{wavedata::unitMicroseconds, wavedata::unitVolts, "time_s,voltage_V\n", 0.5,
                      -2.5, "5e-07,-2.5\n"},
             ScaleRow{wavedata::unitNanoseconds, wavedata::unitMillivolts, "time_s,voltage_V\n",
                      40.0, 0.0, "4e-08,0\n"},
             ScaleRow{wavedata::unitSeconds, wavedata::unitVolts, "time_s,voltage_V\n", 1.0 / 3,
                      1e300, "0.3333333333333333,1e+300\n"},
             // Without a time interval line x is the sample number.
             ScaleRow{wavedata::unitSamples, wavedata::unitMillivolts, "x,voltage_V\n", 7.0, 1.0,
                      "7,0.001\n"},
             ScaleRow{wavedata::unitMilliseconds, wavedata::unitUnknown, "time_s,y\n", 1.0, 3.0,
                      "0.001,3\n"},
         }) {
        const auto state = stateIn(row.time, row.volt);
        const auto scale = wavedata::SiScaleOf(state);
        EXPECT_EQ(wavedata::SampleCsvHeader(scale), row.header);
        std::string out;
        wavedata::AppendSampleCsv(out, wavedata::Trace{{row.x, row.y}}, scale);
        EXPECT_EQ(out, row.line);
    }
}

TEST(SampleExport, EveryValueReadsBackAsTheDividedTraceValue)
{
    const auto state = stateIn(wavedata::unitMicroseconds, wavedata::unitMillivolts);
    const auto scale = wavedata::SiScaleOf(state);
    wavedata::Trace trace;
    // The y values run from -0.7 to about 0.9, and neither 0.4 nor 0.1 is exact in binary, so
    // rounding in the text would show.
    for (int i = 0; i < 1000; ++i)
        trace.push_back({i * 0.4, (i % 17) * 0.1 - 0.7});
    std::string out;
    wavedata::AppendSampleCsv(out, trace, scale);
    std::size_t pos = 0;
    // pos marks the start of the current line; the comma and the line end are searched from there
    // in turn.
    for (const wavedata::TracePoint point : trace.view()) {
        const std::size_t comma = out.find(',', pos);
        const std::size_t end = out.find('\n', comma);
        double x = 0;
        double y = 0;
        std::from_chars(out.data() + pos, out.data() + comma, x);
        std::from_chars(out.data() + comma + 1, out.data() + end, y);
        ASSERT_EQ(x, point.x / 1e6);
        ASSERT_EQ(y, point.y / 1e3);
        pos = end + 1;
    }
    // Nothing may follow the last sample's line.
    EXPECT_EQ(pos, out.size());
}

TEST(SampleExport, VisibleSamples)
{
    wavedata::Trace ascending;
    for (int i = 0; i < 10; ++i)
        ascending.push_back({double(i), 0});
    using Range = std::pair<std::size_t, std::size_t>;
    // The result is a half-open pair of indices, while the limits in x are inclusive: 2.5 to 6.0
    // takes the samples 3 to 6, written as (3, 7).
    EXPECT_EQ(wavedata::VisibleSamples(wavedata::Record(ascending), 2.5, 6.0), Range(3, 7));
    EXPECT_EQ(wavedata::VisibleSamples(wavedata::Record(ascending), -5, 50), Range(0, 10));
    // A range beyond the last sample is empty and sits at the end.
    EXPECT_EQ(wavedata::VisibleSamples(wavedata::Record(ascending), 20, 30), Range(10, 10));
    wavedata::Trace back = ascending;
    // Swaps two points, reading both from the untouched trace so that neither is overwritten
    // first. x now goes 0, 1, 5, 3, 4, 2, 6 and is no longer ascending, so the whole record is
    // expected instead of a part.
    back.set(2, ascending[5]);
    back.set(5, ascending[2]);
    EXPECT_EQ(wavedata::VisibleSamples(wavedata::Record(back), 2.5, 6.0), Range(0, 10));
}

} // namespace
