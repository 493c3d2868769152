// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wavedata {

/// A measuring unit, 0 to 9. The order matters: the next larger unit is the code one lower.
using UnitCode = int;

inline constexpr UnitCode unitSeconds = 0;
inline constexpr UnitCode unitMilliseconds = 1;
inline constexpr UnitCode unitMicroseconds = 2;
inline constexpr UnitCode unitNanoseconds = 3;
inline constexpr UnitCode unitUnknown = 4;
inline constexpr UnitCode unitSamples = 5;
inline constexpr UnitCode unitVolts = 8;
inline constexpr UnitCode unitMillivolts = 9;

/// The unit a line of a waveform file names, by the positions of "s", "ms", "us", "ns",
/// "v" and "mv" after the 13th byte of the lower-cased line.
UnitCode UnitFromText(std::string_view line);

/// "s", "ms", "µs", "ns", "?", "samples", "V", "mV"; empty for any other code.
std::string UnitText(UnitCode code);

/// Keeps "+", "-", "." and the digits, in order; "0" when nothing is left.
std::string CleanNumber(std::string_view text);

/// Reads a double with "." as decimal separator; `fallback` when the text is no number.
double ReadDouble(std::string_view text, double fallback);

/// Reads a double; throws LoadError InvalidFloat.
double ReadDouble(std::string_view text);

/// Reads a 32-bit integer; throws LoadError InvalidInteger.
std::int32_t ReadInt32(std::string_view text);

/// Writes a number with the pattern "0.00": two decimals, ".", no thousands separator.
std::string WriteNumber(double value);

} // namespace wavedata
