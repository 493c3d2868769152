// SPDX-License-Identifier: GPL-3.0-or-later
// The protocol loop of the live view: one frame is the head, the screen of each channel the
// head shows and, now and then, one of the instrument's own measurements. A plain class over
// a Session, so that the window's worker thread and wavilo-export run the very same loop.
#pragma once

#include "instrument/commands.h"
#include "instrument/head.h"
#include "instrument/measurement.h"
#include "instrument/screen.h"
#include "instrument/session.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace instrument {

/// The instrument's measurements of one channel, indexed by MeasureItem; empty where none
/// has been read yet.
using ChannelMeasurements = std::array<std::optional<MeasuredValue>, measureItemCount>;

struct ChannelFrame
{
    ScreenFrame screen;
    ChannelMeasurements measured;
};

/// One frame of the live view. CH1 and CH2 are separate queries: on the instrument they may
/// come from two acquisitions.
struct Frame
{
    ScreenHead head;
    /// The channels the head shows, in its order (CH1 first).
    std::vector<ChannelFrame> channels;
};

enum class FrameError : std::uint8_t
{
    None,
    Query,  ///< `command` got no reply; the Session's LinkState says what recovery needs
    Head,   ///< the head did not read; see `headError`
    Screen, ///< a channel's screen did not fit the head; see `screenError`
};

struct FrameResult
{
    FrameError error = FrameError::None;
    Command command = Command::ScreenHead; ///< the query that failed
    QueryStatus status = QueryStatus::Ok;
    HeadError headError = HeadError::None;
    ScreenError screenError = ScreenError::None;
    int channel = 0; ///< the channel a screen error concerns
    Frame frame;

    bool ok() const { return error == FrameError::None; }
};

class FrameReader
{
public:
    using Clock = std::chrono::steady_clock;

    struct Options
    {
        /// How long one round over every measurement of the shown channels takes: at most
        /// one measurement query per frame, spaced so that the round lasts this long, since
        /// each query costs as much as a screen. Zero: every measurement in every frame, for
        /// a single capture.
        std::chrono::milliseconds measureRound{1000};
        /// Only what the readouts and the saved files show (peak-to-peak, average, frequency,
        /// period): every query asked costs a screen's worth of the frame rate.
        bool readoutsOnly = false;
    };

    FrameReader(Session& session, Options options,
                std::function<Clock::time_point()> now = Clock::now);
    explicit FrameReader(Session& session) : FrameReader(session, Options{}) {}

    /// Reads the next frame. A failed query leaves the Session to be recovered
    /// (recoverLink) before the next frame.
    FrameResult next();

    /// A measurement query that timed out twice in a row: the firmware does not know it, and
    /// it is not asked again.
    bool unanswered(int channel, MeasureItem item) const;

private:
    struct Due
    {
        int channel;
        MeasureItem item;
    };

    /// The measurements to ask in this frame of the `shown` channels (CH1, CH2), in the
    /// rotation's order.
    std::vector<Due> dueMeasurements(const std::array<bool, 2>& shown);
    bool measure(Due due, FrameResult& result);

    Session& m_session;
    Options m_options;
    std::function<Clock::time_point()> m_now;
    std::array<ChannelMeasurements, 2> m_measured{};               // kept between frames
    std::array<std::array<int, measureItemCount>, 2> m_timeouts{}; // in a row, per query
    std::size_t m_rotation = 0;
    std::optional<Clock::time_point> m_lastMeasure;
};

/// Recovery steps until the link is Ready again or only re-plugging can help (MustReplug);
/// returns that state.
LinkState recoverLink(Session& session);

} // namespace instrument
