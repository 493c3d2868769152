// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform.h"
#include "wavedata/display_state.h"

namespace wavedata {

/// How a text file was encoded, so that a copy can be written the same way.
enum class TextEncoding
{
    Plain,   ///< no byte-order mark; bytes kept as they are
    Utf8Bom, ///< UTF-8 with a byte-order mark
    Utf16LE, ///< UTF-16 little endian, with its mark
    Utf16BE, ///< UTF-16 big endian, with its mark
};

/// Turns a file's bytes into the UTF-8 text its lines are cut from, a piece at a time: drops
/// a UTF-8 mark, reads UTF-16 after its mark. Unpaired surrogates and an odd last byte become
/// U+FFFD, as a whole file read at once would have them.
class TextDecoder
{
public:
    /// The first bytes decide; at least 3 of them unless the input is shorter.
    static constexpr std::size_t markBytes = 3;

    /// Bytes of the mark to skip at the start of `head`, and the encoding it names.
    std::size_t decide(const char* head, std::size_t size);
    TextEncoding encoding() const { return m_encoding; }
    bool utf16() const
    {
        return m_encoding == TextEncoding::Utf16LE || m_encoding == TextEncoding::Utf16BE;
    }

    /// The most bytes of text that decoding `size` more bytes gives.
    static std::size_t textRoom(std::size_t size) { return (size + 4) / 2 * 3 + 4; }

    /// UTF-16 bytes into UTF-8 at `out`; returns its length. Keeps a cut unit or a high
    /// surrogate for the next call unless `end` says that no more bytes come.
    std::size_t decodeUtf16(const char* data, std::size_t size, bool end, char* out);

private:
    TextEncoding m_encoding = TextEncoding::Plain;
    unsigned char m_kept[4] = {};
    std::size_t m_keptSize = 0;
};

/// The line starts found in one stretch of the text, each thread indexing its own stretch
/// in a single pass. Offsets count from the stretch's first byte, so 32 bits suffice for
/// any text: 4 bytes a line.
struct LineSegment
{
    std::size_t base = 0;      ///< the stretch's first byte in the text
    std::size_t firstLine = 0; ///< number of the line that `starts[0]` begins
    std::vector<std::uint32_t, detail::DefaultInitAllocator<std::uint32_t>> starts;
};

namespace detail {
/// Appends to `segment` the start of the line after each break in [begin, end) of the text
/// of `size` bytes, as an offset from the segment's base. Scans 64 bytes at a time.
void appendLineStarts(const char* text, std::size_t size, std::size_t begin, std::size_t end,
                      LineSegment& segment);
} // namespace detail

} // namespace wavedata
