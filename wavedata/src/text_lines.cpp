// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "simd.h"

#include "line_index.h"
#include "platform.h"
#include "wavedata/load_error.h"

namespace wavedata {

namespace {

// A line starts after every LF, and after every CR that no LF follows.
bool endsLine(const char* text, std::size_t size, std::size_t at)
{
    return text[at] == '\n' || (text[at] == '\r' && (at + 1 == size || text[at + 1] != '\n'));
}

struct BlockMasks
{
    std::uint64_t lf = 0; ///< bit i: byte i is LF
    std::uint64_t cr = 0;
};

#if WAVEDATA_SSE2
BlockMasks blockMasks(const char* block)
{
    BlockMasks masks;
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
        const auto shift = 16 * part;
        masks.lf |=
            std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)))}
            << shift;
        masks.cr |=
            std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, cr)))}
            << shift;
    }
    return masks;
}
#else
// The high bit of every byte of `word` that equals `byte`, and no other bit.
std::uint64_t bytesEqual(std::uint64_t word, unsigned char byte)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t lowBits = 0x7f7f7f7f7f7f7f7fULL;
    const std::uint64_t x = word ^ (ones * byte);
    return ~(((x & lowBits) + lowBits) | x) & ~lowBits;
}

// The high bits of the eight bytes gathered into the low eight bits, byte 0 first.
std::uint64_t gatherHighBits(std::uint64_t highBits)
{
    return ((highBits >> 7) * 0x0102040810204080ULL) >> 56;
}

BlockMasks blockMasks(const char* block)
{
    BlockMasks masks;
    for (int part = 0; part < 8; ++part) {
        std::uint64_t word = 0;
        for (int k = 0; k < 8; ++k) // byte order of the host does not matter this way
            word |= std::uint64_t{static_cast<unsigned char>(block[8 * part + k])} << (8 * k);
        masks.lf |= gatherHighBits(bytesEqual(word, '\n')) << (8 * part);
        masks.cr |= gatherHighBits(bytesEqual(word, '\r')) << (8 * part);
    }
    return masks;
}
#endif

// Bit i set when a line break ends at byte i of the 64 bytes at `at`.
std::uint64_t lineBreaks(const char* text, std::size_t size, std::size_t at)
{
    const BlockMasks masks = blockMasks(text + at);
    std::uint64_t lfAfter = masks.lf >> 1;
    if (at + 64 < size && text[at + 64] == '\n')
        lfAfter |= std::uint64_t{1} << 63;
    return masks.lf | (masks.cr & ~lfAfter);
}

void appendUtf8(char*& out, char32_t code)
{
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

namespace detail {

// Appends the start of the line after each break in [begin, end), as an offset from the
// segment's base.
void appendLineStarts(const char* text, std::size_t size, std::size_t begin, std::size_t end,
                      LineSegment& segment)
{
    auto& starts = segment.starts;
    // The whole capacity counts as elements while the blocks are scanned, so that each start
    // is one store rather than a push_back that checks the capacity; the allocator leaves the
    // spare elements unwritten, and they are dropped at the end.
    std::size_t used = starts.size();
    starts.resize(starts.capacity());
    std::size_t at = begin;
    for (; at + 64 <= end; at += 64) {
        std::uint64_t breaks = lineBreaks(text, size, at);
        if (starts.size() - used < 64) {
            starts.resize(used);
            starts.reserve(starts.capacity() + starts.capacity() / 4 + 64);
            starts.resize(starts.capacity());
        }
        std::uint32_t* out = starts.data() + used;
        const auto next = static_cast<std::uint32_t>(at + 1 - segment.base);
        for (; breaks != 0; breaks &= breaks - 1)
            *out++ = next + static_cast<std::uint32_t>(std::countr_zero(breaks));
        used = static_cast<std::size_t>(out - starts.data());
    }
    starts.resize(used);
    for (; at < end; ++at)
        if (endsLine(text, size, at))
            starts.push_back(static_cast<std::uint32_t>(at + 1 - segment.base));
}

} // namespace detail

std::size_t TextDecoder::decide(const char* head, std::size_t size)
{
    auto startsWith = [&](std::string_view mark) {
        return size >= mark.size() && std::memcmp(head, mark.data(), mark.size()) == 0;
    };
    if (startsWith("\xEF\xBB\xBF")) {
        m_encoding = TextEncoding::Utf8Bom;
        return 3;
    }
    if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        m_encoding = head[0] == '\xFE' ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
        return 2;
    }
    m_encoding = TextEncoding::Plain;
    return 0;
}

std::size_t TextDecoder::decodeUtf16(const char* data, std::size_t size, bool end, char* out)
{
    const bool bigEndian = m_encoding == TextEncoding::Utf16BE;
    char* const start = out;
    auto byteAt = [&](std::size_t i) {
        return i < m_keptSize ? m_kept[i] : static_cast<unsigned char>(data[i - m_keptSize]);
    };
    const std::size_t total = m_keptSize + size;
    const std::size_t units = total / 2;
    auto unitAt = [&](std::size_t i) -> char16_t {
        const unsigned a = byteAt(2 * i);
        const unsigned b = byteAt(2 * i + 1);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    constexpr char32_t replacement = 0xFFFD;
    std::size_t i = 0;
    for (; i < units; ++i) {
        const char16_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 == units && !end)
                break; // its partner may come with the next bytes
            if (i + 1 < units) {
                const char16_t next = unitAt(i + 1);
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    appendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (next - 0xDC00));
                    ++i;
                    continue;
                }
            }
        }
        appendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? replacement : char32_t{unit});
    }
    std::size_t keep = total - 2 * i;
    if (end) {
        if (keep % 2 != 0)
            appendUtf8(out, replacement);
        keep = 0;
    }
    unsigned char kept[4] = {};
    for (std::size_t k = 0; k < keep; ++k)
        kept[k] = byteAt(total - keep + k);
    std::memcpy(m_kept, kept, sizeof kept);
    m_keptSize = keep;
    return static_cast<std::size_t>(out - start);
}

} // namespace wavedata
