// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/serial_transport.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace instrument::serial {

namespace fs = std::filesystem;

namespace {

// Picks the ttys of a USB device by walking sysfs, then opens them in turn. Names are filtered
// first, since that costs no file access; each remaining tty is traced to its USB device, whose ID
// files decide. The matches, sorted by number, become paths under the device directory, and
// opening stops at the first success.
constexpr std::string_view ttyPrefix = "ttyUSB";

std::optional<unsigned> ttyNumber(std::string_view name)
{
    if (!name.starts_with(ttyPrefix) || name.size() == ttyPrefix.size())
        return std::nullopt;
    name.remove_prefix(ttyPrefix.size());
    unsigned number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    // The whole rest must be digits: "ttyUSB12" gives 12, "ttyUSB1x" nothing.
    if (error != std::errc{} || end != name.data() + name.size())
        return std::nullopt;
    return number;
}

/// A sysfs ID file: four hex digits and a newline.
std::optional<std::uint16_t> readId(const fs::path& file)
{
    std::ifstream in(file);
    std::string text;
    if (!(in >> text))
        return std::nullopt;
    std::uint16_t id = 0;
    // Base 16 without a prefix: "5345" reads as 0x5345, while "12345" overflows 16 bits and is
    // refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, 16);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return id;
}

bool hasIds(const fs::path& usbDevice, std::uint16_t vendorId, std::uint16_t productId)
{
    // An unreadable ID is an empty optional, which equals no number, so it never matches.
    return readId(usbDevice / "idVendor") == vendorId &&
           readId(usbDevice / "idProduct") == productId;
}

/// The USB device a tty belongs to: its `device` is the usb-serial port, whose parent is
/// the interface, whose parent is the device.
std::optional<fs::path> usbDeviceOf(const fs::path& tty)
{
    std::error_code error;
    // Links must be resolved first, because parent_path() only cuts text: from
    // ".../1-4/1-4:1.0/ttyUSB0" two cuts leave ".../1-4".
    const fs::path port = fs::canonical(tty / "device", error);
    if (error)
        return std::nullopt;
    return port.parent_path().parent_path();
}

} // namespace

std::vector<fs::path> findTtys(const fs::path& sysfs, const fs::path& dev, std::uint16_t vendorId,
                               std::uint16_t productId)
{
    std::vector<std::pair<unsigned, std::string>> found;
    std::error_code error;
    // The error_code overloads keep a missing directory from throwing; the list is then empty.
    for (fs::directory_iterator it(sysfs / "class" / "tty", error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        const auto number = ttyNumber(name);
        if (!number)
            continue;
        const auto device = usbDeviceOf(it->path());
        if (device && hasIds(*device, vendorId, productId))
            found.emplace_back(*number, name);
    }
    // The number leads the pair, so ttyUSB2 comes before ttyUSB10, which sorting by name would
    // reverse.
    std::sort(found.begin(), found.end());
    std::vector<fs::path> ttys;
    for (const auto& [number, name] : found)
        ttys.push_back(dev / name);
    return ttys;
}

OpenResult openFirstSerial(const fs::path& sysfs, const fs::path& dev)
{
    OpenResult first;
    first.failure = OpenFailure::NotFound;
    for (const fs::path& tty : findTtys(sysfs, dev)) {
        OpenResult result = openSerialPort(tty);
        if (result.failure == OpenFailure::None)
            return result;
        // NotFound gives way to a later tty's failure; any other failure, once kept, stays.
        if (first.failure == OpenFailure::NotFound)
            first = std::move(result);
    }
    return first;
}

} // namespace instrument::serial
