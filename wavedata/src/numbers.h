// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace wavedata::detail {

/// Powers of ten that a double holds exactly: every reading that scales digits uses these.
inline constexpr std::array<double, 23> powersOfTen{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                    1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

/// The most bytes of a bad token that a LoadError keeps.
inline constexpr std::size_t quotedTokenBytes = 60;

/// The strict readings without exceptions, for the sample threads. False when `text` is no
/// number; `value` is then unchanged.
bool parseInt32(std::string_view text, std::int32_t& value);
bool parseDouble(std::string_view text, double& value);

} // namespace wavedata::detail
