// SPDX-License-Identifier: GPL-3.0-or-later
// Files written on a file system without unnamed files (vfat, exFAT): the test runs with a
// preloaded stand-in that refuses O_TMPFILE, so every write goes through a named temporary.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"
#include "wavedata/atomic_file.h"

namespace {

using namespace wavedata;
using wavetest::TempDir;

void writeAtomically(const std::filesystem::path& path, const std::string& bytes)
{
    AtomicFile file(path.parent_path());
    ASSERT_TRUE(file.write(bytes.data(), bytes.size()));
    file.commit(path);
}

// The names a writer's temporaries have, by the form the writer documents.
bool isTemporaryOf(const std::string& name, pid_t pid)
{
    const std::string head = ".wavilo-" + std::to_string(pid) + "-";
    if (!name.starts_with(head) || !name.ends_with(".tmp"))
        return false;
    const std::string tag = name.substr(head.size(), name.size() - head.size() - 4);
    return tag.size() == 16 && tag.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::vector<std::string> temporariesOf(const TempDir& dir, pid_t pid)
{
    std::vector<std::string> found;
    for (const std::string& name : dir.entries()) {
        if (isTemporaryOf(name, pid))
            found.push_back(name);
    }
    return found;
}

// A process id that no process has any more: a child's, once it has been waited for.
pid_t goneProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        std::_Exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A child that lives until the object goes.
class LiveProcess
{
public:
    LiveProcess()
    {
        int ends[2];
        if (::pipe(ends) != 0)
            throw std::system_error(errno, std::generic_category());
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ends[1]);
            char byte;
            while (::read(ends[0], &byte, 1) != 0) {
            }
            std::_Exit(0);
        }
        ::close(ends[0]);
        m_end = ends[1];
    }
    LiveProcess(const LiveProcess&) = delete;
    LiveProcess& operator=(const LiveProcess&) = delete;
    ~LiveProcess()
    {
        ::close(m_end); // the child sees the end of its input and exits
        ::waitpid(m_pid, nullptr, 0);
    }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_end = -1;
};

TEST(AtomicFileFallbackTest, FileSystemHasNoUnnamedFiles)
{
    TempDir dir;
    errno = 0;
    EXPECT_EQ(::open(dir.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600), -1);
    EXPECT_EQ(errno, EOPNOTSUPP);
    errno = 0;
    EXPECT_EQ(::openat(AT_FDCWD, dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600), -1);
    EXPECT_EQ(errno, EOPNOTSUPP);
    // A plain folder open shares O_TMPFILE's folder bit and still works.
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(folder, 0);
    ::close(folder);
}

// The write goes through one hidden temporary of ours, which the commit or the end of an
// uncommitted file takes away.
TEST(AtomicFileFallbackTest, WritesThroughATemporaryAndLeavesNone)
{
    const struct
    {
        const char* name;
        const char* before; ///< nullptr: no file there
        bool commit;
        std::vector<std::string> entries;
        std::string after;
    } rows[] = {
        {"new file", nullptr, true, {"out.csv"}, "new"},
        {"replaced file", "old", true, {"out.csv"}, "new"},
        {"not committed", "old", false, {"out.csv"}, "old"},
        {"not committed, no file", nullptr, false, {}, ""},
    };
    for (const auto& row : rows) {
        TempDir dir;
        if (row.before)
            wavetest::writeBytes(dir / "out.csv", row.before);
        {
            AtomicFile file(dir.path());
            ASSERT_TRUE(file.write("new", 3)) << row.name;
            EXPECT_EQ(temporariesOf(dir, ::getpid()).size(), 1U) << row.name;
            if (row.commit)
                file.commit(dir / "out.csv");
        }
        EXPECT_EQ(dir.entries(), row.entries) << row.name;
        if (!row.entries.empty()) {
            EXPECT_EQ(wavetest::readBytes(dir / "out.csv"), row.after) << row.name;
        }
    }
}

// A temporary whose maker is gone goes, at the next write into its folder or at a sweep at
// start; a running writer's temporary and every other name stay.
TEST(AtomicFileFallbackTest, RemovesOnlyTemporariesOfGoneProcesses)
{
    const LiveProcess live;
    const std::string gone = std::to_string(goneProcess());
    const std::string tag = "-0123456789abcdef";
    const std::vector<std::string> removed = {".wavilo-" + gone + tag + ".tmp",
                                              ".wavilo-" + gone + "-fedcba9876543210.tmp"};
    const std::vector<std::string> kept = {
        ".wavilo-" + std::to_string(::getpid()) + tag + ".tmp", // this process
        ".wavilo-" + std::to_string(live.pid()) + tag + ".tmp", // another running one
        ".wavilo-x.tmp",
        "wavilo-1.tmp",
        ".wavilo-1.tmp.keep",
        ".wavilo-1.tmp", // an earlier version's, too young to be left behind
        "wavilo-" + gone + tag + ".tmp",
        ".wavilo-" + gone + tag + ".tmp.keep",
        ".wavilo-" + gone + tag + ".TMP",
        ".wavilo-" + gone + "-0123456789ABCDEF.tmp",
        ".wavilo-" + gone + "-0123456789abcde.tmp",
        ".wavilo-" + gone + "-0123456789abcdef0.tmp",
        ".wavilo-0" + gone + tag + ".tmp",
        ".wavilo-+" + gone + tag + ".tmp",
        ".wavilo-" + gone + tag + "-" + gone + tag + ".tmp",
        ".wavilo-0" + tag + ".tmp", // 0 and -1 would ask about whole process groups
        ".wavilo--1" + tag + ".tmp",
        ".wavilo-99999999999999999999" + tag + ".tmp",
        ".wavilo-" + tag + ".tmp",
        ".wavilo-.tmp",
    };
    const std::string folder = ".wavilo-" + gone + "-00000000000000aa.tmp"; // not a file
    const struct
    {
        const char* name;
        std::function<void(const TempDir&)> sweep;
        std::vector<std::string> written;
    } rows[] = {
        {"next write",
         [](const TempDir& dir) { writeAtomically(dir / "out.csv", "new"); },
         {"out.csv"}},
        {"sweep at start", [](const TempDir& dir) { removeLeftoverTemporaries(dir.path()); }, {}},
    };
    for (const auto& row : rows) {
        TempDir dir;
        for (const auto& name : removed)
            wavetest::writeBytes(dir / name, "left by a kill");
        for (const auto& name : kept)
            wavetest::writeBytes(dir / name, "not ours to remove");
        std::filesystem::create_directory(dir / folder);
        row.sweep(dir);
        std::vector<std::string> expected = kept;
        expected.push_back(folder);
        expected.insert(expected.end(), row.written.begin(), row.written.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir.entries(), expected) << row.name;
    }
    removeLeftoverTemporaries({}); // no folder: nothing to do, and no throw
}

// A writer killed in the middle of a large file leaves its temporary; the next write into
// the folder removes it, and the file under its name is the old one until then.
TEST(AtomicFileFallbackTest, KilledWritersTemporaryGoesWithTheNextWrite)
{
    TempDir dir;
    const auto target = dir / "samples.csv";
    wavetest::writeBytes(target, "old");
    const std::string chunk(1 << 20, 's');
    for (int round = 0; round < 10; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            AtomicFile file(dir.path());
            for (int written = 0;; ++written) {
                file.write(chunk.data(), chunk.size());
                if (written == 2 + round) // tells the parent that its temporary exists
                    (void)!::write(ready[1], "w", 1);
                if (written == 64) // a bound on the disk used; the kill comes before
                    ::pause();
            }
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        const auto left = temporariesOf(dir, child);
        ASSERT_EQ(left.size(), 1U) << round;
        EXPECT_GE(std::filesystem::file_size(dir / left[0]), (3U + round) << 20) << round;
        EXPECT_EQ(wavetest::readBytes(target), "old");
        EXPECT_EQ(dir.entries().size(), 2U);

        writeAtomically(target, "old");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"samples.csv"}) << round;
    }
}

} // namespace
