// SPDX-License-Identifier: GPL-3.0-or-later
// A live channel as the instrument writes its own waveform files (.CSV), so that a saved
// frame opens in the viewer, and in every tool that reads the instrument's files, as one of
// them.
#pragma once

#include "instrument/frame.h"

#include <string>

namespace instrument {

/// The head lines as the instrument writes them (tab-padded labels, CR LF), filled from the
/// channel's settings and the instrument's measurements, then the index line and one sample
/// line per value in mV with two decimals: for a 600-byte screen each column's maximum and
/// minimum, half a column apart, the one nearer the previous column's last value first (the
/// first column's maximum first), so that a step inside a column stays one step; for a
/// 300-byte one each column's value.
///
/// The samples are volts from the channel's zero, so the vertical position is written as
/// 0.00mV, as in the instrument's own files. Frequency and period are "?" where the
/// instrument gave none; peak-to-peak and average, until the instrument's values come, are
/// those of the screen's columns.
std::string waveFileText(const ChannelFrame& channel);

} // namespace instrument
