// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wavedata {

namespace {

// A named temporary is `.wavilo-<pid>-<16 hex digits>.tmp`: hidden, ours by its prefix, and
// its maker's process id lets a later writer tell a killed write's leftover from a write
// still under way, at any age. The random part keeps one process's temporaries apart.
constexpr std::string_view temporaryPrefix = ".wavilo-";
constexpr std::string_view temporarySuffix = ".tmp";
constexpr std::size_t randomDigits = 16;

class WriteCategory : public std::error_category
{
public:
    const char* name() const noexcept override { return "write"; }
    std::string message(int value) const override { return std::generic_category().message(value); }
};

[[noreturn]] void fail(int error)
{
    throw std::system_error(error, std::generic_category());
}

std::filesystem::path temporaryName(const std::filesystem::path& folder)
{
    thread_local std::mt19937_64 random(std::random_device{}());
    char digits[randomDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
    return folder / (std::string(temporaryPrefix) + std::to_string(::getpid()) + '-' + digits +
                     std::string(temporarySuffix));
}

bool allOf(std::string_view text, bool (*accepted)(char))
{
    return !text.empty() && std::all_of(text.begin(), text.end(), accepted);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f');
}

// What lies between our prefix and suffix, or nothing for a name not of that form.
std::optional<std::string_view> temporaryBody(std::string_view name)
{
    if (name.size() <= temporaryPrefix.size() + temporarySuffix.size() ||
        !name.starts_with(temporaryPrefix) || !name.ends_with(temporarySuffix))
        return std::nullopt;
    name.remove_prefix(temporaryPrefix.size());
    name.remove_suffix(temporarySuffix.size());
    return name;
}

// The process that made a temporary of ours, 0 for any other name.
pid_t temporaryMaker(std::string_view body)
{
    const std::size_t dash = body.find('-');
    if (dash == std::string_view::npos)
        return 0;
    const std::string_view pid = body.substr(0, dash);
    const std::string_view tag = body.substr(dash + 1);
    if (tag.size() != randomDigits || !allOf(tag, isHexDigit) || !allOf(pid, isDigit) ||
        pid.front() == '0')
        return 0;
    pid_t maker = 0;
    const auto [end, error] = std::from_chars(pid.data(), pid.data() + pid.size(), maker);
    return error == std::errc() && end == pid.data() + pid.size() ? maker : 0;
}

// Earlier versions named temporaries `.wavilo-<up to 12 digits>.tmp`, without their maker;
// only an old one of those can be taken for left behind.
bool isStaleUnattributedTemporary(std::string_view body, const std::filesystem::path& path)
{
    if (body.size() > 12 || !allOf(body, isDigit))
        return false;
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    return !error &&
           std::filesystem::file_time_type::clock::now() - written > std::chrono::minutes(1);
}

// A process we may not signal is alive too; only "no such process" means gone.
bool processGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

void syncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void removeLeftoverTemporaries(const std::filesystem::path& folder) noexcept
{
    namespace fs = std::filesystem;
    if (folder.empty())
        return;
    try {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            const auto body = temporaryBody(name);
            std::error_code ignored;
            if (!body || it->symlink_status(ignored).type() != fs::file_type::regular)
                continue;
            const pid_t maker = temporaryMaker(*body);
            if (maker > 0 ? processGone(maker) : isStaleUnattributedTemporary(*body, it->path()))
                ::unlink(it->path().c_str());
        }
    } catch (...) {
        // Out of memory while sweeping: the leftovers wait for the next write.
    }
}

const std::error_category& AtomicFile::writeCategory()
{
    static const WriteCategory category;
    return category;
}

AtomicFile::AtomicFile(const std::filesystem::path& folder, int fd) : m_folder(folder), m_fd(fd) {}

AtomicFile::AtomicFile(const std::filesystem::path& folder)
    : m_folder(folder.empty() ? std::filesystem::path(".") : folder)
{
    removeLeftoverTemporaries(m_folder);
#if defined(O_TMPFILE)
    m_fd = ::open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_fd >= 0)
        return;
    // Only a file system without unnamed files falls back; other failures are the folder's.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        fail(errno);
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporary = temporaryName(m_folder);
        m_fd = ::open(m_temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            return;
        if (errno != EEXIST)
            break;
    }
    m_temporary.clear();
    fail(errno != 0 ? errno : EIO);
}

AtomicFile::~AtomicFile()
{
    discard();
}

void AtomicFile::discard() noexcept
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

bool AtomicFile::write(const void* data, std::size_t size)
{
    if (m_writeError != 0)
        return false;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(m_fd, bytes, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            m_writeError = errno;
            return false;
        }
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

void AtomicFile::commit(const std::filesystem::path& path)
{
    if (m_writeError == 0 && ::fsync(m_fd) != 0 && errno != EINVAL)
        m_writeError = errno;
    if (m_writeError != 0) {
        const int error = m_writeError;
        discard();
        throw std::system_error(error, writeCategory());
    }
    if (m_temporary.empty()) {
        // An unnamed file gets its name by a link through /proc; where one is there already,
        // a temporary link first and then the rename that replaces it in one step.
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            discard();
            syncFolder(path.parent_path().empty() ? "." : path.parent_path());
            return;
        }
        if (errno != EEXIST) {
            const int error = errno;
            discard();
            fail(error);
        }
        for (int attempt = 0; attempt < 100 && m_temporary.empty(); ++attempt) {
            auto name = temporaryName(m_folder);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                m_temporary = std::move(name);
            else if (errno != EEXIST)
                break;
        }
        if (m_temporary.empty()) {
            const int error = errno;
            discard();
            fail(error);
        }
    }
    if (::rename(m_temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        discard();
        fail(error);
    }
    m_temporary.clear();
    discard();
    syncFolder(path.parent_path().empty() ? "." : path.parent_path());
}

} // namespace wavedata
