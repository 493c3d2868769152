// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/device.h"
#include "instrument/serial_transport.h"
#include "instrument/usb_transport.h"

namespace instrument {

OpenResult OpenFirstInstrument()
{
    // libusb first: it takes the interface from the tty's driver when it may, and the tty
    // serves a user whom the udev rule does not cover but group dialout does.
    const RouteOpener routes[] = {
        [] { return usb::openFirstUsb(); },
        [] { return serial::openFirstSerial(); },
    };
    return OpenFirstInstrumentVia(routes);
}

} // namespace instrument
