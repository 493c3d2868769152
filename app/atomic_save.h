// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

/// Writes to `fileName` through `fill` so that a kill at any moment leaves the old file or
/// the complete new one and no temporary (the core's AtomicFile); the file is named only when
/// `fill` returned true and every byte reached the disk. False with the reason in `reason`:
/// the system's ("No space left on device") or the one `fill` gave.
bool saveAtomically(const QString& fileName, const std::function<bool(QIODevice&, QString&)>& fill,
                    QString* reason);

/// `bytes` as the whole file, written as above.
bool saveAtomically(const QString& fileName, const QByteArray& bytes, QString* reason);
