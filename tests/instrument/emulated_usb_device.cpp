// SPDX-License-Identifier: GPL-3.0-or-later
#include "emulated_usb_device.h"

#include "emulated_hds.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <umockdev.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace instrument::emulated {

namespace {

using Clock = std::chrono::steady_clock;

// Plays an oscilloscope on an emulated USB bus by answering the usbfs ioctls a client makes on the
// device node. An OUT transfer carries a command, whose answer is queued as a reply with a time
// from which it may go out; IN transfers wait in a second queue and are filled from the replies in
// order. Finished transfers of both directions go to a third queue, from which the client reaps
// them. One mutex guards this state, as ioctls and the owner's calls both reach it. Replies have
// no timer: they move when a client submits an IN transfer or reaps.
constexpr std::size_t packet = 64;
// Has to agree with the N: and DEVNAME lines of the description, as sysPath has to with its P:
// line; the ioctl handler and the removal find the device by these paths.
constexpr const char* node = "/dev/bus/usb/001/002";
constexpr const char* sysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4";

// The HDS272S's descriptors: USB 2.00 at full speed, class per interface, one configuration;
// interface 0 of class 5 (with a HID-shaped extra descriptor) and a bulk pair, EP 0x81 IN and
// EP 0x01 OUT, 64 bytes each; all three strings "oscilloscope".
constexpr const char* description =
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-4\n"
    "N: bus/usb/001/002\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_device\n"
    "E: DRIVER=usb\n"
    "E: BUSNUM=001\n"
    "E: DEVNUM=002\n"
    "E: DEVNAME=/dev/bus/usb/001/002\n"
    "E: PRODUCT=5345/1234/100\n"
    "A: busnum=1\\n\n"
    "A: devnum=2\\n\n"
    "A: devpath=4\\n\n"
    "A: idVendor=5345\\n\n"
    "A: idProduct=1234\\n\n"
    "A: bcdDevice=0100\\n\n"
    "A: bDeviceClass=00\\n\n"
    "A: bNumConfigurations=1\\n\n"
    "A: bConfigurationValue=1\\n\n"
    "A: bMaxPacketSize0=64\\n\n"
    "A: speed=12\\n\n"
    "A: version= 2.00\\n\n"
    "A: manufacturer=oscilloscope\\n\n"
    "A: product=oscilloscope\\n\n"
    "A: serial=oscilloscope\\n\n"
    "H: descriptors="
    "120100020000004045533412000101020301" // device
    "090229000101008032"                   // configuration: 41 bytes in all, 100 mA
    "090400000205000000"                   // interface 0: class 5, two endpoints
    "092111010001225f00"                   // HID-shaped extra descriptor
    "07058102400020"                       // EP 0x81 bulk IN, 64 bytes
    "07050102400020\n";                    // EP 0x01 bulk OUT, 64 bytes

std::string lower(std::string_view text)
{
    std::string out(text);
    // The parameter is unsigned char because tolower() is undefined for negative values, which a
    // plain char can hold.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Brings a measurement item to the capitals in which measurementReply() lists it.
std::string upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// Puts the payload length in front, lowest byte first and not counting its own four bytes. 600
// bytes are 0x258, so the wire starts 58 02 00 00 and is 604 bytes long.
std::vector<std::uint8_t> framed(const std::vector<std::uint8_t>& payload)
{
    const auto n = static_cast<std::uint32_t>(payload.size());
    std::vector<std::uint8_t> wire(4 + payload.size());
    for (std::size_t i = 0; i < 4; ++i)
        wire[i] = static_cast<std::uint8_t>(n >> (8 * i));
    std::copy(payload.begin(), payload.end(), wire.begin() + 4);
    return wire;
}

// Text answers carry no length; the newline marks their end.
std::vector<std::uint8_t> line(std::string_view text)
{
    std::vector<std::uint8_t> wire(text.begin(), text.end());
    wire.push_back('\n');
    return wire;
}

/// The instrument's answer to a command as it is written on the wire, our own spellings
/// (case-insensitive, as the firmware takes them); nothing for an unknown one.
std::optional<std::vector<std::uint8_t>> answer(std::string_view command, bool notOurs)
{
    const std::string key = lower(command);
    if (key == "*idn?")
        return line(notOurs ? otherIdentity : identity);
    // Identity and model key are the two answers that notOurs changes; waveforms and measurements
    // stay the same.
    if (key == ":model?")
        return line(notOurs ? otherModelKey : modelKey);
    if (key == ":data:wave:screen:head?")
        return framed({head.begin(), head.end()});
    if (key == ":data:wave:screen:ch1?")
        return framed(screen(1));
    if (key == ":data:wave:screen:ch2?")
        return framed(screen(2));
    for (int channel : {1, 2}) {
        const std::string prefix = ":meas:ch" + std::to_string(channel) + ":";
        if (key.starts_with(prefix) && key.ends_with('?')) {
            // Takes the part between prefix and question mark: ":meas:ch1:frequency?" has 20
            // characters and the prefix 10, so 20 - 10 - 1 = 9 leaves "frequency". The prefix ends
            // in a colon and the key in a question mark, so the length cannot drop below zero.
            const auto item = upper(key.substr(prefix.size(), key.size() - prefix.size() - 1));
            if (const auto reply = measurementReply(channel, item); !reply.empty())
                return line(reply);
        }
    }
    return std::nullopt;
}

// An answer on its way to the client. It may be spread over several IN transfers; sent counts the
// bytes already handed out.
struct Reply
{
    std::vector<std::uint8_t> bytes;
    Clock::time_point ready;
    // The largest size_t lies beyond any reply's end, so by default nothing is held back.
    std::size_t holdAfter = static_cast<std::size_t>(-1);
    std::size_t sent = 0;
};

// A transfer the client has submitted. Copying it does not touch the reference count: the one
// reference travels with the entry from queue to queue and is released where the entry is finally
// dropped.
struct Urb
{
    UMockdevIoctlData* data; // one reference held
    UMockdevIoctlClient* client;
    bool partial = false;    // holds bytes of a reply that stopped

    usbdevfs_urb& urb() const { return *reinterpret_cast<usbdevfs_urb*>(data->data); }
};

} // namespace

// All that the ioctl handler and the owner share. handle() and forget() take the mutex themselves;
// the other member functions run with it already held and must not lock it again, since std::mutex
// is not recursive.
struct EmulatedUsbDevice::State
{
    Behaviour behaviour;
    UMockdevTestbed* testbed = nullptr;
    UMockdevIoctlBase* handler = nullptr;

    mutable std::mutex mutex;
    std::deque<Urb> waiting;   // IN transfers the device has not filled yet
    std::deque<Urb> completed; // for REAPURB
    std::deque<Reply> replies;
    UMockdevIoctlClient* claimant = nullptr;
    bool driverBound = true;
    bool gone = false;
    // Counts commands that got a reply, not those met with silence.
    int answered = 0;
    std::size_t holdNext = static_cast<std::size_t>(-1);
    // Kept as received, line ends included.
    std::vector<std::string> commands;
    std::vector<std::size_t> inSizes;

    void complete(std::deque<Urb>::iterator urb, int status);
    void deliver();
    bool fill(Urb& urb, Reply& reply);
    void command(const usbdevfs_urb& urb);
    void leaveBus();
    long submit(UMockdevIoctlData* argument, UMockdevIoctlClient* client);
    long reap(UMockdevIoctlData* argument, UMockdevIoctlClient* client);
    long discard(UMockdevIoctlData* argument, UMockdevIoctlClient* client);
    long claim(UMockdevIoctlData* argument, UMockdevIoctlClient* client, bool detach);
    long getDriver(UMockdevIoctlData* argument);
    long driverIoctl(UMockdevIoctlData* argument);
    std::optional<long> handle(unsigned long request, UMockdevIoctlData* argument,
                               UMockdevIoctlClient* client);
    void forget(UMockdevIoctlClient* client);
};

namespace {

using State = EmulatedUsbDevice::State;

// ioctl results: 0 or a negative errno, completed as umockdev wants them.
void finish(UMockdevIoctlClient* client, long result)
{
    // The results follow the kernel's habit: -ENODEV reaches the client as a return value of -1
    // with errno ENODEV.
    if (result < 0)
        umockdev_ioctl_client_complete(client, -1, static_cast<int>(-result));
    else
        umockdev_ioctl_client_complete(client, result, 0);
}

// Fetches the structure the ioctl argument points to. The pointer returned lies inside data, so it
// is valid until the caller releases data, which it must do once. On failure both are null and
// there is nothing to release.
template <typename T>
T* resolved(UMockdevIoctlData* argument, UMockdevIoctlData*& data)
{
    data = umockdev_ioctl_data_resolve(argument, 0, sizeof(T), nullptr);
    return data ? reinterpret_cast<T*>(data->data) : nullptr;
}

// Passes a request to the state and completes it after handle() has given up the lock. FALSE means
// the request is not one of ours.
gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    auto& state = *static_cast<State*>(self);
    const auto result = state.handle(umockdev_ioctl_client_get_request(client),
                                     umockdev_ioctl_client_get_arg(client), client);
    if (!result)
        return FALSE;
    finish(client, *result);
    return TRUE;
}

void onVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self)
{
    static_cast<State*>(self)->forget(client);
}

// One-shot idle callback: G_SOURCE_REMOVE keeps the main loop from calling it again.
gboolean removeFromBus(gpointer self)
{
    auto& state = *static_cast<State*>(self);
    umockdev_testbed_remove_device(state.testbed, sysPath);
    return G_SOURCE_REMOVE;
}

} // namespace

std::optional<long> State::handle(unsigned long request, UMockdevIoctlData* argument,
                                  UMockdevIoctlClient* client)
{
    std::lock_guard lock(mutex);
    // An unplugged device answers -ENODEV, except that a client may still cancel its transfers and
    // release the interface while it cleans up.
    if (gone && request != USBDEVFS_DISCARDURB && request != USBDEVFS_RELEASEINTERFACE)
        return -ENODEV;
    switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* data = nullptr;
        if (auto* caps = resolved<std::uint32_t>(argument, data)) {
            *caps = USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION |
                    USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
            g_object_unref(data);
        }
        return 0;
    }
    case USBDEVFS_SUBMITURB:
        return submit(argument, client);
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
        return reap(argument, client);
    case USBDEVFS_DISCARDURB:
        return discard(argument, client);
    case USBDEVFS_CLAIMINTERFACE:
        return claim(argument, client, false);
    case USBDEVFS_DISCONNECT_CLAIM:
        return claim(argument, client, true);
    case USBDEVFS_RELEASEINTERFACE:
        // Only the client that holds the interface can give it up.
        if (claimant != client)
            return -EINVAL;
        claimant = nullptr;
        return 0;
    case USBDEVFS_GETDRIVER:
        return getDriver(argument);
    case USBDEVFS_IOCTL:
        return driverIoctl(argument);
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESETEP:
    case USBDEVFS_RESET:
        // Accepted without effect: replies and waiting transfers stay as they are.
        return 0;
    default:
        return std::nullopt;
    }
}

long State::claim(UMockdevIoctlData* argument, UMockdevIoctlClient* client, bool detach)
{
    // Both forms start with the interface number.
    UMockdevIoctlData* data = nullptr;
    const auto* interface = resolved<unsigned int>(argument, data);
    // The number is copied out before data is released. An unreadable argument counts as interface
    // 1, which does not exist here and is refused below.
    const unsigned int number = interface ? *interface : 1;
    if (data)
        g_object_unref(data);
    if (number != 0)
        return -EINVAL;
    // The holder itself may claim again; any other client finds the interface busy.
    if (behaviour.heldElsewhere || (claimant && claimant != client))
        return -EBUSY;
    // Without DISCONNECT_CLAIM a bound driver keeps the interface, as in the kernel.
    if (driverBound && !detach)
        return -EBUSY;
    driverBound = false;
    claimant = client;
    return 0;
}

long State::getDriver(UMockdevIoctlData* argument)
{
    UMockdevIoctlData* data = nullptr;
    auto* query = resolved<usbdevfs_getdriver>(argument, data);
    if (!query)
        return -EFAULT;
    // An interface held by another program shows "usbfs" as its driver, the name the kernel uses
    // for claims made through the device node.
    const char* driver = behaviour.heldElsewhere ? "usbfs"
                         : driverBound           ? "usb_serial_simple"
                                                 : nullptr;
    if (driver)
        std::snprintf(query->driver, sizeof query->driver, "%s", driver);
    g_object_unref(data);
    return driver ? 0 : -ENODATA;
}

long State::driverIoctl(UMockdevIoctlData* argument)
{
    UMockdevIoctlData* data = nullptr;
    const auto* call = resolved<usbdevfs_ioctl>(argument, data);
    if (!call)
        return -EFAULT;
    // Copied first, because call points into the data released on the next line.
    const auto code = static_cast<unsigned long>(call->ioctl_code);
    g_object_unref(data);
    if (code == USBDEVFS_DISCONNECT) {
        if (!driverBound)
            return -ENODATA;
        driverBound = false;
        return 0;
    }
    if (code == USBDEVFS_CONNECT) {
        // The kernel binds its driver again once nobody holds the interface.
        if (!claimant && !behaviour.heldElsewhere)
            driverBound = true;
        // Succeeds even when the driver stays off, so a client has to release the interface before
        // this call to get the driver back.
        return 0;
    }
    return -ENOTTY;
}

// Takes over one transfer. Once queued, the entry owns the reference to data; each path that
// refuses the transfer releases it instead.
long State::submit(UMockdevIoctlData* argument, UMockdevIoctlClient* client)
{
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(argument, 0, sizeof(usbdevfs_urb), nullptr);
    if (!data)
        return -EFAULT;
    Urb urb{data, client};
    usbdevfs_urb& u = urb.urb();
    // Resolving the buffer makes u.buffer usable in this process; command() reads from it and
    // fill() writes to it.
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
        data, G_STRUCT_OFFSET(usbdevfs_urb, buffer), static_cast<gsize>(u.buffer_length), nullptr);
    if (buffer)
        g_object_unref(buffer); // the URB's data keeps it
    const bool bulk = u.type == USBDEVFS_URB_TYPE_BULK;
    if (!buffer || !bulk || (u.endpoint != 0x81 && u.endpoint != 0x01)) {
        g_object_unref(data);
        return bulk ? -ENOENT : -EINVAL;
    }
    if (u.endpoint == 0x01) {
        // A negative limit means never. With 2, two commands are answered and the next one finds
        // answered at 2: it is not recorded, and its transfer fails with -ENODEV.
        if (behaviour.unplugAfter >= 0 && answered >= behaviour.unplugAfter) {
            g_object_unref(data);
            leaveBus();
            return -ENODEV;
        }
        command(u);
        u.actual_length = u.buffer_length;
        u.status = 0;
        // An OUT transfer is finished at once, whatever the delay; that applies to the reply
        // alone.
        completed.push_back(urb);
        return 0;
    }
    inSizes.push_back(static_cast<std::size_t>(u.buffer_length));
    waiting.push_back(urb);
    // A reply may have been ready before this transfer came, so it is tried straight away.
    deliver();
    return 0;
}

// Treats the whole transfer as one command and queues its answer. The text is recorded before
// anything else, so silent and unknown commands show up in commands() too.
void State::command(const usbdevfs_urb& urb)
{
    std::string text(static_cast<const char*>(urb.buffer), static_cast<std::size_t>(urb.buffer_length));
    commands.push_back(text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (behaviour.silent)
        return;
    auto bytes = answer(text, behaviour.notOurs);
    if (!bytes)
        return;
    ++answered;
    replies.push_back({std::move(*bytes), Clock::now() + behaviour.delay, holdNext});
    // A hold is used up by the first command that gets a reply.
    holdNext = static_cast<std::size_t>(-1);
}

// Pairs the oldest waiting transfer with the oldest reply until one side runs out. A front reply
// that is not yet due also blocks those behind it, so answers keep the order of their commands.
// The 604 bytes of a framed screen fill a 512-byte transfer and put the last 92 into the next.
void State::deliver()
{
    const auto now = Clock::now();
    while (!waiting.empty() && !replies.empty() && replies.front().ready <= now) {
        if (!fill(waiting.front(), replies.front()))
            return;
        if (replies.front().sent == replies.front().bytes.size())
            replies.pop_front();
    }
}

// Moves reply bytes into the URB as full packets and a short last one would. Returns whether
// the URB completed; one left waiting holds what came before the reply stopped.
bool State::fill(Urb& urb, Reply& reply)
{
    // A transfer stuck on a stopped reply stays that way until the client discards it.
    if (urb.partial)
        return false;
    usbdevfs_urb& u = urb.urb();
    const auto size = static_cast<std::size_t>(u.buffer_length);
    const std::size_t left = reply.bytes.size() - reply.sent;
    // A 100-byte buffer with 604 bytes left ends here, as 100 is no multiple of 64; with 80 bytes
    // left it would take them all. Marking the reply as fully sent makes deliver() drop it.
    if (size % packet != 0 && left > size) {
        // A packet that does not fit: the host controller reports babble, the data are lost.
        reply.sent = reply.bytes.size();
        complete(waiting.begin(), -EOVERFLOW);
        return true;
    }
    const std::size_t until = std::min(reply.bytes.size(), reply.holdAfter);
    // The inner min keeps the unsigned difference from wrapping below zero. For a 604-byte reply
    // held after 100 and a 512-byte buffer this gives 100.
    const std::size_t n = std::min({size, left, until - std::min(until, reply.sent)});
    std::memcpy(u.buffer, reply.bytes.data() + reply.sent, n);
    u.actual_length = static_cast<int>(n);
    reply.sent += n;
    // Short of its size and at the hold point, the transfer must not complete, as a short transfer
    // would look like the end of the reply. With a hold at 512 the first 512-byte transfer
    // completes full, and the next one stops here with no bytes.
    if (n < size && reply.sent == until && until < reply.bytes.size()) {
        urb.partial = true;
        return false;
    }
    // The transfer being filled is the front of waiting, which is what deliver() passes in. It is
    // erased by this call, so urb and u must not be used afterwards.
    complete(waiting.begin(), 0);
    return true;
}

void State::complete(std::deque<Urb>::iterator urb, int status)
{
    urb->urb().status = status;
    // Copied over before the erase, which invalidates the iterator; the reference moves with the
    // copy.
    completed.push_back(*urb);
    waiting.erase(urb);
}

long State::reap(UMockdevIoctlData* argument, UMockdevIoctlClient* client)
{
    // This is where a delayed reply goes out: at the first reap after its ready time.
    deliver();
    const auto mine = std::find_if(completed.begin(), completed.end(),
                                   [&](const Urb& urb) { return urb.client == client; });
    // Finished transfers of other clients do not count; with none of its own the client is told to
    // try again.
    if (mine == completed.end())
        return -EAGAIN;
    UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(argument, 0, sizeof(void*), nullptr);
    if (!pointer)
        return -EFAULT;
    // Gives the client the address of its own URB, by which it recognises the transfer. Our
    // reference is dropped only after that; if the argument cannot be read, the transfer stays
    // queued for another reap.
    umockdev_ioctl_data_set_ptr(pointer, 0, mine->data);
    g_object_unref(pointer);
    g_object_unref(mine->data);
    completed.erase(mine);
    return 0;
}

long State::discard(UMockdevIoctlData* argument, UMockdevIoctlClient* client)
{
    // The argument is the URB's address in the client.
    const auto address = *reinterpret_cast<const gulong*>(argument->data);
    // Looks among the waiting transfers only. One that has already finished gives -EINVAL and is
    // reaped with its own result.
    const auto urb = std::find_if(waiting.begin(), waiting.end(), [&](const Urb& u) {
        return u.client == client && u.data->client_addr == address;
    });
    if (urb == waiting.end())
        return -EINVAL;
    // A partial transfer is at the front of its queue, so the front reply is the one that stopped.
    // Without a partial one the replies stay, and a late answer goes to the next IN transfer.
    if (urb->partial && !replies.empty())
        replies.pop_front(); // the rest of a stopped reply never comes
    // Cancelled URBs are reaped with -ENOENT and what they got so far.
    complete(urb, -ENOENT);
    return 0;
}

void State::leaveBus()
{
    // Takes effect for the next ioctl, while the device node disappears only when the main loop
    // gets to run. As handle() then turns submissions away, the removal is not queued twice.
    gone = true;
    // sysfs changes on the testbed's own thread; the owner's main loop runs it.
    g_idle_add(removeFromBus, this);
}

void State::forget(UMockdevIoctlClient* client)
{
    std::lock_guard lock(mutex);
    for (auto* list : {&waiting, &completed})
        std::erase_if(*list, [&](const Urb& urb) {
            if (urb.client != client)
                return false;
            // The client will not reap these any more, so their references are released here.
            g_object_unref(urb.data);
            return true;
        });
    if (claimant == client)
        claimant = nullptr; // closing the node releases the interface
}

EmulatedUsbDevice::EmulatedUsbDevice(Behaviour behaviour) : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    state.behaviour = behaviour;
    // An interface held by another program has no kernel driver on it.
    state.driverBound = behaviour.driverBound && !behaviour.heldElsewhere;
    state.testbed = umockdev_testbed_new();
    state.handler = UMOCKDEV_IOCTL_BASE(g_object_new(UMOCKDEV_TYPE_IOCTL_BASE, nullptr));
    // The callbacks keep this address. The state is allocated on its own, so it stays put for the
    // device's lifetime.
    g_signal_connect(state.handler, "handle-ioctl", G_CALLBACK(onIoctl), &state);
    g_signal_connect(state.handler, "client-vanished", G_CALLBACK(onVanished), &state);
    // Attached first, so that the node is served as soon as the device appears.
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(state.testbed, node, state.handler, &error) ||
        !umockdev_testbed_add_from_string(state.testbed, description, &error)) {
        // The text is copied before the error that owns it is freed.
        const std::string message = error ? error->message : "umockdev";
        g_clear_error(&error);
        throw std::runtime_error("emulated device: " + message);
    }
    // The node exists only once the device has been added, and its real path lies under the
    // testbed's root directory.
    if (behaviour.noPermission) {
        gchar* root = umockdev_testbed_get_root_dir(state.testbed);
        ::chmod((std::string(root) + node).c_str(), 0);
        g_free(root);
    }
}

EmulatedUsbDevice::~EmulatedUsbDevice()
{
    State& state = *m_state;
    // A removal still queued would run on a destroyed state, so it is cancelled before anything is
    // released.
    g_idle_remove_by_data(&state);
    g_object_unref(state.testbed);
    g_object_unref(state.handler);
    for (auto* list : {&state.waiting, &state.completed})
        for (const Urb& urb : *list)
            g_object_unref(urb.data);
}

void EmulatedUsbDevice::unplug()
{
    {
        // The lock covers just the flag. Ioctls that arrive during the removal can take it and get
        // -ENODEV.
        std::lock_guard lock(m_state->mutex);
        m_state->gone = true;
    }
    umockdev_testbed_remove_device(m_state->testbed, sysPath);
}

// Counts bytes on the wire, so 4 lets just the length of a framed reply through. It applies to the
// next reply to be queued, not to one already waiting, and a value at or past the reply's end
// holds nothing back.
void EmulatedUsbDevice::holdNextReplyAfter(std::size_t bytes)
{
    std::lock_guard lock(m_state->mutex);
    m_state->holdNext = bytes;
}

bool EmulatedUsbDevice::driverBound() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->driverBound;
}

// Tells of clients of this device; with heldElsewhere it stays false although claims are refused
// as busy.
bool EmulatedUsbDevice::claimed() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->claimant != nullptr;
}

// Returns a copy made under the lock, so the caller can read it while further commands arrive.
std::vector<std::string> EmulatedUsbDevice::commands() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->commands;
}

// Sizes the client asked for, not the bytes it received, in order of submission.
std::vector<std::size_t> EmulatedUsbDevice::inRequestSizes() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->inSizes;
}

} // namespace instrument::emulated
