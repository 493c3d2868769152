// SPDX-License-Identifier: GPL-3.0-or-later
// The libusb backend against an emulated HDS242 (umockdev): runs under umockdev-wrapper.
#include "emulated_hds.h"
#include "emulated_usb_device.h"

#include "instrument/device.h"
#include "instrument/head.h"
#include "instrument/screen.h"
#include "instrument/session.h"
#include "instrument/usb_transport.h"

#include <gtest/gtest.h>
#include <libusb.h>
#include <umockdev.h>

#include <string>
#include <vector>

using namespace instrument;
using namespace std::chrono_literals;
using emulated::Behaviour;
using emulated::EmulatedUsbDevice;

namespace {

// The view of a string literal ends before its terminating zero, so a command goes out with its
// newline and no extra byte.
std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

// EXPECT is used because gtest's ASSERT macros return without a value and so need a void function.
// A failed open is therefore recorded but execution goes on, and the pointer returned may be
// empty: callers that dereference it check it with ASSERT_TRUE first. The result is taken by value
// so that the transport can be moved out of it.
std::unique_ptr<Transport> openOrFail(OpenResult result)
{
    EXPECT_EQ(result.failure, OpenFailure::None) << "code " << result.code;
    return std::move(result.instrument.transport);
}

TEST(UsbTransport, OpensByItsIdsAtItsPort)
{
    EmulatedUsbDevice device;
    // Each of the two failing searches is one off in a single id, 0x1235 for the product and then
    // 0x5346 for the vendor, so matching on just one of them would be caught here.
    EXPECT_EQ(usb::openFirstUsb(0x5345, 0x1235).failure, OpenFailure::NotFound);
    EXPECT_EQ(usb::openFirstUsb(0x5346, 0x1234).failure, OpenFailure::NotFound);
    EXPECT_FALSE(device.claimed());

    OpenResult result = usb::openFirstUsb();
    ASSERT_EQ(result.failure, OpenFailure::None);
    EXPECT_EQ(result.instrument.route, "usb 1-4");
    EXPECT_TRUE(result.instrument.transport);
    // The claim lasts as long as the transport inside result, which is still in scope here.
    EXPECT_TRUE(device.claimed());
}

TEST(UsbTransport, TakesTheInterfaceFromTheKernelDriverAndGivesItBack)
{
    // Declared before the transport so that it is destroyed after it: the interface is given back
    // while the emulated device still exists.
    EmulatedUsbDevice device;
    {
        // Plain libusb first: the bound driver keeps the interface from a claim without
        // detaching, which is why the backend claims with auto-detach.
        libusb_context* context = nullptr;
        ASSERT_EQ(libusb_init(&context), 0);
        libusb_device_handle* handle = libusb_open_device_with_vid_pid(context, 0x5345, 0x1234);
        ASSERT_NE(handle, nullptr);
        // libusb answers 1 for a bound driver, 0 for none and a negative code on error, so
        // comparing with 1 also rules out an error.
        EXPECT_EQ(libusb_kernel_driver_active(handle, 0), 1);
        EXPECT_EQ(libusb_claim_interface(handle, 0), LIBUSB_ERROR_BUSY);
        libusb_close(handle);
        libusb_exit(context);
    }
    // The refused claim must have left the driver bound, otherwise the next block would have
    // nothing to detach and would prove nothing.
    ASSERT_TRUE(device.driverBound());
    {
        // The inner scope destroys the transport at its closing brace, and that destruction is
        // what releases the interface and binds the driver again for the checks below.
        auto transport = openOrFail(usb::openFirstUsb());
        EXPECT_FALSE(device.driverBound());
        EXPECT_TRUE(device.claimed());
    }
    EXPECT_FALSE(device.claimed());
    EXPECT_TRUE(device.driverBound());
}

TEST(UsbTransport, AnotherHolderIsBusy)
{
    EmulatedUsbDevice device({.heldElsewhere = true});
    const OpenResult result = usb::openFirstUsb();
    EXPECT_EQ(result.failure, OpenFailure::Busy);
    EXPECT_EQ(result.code, LIBUSB_ERROR_BUSY);
    // The route is filled in even though the open failed, so a caller can still say which device
    // is busy.
    EXPECT_EQ(result.instrument.route, "usb 1-4");
    EXPECT_FALSE(result.instrument.transport);
}

TEST(UsbTransport, ReadsAFrameOverTheDescriptorsEndpoints)
{
    // The emulated device takes bulk transfers on 0x81 and 0x01 only, so a frame that
    // arrives proves the endpoints were looked up; its values follow from emulated_hds.h by
    // volts = (count - OFFSET) * SCALE * PROBE / 25, worked out by hand here.
    EmulatedUsbDevice device;
    auto transport = openOrFail(usb::openFirstUsb());
    ASSERT_TRUE(transport);
    Session session(*transport);
    const Reply head = session.query(Command::ScreenHead);
    const Reply ch1 = session.query(Command::ScreenCh1);
    const Reply ch2 = session.query(Command::ScreenCh2);
    // Stops here if a reply is incomplete, since the parsing and decoding below work on these
    // bytes.
    ASSERT_TRUE(head.ok() && ch1.ok() && ch2.ok());
    EXPECT_EQ(ch1.bytes.size(), 600u);
    const HeadResult parsed = parseScreenHead(head.bytes);
    ASSERT_EQ(parsed.error, HeadError::None);

    const ScreenResult one = decodeScreen(parsed.head, 1, ch1.bytes);
    const ScreenResult two = decodeScreen(parsed.head, 2, ch2.bytes);
    ASSERT_EQ(one.error, ScreenError::None);
    ASSERT_EQ(two.error, ScreenError::None);
    // Channel 2 needs one value because its maximum and minimum agree in the columns checked;
    // channel 1 has two.
    struct Column
    {
        int c;
        double time, ch1Max, ch1Min, ch2;
    };
    // Columns are 20 us apart and column 150 is time zero: column 24 lies at (24 - 150) * 20 us =
    // -2.52 ms. That column also holds both levels of channel 1, 2.0 and -2.0, so swapped or
    // merged extremes would show there.
    const Column expected[] = {
        {0, -3.0e-3, 2.0, 2.0, 2.0},       {24, -2.52e-3, 2.0, -2.0, 1.04},
        {30, -2.4e-3, -2.0, -2.0, 0.8},    {75, -1.5e-3, -2.0, -2.0, 1.0},
        {150, 0.0, 2.0, 2.0, 0.0},
    };
    for (const Column& e : expected) {
        SCOPED_TRACE(e.c);
        const auto c = static_cast<std::size_t>(e.c);
        EXPECT_NEAR(one.frame.times[c], e.time, 1e-12);
        EXPECT_NEAR(one.frame.maxVolts[c], e.ch1Max, 1e-9);
        EXPECT_NEAR(one.frame.minVolts[c], e.ch1Min, 1e-9);
        EXPECT_NEAR(two.frame.maxVolts[c], e.ch2, 1e-9);
        EXPECT_NEAR(two.frame.minVolts[c], e.ch2, 1e-9);
    }
    // Comparing the whole list also shows that no query was repeated or added, and that they went
    // out in this order.
    EXPECT_EQ(device.commands(),
              (std::vector<std::string>{":DATa:WAVe:SCReen:HEAD?\n", ":DATa:WAVe:SCReen:CH1?\n",
                                        ":DATa:WAVe:SCReen:CH2?\n"}));
}

TEST(UsbTransport, ReadsInWholePackets)
{
    EmulatedUsbDevice device;
    auto transport = openOrFail(usb::openFirstUsb());
    ASSERT_TRUE(transport);
    Session session(*transport);
    ASSERT_TRUE(session.query(Command::Identify).ok());
    ASSERT_TRUE(session.query(Command::ScreenCh1).ok());
    const auto sizes = device.inRequestSizes();
    // With no recorded reads the loop below would pass without checking anything.
    ASSERT_FALSE(sizes.empty());
    for (std::size_t size : sizes)
        EXPECT_EQ(size % 64, 0u) << size;

    // What a smaller buffer does to a longer reply: the packet does not fit.
    const auto query = bytesOf(":DATa:WAVe:SCReen:CH1?\n");
    // Written straight to the transport because a Session picks its own read sizes, and this step
    // needs a 60-byte buffer against a 64-byte packet.
    ASSERT_EQ(transport->write(query, 1s).status, IoStatus::Data);
    std::vector<std::uint8_t> odd(60);
    const IoResult got = transport->read(odd, 1s);
    EXPECT_EQ(got.status, IoStatus::Error);
    EXPECT_EQ(got.code, LIBUSB_ERROR_OVERFLOW);
}

TEST(UsbTransport, AnUnansweredQueryEndsByItsTimeout)
{
    // The silent device still accepts writes, so the write below succeeds and it is the read that
    // runs out of time.
    EmulatedUsbDevice device({.silent = true});
    auto transport = openOrFail(usb::openFirstUsb());
    ASSERT_TRUE(transport);
    std::vector<std::uint8_t> buffer(64);
    ASSERT_EQ(transport->write(bytesOf("*IDN?\n"), 1s).status, IoStatus::Data);
    // 0 would be "forever" to libusb: it must come back as a timeout of its own.
    EXPECT_EQ(transport->read(buffer, 0ms).status, IoStatus::Timeout);
    EXPECT_EQ(transport->read(buffer, 30ms).status, IoStatus::Timeout);

    Session session(*transport);
    const auto started = Session::Clock::now();
    const Reply reply = session.query(Command::Identify);
    EXPECT_EQ(reply.status, QueryStatus::Timeout);
    // The clock is read before the query, so the elapsed time covers the whole wait; a shorter one
    // would mean the session gave up before the command's own timeout.
    EXPECT_GE(Session::Clock::now() - started, commandInfo(Command::Identify).timeout);
    // A timeout leaves the link Desynchronised, unlike the lost device in the unplugging test,
    // which leads to MustReopen.
    EXPECT_EQ(session.state(), LinkState::Desynchronised);
}

TEST(UsbTransport, KeepsWhatArrivedBeforeATimeout)
{
    EmulatedUsbDevice device;
    auto transport = openOrFail(usb::openFirstUsb());
    ASSERT_TRUE(transport);
    // 128 bytes are two full 64-byte packets. No short packet ends the transfer, so the read
    // below, with room for the whole 604-byte reply, ends by its timeout.
    device.holdNextReplyAfter(128);
    ASSERT_EQ(transport->write(bytesOf(":DATa:WAVe:SCReen:CH1?\n"), 1s).status, IoStatus::Data);
    std::vector<std::uint8_t> buffer(640);
    const IoResult got = transport->read(buffer, 200ms);
    // A timeout with bytes already received counts as Data, so the caller has to look at count to
    // see that the reply is partial.
    EXPECT_EQ(got.status, IoStatus::Data);
    EXPECT_EQ(got.count, 128u);
    // The 4-byte header says 600.
    EXPECT_EQ(buffer[0] | buffer[1] << 8, 600);
    // The bytes handed over before are not delivered again: with nothing new, the same read is a
    // plain Timeout.
    EXPECT_EQ(transport->read(buffer, 30ms).status, IoStatus::Timeout);
}

TEST(UsbTransport, UnpluggingDisconnectsAndReopeningFindsNothing)
{
    EmulatedUsbDevice device;
    auto transport = openOrFail(usb::openFirstUsb());
    ASSERT_TRUE(transport);
    Session session(*transport);
    // A working query first, so that the failures after it can be put down to the unplugging.
    ASSERT_TRUE(session.query(Command::Identify).ok());

    device.unplug();
    // This write bypasses the session, which learns of the loss from its own query below.
    EXPECT_EQ(transport->write(bytesOf("*IDN?\n"), 1s).status, IoStatus::Disconnected);
    const Reply reply = session.query(Command::Identify);
    EXPECT_EQ(reply.status, QueryStatus::Disconnected);
    EXPECT_EQ(session.state(), LinkState::MustReopen);
    // Recovery with the device gone moves the state on from MustReopen to MustReplug.
    EXPECT_EQ(session.recover(), LinkState::MustReplug);
    const IoResult reopened = transport->reopen();
    EXPECT_EQ(reopened.status, IoStatus::Disconnected) << reopened.code;
}

TEST(UsbTransport, ReopensTheSameDevice)
{
    EmulatedUsbDevice device;
    auto transport = openOrFail(usb::openFirstUsb());
    ASSERT_TRUE(transport);
    // A successful reopen reports Data, the same status as a successful write, though no bytes are
    // returned.
    EXPECT_EQ(transport->reopen().status, IoStatus::Data);
    EXPECT_TRUE(device.claimed());
    Session session(*transport);
    const Reply reply = session.query(Command::Identify);
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply.text(), emulated::identity);
}

TEST(OpenFirstInstrumentOverUsb, IdentifiesOurs)
{
    EmulatedUsbDevice device;
    const OpenResult result = OpenFirstInstrument();
    ASSERT_EQ(result.failure, OpenFailure::None);
    EXPECT_EQ(result.instrument.route, "usb 1-4");
    EXPECT_EQ(result.instrument.identity.maker, "OWON");
    EXPECT_EQ(result.instrument.identity.model, "HDS242");
    EXPECT_EQ(result.instrument.identity.firmware, "V1.0.0");
    EXPECT_EQ(result.instrument.modelKey, "HDS242_1");
    // Opening takes exactly these two queries, the identity first and then the model.
    EXPECT_EQ(device.commands(), (std::vector<std::string>{"*IDN?\n", ":MODEL?\n"}));
}

TEST(OpenFirstInstrumentOverUsb, LetsAnotherProductGo)
{
    EmulatedUsbDevice device({.notOurs = true});
    const OpenResult result = OpenFirstInstrument();
    EXPECT_EQ(result.failure, OpenFailure::NotOurs);
    EXPECT_EQ(result.instrument.route, "usb 1-4");
    EXPECT_FALSE(result.instrument.transport);
    // Checked while result is still alive: a rejected device is released before the call returns,
    // not when the result is destroyed.
    EXPECT_FALSE(device.claimed());
    EXPECT_TRUE(device.driverBound());
}

TEST(OpenFirstInstrumentOverUsb, SaysWhenThereIsNone)
{
    // An empty testbed hides the host's real USB devices from libusb, so an instrument plugged
    // into the machine cannot change the outcome. It must stay alive until the search is over.
    UMockdevTestbed* empty = umockdev_testbed_new();
    const OpenResult result = OpenFirstInstrument();
    g_object_unref(empty);
    EXPECT_EQ(result.failure, OpenFailure::NotFound);
    EXPECT_FALSE(result.instrument.transport);
}

TEST(OpenFirstInstrumentOverUsb, SilenceIsNoAnswer)
{
    EmulatedUsbDevice device({.silent = true});
    // The result is a temporary destroyed at the end of this statement, so nothing of it can hold
    // the interface when the driver is checked.
    EXPECT_EQ(OpenFirstInstrument().failure, OpenFailure::NoAnswer);
    EXPECT_TRUE(device.driverBound());
}

} // namespace
