// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/session.h"

#include "instrument/identity.h"

#include <algorithm>
#include <string>

namespace instrument {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t packet = 64;
// What may wait before a query: a late LF, at most a stray reply or two.
constexpr int maxWaitingReads = 1024;
// Reads while re-syncing; a short wait each, as the device may still be sending.
constexpr auto looseReadTimeout = 50ms;
constexpr std::size_t looseReadSize = 16 * packet;
constexpr int maxLooseReads = 256;
constexpr int resyncAttempts = 2;
// Zero-length completions in a row before a reply counts as missing.
constexpr int maxEmptyReads = 1000;

std::size_t roundUpToPacket(std::size_t n)
{
    return (n + packet - 1) / packet * packet;
}

bool isLineEnd(std::uint8_t byte)
{
    return byte == '\r' || byte == '\n';
}

} // namespace

Session::Session(Transport& transport, std::function<Clock::time_point()> now)
    : m_transport(transport), m_now(std::move(now))
{
}

Reply Session::query(Command command)
{
    Reply reply;
    if (m_state != LinkState::Ready) {
        reply.status = QueryStatus::NotReady;
        return reply;
    }
    if (!drainWaiting()) {
        reply.status = m_state == LinkState::MustReopen ? QueryStatus::Disconnected
                                                        : QueryStatus::UnsolicitedData;
        return reply;
    }
    reply = exchange(commandInfo(command));
    if (!reply.ok())
        fail(reply, reply.status);
    return reply;
}

void Session::fail(Reply& reply, QueryStatus status)
{
    reply.status = status;
    reply.bytes.clear();
    m_in.clear();
    m_state =
        status == QueryStatus::Disconnected ? LinkState::MustReopen : LinkState::Desynchronised;
}

Reply Session::exchange(const CommandInfo& info)
{
    Reply reply;
    m_in.clear();
    std::string line(info.text);
    line += '\n';
    const auto sent = m_transport.write(
        {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()}, info.timeout);
    switch (sent.status) {
    case IoStatus::Data:
        break;
    case IoStatus::Timeout:
        reply.status = QueryStatus::Timeout;
        return reply;
    case IoStatus::Disconnected:
        reply.status = QueryStatus::Disconnected;
        return reply;
    case IoStatus::Error:
        reply.status = QueryStatus::TransportError;
        reply.transportCode = sent.code;
        return reply;
    }
    const auto deadline = m_now() + info.timeout;

    if (info.reply == ReplyKind::Binary) {
        // The first read is one packet: it holds the header whatever the reply's size.
        while (m_in.size() < 4)
            if (fill(packet, deadline, reply) != Fill::Ok)
                return reply;
        const std::uint32_t length =
            m_in[0] | m_in[1] << 8 | m_in[2] << 16 | static_cast<std::uint32_t>(m_in[3]) << 24;
        if (length > maxBinaryLength) {
            reply.status = QueryStatus::LengthTooLarge;
            return reply;
        }
        const std::size_t total = 4 + std::size_t{length};
        // Asking for the exact rest (in whole packets) never depends on a zero-length packet.
        while (m_in.size() < total)
            if (fill(roundUpToPacket(total - m_in.size()), deadline, reply) != Fill::Ok)
                return reply;
        reply.bytes.assign(m_in.begin() + 4, m_in.begin() + static_cast<std::ptrdiff_t>(total));
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(total));
    } else {
        std::size_t scanned = 0;
        while (true) {
            const auto end = std::find(m_in.begin() + static_cast<std::ptrdiff_t>(scanned),
                                       m_in.end(), std::uint8_t{'\n'});
            if (end != m_in.end()) {
                auto first = m_in.begin();
                auto last = end;
                while (first != last && isLineEnd(*first))
                    ++first;
                while (last != first && isLineEnd(*(last - 1)))
                    --last;
                const bool blank = first == last;
                reply.bytes.assign(first, last);
                m_in.erase(m_in.begin(), end + 1);
                // A blank line is a stray line end, not the reply.
                if (!blank)
                    break;
                scanned = 0;
                continue;
            }
            scanned = m_in.size();
            if (m_in.size() > maxTextLength) {
                reply.status = QueryStatus::LineTooLong;
                return reply;
            }
            if (fill(packet, deadline, reply) != Fill::Ok)
                return reply;
        }
    }

    // A trailing LF or CRLF is tolerated; anything else came unasked and may start a shift.
    const auto rest = std::find_if_not(m_in.begin(), m_in.end(), isLineEnd);
    if (rest != m_in.end())
        m_state = LinkState::Desynchronised;
    m_in.clear();
    return reply;
}

Session::Fill Session::fill(std::size_t request, Clock::time_point deadline, Reply& reply)
{
    for (int empty = 0; empty < maxEmptyReads;) {
        const auto now = m_now();
        if (now >= deadline)
            break;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        m_read.resize(request);
        const auto got = m_transport.read(m_read, left);
        switch (got.status) {
        case IoStatus::Data:
            if (got.count == 0) {
                ++empty;
                continue;
            }
            m_in.insert(m_in.end(), m_read.begin(),
                        m_read.begin() + static_cast<std::ptrdiff_t>(std::min(got.count, request)));
            return Fill::Ok;
        case IoStatus::Timeout:
            reply.status = QueryStatus::Timeout;
            return Fill::Timeout;
        case IoStatus::Disconnected:
            reply.status = QueryStatus::Disconnected;
            return Fill::Failed;
        case IoStatus::Error:
            reply.status = QueryStatus::TransportError;
            reply.transportCode = got.code;
            return Fill::Failed;
        }
    }
    reply.status = QueryStatus::Timeout;
    return Fill::Timeout;
}

bool Session::drainWaiting()
{
    m_read.resize(packet);
    for (int i = 0; i < maxWaitingReads; ++i) {
        const auto got = m_transport.read(m_read, 0ms);
        if (got.status == IoStatus::Disconnected) {
            m_state = LinkState::MustReopen;
            return false;
        }
        if (got.status == IoStatus::Error) {
            m_state = LinkState::Desynchronised;
            return false;
        }
        if (got.status == IoStatus::Timeout || got.count == 0)
            return true;
    }
    m_state = LinkState::Desynchronised;
    return false;
}

bool Session::drainLoose()
{
    m_read.resize(looseReadSize);
    for (int i = 0; i < maxLooseReads; ++i) {
        const auto got = m_transport.read(m_read, looseReadTimeout);
        if (got.status == IoStatus::Timeout || (got.status == IoStatus::Data && got.count == 0))
            return true;
        if (got.status != IoStatus::Data)
            return false;
    }
    return false;
}

bool Session::resync()
{
    // A late reply can still be arriving when the first *IDN? goes out and then runs into
    // its line; the second attempt finds the pipe quiet.
    for (int attempt = 0; attempt < resyncAttempts; ++attempt) {
        m_in.clear();
        m_state = LinkState::Ready;
        if (!drainLoose())
            return false;
        Reply reply = exchange(commandInfo(Command::Identify));
        if (reply.status == QueryStatus::Disconnected)
            return false;
        if (reply.ok() && parseIdentity(reply.text()))
            return true;
    }
    return false;
}

LinkState Session::recover()
{
    m_in.clear();
    switch (m_state) {
    case LinkState::Ready:
        break;
    case LinkState::Desynchronised:
        if (!resync())
            m_state = LinkState::MustReopen;
        break;
    case LinkState::MustReopen:
    case LinkState::MustReplug:
        if (m_transport.reopen().status != IoStatus::Data || !resync())
            m_state = LinkState::MustReplug;
        break;
    }
    return m_state;
}

} // namespace instrument
