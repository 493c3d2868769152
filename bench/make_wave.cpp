// SPDX-License-Identifier: GPL-3.0-or-later
// wavilo-make-wave SAMPLES FILE: a waveform file of that many samples, for measurements.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "wave_file_generator.h"

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: wavilo-make-wave SAMPLES FILE\n");
        return 2;
    }
    try {
        wavebench::writeWaveFile(argv[2], std::stoull(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "wavilo-make-wave: %s\n", e.what());
        return 1;
    }
    return 0;
}
