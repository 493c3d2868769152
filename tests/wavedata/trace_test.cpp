// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stream_reader.h"
#include "test_support.h"
#include "wavedata/csv_reader.h"
#include "wavedata/trace.h"

namespace {

using namespace wavedata;

// A file with a time step of 4 µs (the time axis in µs) and the given sample numbers, each
// with the value number % 7 * 40 mV.
std::string fileWithNumbers(const std::vector<std::int64_t>& numbers)
{
    std::vector<std::string> lines{"Channel   ,CH1", "Time interval,4.00uS"};
    while (lines.size() < 10)
        lines.emplace_back();
    lines.emplace_back("index,CH1_Voltage(mV)");
    // The remainder keeps the sign of the number: -300 % 7 is -6, which writes -240.00. The test
    // computes its expected value with the same expression.
    for (const std::int64_t n : numbers)
        lines.push_back(std::to_string(n) + "," + std::to_string(n % 7 * 40) + ".00");
    return wavetest::crlfText(lines);
}

std::vector<std::int64_t> countingUp(std::int64_t first, std::size_t count)
{
    std::vector<std::int64_t> numbers;
    for (std::size_t k = 0; k < count; ++k)
        numbers.push_back(first + static_cast<std::int64_t>(k));
    return numbers;
}

struct StorageRow
{
    const char* name;
    std::vector<std::int64_t> numbers;
    // The difference is the 4 bytes of a std::int32_t number beside the 8 of a double.
    std::size_t bytesPerPoint; ///< 8 for values alone, 12 with the numbers
};

std::vector<StorageRow> storageRows()
{
    std::vector<std::int64_t> gapInTheMiddle = countingUp(0, 200'000);
    // Point 123,457 now has the number 123,458, the same as the point after it.
    gapInTheMiddle[123'457] += 1; // two points with one number, in a later piece
    std::vector<std::int64_t> backwards;
    for (std::int64_t n = 50; n > 0; --n)
        backwards.push_back(n);
    std::vector<std::int64_t> brokenLate = countingUp(7, 300'000);
    // 299,999 numbers in sequence, then a 0 at the very end: the need to store the numbers shows
    // only at the last point, and the earlier ones must still come out right.
    brokenLate.back() = 0;
    // The row of largest numbers ends exactly at 2147483647, the top of std::int32_t. A single
    // sample counts as being in sequence.
    return {
        {"counting up from 0, as the instrument writes", countingUp(0, 200'000), 8},
        {"counting up from 5", countingUp(5, 1000), 8},
        {"counting up through zero", countingUp(-300, 1000), 8},
        {"one sample", {41}, 8},
        {"the largest numbers", countingUp(2147483647 - 999, 1000), 8},
        {"a gap", {0, 1, 3, 4}, 12},
        {"a repeat far in", gapInTheMiddle, 12},
        {"backwards", backwards, 12},
        {"the last one out of line", brokenLate, 12},
    };
}

// However the sample part is cut into pieces, and whether the numbers need storage or not,
// every point reads back as its number times the time step, the value as the rule gives it.
TEST(TraceStorage, PointsReadBackAsTheRuleComputesThem)
{
    for (const StorageRow& row : storageRows()) {
        const std::string text = fileWithNumbers(row.numbers);
        // The seed may change how the text is cut, but neither the points nor the bytes per point.
        for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{20260101}}) {
            DisplayState state;
            InitDisplayState(state);
            detail::ReadTuning tuning;
            tuning.pieceSeed = seed;
            // 65,536 bytes. A sample line takes at least 8 bytes, so the rows of 200,000 samples
            // and more span many chunks.
            tuning.chunkBytes = 64 << 10;
            ViewOperations view;
            detail::ReadCSVBytes(state, text, "wave.csv", 1, view, tuning);
            const Trace& trace = state.trace;
            // Stops here on a wrong size, since the loop below indexes both the trace and the
            // row's numbers.
            ASSERT_EQ(trace.size(), row.numbers.size()) << row.name;
            EXPECT_EQ(trace.bytesPerPoint(), row.bytesPerPoint) << row.name << ", seed " << seed;
            for (std::size_t i = 0; i < trace.size(); ++i) {
                // Sample 41 is expected at 41 * 4 = 164 µs with 41 % 7 * 40 = 240 mV. These whole
                // numbers are exact in a double, so the comparison needs no tolerance.
                const double expectedX = static_cast<double>(row.numbers[i]) * 4.0;
                const double expectedY = static_cast<double>(row.numbers[i] % 7 * 40);
                ASSERT_EQ(trace.x(i), expectedX) << row.name << ", point " << i;
                ASSERT_EQ(trace[i].x, expectedX) << row.name << ", point " << i;
                ASSERT_EQ(trace.y(i), expectedY) << row.name << ", point " << i;
            }
        }
    }
}

TEST(TraceStorage, AppendedPiecesKeepEveryNumber)
{
    struct Piece
    {
        std::vector<std::int32_t> numbers;
    };
    const struct
    {
        const char* name;
        std::vector<Piece> pieces;
        // Expected after the last piece, not after each one.
        std::size_t bytesPerPoint;
    } rows[] = {
        {"pieces that continue", {{{3, 4, 5}}, {{6, 7}}, {{8}}}, 8},
        {"a piece that starts anew", {{{3, 4, 5}}, {{9, 10}}}, 12},
        {"a piece out of line at once", {{{3, 5, 4}}, {{6, 7}}}, 12},
        {"an empty piece between", {{{0, 1}}, {{}}, {{2, 3}}}, 8},
        {"out of line after the numbers are kept", {{{0, 2}}, {{3, 4}}, {{1}}}, 12},
    };
    for (const auto& row : rows) {
        Trace trace = Trace::Numbered(0.5);
        // The numbers of all pieces in a row, as the trace should give them back however it stores
        // them.
        std::vector<std::int32_t> all;
        for (const Piece& piece : row.pieces) {
            std::vector<double> values;
            for (const std::int32_t n : piece.numbers)
                values.push_back(n * 10.0);
            // Speaks for this piece alone. {9, 10} after {3, 4, 5} is still true here, so append
            // itself has to notice the jump from 5 to 9. An empty piece or a single number skips
            // the loop and stays true.
            bool countsUp = true;
            for (std::size_t k = 1; k < piece.numbers.size(); ++k)
                countsUp &= piece.numbers[k] == piece.numbers[0] + static_cast<std::int32_t>(k);
            trace.append(piece.numbers, values, countsUp);
            all.insert(all.end(), piece.numbers.begin(), piece.numbers.end());
        }
        ASSERT_EQ(trace.size(), all.size()) << row.name;
        EXPECT_EQ(trace.bytesPerPoint(), row.bytesPerPoint) << row.name;
        for (std::size_t i = 0; i < all.size(); ++i) {
            // In the second row, point 3 has the number 9 and is expected at 4.5 with the value
            // 90.
            EXPECT_EQ(trace[i], (TracePoint{all[i] * 0.5, all[i] * 10.0})) << row.name << " " << i;
            // A view cut to start at point i must still find that point's number, both where the
            // numbers are stored and where they follow from the position.
            EXPECT_EQ(trace.view().subspan(i)[0], trace[i]) << row.name << " " << i;
        }
    }
}

TEST(TraceStorage, TracesOfTheSamePointsAreEqualHoweverStored)
{
    // With a step of 2.0 the numbers 4, 5 and 6 stand for the times 8, 10 and 12, the same points
    // that are given directly below.
    Trace numbered = Trace::Numbered(2.0);
    const std::vector<std::int32_t> numbers{4, 5, 6};
    const std::vector<double> values{1.0, -1.0, 0.5};
    numbered.append(numbers, values, true);
    const Trace given{{8.0, 1.0}, {10.0, -1.0}, {12.0, 0.5}};
    EXPECT_EQ(numbered, given);
    // One differing value, then one missing point, must each make the traces unequal.
    EXPECT_NE(numbered, (Trace{{8.0, 1.0}, {10.0, -1.0}, {12.0, 0.25}}));
    EXPECT_NE(numbered, (Trace{{8.0, 1.0}, {10.0, -1.0}}));
    // Iterators outlive the view they came from.
    const auto begin = numbered.view().begin();
    const auto end = numbered.view().end();
    EXPECT_EQ(end - begin, 3);
    EXPECT_EQ(begin[2], (TracePoint{12.0, 0.5}));
}

} // namespace
