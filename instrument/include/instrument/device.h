// SPDX-License-Identifier: GPL-3.0-or-later
// Finding and opening the instrument: the one entry the window and wavilo-export use, so
// that neither knows which backend carries the bytes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "instrument/identity.h"
#include "instrument/transport.h"

namespace instrument {

/// Why no instrument could be opened, for the program to word.
enum class OpenFailure
{
    None,
    NotFound,     ///< no device with the instrument's IDs, nor a tty of it
    NoPermission, ///< found, but its node may not be opened (udev rule, group dialout)
    Busy,         ///< another program holds it
    NoAnswer,     ///< opened, but `*IDN?` got no reply in time
    NotOurs,      ///< it answered as another product on the same IDs
    Other,        ///< the backend's own error; `code` has its number
};

/// An opened instrument, identified.
struct OpenedInstrument
{
    std::unique_ptr<Transport> transport;
    Identity identity;
    std::string modelKey; ///< `:MODEL?`, empty when it gave none
    std::string route;    ///< where it was found: "usb 1-4" or "/dev/ttyUSB0", for the user
};

struct OpenResult
{
    OpenFailure failure = OpenFailure::None;
    int code = 0; ///< the backend's error number, where there is one
    OpenedInstrument instrument;
};

/// Opens the first HDS200-family instrument: by its USB IDs through libusb, else through its
/// tty; then asks `*IDN?` and `:MODEL?` and keeps it only when it is one of ours.
using Opener = std::function<OpenResult()>;

/// The opener of the real backends. Tests and the scripted instrument pass their own.
OpenResult OpenFirstInstrument();

} // namespace instrument
