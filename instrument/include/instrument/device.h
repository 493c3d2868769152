// SPDX-License-Identifier: GPL-3.0-or-later
// Finding and opening the instrument: the one entry the window and wavilo-export use, so
// that neither knows which backend carries the bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "instrument/identity.h"
#include "instrument/transport.h"

namespace instrument {

/// The family's IDs in its SCPI mode. OWON uses them for other products too.
inline constexpr std::uint16_t usbVendorId = 0x5345;
inline constexpr std::uint16_t usbProductId = 0x1234;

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
    std::string route;    ///< where it was found: "usb 1-4" or "/dev/ttyUSB0", for the user;
                          ///< set on a failure too when the node was found
};

struct OpenResult
{
    OpenFailure failure = OpenFailure::None;
    int code = 0; ///< the backend's error number, where there is one
    OpenedInstrument instrument;
    /// On NoPermission: the group that owns the node ("dialout" for a tty), when known.
    std::string nodeGroup;
};

/// What a backend's `Transport::reopen` reports for the outcome of opening its device again:
/// gone is Disconnected, any other failure an Error with the backend's code.
IoResult reopenResult(OpenFailure failure, int code);

/// Opens the first HDS200-family instrument: by its USB IDs through libusb, else through its
/// tty; then asks `*IDN?` and `:MODEL?` and keeps it only when it is one of ours.
using Opener = std::function<OpenResult()>;

/// The opener of the real backends (libusb, then the tty), in the `instrument_devices`
/// library. Tests and the scripted instrument pass their own.
///
/// Call it in the thread that will use the transport, and destroy the transport there: the
/// tty backend's port belongs to the thread that opened it (a QThread, or the main thread
/// with a QCoreApplication).
OpenResult OpenFirstInstrument();

/// One way to the device (libusb, a tty): opens its handle and says where, asking it nothing.
/// `instrument.transport` is set when `failure` is None.
using RouteOpener = std::function<OpenResult()>;

/// What OpenFirstInstrument() does over the given routes, in order: each opened device is
/// asked `*IDN?` and `:MODEL?` and kept when it is one of ours, else closed before the next
/// route. When no route gives one, the most telling failure of them all: NotOurs, then
/// NoPermission, Busy, NoAnswer, Other, NotFound.
OpenResult OpenFirstInstrumentVia(std::span<const RouteOpener> routes);

} // namespace instrument
