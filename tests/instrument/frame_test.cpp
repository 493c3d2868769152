// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's protocol loop against the scripted instrument: what one frame asks, how
// the instrument's measurements rotate, and how a frame fails and the link recovers.
#include "../live_fixture.h"
#include "instrument/frame.h"
#include "instrument/scripted_instrument.h"
#include "instrument/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace instrument;
using namespace instrument::scripted;
using namespace livefixture;
using namespace std::chrono_literals;

namespace {

// Runs FrameReader against a ScriptedInstrument and judges it by the FrameResult it returns and by
// the log of queries the device received. Each Link holds one device and one Session on the
// device's clock, and the session is built from the device, so the device must stay declared
// first. A test sets answers or scripts failures, calls next() for a frame, then reads the log
// from a remembered position. After a failed query the link has to go through recoverLink() before
// the same reader can be used again.
struct Link
{
    explicit Link(const HeadSpec& head = {})
    {
        // A standing answer, used for the head query of every frame until a test sets another;
        // script() in the tests below is used up by a single query.
        device.setAnswer(Command::ScreenHead, binaryReply(headJson(head)));
    }
    ScriptedInstrument device;
    Session session{device, device.clock()};

    // The round is the time for one whole rotation of measurements, so the spacing is the round
    // divided by its queries: 1400 ms over 14 gives 100 ms. With a round of 0 ms they are all due
    // in every frame.
    FrameReader reader(std::chrono::milliseconds round, bool readoutsOnly = false)
    {
        return FrameReader(session, {round, readoutsOnly}, device.clock());
    }
    /// The queries sent since `from`, without their LF.
    std::vector<std::string> sentSince(std::size_t from) const
    {
        // Callers note received().size() before a frame and pass it as the start, so the list
        // holds that frame's queries only; 0 takes the whole log.
        std::vector<std::string> sent;
        for (std::size_t i = from; i < device.received().size(); ++i) {
            std::string line = device.received()[i];
            if (line.ends_with('\n'))
                line.pop_back();
            sent.push_back(line);
        }
        return sent;
    }
};

// The command table's text has no LF, which is why sentSince() strips it before the two are
// compared.
std::string textOf(Command command)
{
    return std::string(commandInfo(command).text);
}

// The prefix alone tells measurements from head and screen queries; the tests use it both to keep
// and to discard them.
bool isMeasurement(const std::string& query)
{
    return query.starts_with(":MEAS:");
}

// The head's display flags decide which screens are asked. With both channels off the frame still
// succeeds, with the head query alone and no channels.
TEST(FrameReader, AsksTheHeadThenTheShownChannels)
{
    const struct
    {
        bool ch1, ch2;
        std::vector<Command> screens;
    } rows[] = {
        {true, true, {Command::ScreenCh1, Command::ScreenCh2}},
        {true, false, {Command::ScreenCh1}},
        {false, true, {Command::ScreenCh2}},
        {false, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.ch1 << row.ch2);
        HeadSpec head;
        head.ch1.display = row.ch1;
        head.ch2.display = row.ch2;
        // A new link for each row, so that sentSince(0) sees the queries of this row's frame and
        // no earlier ones.
        Link link(head);
        FrameReader reader = link.reader(1000ms);
        const FrameResult result = reader.next();
        ASSERT_TRUE(result.ok());
        std::vector<std::string> expected{textOf(Command::ScreenHead)};
        for (Command screen : row.screens)
            expected.push_back(textOf(screen));
        std::vector<std::string> sent = link.sentSince(0);
        // Whether a measurement is due depends on the spacing, not on the shown channels, so it is
        // taken out before the order is compared.
        std::erase_if(sent, isMeasurement);
        EXPECT_EQ(sent, expected);
        // Must stop the test on a mismatch, as the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(result.frame.channels.size(), row.screens.size());
        for (std::size_t i = 0; i < row.screens.size(); ++i)
            EXPECT_EQ(result.frame.channels[i].screen.settings.number,
                      row.screens[i] == Command::ScreenCh1 ? 1 : 2);
    }
}

// Seven items on two channels make 14 queries; collecting 15 shows that the rotation wraps to its
// first query.
TEST(FrameReader, MeasurementsRotateOnePerSpacing)
{
    Link link;
    FrameReader reader = link.reader(1400ms); // 14 queries: one each 100 ms at most
    std::vector<std::string> measured;
    std::vector<ScriptedInstrument::Clock::time_point> when;
    // Nothing here advances the clock by hand: the loop relies on the frames themselves using up
    // time until the next measurement is due.
    while (measured.size() < 15) {
        const std::size_t before = link.device.received().size();
        ASSERT_TRUE(reader.next().ok());
        std::vector<std::string> sent = link.sentSince(before);
        std::erase_if(sent, [](const std::string& q) { return !isMeasurement(q); });
        ASSERT_LE(sent.size(), 1u) << "one measurement a frame at most";
        for (const std::string& q : sent) {
            measured.push_back(q);
            // This is the clock after the frame has ended, so the gaps checked below lie between
            // frame ends.
            when.push_back(link.device.now());
        }
    }
    const std::vector<MeasureItem> order = {
        MeasureItem::PeakToPeak, MeasureItem::Average, MeasureItem::Frequency, MeasureItem::Period,
        MeasureItem::Max,        MeasureItem::Min,     MeasureItem::Amplitude,
    };
    // The channel changes faster than the item: peak-to-peak of CH1, then of CH2, then the average
    // of CH1, and so on.
    std::vector<std::string> expected;
    for (MeasureItem item : order)
        for (int channel : {1, 2})
            expected.push_back(textOf(measureCommand(channel, item)));
    expected.push_back(expected.front()); // the next round starts over
    EXPECT_EQ(measured, expected);
    for (std::size_t i = 1; i < when.size(); ++i)
        EXPECT_GE(when[i] - when[i - 1], 100ms) << "query " << i;
}

// The window's rotation: only what the readouts and saved files show, CH1's and CH2's.
TEST(FrameReader, ReadoutsOnlyRotatesTheirFour)
{
    Link link;
    // Four items on two channels make 8 queries, so 800 ms again gives one each 100 ms; the ninth
    // query collected below is the wrap.
    FrameReader reader = link.reader(800ms, true);
    std::vector<std::string> measured;
    while (measured.size() < 9) {
        const std::size_t before = link.device.received().size();
        ASSERT_TRUE(reader.next().ok());
        for (const std::string& q : link.sentSince(before))
            if (isMeasurement(q))
                measured.push_back(q);
    }
    std::vector<std::string> expected;
    for (MeasureItem item : {MeasureItem::PeakToPeak, MeasureItem::Average, MeasureItem::Frequency,
                             MeasureItem::Period})
        for (int channel : {1, 2})
            expected.push_back(textOf(measureCommand(channel, item)));
    expected.push_back(expected.front());
    EXPECT_EQ(measured, expected);
}

// A round of 0 ms makes all 14 measurements due at once, so a single frame comes back with every
// value filled in.
TEST(FrameReader, ASingleCaptureMeasuresEverything)
{
    Link link;
    // A reply without a number still counts as an answer: the value is present, with the kind
    // NotMeasurable, so has_value() holds for it too.
    link.device.setAnswer(measureCommand(2, MeasureItem::Frequency), textReply("F=  ?"));
    FrameReader reader = link.reader(0ms);
    const FrameResult result = reader.next();
    ASSERT_TRUE(result.ok());
    std::vector<std::string> sent = link.sentSince(0);
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), isMeasurement), 14);
    ASSERT_EQ(result.frame.channels.size(), 2u);
    for (const ChannelFrame& channel : result.frame.channels)
        for (const auto& value : channel.measured)
            ASSERT_TRUE(value.has_value());
    // The measured values are indexed by the number of their MeasureItem, not by the order in
    // which they were asked.
    const auto& ch1 = result.frame.channels[0].measured;
    EXPECT_EQ(ch1[std::size_t(MeasureItem::PeakToPeak)]->value, 3.28);
    EXPECT_EQ(ch1[std::size_t(MeasureItem::Frequency)]->value, 1000.0);
    EXPECT_EQ(result.frame.channels[1].measured[std::size_t(MeasureItem::Frequency)]->kind,
              MeasuredValue::Kind::NotMeasurable);
}

// Values are carried from frame to frame while a channel is shown, and dropped once a head reports
// it off. The 5 s spacing keeps a fresh measurement from filling the gap in the last two frames.
TEST(FrameReader, AChannelSwitchedOnAgainHasNoOldValues)
{
    Link link;
    // 14 queries a round: one each 5 s at most.
    FrameReader reader = link.reader(70000ms);
    const auto peakToPeak = [](const ChannelFrame& channel) {
        return channel.measured[std::size_t(MeasureItem::PeakToPeak)];
    };
    ASSERT_TRUE(reader.next().ok()); // CH1's peak-to-peak
    // Moves the clock by one full spacing (70000 / 14 = 5000 ms), which makes the second query of
    // the rotation due.
    link.device.advance(5000ms);
    const FrameResult both = reader.next(); // CH2's
    ASSERT_TRUE(both.ok());
    ASSERT_EQ(both.frame.channels.size(), 2u);
    EXPECT_TRUE(peakToPeak(both.frame.channels[1]).has_value());

    HeadSpec ch2Off;
    ch2Off.ch2.display = false;
    link.device.setAnswer(Command::ScreenHead, binaryReply(headJson(ch2Off)));
    // This frame has to run while CH2 is off; it is the one in which the reader sees the change
    // and forgets the channel's values.
    ASSERT_TRUE(reader.next().ok());
    link.device.setAnswer(Command::ScreenHead, binaryReply(headJson({})));
    const FrameResult back = reader.next();
    ASSERT_TRUE(back.ok());
    ASSERT_EQ(back.frame.channels.size(), 2u);
    // CH1 stayed on throughout, so its value from the first frame must survive.
    EXPECT_TRUE(peakToPeak(back.frame.channels[0]).has_value());
    for (const auto& value : back.frame.channels[1].measured)
        EXPECT_FALSE(value.has_value());
}

// Each kind of query is swallowed once. The result must carry the command that failed, and the
// same reader must work again after the recovery, as the script is used up by then.
TEST(FrameReader, AFailedQueryNamesItselfAndTheLinkRecovers)
{
    const struct
    {
        Command failing;
        FrameError error;
    } rows[] = {
        {Command::ScreenHead, FrameError::Query},
        {Command::ScreenCh1, FrameError::Query},
        {Command::ScreenCh2, FrameError::Query},
        {Command::MeasureCh1PeakToPeak, FrameError::Query},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(textOf(row.failing));
        Link link;
        link.device.script(row.failing, ScriptedReply::swallowed());
        // The zero round puts the measurement query into the very first frame, so the last row
        // fails there like the others.
        FrameReader reader = link.reader(0ms);
        const FrameResult result = reader.next();
        EXPECT_EQ(result.error, row.error);
        EXPECT_EQ(result.command, row.failing);
        EXPECT_EQ(result.status, QueryStatus::Timeout);
        EXPECT_EQ(link.session.state(), LinkState::Desynchronised);
        EXPECT_EQ(recoverLink(link.session), LinkState::Ready);
        EXPECT_TRUE(reader.next().ok());
    }
}

// Here the replies are framed correctly and only their content is wrong. The session therefore
// stays Ready, and the next frame works without recoverLink().
TEST(FrameReader, AnUnreadableHeadOrScreenFailsTheFrameOnly)
{
    {
        Link link;
        link.device.script(Command::ScreenHead, ScriptedReply(binaryReply("{\"CHANNEL\":[]}")));
        FrameReader reader = link.reader(0ms);
        const FrameResult result = reader.next();
        EXPECT_EQ(result.error, FrameError::Head);
        EXPECT_EQ(result.headError, HeadError::NoTimebaseScale);
        EXPECT_EQ(link.session.state(), LinkState::Ready);
        EXPECT_TRUE(reader.next().ok());
    }
    {
        Link link;
        // The length prefix matches the 400 bytes, so the session accepts the reply; the length is
        // refused only when it is read as a screen.
        link.device.script(Command::ScreenCh2,
                           ScriptedReply(binaryReply(std::vector<std::uint8_t>(400, 1))));
        FrameReader reader = link.reader(0ms);
        const FrameResult result = reader.next();
        EXPECT_EQ(result.error, FrameError::Screen);
        EXPECT_EQ(result.screenError, ScreenError::BadLength);
        EXPECT_EQ(result.channel, 2);
        EXPECT_EQ(link.session.state(), LinkState::Ready);
        EXPECT_TRUE(reader.next().ok());
    }
}

// Two unanswered tries make the reader give up one item on one channel. The same item on CH2 is
// still asked, which leaves 13 of the 14 queries.
TEST(FrameReader, AMeasurementTheFirmwareNeverAnswersIsDropped)
{
    Link link;
    const Command unknown = measureCommand(1, MeasureItem::Amplitude);
    link.device.script(unknown, ScriptedReply::swallowed());
    // One swallowed reply for each of the two failing frames; script() queues them rather than
    // replacing the first.
    link.device.script(unknown, ScriptedReply::swallowed());
    FrameReader reader = link.reader(0ms);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const FrameResult result = reader.next();
        EXPECT_EQ(result.command, unknown);
        // Needed inside the loop: the timeout leaves the link desynchronised, and the second
        // attempt could not send anything.
        EXPECT_EQ(recoverLink(link.session), LinkState::Ready);
    }
    EXPECT_TRUE(reader.unanswered(1, MeasureItem::Amplitude));
    EXPECT_FALSE(reader.unanswered(2, MeasureItem::Amplitude));
    const std::size_t before = link.device.received().size();
    const FrameResult result = reader.next();
    ASSERT_TRUE(result.ok());
    const std::vector<std::string> sent = link.sentSince(before);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), textOf(unknown)), 0);
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), isMeasurement), 13);
}

// While reopening fails, recoverLink() may be called again and again and keeps reporting
// MustReplug. Once the device can be opened, the next call makes the link Ready and the old reader
// goes on.
TEST(FrameReader, AnUnpluggedInstrumentWaitsForReplugging)
{
    Link link;
    FrameReader reader = link.reader(1000ms);
    ASSERT_TRUE(reader.next().ok());
    link.device.script(Command::ScreenCh1, ScriptedReply::unplugging());
    link.device.setReopenWorks(false);
    const FrameResult lost = reader.next();
    EXPECT_EQ(lost.status, QueryStatus::Disconnected);
    EXPECT_EQ(recoverLink(link.session), LinkState::MustReplug);
    EXPECT_EQ(recoverLink(link.session), LinkState::MustReplug);
    link.device.setReopenWorks(true);
    EXPECT_EQ(recoverLink(link.session), LinkState::Ready);
    EXPECT_TRUE(reader.next().ok());
}

} // namespace
