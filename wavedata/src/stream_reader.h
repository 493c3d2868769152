// SPDX-License-Identifier: GPL-3.0-or-later
// The reader's knobs for tests, benchmarks and the fuzz targets; not part of the public face.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"

namespace wavedata {

/// Caps the threads that reading may use; 0 (the default) allows one per usable core.
void SetLoadThreadLimit(unsigned limit);

namespace detail {

struct ReadTuning
{
    /// Bytes read and parsed at a time.
    std::size_t chunkBytes = std::size_t{1} << 20;
    /// False: every sample line goes through the general rule.
    bool fastPaths = true;
    /// Not 0: each read takes a random 1 to chunkBytes bytes, from this seed.
    std::uint64_t pieceSeed = 0;
    /// Not 0: the bytes a load may use, in place of the machine's share.
    std::uint64_t memoryBudget = 0;
};

/// ReadCSVFile with the knobs set.
void ReadCSVFile(DisplayState& state, const std::filesystem::path& fileName,
                 std::int32_t attenuation, ViewOperations& view, const ReadTuning& tuning);

/// ReadCSVFile on `bytes` as if they were the file's; `fileName` decides only whether a copy
/// is written and names the file in messages.
void ReadCSVBytes(DisplayState& state, std::string_view bytes,
                  const std::filesystem::path& fileName, std::int32_t attenuation,
                  ViewOperations& view, const ReadTuning& tuning);

} // namespace detail

} // namespace wavedata
