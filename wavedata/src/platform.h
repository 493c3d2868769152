// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace wavedata::detail {

/// The bytes of a whole file or of a text in memory, in one piece. Large files are mapped
/// rather than copied; nothing is zeroed before it is overwritten.
class Bytes
{
public:
    Bytes() = default;
    Bytes(Bytes&& other) noexcept;
    Bytes& operator=(Bytes&& other) noexcept;
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    ~Bytes();

    static Bytes fromString(std::string text);
    /// Uninitialised storage of `size` bytes.
    static Bytes allocate(std::size_t size);
    /// Takes over a read-only mapping of `length` bytes; unmapped on destruction.
    static Bytes fromMapping(void* map, std::size_t length);

    const char* data() const;
    char* writableData();
    std::size_t size() const { return m_size; }
    /// Forgets the bytes from `size` on; the storage stays.
    void truncate(std::size_t size);

private:
    void release() noexcept;

    std::string m_string;
    std::unique_ptr<char[]> m_heap;
    void* m_map = nullptr;
    std::size_t m_mapLength = 0;
    std::size_t m_size = 0;
};

/// Reads a whole file. Throws std::system_error carrying the system's reason.
Bytes readFileBytes(const std::filesystem::path& fileName);

/// How many threads may usefully run at once: the cores this process may use, within the
/// limit last set (0: none).
unsigned usableCores();
void setThreadLimit(unsigned limit);

/// Asks for large pages for a big buffer that is about to be filled, so that its first
/// touch costs fewer page faults. Only a hint; does nothing where there is no such thing.
void adviseHugePages(void* data, std::size_t size);

/// The local calendar time of `time`.
std::tm localTime(std::time_t time);

} // namespace wavedata::detail
