// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace wavedata {

/// A file that appears under its name complete or not at all: written unnamed (or under a
/// temporary name where the system can't), flushed to the disk, then named in one step.
/// A kill at any moment leaves the old file or the new one, and no temporary behind: an
/// unnamed file vanishes with the process, and a named temporary whose writer is gone is
/// removed by the next file started in the same folder (see removeLeftoverTemporaries).
class AtomicFile
{
public:
    /// Starts a file in `folder`. Throws std::system_error with the system's reason.
    explicit AtomicFile(const std::filesystem::path& folder);
    /// Takes over `fd`, already open for writing (a seam for tests of failing devices).
    AtomicFile(const std::filesystem::path& folder, int fd);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    /// A file not committed is removed.
    ~AtomicFile();

    /// All of `size` bytes, or false; the first failure's reason is kept for commit().
    bool write(const void* data, std::size_t size);
    /// errno of the first failed write, 0 while none failed.
    int writeError() const { return m_writeError; }

    /// Flushes the file to the disk and names it `path`, replacing a file there. Throws
    /// std::system_error: with the kept reason of a failed write or of the flush as
    /// WriteFailure, or with the reason the name was refused.
    void commit(const std::filesystem::path& path);

    /// The error category of failures to write, as opposed to failures to name the file.
    static const std::error_category& writeCategory();

private:
    void discard() noexcept;

    std::filesystem::path m_folder;
    std::filesystem::path m_temporary; ///< empty while the file has no name
    int m_fd = -1;
    int m_writeError = 0;
};

/// Removes the temporaries in `folder` that killed writers left: files named as AtomicFile
/// names its temporaries whose process is gone. A running writer's temporary stays, and so
/// does every other file. Errors are ignored; an empty path does nothing.
void removeLeftoverTemporaries(const std::filesystem::path& folder) noexcept;

} // namespace wavedata
