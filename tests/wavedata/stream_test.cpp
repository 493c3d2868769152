// SPDX-License-Identifier: GPL-3.0-or-later
// The reader against inputs that change, never end, never start, or that the user stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "stream_reader.h"
#include "test_support.h"
#include "wavedata/atomic_file.h"
#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"
#include "wavedata/load_error.h"

namespace {

using namespace wavedata;
using namespace std::chrono_literals;
using wavetest::loadMessage;
using wavetest::TempDir;

// The instrument's head and `samples` lines of its sample shape.
std::string waveText(std::size_t samples)
{
    std::string text = wavetest::crlfText(
        {"Channel\t\t\t  :,CH1", "Frequency\t\t  :,F=1.000KHz", "Period\t\t  :,T=1.000ms",
         "PK-PK\t\t  :,Vpp=2.080V", "Average\t\t  :,V=1.250mV", "Vertical pos\t  :,0.00mV",
         "Probe attenuation\t  :,1X", "Voltage per ADC value:,40.00mV", "Time interval\t  :,4.00uS",
         "", "index,CH1_Voltage(mV)"});
    for (std::size_t i = 0; i < samples; ++i)
        text += std::to_string(i) + "," + std::to_string(static_cast<int>(i % 97) * 40 - 2000) +
                ".00\r\n";
    return text;
}

DisplayState startedState()
{
    DisplayState state;
    InitDisplayState(state);
    return state;
}

/// Stops the load at its `stopAt`-th progress report, and remembers the reports.
class CancellingView : public wavetest::RecordingView
{
public:
    explicit CancellingView(int stopAt) : m_stopAt(stopAt) {}
    bool progress(std::uint64_t done, std::uint64_t total) override
    {
        reports.emplace_back(done, total);
        return static_cast<int>(reports.size()) < m_stopAt;
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;

private:
    int m_stopAt;
};

TEST(ProgressTest, ReportsBytesOfTheFileInOrderUpToItsSize)
{
    TempDir dir;
    const auto file = dir / "wave.CSV";
    const std::string text = waveText(200000);
    wavetest::writeBytes(file, text);
    DisplayState state = startedState();
    CancellingView view(1 << 30);
    detail::ReadTuning tuning;
    tuning.chunkBytes = 64 << 10;
    detail::ReadCSVFile(state, file, 1, view, tuning);
    ASSERT_GT(view.reports.size(), text.size() / tuning.chunkBytes);
    std::uint64_t before = 0;
    for (const auto& [done, total] : view.reports) {
        EXPECT_EQ(total, text.size());
        EXPECT_GE(done, before);
        before = done;
    }
    EXPECT_EQ(before, text.size());
    EXPECT_EQ(state.trace.size(), 200000u);
    EXPECT_EQ(view.calls, wavetest::callsWithTraceUpdate);
}

// Cancelled at the first report, in the middle and at the last: the state is the one from
// before, no copy is written, the view is left balanced and its zoom alone.
TEST(CancelTest, LeavesTheStateAsBeforeAndWritesNoCopy)
{
    TempDir dir;
    TempDir copies;
    const auto file = dir / "wave.CSV";
    wavetest::writeBytes(file, waveText(100000));
    const std::vector<std::string> balanced{"showBusyCursor",   "holdRedraw",
                                            "beginTraceUpdate", "endTraceUpdate",
                                            "removeBusyCursor", "resumeRedraw"};
    for (const int stopAt : {1, 2, 5, 20, 1000}) {
        DisplayState state = startedState();
        ReadCSVFile(state, wavetest::testData("small_ch2.csv"), 1);
        state.copySwitch = true;
        state.copyFolder = copies.path().string();
        for (const auto& name : copies.entries())
            std::filesystem::remove(copies / name);
        const DisplayState before = state;
        CancellingView view(stopAt);
        detail::ReadTuning tuning;
        tuning.chunkBytes = 16 << 10;
        bool cancelled = false;
        try {
            detail::ReadCSVFile(state, file, 10, view, tuning);
        } catch (const LoadCancelled&) {
            cancelled = true;
        }
        if (static_cast<std::size_t>(stopAt) > view.reports.size()) {
            EXPECT_FALSE(cancelled) << stopAt; // the file ended before that report
            continue;
        }
        EXPECT_TRUE(cancelled) << stopAt;
        EXPECT_EQ(wavetest::changedItems(before, state), std::vector<std::string>{}) << stopAt;
        EXPECT_EQ(copies.entries(), std::vector<std::string>{}) << stopAt;
        std::vector<std::string> calls = view.calls;
        if (stopAt == 1) // before the first line was taken, no trace update began
            EXPECT_EQ(calls, (std::vector<std::string>{"showBusyCursor", "holdRedraw",
                                                       "removeBusyCursor", "resumeRedraw"}));
        else
            EXPECT_EQ(calls, balanced) << stopAt;
    }
}

// `bytes` into `path` through an AtomicFile in its folder, as the window saves its files.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& bytes)
{
    AtomicFile file(path.parent_path());
    file.write(bytes.data(), bytes.size());
    file.commit(path);
}

// Calls `change` once, at the given progress report of a load.
class ChangingView : public wavetest::RecordingView
{
public:
    ChangingView(std::size_t at, std::function<void()> change)
        : m_at(at), m_change(std::move(change))
    {
    }
    bool progress(std::uint64_t done, std::uint64_t total) override
    {
        if (++m_reports == m_at) {
            changedAt = done;
            changedOf = total;
            m_change();
        }
        return true;
    }
    std::uint64_t changedAt = 0; ///< bytes read when the change came, 0 while it did not
    std::uint64_t changedOf = 0;

private:
    std::size_t m_at;
    std::size_t m_reports = 0;
    std::function<void()> m_change;
};

// Another program cuts the file short or makes it longer while it is read, at a report of
// the load chosen at random, so after the reader has been seen to read: never a signal, and
// the load ends with what was there, as if the file ended there.
TEST(ChangingFileTest, TruncatedOrGrownWhileReadNeverRaisesASignal)
{
    TempDir dir;
    const auto file = dir / "wave.CSV";
    const std::string text = waveText(400000);
    detail::ReadTuning tuning;
    tuning.chunkBytes = 64 << 10;
    const std::size_t reports = text.size() / tuning.chunkBytes; // at least that many
    std::mt19937 random(12345);
    constexpr int tries = 40;
    for (int attempt = 0; attempt < tries; ++attempt) {
        wavetest::writeBytes(file, text);
        const bool grow = attempt % 4 == 3;
        const std::size_t at = 1 + random() % (reports - 1);
        const auto cutTo = static_cast<off_t>(random() % text.size());
        ChangingView view(at, [&] {
            if (grow) {
                const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
                ASSERT_GE(fd, 0);
                for (int k = 0; k < 50; ++k)
                    ASSERT_EQ(::write(fd, "1,2.00\r\n", 8), 8);
                ::close(fd);
            } else {
                ASSERT_EQ(::truncate(file.c_str(), cutTo), 0);
            }
        });
        DisplayState state = startedState();
        const std::string message =
            loadMessage([&] { detail::ReadCSVFile(state, file, 1, view, tuning); });
        ASSERT_GT(view.changedAt, 0u) << "changed before the reader read, or never";
        ASSERT_LT(view.changedAt, text.size()) << "changed after the reader had read all";
        // Whatever the moment, the outcome is the one of some prefix of the file.
        EXPECT_TRUE(message.empty() || message == "List index (0) out of bounds" ||
                    message == "Range check error" ||
                    message.find(" is an invalid ") != std::string::npos)
            << message;
        EXPECT_LE(state.trace.size(), 400000u);
        if (grow) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(state.trace.size(), 400000u) << "read beyond the size at opening";
        }
    }
}

TEST(PipeTest, FifoWithoutWriterIsRefusedSoon)
{
    TempDir dir;
    const auto fifo = dir / "pipe.CSV";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    DisplayState state = startedState();
    const DisplayState before = state;
    const auto start = std::chrono::steady_clock::now();
    const std::string message = loadMessage([&] { ReadCSVFile(state, fifo, 1); });
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(message, "Unable to open file \"" + fifo.string() +
                           "\": nothing was written into it within 2 s");
    EXPECT_LT(took, 5s);
    EXPECT_EQ(wavetest::changedItems(before, state), std::vector<std::string>{});
}

TEST(PipeTest, WaitingForAWriterCanBeCancelled)
{
    TempDir dir;
    const auto fifo = dir / "pipe.CSV";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    DisplayState state = startedState();
    CancellingView view(3);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(ReadCSVFile(state, fifo, 1, view), LoadCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// A writer that comes late, writes in small pieces with pauses, and goes.
TEST(PipeTest, FifoThatDeliversReadsLikeTheFile)
{
    TempDir dir;
    const auto fifo = dir / "pipe.CSV";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = waveText(5000);
    std::jthread writer([&] {
        std::this_thread::sleep_for(300ms);
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        for (std::size_t at = 0; at < text.size(); at += 777) {
            (void)!::write(fd, text.data() + at, std::min<std::size_t>(777, text.size() - at));
            if (at % 20000 < 777)
                std::this_thread::sleep_for(20ms);
        }
        ::close(fd);
    });
    DisplayState fromPipe = startedState();
    ReadCSVFile(fromPipe, fifo, 1);
    writer.join();
    DisplayState fromBytes = startedState();
    EXPECT_EQ(wavetest::loadText(fromBytes, text), "");
    EXPECT_EQ(wavetest::changedItems(fromPipe, fromBytes), std::vector<std::string>{});
}

struct LimitRow
{
    const char* name;
    const char* input; ///< a device, or empty for an endless pipe of sample lines
    std::string message;
};

// Endless inputs end by themselves with a message naming the file and the limit.
TEST(LimitTest, EndlessInputsEndWithTheirLimit)
{
    const LimitRow rows[] = {
        {"one endless line", "/dev/zero", "\"/dev/zero\" is too large: a line longer than 1 MiB"},
        {"endless random bytes", "/dev/urandom",
         "\"/dev/urandom\" is too large: more than 4 MiB from a stream"},
        // 4 MiB at 12 bytes a point: a sample number and a value.
        {"endless samples", "",
         " is too large: more than 349525 samples, more than fit into memory"},
    };
    for (const LimitRow& row : rows) {
        std::filesystem::path input = row.input;
        TempDir dir;
        std::jthread writer;
        int writeEnd = -1;
        int readEnd = -1;
        if (input.empty()) {
            ::signal(SIGPIPE, SIG_IGN); // the writer learns of the reader's end by EPIPE
            int ends[2];
            ASSERT_EQ(::pipe(ends), 0);
            writeEnd = ends[1];
            readEnd = ends[0];
            input = "/dev/fd/" + std::to_string(ends[0]);
            writer = std::jthread([writeEnd](std::stop_token stop) {
                std::string lines = waveText(0);
                for (int i = 0; i < 100000; ++i)
                    lines += "1,2.00\r\n";
                (void)!::write(writeEnd, lines.data(), lines.size());
                lines = lines.substr(lines.find("1,2.00"));
                while (!stop.stop_requested() &&
                       ::write(writeEnd, lines.data(), lines.size()) > 0) {
                }
            });
        } else if (!std::filesystem::exists(input)) {
            continue;
        }
        DisplayState state = startedState();
        const DisplayState before = state;
        detail::ReadTuning tuning;
        tuning.memoryBudget = 4 << 20;
        wavetest::RecordingView view;
        const std::string message =
            loadMessage([&] { detail::ReadCSVFile(state, input, 1, view, tuning); });
        if (writeEnd >= 0) {
            writer.request_stop();
            ::close(readEnd); // the writer's next write fails
            writer.join();
            ::close(writeEnd);
            EXPECT_TRUE(message.ends_with(row.message)) << row.name << ": " << message;
            EXPECT_TRUE(message.starts_with("\"" + input.string() + "\"")) << message;
        } else {
            EXPECT_EQ(message, row.message) << row.name;
        }
        EXPECT_EQ(wavetest::changedItems(before, state), std::vector<std::string>{}) << row.name;
    }
}

// A device that never ends reports its progress, bytes read of an unknown size, between its
// chunks, so that the window's dialog moves and its cancel ends the load.
TEST(LimitTest, EndlessDevicesReportProgressAndCanBeCancelled)
{
    for (const char* device : {"/dev/zero", "/dev/urandom"}) {
        DisplayState state = startedState();
        const DisplayState before = state;
        CancellingView view(50);
        EXPECT_THROW(ReadCSVFile(state, device, 1, view), LoadCancelled) << device;
        ASSERT_EQ(view.reports.size(), 50u) << device;
        std::uint64_t done = 0;
        for (const auto& [at, total] : view.reports) {
            EXPECT_EQ(total, 0u) << device;
            EXPECT_GE(at, done) << device;
            done = at;
        }
        EXPECT_GT(done, view.reports.front().first) << device;
        EXPECT_EQ(wavetest::changedItems(before, state), std::vector<std::string>{}) << device;
    }
}

// The same bytes read in chunks of any size, pieces of any size from the source, with and
// without the fast readings, give the same state and message as the file read as it is.
TEST(ChunkTest, AnyChunkingReadsLikeTheFile)
{
    std::vector<std::string> texts = {waveText(3000)};
    for (const char* name : {"small_ch2.csv", "small_lf.csv", "utf16le.csv", "utf16be.csv",
                             "utf8_bom.csv", "five_lines.csv", "no_index.csv"})
        texts.push_back(wavetest::readBytes(wavetest::testData(name)));
    texts.push_back(wavetest::readBytes(wavetest::realWorldDir() / "spinlab_WAVE1.CSV"));
    std::string bad = waveText(2000);
    bad.insert(bad.size() / 2, "12,x\r\n");
    texts.push_back(bad);
    texts.push_back(waveText(10) + "1,2\r" + "3,4\r\n\r5,6");
    for (std::size_t t = 0; t < texts.size(); ++t) {
        DisplayState expected = startedState();
        const std::string expectedMessage = wavetest::loadText(expected, texts[t]);
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{64},
                                        std::size_t{4096}, std::size_t{1} << 20})
            for (const bool fast : {true, false}) {
                if (chunk < 64 && texts[t].size() > 20000)
                    continue; // a byte at a time only where it stays quick

                for (const std::uint64_t seed : {0, 7}) {
                    DisplayState state = startedState();
                    detail::ReadTuning tuning;
                    tuning.chunkBytes = chunk;
                    tuning.fastPaths = fast;
                    tuning.pieceSeed = seed;
                    ViewOperations view;
                    const std::string message = loadMessage([&] {
                        detail::ReadCSVBytes(state, texts[t], "wave.csv", 1, view, tuning);
                    });
                    EXPECT_EQ(message, expectedMessage) << t << " " << chunk << " " << fast;
                    EXPECT_EQ(wavetest::changedItems(state, expected), std::vector<std::string>{})
                        << t << " " << chunk << " " << fast << " " << seed;
                }
            }
    }
}

// A killed writer leaves the old file or the new one. Replacing a file names the unnamed one
// for a moment before the rename (Linux can't link over a name); a kill in that moment leaves
// that one temporary of ours, which the next write removes once it is stale.
TEST(AtomicFileTest, KillAtAnyMomentLeavesNoTemporaryPastTheNextWrite)
{
    TempDir dir;
    const auto target = dir / "settings.xml";
    wavetest::writeBytes(target, "old");
    const std::string big(8 << 20, 'n');
    std::mt19937 random(99);
    for (int attempt = 0; attempt < 30; ++attempt) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;)
                WriteFileAtomically(target, big);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const auto content = wavetest::readBytes(target);
        EXPECT_TRUE(content == "old" || content == big) << content.size();
        const std::vector<std::string> entries = dir.entries();
        if (entries.size() == 2) {
            const std::string& left = entries[0] == "settings.xml" ? entries[1] : entries[0];
            EXPECT_TRUE(left.starts_with(".wavilo-") && left.ends_with(".tmp")) << left;
            // As the next session finds it, a while later.
            std::filesystem::last_write_time(
                dir / left, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
            WriteFileAtomically(target, content);
            EXPECT_EQ(dir.entries(), std::vector<std::string>{"settings.xml"});
        } else {
            EXPECT_EQ(entries, std::vector<std::string>{"settings.xml"});
        }
    }
}

TEST(AtomicFileTest, ReplacesOnCommitOnlyAndRemovesStaleTemporaries)
{
    TempDir dir;
    const auto target = dir / "picture.png";
    wavetest::writeBytes(target, "old");
    wavetest::writeBytes(dir / ".wavilo-123.tmp", "left by a kill");
    wavetest::writeBytes(dir / ".wavilo-456.tmp", "just being named");
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(dir / ".wavilo-123.tmp", longAgo);
    {
        AtomicFile file(dir.path());
        ASSERT_TRUE(file.write("new", 3));
        EXPECT_EQ(wavetest::readBytes(target), "old");
    } // not committed
    EXPECT_EQ(wavetest::readBytes(target), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{".wavilo-456.tmp", "picture.png"}));
    AtomicFile file(dir.path());
    ASSERT_TRUE(file.write("new", 3));
    file.commit(target);
    EXPECT_EQ(wavetest::readBytes(target), "new");
}

TEST(AtomicFileTest, FullDeviceGivesTheSystemsReason)
{
    ASSERT_TRUE(std::filesystem::exists("/dev/full")) << "the test needs the full device";
    TempDir dir;
    AtomicFile file(dir.path(), ::open("/dev/full", O_WRONLY | O_CLOEXEC));
    EXPECT_FALSE(file.write("x", 1));
    try {
        file.commit(dir / "out");
        ADD_FAILURE() << "commit succeeded";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().category(), AtomicFile::writeCategory());
        EXPECT_EQ(error.code().message(), "No space left on device");
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

// Messages quote at most about 60 characters of a bad token, never half a character.
TEST(MessageTest, LongTokensAreCut)
{
    struct Row
    {
        std::string sample;
        std::string message;
    };
    const std::string digits(100000, '7');
    const std::string umlauts = std::string(59, 'a') + "\xC3\xA4\xC3\xA4";
    const Row rows[] = {
        {digits + "x,1.0", "\"" + digits.substr(0, 60) + "\xE2\x80\xA6\" is an invalid integer"},
        {"1," + digits + "x", "\"" + digits.substr(0, 60) + "\xE2\x80\xA6\" is an invalid float"},
        {umlauts + ",1", "\"" + std::string(59, 'a') + "\xE2\x80\xA6\" is an invalid integer"},
        {std::string(59, '9') + "x,1", "\"" + std::string(59, '9') + "x\" is an invalid integer"},
    };
    for (const Row& row : rows) {
        DisplayState state = startedState();
        EXPECT_EQ(wavetest::loadText(state, waveText(3) + row.sample + "\r\n"), row.message);
    }
}

} // namespace

namespace {

// wavilo-export's `ok` comes from this flag, not from the German readout.
TEST(WaveformLoadedTest, SetByDataOnlyAndClearedByEveryOtherOutcome)
{
    const struct
    {
        const char* name;
        std::string text;
        bool loaded;
    } rows[] = {
        {"samples", waveText(5), true},
        {"ten lines", wavetest::crlfText({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}),
         false},
        {"no index", wavetest::crlfText({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}),
         false},
        {"bad sample", waveText(5) + "x,1\r\n", false},
    };
    for (const auto& row : rows) {
        DisplayState state = startedState();
        ReadCSVFile(state, wavetest::testData("small_ch2.csv"), 1);
        ASSERT_TRUE(state.waveformLoaded);
        wavetest::loadText(state, row.text);
        EXPECT_EQ(state.waveformLoaded, row.loaded) << row.name;
    }
}

} // namespace

namespace {

// A size limit stops the write with the system's reason, and nothing is left behind.
TEST(AtomicFileTest, SizeLimitGivesTheSystemsReasonAndLeavesNothing)
{
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        try {
            WriteFileAtomically(dir / "big.png", std::string(100000, 'x'));
        } catch (const std::system_error& error) {
            std::_Exit(error.code().message() == "File too large" ? 0 : 2);
        }
        std::_Exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

} // namespace

namespace {

// A load killed while its copy is written leaves no file in the copy folder but complete
// copies.
TEST(CopyKillTest, KilledLoadLeavesNoTemporaryCopy)
{
    TempDir dir;
    TempDir copies;
    const auto file = dir / "wave.CSV";
    const std::string text = waveText(300000);
    wavetest::writeBytes(file, text);
    std::mt19937 random(7);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            DisplayState state = startedState();
            state.copySwitch = true;
            state.copyFolder = copies.path().string();
            for (;;)
                ReadCSVFile(state, file, 1);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 50000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        for (const auto& name : copies.entries()) {
            EXPECT_TRUE(name.starts_with("HDS242_wave_") && name.ends_with(".CSV")) << name;
            EXPECT_EQ(std::filesystem::file_size(copies / name), text.size()) << name;
        }
    }
}

} // namespace
