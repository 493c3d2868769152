// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

namespace instrument {

/// The only queries the program sends. Unknown or set commands can hang this firmware or
/// drop it off the bus, so there is no way to send anything else: the Session takes this
/// enum and looks the text up in one fixed table.
enum class Command : std::uint8_t
{
    Identify,
    Model,
    ScreenHead,
    ScreenCh1,
    ScreenCh2,
    // The instrument's own measurements, channel-major in the order of MeasureItem.
    MeasureCh1Max,
    MeasureCh1Min,
    MeasureCh1PeakToPeak,
    MeasureCh1Amplitude,
    MeasureCh1Average,
    MeasureCh1Period,
    MeasureCh1Frequency,
    MeasureCh2Max,
    MeasureCh2Min,
    MeasureCh2PeakToPeak,
    MeasureCh2Amplitude,
    MeasureCh2Average,
    MeasureCh2Period,
    MeasureCh2Frequency,
};

enum class MeasureItem : std::uint8_t
{
    Max,
    Min,
    PeakToPeak,
    Amplitude,
    Average,
    Period,
    Frequency,
};
inline constexpr int measureItemCount = 7;

enum class ReplyKind : std::uint8_t
{
    Text,   ///< ASCII up to LF
    Binary, ///< 4-byte little-endian length, then that many bytes
};

struct CommandInfo
{
    Command command;
    std::string_view text; ///< sent as is, followed by LF
    ReplyKind reply;
    std::chrono::milliseconds timeout;
};

/// The fixed table, in the order of the enum.
std::span<const CommandInfo> commandTable();
const CommandInfo& commandInfo(Command command);

/// channel is 1 or 2; anything else gives CH1.
Command screenCommand(int channel);
Command measureCommand(int channel, MeasureItem item);

} // namespace instrument
