// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wavedata::detail {

/// The strict readings without exceptions, for the sample threads. False when `text` is no
/// number; `value` is then unchanged.
bool parseInt32(std::string_view text, std::int32_t& value);
bool parseDouble(std::string_view text, double& value);

std::string invalidIntegerMessage(std::string_view text);
std::string invalidFloatMessage(std::string_view text);

} // namespace wavedata::detail
