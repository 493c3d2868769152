// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"
#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"

namespace {

using namespace wavedata;

constexpr std::size_t sampleCount = 300000; // enough lines for several threads

// Samples in the shapes the reader meets: plain, exponent, signs, blanks, short lines.
std::vector<std::string> sampleLines()
{
    std::vector<std::string> lines;
    lines.reserve(sampleCount + sampleCount / 50);
    for (std::size_t i = 0; i < sampleCount; ++i) {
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
        if (i % 50 == 0)
            lines.emplace_back(i % 100 == 0 ? "" : "ab");
    }
    return lines;
}

std::string waveText(const std::vector<std::string>& samples)
{
    std::vector<std::string> lines{"Channel   ,CH1", "Vertical pos,0.25", "Time interval,400uS"};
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

Outcome loadWith(unsigned threads, const std::string& text)
{
    SetLoadThreadLimit(threads);
    Outcome outcome;
    InitDisplayState(outcome.state);
    outcome.message = wavetest::loadText(outcome.state, text, 10);
    SetLoadThreadLimit(0);
    return outcome;
}

void expectSameOutcome(const Outcome& one, const Outcome& many)
{
    EXPECT_EQ(one.message, many.message);
    EXPECT_EQ(wavetest::changedItems(one.state, many.state), std::vector<std::string>{});
    ASSERT_EQ(one.state.trace.size(), many.state.trace.size());
    EXPECT_EQ(std::memcmp(one.state.trace.data(), many.state.trace.data(),
                          one.state.trace.size() * sizeof(TracePoint)),
              0);
}

TEST(ParallelSamplesTest, SameTraceAsOneThread)
{
    const std::string text = waveText(sampleLines());
    const Outcome one = loadWith(1, text);
    ASSERT_EQ(one.message, "");
    ASSERT_EQ(one.state.trace.size(), sampleCount);
    EXPECT_EQ(one.state.trace[7].x, 7 * 0.4);
    EXPECT_EQ(one.state.trace[7].y, 10 * (0.5 + 0.25)); // " 7, +0.5 "
    for (const unsigned threads : {2u, 3u, 8u})
        expectSameOutcome(one, loadWith(threads, text));
}

struct FaultRow
{
    std::string name;
    std::vector<std::pair<std::size_t, std::string>> badLines; ///< sample number, line
    std::string message;
};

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
    for (const auto& [position, line] : GetParam().badLines)
        samples[position] = line;
    const std::string text = waveText(samples);
    const Outcome one = loadWith(1, text);
    EXPECT_EQ(one.message, GetParam().message);
    for (const unsigned threads : {2u, 4u, 8u})
        expectSameOutcome(one, loadWith(threads, text));
}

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
    const Outcome many = loadWith(8, waveText(samples));
    // Line 250000 of the list holds sample 245098: two short lines in every hundred lines.
    std::size_t before = 0;
    for (std::size_t i = 0; i < 250000; ++i)
        if (samples[i].size() >= 3)
            ++before;
    EXPECT_EQ(many.state.trace.size(), before);
    EXPECT_EQ(many.state.trace.back().x, static_cast<double>(before - 1) * 0.4);
    EXPECT_EQ(many.state.cursorTime, "");
}

} // namespace
