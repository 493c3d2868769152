// SPDX-License-Identifier: GPL-3.0-or-later
// The words of the live view for what the instrument link returns as codes, for the window
// and wavilo-export alike. Plain C++, UTF-8.
#pragma once

#include <string>

#include "instrument/device.h"
#include "instrument/head.h"

namespace livetext {

/// Why the instrument could not be opened, and what the user can do about it.
std::string openFailure(const instrument::OpenResult& result);

/// The link is gone and recovering failed: the user re-plugs the cable.
std::string linkLost();
/// The same for wavilo-export, whose capture ends there.
std::string captureLinkLost();

/// A frame whose head or screen did not read.
std::string unreadableFrame();

/// The run status as the instrument shows it: "TRIG", "READY", "AUTO", "STOP", "SCAN",
/// "END", or "?" when the head named none we know.
std::string runStatus(instrument::RunStatus status);

/// "HDS242 V3.0.1": model and firmware, as the instrument names itself.
std::string device(const instrument::OpenedInstrument& opened);

/// A channel's trace as the caption, the legend and the saved files' tags name it:
/// "CH1 live".
std::string traceName(int channel);

} // namespace livetext
