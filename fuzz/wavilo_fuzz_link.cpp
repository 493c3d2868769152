// SPDX-License-Identifier: GPL-3.0-or-later
// What an instrument may send, however broken: the readers of its replies, the Session's
// framing of them (split anywhere, late, unplugged) and whole frames, checking what they
// promise. The first byte chooses the path, the second where transfers end.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "instrument/frame.h"
#include "instrument/head.h"
#include "instrument/identity.h"
#include "instrument/measurement.h"
#include "instrument/scripted_instrument.h"
#include "instrument/screen.h"
#include "instrument/session.h"

namespace {

using namespace instrument;
using namespace instrument::scripted;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

std::string_view textOf(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void readers(std::span<const std::uint8_t> bytes)
{
    const std::string_view text = textOf(bytes);
    (void)parseIdentity(text);
    (void)parseModelKey(text);
    for (int item = 0; item < measureItemCount; ++item)
        (void)parseMeasurement(static_cast<MeasureItem>(item), text);
    const HeadResult head = parseScreenHead(bytes);
    if (head.error != HeadError::None)
        return;
    for (int channel : {1, 2}) {
        const ScreenResult screen = decodeScreen(head.head, channel, bytes);
        if (screen.error != ScreenError::None)
            continue;
        require(screen.frame.maxVolts.size() == screen.frame.minVolts.size());
        require(screen.frame.times.size() == screen.frame.maxVolts.size());
    }
}

// Transfers end every `step` bytes.
std::vector<std::size_t> splitsOf(std::size_t size, std::uint8_t step)
{
    std::vector<std::size_t> splits;
    for (std::size_t at = step + 1u; at < size; at += step + 1u)
        splits.push_back(at);
    return splits;
}

// The bytes as the device's reply to a binary and then a text query; whatever they hold,
// a reply is either whole or a status, and the link can be brought back.
void framing(std::span<const std::uint8_t> bytes, std::uint8_t step)
{
    ScriptedInstrument device;
    Session session(device, device.clock());
    const std::vector<std::uint8_t> wire(bytes.begin(), bytes.end());
    device.script(Command::ScreenHead, ScriptedReply(wire, splitsOf(wire.size(), step)));
    device.script(Command::Identify, ScriptedReply(wire, splitsOf(wire.size(), step)));
    for (Command command : {Command::ScreenHead, Command::Identify, Command::ScreenCh1}) {
        const Reply reply = session.query(command);
        if (reply.ok() && commandInfo(command).reply == ReplyKind::Binary)
            require(reply.bytes.size() <= Session::maxBinaryLength);
        if (reply.ok() && commandInfo(command).reply == ReplyKind::Text)
            require(reply.bytes.size() <= Session::maxTextLength);
        for (int step = 0; step < 4 && session.state() != LinkState::Ready; ++step)
            session.recover();
    }
}

// The bytes as the screen head's payload, then as CH1's: a frame is read or fails, never
// with channels the head did not show.
void frames(std::span<const std::uint8_t> bytes)
{
    ScriptedInstrument device;
    device.setAnswer(Command::ScreenHead, binaryReply(bytes));
    device.setAnswer(Command::ScreenCh1, binaryReply(bytes));
    Session session(device, device.clock());
    FrameReader reader(session, {std::chrono::milliseconds(0)}, device.clock());
    for (int i = 0; i < 2; ++i) {
        const FrameResult result = reader.next();
        if (result.ok()) {
            require(result.frame.channels.size() <= 2);
            for (const ChannelFrame& channel : result.frame.channels)
                for (double volts : channel.screen.maxVolts)
                    require(std::isfinite(volts));
        } else {
            recoverLink(session);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::span<const std::uint8_t> bytes(data + 2, size - 2);
    switch (data[0] % 3) {
    case 0:
        readers(bytes);
        break;
    case 1:
        framing(bytes, data[1]);
        break;
    default:
        frames(bytes);
        break;
    }
    return 0;
}
