// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/commands.h"
#include "instrument/transport.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace instrument::scripted {

/// One reply as the wire carries it, and how the device delivers it.
struct ScriptedReply
{
    ScriptedReply() = default;
    ScriptedReply(std::vector<std::uint8_t> bytes, std::vector<std::size_t> splits = {},
                  std::chrono::milliseconds delay = std::chrono::milliseconds{10})
        : bytes(std::move(bytes)), splits(std::move(splits)), delay(delay)
    {
    }
    static ScriptedReply swallowed()
    {
        ScriptedReply r;
        r.never = true;
        return r;
    }
    static ScriptedReply unplugging()
    {
        ScriptedReply r;
        r.disconnect = true;
        return r;
    }

    std::vector<std::uint8_t> bytes;
    /// Offsets where the device ends a transfer (a tty's pieces, a libusb transfer's end);
    /// a read never returns bytes across one.
    std::vector<std::size_t> splits;
    /// From the command to the first byte; longer than the query's timeout makes the reply
    /// late: it comes while the Session recovers.
    std::chrono::milliseconds delay{10};
    bool never = false;      ///< the query is swallowed
    bool disconnect = false; ///< instead of replying the device leaves the bus
};

/// An HDS200-family instrument in the same thread, on a clock of its own: a read that
/// would wait moves the clock instead, so tests run without sleeping and the same way
/// every time. Answers the fixed commands with standing fixtures, or with scripted replies
/// queued per command.
class ScriptedInstrument : public Transport
{
public:
    using Clock = std::chrono::steady_clock;

    ScriptedInstrument();

    IoResult write(std::span<const std::uint8_t> command,
                   std::chrono::milliseconds timeout) override;
    IoResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;
    IoResult reopen() override;

    /// The reply to the next `command`; after it the standing answer returns.
    void script(Command command, ScriptedReply reply);
    /// The wire bytes that `command` gets from now on.
    void setAnswer(Command command, std::vector<std::uint8_t> wire);
    /// Bytes that arrive with nothing asked, `after` from now.
    void inject(std::vector<std::uint8_t> wire, std::chrono::milliseconds after);

    void unplug() { m_connected = false; }
    /// The firmware stops answering until the handle is reopened.
    void hang() { m_hung = true; }
    /// Whether reopen() finds the device again, and whether the firmware recovered then.
    void setReopenWorks(bool works) { m_reopenWorks = works; }
    void setHungAfterReopen(bool hung) { m_hungAfterReopen = hung; }

    Clock::time_point now() const { return m_now; }
    std::function<Clock::time_point()> clock()
    {
        return [this] { return m_now; };
    }
    void advance(std::chrono::milliseconds by) { m_now += by; }

    const std::vector<std::string>& received() const { return m_received; }
    int reopenCount() const { return m_reopens; }
    /// Whether every read asked for a whole number of 64-byte packets (a zero-timeout poll
    /// included), as a libusb IN endpoint requires.
    bool readsWerePacketSized() const { return m_readsPacketSized; }
    /// Bytes the device sent that nobody read yet.
    std::size_t pendingBytes() const;

private:
    struct Pending
    {
        std::vector<std::uint8_t> bytes;
        std::vector<std::size_t> splits;
        std::size_t sent = 0;
        Clock::time_point ready;
        bool disconnect = false;
    };

    void queue(Pending pending);

    Clock::time_point m_now{};
    std::map<Command, std::vector<std::uint8_t>> m_answers;
    std::map<Command, std::deque<ScriptedReply>> m_scripts;
    std::deque<Pending> m_pending;
    std::vector<std::string> m_received;
    bool m_connected = true;
    bool m_hung = false;
    bool m_reopenWorks = true;
    bool m_hungAfterReopen = false;
    bool m_readsPacketSized = true;
    int m_reopens = 0;
};

/// Wire form of a binary reply: 4-byte little-endian length, then the payload.
std::vector<std::uint8_t> binaryReply(std::span<const std::uint8_t> payload);
std::vector<std::uint8_t> binaryReply(std::string_view payload);
std::vector<std::uint8_t> textReply(std::string_view line);

/// A head as an HDS242 would send it: 500 us/div, 500 kSa/s, 4K; CH1 AC, 10X, 200 mV,
/// OFFSET 11, 1 kHz; CH2 DC, 1X, 2.00 V, OFFSET -82; TRIG; edge trigger on CH1 at 80 mV.
std::string headFixture();
/// 600 bytes: a 1 kHz square wave at 500 us/div as (max, min) per column, high 32 and low
/// -8 counts, both bytes of an edge column spanning the step.
std::vector<std::uint8_t> squareWaveScreen();

} // namespace instrument::scripted
