// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a waveform file. The first byte picks the attenuation; the reader may
// reject the rest only by LoadError, never by a crash, a hang or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stream_reader.h"
#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"
#include "wavedata/load_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    constexpr std::int32_t factors[] = {1, 10, 100};
    const std::int32_t attenuation = factors[data[0] % 3];

    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    state.copySwitch = false; // never write files while fuzzing
    wavedata::ViewOperations view;
    try {
        // The bytes as the file's, through the reader a file goes through.
        const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
        wavedata::detail::ReadCSVBytes(state, bytes, "fuzz.CSV", attenuation, view,
                                       wavedata::detail::ReadTuning{});
    } catch (const wavedata::LoadError&) {
    }
    return 0;
}
