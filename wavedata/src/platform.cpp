// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform.h"

#include "wavedata/cores.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#endif

namespace wavedata::detail {

Bytes Bytes::fromString(std::string text)
{
    Bytes bytes;
    bytes.m_size = text.size();
    bytes.m_string = std::move(text);
    return bytes;
}

Bytes Bytes::allocate(std::size_t size)
{
    Bytes bytes;
    // new char[] leaves the bytes uninitialised: the caller writes them all.
    bytes.m_heap.reset(new char[size == 0 ? 1 : size]);
    bytes.m_size = size;
    return bytes;
}

void Bytes::truncate(std::size_t size)
{
    if (size < m_size)
        m_size = size;
}

namespace {

[[noreturn]] void failWith(int error)
{
    throw InputFailure{{FailureReason::Kind::System, error, 0}};
}

} // namespace

InputFile::InputFile(const std::filesystem::path& fileName)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer, maybe for ever.
    m_fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0)
        failWith(errno);
    struct stat info
    {
    };
    if (::fstat(m_fd, &info) != 0) {
        const int error = errno;
        ::close(m_fd);
        failWith(error);
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(m_fd);
        failWith(EISDIR);
    }
    m_regular = S_ISREG(info.st_mode);
    if (m_regular) {
        m_size = static_cast<std::uint64_t>(info.st_size);
#if defined(POSIX_FADV_SEQUENTIAL)
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    }
}

InputFile::~InputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::size_t InputFile::readAt(char* into, std::size_t size, std::uint64_t offset) const
{
    if (offset >= m_size)
        return 0;
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_size - offset));
    std::size_t used = 0;
    while (used < size) {
        const ssize_t got =
            ::pread(m_fd, into + used, size - used, static_cast<off_t>(offset + used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            failWith(errno);
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    return used;
}

std::size_t InputFile::read(char* into, std::size_t room, const std::function<void()>& waiting)
{
    if (m_regular) {
        // A file is read only as far as it reached at opening; what is appended meanwhile
        // would make an endless input of a growing log.
        room = static_cast<std::size_t>(std::min<std::uint64_t>(room, m_size - m_done));
        std::size_t used = 0;
        while (used < room) {
            const ssize_t got = ::read(m_fd, into + used, room - used);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                failWith(errno);
            }
            if (got == 0) {
                m_size = m_done + used; // it shrank: this is its end now
                break;
            }
            used += static_cast<std::size_t>(got);
        }
        m_done += used;
        return used;
    }
    constexpr int step = 50;
    int waited = 0;
    for (;;) {
        const ssize_t got = ::read(m_fd, into, room);
        if (got > 0) {
            m_anything = true;
            m_done += static_cast<std::size_t>(got);
            return static_cast<std::size_t>(got);
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            failWith(errno);
        // A FIFO reads as ended both before any writer came and after the last one left;
        // only poll tells them apart, reporting a hang-up for the second alone.
        pollfd poller{m_fd, POLLIN, 0};
        const int ready = ::poll(&poller, 1, step);
        if (ready < 0 && errno != EINTR)
            failWith(errno);
        if (ready > 0 && (poller.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            // Data or the writer's leaving; a device that ends reads as ready and empty.
            const ssize_t again = ::read(m_fd, into, room);
            if (again > 0) {
                m_anything = true;
                m_done += static_cast<std::size_t>(again);
                return static_cast<std::size_t>(again);
            }
            if (again == 0) {
                m_anything = true;
                return 0;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                failWith(errno);
            continue;
        }
        if (got == 0 && m_anything)
            return 0;
        waiting();
        waited += step;
        if (!m_anything && waited >= firstByteTimeoutMs)
            throw InputFailure{{FailureReason::Kind::Silent, 0, firstByteTimeoutMs / 1000}};
    }
}

Bytes readFileBytes(const std::filesystem::path& fileName)
{
    InputFile file(fileName);
    std::string text;
    std::size_t used = 0;
    const auto nothing = [] {};
    for (;;) {
        if (used == text.size())
            text.resize(std::max<std::size_t>(
                file.regular() ? static_cast<std::size_t>(file.size()) + 1 : 0,
                text.size() + 65536 + text.size() / 2));
        const std::size_t got = file.read(text.data() + used, text.size() - used, nothing);
        if (got == 0)
            break;
        used += got;
    }
    text.resize(used);
    return Bytes::fromString(std::move(text));
}

ThreadTeam::ThreadTeam(unsigned size)
{
    m_threads.reserve(size);
    for (unsigned t = 0; t < size; ++t)
        m_threads.emplace_back([this, t] { loop(t); });
}

ThreadTeam::~ThreadTeam()
{
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_running == 0; });
        m_stop = true;
    }
    m_wake.notify_all();
    m_threads.clear(); // joins
}

void ThreadTeam::start(std::function<void(unsigned)> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_work = std::move(work);
        m_running = size();
        m_error = nullptr;
        ++m_generation;
    }
    m_wake.notify_all();
}

void ThreadTeam::wait()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_running == 0; });
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
}

void ThreadTeam::loop(unsigned index)
{
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop)
                return;
            seen = m_generation;
        }
        std::exception_ptr error;
        try {
            m_work(index);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(m_mutex);
        if (error && !m_error)
            m_error = error;
        if (--m_running == 0)
            m_done.notify_all();
    }
}

namespace {
std::atomic<unsigned> threadLimit{0};
} // namespace

void setThreadLimit(unsigned limit)
{
    threadLimit.store(limit);
}

unsigned usableCores()
{
    unsigned cores = std::thread::hardware_concurrency();
#if defined(__linux__)
    // hardware_concurrency counts the machine's cores, not those taskset or a container allow.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int allowed = CPU_COUNT(&set);
        if (allowed > 0 && (cores == 0 || static_cast<unsigned>(allowed) < cores))
            cores = static_cast<unsigned>(allowed);
    }
#endif
    const unsigned limit = threadLimit.load();
    if (limit != 0 && limit < cores)
        cores = limit;
    return cores == 0 ? 1 : cores;
}

namespace {

// A limit file's value: a number of bytes, or UINT64_MAX for "max", for none, or for what
// does not read as a number.
std::uint64_t readLimit(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string text;
    if (!(in >> text) || text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return UINT64_MAX;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == ERANGE || value == 0 ? UINT64_MAX : static_cast<std::uint64_t>(value);
}

// The smallest of the `names` files in the group `group` of the hierarchy at `mount` and in
// its ancestors up to the hierarchy's root. A group outside the namespace's view ("/.." in
// its path) or missing from the mount, as in a container that sees only its own group at the
// root, still has the root's files counted.
std::uint64_t smallestUp(const std::filesystem::path& mount, const std::string& group,
                         std::initializer_list<const char*> names)
{
    std::vector<std::string> parts;
    for (std::size_t at = 0; at < group.size();) {
        std::size_t end = group.find('/', at);
        if (end == std::string::npos)
            end = group.size();
        std::string part = group.substr(at, end - at);
        if (part == "..") {
            parts.clear();
            break;
        }
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        at = end + 1;
    }
    std::uint64_t limit = UINT64_MAX;
    for (std::size_t depth = parts.size() + 1; depth-- > 0;) {
        std::filesystem::path folder = mount;
        for (std::size_t k = 0; k < depth; ++k)
            folder /= parts[k];
        for (const char* name : names)
            limit = std::min(limit, readLimit(folder / name));
    }
    return limit;
}

} // namespace

std::uint64_t cgroupMemoryLimit(const std::filesystem::path& procSelf,
                                const std::filesystem::path& cgroupRoot)
{
    std::ifstream groups(procSelf / "cgroup");
    std::uint64_t limit = UINT64_MAX;
    for (std::string line; std::getline(groups, line);) {
        // "id:controllers:path"; v2's line has id 0 and no controllers.
        const auto first = line.find(':');
        const auto second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string group = line.substr(second + 1);
        if (controllers.empty()) {
            // memory.high is no hard limit, but past it the group is throttled to a crawl.
            // Mounted at the root alone, or beside the v1 controllers as "unified".
            for (const auto& mount : {cgroupRoot, cgroupRoot / "unified"})
                limit = std::min(limit, smallestUp(mount, group, {"memory.max", "memory.high"}));
            continue;
        }
        bool memory = false;
        for (std::size_t at = 0; at <= controllers.size();) {
            std::size_t end = controllers.find(',', at);
            if (end == std::string::npos)
                end = controllers.size();
            memory |= controllers.compare(at, end - at, "memory") == 0;
            at = end + 1;
        }
        if (memory)
            for (const auto& mount : {cgroupRoot / controllers, cgroupRoot / "memory"})
                limit = std::min(limit, smallestUp(mount, group, {"memory.limit_in_bytes"}));
    }
    return limit;
}

std::uint64_t memoryBudget()
{
    std::uint64_t limit = UINT64_MAX;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        limit = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit bound{};
        if (::getrlimit(resource, &bound) == 0 && bound.rlim_cur != RLIM_INFINITY)
            limit = std::min<std::uint64_t>(limit, bound.rlim_cur);
    }
#if defined(__linux__)
    // Inside a container, or a session's slice, its group's limit is the one that counts.
    // Its files are read again a second later at the soonest: a fuzzer loads thousands of
    // inputs a second, and the limit seldom changes.
    static std::mutex mutex;
    static std::uint64_t groupLimit = UINT64_MAX;
    static std::optional<std::chrono::steady_clock::time_point> readAt;
    {
        const std::lock_guard lock(mutex);
        const auto now = std::chrono::steady_clock::now();
        if (!readAt || now - *readAt > std::chrono::seconds(1)) {
            groupLimit = cgroupMemoryLimit("/proc/self", "/sys/fs/cgroup");
            readAt = now;
        }
        limit = std::min(limit, groupLimit);
    }
#endif
    if (limit == UINT64_MAX)
        limit = std::uint64_t{4} << 30;
    // Half of it, so that a load never pushes the rest of the program or the system out.
    return limit / 2;
}

void adviseHugePages(void* data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t hugePage = std::size_t{2} << 20;
    if (size < 2 * hugePage)
        return;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return;
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void prefault(void* data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // A few pages cost less to fault in as they are written than a system call.
    constexpr std::size_t fewest = std::size_t{64} << 10;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0 || size < fewest)
        return;
    const auto page = static_cast<std::uintptr_t>(pageSize);
    const auto begin = reinterpret_cast<std::uintptr_t>(data) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size + page - 1) / page * page;
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

std::tm localTime(std::time_t time)
{
    std::tm result{};
    localtime_r(&time, &result);
    return result;
}

} // namespace wavedata::detail

namespace wavedata {

unsigned UsableCores()
{
    return detail::usableCores();
}

} // namespace wavedata
