// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "line_index.h"
#include "wavedata/atomic_file.h"
#include "wavedata/display_state.h"

namespace wavedata {

/// Names of files that are copies themselves contain this, and are never copied again.
inline constexpr std::string_view copyNamePrefix = "HDS242_wave_";

namespace detail {

/// folder / "HDS242_wave_yyyymmdd_hhnnss_zzz.CSV", local time of `now`.
std::filesystem::path CopyFileName(const std::filesystem::path& folder,
                                   std::chrono::system_clock::time_point now);

/// Opens the file a copy is written into, in `folder`; -1 with errno set when it cannot.
/// A seam for tests that need a device that fails.
using CopyFileOpener = int (*)(const std::filesystem::path& folder);

/// A waveform copy written while its source is read: lines go into an unnamed file as they
/// come, and the copy gets its time-stamped name only at commit. A failure to create or to
/// write is kept and reported by commit(), where a copy written at the end would report it.
class CopyWriter
{
public:
    /// Writes nothing for an empty or missing copy folder.
    CopyWriter(const DisplayState& state, TextEncoding encoding, CopyFileOpener openFile = nullptr);
    bool active() const { return m_active; }

    /// One line without its break; it is written ended by CR LF.
    void addLine(std::string_view line);

    /// Names the copy after `now`. Throws LoadError CannotCreate or WriteFailed; never leaves
    /// a partial file under the name nor a temporary one.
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

} // namespace detail

} // namespace wavedata
