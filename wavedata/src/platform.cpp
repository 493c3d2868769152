// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#define WAVEDATA_POSIX 1
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace wavedata::detail {

Bytes::Bytes(Bytes&& other) noexcept
    : m_string(std::move(other.m_string)), m_heap(std::move(other.m_heap)),
      m_map(std::exchange(other.m_map, nullptr)), m_mapLength(std::exchange(other.m_mapLength, 0)),
      m_size(std::exchange(other.m_size, 0))
{
}

Bytes& Bytes::operator=(Bytes&& other) noexcept
{
    if (this != &other) {
        release();
        m_string = std::move(other.m_string);
        m_heap = std::move(other.m_heap);
        m_map = std::exchange(other.m_map, nullptr);
        m_mapLength = std::exchange(other.m_mapLength, 0);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

Bytes::~Bytes()
{
    release();
}

void Bytes::release() noexcept
{
#ifdef WAVEDATA_POSIX
    if (m_map)
        ::munmap(m_map, m_mapLength);
#endif
    m_map = nullptr;
    m_mapLength = 0;
    m_heap.reset();
    m_string = std::string();
    m_size = 0;
}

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

const char* Bytes::data() const
{
    if (m_map)
        return static_cast<const char*>(m_map);
    if (m_heap)
        return m_heap.get();
    return m_string.data();
}

char* Bytes::writableData()
{
    // A mapping is read-only; only storage of our own is written.
    if (m_map)
        return nullptr;
    if (m_heap)
        return m_heap.get();
    return m_string.data();
}

Bytes Bytes::fromMapping(void* map, std::size_t length)
{
    Bytes bytes;
    bytes.m_map = map;
    bytes.m_mapLength = length;
    bytes.m_size = length;
    return bytes;
}

void Bytes::truncate(std::size_t size)
{
    if (size < m_size)
        m_size = size;
}

namespace {

[[noreturn]] void throwErrno()
{
    throw std::system_error(errno, std::generic_category());
}

#ifdef WAVEDATA_POSIX
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Reads until `length` bytes are in or the file ends; fewer means it ended.
std::size_t readInto(int fd, char* buffer, std::size_t length)
{
    std::size_t used = 0;
    while (used < length) {
        const ssize_t got = ::read(fd, buffer + used, length - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwErrno();
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    return used;
}

// Pipes and devices have no size to map: read them until they end.
Bytes readStream(int fd)
{
    std::string text;
    std::size_t used = 0;
    for (;;) {
        text.resize(text.size() + 65536 + text.size() / 2);
        const std::size_t room = text.size() - used;
        const std::size_t got = readInto(fd, text.data() + used, room);
        used += got;
        if (got < room)
            break;
    }
    text.resize(used);
    return Bytes::fromString(std::move(text));
}
#endif

} // namespace

Bytes readFileBytes(const std::filesystem::path& fileName)
{
#ifdef WAVEDATA_POSIX
    Descriptor fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throwErrno();
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0)
        throwErrno();
    if (S_ISDIR(info.st_mode))
        throw std::system_error(EISDIR, std::generic_category());
    if (!S_ISREG(info.st_mode))
        return readStream(fd.get());
    const auto length = static_cast<std::size_t>(info.st_size);
    if (length == 0)
        return Bytes();
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    // Fault the whole file in at once rather than page by page while parsing.
    flags |= MAP_POPULATE;
#endif
    void* map = ::mmap(nullptr, length, PROT_READ, flags, fd.get(), 0);
    if (map != MAP_FAILED)
        return Bytes::fromMapping(map, length);
    Bytes bytes = Bytes::allocate(length);
    bytes.truncate(readInto(fd.get(), bytes.writableData(), length));
    return bytes;
#else
    std::FILE* file = std::fopen(fileName.string().c_str(), "rb");
    if (!file)
        throwErrno();
    std::string text;
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    const int reason = errno;
    std::fclose(file);
    if (failed)
        throw std::system_error(reason, std::generic_category());
    return Bytes::fromString(std::move(text));
#endif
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

std::tm localTime(std::time_t time)
{
    std::tm result{};
#if defined(_WIN32)
    localtime_s(&result, &time);
#else
    localtime_r(&time, &result);
#endif
    return result;
}

} // namespace wavedata::detail
