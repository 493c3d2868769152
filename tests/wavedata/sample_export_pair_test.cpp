// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <charconv>
#include <sstream>
#include <string>
#include <vector>

#include "wavedata/sample_export.h"

namespace {

using wavedata::ChannelCode;

// Checks the CSV export of two traces side by side: whether their times agree, how columns and
// files are named, and whether the written numbers read back exactly. Scales come from a
// DisplayState holding nothing but the two units, and traces from a generator with a chosen step
// and first number. The tables give each case its expected result, and SCOPED_TRACE names the row
// that failed. The last test writes a pair of traces to text, splits the lines at their commas and
// compares the fields with the divided trace values.
wavedata::SiScale scaleIn(wavedata::UnitCode time, wavedata::UnitCode volt)
{
    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    state.timeUnit = time;
    state.voltUnit = volt;
    return wavedata::SiScaleOf(state);
}

const wavedata::SiScale microMilli = scaleIn(wavedata::unitMicroseconds, wavedata::unitMillivolts);
const wavedata::SiScale milliVolt = scaleIn(wavedata::unitMilliseconds, wavedata::unitVolts);
// Has neither a time nor a voltage unit: its x is a sample number, and its column header carries
// no "_V".
const wavedata::SiScale samples = scaleIn(wavedata::unitSamples, wavedata::unitUnknown);

// The numbers count up from first, which may be negative, and step is the distance between them in
// x. The y values repeat after seven samples: with yScale 2, sample 8 has 2 * 1 - 3 = -1. Changing
// yScale alters y and leaves the times alone.
wavedata::Trace numbered(double step, std::int32_t first, std::size_t count, double yScale)
{
    wavedata::Trace trace = wavedata::Trace::Numbered(step);
    std::vector<std::int32_t> numbers;
    std::vector<double> ys;
    for (std::size_t i = 0; i < count; ++i) {
        numbers.push_back(first + static_cast<std::int32_t>(i));
        ys.push_back(yScale * static_cast<double>(i % 7) - 3.0);
    }
    trace.append(numbers, ys, true);
    return trace;
}

// Each trace has its own scale because times are compared in seconds, not as the raw x values.
struct SameTimesRow
{
    const char* name;
    wavedata::Trace first;
    wavedata::SiScale firstScale;
    wavedata::Trace second;
    wavedata::SiScale secondScale;
    bool same;
};

// Where the rows expect equal times between filled traces, the y values differ, so a comparison
// that looked at y would fail. LaterStart has the right count and step but begins 8 µs late. Equal
// raw x is not enough either: seconds against sample numbers is false, while sample numbers on
// both sides match.
TEST(SamplePairExport, SameTimesNeedsEqualCountAndEverySecond)
{
    // 500 µs and 0.5 ms are both 0.0005 s exactly as doubles divide.
    const wavedata::Trace micro = numbered(8.0, 0, 100, 1.0);
    const wavedata::Trace milliExact = wavedata::Trace{{0.0, 1.0}, {0.5, 2.0}};
    const wavedata::Trace microExact = wavedata::Trace{{0.0, 1.0}, {500.0, 3.0}};
    for (const SameTimesRow& row : {
             SameTimesRow{"Identical", micro, microMilli, numbered(8.0, 0, 100, 2.0), microMilli,
                          true},
             SameTimesRow{"OneSampleMore", micro, microMilli, numbered(8.0, 0, 101, 1.0),
                          microMilli, false},
             SameTimesRow{"LaterStart", micro, microMilli, numbered(8.0, 1, 100, 1.0), microMilli,
                          false},
             SameTimesRow{"OtherStep", micro, microMilli, numbered(4.0, 0, 100, 1.0), microMilli,
                          false},
             SameTimesRow{"MillisecondsAndMicroseconds", microExact, microMilli, milliExact,
                          milliVolt, true},
             SameTimesRow{"SecondsAndSampleNumbers", numbered(1.0, 0, 100, 1.0), microMilli,
                          numbered(1.0, 0, 100, 1.0), samples, false},
             SameTimesRow{"BothSampleNumbers", numbered(1.0, 0, 100, 1.0), samples,
                          numbered(1.0, 0, 100, 3.0), samples, true},
             SameTimesRow{"BothEmpty", wavedata::Trace{}, microMilli, wavedata::Trace{}, microMilli,
                          true},
         }) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(wavedata::SameTimes(row.first, row.firstScale, row.second, row.secondScale),
                  row.same);
    }
}

// Has no scale for the first trace, which is microMilli throughout the table; that scale also
// decides the "time_s" column.
struct NameRow
{
    ChannelCode first;
    ChannelCode second;
    wavedata::SiScale secondScale;
    const char* header;
    const char* firstSuffix;
    const char* secondSuffix;
};

// Channel numbers serve as names when both are known and differ. The same channel twice, or one
// that is None, would give equal or missing names, so both columns fall back to their position,
// trace1 and trace2, and the files to _1 and _2.
TEST(SamplePairExport, ColumnsAndFilesNamedByChannelOrPosition)
{
    for (const NameRow& row : {
             NameRow{ChannelCode::One, ChannelCode::Two, microMilli, "time_s,ch1_V,ch2_V\n", "_ch1",
                     "_ch2"},
             NameRow{ChannelCode::Two, ChannelCode::One, microMilli, "time_s,ch2_V,ch1_V\n", "_ch2",
                     "_ch1"},
             NameRow{ChannelCode::One, ChannelCode::One, microMilli, "time_s,trace1_V,trace2_V\n",
                     "_1", "_2"},
             NameRow{ChannelCode::None, ChannelCode::Two, microMilli, "time_s,trace1_V,trace2_V\n",
                     "_1", "_2"},
             NameRow{ChannelCode::One, ChannelCode::Two, samples, "time_s,ch1_V,ch2\n", "_ch1",
                     "_ch2"},
         }) {
        SCOPED_TRACE(row.header);
        EXPECT_EQ(wavedata::SampleCsvHeaderPair(microMilli, row.first, row.secondScale, row.second),
                  row.header);
        const auto [a, b] = wavedata::PairFileSuffixes(row.first, row.second);
        EXPECT_EQ(a, row.firstSuffix);
        EXPECT_EQ(b, row.secondSuffix);
    }
    // Stands outside the table because the first scale is different here: sample numbers turn
    // "time_s" into "x".
    EXPECT_EQ(wavedata::SampleCsvHeaderPair(samples, ChannelCode::One, samples, ChannelCode::Two),
              "x,ch1,ch2\n");
}

// Requires the whole text to be one number, so stray characters after it are reported. It uses
// EXPECT because a fatal assertion is not allowed in a function that returns a value; on failure
// the caller goes on with what was read, or 0.
double readDouble(const std::string& text)
{
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(result.ec, std::errc()) << text;
    EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
    return value;
}

TEST(SamplePairExport, EveryValueReadsBackAsTheDividedTraceValue)
{
    // Numbers start at -50, so the times run from -400 µs through zero. The factors 0.1 and
    // 123.456 give values with no exact binary form, which need many digits to read back.
    const wavedata::Trace first = numbered(8.0, -50, 1000, 0.1);
    const wavedata::Trace second = numbered(8.0, -50, 1000, 123.456);
    std::string out;
    wavedata::AppendSampleCsvPair(out, first, microMilli, second, microMilli);
    std::istringstream lines(out);
    std::string line;
    std::size_t i = 0;
    while (std::getline(lines, line)) {
        // Catches surplus lines before they index past the trace; the check after the loop catches
        // missing ones.
        ASSERT_LT(i, first.size());
        const std::size_t c1 = line.find(',');
        const std::size_t c2 = line.find(',', c1 + 1);
        // Covers a missing first comma too: c1 is then npos, c1 + 1 wraps to 0, and the second
        // search finds nothing either.
        ASSERT_NE(c2, std::string::npos) << line;
        // Exact equality holds if the text has enough digits to restore the double. The time is
        // taken from the first trace, as the pair shares one time column.
        EXPECT_EQ(readDouble(line.substr(0, c1)), first.x(i) / 1e6);
        EXPECT_EQ(readDouble(line.substr(c1 + 1, c2 - c1 - 1)), first.y(i) / 1e3);
        EXPECT_EQ(readDouble(line.substr(c2 + 1)), second.y(i) / 1e3);
        ++i;
    }
    EXPECT_EQ(i, first.size());
}

} // namespace
