// SPDX-License-Identifier: GPL-3.0-or-later
// The tty backend against a pty, whose master side plays the instrument, and the search for
// the instrument's tty in a sysfs tree of our own.
#include "emulated_hds.h"

#include "instrument/serial_transport.h"
#include "instrument/session.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace instrument;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

Bytes framed(const Bytes& payload)
{
    const auto n = static_cast<std::uint32_t>(payload.size());
    Bytes wire(4 + payload.size());
    for (std::size_t i = 0; i < 4; ++i)
        wire[i] = static_cast<std::uint8_t>(n >> (8 * i));
    std::copy(payload.begin(), payload.end(), wire.begin() + 4);
    return wire;
}

// A guard against a test that would otherwise hang, not a way to wait for anything.
constexpr int stuckMs = 5000;

/// A pty: the backend opens the slave, the test plays the instrument on the master.
class Pty
{
public:
    Pty() : m_master(::posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            throw std::runtime_error("no pty");
        m_slave = ::ptsname(m_master);
    }
    ~Pty() { closeMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& slave() const { return m_slave; }

    void send(const Bytes& bytes) const
    {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                throw std::runtime_error("pty write");
            done += static_cast<std::size_t>(n);
        }
    }

    /// What the backend wrote, up to and with the next LF.
    std::string line() const
    {
        std::string text;
        char c = 0;
        while (text.empty() || text.back() != '\n') {
            pollfd ready{m_master, POLLIN, 0};
            if (::poll(&ready, 1, stuckMs) != 1 || ::read(m_master, &c, 1) != 1)
                break;
            text += c;
        }
        return text;
    }

    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master;
    std::string m_slave;
};

/// Keeps the size of every read that brought bytes, and lets the instrument's thread wait
/// until the backend has handed over a number of them.
class CountingTransport : public Transport
{
public:
    explicit CountingTransport(Transport& inner) : m_inner(inner) {}
    IoResult write(std::span<const std::uint8_t> command, std::chrono::milliseconds timeout) override
    {
        return m_inner.write(command, timeout);
    }
    IoResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override
    {
        const IoResult result = m_inner.read(buffer, timeout);
        if (result.status == IoStatus::Data && result.count > 0) {
            std::lock_guard lock(m_mutex);
            m_counts.push_back(result.count);
            m_total += result.count;
            m_changed.notify_all();
        }
        return result;
    }
    IoResult reopen() override { return m_inner.reopen(); }

    std::vector<std::size_t> counts() const
    {
        std::lock_guard lock(m_mutex);
        return m_counts;
    }
    void waitForTotal(std::size_t total)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(stuckMs),
                           [&] { return m_total >= total; });
    }

private:
    Transport& m_inner;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::size_t> m_counts;
    std::size_t m_total = 0;
};

std::unique_ptr<Transport> openOrFail(const std::string& path)
{
    OpenResult result = serial::openSerialPort(path);
    EXPECT_EQ(result.failure, OpenFailure::None) << "code " << result.code;
    EXPECT_EQ(result.instrument.route, path);
    return std::move(result.instrument.transport);
}

/// Reads until `n` bytes came or a read brought none.
Bytes readBytes(Transport& transport, std::size_t n)
{
    Bytes got;
    std::vector<std::uint8_t> buffer(64);
    while (got.size() < n) {
        const IoResult r = transport.read(buffer, 1s);
        if (r.status != IoStatus::Data || r.count == 0)
            break;
        got.insert(got.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(r.count));
    }
    return got;
}

class TempDir
{
public:
    const fs::path& path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    fs::path m_path = m_dir.path().toStdString();
};

TEST(SerialTransport, IsRawBothWays)
{
    Pty pty;
    auto transport = openOrFail(pty.slave());
    ASSERT_TRUE(transport);
    // CR, LF and CRLF, interrupt, end-of-file, XOFF/XON, erase, NUL: a cooked line would
    // translate, swallow or act on each.
    const Bytes payload{'\r', '\n', 'a', '\r', '\n', 0x03, 0x04, 0x13, 0x11, 0x7F, 0x00, 0xFF, '\n'};
    pty.send(payload);
    EXPECT_EQ(readBytes(*transport, payload.size()), payload);
    // Had the payload been echoed, it would come before the command; a cooked line would
    // also send the LF as CRLF.
    ASSERT_EQ(transport->write(bytesOf("*IDN?\n"), 1s).status, IoStatus::Data);
    EXPECT_EQ(pty.line(), "*IDN?\n");
}

TEST(SerialTransport, FramesAReplyThatComesInTwoPieces)
{
    Pty pty;
    auto transport = openOrFail(pty.slave());
    ASSERT_TRUE(transport);
    const Bytes head = framed(bytesOf(emulated::head));
    const Bytes ch1 = framed(emulated::screen(1));
    ASSERT_EQ(ch1.size(), 604u);
    CountingTransport counting(*transport);
    std::thread instrument([&] {
        if (pty.line() == ":DATa:WAVe:SCReen:HEAD?\n")
            pty.send(head);
        if (pty.line() == ":DATa:WAVe:SCReen:CH1?\n") {
            pty.send({ch1.begin(), ch1.begin() + 300});
            // The rest only once the backend has handed over the first piece.
            counting.waitForTotal(head.size() + 300);
            pty.send({ch1.begin() + 300, ch1.end()});
        }
    });
    Session session(counting);
    const Reply headReply = session.query(Command::ScreenHead);
    const std::size_t headReads = counting.counts().size();
    const Reply ch1Reply = session.query(Command::ScreenCh1);
    instrument.join();
    ASSERT_TRUE(headReply.ok());
    EXPECT_EQ(headReply.text(), emulated::head);
    ASSERT_TRUE(ch1Reply.ok());
    EXPECT_EQ(ch1Reply.bytes, emulated::screen(1));
    EXPECT_EQ(session.state(), LinkState::Ready);
    // A read ended exactly where the first piece did, and the Session went on to the rest.
    std::vector<std::size_t> ends;
    std::size_t sum = 0;
    const auto counts = counting.counts();
    for (std::size_t i = headReads; i < counts.size(); ++i)
        ends.push_back(sum += counts[i]);
    EXPECT_NE(std::find(ends.begin(), ends.end(), 300u), ends.end());
    EXPECT_EQ(sum, 604u);
}

TEST(SerialTransport, TimesOutWhenNothingComes)
{
    Pty pty;
    auto transport = openOrFail(pty.slave());
    ASSERT_TRUE(transport);
    std::vector<std::uint8_t> buffer(64);
    EXPECT_EQ(transport->read(buffer, 0ms).status, IoStatus::Timeout);
    EXPECT_EQ(transport->read(buffer, 50ms).status, IoStatus::Timeout);
    // A timeout leaves the port usable.
    pty.send(bytesOf("late\n"));
    EXPECT_EQ(readBytes(*transport, 5), bytesOf("late\n"));
}

TEST(SerialTransport, ThePortGoingAwayDisconnects)
{
    Pty pty;
    auto transport = openOrFail(pty.slave());
    ASSERT_TRUE(transport);
    pty.closeMaster();
    std::vector<std::uint8_t> buffer(64);
    EXPECT_EQ(transport->read(buffer, 1s).status, IoStatus::Disconnected);
}

TEST(SerialTransport, OpenFailures)
{
    TempDir dir;
    const OpenResult missing = serial::openSerialPort(dir.path() / "ttyUSB0");
    EXPECT_EQ(missing.failure, OpenFailure::NotFound);
    EXPECT_EQ(missing.instrument.route, "");

    // A port another program holds: Qt's lock file says so.
    Pty pty;
    auto first = openOrFail(pty.slave());
    const OpenResult second = serial::openSerialPort(pty.slave());
    EXPECT_EQ(second.failure, OpenFailure::Busy);
    EXPECT_EQ(second.instrument.route, pty.slave());
    EXPECT_FALSE(second.instrument.transport);
}

// Takes from this thread what lets root open any file, as a user outside the node's group.
bool dropFileOverride()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        data[cap / 32].effective &= ~(1u << (cap % 32));
        data[cap / 32].permitted &= ~(1u << (cap % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

TEST(SerialTransport, APortWeMayNotOpenNamesItsGroup)
{
    TempDir dir;
    const fs::path node = dir.path() / "ttyUSB0";
    std::ofstream(node).put('\0');
    // The node's group is dialout, as on Debian, where we may give it.
    if (const group* dialout = ::getgrnam("dialout"))
        (void)::chown(node.c_str(), static_cast<uid_t>(-1), dialout->gr_gid);
    ::chmod(node.c_str(), 0);
    struct stat status{};
    ASSERT_EQ(::stat(node.c_str(), &status), 0);
    const group* owner = ::getgrgid(status.st_gid);
    ASSERT_NE(owner, nullptr);
    const std::string expectedGroup = owner->gr_name;

    OpenResult result;
    bool dropped = false;
    std::thread user([&] {
        dropped = dropFileOverride();
        result = serial::openSerialPort(node);
    });
    user.join();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(result.failure, OpenFailure::NoPermission);
    EXPECT_EQ(result.instrument.route, node.string());
    EXPECT_EQ(result.nodeGroup, expectedGroup);
    EXPECT_FALSE(result.instrument.transport);
}

/// A sysfs tree as the kernel lays out USB serial ports: the tty's class entry links to
/// `.../<usb device>/<interface>/ttyUSB<n>/tty/ttyUSB<n>`, whose `device` is the port.
class FakeSysfs
{
public:
    explicit FakeSysfs(const fs::path& root) : m_root(root)
    {
        fs::create_directories(root / "class" / "tty");
    }

    void usbTty(const std::string& name, const std::string& usbDevice, const char* vendor,
                const char* product)
    {
        const fs::path device = m_root / "devices/pci0000:00/0000:00:14.0/usb1" / usbDevice;
        const fs::path port = device / (usbDevice + ":1.0") / name;
        fs::create_directories(port / "tty" / name);
        if (vendor)
            std::ofstream(device / "idVendor") << vendor << '\n';
        std::ofstream(device / "idProduct") << product << '\n';
        fs::create_directory_symlink("../../../" + name, port / "tty" / name / "device");
        link(name, port / "tty" / name);
    }

    void platformTty(const std::string& name)
    {
        const fs::path port = m_root / "devices/platform/serial8250" / name;
        fs::create_directories(port / "tty" / name);
        fs::create_directory_symlink("../../../" + name, port / "tty" / name / "device");
        link(name, port / "tty" / name);
    }

    void brokenTty(const std::string& name)
    {
        fs::create_directory_symlink("../../devices/gone/" + name, m_root / "class/tty" / name);
    }

private:
    void link(const std::string& name, const fs::path& target)
    {
        fs::create_directory_symlink(fs::relative(target, m_root / "class/tty"),
                                     m_root / "class/tty" / name);
    }

    fs::path m_root;
};

TEST(SerialTtySearch, FindsTheInstrumentsTtysByNumber)
{
    TempDir dir;
    FakeSysfs sysfs(dir.path() / "sys");
    sysfs.usbTty("ttyUSB10", "1-5", "5345", "1234");
    sysfs.usbTty("ttyUSB9", "1-4.2", "5345", "1234");
    sysfs.usbTty("ttyUSB2", "1-6", "0403", "6001");   // another maker's adapter
    sysfs.usbTty("ttyUSB3", "1-7", "5345", "1235");   // another product of the maker
    sysfs.usbTty("ttyUSB4", "1-8", nullptr, "1234");  // no vendor file
    sysfs.usbTty("ttyACM0", "1-9", "5345", "1234");   // not a usb-serial port
    sysfs.usbTty("ttyUSBx", "1-10", "5345", "1234");  // not a ttyUSB<n> name
    sysfs.platformTty("ttyS0");
    sysfs.brokenTty("ttyUSB5");
    const fs::path dev = dir.path() / "dev";
    EXPECT_EQ(serial::findTtys(dir.path() / "sys", dev),
              (std::vector<fs::path>{dev / "ttyUSB9", dev / "ttyUSB10"}));
    EXPECT_EQ(serial::findTtys(dir.path() / "sys", dev, 0x0403, 0x6001),
              (std::vector<fs::path>{dev / "ttyUSB2"}));
    EXPECT_TRUE(serial::findTtys(dir.path() / "nothing", dev).empty());
}

TEST(SerialTtySearch, OpensTheTtyItFinds)
{
    TempDir dir;
    FakeSysfs sysfs(dir.path() / "sys");
    sysfs.usbTty("ttyUSB0", "1-4", "5345", "1234");
    const fs::path dev = dir.path() / "dev";
    EXPECT_EQ(serial::openFirstSerial(dir.path() / "sys", dev).failure, OpenFailure::NotFound);

    Pty pty;
    fs::create_directories(dev);
    fs::create_symlink(pty.slave(), dev / "ttyUSB0");
    OpenResult result = serial::openFirstSerial(dir.path() / "sys", dev);
    ASSERT_EQ(result.failure, OpenFailure::None);
    EXPECT_EQ(result.instrument.route, (dev / "ttyUSB0").string());
    ASSERT_TRUE(result.instrument.transport);
    ASSERT_EQ(result.instrument.transport->write(bytesOf("*IDN?\n"), 1s).status, IoStatus::Data);
    EXPECT_EQ(pty.line(), "*IDN?\n");
}

} // namespace

int main(int argc, char** argv)
{
    // The port is a QObject: its thread needs Qt's event dispatcher.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
