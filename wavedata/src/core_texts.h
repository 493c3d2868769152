// SPDX-License-Identifier: GPL-3.0-or-later
// The German texts that the reader writes into the display state (UTF-8).
#pragma once

namespace wavedata::texts {

inline constexpr char capchannel[] = "Kanal ";
inline constexpr char errnodata[] = "Keine g\u00fcltigen Daten";
inline constexpr char rstime[] = "Zeit";
inline constexpr char rsvolt[] = "Spannung";
inline constexpr char rsdelta[] = "X-Delta";

} // namespace wavedata::texts
