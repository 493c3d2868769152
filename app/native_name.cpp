// SPDX-License-Identifier: GPL-3.0-or-later
#include "native_name.h"

namespace nativename {

namespace {

// Converts file names between raw bytes and QString so that bytes which are not well-formed UTF-8
// survive the trip. fromNative copies well-formed runs through Qt's decoder and turns each other
// byte into a lone low surrogate; toNative reverses this. toPath, fromLocalUrl and arguments are
// built on these two, while shown makes a display text that can't be turned back into the name's
// bytes.
constexpr char16_t escapeBase = 0xDC00;

bool continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `at`, 0 when there is none.
qsizetype sequenceLength(const QByteArray& bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) {
        // Past the end this reads as 0, which is no valid second or later byte, so a sequence cut
        // off by the end of the name yields 0.
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
    };
    const unsigned lead = byte(at);
    if (lead < 0x80)
        return 1;
    // Second-byte limits that keep out overlong forms, surrogates and values past U+10FFFF.
    unsigned low = 0x80;
    unsigned high = 0xBF;
    qsizetype length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        // Without this limit ED B2 80 would decode to U+DC80 and look like an escaped byte 80.
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    const unsigned second = byte(at + 1);
    if (second < low || second > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i)
        if (!continuation(static_cast<unsigned char>(byte(at + i))))
            return 0;
    return length;
}

bool isEscape(char16_t c)
{
    // Starts at 0x80 because a smaller byte is a sequence of its own and is never escaped.
    return c >= escapeBase + 0x80 && c <= escapeBase + 0xFF;
}

} // namespace

QString fromNative(const QByteArray& bytes)
{
    QString name;
    name.reserve(bytes.size());
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype length = sequenceLength(bytes, i);
        if (length > 0) {
            i += length;
            continue;
        }
        name += QString::fromUtf8(bytes.constData() + runStart, i - runStart);
        name += QChar(static_cast<char16_t>(escapeBase + static_cast<unsigned char>(bytes[i])));
        // Moves on by one byte only: E2 82 41 becomes U+DCE2, U+DC82 and "A".
        runStart = ++i;
    }
    name += QString::fromUtf8(bytes.constData() + runStart, i - runStart);
    return name;
}

QByteArray toNative(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype runStart = 0;
    // U+1F480 is stored as D83D DC80; without the look at the preceding unit, its second half
    // would be written as the byte 80.
    for (qsizetype i = 0; i < name.size(); ++i) {
        // The low half of a pair is a character of its own.
        if (!isEscape(name[i].unicode()) || (i > 0 && name[i - 1].isHighSurrogate()))
            continue;
        bytes += name.mid(runStart, i - runStart).toUtf8();
        bytes += static_cast<char>(name[i].unicode() - escapeBase);
        runStart = i + 1;
    }
    bytes += name.mid(runStart).toUtf8();
    return bytes;
}

std::filesystem::path toPath(const QString& name)
{
    return std::filesystem::path(toNative(name).toStdString());
}

QString shown(const QString& name)
{
    QString text = name;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isEscape(text[i].unicode()) && !(i > 0 && text[i - 1].isHighSurrogate()))
            text[i] = QChar::ReplacementCharacter;
    return text;
}

QString fromLocalUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return QString();
    // A file on another host (file://server/...) keeps that host, as toLocalFile does.
    const QString viaQt = url.toLocalFile();
    // The fully encoded path is ASCII, so toLatin1 loses nothing; %E9 alone becomes the byte E9,
    // then U+DCE9.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!url.host().isEmpty() || path.isEmpty())
        return viaQt;
    return fromNative(path);
}

QStringList arguments(int argc, const char* const* argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list.append(fromNative(QByteArray(argv[i])));
    return list;
}

} // namespace nativename
