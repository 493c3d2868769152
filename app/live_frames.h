// SPDX-License-Identifier: GPL-3.0-or-later
// A frame of the instrument as the window and wavilo-export show and save it: each channel's
// waveform file as the instrument writes it, and that file read as the viewer reads one, so
// that a live channel, a saved frame and a file opened later all look the same. Plain C++.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "instrument/frame.h"
#include "wavedata/display_state.h"
#include "wavedata/record.h"

struct LiveChannel
{
    int number = 0; ///< 1 or 2
    /// The channel's waveform file, as "Speichern" writes it.
    std::string fileText;
    /// The file read as a freshly started window reads it; never copied.
    wavedata::DisplayState state;
    /// The index of `state`'s trace, which it reads in place: moving the state keeps it valid.
    std::shared_ptr<const wavedata::Record> record;
};

/// The shown channels of `frame`, CH1 first.
std::vector<LiveChannel> liveChannels(const instrument::Frame& frame);
