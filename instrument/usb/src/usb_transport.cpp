// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/usb_transport.h"

#include <libusb.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <span>
#include <vector>

namespace instrument::usb {

namespace {

// Carries commands and replies over libusb bulk transfers. openFirstUsb makes the context and a
// UsbTransport, whose open() picks a device, reads its endpoints from the descriptors and claims
// the interface; write() and read() then both go through transfer(). The location of the last
// device picked is remembered, so that reopen(), which closes and opens again, can prefer the same
// socket. libusb's error numbers become OpenFailure values while opening and IoResult values while
// transferring.
constexpr int interfaceNumber = 0;
// USB allows seven tiers of hubs below the root.
constexpr std::size_t maxPorts = 7;

struct Ids
{
    std::uint16_t vendor;
    std::uint16_t product;
};

struct Endpoints
{
    unsigned char in = 0;
    unsigned char out = 0;
};

/// Where a device sits: its bus and the ports from the root hub down. The same cable in the
/// same socket gives the same location after re-plugging; the device number changes.
struct Location
{
    std::uint8_t bus = 0;
    std::vector<std::uint8_t> ports;
    bool operator==(const Location&) const = default;
};

struct Outcome
{
    OpenFailure failure = OpenFailure::None;
    int code = 0;
};

struct ContextExit
{
    void operator()(libusb_context* context) const { libusb_exit(context); }
};
using Context = std::unique_ptr<libusb_context, ContextExit>;

// Owns libusb's device list and the list's reference on each device. Pointers from all() are good
// only while this object lives, unless an open handle holds a reference of its own.
class DeviceList
{
public:
    explicit DeviceList(libusb_context* context)
        : m_count(libusb_get_device_list(context, &m_devices))
    {
    }
    ~DeviceList()
    {
        // A negative count is an error number, and then there is no list to free.
        if (m_count >= 0)
            libusb_free_device_list(m_devices, 1);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    std::span<libusb_device* const> all() const
    {
        return {m_devices, m_count > 0 ? static_cast<std::size_t>(m_count) : 0};
    }

private:
    // Has to stay declared before m_count: members are initialised in this order, and m_count's
    // initialiser fills this pointer. The other way round the nullptr would overwrite the list.
    libusb_device** m_devices = nullptr;
    ssize_t m_count;
};

Location locationOf(libusb_device* device)
{
    Location at{libusb_get_bus_number(device), std::vector<std::uint8_t>(maxPorts)};
    const int n = libusb_get_port_numbers(device, at.ports.data(), static_cast<int>(maxPorts));
    // Cut to the ports really reported, since operator== compares the whole vector. A root hub or
    // an error leaves it empty.
    at.ports.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return at;
}

// Bus 3 with ports 1 and 4 becomes "usb 3-1.4".
std::string routeOf(const Location& at)
{
    std::string route = "usb " + std::to_string(at.bus);
    char separator = '-';
    for (std::uint8_t port : at.ports) {
        route += separator;
        route += std::to_string(port);
        separator = '.';
    }
    return route;
}

// A device whose descriptor cannot be read counts as no match, so the search goes on past it.
bool hasIds(libusb_device* device, Ids ids)
{
    libusb_device_descriptor descriptor{};
    return libusb_get_device_descriptor(device, &descriptor) == 0 &&
           descriptor.idVendor == ids.vendor && descriptor.idProduct == ids.product;
}

/// The device at `preferred` when it is there, else the first with the IDs.
libusb_device* pick(std::span<libusb_device* const> devices, Ids ids,
                    const std::optional<Location>& preferred)
{
    libusb_device* first = nullptr;
    for (libusb_device* device : devices) {
        if (!hasIds(device, ids))
            continue;
        // Without a preference the first match is returned at once. With one the search goes on,
        // and `first` serves only when nothing sits at that place, so an instrument moved to
        // another socket is still found.
        if (!preferred || locationOf(device) == *preferred)
            return device;
        if (!first)
            first = device;
    }
    return first;
}

std::optional<Endpoints> bulkPairOf(const libusb_interface_descriptor& setting)
{
    Endpoints pair;
    for (int i = 0; i < setting.bNumEndpoints; ++i) {
        const libusb_endpoint_descriptor& endpoint = setting.endpoint[i];
        if ((endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK)
            continue;
        // The top bit of the address is the direction: 0x81 is IN, 0x01 is OUT.
        const bool in = (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
        unsigned char& slot = in ? pair.in : pair.out;
        // The first bulk endpoint of each direction wins. Zero can mean "none yet" because
        // endpoint 0 is the control endpoint and never a bulk one.
        if (slot == 0)
            slot = endpoint.bEndpointAddress;
    }
    if (pair.in == 0 || pair.out == 0)
        return std::nullopt;
    return pair;
}

/// The bulk IN and OUT endpoints of interface 0's first setting, from the descriptors:
/// other OWON products on the same IDs have other endpoints. `error` is libusb's when the
/// descriptors could not be read.
std::optional<Endpoints> bulkPair(libusb_device* device, int& error)
{
    libusb_config_descriptor* config = nullptr;
    error = libusb_get_active_config_descriptor(device, &config);
    if (error != 0)
        return std::nullopt;
    std::optional<Endpoints> pair;
    for (int i = 0; i < config->bNumInterfaces && !pair; ++i) {
        const libusb_interface& interface = config->interface[i];
        // Matched by the number in the descriptor, as the array's order need not follow it.
        if (interface.num_altsetting > 0 &&
            interface.altsetting[0].bInterfaceNumber == interfaceNumber)
            pair = bulkPairOf(interface.altsetting[0]);
    }
    // `pair` holds copies of the addresses, so it outlives the descriptor.
    libusb_free_config_descriptor(config);
    return pair;
}

OpenFailure failureOf(int error)
{
    switch (error) {
    case LIBUSB_ERROR_ACCESS:
        return OpenFailure::NoPermission;
    case LIBUSB_ERROR_BUSY:
        return OpenFailure::Busy;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
        return OpenFailure::NotFound;
    default:
        return OpenFailure::Other;
    }
}

// A transfer cut short by the timeout counts as Data, so a reply may reach the caller in pieces.
// With the other errors the count is dropped.
IoResult ioResult(int error, int transferred)
{
    const auto count = static_cast<std::size_t>(std::max(transferred, 0));
    switch (error) {
    case LIBUSB_SUCCESS:
        return {IoStatus::Data, count, 0};
    case LIBUSB_ERROR_TIMEOUT:
        // The transfer's actual length holds what came before the time ran out.
        return count > 0 ? IoResult{IoStatus::Data, count, 0} : IoResult{IoStatus::Timeout, 0, 0};
    case LIBUSB_ERROR_NO_DEVICE:
        return {IoStatus::Disconnected, 0, error};
    default:
        return {IoStatus::Error, 0, error};
    }
}

/// 0 means "forever" to libusb; the shortest finite wait takes what has already arrived.
unsigned int transferTimeout(std::chrono::milliseconds timeout)
{
    // Clamped as long long before the cast, since a negative timeout would otherwise turn into a
    // huge unsigned one; it becomes 1 ms like zero.
    return static_cast<unsigned int>(
        std::clamp<long long>(timeout.count(), 1, static_cast<long long>(UINT_MAX)));
}

/// Opens the device and claims interface 0, detaching the kernel's driver (the tty's
/// usb_serial_simple) for as long as we hold it.
int claim(libusb_device* device, libusb_device_handle*& handle)
{
    int error = libusb_open(device, &handle);
    if (error != 0)
        return error;
    // Has to precede the claim, which does the detaching. The result is ignored: where the
    // platform has no such support, the claim itself decides.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    error = libusb_claim_interface(handle, interfaceNumber);
    if (error != 0) {
        // Leaves the handle null on failure, so a non-null handle always means a claimed
        // interface. close() and transfer() rely on that.
        libusb_close(handle);
        handle = nullptr;
    }
    return error;
}

class UsbTransport final : public Transport
{
public:
    UsbTransport(Context context, Ids ids) : m_context(std::move(context)), m_ids(ids) {}
    // Runs before the members are destroyed, so the handle is closed before m_context calls
    // libusb_exit.
    ~UsbTransport() override { close(); }
    UsbTransport(const UsbTransport&) = delete;
    UsbTransport& operator=(const UsbTransport&) = delete;

    // Expects no handle to be held, as on a new object or after close(); claim() would overwrite
    // it.
    Outcome open(const std::optional<Location>& preferred);
    std::string route() const { return m_location ? routeOf(*m_location) : std::string(); }

    IoResult write(std::span<const std::uint8_t> command,
                   std::chrono::milliseconds timeout) override
    {
        // libusb does not write to an OUT transfer's buffer.
        return transfer(m_endpoints.out, const_cast<std::uint8_t*>(command.data()),
                        command.size(), timeout);
    }
    IoResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override
    {
        return transfer(m_endpoints.in, buffer.data(), buffer.size(), timeout);
    }
    IoResult reopen() override;

private:
    IoResult transfer(unsigned char endpoint, std::uint8_t* data, std::size_t size,
                      std::chrono::milliseconds timeout);
    void close();

    Context m_context;
    Ids m_ids;
    libusb_device_handle* m_handle = nullptr;
    Endpoints m_endpoints;
    std::optional<Location> m_location;
};

Outcome UsbTransport::open(const std::optional<Location>& preferred)
{
    // Has to live until claim() has opened the device, because `device` is borrowed from it.
    const DeviceList list(m_context.get());
    libusb_device* device = pick(list.all(), m_ids, preferred);
    if (!device)
        return {OpenFailure::NotFound, 0};
    // Stored before the steps that can fail, so route() can name a device that was found but not
    // opened. reopen() passes m_location itself as `preferred`, which therefore must not be read
    // from here on.
    m_location = locationOf(device);
    int error = 0;
    const auto pair = bulkPair(device, error);
    // Tested before `pair`, which is empty in both cases: with an error the descriptors were
    // unreadable, without one there is no bulk pair.
    if (error != 0)
        return {failureOf(error), error};
    if (!pair)
        return {OpenFailure::NotOurs, 0};
    m_endpoints = *pair;
    error = claim(device, m_handle);
    if (error != 0)
        return {failureOf(error), error};
    return {};
}

void UsbTransport::close()
{
    if (!m_handle)
        return;
    // With auto-detach on, releasing hands the interface back to the kernel's driver.
    libusb_release_interface(m_handle, interfaceNumber);
    libusb_close(m_handle);
    m_handle = nullptr;
}

IoResult UsbTransport::reopen()
{
    // Our own claim would otherwise make the new one fail as busy. If opening fails, the handle
    // stays null and m_location is kept, so a later call can try again.
    close();
    const Outcome outcome = open(m_location);
    return reopenResult(outcome.failure, outcome.code);
}

IoResult UsbTransport::transfer(unsigned char endpoint, std::uint8_t* data, std::size_t size,
                                std::chrono::milliseconds timeout)
{
    // The state after a failed reopen(): transfers report a disconnect and do not reach libusb.
    if (!m_handle)
        return {IoStatus::Disconnected, 0, LIBUSB_ERROR_NO_DEVICE};
    int transferred = 0;
    const int error = libusb_bulk_transfer(m_handle, endpoint, data, static_cast<int>(size),
                                           &transferred, transferTimeout(timeout));
    return ioResult(error, transferred);
}

} // namespace

OpenResult openFirstUsb(std::uint16_t vendorId, std::uint16_t productId)
{
    OpenResult result;
    libusb_context* context = nullptr;
    if (const int error = libusb_init(&context); error != 0) {
        // No usbfs: this system has no USB device to find.
        result.failure = OpenFailure::NotFound;
        result.code = error;
        return result;
    }
    // The context is owned from here on, so the later return needs no cleanup of its own.
    auto transport = std::make_unique<UsbTransport>(Context(context), Ids{vendorId, productId});
    const Outcome outcome = transport->open(std::nullopt);
    result.failure = outcome.failure;
    result.code = outcome.code;
    // Filled in on failure too, so the caller can tell which device was meant; empty when none was
    // found.
    result.instrument.route = transport->route();
    // Handed over only when open; otherwise the transport is destroyed on return, and the context
    // with it.
    if (outcome.failure == OpenFailure::None)
        result.instrument.transport = std::move(transport);
    return result;
}

} // namespace instrument::usb
