// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wavedata/load_error.h"
#include "wavedata/trace.h"

namespace wavedata::detail {

template <class T> using DefaultInitAllocator = wavedata::DefaultInitAllocator<T>;

/// The bytes of a whole text in memory, in one piece; nothing is zeroed before it is written.
class Bytes
{
public:
    Bytes() = default;
    Bytes(Bytes&& other) noexcept = default;
    Bytes& operator=(Bytes&& other) noexcept = default;

    static Bytes fromString(std::string text);
    /// Uninitialised storage of `size` bytes.
    static Bytes allocate(std::size_t size);

    const char* data() const { return m_heap ? m_heap.get() : m_string.data(); }
    char* writableData() { return m_heap ? m_heap.get() : m_string.data(); }
    std::size_t size() const { return m_size; }
    /// Forgets the bytes from `size` on; the storage stays.
    void truncate(std::size_t size);

private:
    std::string m_string;
    std::unique_ptr<char[]> m_heap;
    std::size_t m_size = 0;
};

/// Why an input could not be read: the system's error or a limit.
struct InputFailure
{
    FailureReason reason;
};

/// A file, device or pipe opened for reading without ever blocking in open() or for long in
/// read(). A regular file is read up to the size it had when opened: what it gains later is
/// not read, and when it shrinks its end comes early.
class InputFile
{
public:
    /// Throws InputFailure.
    explicit InputFile(const std::filesystem::path& fileName);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    bool regular() const { return m_regular; }
    /// The size at opening; 0 for what has none.
    std::uint64_t size() const { return m_size; }

    /// Up to `room` bytes: all of them from a regular file until it ends, what has come from
    /// anything else. 0 at the end. While a pipe or device has nothing, `waiting` is called
    /// about every 50 ms; it may throw to stop. A pipe that has given nothing within
    /// `firstByteTimeout` fails with InputFailure. Throws InputFailure on read errors.
    std::size_t read(char* into, std::size_t room, const std::function<void()>& waiting);

    /// Up to `size` bytes of a regular file from `offset` on, never beyond its size at
    /// opening; fewer only where it ends (or has shrunk). Leaves read()'s place alone, so
    /// that threads may call it side by side. Throws InputFailure on read errors.
    std::size_t readAt(char* into, std::size_t size, std::uint64_t offset) const;

private:
    int m_fd = -1;
    bool m_regular = false;
    bool m_anything = false; ///< a byte or the end has come
    std::uint64_t m_size = 0;
    std::uint64_t m_done = 0;
};

/// How long a pipe may take for its first byte before the read gives up.
inline constexpr int firstByteTimeoutMs = 2000;

/// Reads a whole file. Throws InputFailure.
Bytes readFileBytes(const std::filesystem::path& fileName);

/// How many threads may usefully run at once: the cores this process may use, within the
/// limit last set (0: none).
unsigned usableCores();
void setThreadLimit(unsigned limit);

/// The one way the core runs work on several threads: a team of `size` threads that wait
/// for a piece of work, run it side by side as work(0) to work(size - 1), and wait again.
/// The caller may do other things while they run.
class ThreadTeam
{
public:
    explicit ThreadTeam(unsigned size);
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;
    ~ThreadTeam();

    unsigned size() const { return static_cast<unsigned>(m_threads.size()); }
    /// Starts work(t) on each thread t; the previous work must have been waited for.
    void start(std::function<void(unsigned)> work);
    /// Waits until every thread has finished the work started last; rethrows what it threw.
    void wait();

private:
    void loop(unsigned index);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::function<void(unsigned)> m_work;
    std::uint64_t m_generation = 0;
    unsigned m_running = 0;
    bool m_stop = false;
    std::exception_ptr m_error;
    std::vector<std::jthread> m_threads;
};

/// Runs work(0) to work(threads - 1) side by side and returns when all have.
template <class Work> void runOnThreads(unsigned threads, Work&& work)
{
    if (threads <= 1) {
        work(0u);
        return;
    }
    ThreadTeam team(threads);
    team.start(std::ref(work));
    team.wait();
}

/// The bytes this process may use for one load: a share of the machine's memory, within the
/// process's and its control group's limits.
std::uint64_t memoryBudget();

/// The memory limit of the control group that `procSelf`/cgroup names, in the tree under
/// `cgroupRoot`: the smallest limit of that group and of its ancestors (v2: memory.max and
/// memory.high; v1: memory.limit_in_bytes of the memory controller). UINT64_MAX for none.
std::uint64_t cgroupMemoryLimit(const std::filesystem::path& procSelf,
                                const std::filesystem::path& cgroupRoot);

/// Asks for large pages for a big buffer that is about to be filled, so that its first
/// touch costs fewer page faults. Only a hint; does nothing where there is no such thing.
void adviseHugePages(void* data, std::size_t size);

/// Makes the pages of [data, data + size) present and writable now, on the calling thread,
/// so that threads can share the cost of first touching a large buffer whose bytes are
/// written later by one. Only a hint; does nothing where there is no such thing.
void prefault(void* data, std::size_t size);

/// The local calendar time of `time`.
std::tm localTime(std::time_t time);

} // namespace wavedata::detail
