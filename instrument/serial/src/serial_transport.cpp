// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/serial_transport.h"

#include <QtSerialPort/QSerialPort>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

namespace instrument::serial {

namespace fs = std::filesystem;

namespace {

struct Outcome
{
    OpenFailure failure = OpenFailure::None;
    int code = 0;
};

int msecs(std::chrono::milliseconds timeout)
{
    return static_cast<int>(std::clamp<long long>(timeout.count(), 0, INT_MAX));
}

OpenFailure failureOf(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return OpenFailure::NotFound;
    case QSerialPort::PermissionError:
        // Our own access was checked before: Qt reports another holder's lock file and an
        // exclusive open (EBUSY) as a permission error.
        return OpenFailure::Busy;
    default:
        return OpenFailure::Other;
    }
}

std::string groupOf(const fs::path& node)
{
    struct stat status{};
    if (::stat(node.c_str(), &status) != 0)
        return {};
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(4096);
    if (::getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return found->gr_name;
}

class SerialTransport final : public Transport
{
public:
    explicit SerialTransport(const fs::path& path)
    {
        m_port.setPortName(QString::fromStdString(path.string()));
    }

    Outcome open();

    IoResult write(std::span<const std::uint8_t> command,
                   std::chrono::milliseconds timeout) override;
    IoResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override;
    IoResult reopen() override;

private:
    bool configure();
    IoResult failure();

    QSerialPort m_port;
};

bool SerialTransport::configure()
{
    // QSerialPort puts the line in raw mode on open (no echo, no CR/LF rewriting); the rest
    // is said here. The speed means nothing to a USB device but must be valid.
    return m_port.setBaudRate(QSerialPort::Baud115200) &&
           m_port.setDataBits(QSerialPort::Data8) && m_port.setParity(QSerialPort::NoParity) &&
           m_port.setStopBits(QSerialPort::OneStop) &&
           m_port.setFlowControl(QSerialPort::NoFlowControl);
}

Outcome SerialTransport::open()
{
    if (!m_port.open(QIODevice::ReadWrite))
        return {failureOf(m_port.error()), m_port.error()};
    if (!configure()) {
        const int code = m_port.error();
        m_port.close();
        return {OpenFailure::Other, code};
    }
    return {};
}

/// The outcome of a wait or transfer that failed; the error is cleared for the next one.
IoResult SerialTransport::failure()
{
    const QSerialPort::SerialPortError error = m_port.error();
    m_port.clearError();
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
        return {IoStatus::Timeout, 0, 0};
    // A tty whose device left the bus fails its reads and writes (EIO, hang-up).
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::NotOpenError:
        return {IoStatus::Disconnected, 0, error};
    default:
        return {IoStatus::Error, 0, error};
    }
}

IoResult SerialTransport::write(std::span<const std::uint8_t> command,
                                std::chrono::milliseconds timeout)
{
    if (!m_port.isOpen())
        return {IoStatus::Disconnected, 0, 0};
    // Handed over whole, so that it leaves in one write().
    const auto size = static_cast<qint64>(command.size());
    if (m_port.write(reinterpret_cast<const char*>(command.data()), size) != size)
        return failure();
    while (m_port.bytesToWrite() > 0)
        if (!m_port.waitForBytesWritten(msecs(timeout)))
            return failure();
    return {IoStatus::Data, command.size(), 0};
}

IoResult SerialTransport::read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout)
{
    if (!m_port.isOpen())
        return {IoStatus::Disconnected, 0, 0};
    if (m_port.bytesAvailable() == 0 && !m_port.waitForReadyRead(msecs(timeout)))
        return failure();
    const qint64 n = m_port.read(reinterpret_cast<char*>(buffer.data()),
                                 static_cast<qint64>(buffer.size()));
    if (n < 0)
        return failure();
    return {IoStatus::Data, static_cast<std::size_t>(n), 0};
}

IoResult SerialTransport::reopen()
{
    m_port.close();
    const Outcome outcome = open();
    return reopenResult(outcome.failure, outcome.code);
}

/// Whether we may open the node at all, before Qt tries: Qt words a lock held by another
/// program as a permission error too.
Outcome mayOpen(const fs::path& path)
{
    if (::access(path.c_str(), R_OK | W_OK) == 0)
        return {};
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
        return {OpenFailure::NotFound, error};
    if (error == EACCES || error == EPERM || error == EROFS)
        return {OpenFailure::NoPermission, error};
    return {OpenFailure::Other, error};
}

} // namespace

OpenResult openSerialPort(const fs::path& path)
{
    OpenResult result;
    Outcome outcome = mayOpen(path);
    auto transport = std::make_unique<SerialTransport>(path);
    if (outcome.failure == OpenFailure::None)
        outcome = transport->open();
    result.failure = outcome.failure;
    result.code = outcome.code;
    if (outcome.failure != OpenFailure::NotFound)
        result.instrument.route = path.string();
    if (outcome.failure == OpenFailure::NoPermission)
        result.nodeGroup = groupOf(path);
    if (outcome.failure == OpenFailure::None)
        result.instrument.transport = std::move(transport);
    return result;
}

} // namespace instrument::serial
