// SPDX-License-Identifier: GPL-3.0-or-later
// An HDS242 on an emulated usbfs (umockdev): the HDS272S's descriptors, and an ioctl handler
// that plays the instrument of emulated_hds.h behind the URBs libusb submits. A process that
// runs with umockdev's preload library (umockdev-wrapper) and the testbed's UMOCKDEV_DIR,
// this one or a child of it, finds the device at bus 1, port 4 (/dev/bus/usb/001/002).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace instrument::emulated {

struct Behaviour
{
    std::chrono::milliseconds delay{10}; ///< from a command to the first byte of its reply
    bool driverBound = true;   ///< usb_serial_simple holds interface 0 until detached
    bool heldElsewhere = false; ///< another program has claimed interface 0
    bool silent = false;       ///< takes every command, answers none
    bool notOurs = false;      ///< answers as another OWON product on the same IDs
    int unplugAfter = -1;      ///< answers this many queries, then leaves at the next (-1: never)
    bool noPermission = false; ///< the usbfs node has mode 000
};

class EmulatedUsbDevice
{
public:
    /// Creates the testbed, which sets UMOCKDEV_DIR in this process's environment.
    explicit EmulatedUsbDevice(Behaviour behaviour = {});
    ~EmulatedUsbDevice();
    EmulatedUsbDevice(const EmulatedUsbDevice&) = delete;
    EmulatedUsbDevice& operator=(const EmulatedUsbDevice&) = delete;

    /// Leaves the bus now: calls on an open handle fail with ENODEV, sysfs forgets it.
    void unplug();
    /// The next reply stops after `bytes` (whole packets) and never goes on, as a device
    /// that hangs mid-reply.
    void holdNextReplyAfter(std::size_t bytes);

    bool driverBound() const;
    bool claimed() const;
    /// The commands as they came, each one OUT transfer.
    std::vector<std::string> commands() const;
    /// The buffer size of every bulk IN transfer submitted.
    std::vector<std::size_t> inRequestSizes() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace instrument::emulated
