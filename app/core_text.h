// SPDX-License-Identifier: GPL-3.0-or-later
// The one place that words what the window-free core returns as codes: the channel readout,
// the captions and axis titles, and the load failures. Plain C++, for the window, the
// command-line tool and the tests alike.
#pragma once

#include <string>

#include "wavedata/display_state.h"
#include "wavedata/load_error.h"

namespace coretext {

/// "<---", "Kanal 1", "Kanal 2" or "Keine gültigen Daten", then the frequency values.
std::string channel(const wavedata::DisplayState& state);

/// The word, then " [unit]" once a file named the unit.
std::string timeCaption(const wavedata::DisplayState& state);
std::string voltCaption(const wavedata::DisplayState& state);
std::string deltaCaption(const wavedata::DisplayState& state);
std::string timeAxisTitle(const wavedata::DisplayState& state);
std::string voltAxisTitle(const wavedata::DisplayState& state);

/// The message of the error box, UTF-8 but for the file names, which keep their bytes.
std::string message(const wavedata::LoadError& error);

} // namespace coretext
