// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/atomic_file.h"

#include <cerrno>
#include <chrono>
#include <random>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wavedata {

namespace {

constexpr std::string_view temporaryPrefix = ".wavilo-";
constexpr std::string_view temporarySuffix = ".tmp";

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
    static std::random_device device;
    static std::mt19937_64 random(device());
    return folder / (std::string(temporaryPrefix) + std::to_string(random() % 1000000000000ULL) +
                     std::string(temporarySuffix));
}

// Temporaries of ours that a killed process left. Only old ones: a young one may belong to
// a write that is just being named.
void removeStaleTemporaries(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(temporaryPrefix) || !name.ends_with(temporarySuffix))
            continue;
        std::error_code ignored;
        const auto written = fs::last_write_time(it->path(), ignored);
        if (!ignored && now - written > std::chrono::minutes(1))
            fs::remove(it->path(), ignored);
    }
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

const std::error_category& AtomicFile::writeCategory()
{
    static const WriteCategory category;
    return category;
}

AtomicFile::AtomicFile(const std::filesystem::path& folder, int fd) : m_folder(folder), m_fd(fd) {}

AtomicFile::AtomicFile(const std::filesystem::path& folder)
    : m_folder(folder.empty() ? std::filesystem::path(".") : folder)
{
    removeStaleTemporaries(m_folder);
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
