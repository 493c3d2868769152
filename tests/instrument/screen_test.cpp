// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/screen.h"
#include "instrument/scripted_instrument.h"
#include "instrument/session.h"

#include <gtest/gtest.h>

using namespace instrument;

namespace {

// Checks how raw screen bytes become volts and times. `headWith` builds a head by hand with
// channel 1 only, `count` makes the raw bytes, and `decodeScreen` combines the two. The last test
// takes head and data from the scripted instrument through a `Session` instead, head first because
// decoding depends on it.
ScreenHead headWith(double scaleVolts, double probe, double offset, double timebase = 500e-6,
                    double hoffset = 0)
{
    ScreenHead head;
    head.timebaseSeconds = timebase;
    head.horizontalOffset = hoffset;
    ChannelSettings ch1;
    ch1.number = 1;
    ch1.display = true;
    ch1.scaleVolts = scaleVolts;
    ch1.probe = probe;
    ch1.offset = offset;
    head.channels.push_back(ch1);
    return head;
}

// Goes through `int8_t` to give the two's complement byte the decoder reads back as signed: -8
// becomes 248.
std::uint8_t count(int c)
{
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(c));
}

// Two published checks of the conversion, worked by hand: count 90 at OFFSET 50, 200 mV/div
// and 10X is 3.2 V; counts 32 and -8 at OFFSET 11 are +1.68 V and -1.52 V.
TEST(Screen, WorkedExamples)
{
    {
        // 300 bytes are one count per column. (90 - 50) * 0.2 * 10 / 25 = 3.2.
        const auto r =
            decodeScreen(headWith(0.2, 10, 50), 1, std::vector<std::uint8_t>(300, count(90)));
        ASSERT_EQ(r.error, ScreenError::None);
        EXPECT_FALSE(r.frame.envelope);
        EXPECT_NEAR(r.frame.maxVolts[0], 3.2, 1e-12);
        // Without an envelope both curves hold the same value.
        EXPECT_NEAR(r.frame.minVolts[0], 3.2, 1e-12);
    }
    {
        // 600 bytes are two counts per column. (32 - 11) * 0.2 * 10 / 25 = 1.68 and (-8 - 11) *
        // 0.2 * 10 / 25 = -1.52.
        std::vector<std::uint8_t> pairs;
        for (int c = 0; c < 300; ++c) {
            pairs.push_back(count(32));
            pairs.push_back(count(-8));
        }
        const auto r = decodeScreen(headWith(0.2, 10, 11), 1, pairs);
        ASSERT_EQ(r.error, ScreenError::None);
        EXPECT_TRUE(r.frame.envelope);
        ASSERT_EQ(r.frame.maxVolts.size(), 300u);
        // The last column, which shows that the pairs stay in step to the end.
        EXPECT_NEAR(r.frame.maxVolts[299], 1.68, 1e-12);
        EXPECT_NEAR(r.frame.minVolts[299], -1.52, 1e-12);
    }
}

// Covers both ends of the signed range. A negative offset raises the result: (0 + 82) * 2.0 / 25 =
// 6.56.
TEST(Screen, CountsAreSignedAndScaled)
{
    // (count - offset) * scale * probe / 25, written out per row.
    const struct
    {
        int count;
        double offset, scale, probe, volts;
    } rows[] = {
        {127, 0, 1.0, 1, 5.08}, {-128, 0, 1.0, 1, -5.12}, {-1, 0, 0.5, 1, -0.02},
        {0, -82, 2.0, 1, 6.56}, {100, 0, 0.005, 20, 0.4}, {-100, -100, 0.1, 1, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.count);
        const auto r = decodeScreen(headWith(row.scale, row.probe, row.offset), 1,
                                    std::vector<std::uint8_t>(600, count(row.count)));
        ASSERT_EQ(r.error, ScreenError::None);
        EXPECT_NEAR(r.frame.maxVolts[7], row.volts, 1e-12);
    }
}

TEST(Screen, ColumnTimesFromTheTimebase)
{
    // 500 us/div: 20 us per column, the trigger at column 150.
    const auto r = decodeScreen(headWith(0.2, 1, 0), 1, std::vector<std::uint8_t>(600));
    // Guards the indexing below, up to column 299.
    ASSERT_EQ(r.frame.times.size(), 300u);
    EXPECT_NEAR(r.frame.times[0], -150 * 20e-6, 1e-15);
    EXPECT_NEAR(r.frame.times[150], 0, 1e-15);
    // The trigger column is not the exact middle: 150 columns lie before it and 149 after, so the
    // times run from -3 ms to +2.98 ms.
    EXPECT_NEAR(r.frame.times[299], 149 * 20e-6, 1e-15);
    const auto shifted =
        decodeScreen(headWith(0.2, 1, 0, 1e-3, 25), 1, std::vector<std::uint8_t>(300));
    // At 1 ms/div a column is 40 us. The offset of 25 moves the trigger from column 150 to 125, so
    // column 150 lies 25 * 40 us = 1 ms after it.
    EXPECT_NEAR(shifted.frame.times[150], 1e-3, 1e-15);
    EXPECT_NEAR(shifted.frame.times[125], 0, 1e-15);
}

TEST(Screen, LengthAndChannelDecide)
{
    // Neighbours of the two accepted lengths, 300 and 600, plus empty and double; none may be cut
    // or padded to fit.
    for (std::size_t n : {0u, 1u, 299u, 301u, 599u, 601u, 1200u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(decodeScreen(headWith(1, 1, 0), 1, std::vector<std::uint8_t>(n)).error,
                  ScreenError::BadLength);
    }
    // The length is fine here, so the error can only come from the head, which has no channel 2.
    EXPECT_EQ(decodeScreen(headWith(1, 1, 0), 2, std::vector<std::uint8_t>(600)).error,
              ScreenError::NoSuchChannel);
}

// Head and screen over the link, as the live view will read them.
TEST(Screen, FrameFromTheScriptedInstrument)
{
    scripted::ScriptedInstrument device;
    Session session(device, device.clock());
    const Reply headReply = session.query(Command::ScreenHead);
    // Each step needs the one before it, so the test stops at the first that fails.
    ASSERT_TRUE(headReply.ok());
    const HeadResult head = parseScreenHead(headReply.bytes);
    ASSERT_EQ(head.error, HeadError::None);
    const Reply data = session.query(screenCommand(1));
    ASSERT_TRUE(data.ok());
    const auto r = decodeScreen(head.head, 1, data.bytes);
    ASSERT_EQ(r.error, ScreenError::None);
    // Run status and channel settings are carried from the head into the frame.
    EXPECT_EQ(r.frame.runStatus, RunStatus::Trig);
    EXPECT_DOUBLE_EQ(r.frame.settings.probe, 10);
    // High 32 and low -8 counts around OFFSET 11 at 200 mV/div and 10X.
    EXPECT_NEAR(r.frame.maxVolts[0], 1.68, 1e-12);
    // One count below the high level: (31 - 11) * 0.2 * 10 / 25 = 1.6.
    EXPECT_NEAR(r.frame.minVolts[0], 1.6, 1e-12);
    EXPECT_NEAR(r.frame.maxVolts[24], 1.68, 1e-12);
    // Column 24 holds the falling edge, so its pair spans both levels, while column 30 is already
    // low.
    EXPECT_NEAR(r.frame.minVolts[24], -1.52, 1e-12);
    EXPECT_NEAR(r.frame.minVolts[30], -1.52, 1e-12);
    // One period is 50 columns of 20 us: 1 ms.
    EXPECT_NEAR(r.frame.times[50] - r.frame.times[0], 1e-3, 1e-15);
}

} // namespace
