// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/wave_copy.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "platform.h"
#include "wavedata/load_error.h"
#include "wavedata/text_lines.h"

namespace wavedata {

namespace {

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
    throw LoadError("Unable to create file \"" + utf8FromPath(finalPath) +
                    "\": " + std::strerror(reason));
}

[[noreturn]] void throwWriteError()
{
    throw LoadError("Stream write error");
}

std::FILE* createNew(const std::filesystem::path& temporary)
{
    // "x": fail rather than write into a file that someone else has just made.
    return std::fopen(temporary.c_str(), "wbx");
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
                for (std::size_t k = 1; k < length; ++k)
                    code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
            }
        }
        at += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            unit(static_cast<char16_t>(0xD800 + (code >> 10)));
            unit(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(code));
        }
    }
}

bool writeAll(std::FILE* file, std::string_view bytes)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// The lines as the reader holds them, each ended by CR LF, in the source's encoding.
bool writeLines(std::FILE* file, const LineList& lines)
{
    const TextEncoding encoding = lines.encoding();
    if (encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE) {
        const bool bigEndian = encoding == TextEncoding::Utf16BE;
        std::string chunk;
        appendUtf16(chunk, "\xEF\xBB\xBF", bigEndian);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            appendUtf16(chunk, lines[i], bigEndian);
            appendUtf16(chunk, "\r\n", bigEndian);
            if (chunk.size() >= 65536) {
                if (!writeAll(file, chunk))
                    return false;
                chunk.clear();
            }
        }
        return writeAll(file, chunk);
    }
    if (encoding == TextEncoding::Utf8Bom && !writeAll(file, "\xEF\xBB\xBF"))
        return false;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!writeAll(file, lines[i]) || !writeAll(file, "\r\n"))
            return false;
    return true;
}

std::string temporarySuffix()
{
    static std::random_device device;
    static std::mt19937_64 random(device());
    return std::to_string(random() % 1000000000);
}

} // namespace

std::filesystem::path CopyFileName(const std::filesystem::path& folder,
                                   std::chrono::system_clock::time_point now)
{
    using namespace std::chrono;
    const auto seconds = floor<std::chrono::seconds>(now);
    const auto millis = duration_cast<milliseconds>(now - seconds).count();
    const std::tm local = detail::localTime(system_clock::to_time_t(seconds));
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d%02d_%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    // operator/ adds no second separator after a folder that ends with one.
    return folder / (std::string(copyNamePrefix) + stamp + ".CSV");
}

namespace detail {

void WriteCopyFile(const std::filesystem::path& finalPath, const LineList& lines,
                   CopyStreamOpener openStream)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    const auto existing = fs::symlink_status(finalPath, ignored);
    if (fs::exists(existing) && !fs::is_regular_file(existing))
        throwCreateError(finalPath, fs::is_directory(existing) ? EISDIR : EEXIST);

    fs::path temporary;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        temporary = finalPath;
        temporary += ".tmp" + temporarySuffix();
        errno = 0;
        file = openStream(temporary);
        if (!file && errno != EEXIST)
            break;
    }
    if (!file)
        throwCreateError(finalPath, errno != 0 ? errno : EIO);

    bool written = writeLines(file, lines);
    written = std::fclose(file) == 0 && written;
    if (!written) {
        fs::remove(temporary, ignored);
        throwWriteError();
    }
    std::error_code renamed;
    fs::rename(temporary, finalPath, renamed);
    if (renamed) {
        fs::remove(temporary, ignored);
        throwCreateError(finalPath, renamed.value());
    }
}

void SaveWaveformCopy(const DisplayState& state, const LineList& lines,
                      std::chrono::system_clock::time_point now, CopyStreamOpener openStream)
{
    if (state.copyFolder.empty())
        return;
    const auto folder = pathFromUtf8(state.copyFolder);
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return;
    WriteCopyFile(CopyFileName(folder, now), lines, openStream);
}

} // namespace detail

void SaveWaveformCopy(const DisplayState& state, const LineList& lines,
                      std::chrono::system_clock::time_point now)
{
    detail::SaveWaveformCopy(state, lines, now, createNew);
}

void SaveWaveformCopy(const DisplayState& state, const LineList& lines)
{
    SaveWaveformCopy(state, lines, std::chrono::system_clock::now());
}

} // namespace wavedata
