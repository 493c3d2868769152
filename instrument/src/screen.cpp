// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/screen.h"

namespace instrument {

ScreenResult decodeScreen(const ScreenHead& head, int channel,
                          std::span<const std::uint8_t> payload)
{
    ScreenResult result;
    const ChannelSettings* settings = head.channel(channel);
    if (!settings) {
        result.error = ScreenError::NoSuchChannel;
        return result;
    }
    const bool envelope = payload.size() == 2 * screenColumns;
    if (!envelope && payload.size() != screenColumns) {
        result.error = ScreenError::BadLength;
        return result;
    }
    ScreenFrame& frame = result.frame;
    frame.settings = *settings;
    frame.runStatus = head.runStatus;
    frame.timebaseSeconds = head.timebaseSeconds;
    frame.envelope = envelope;
    const double voltsPerCount = settings->scaleVolts * settings->probe / countsPerDivision;
    const double secondsPerColumn = head.timebaseSeconds / columnsPerDivision;
    const auto volts = [&](int count) { return (count - settings->offset) * voltsPerCount; };
    frame.times.reserve(screenColumns);
    frame.maxVolts.reserve(screenColumns);
    frame.minVolts.reserve(screenColumns);
    frame.maxCounts.reserve(screenColumns);
    frame.minCounts.reserve(screenColumns);
    for (int c = 0; c < screenColumns; ++c) {
        frame.times.push_back((c - screenColumns / 2 + head.horizontalOffset) * secondsPerColumn);
        const auto at = static_cast<std::size_t>(envelope ? 2 * c : c);
        frame.maxCounts.push_back(static_cast<std::int8_t>(payload[at]));
        frame.minCounts.push_back(static_cast<std::int8_t>(payload[envelope ? at + 1 : at]));
        frame.maxVolts.push_back(volts(frame.maxCounts.back()));
        frame.minVolts.push_back(volts(frame.minCounts.back()));
    }
    return result;
}

} // namespace instrument
