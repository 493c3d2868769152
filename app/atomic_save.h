// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

/// Writes `bytes` to `fileName` so that a kill at any moment leaves the old file or the new
/// one and no temporary (the core's AtomicFile). False with the system's reason, such as
/// "No space left on device", in `reason`.
bool saveAtomically(const QString& fileName, const QByteArray& bytes, QString* reason);
