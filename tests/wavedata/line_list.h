// SPDX-License-Identifier: GPL-3.0-or-later
// All lines of a text in memory, cut by the core's own line scan and decoder: for tests
// that check those, and that feed lines to the copy writer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "line_index.h"

namespace wavetest {

/// CR LF, LF and CR each end a line, a final line break adds no empty line, a UTF-8 mark is
/// dropped and a UTF-16 mark makes the text read as UTF-16 (held as UTF-8).
class LineList
{
public:
    LineList() = default;

    static LineList FromBytes(const std::string& bytes)
    {
        LineList lines;
        wavedata::TextDecoder decoder;
        const std::size_t skip = decoder.decide(bytes.data(), bytes.size());
        lines.m_encoding = decoder.encoding();
        if (decoder.utf16()) {
            lines.m_text.resize(wavedata::TextDecoder::textRoom(bytes.size()));
            lines.m_text.resize(decoder.decodeUtf16(bytes.data() + skip, bytes.size() - skip, true,
                                                    lines.m_text.data()));
        } else {
            lines.m_text = bytes.substr(skip);
        }
        const std::string& text = lines.m_text;
        wavedata::LineSegment segment;
        segment.starts.push_back(0);
        wavedata::detail::appendLineStarts(text.data(), text.size(), 0, text.size(), segment);
        // A break at the very end starts no further line: its entry is the end entry.
        if (!text.empty() && text.back() != '\n' && text.back() != '\r')
            segment.starts.push_back(static_cast<std::uint32_t>(text.size()));
        lines.m_starts.assign(segment.starts.begin(), segment.starts.end());
        return lines;
    }

    std::size_t size() const { return m_starts.empty() ? 0 : m_starts.size() - 1; }

    std::string_view operator[](std::size_t index) const
    {
        std::size_t end = m_starts[index + 1];
        const std::size_t begin = m_starts[index];
        if (end > begin && m_text[end - 1] == '\n')
            --end;
        if (end > begin && m_text[end - 1] == '\r')
            --end;
        return std::string_view(m_text).substr(begin, end - begin);
    }

    wavedata::TextEncoding encoding() const { return m_encoding; }

private:
    std::string m_text;
    std::vector<std::size_t> m_starts;
    wavedata::TextEncoding m_encoding = wavedata::TextEncoding::Plain;
};

} // namespace wavetest
