// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace wavebench {

/// A channel-1 waveform of `samples` samples in the instrument's layout: its nine head lines,
/// an empty line, the index line, then "n,value" in mV with two decimals, CR LF throughout.
/// The values are a noisy 1 kHz sine at 4 us per sample, whole steps of 40 mV.
std::string waveFileBytes(std::size_t samples);

/// Writes waveFileBytes(samples) to `file`; throws std::runtime_error when it can't.
void writeWaveFile(const std::filesystem::path& file, std::size_t samples);

} // namespace wavebench
