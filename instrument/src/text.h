// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

namespace instrument::detail {

bool equalsNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
/// Drops blanks, tabs, CR and LF at both ends.
std::string_view trim(std::string_view text);

/// A number with an optional SI prefix (p n u µ m k K M G) and `unit` after it, blanks
/// allowed between: "200mV", "2.00 V", "500KSa/s" with unit "V" or "Sa/s". A bare number is
/// taken in the unit itself; the unit compares case-insensitively. Only finite values.
std::optional<double> parseSi(std::string_view text, std::string_view unit);

} // namespace instrument::detail
