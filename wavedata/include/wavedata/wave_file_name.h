// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

namespace wavedata {

/// folder / ("HDS242_wave_yyyymmdd_hhnnss_zzz" + tag + ".CSV") in the local time of `now`:
/// the name of a waveform copy (no tag), and of the files saved from the instrument's live
/// view (a tag such as "_CH1", since one moment saves both channels). A file of such a name
/// is never copied again when it is opened.
std::filesystem::path WaveFileName(const std::filesystem::path& folder,
                                   std::chrono::system_clock::time_point now,
                                   std::string_view tag = {});

} // namespace wavedata
