// SPDX-License-Identifier: GPL-3.0-or-later
// How much memory a load allows itself: the control group's limits as the kernel lays them
// out, and a trace that grows no further than the budget while an endless stream fills it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <thread>

#include <csignal>

#include <unistd.h>

#include "platform.h"
#include "stream_reader.h"
#include "test_support.h"
#include "wavedata/display_state.h"
#include "wavedata/load_error.h"

namespace {

// The largest single block asked of operator new while `recording` is set: the trace's
// values are the largest block a load holds.
std::atomic<bool> recording{false};
std::atomic<std::size_t> largestBlock{0};

} // namespace

void* operator new(std::size_t size)
{
    if (recording.load(std::memory_order_relaxed)) {
        std::size_t seen = largestBlock.load(std::memory_order_relaxed);
        while (size > seen && !largestBlock.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

using namespace wavedata;
using wavetest::TempDir;

struct CgroupRow
{
    const char* name;
    std::string groups;                       ///< what /proc/self/cgroup says
    std::map<std::string, std::string> files; ///< limit files under the cgroup root
    std::uint64_t expected;
};

TEST(CgroupTest, TheSmallestLimitOfTheGroupAndItsAncestorsCounts)
{
    constexpr std::uint64_t unlimited = UINT64_MAX;
    const CgroupRow rows[] = {
        {"v2, the own group smaller",
         "0::/user.slice/app.scope\n",
         {{"user.slice/memory.max", "8000000000"},
          {"user.slice/app.scope/memory.max", "3000000000"}},
         3000000000},
        {"v2, a parent smaller",
         "0::/user.slice/app.scope\n",
         {{"user.slice/memory.max", "2000000000"}, {"user.slice/app.scope/memory.max", "max"}},
         2000000000},
        {"v2, max throughout",
         "0::/user.slice/app.scope\n",
         {{"user.slice/memory.max", "max"},
          {"user.slice/app.scope/memory.max", "max"},
          {"user.slice/app.scope/memory.high", "max"}},
         unlimited},
        {"v2, memory.high below memory.max",
         "0::/a/b\n",
         {{"a/b/memory.max", "4000000000"}, {"a/b/memory.high", "1500000000"}},
         1500000000},
        {"v2 beside v1 controllers, as unified",
         "4:memory:/\n0::/a\n",
         {{"unified/a/memory.max", "700000000"},
          {"memory/memory.limit_in_bytes", "9223372036854771712"}},
         700000000},
        {"v1, a parent smaller",
         "5:cpu,cpuacct:/x\n4:memory:/docker/abc\n0::/\n",
         {{"memory/memory.limit_in_bytes", "9223372036854771712"},
          {"memory/docker/memory.limit_in_bytes", "1000000000"},
          {"memory/docker/abc/memory.limit_in_bytes", "9223372036854771712"}},
         1000000000},
        {"v1, the group missing from the mount: the root's limit",
         "4:memory:/docker/abc\n",
         {{"memory/memory.limit_in_bytes", "600000000"}},
         600000000},
        {"a path outside the namespace's view: the root's limit",
         "0::/../other\n",
         {{"memory.max", "900000000"}, {"other/memory.max", "100"}},
         900000000},
        {"v1 cpu only, no memory controller",
         "3:cpu:/x\n",
         {{"cpu/x/memory.limit_in_bytes", "100"}},
         unlimited},
        {"no control group", "", {}, unlimited},
    };
    for (const CgroupRow& row : rows) {
        TempDir dir;
        const auto proc = dir / "proc";
        const auto root = dir / "cgroup";
        std::filesystem::create_directories(proc);
        std::filesystem::create_directories(root);
        if (!row.groups.empty())
            wavetest::writeBytes(proc / "cgroup", row.groups);
        for (const auto& [name, value] : row.files) {
            std::filesystem::create_directories((root / name).parent_path());
            wavetest::writeBytes(root / name, value + "\n");
        }
        EXPECT_EQ(detail::cgroupMemoryLimit(proc, root), row.expected) << row.name;
    }
}

// Sample lines that never end, whose numbers do not count up (12 bytes a point), under a
// budget that is no power of two: the doubling trace would reach 2^22 points, past the
// budget's 40 MiB / 12 bytes.
TEST(BudgetTest, EndlessSamplesEndWithTheirLimitWithinTheBudget)
{
    constexpr std::uint64_t budget = std::uint64_t{40} << 20;
    constexpr std::uint64_t mostPoints = budget / (sizeof(std::int32_t) + sizeof(double));
    ::signal(SIGPIPE, SIG_IGN); // the writer learns of the reader's end by EPIPE
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::jthread writer([writeEnd = ends[1]](std::stop_token stop) {
        std::string lines = wavetest::crlfText({"Time interval\t  :,4.00uS", "", "", "", "", "", "",
                                                "", "", "", "index,CH1_Voltage(mV)"});
        (void)!::write(writeEnd, lines.data(), lines.size());
        lines.clear();
        for (int i = 0; i < 100000; ++i)
            lines += "1,2.00\r\n";
        while (!stop.stop_requested() && ::write(writeEnd, lines.data(), lines.size()) > 0) {
        }
    });
    DisplayState state;
    InitDisplayState(state);
    detail::ReadTuning tuning;
    tuning.memoryBudget = budget;
    ViewOperations view;
    const std::filesystem::path input = "/dev/fd/" + std::to_string(ends[0]);
    std::optional<LoadError> failure;
    largestBlock = 0;
    recording = true;
    try {
        detail::ReadCSVFile(state, input, 1, view, tuning);
    } catch (const LoadError& error) {
        failure = error;
    }
    recording = false;
    writer.request_stop();
    ::close(ends[0]);
    writer.join();
    ::close(ends[1]);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->failure, LoadFailure::TooLarge);
    EXPECT_EQ(failure->reason, (FailureReason{FailureReason::Kind::TooManySamples, 0, mostPoints}));
    EXPECT_LE(largestBlock.load(), mostPoints * sizeof(double));
    EXPECT_GT(largestBlock.load(), mostPoints * sizeof(double) / 2); // the trace did grow
}

} // namespace
