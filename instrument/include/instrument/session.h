// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/commands.h"
#include "instrument/transport.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace instrument {

/// How far the link can be trusted. The app words each state; the Session only moves
/// between them.
enum class LinkState : std::uint8_t
{
    Ready,          ///< replies line up with queries
    Desynchronised, ///< a reply went missing or was malformed; recover() drains and re-syncs
    MustReopen,     ///< re-sync failed or the device went away; recover() reopens the handle
    MustReplug,     ///< reopening failed: the user re-plugs the cable; recover() tries again
};

enum class QueryStatus : std::uint8_t
{
    Ok,
    NotReady,        ///< the link is not Ready; nothing was sent
    Timeout,         ///< no complete reply within the command's time
    Disconnected,    ///< the device went away
    TransportError,  ///< the backend failed; see `transportCode`
    LengthTooLarge,  ///< a binary header declared more than maxBinaryLength
    LineTooLong,     ///< no LF within maxTextLength bytes
    UnsolicitedData, ///< the device kept sending with nothing asked
};

struct Reply
{
    QueryStatus status = QueryStatus::Ok;
    int transportCode = 0;
    /// A binary reply's payload, or a text reply's line without LF and CR.
    std::vector<std::uint8_t> bytes;

    bool ok() const { return status == QueryStatus::Ok; }
    std::string_view text() const
    {
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }
};

/// Frames queries and replies over one Transport, one query in flight at a time.
///
/// Binary replies end by their declared length (their bytes can hold LF), text replies by
/// LF; never by silence. Before each query the Session takes what is already waiting (a
/// late LF after binary data) so that it cannot start the next reply.
class Session
{
public:
    using Clock = std::chrono::steady_clock;

    /// The largest binary payload accepted. The known replies are about 600 bytes; 64 KiB
    /// leaves room for a longer head on other firmware, still rejects a header misread from
    /// text or screen bytes (its upper two bytes would have to be 0 or 1), and never makes
    /// us wait for or hold more than a 64 KiB transfer.
    static constexpr std::uint32_t maxBinaryLength = 64 * 1024;
    /// The longest text reply accepted; the known ones are under 40 bytes.
    static constexpr std::size_t maxTextLength = 1024;

    /// `now` lets a scripted instrument run the Session on its own clock.
    explicit Session(Transport& transport, std::function<Clock::time_point()> now = Clock::now);

    Reply query(Command command);

    LinkState state() const { return m_state; }
    /// One recovery step from the current state; returns the new state.
    LinkState recover();

private:
    enum class Fill : std::uint8_t
    {
        Ok,
        Timeout,
        Failed,
    };

    Reply exchange(const CommandInfo& info);
    Fill fill(std::size_t request, Clock::time_point deadline, Reply& reply);
    bool drainWaiting();
    bool drainLoose();
    bool resync();
    void fail(Reply& reply, QueryStatus status);

    Transport& m_transport;
    std::function<Clock::time_point()> m_now;
    LinkState m_state = LinkState::Ready;
    std::vector<std::uint8_t> m_in;   // received, not yet consumed
    std::vector<std::uint8_t> m_read; // one transfer's buffer
};

} // namespace instrument
