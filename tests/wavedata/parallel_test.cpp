// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "stream_reader.h"
#include "test_support.h"
#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"

namespace {

using namespace wavedata;

// Loads generated CSV text with one thread and with several and demands the same outcome: the
// trace bit for bit, the rest of the state and the error message. sampleLines makes the lines,
// waveText puts a file head before them, and loadWith turns the text into an Outcome for
// expectSameOutcome to compare. The one-thread load is the reference, so it is checked against
// known values first. Later tests hold single line shapes against std::from_chars and read a file
// on disk in pieces of many sizes. The thread limit lives outside DisplayState, so the tests put
// it back to 0 after a load.
constexpr std::size_t sampleCount = 300000; // enough lines for several threads

// Samples in the shapes the reader meets: plain, exponent, signs, blanks, short lines.
std::vector<std::string> sampleLines()
{
    // Holds 306000 lines in the end: 300000 samples and a short line after one sample in fifty.
    std::vector<std::string> lines;
    lines.reserve(sampleCount + sampleCount / 50);
    for (std::size_t i = 0; i < sampleCount; ++i) {
        // Runs from -48 to 48, so signs and zero turn up in the values. With i = 4 it is -44 and
        // the line reads "4,-44e300".
        const int step = static_cast<int>(i % 97) - 48;
        switch (i % 5) {
        case 0:
            lines.push_back(std::to_string(i) + "," + std::to_string(step * 200) + ".00");
            break;
        case 1:
            lines.push_back(std::to_string(i) + "," + std::to_string(step) + ".125e-2");
            break;
        case 2:
            lines.push_back(" " + std::to_string(i) + ", +" + std::to_string(i % 7) + ".5 ");
            break;
        case 3:
            lines.push_back(std::to_string(i) + ",0.1234567890123456789,x");
            break;
        default:
            lines.push_back(std::to_string(i) + "," + std::to_string(step) + "e300");
            break;
        }
        // The short line follows its sample and shifts the later ones: position 0 holds sample 0,
        // position 1 the blank line, position 2 sample 1. Both kinds have fewer than three
        // characters and yield no point.
        if (i % 50 == 0)
            lines.emplace_back(i % 100 == 0 ? "" : "ab");
    }
    return lines;
}

// The expected values below rest on this head: the position 0.25 is added to a value before
// scaling, and the interval of 400uS makes x the index times 0.4. With no samples it gives the
// head alone, to which other tests append their own lines.
std::string waveText(const std::vector<std::string>& samples)
{
    std::vector<std::string> lines{"Channel   ,CH1", "Vertical pos,0.25", "Time interval,400uS"};
    // Blank lines fill the head up to ten, so the column line is the eleventh and the samples
    // start right after it.
    while (lines.size() < 10)
        lines.emplace_back();
    lines.emplace_back("index,CH1_Voltage(mV)");
    lines.insert(lines.end(), samples.begin(), samples.end());
    return wavetest::crlfText(lines);
}

struct Outcome
{
    DisplayState state;
    std::string message;
};

// The 10 handed to the load is the factor in the expected y, 10 * (value + 0.25). The limit must
// be set before the load and is reset after it, or the next load would run under this one's limit.
Outcome loadWith(unsigned threads, const std::string& text)
{
    SetLoadThreadLimit(threads);
    Outcome outcome;
    InitDisplayState(outcome.state);
    outcome.message = wavetest::loadText(outcome.state, text, 10);
    SetLoadThreadLimit(0);
    return outcome;
}

// A failed ASSERT leaves this function but not the test that called it, so the remaining thread
// counts are still tried.
void expectSameOutcome(const Outcome& one, const Outcome& many)
{
    EXPECT_EQ(one.message, many.message);
    EXPECT_EQ(wavetest::changedItems(one.state, many.state), std::vector<std::string>{});
    // Must stop here on a difference, since the loop indexes both traces by the size of the first.
    ASSERT_EQ(one.state.trace.size(), many.state.trace.size());
    for (std::size_t i = 0; i < one.state.trace.size(); ++i) {
        const TracePoint a = one.state.trace[i], b = many.state.trace[i];
        // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal. The ASSERT ends
        // the loop at the first wrong point instead of reporting thousands.
        ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "point " << i;
    }
}

TEST(ParallelSamplesTest, SameTraceAsOneThread)
{
    const std::string text = waveText(sampleLines());
    const Outcome one = loadWith(1, text);
    // Without these checks on the reference, an error common to all thread counts would pass as
    // agreement.
    ASSERT_EQ(one.message, "");
    ASSERT_EQ(one.state.trace.size(), sampleCount);
    EXPECT_EQ(one.state.trace[7].x, 7 * 0.4);
    // Sample 7 has i % 5 == 2 and 7 % 7 == 0, hence the blanks, the plus sign and the value 0.5; y
    // is 7.5.
    EXPECT_EQ(one.state.trace[7].y, 10 * (0.5 + 0.25)); // " 7, +0.5 "
    for (const unsigned threads : {2u, 3u, 8u})
        expectSameOutcome(one, loadWith(threads, text));
}

struct FaultRow
{
    std::string name;
    // The number is a position in the list from sampleLines, short lines included, so it runs
    // ahead of the index written in the line.
    std::vector<std::pair<std::size_t, std::string>> badLines; ///< sample number, line
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup and prints the row by its name in failure
// messages; it has to stay in the namespace of FaultRow.
void PrintTo(const FaultRow& row, std::ostream* out)
{
    *out << row.name;
}

class ParallelFaultTest : public testing::TestWithParam<FaultRow>
{
};

// Whichever thread meets a bad line, the first one in the file decides.
TEST_P(ParallelFaultTest, FirstFailingLineDecides)
{
    auto samples = sampleLines();
    // Replaces lines in place, so the line count and the positions of the others stay as they
    // were.
    for (const auto& [position, line] : GetParam().badLines)
        samples[position] = line;
    const std::string text = waveText(samples);
    const Outcome one = loadWith(1, text);
    EXPECT_EQ(one.message, GetParam().message);
    for (const unsigned threads : {2u, 4u, 8u})
        expectSameOutcome(one, loadWith(threads, text));
}

// The list has 306000 lines, so 300000 + 5999 is the last one, and its "12345" lacks a comma.
// EarlierChunkWins lists the later line first to show that the order in the file counts, not the
// order in the row. The names become part of the test names and must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Faults, ParallelFaultTest,
    testing::Values(FaultRow{"NearTheEnd", {{300000 - 3, "9,bad"}}, "\"bad\" is an invalid float"},
                    FaultRow{"LastLine", {{300000 + 5999, "12345"}}, "Range check error"},
                    FaultRow{"FirstSample", {{0, "x,1"}}, "\"x\" is an invalid integer"},
                    FaultRow{"EarlierChunkWins",
                             {{290000, "1,late"}, {160000, "early,1"}},
                             "\"early\" is an invalid integer"},
                    FaultRow{"TwoInOneChunk",
                             {{200000, "1,first"}, {200500, "1,second"}},
                             "\"first\" is an invalid float"}),
    [](const testing::TestParamInfo<FaultRow>& info) { return info.param.name; });

TEST(ParallelSamplesTest, PointsBeforeTheFaultStay)
{
    auto samples = sampleLines();
    samples[250000] = "1,bad";
    // With eight threads, lines after the fault may be read before it is known; their points must
    // not show up in the trace.
    const Outcome many = loadWith(8, waveText(samples));
    // Line 250000 of the list holds sample 245098: two short lines in every hundred lines.
    std::size_t before = 0;
    // Counts the lines that give a point, leaving out "" and "ab". The result is 245098, and as
    // indices start at 0 the last point kept has x = 245097 * 0.4.
    for (std::size_t i = 0; i < 250000; ++i)
        if (samples[i].size() >= 3)
            ++before;
    EXPECT_EQ(many.state.trace.size(), before);
    EXPECT_EQ(many.state.trace.back().x, static_cast<double>(before - 1) * 0.4);
    EXPECT_EQ(many.state.cursorTime, "");
}

} // namespace

namespace {

// The fast readings of the instrument's sample shape must give the very bits of the general
// reading, at the borders of their 8- and 16-byte windows and for every sign and digit count.
struct SampleShape
{
    const char* name;
    const char* line;
    std::int32_t index;
    // Leaves out what std::from_chars refuses, a leading plus sign or blank: the line "+3,+2.5"
    // has the value "2.5" here.
    const char* value; // as std::from_chars reads it
};

std::ostream& operator<<(std::ostream& out, const SampleShape& shape)
{
    return out << shape.name;
}

class SampleShapeTest : public ::testing::TestWithParam<SampleShape>
{
};

TEST_P(SampleShapeTest, ReadsAsTheGeneralRuleDoes)
{
    const SampleShape& shape = GetParam();
    // Lines after the one under test keep it away from the end of the text, where the
    // fast readings step aside.
    std::vector<std::string> samples{shape.line};
    // Eight more lines, each giving a point, which is why the trace must be as long as the samples
    // list.
    for (int i = 0; i < 8; ++i)
        samples.emplace_back("1,0.00");
    const Outcome outcome = loadWith(1, waveText(samples));
    ASSERT_EQ(outcome.message, "");
    ASSERT_EQ(outcome.state.trace.size(), samples.size());

    double value = 0.0;
    const std::string_view text(shape.value);
    std::from_chars(text.data(), text.data() + text.size(), value);
    // Built with the same operations in the same order as the reader's result, since another order
    // could round differently. For "123,-400.00" it is x = 123 * 0.4 and y = 10 * (-400 + 0.25) =
    // -3997.5.
    const TracePoint expected{shape.index * 0.4, 10 * (value + 0.25)};
    const TracePoint& read = outcome.state.trace.front();
    EXPECT_EQ(std::memcmp(&read, &expected, sizeof(TracePoint)), 0)
        << read.x << "," << read.y << " instead of " << expected.x << "," << expected.y;
}

// Fifteen, Sixteen and Seventeen are the lengths of those lines, one below, at and above a 16-byte
// window. Seven digits and the separator after them fill 8 bytes; eight digits leave no room for
// it.
INSTANTIATE_TEST_SUITE_P(
    FastAndGeneral, SampleShapeTest,
    ::testing::Values(
        SampleShape{"Short", "1,2.5", 1, "2.5"},
        SampleShape{"Instrument", "123,-400.00", 123, "-400.00"},
        SampleShape{"NegativeZero", "5,-0.00", 5, "-0.00"},
        SampleShape{"NegativeIndex", "-5,1.25", -5, "1.25"},
        SampleShape{"Fifteen", "123,123456.1234", 123, "123456.1234"},
        SampleShape{"Sixteen", "1234,123456.1234", 1234, "123456.1234"},
        SampleShape{"Seventeen", "12345,123456.1234", 12345, "123456.1234"},
        SampleShape{"SevenDigitFields", "1234567,1234567.1234567", 1234567, "1234567.1234567"},
        SampleShape{"EightDigitIndex", "12345678,1.5", 12345678, "1.5"},
        SampleShape{"EightDigitWhole", "1,12345678.5", 1, "12345678.5"},
        SampleShape{"EightDigitFraction", "1,0.12345678", 1, "0.12345678"},
        SampleShape{"TrailingDot", "7,12.", 7, "12."}, SampleShape{"LeadingDot", "7,.5", 7, ".5"},
        SampleShape{"PlusSigns", "+3,+2.5", 3, "2.5"},
        SampleShape{"BlankBeforeValue", "3, 2.5", 3, "2.5"},
        SampleShape{"ThirdField", "3,2.5,9", 3, "2.5"},
        SampleShape{"Exponent", "3,2.5e-3", 3, "2.5e-3"},
        SampleShape{"ManyDigits", "3,0.1234567890123456789", 3, "0.1234567890123456789"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SampleLineEndTest, LoneCrEndsTheFastLine)
{
    // The head must end in a line break, or the first sample would join the column line.
    std::string text = waveText({});
    text += "4,-12.5\r5,3.75\r";
    for (int i = 0; i < 8; ++i)
        text += "1,0.00\r";
    const Outcome outcome = loadWith(1, text);
    ASSERT_EQ(outcome.message, "");
    // Guards the indexing of the first two points below.
    ASSERT_GE(outcome.state.trace.size(), 2U);
    EXPECT_EQ(outcome.state.trace[0].y, 10 * (-12.5 + 0.25));
    EXPECT_EQ(outcome.state.trace[1].x, 5 * 0.4);
    EXPECT_EQ(outcome.state.trace[1].y, 10 * (3.75 + 0.25));
}

// The file is read in pieces by offset, each thread finding its first line from the byte
// before it: pieces of any size, cutting CR LF apart, inside lines longer than several
// pieces, and a last line without a break, give every line once, in order.
TEST(FilePiecesTest, EveryLineOnceWhereverThePiecesCut)
{
    std::vector<double> values;
    std::string samples;
    constexpr std::size_t count = 2000;
    constexpr const char* breaks[] = {"\r\n", "\n", "\r"};
    for (std::size_t i = 0; i < count; ++i) {
        // Runs from -5.5 to 6.5 in steps of one. Halves are exact in binary, so the text and the
        // double agree without rounding.
        const double value = static_cast<double>(static_cast<int>(i % 13) - 6) + 0.5;
        values.push_back(value);
        // The sign is written apart because the whole part of -0.5 is 0, which has none: i = 5
        // gives "5,-0.5".
        samples += std::to_string(i) + "," + (value < 0 ? "-" : "") +
                   std::to_string(static_cast<int>(std::abs(value))) + ".5";
        if (i % 40 == 0)
            samples += std::string(3000, ' '); // a line over many pieces
        // CR LF, LF and CR take turns, and the last line gets no break.
        if (i + 1 < count)
            samples += breaks[i % 3];
    }
    const std::string text = waveText({}) + samples;
    const wavetest::TempDir dir;
    const auto file = dir / "wave.CSV";
    wavetest::writeBytes(file, text);
    for (const unsigned threads : {1u, 2u, 3u})
        for (const std::size_t chunk : {1u, 2u, 3u, 7u, 64u, 4096u}) {
            // The limit is set anew for each of the 18 loads and reset right after the read,
            // before an ASSERT can leave the test.
            SetLoadThreadLimit(threads);
            DisplayState state;
            InitDisplayState(state);
            ViewOperations view;
            detail::ReadTuning tuning;
            // Pieces of one byte put a cut between any two bytes, CR and LF included; at 64 bytes
            // the 3000 blanks still span more than forty pieces.
            tuning.chunkBytes = chunk;
            detail::ReadCSVFile(state, file, 10, view, tuning);
            SetLoadThreadLimit(0);
            ASSERT_EQ(state.trace.size(), count) << threads << " threads, pieces of " << chunk;
            for (std::size_t i = 0; i < count; ++i) {
                // As x comes from the index in the line, a line lost, doubled or out of order
                // shows here even if the count is right.
                ASSERT_EQ(state.trace[i].x, static_cast<double>(i) * 0.4) << i;
                ASSERT_EQ(state.trace[i].y, 10 * (values[i] + 0.25)) << i;
            }
        }
}

} // namespace
