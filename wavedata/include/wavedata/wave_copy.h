// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdio>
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
/// \"path\": reason" or "Stream write error"; never leaves a partial file under the name.
void SaveWaveformCopy(const DisplayState& state, const LineList& lines);
void SaveWaveformCopy(const DisplayState& state, const LineList& lines,
                      std::chrono::system_clock::time_point now);

namespace detail {

/// Opens a new temporary file for writing; null with errno set when it cannot.
using CopyStreamOpener = std::FILE* (*)(const std::filesystem::path& temporary);

/// Writes `lines` to a temporary file beside `finalPath` through `openStream`, then renames
/// it over `finalPath` (only ever over a regular file). A failed write removes the
/// temporary. The opener is a seam for tests that need a device that fails.
void WriteCopyFile(const std::filesystem::path& finalPath, const LineList& lines,
                   CopyStreamOpener openStream);
void SaveWaveformCopy(const DisplayState& state, const LineList& lines,
                      std::chrono::system_clock::time_point now, CopyStreamOpener openStream);

} // namespace detail

} // namespace wavedata
