// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/text_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "line_index.h"
#include "platform.h"
#include "wavedata/load_error.h"

namespace wavedata {

namespace {

constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t highBits = 0x8080808080808080ULL;
constexpr std::uint64_t lowBits = 0x7f7f7f7f7f7f7f7fULL;

// The high bit of every byte of `word` that equals `byte`, and no other bit.
std::uint64_t bytesEqual(std::uint64_t word, unsigned char byte)
{
    const std::uint64_t x = word ^ (ones * byte);
    return ~(((x & lowBits) + lowBits) | x) & highBits;
}

// A line starts after every LF, and after every CR that no LF follows.
bool endsLine(const char* text, std::size_t size, std::size_t at)
{
    return text[at] == '\n' || (text[at] == '\r' && (at + 1 == size || text[at + 1] != '\n'));
}

// Calls found(offset of the next line's start) for every line break in [begin, end).
template <class Found>
void forEachLineBreak(const char* text, std::size_t size, std::size_t begin, std::size_t end,
                      Found&& found)
{
    std::size_t at = begin;
    if constexpr (std::endian::native == std::endian::little) {
        for (; at + 8 <= end; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, text + at, 8);
            const std::uint64_t lf = bytesEqual(word, '\n');
            const std::uint64_t cr = bytesEqual(word, '\r');
            if ((lf | cr) == 0)
                continue;
            std::uint64_t lfAfter = lf >> 8;
            if (at + 8 < size && text[at + 8] == '\n')
                lfAfter |= std::uint64_t{0x80} << 56;
            std::uint64_t breaks = lf | (cr & ~lfAfter);
            while (breaks != 0) {
                found(at + static_cast<std::size_t>(std::countr_zero(breaks) >> 3) + 1);
                breaks &= breaks - 1;
            }
        }
    }
    for (; at < end; ++at)
        if (endsLine(text, size, at))
            found(at + 1);
}

// Enough bytes per thread that starting it pays off.
constexpr std::size_t bytesPerThread = std::size_t{8} << 20;

template <class Offset>
void fillIndex(std::vector<Offset, DefaultInitAllocator<Offset>>& starts, const char* text,
               std::size_t size)
{
    const unsigned threads = static_cast<unsigned>(
        std::clamp<std::size_t>(size / bytesPerThread, 1, detail::usableCores()));
    std::vector<std::size_t> bounds(threads + 1);
    for (unsigned t = 0; t <= threads; ++t)
        bounds[t] = size / threads * t;
    bounds[threads] = size;

    std::vector<std::size_t> counts(threads, 0);
    auto count = [&](unsigned t) {
        std::size_t n = 0;
        forEachLineBreak(text, size, bounds[t], bounds[t + 1], [&n](std::size_t) { ++n; });
        counts[t] = n;
    };
    auto runAll = [threads](auto&& work) {
        std::vector<std::jthread> helpers;
        helpers.reserve(threads - 1);
        for (unsigned t = 1; t < threads; ++t)
            helpers.emplace_back(work, t);
        work(0u);
    };
    runAll(count);

    std::size_t breaks = 0;
    std::vector<std::size_t> firstSlot(threads);
    for (unsigned t = 0; t < threads; ++t) {
        firstSlot[t] = 1 + breaks;
        breaks += counts[t];
    }
    // A break at the very end starts no further line: its entry is the end entry.
    const bool finalBreak = size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r');
    starts.resize(breaks + (finalBreak ? 1 : 2));
    starts[0] = 0;
    starts.back() = static_cast<Offset>(size);
    Offset* out = starts.data();
    runAll([&](unsigned t) {
        std::size_t slot = firstSlot[t];
        forEachLineBreak(text, size, bounds[t], bounds[t + 1],
                         [&](std::size_t start) { out[slot++] = static_cast<Offset>(start); });
    });
}

void buildIndex(LineList::Impl& impl)
{
    const std::size_t size = impl.bytes.size() - impl.textBegin;
    if (size == 0) {
        impl.count = 0;
        impl.starts32.assign(1, 0);
        return;
    }
    if (size <= std::numeric_limits<std::uint32_t>::max()) {
        fillIndex(impl.starts32, impl.text(), size);
        impl.count = impl.starts32.size() - 1;
    } else {
        fillIndex(impl.starts64, impl.text(), size);
        impl.count = impl.starts64.size() - 1;
    }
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

// UTF-16 after its mark, as UTF-8. Unpaired surrogates and an odd last byte become U+FFFD.
detail::Bytes utf16ToUtf8(const char* data, std::size_t size, bool bigEndian)
{
    const std::size_t units = size / 2;
    // A unit gives at most 3 bytes; a pair (2 units) gives 4.
    detail::Bytes result = detail::Bytes::allocate(units * 3 + 3);
    char* out = result.writableData();
    auto unitAt = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(data[2 * i]);
        const auto b = static_cast<unsigned char>(data[2 * i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    constexpr char32_t replacement = 0xFFFD;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const char16_t next = unitAt(i + 1);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? replacement : char32_t{unit});
    }
    if (size % 2 != 0)
        appendUtf8(out, replacement);
    result.truncate(static_cast<std::size_t>(out - result.writableData()));
    return result;
}

std::unique_ptr<LineList::Impl> makeLines(detail::Bytes bytes)
{
    auto impl = std::make_unique<LineList::Impl>();
    const char* data = bytes.data();
    const std::size_t size = bytes.size();
    auto startsWith = [&](std::string_view mark) {
        return size >= mark.size() && std::memcmp(data, mark.data(), mark.size()) == 0;
    };
    if (startsWith("\xEF\xBB\xBF")) {
        impl->encoding = TextEncoding::Utf8Bom;
        impl->textBegin = 3;
        impl->bytes = std::move(bytes);
    } else if (startsWith("\xFF\xFE") || startsWith("\xFE\xFF")) {
        const bool bigEndian = data[0] == '\xFE';
        impl->encoding = bigEndian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
        impl->bytes = utf16ToUtf8(data + 2, size - 2, bigEndian);
    } else {
        impl->bytes = std::move(bytes);
    }
    buildIndex(*impl);
    return impl;
}

} // namespace

LineList::LineList() : m_impl(std::make_unique<Impl>())
{
    m_impl->starts32.assign(1, 0);
}

LineList::LineList(LineList&&) noexcept = default;
LineList& LineList::operator=(LineList&&) noexcept = default;
LineList::~LineList() = default;

LineList LineList::ReadFile(const std::filesystem::path& fileName)
{
    detail::Bytes bytes;
    try {
        bytes = detail::readFileBytes(fileName);
    } catch (const std::system_error& error) {
        throw LoadError("Unable to open file \"" + fileName.string() +
                        "\": " + std::strerror(error.code().value()));
    }
    LineList lines;
    lines.m_impl = makeLines(std::move(bytes));
    return lines;
}

LineList LineList::FromBytes(std::string bytes)
{
    LineList lines;
    lines.m_impl = makeLines(detail::Bytes::fromString(std::move(bytes)));
    return lines;
}

std::size_t LineList::size() const
{
    return m_impl ? m_impl->count : 0;
}

std::string_view LineList::operator[](std::size_t index) const
{
    return m_impl->line(index);
}

TextEncoding LineList::encoding() const
{
    return m_impl ? m_impl->encoding : TextEncoding::Plain;
}

} // namespace wavedata
