// SPDX-License-Identifier: GPL-3.0-or-later
#include "atomic_save.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "native_name.h"
#include "wavedata/atomic_file.h"

bool saveAtomically(const QString& fileName, const QByteArray& bytes, QString* reason)
{
    try {
        // The file system's own bytes, so that any name that opens is written.
        wavedata::WriteFileAtomically(nativename::toPath(fileName), bytes.toStdString());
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
