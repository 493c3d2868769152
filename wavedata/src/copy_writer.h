// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "wavedata/atomic_file.h"
#include "wavedata/display_state.h"
#include "wavedata/text_lines.h"
#include "wavedata/wave_copy.h"

namespace wavedata::detail {

/// A waveform copy written while its source is read: lines go into an unnamed file as they
/// come, and the copy gets its time-stamped name only at commit. A failure to create or to
/// write is kept and reported by commit(), where a copy written at the end would report it.
class CopyWriter
{
public:
    /// Writes nothing for an empty or missing copy folder.
    CopyWriter(const DisplayState& state, TextEncoding encoding,
               CopyFileOpener openFile = nullptr);
    bool active() const { return m_active; }

    /// One line without its break; it is written ended by CR LF.
    void addLine(std::string_view line);

    /// Names the copy after `now`. Throws LoadError.
    void commit(std::chrono::system_clock::time_point now);

private:
    void flush();

    bool m_active = false;
    std::filesystem::path m_folder;
    TextEncoding m_encoding;
    std::unique_ptr<AtomicFile> m_file;
    int m_createError = 0;
    std::string m_buffer;
};

} // namespace wavedata::detail
