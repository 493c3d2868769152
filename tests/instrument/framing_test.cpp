// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/scripted_instrument.h"
#include "instrument/session.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace instrument;
using namespace instrument::scripted;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks how Session finds the end of a reply, and how it wins the link back when it can't. Each
// case from framingCases() scripts one reply, with its bytes, the places where it is split and its
// delay, and states the status, payload and link state that must follow. Framing sends the query
// and, if the link is still Ready, two more to show that no bytes were left over. The Recovery
// tests then call recover() step by step through Desynchronised, MustReopen and MustReplug. Delays
// and timeouts are measured on the scripted device's clock.
Bytes bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

// Byte 1 is 10, an LF, and byte 38 is 269 - 256 = 13, a CR, so a binary reply cut at a line end
// would show. The values repeat only after 256 bytes, so a small shift shows as well.
Bytes counting(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7 + 3); // holds LF and CR bytes too
    return b;
}

// The first argument is a copy that is extended and returned, so the caller's bytes can be used
// again for further cases.
Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The length prefix of a binary reply, four bytes with the lowest first: 600 is 0x0258 and becomes
// 58 02 00 00.
Bytes header(std::uint32_t n)
{
    return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
}

// One scripted reply and what a single query must make of it. The expected bytes are the payload
// alone, without length prefix or line end, and are empty for each failure.
struct FramingCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    Command command;
    ScriptedReply reply;
    QueryStatus status;
    Bytes expected;
    // Separate from the status, because a query can return Ok and still leave the link
    // desynchronised, as with trailing garbage.
    LinkState after = LinkState::Ready;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FramingCase; without it a failure would print the struct as raw bytes.
void PrintTo(const FramingCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<FramingCase> framingCases()
{
    std::vector<FramingCase> cases;
    const Bytes payload = counting(20);
    const Bytes wire = concat(header(20), payload);
    // The wire is 4 + 20 = 24 bytes, so k runs from 1 to 23. Splits at 1 to 3 cut the length
    // prefix itself, and 4 falls between prefix and payload.
    for (std::size_t k = 1; k < wire.size(); ++k)
        cases.push_back({"binary_split_at_" + std::to_string(k),
                         Command::ScreenCh1,
                         {wire, {k}},
                         QueryStatus::Ok,
                         payload});
    cases.push_back({"binary_split_at_every_byte",
                     Command::ScreenCh1,
                     {wire,
                      [&] {
                          std::vector<std::size_t> all;
                          for (std::size_t k = 1; k < wire.size(); ++k)
                              all.push_back(k);
                          return all;
                      }()},
                     QueryStatus::Ok,
                     payload});
    const std::string idn = "OWON,HDS242,2219004,V3.0.1";
    const Bytes idnWire = bytesOf(idn + "\r\n");
    // The line is 26 characters and CR LF, 28 bytes in all. The last split, at 27, parts the CR
    // from the LF, and the CR must still not end up in the text.
    for (std::size_t k = 1; k < idnWire.size(); ++k)
        cases.push_back({"text_split_at_" + std::to_string(k),
                         Command::Identify,
                         {idnWire, {k}},
                         QueryStatus::Ok,
                         bytesOf(idn)});
    cases.push_back({"text_lf_only",
                     Command::Model,
                     {bytesOf("HDS242_1\n")},
                     QueryStatus::Ok,
                     bytesOf("HDS242_1")});
    // An empty line before the text is skipped and not taken for an empty reply.
    cases.push_back({"text_after_stray_line_end",
                     Command::Model,
                     {bytesOf("\r\nHDS242_1\n")},
                     QueryStatus::Ok,
                     bytesOf("HDS242_1")});
    // A line end after the counted payload belongs to the reply and must be consumed, or it would
    // stand before the next one.
    cases.push_back({"binary_trailing_lf",
                     Command::ScreenCh1,
                     {concat(wire, {'\n'})},
                     QueryStatus::Ok,
                     payload});
    cases.push_back({"binary_trailing_crlf",
                     Command::ScreenCh1,
                     {concat(wire, {'\r', '\n'})},
                     QueryStatus::Ok,
                     payload});
    // Split at 24, the LF arrives after the payload is already complete, so the session has to
    // look for it beyond the counted bytes.
    cases.push_back({"binary_trailing_lf_in_a_transfer_of_its_own",
                     Command::ScreenCh1,
                     {concat(wire, {'\n'}), {wire.size()}},
                     QueryStatus::Ok,
                     payload});
    // The payload is whole and is returned, but the x after the line end can't belong to this
    // reply, so the link is no longer in step.
    cases.push_back({"binary_trailing_garbage",
                     Command::ScreenCh1,
                     {concat(wire, {'\n', 'x'})},
                     QueryStatus::Ok,
                     payload,
                     LinkState::Desynchronised});
    // A length of zero is a complete reply with no bytes, not a timeout.
    cases.push_back({"length_zero", Command::ScreenHead, {header(0)}, QueryStatus::Ok, {}});
    const Bytes screen600 = counting(600);
    const Bytes screen300 = counting(300);
    cases.push_back({"payload_600",
                     Command::ScreenCh1,
                     {concat(header(600), screen600)},
                     QueryStatus::Ok,
                     screen600});
    cases.push_back({"payload_300",
                     Command::ScreenCh2,
                     {concat(header(300), screen300)},
                     QueryStatus::Ok,
                     screen300});
    // 4 + 636 = 640 bytes fill ten packets of 64 exactly. No short packet marks the end, so the
    // length prefix alone must do it.
    cases.push_back({"reply_of_exactly_ten_packets",
                     Command::ScreenCh1,
                     {concat(header(636), counting(636))},
                     QueryStatus::Ok,
                     counting(636)});
    // The bound itself is allowed; the next case, one above it, is refused.
    const Bytes largest = counting(Session::maxBinaryLength);
    cases.push_back({"length_at_the_bound",
                     Command::ScreenHead,
                     {concat(header(Session::maxBinaryLength), largest)},
                     QueryStatus::Ok,
                     largest});
    cases.push_back({"length_above_the_bound",
                     Command::ScreenHead,
                     {concat(header(Session::maxBinaryLength + 1), counting(64))},
                     QueryStatus::LengthTooLarge,
                     {},
                     LinkState::Desynchronised});
    // Read as a length, the characters OWON give 0x4E4F574F, about 1.3 billion, so text in place
    // of a binary reply is refused by the bound.
    cases.push_back({"length_from_text",
                     Command::ScreenHead,
                     {bytesOf("OWON,HDS242\n")},
                     QueryStatus::LengthTooLarge,
                     {},
                     LinkState::Desynchronised});
    // Adding the 4 prefix bytes to this length in 32 bits would wrap to 3, so it has to be the
    // length itself that is compared with the bound.
    cases.push_back({"length_all_ones",
                     Command::ScreenHead,
                     {header(0xFFFFFFFF)},
                     QueryStatus::LengthTooLarge,
                     {},
                     LinkState::Desynchronised});
    // With 599 of 600 bytes received, the query times out and hands out none of them.
    cases.push_back({"binary_short",
                     Command::ScreenCh1,
                     {concat(header(600), counting(599))},
                     QueryStatus::Timeout,
                     {},
                     LinkState::Desynchronised});
    cases.push_back({"text_without_lf",
                     Command::Identify,
                     {bytesOf(idn)},
                     QueryStatus::Timeout,
                     {},
                     LinkState::Desynchronised});
    // Without an LF the line could grow for ever; the session stops at its limit instead of
    // waiting for the timeout.
    cases.push_back({"text_too_long",
                     Command::Identify,
                     {Bytes(Session::maxTextLength + 64, 'A')},
                     QueryStatus::LineTooLong,
                     {},
                     LinkState::Desynchronised});
    // This case and the next stand 10 ms either side of the 1000 ms timeout.
    cases.push_back({"reply_in_time",
                     Command::Model,
                     {bytesOf("HDS242_1\n"), {}, 990ms},
                     QueryStatus::Ok,
                     bytesOf("HDS242_1")});
    cases.push_back({"reply_too_late",
                     Command::Model,
                     {bytesOf("HDS242_1\n"), {}, 1010ms},
                     QueryStatus::Timeout,
                     {},
                     LinkState::Desynchronised});
    cases.push_back({"never",
                     Command::ScreenCh1,
                     ScriptedReply::swallowed(),
                     QueryStatus::Timeout,
                     {},
                     LinkState::Desynchronised});
    // A lost device leads straight to MustReopen, not to Desynchronised, as no query could bring
    // it back in step.
    cases.push_back({"unplugged_instead",
                     Command::ScreenCh1,
                     ScriptedReply::unplugging(),
                     QueryStatus::Disconnected,
                     {},
                     LinkState::MustReopen});
    return cases;
}

class Framing : public ::testing::TestWithParam<FramingCase>
{
};

// Each case gets its own device and session. The reply must be scripted before the query, and the
// script is used up by it, so the later queries get the standing answers.
TEST_P(Framing, ReplyEndsWhereItsFramingSays)
{
    const FramingCase& c = GetParam();
    ScriptedInstrument device;
    Session session(device, device.clock());
    device.script(c.command, c.reply);
    const auto start = device.now();
    const Reply reply = session.query(c.command);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.bytes, c.expected);
    EXPECT_EQ(session.state(), c.after);
    // On USB a bulk read smaller than a packet can overflow and lose data, so the buffers have to
    // be whole packets.
    EXPECT_TRUE(device.readsWerePacketSized());
    // Exactly one command went out: a failed query is not repeated on its own.
    ASSERT_EQ(device.received().size(), 1u);
    EXPECT_EQ(device.received()[0], std::string(commandInfo(c.command).text) + "\n");
    // A missing reply costs the command's timeout, no more.
    EXPECT_LE(device.now() - start, 1000ms);
    // Only a Ready link takes further queries; in the other states they would come back as
    // NotReady. One binary and one text reply follow, so both kinds of framing are tried.
    if (c.after == LinkState::Ready) {
        // The next reply starts clean: nothing of this one is left to shift it.
        const Reply screen = session.query(Command::ScreenCh1);
        EXPECT_EQ(screen.status, QueryStatus::Ok);
        EXPECT_EQ(screen.bytes, squareWaveScreen());
        const Reply model = session.query(Command::Model);
        EXPECT_EQ(model.status, QueryStatus::Ok);
        EXPECT_EQ(model.text(), "HDS242_1");
    }
}

// The case name ends the test name, so one case can be picked with a filter, such as
// Cases/Framing.ReplyEndsWhereItsFramingSays/length_zero.
INSTANTIATE_TEST_SUITE_P(Cases, Framing, ::testing::ValuesIn(framingCases()),
                         [](const auto& info) { return info.param.name; });

// GoogleTest builds this anew for each test. The session is made from the device, so the device
// must stay declared first.
struct Recovery : ::testing::Test
{
    ScriptedInstrument device;
    Session session{device, device.clock()};

    // The fresh screen after recovery differs from the late one, so a shift would show.
    Bytes lateScreen = counting(600);
    // Equal to the device's standing answer for CH1's screen, which it gives when nothing is
    // scripted.
    Bytes freshScreen = squareWaveScreen();

    // Ends with the link in use again. A failed ASSERT leaves only this helper; the calling test
    // goes on.
    void expectFreshScreen()
    {
        const Reply reply = session.query(Command::ScreenCh1);
        ASSERT_EQ(reply.status, QueryStatus::Ok);
        EXPECT_EQ(reply.bytes, freshScreen);
    }
};

// Until recover() has run, a query is refused as NotReady without being sent, which is why the
// device has still received just one command.
TEST_F(Recovery, MissingReplyIsResyncedWithIdentify)
{
    device.script(Command::ScreenCh1, ScriptedReply::swallowed());
    EXPECT_EQ(session.query(Command::ScreenCh1).status, QueryStatus::Timeout);
    EXPECT_EQ(session.query(Command::Model).status, QueryStatus::NotReady);
    EXPECT_EQ(device.received().size(), 1u);
    EXPECT_EQ(session.recover(), LinkState::Ready);
    EXPECT_EQ(device.received().back(), "*IDN?\n");
    expectFreshScreen();
    EXPECT_TRUE(device.readsWerePacketSized());
}

TEST_F(Recovery, LateReplyIsDrainedNotTakenForTheNext)
{
    // All of these are past the 1000 ms timeout, so the late screen arrives at a different point
    // of the recovery each time.
    for (auto delay : {1010ms, 1040ms, 1080ms, 1200ms, 1500ms}) {
        SCOPED_TRACE(delay.count());
        // These hide the fixture's device and session, so that each delay starts with a fresh link
        // and clock.
        ScriptedInstrument device;
        Session session(device, device.clock());
        device.script(Command::ScreenCh1, {binaryReply(lateScreen), {}, delay});
        EXPECT_EQ(session.query(Command::ScreenCh1).status, QueryStatus::Timeout);
        EXPECT_EQ(session.recover(), LinkState::Ready);
        const Reply reply = session.query(Command::ScreenCh1);
        ASSERT_EQ(reply.status, QueryStatus::Ok);
        EXPECT_EQ(reply.bytes, freshScreen);
        // A correct reply is not enough: no late byte may still be waiting for the query after it.
        EXPECT_EQ(device.pendingBytes(), 0u);
    }
}

// The late line comes 60 ms after the timeout, while recover() is waiting for the identity. It is
// a complete line but no identity, so recovery must read on instead of giving up.
TEST_F(Recovery, LateTextReplyBeforeTheIdentityIsSkipped)
{
    device.script(Command::MeasureCh1PeakToPeak, {bytesOf("Vpp=3.280V\n"), {}, 1060ms});
    EXPECT_EQ(session.query(Command::MeasureCh1PeakToPeak).status, QueryStatus::Timeout);
    EXPECT_EQ(session.recover(), LinkState::Ready);
    EXPECT_EQ(session.query(Command::MeasureCh1PeakToPeak).text(), "Vpp=3.280V");
}

// Left in place, a single LF before a 600-byte screen would turn the prefix into 0A 58 02 00, a
// length of 153610.
TEST_F(Recovery, UnsolicitedBytesBeforeAQueryAreDropped)
{
    device.inject(bytesOf("\n"), 0ms);
    expectFreshScreen();
    device.inject(counting(100), 0ms);
    expectFreshScreen();
    EXPECT_EQ(session.state(), LinkState::Ready);
}

TEST_F(Recovery, ReplyThatIsNoIdentityMeansReopen)
{
    device.script(Command::ScreenCh1, ScriptedReply::swallowed());
    device.script(Command::Identify, {bytesOf("1.000kHz\n")});
    // Starts like an identity but has two fields, where a full one such as
    // OWON,HDS242,2219004,V3.0.1 has four.
    device.script(Command::Identify, {bytesOf("OWON,HDS242\n")});
    session.query(Command::ScreenCh1);
    EXPECT_EQ(session.recover(), LinkState::MustReopen);
    // The first recover() only reports that a reopen is needed; this second call carries it out,
    // hence the count of one.
    EXPECT_EQ(session.recover(), LinkState::Ready);
    EXPECT_EQ(device.reopenCount(), 1);
    expectFreshScreen();
}

// Each recover() goes one step further: no identity gives MustReopen, and a reopened device that
// still hangs gives MustReplug. From there queries are refused, but another recover() tries again.
TEST_F(Recovery, HungFirmwareIsReopenedThenReplugged)
{
    device.hang();
    device.setHungAfterReopen(true);
    EXPECT_EQ(session.query(Command::ScreenHead).status, QueryStatus::Timeout);
    EXPECT_EQ(session.recover(), LinkState::MustReopen);
    EXPECT_EQ(session.recover(), LinkState::MustReplug);
    EXPECT_EQ(session.query(Command::ScreenHead).status, QueryStatus::NotReady);
    // The user re-plugs: the firmware starts afresh.
    device.setHungAfterReopen(false);
    EXPECT_EQ(session.recover(), LinkState::Ready);
    expectFreshScreen();
}

// The query itself finds the device gone, so recovery starts at MustReopen. A failed reopen gives
// MustReplug, which holds over repeated calls until opening works.
TEST_F(Recovery, UnpluggedDeviceIsReopened)
{
    device.unplug();
    EXPECT_EQ(session.query(Command::ScreenCh1).status, QueryStatus::Disconnected);
    EXPECT_EQ(session.state(), LinkState::MustReopen);
    device.setReopenWorks(false);
    EXPECT_EQ(session.recover(), LinkState::MustReplug);
    EXPECT_EQ(session.recover(), LinkState::MustReplug);
    device.setReopenWorks(true);
    EXPECT_EQ(session.recover(), LinkState::Ready);
    expectFreshScreen();
}

// The device takes the command and leaves instead of answering. Reopening works here, so one
// recover() is enough.
TEST_F(Recovery, DeviceGoneWhileReplying)
{
    device.script(Command::ScreenCh1, ScriptedReply::unplugging());
    EXPECT_EQ(session.query(Command::ScreenCh1).status, QueryStatus::Disconnected);
    EXPECT_EQ(session.state(), LinkState::MustReopen);
    EXPECT_EQ(session.recover(), LinkState::Ready);
    expectFreshScreen();
}

} // namespace
