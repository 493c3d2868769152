// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument through its tty: kernels with usb_serial_simple's OWON entry make a
// /dev/ttyUSB<n> of it. Qt's QSerialPort carries the bytes; this header shows no Qt.
#pragma once

#include "instrument/device.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace instrument::serial {

/// The ttys of USB devices with these IDs, by number: each `<sysfs>/class/tty/ttyUSB<n>`
/// whose `device/../..` (port, interface, USB device) holds the idVendor and idProduct,
/// named `<dev>/ttyUSB<n>`.
std::vector<std::filesystem::path> findTtys(const std::filesystem::path& sysfs = "/sys",
                                            const std::filesystem::path& dev = "/dev",
                                            std::uint16_t vendorId = usbVendorId,
                                            std::uint16_t productId = usbProductId);

/// Opens the tty raw (no echo, CR and LF untouched), 8N1, without flow control, and asks it
/// nothing; the route is the path.
///
/// Failures: NotFound (no such node); NoPermission (we may not read and write it, checked
/// before opening; `nodeGroup` names the node's group, dialout on Debian); Busy (Qt's
/// PermissionError after that check: another program holds the port's lock file, as Qt
/// programs and minicom take it, or opened it exclusively; one that took neither goes
/// unnoticed); Other with QSerialPort's error number.
///
/// reopen() opens the same path again; an instrument that came back under another name is
/// found by opening anew.
///
/// The port is a QObject of the thread that opens it: open, use and destroy the transport in
/// that one thread (a QThread, or the main thread with a QCoreApplication). Reads and writes
/// wait with waitForReadyRead and waitForBytesWritten and need no event loop.
OpenResult openSerialPort(const std::filesystem::path& path);

/// The first tty of findTtys() that opens; else the first one's failure, or NotFound.
OpenResult openFirstSerial(const std::filesystem::path& sysfs = "/sys",
                           const std::filesystem::path& dev = "/dev");

} // namespace instrument::serial
