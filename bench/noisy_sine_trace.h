// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>

#include "wavedata/display_state.h"

/// A 1 kHz sine sampled at 1 MS/s (times in ms) with noise, in the instrument's 40 mV steps:
/// crossings at every period and value runs of equal samples, as real records have them.
/// Made once per length and kept.
inline const wavedata::Trace& noisySineTrace(std::size_t samples)
{
    static std::size_t madeFor = 0;
    static wavedata::Trace trace;
    if (madeFor != samples) {
        std::mt19937 random(1);
        std::normal_distribution<double> noise(0.0, 20.0);
        trace.resize(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            const double t = static_cast<double>(i) * 1e-3;
            const double y = 1000.0 * std::sin(2 * std::numbers::pi * t) + noise(random);
            trace.set(i, {t, std::round(y / 40.0) * 40.0});
        }
        madeFor = samples;
    }
    return trace;
}
