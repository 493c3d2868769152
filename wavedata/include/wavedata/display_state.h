// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wavedata/trace.h"
#include "wavedata/units.h"

namespace wavedata {

struct Rgb
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(Rgb, Rgb) = default;
};

/// What the channel readout names: no channel yet, channel 1 or 2, or that the file held no
/// valid data.
enum class ChannelCode
{
    None,
    One,
    Two,
    NoData,
};

/// The channel readout: its code, then the file's frequency values that follow it.
struct ChannelReadout
{
    ChannelCode code = ChannelCode::None;
    /// Each frequency value of the head as shown, led by nine blanks.
    std::string frequency;
    friend bool operator==(const ChannelReadout&, const ChannelReadout&) = default;
};

/// A caption of the time, voltage or delta readout, or an axis title: the unit a file named
/// for it, shown in brackets after its word; none for the bare word.
using Caption = std::optional<UnitCode>;

/// Everything the window shows, as plain data.
struct DisplayState
{
    // Readouts: the file's own texts as they are, the rest as codes that the program
    // showing them words
    ChannelReadout channel;
    std::string frequencyText;
    std::string periodText;
    std::string peakText;
    std::string averageText;
    std::string verticalText;
    std::string voltPerStepText;
    std::string intervalText;
    std::string attenuationText;
    Caption timeCaption;
    Caption voltCaption;
    Caption deltaCaption;
    std::string cursorTime;
    std::string cursorVolt;
    std::string cursorDelta;

    bool attenuationSelectable = false;
    /// The last load found the sample part: false while the channel says ChannelCode::NoData.
    bool waveformLoaded = false;
    bool copyPanelVisible = false;
    /// Time from one sample to the next, in the unit of the time axis.
    double TimeStep = 0.0;

    // Chart items
    Trace trace;
    /// Units of the trace's x and y, as the axes name them (unit codes of units.h), for
    /// values converted to seconds and volts.
    UnitCode timeUnit = unitSamples;
    UnitCode voltUnit = unitUnknown;
    Rgb seriesColour;
    Caption voltAxisTitle;
    Caption timeAxisTitle;
    double horizontalLine = 0.0; ///< `lnVertPos`, in voltage-axis units
    double referenceLine = 0.0;  ///< `lnHorPos`, in time-axis units
    bool savingEnabled = false;

    // Copy settings
    bool copySwitch = false;
    std::string copyFolder;

    /// Every item, so that a comparison cannot miss one added later.
    friend bool operator==(const DisplayState&, const DisplayState&) = default;
};

/// Series colour of channel 1, and of the window at start.
inline constexpr Rgb channel1Colour{255, 159, 0};
/// Series colour of channel 2.
inline constexpr Rgb channel2Colour{0, 0, 128};

/// Sets the readouts, the two flags and `TimeStep` to their reset values; leaves the chart
/// items, the delta caption and the copy settings alone.
void ClearReadouts(DisplayState& state);

/// The state of a window that has just started: bare axis titles, the channel-1 colour, a
/// bare delta caption, then ClearReadouts, both lines at 0.0 and saving disabled.
void InitDisplayState(DisplayState& state);

} // namespace wavedata
