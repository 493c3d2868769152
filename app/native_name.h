// SPDX-License-Identifier: GPL-3.0-or-later
// File names as the system's bytes. A name that is not valid in the locale's encoding
// still has to reach open(): its stray bytes travel inside the QString as lone surrogates
// U+DC80..U+DCFF (as Python's "surrogateescape" does), which no valid name contains.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <filesystem>

namespace nativename {

/// The name for `bytes`, each byte that doesn't decode kept as its surrogate.
QString fromNative(const QByteArray& bytes);
/// The exact bytes `fromNative` was given.
QByteArray toNative(const QString& name);
std::filesystem::path toPath(const QString& name);
/// For the eye: each kept byte shown as U+FFFD.
QString shown(const QString& name);
/// A local file's name from its URL with the URL's own bytes (QUrl::toLocalFile decodes
/// them as UTF-8 and loses the rest); empty for a URL that is no local file.
QString fromLocalUrl(const QUrl& url);
/// The command line's arguments, the program's name first.
QStringList arguments(int argc, const char* const* argv);

} // namespace nativename
