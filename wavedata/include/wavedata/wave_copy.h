// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "wavedata/display_state.h"

namespace wavedata {

class LineList;

/// Names of files that are copies themselves contain this, and are never copied again.
inline constexpr std::string_view copyNamePrefix = "HDS242_wave_";

/// folder / "HDS242_wave_yyyymmdd_hhnnss_zzz.CSV", local time of `now`.
std::filesystem::path CopyFileName(const std::filesystem::path& folder,
                                   std::chrono::system_clock::time_point now);

/// Writes `lines` into the copy folder of `state` under a time-stamped name, each line ended
/// by CR LF, with a byte-order mark in the source's encoding when the source had one.
/// Does nothing for an empty or missing folder. Throws LoadError "Unable to create file
/// \"path\": reason" or "Stream write error: reason"; never leaves a partial file under the
/// name nor a temporary one.
void SaveWaveformCopy(const DisplayState& state, const LineList& lines);
void SaveWaveformCopy(const DisplayState& state, const LineList& lines,
                      std::chrono::system_clock::time_point now);

namespace detail {

/// Opens the file a copy is written into, in `folder`; -1 with errno set when it cannot.
/// A seam for tests that need a device that fails.
using CopyFileOpener = int (*)(const std::filesystem::path& folder);
void SaveWaveformCopy(const DisplayState& state, const LineList& lines,
                      std::chrono::system_clock::time_point now, CopyFileOpener openFile);

} // namespace detail

} // namespace wavedata
