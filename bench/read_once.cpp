// SPDX-License-Identifier: GPL-3.0-or-later
// wavilo-read-once FILE: one load as the window does it, then the number of points.
#include <cstdio>
#include <exception>

#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wavilo-read-once FILE\n");
        return 2;
    }
    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    try {
        wavedata::ReadCSVFile(state, argv[1], 1);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wavilo-read-once: %s\n", e.what());
        return 1;
    }
    std::printf("%zu\n", state.trace.size());
    return 0;
}
