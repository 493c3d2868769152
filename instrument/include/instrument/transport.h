// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace instrument {

/// What one transfer gave.
enum class IoStatus : std::uint8_t
{
    Data,         ///< `count` bytes moved (a read may give 0: "nothing", not an end)
    Timeout,      ///< nothing within the time given
    Disconnected, ///< the device left the bus or the port went away
    Error,        ///< anything else; `code` is the backend's own number
};

struct IoResult
{
    IoStatus status = IoStatus::Data;
    std::size_t count = 0;
    int code = 0; ///< the backend's error number (libusb's, QSerialPort's), 0 when none
};

/// The byte pipe to one instrument, as a libusb bulk pair or a tty offers it.
///
/// Contract the Session relies on, and that a libusb backend can meet:
/// - `write` sends one command in one transfer (a command is under 64 bytes).
/// - `read` gives the bytes as the device delivers them: a libusb backend one bulk IN
///   transfer, a tty any piece. The Session asks only for multiples of 64 bytes (the IN
///   endpoint's packet size; a smaller buffer can overflow) and starts the first read right
///   after the write returns, because the instrument loses the start of a reply that is not
///   read promptly.
/// - A read that ends by timeout after some bytes arrived returns `Data` with those bytes
///   (libusb reports them as the transfer's actual length).
/// - A timeout of 0 asks only for what has already arrived; a libusb backend must map it to
///   a short finite transfer, since 0 means "forever" to libusb.
class Transport
{
public:
    virtual ~Transport() = default;
    virtual IoResult write(std::span<const std::uint8_t> command,
                           std::chrono::milliseconds timeout) = 0;
    virtual IoResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;
    /// Closes the handle and opens the same device again; `Data` when it is open.
    virtual IoResult reopen() = 0;
};

} // namespace instrument
