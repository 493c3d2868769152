// SPDX-License-Identifier: GPL-3.0-or-later
#include "atomic_save.h"

#include <QIODevice>

#include <filesystem>
#include <new>
#include <system_error>

#include "native_name.h"
#include "wavedata/atomic_file.h"

namespace {

/// Qt's writers (QImageWriter, QSvgGenerator, QPdfWriter) streaming into the core's file.
class AtomicFileDevice final : public QIODevice
{
public:
    explicit AtomicFileDevice(wavedata::AtomicFile& file) : m_file(file)
    {
        // Open from the start, since QIODevice::write turns data away on a device that is not
        // open.
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // A block counts as written in full or not at all: a refusal gives -1, never a short
        // count.
        return m_file.write(data, static_cast<std::size_t>(size)) ? size : -1;
    }

private:
    wavedata::AtomicFile& m_file;
};

} // namespace

bool saveAtomically(const QString& fileName, const std::function<bool(QIODevice&, QString&)>& fill,
                    QString* reason)
{
    QString failure;
    try {
        // The file system's own bytes, so that any name that opens is written.
        const std::filesystem::path path = nativename::toPath(fileName);
        // A bare name such as "plot.png" has an empty parent path, so the current directory stands
        // in for it.
        wavedata::AtomicFile file(path.has_parent_path() ? path.parent_path()
                                                         : std::filesystem::path("."));
        AtomicFileDevice device(file);
        // A failed write's own reason comes first: a writer's text hides "disk full".
        if (fill(device, failure) && file.writeError() == 0) {
            // Reached only when fill agreed and no write error is recorded, because a writer may
            // report success although the device refused its data.
            file.commit(path);
            return true;
        }
        if (file.writeError() != 0)
            failure = QString::fromLocal8Bit(
                std::error_code(file.writeError(), std::generic_category()).message());
        else if (failure.isEmpty())
            failure = QStringLiteral("Writing failed");
    } catch (const std::system_error& error) {
        failure = QString::fromLocal8Bit(error.code().message());
    } catch (const std::bad_alloc&) {
        // Only these two kinds of exception become a reason; any other leaves the function.
        failure = QStringLiteral("Cannot allocate memory");
    }
    if (reason)
        *reason = failure;
    return false;
}

bool saveAtomically(const QString& fileName, const QByteArray& bytes, QString* reason)
{
    // The callback sets no text of its own, so a failure without a system error number ends as
    // "Writing failed".
    return saveAtomically(
        fileName,
        [&bytes](QIODevice& out, QString&) { return out.write(bytes) == bytes.size(); }, reason);
}
