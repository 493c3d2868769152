// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform.h"
#include "wavedata/display_state.h"
#include "wavedata/text_lines.h"

namespace wavedata {

/// Where each line starts, with one more entry for the end of the text. 32-bit offsets
/// keep the index at 4 bytes a line; only texts of 4 GiB and more need 64-bit ones.
struct LineList::Impl
{
    detail::Bytes bytes;
    std::size_t textBegin = 0; ///< after a UTF-8 byte-order mark
    TextEncoding encoding = TextEncoding::Plain;
    std::vector<std::uint32_t, DefaultInitAllocator<std::uint32_t>> starts32;
    std::vector<std::uint64_t, DefaultInitAllocator<std::uint64_t>> starts64;
    std::size_t count = 0;

    const char* base = nullptr; ///< the text, set once the bytes have their final place

    const char* text() const { return base; }
    std::size_t textSize() const { return bytes.size() - textBegin; }

    std::size_t start(std::size_t index) const
    {
        return starts64.empty() ? starts32[index] : static_cast<std::size_t>(starts64[index]);
    }

    std::string_view line(std::size_t index) const
    {
        const std::size_t begin = start(index);
        std::size_t end = start(index + 1);
        // A CR or LF is never part of a line, so whatever ends the slice is its line break.
        if (end > begin && base[end - 1] == '\n')
            --end;
        if (end > begin && base[end - 1] == '\r')
            --end;
        return {base + begin, end - begin};
    }
};

/// Lets the reader walk the index without a call per line.
struct LineListAccess
{
    static const LineList::Impl& impl(const LineList& lines) { return *lines.m_impl; }
};

} // namespace wavedata
