// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/head.h"

#include <cstdint>
#include <span>
#include <vector>

namespace instrument {

inline constexpr int screenColumns = 300;
inline constexpr int countsPerDivision = 25;
inline constexpr int columnsPerDivision = 25;

/// One channel's screen in volts and seconds.
struct ScreenFrame
{
    ChannelSettings settings;
    RunStatus runStatus = RunStatus::Unknown;
    double timebaseSeconds = 0;
    /// 600-byte replies hold each column's (maximum, minimum); 300-byte ones one value,
    /// which then stands in both lists.
    bool envelope = false;
    std::vector<double> times; ///< s from the trigger, one per column
    std::vector<double> maxVolts;
    std::vector<double> minVolts;
    /// The same as the instrument's signed counts, for comparisons that must be exact.
    std::vector<int> maxCounts;
    std::vector<int> minCounts;
};

enum class ScreenError : std::uint8_t
{
    None,
    BadLength,     ///< neither 600 nor 300 bytes
    NoSuchChannel, ///< the head does not list the channel
};

struct ScreenResult
{
    ScreenError error = ScreenError::None;
    ScreenFrame frame;
};

/// volts = (count - OFFSET) * SCALE * PROBE / 25 with signed 8-bit counts;
/// t(c) = (c - 150 + HOFFSET) * TIMEBASE / 25. The sign of HOFFSET and whether the trigger
/// sits at column 149 or 150 are still to be confirmed on an HDS242.
ScreenResult decodeScreen(const ScreenHead& head, int channel,
                          std::span<const std::uint8_t> payload);

} // namespace instrument
