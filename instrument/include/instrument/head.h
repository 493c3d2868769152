// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace instrument {

enum class RunStatus : std::uint8_t
{
    Unknown,
    Trig,
    Ready,
    Auto,
    Stop,
    Scan,
    End,
};

enum class Coupling : std::uint8_t
{
    Unknown,
    AC,
    DC,
    GND,
};

enum class TriggerEdge : std::uint8_t
{
    Unknown,
    Rise,
    Fall,
};

enum class TriggerSweep : std::uint8_t
{
    Unknown,
    Auto,
    Normal,
    Single,
};

enum class SampleType : std::uint8_t
{
    Unknown,
    Sample,
    Peak,
};

/// One channel's settings as the head states them.
struct ChannelSettings
{
    int number = 0; ///< 1 or 2
    bool display = false;
    Coupling coupling = Coupling::Unknown;
    double probe = 1;                ///< the factor, 10 for "10X"
    double scaleVolts = 0;           ///< V/div before the probe factor
    double offset = 0;               ///< where 0 V sits, in counts (25 per division)
    std::optional<double> frequency; ///< the instrument's reading, Hz
};

struct TriggerSettings
{
    std::string mode; ///< as sent ("SINGle", "Edge" ...): shown, not interpreted
    std::string type;
    int channel = 0; ///< 1, 2, or 0 when not stated
    std::optional<double> levelVolts;
    TriggerEdge edge = TriggerEdge::Unknown;
    Coupling coupling = Coupling::Unknown;
    TriggerSweep sweep = TriggerSweep::Unknown;
};

/// The JSON head of `:DATa:WAVe:SCReen:HEAD?`.
struct ScreenHead
{
    double timebaseSeconds = 0;       ///< TIMEBASE.SCALE, s/div
    double horizontalOffset = 0;      ///< TIMEBASE.HOFFSET, columns (25 per division)
    std::optional<double> sampleRate; ///< Sa/s
    std::optional<int> fullScreen;
    std::optional<int> dataLength;
    std::optional<int> slowMove;
    SampleType sampleType = SampleType::Unknown;
    std::optional<double> memoryDepth;     ///< samples, 4000 for "4K"
    std::vector<ChannelSettings> channels; ///< as listed, usually CH1 then CH2
    RunStatus runStatus = RunStatus::Unknown;
    std::string model;
    std::string dataType;
    TriggerSettings trigger;

    const ChannelSettings* channel(int number) const;
};

enum class HeadError : std::uint8_t
{
    None,
    NotJson,
    NoTimebaseScale, ///< TIMEBASE.SCALE missing or no time
    NoChannels,      ///< CHANNEL missing or empty
    NoChannelScale,  ///< a channel's SCALE missing or no voltage
    NoChannelOffset,
    NoChannelProbe,
};

struct HeadResult
{
    HeadError error = HeadError::None;
    int channel = 0; ///< the channel an error concerns
    ScreenHead head;
};

/// Reads the head; unknown keys are ignored, optional ones may be missing, words are
/// compared case-insensitively and numbers take SI prefixes and blanks before the unit.
HeadResult parseScreenHead(std::span<const std::uint8_t> json);
HeadResult parseScreenHead(std::string_view json);

} // namespace instrument
