// SPDX-License-Identifier: GPL-3.0-or-later
#include "copy_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "platform.h"
#include "wavedata/load_error.h"
#include "wavedata/wave_file_name.h"

namespace wavedata {

namespace {

// Collects lines of text into a CSV copy, named after the time of the commit, in a chosen folder.
// The CopyWriter constructor checks the folder and opens the file, addLine encodes each line into
// a buffer, flush hands the buffer to the file, and commit gives the file its final name. A
// failure to open is only remembered at first and is thrown by commit. With no folder set, or a
// path that is not a directory, the writer does nothing.
std::filesystem::path pathFromUtf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8FromPath(const std::filesystem::path& path)
{
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

[[noreturn]] void throwCreateError(const std::filesystem::path& finalPath, int reason)
{
    throw LoadError(LoadFailure::CannotCreate, utf8FromPath(finalPath),
                    {FailureReason::Kind::System, reason, 0});
}

[[noreturn]] void throwWriteError(int reason)
{
    throw LoadError(LoadFailure::WriteFailed, {}, {FailureReason::Kind::System, reason, 0});
}

// Appends the UTF-8 text as UTF-16 code units of the chosen byte order.
void appendUtf16(std::string& out, std::string_view text, bool bigEndian)
{
    auto unit = [&](char16_t u) {
        const auto high = static_cast<char>(u >> 8);
        const auto low = static_cast<char>(u & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // U+FFFD replaces a byte that can start no character, and also a sequence cut off by the
        // end of the text. Both use up a single byte, so the loop moves on.
        char32_t code = 0xFFFD;
        std::size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead >> 5) == 0x6) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead >> 4) == 0xE) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead >> 3) == 0x1E) {
            length = 4;
            code = lead & 0x07;
        }
        if (length > 1) {
            if (at + length > text.size()) {
                code = 0xFFFD;
                length = 1;
            } else {
                // Each following byte adds its low six bits: C2 B5 starts as 2 and becomes (2 <<
                // 6) | 0x35, which is U+00B5.
                for (std::size_t k = 1; k < length; ++k)
                    code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
            }
        }
        at += length;
        if (code >= 0x10000) {
            // Codes beyond 16 bits become a surrogate pair. U+1F600 leaves 0xF600, whose upper
            // bits give D83D and whose lower ten bits give DE00.
            code -= 0x10000;
            unit(static_cast<char16_t>(0xD800 + (code >> 10)));
            unit(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(code));
        }
    }
}

} // namespace

std::filesystem::path WaveFileName(const std::filesystem::path& folder,
                                   std::chrono::system_clock::time_point now, std::string_view tag)
{
    using namespace std::chrono;
    // floor rounds down even for times before 1970, where a plain cast would round towards zero
    // and make millis negative.
    const auto seconds = floor<std::chrono::seconds>(now);
    const auto millis = duration_cast<milliseconds>(now - seconds).count();
    const std::tm local = detail::localTime(system_clock::to_time_t(seconds));
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d_%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    // operator/ adds no second separator after a folder that ends with one.
    return folder / (std::string(copyNamePrefix) + stamp + std::string(tag) + ".CSV");
}

namespace detail {

std::filesystem::path CopyFileName(const std::filesystem::path& folder,
                                   std::chrono::system_clock::time_point now)
{
    return WaveFileName(folder, now);
}

CopyWriter::CopyWriter(const DisplayState& state, TextEncoding encoding, CopyFileOpener openFile)
    : m_encoding(encoding)
{
    if (state.copyFolder.empty())
        return;
    m_folder = pathFromUtf8(state.copyFolder);
    std::error_code error;
    if (!std::filesystem::is_directory(m_folder, error))
        return;
    // Set only once the folder is known to exist; commit does nothing without it. A file that
    // cannot be opened leaves it set, so that commit reports the error.
    m_active = true;
    try {
        if (openFile) {
            const int fd = openFile(m_folder);
            // A zero errno is replaced by EIO because zero in m_createError means that no error
            // occurred.
            if (fd < 0)
                m_createError = errno != 0 ? errno : EIO;
            else
                m_file = std::make_unique<AtomicFile>(m_folder, fd);
        } else {
            m_file = std::make_unique<AtomicFile>(m_folder);
        }
    } catch (const std::system_error& failure) {
        m_createError = failure.code().value();
    }
    if (m_encoding == TextEncoding::Utf8Bom)
        m_buffer = "\xEF\xBB\xBF";
    else if (m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE)
        appendUtf16(m_buffer, "\xEF\xBB\xBF", m_encoding == TextEncoding::Utf16BE);
}

void CopyWriter::addLine(std::string_view line)
{
    // There is no file when the writer is inactive or opening failed; lines are then dropped
    // instead of piling up in memory.
    if (!m_file)
        return;
    if (m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE) {
        const bool bigEndian = m_encoding == TextEncoding::Utf16BE;
        appendUtf16(m_buffer, line, bigEndian);
        appendUtf16(m_buffer, "\r\n", bigEndian);
    } else {
        m_buffer.append(line);
        m_buffer.append("\r\n");
    }
    // Lines gather up to about 1 MiB before they are passed on, so the last ones reach the file
    // only through the flush in commit.
    if (m_buffer.size() >= (std::size_t{1} << 20))
        flush();
}

void CopyWriter::flush()
{
    if (m_file && !m_buffer.empty())
        m_file->write(m_buffer.data(), m_buffer.size());
    m_buffer.clear();
}

void CopyWriter::commit(std::chrono::system_clock::time_point now)
{
    if (!m_active)
        return;
    namespace fs = std::filesystem;
    const fs::path finalPath = CopyFileName(m_folder, now);
    // The error from the constructor is thrown only now, because the final name it reports depends
    // on the commit time.
    if (m_createError != 0)
        throwCreateError(finalPath, m_createError);
    flush();
    std::error_code ignored;
    // symlink_status looks at a link itself, not at its target, so a link under the final name is
    // refused like any other entry that is not a regular file. A missing entry or a regular file
    // lets the commit go on.
    const auto existing = fs::symlink_status(finalPath, ignored);
    if (fs::exists(existing) && !fs::is_regular_file(existing)) {
        m_file.reset();
        throwCreateError(finalPath, fs::is_directory(existing) ? EISDIR : EEXIST);
    }
    // Taking the file out of the member ends its life with this call, even when commit throws, and
    // addLine ignores lines from then on.
    const auto file = std::move(m_file);
    try {
        file->commit(finalPath);
    } catch (const std::system_error& failure) {
        // The category tells the two failures apart: writing the data is reported without a path,
        // anything else as a failure to create finalPath.
        if (failure.code().category() == AtomicFile::writeCategory())
            throwWriteError(failure.code().value());
        throwCreateError(finalPath, failure.code().value());
    }
}

} // namespace detail

} // namespace wavedata
