// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument through libusb: its bulk pair on interface 0, the kernel's serial driver
// detached while we hold the interface and given back when we let go.
#pragma once

#include "instrument/device.h"

#include <cstdint>

namespace instrument::usb {

/// Opens the first device with these IDs: looks its bulk IN and OUT endpoints up on
/// interface 0 (0x81 and 0x01 on the HDS200 family) and claims the interface. Asks it
/// nothing; `instrument.route` is "usb BUS-PORT[.PORT...]".
///
/// Failures: NotFound (no such device, or no usbfs at all), NoPermission (its node may not
/// be opened: the udev rule), Busy (another program claimed it), NotOurs (no bulk pair on
/// interface 0: another product on the same IDs), Other with libusb's error number.
///
/// The transport's reads are single bulk IN transfers of the buffer's size, which must be a
/// multiple of 64 bytes; reopen() finds the device at the same bus and port first.
OpenResult openFirstUsb(std::uint16_t vendorId = usbVendorId,
                        std::uint16_t productId = usbProductId);

} // namespace instrument::usb
