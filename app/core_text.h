// SPDX-License-Identifier: GPL-3.0-or-later
// The one place that words what the window-free core returns as codes: the channel readout,
// the captions and axis titles, and the load failures. Plain C++, for the window, the
// command-line tool and the tests alike.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "wavedata/display_state.h"
#include "wavedata/load_error.h"

namespace coretext {

/// `pattern` with the arguments in place of %1, %2, ...
std::string filled(const char* pattern, std::initializer_list<std::string> arguments);

/// "<---", "Kanal 1", "Kanal 2" or "Keine gültigen Daten", then the frequency values.
std::string channel(const wavedata::DisplayState& state);

/// The word, then " [unit]" once a file named the unit.
std::string timeCaption(const wavedata::DisplayState& state);
std::string voltCaption(const wavedata::DisplayState& state);
std::string deltaCaption(const wavedata::DisplayState& state);
std::string timeAxisTitle(const wavedata::DisplayState& state);
std::string voltAxisTitle(const wavedata::DisplayState& state);

/// The message of the error box, UTF-8 but for the file names, which keep their bytes.
/// A bad token is quoted in its visible form, of which at most 60 bytes are kept, cut
/// before an escape or a character, then "…".
std::string message(const wavedata::LoadError& error);

/// `bytes` as a message quotes them, each byte either seen as it is or named by one escape:
/// a backslash as "\\", NUL as "\0", a tab as "\t", any other control character (C0,
/// DEL, and each byte of a C1 one) and any byte that begins no valid UTF-8 character as
/// "\xHH". Printable ASCII and the other UTF-8 characters stay as they are.
std::string visibleBytes(std::string_view bytes);

} // namespace coretext
