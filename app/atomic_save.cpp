// SPDX-License-Identifier: GPL-3.0-or-later
#include "atomic_save.h"

#include <QFile>
#include <filesystem>
#include <string>
#include <system_error>

#include "wavedata/atomic_file.h"

bool saveAtomically(const QString& fileName, const QByteArray& bytes, QString* reason)
{
    // The file system's own bytes, so that any name that opens is written.
    const QByteArray native = QFile::encodeName(fileName);
    try {
        wavedata::WriteFileAtomically(std::filesystem::path(native.toStdString()),
                                      bytes.toStdString());
        return true;
    } catch (const std::system_error& error) {
        if (reason)
            *reason = QString::fromLocal8Bit(error.code().message());
    } catch (const std::bad_alloc&) {
        if (reason)
            *reason = QStringLiteral("Cannot allocate memory");
    }
    return false;
}
