// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace wavedata {

/// How a text file was encoded, so that a copy can be written the same way.
enum class TextEncoding
{
    Plain,   ///< no byte-order mark; bytes kept as they are
    Utf8Bom, ///< UTF-8 with a byte-order mark
    Utf16LE, ///< UTF-16 little endian, with its mark
    Utf16BE, ///< UTF-16 big endian, with its mark
};

/// All lines of a text file, read in one piece. CR LF, LF and CR each end a line, a final
/// line break adds no empty line, a UTF-8 mark is dropped and a UTF-16 mark makes the file
/// read as UTF-16 (held as UTF-8). Lines are views into one buffer.
class LineList
{
public:
    /// Throws LoadError "Unable to open file \"name\": reason".
    static LineList ReadFile(const std::filesystem::path& fileName);
    static LineList FromBytes(std::string bytes);

    LineList();
    LineList(LineList&&) noexcept;
    LineList& operator=(LineList&&) noexcept;
    ~LineList();

    std::size_t size() const;
    std::string_view operator[](std::size_t index) const;
    TextEncoding encoding() const;

private:
    struct Impl;
    friend struct LineListAccess;
    std::unique_ptr<Impl> m_impl;
};

} // namespace wavedata
