// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_frames.h"

#include "instrument/wave_file.h"
#include "wavedata/csv_reader.h"

std::vector<LiveChannel> liveChannels(const instrument::Frame& frame)
{
    std::vector<LiveChannel> channels;
    channels.reserve(frame.channels.size());
    for (const instrument::ChannelFrame& channel : frame.channels) {
        LiveChannel live;
        live.number = channel.screen.settings.number;
        live.fileText = instrument::waveFileText(channel);
        // The defaults come first, then the reader fills the state from the very text that save()
        // writes. The record is built last because it indexes the points the reader has put into
        // the trace.
        wavedata::InitDisplayState(live.state);
        wavedata::ReadCSVText(live.state, live.fileText, 1);
        live.record = wavedata::Record::Build(live.state.trace);
        channels.push_back(std::move(live));
    }
    return channels;
}
