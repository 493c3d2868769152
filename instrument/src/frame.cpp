// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/frame.h"

#include <span>
#include <utility>

namespace instrument {

namespace {

// The readouts' values first, so that a new view fills them within its first frames.
constexpr std::array<MeasureItem, measureItemCount> rotationOrder = {
    MeasureItem::PeakToPeak, MeasureItem::Average, MeasureItem::Frequency, MeasureItem::Period,
    MeasureItem::Max,        MeasureItem::Min,     MeasureItem::Amplitude,
};
constexpr std::size_t readoutItems = 4;

// A firmware that does not know a query lets every one of them time out, which costs a
// second and a re-sync each; a single timeout may be a hiccup.
constexpr int timeoutsUntilUnanswered = 2;

std::size_t slotOf(int channel)
{
    return static_cast<std::size_t>(channel - 1);
}

bool isOurChannel(int channel)
{
    return channel == 1 || channel == 2;
}

} // namespace

FrameReader::FrameReader(Session& session, Options options, std::function<Clock::time_point()> now)
    : m_session(session), m_options(options), m_now(std::move(now))
{
}

bool FrameReader::unanswered(int channel, MeasureItem item) const
{
    return isOurChannel(channel) &&
           m_timeouts[slotOf(channel)][static_cast<std::size_t>(item)] >= timeoutsUntilUnanswered;
}

FrameResult FrameReader::next()
{
    FrameResult result;
    const auto failed = [&](Command command, QueryStatus status) {
        result.error = FrameError::Query;
        result.command = command;
        result.status = status;
        return result;
    };

    const Reply headReply = m_session.query(Command::ScreenHead);
    if (!headReply.ok())
        return failed(Command::ScreenHead, headReply.status);
    HeadResult parsed = parseScreenHead(headReply.bytes);
    if (parsed.error != HeadError::None) {
        result.error = FrameError::Head;
        result.headError = parsed.error;
        result.channel = parsed.channel;
        return result;
    }
    Frame& frame = result.frame;
    frame.head = std::move(parsed.head);

    std::array<bool, 2> shown{};
    for (const ChannelSettings& settings : frame.head.channels) {
        if (!settings.display || !isOurChannel(settings.number) || shown[slotOf(settings.number)])
            continue;
        shown[slotOf(settings.number)] = true;
        const Command command = screenCommand(settings.number);
        const Reply screen = m_session.query(command);
        if (!screen.ok())
            return failed(command, screen.status);
        ScreenResult decoded = decodeScreen(frame.head, settings.number, screen.bytes);
        if (decoded.error != ScreenError::None) {
            result.error = FrameError::Screen;
            result.screenError = decoded.error;
            result.channel = settings.number;
            return result;
        }
        frame.channels.push_back({std::move(decoded.frame), {}});
    }
    // A channel switched off and on again must not show what it measured before.
    for (std::size_t slot = 0; slot < shown.size(); ++slot)
        if (!shown[slot])
            m_measured[slot] = {};

    for (const Due& due : dueMeasurements(shown))
        if (!measure(due, result))
            return result;
    for (ChannelFrame& channel : frame.channels)
        channel.measured = m_measured[slotOf(channel.screen.settings.number)];
    return result;
}

std::vector<FrameReader::Due> FrameReader::dueMeasurements(const std::array<bool, 2>& shown)
{
    std::vector<Due> round;
    const std::size_t items = m_options.readoutsOnly ? readoutItems : rotationOrder.size();
    for (MeasureItem item : std::span(rotationOrder).first(items))
        for (int channel : {1, 2})
            if (shown[slotOf(channel)] && !unanswered(channel, item))
                round.push_back({channel, item});
    if (round.empty() || m_options.measureRound.count() <= 0)
        return round;
    const auto spacing = m_options.measureRound / static_cast<int>(round.size());
    const Clock::time_point now = m_now();
    if (m_lastMeasure && now - *m_lastMeasure < spacing)
        return {};
    m_lastMeasure = now;
    return {round[m_rotation++ % round.size()]};
}

bool FrameReader::measure(Due due, FrameResult& result)
{
    const Command command = measureCommand(due.channel, due.item);
    const auto item = static_cast<std::size_t>(due.item);
    const Reply reply = m_session.query(command);
    if (!reply.ok()) {
        if (reply.status == QueryStatus::Timeout)
            ++m_timeouts[slotOf(due.channel)][item];
        result.error = FrameError::Query;
        result.command = command;
        result.status = reply.status;
        return false;
    }
    m_timeouts[slotOf(due.channel)][item] = 0;
    m_measured[slotOf(due.channel)][item] = parseMeasurement(due.item, reply.text());
    return true;
}

LinkState recoverLink(Session& session)
{
    // Each step either ends at Ready or moves one state further; from MustReplug a step is
    // one more attempt to reopen.
    if (session.state() == LinkState::MustReplug)
        return session.recover();
    while (session.state() == LinkState::Desynchronised || session.state() == LinkState::MustReopen)
        session.recover();
    return session.state();
}

} // namespace instrument
