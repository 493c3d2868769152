// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>

#include "copy_writer.h"
#include "line_list.h"
#include "stream_reader.h"
#include "test_support.h"
#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"
#include "wavedata/load_error.h"

namespace {

using namespace wavedata;
using namespace std::chrono;
using wavetest::LineList;
using wavetest::readBytes;
using wavetest::TempDir;
using wavetest::testData;

// The fields are read as UTC, since sys_days counts from the UTC epoch; local time comes in only
// when the copy's name is built.
system_clock::time_point at(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms)
{
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

// This and the name below belong together under TZ=UTC0: 15:30:07.042 gives 153007_042, with the
// milliseconds filled up to three digits. Changing one needs the other changed.
const auto fixedTime = at(2024, 2, 20, 15, 30, 7, 42);
const std::string fixedName = "HDS242_wave_20240220_153007_042.CSV";

// Writes `lines` as the reader writes its copy: through the copy writer, committed at `now`.
void saveCopy(const DisplayState& state, const LineList& lines, system_clock::time_point now,
              detail::CopyFileOpener openFile = nullptr)
{
    detail::CopyWriter writer(state, lines.encoding(), openFile);
    if (!writer.active())
        return;
    for (std::size_t i = 0; i < lines.size(); ++i)
        writer.addLine(lines[i]);
    // The moment is passed in, so the name is known beforehand. Commit also runs after zero lines:
    // an empty source is expected to give an empty copy.
    writer.commit(now);
}

// tzset makes the C library take over the changed TZ. The setting holds for the whole process
// until the next call, which is why SetUp sets it anew for each test.
void useTimeZone(const char* zone)
{
    ::setenv("TZ", zone, 1);
    ::tzset();
}

// The copy names are local time; every test here fixes the zone it expects.
class CopyTest : public testing::Test
{
protected:
    void SetUp() override { useTimeZone("UTC0"); }
    void TearDown() override { SetLoadThreadLimit(0); }

    DisplayState copyingInto(const std::filesystem::path& folder)
    {
        DisplayState state;
        InitDisplayState(state);
        state.copySwitch = true;
        state.copyFolder = folder.string();
        return state;
    }

    std::string load(DisplayState& state, const std::filesystem::path& file)
    {
        return wavetest::loadMessage([&] { ReadCSVFile(state, file, 1); });
    }

    // The only file in `dir`, which must be a copy.
    std::string onlyCopy(const TempDir& dir)
    {
        // ReadCSVFile is given no moment, so the name can't be foretold; its start and its length
        // are compared, 35 characters as in fixedName. EXPECT is used because ASSERT cannot leave
        // a function that returns a value, and the early return keeps names[0] from being read
        // when the folder is empty.
        const auto names = dir.entries();
        EXPECT_EQ(names.size(), 1u) << testing::PrintToString(names);
        if (names.size() != 1)
            return {};
        EXPECT_EQ(names[0].rfind("HDS242_wave_", 0), 0u) << names[0];
        EXPECT_EQ(names[0].size(), fixedName.size()) << names[0];
        return readBytes(dir / names[0]);
    }
};

TEST_F(CopyTest, NameFromLocalTime)
{
    // POSIX zones count westward: CET-1 is one hour ahead of UTC, so 15:30 becomes 16:30, and EST5
    // is five behind, so 03:04 on 1 January falls on 22:04 of 31 December 2023. The last row adds
    // 999 microseconds to 6 ms and expects 006: the fraction is cut, not rounded.
    const struct
    {
        const char* zone;
        system_clock::time_point time;
        std::string name;
    } table[] = {
        {"UTC0", fixedTime, fixedName},
        {"CET-1", fixedTime, "HDS242_wave_20240220_163007_042.CSV"},
        {"EST5", at(2024, 1, 1, 3, 4, 5, 999), "HDS242_wave_20231231_220405_999.CSV"},
        {"UTC0", at(2024, 2, 29, 0, 0, 0, 0), "HDS242_wave_20240229_000000_000.CSV"},
        {"UTC0", at(2024, 2, 29, 9, 8, 7, 6) + microseconds{999},
         "HDS242_wave_20240229_090807_006.CSV"},
    };
    for (const auto& row : table) {
        useTimeZone(row.zone);
        EXPECT_EQ(detail::CopyFileName("folder", row.time).filename().string(), row.name)
            << row.zone;
    }
}

TEST_F(CopyTest, FolderJoinedByThePlatformSeparator)
{
    const std::vector<std::pair<std::string, std::string>> table{
        {"/data/scope", "/data/scope/" + fixedName},
        {"/data/scope/", "/data/scope/" + fixedName},
        {"scope", "scope/" + fixedName},
        // On Linux a backslash is a character of the folder's name, not a separator.
        {"D:\\Scope", "D:\\Scope/" + fixedName},
        {"D:\\Scope\\", "D:\\Scope\\/" + fixedName},
    };
    for (const auto& [folder, path] : table)
        EXPECT_EQ(detail::CopyFileName(folder, fixedTime).string(), path) << folder;
}

TEST_F(CopyTest, LinesEndedByCrLfShortOnesToo)
{
    TempDir dir;
    DisplayState state = copyingInto(dir.path());
    ASSERT_EQ(load(state, testData("small_lf.csv")), "");
    std::string expected = readBytes(testData("small_lf.csv"));
    // Stepping by 2 lands behind the new LF; a step of 1 would find the same LF again and never
    // end. "a\nb" turns into "a\r\nb" at 1, and the search goes on at 3.
    for (std::size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2)
        expected.replace(at, 1, "\r\n");
    // The copy also ends the last line, which has no line end in this source.
    expected += "\r\n";
    EXPECT_EQ(onlyCopy(dir), expected);
}

TEST_F(CopyTest, SourceBytesKeptWithTheirMark)
{
    // Each of these ends every line by CR LF, so its copy is the file itself.
    for (const auto& file :
         {testData("small_ch2.csv"), testData("utf8_bom.csv"), testData("utf16le.csv"),
          testData("utf16be.csv"), wavetest::realWorldDir() / "spinlab_WAVE1.CSV"}) {
        TempDir dir;
        DisplayState state = copyingInto(dir.path());
        ASSERT_EQ(load(state, file), "") << file;
        EXPECT_EQ(onlyCopy(dir), readBytes(file)) << file;
    }
}

TEST_F(CopyTest, MarkOnlyWhenTheSourceHadOne)
{
    // The copy starts with the source's own byte order mark and ends its lines in the same
    // encoding. For UTF-16 the inserted CR takes two bytes, so 6 bytes become 8. The lengths are
    // given because the zero bytes would otherwise end the strings early. The UTF-8 literals are
    // cut in two since "a" is a hex digit and would join the escape. A mark alone has no line and
    // gets no line end.
    const struct
    {
        std::string source;
        std::string copy;
    } table[] = {
        {"a\nb", "a\r\nb\r\n"},
        {"\xEF\xBB\xBF"
         "a\rb\r",
         "\xEF\xBB\xBF"
         "a\r\nb\r\n"},
        {std::string("\xFF\xFE"
                     "a\0\n\0",
                     6),
         std::string("\xFF\xFE"
                     "a\0\r\0\n\0",
                     8)},
        {std::string("\xFE\xFF\0a\0\r", 6), std::string("\xFE\xFF\0a\0\r\0\n", 8)},
        {"\xEF\xBB\xBF", "\xEF\xBB\xBF"},
        {"", ""},
    };
    for (const auto& row : table) {
        TempDir dir;
        DisplayState state = copyingInto(dir.path());
        saveCopy(state, LineList::FromBytes(row.source), fixedTime);
        EXPECT_EQ(readBytes(dir / fixedName), row.copy) << testing::PrintToString(row.source);
    }
}

TEST_F(CopyTest, SameMillisecondReplaces)
{
    TempDir dir;
    const DisplayState state = copyingInto(dir.path());
    saveCopy(state, LineList::FromBytes("first\n"), fixedTime);
    saveCopy(state, LineList::FromBytes("second\n"), fixedTime);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{fixedName});
    EXPECT_EQ(readBytes(dir / fixedName), "second\r\n");
}

TEST_F(CopyTest, NoCopyOfCopiesRejectedFilesOrFailedLoads)
{
    TempDir sources;
    const std::string good = readBytes(testData("small_ch2.csv"));
    wavetest::writeBytes(sources / "bad_sample.csv", good + "4,x\r\n");
    wavetest::writeBytes(sources / "no_samples.csv",
                         wavetest::crlfText({"", "", "", "", "", "", "", "", "", "", "index,V"}));
    // A row passes only when the folder stays empty. The first source already bears a copy's name,
    // the next two load without an error and still give no copy, two fail in the load, and the
    // last has the switch off.
    const struct
    {
        std::filesystem::path file;
        bool copySwitch;
        std::string message;
    } table[] = {
        {testData(fixedName), true, ""},
        {testData("five_lines.csv"), true, ""},
        {testData("no_index.csv"), true, ""},
        {sources / "bad_sample.csv", true, "\"x\" is an invalid float"},
        {sources / "no_samples.csv", true, "List index (0) out of bounds"},
        {testData("small_ch2.csv"), false, ""},
    };
    for (const auto& row : table) {
        TempDir dir;
        DisplayState state = copyingInto(dir.path());
        state.copySwitch = row.copySwitch;
        EXPECT_EQ(load(state, row.file), row.message) << row.file;
        EXPECT_TRUE(dir.entries().empty()) << row.file;
    }
}

TEST_F(CopyTest, OnlyTheFileNameIsTestedForTheCopyMark)
{
    TempDir dir;
    TempDir sources;
    // The folder's name carries the mark that makes a file count as a copy, while the file's own
    // name does not; a test on the whole path would refuse the copy here.
    const auto folder = sources / "HDS242_wave_sources";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(testData("small_ch2.csv"), folder / "wave.csv");
    DisplayState state = copyingInto(dir.path());
    ASSERT_EQ(load(state, folder / "wave.csv"), "");
    EXPECT_EQ(onlyCopy(dir), readBytes(testData("small_ch2.csv")));
}

TEST_F(CopyTest, NoFolderNoCopyAndNoError)
{
    TempDir dir;
    wavetest::writeBytes(dir / "plain_file", "x");
    // No folder text, a folder that does not exist, a regular file, and a path below a regular
    // file. The load must succeed for each, and the missing folder must not be created either.
    for (const auto& folder :
         {std::string(), (dir / "missing").string(), (dir / "plain_file").string(),
          (dir / "plain_file" / "below").string()}) {
        DisplayState state = copyingInto(folder);
        state.copyFolder = folder;
        EXPECT_EQ(load(state, testData("small_ch2.csv")), "") << folder;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"plain_file"}) << folder;
    }
}

TEST_F(CopyTest, LinkedFolderIsFollowed)
{
    TempDir dir;
    TempDir target;
    std::filesystem::create_directory_symlink(target.path(), dir / "link");
    saveCopy(copyingInto(dir / "link"), LineList::FromBytes("a"), fixedTime);
    EXPECT_EQ(target.entries(), std::vector<std::string>{fixedName});
}

TEST_F(CopyTest, NeverReplacesWhatIsNoRegularFile)
{
    TempDir dir;
    std::filesystem::create_directory(dir / fixedName);
    wavetest::writeBytes(dir / "target", "kept");
    const auto state = copyingInto(dir.path());
    const auto path = (dir / fixedName).string();
    EXPECT_EQ(wavetest::loadMessage([&] { saveCopy(state, LineList::FromBytes("a"), fixedTime); }),
              "Unable to create file \"" + path + "\": Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(dir / fixedName));

    // remove takes away a directory only when it is empty, so this step also fails if the refused
    // copy left something inside.
    std::filesystem::remove(dir / fixedName);
    // The link points to a regular file, yet neither may the link be replaced nor its target be
    // written through it.
    std::filesystem::create_symlink(dir / "target", dir / fixedName);
    EXPECT_EQ(wavetest::loadMessage([&] { saveCopy(state, LineList::FromBytes("a"), fixedTime); }),
              "Unable to create file \"" + path + "\": File exists");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / fixedName));
    EXPECT_EQ(readBytes(dir / "target"), "kept");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{fixedName, "target"}));
}

// A folder whose own path is allowed but whose copy path is one byte too long or more.
std::filesystem::path folderTooDeepForItsCopy(const TempDir& dir)
{
    constexpr std::size_t pathLimit = 4096;
    std::filesystem::path folder = dir.path();
    // 4096 - 35 + 1 = 4062. The loop ends with a folder path of 4061 or 4062 bytes, itself below
    // the system's limit; the separator and the 35 bytes of the name bring the copy's path to 4097
    // or 4098.
    const std::size_t wanted = pathLimit - fixedName.size() + 1;
    while (folder.string().size() + 1 < wanted) {
        const std::size_t room = wanted - folder.string().size() - 1;
        // Parts of at most 200 bytes stay below the usual limit of 255 for one name, and each
        // level is made at once because create_directory does not create parents. The loop's
        // condition keeps `room` at 1 or more.
        folder /= std::string(std::min<std::size_t>(room, 200), 'd');
        std::filesystem::create_directory(folder);
    }
    return folder;
}

TEST_F(CopyTest, UncreatableCopyEndsTheLoadAfterTheReadouts)
{
    TempDir dir;
    const auto folder = folderTooDeepForItsCopy(dir);
    // Without the folder the load would succeed with no copy, as another test here expects, and
    // the failure below would mislead.
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    DisplayState state = copyingInto(folder);
    wavetest::RecordingView view;
    const auto message =
        wavetest::loadMessage([&] { ReadCSVFile(state, testData("small_ch2.csv"), 1, view); });
    // The name holds the moment of the load, so the message is compared at its start and its end,
    // leaving out the time between.
    const std::string prefix = "Unable to create file \"" + folder.string() + "/HDS242_wave_";
    EXPECT_EQ(message.substr(0, prefix.size()), prefix);
    const std::string suffix = ".CSV\": File name too long";
    EXPECT_TRUE(message.ends_with(suffix)) << message;
    // Step 8 had run: the readouts, the trace, the line and the saving flag stay.
    EXPECT_EQ(state.cursorTime, "0.00");
    EXPECT_EQ(state.cursorVolt, "1.50");
    EXPECT_EQ(state.trace.size(), 4u);
    EXPECT_EQ(state.horizontalLine, 0.5);
    EXPECT_TRUE(state.savingEnabled);
    EXPECT_EQ(view.calls, wavetest::callsWithTraceUpdate);
}

// Hands out a device on which every write fails, in place of the copy's file.
int openFullDevice(const std::filesystem::path&)
{
    // /dev/full opens like a normal file and answers each write with "No space left on device", so
    // the failure comes in the writing and not in the creation.
    return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
}

TEST_F(CopyTest, FailedWriteLeavesTheOldCopyAndNoTemporary)
{
    ASSERT_TRUE(std::filesystem::exists("/dev/full")) << "the test needs the full device";
    TempDir dir;
    const auto state = copyingInto(dir.path());
    saveCopy(state, LineList::FromBytes("old\n"), fixedTime);
    // 20000 lines of 13 bytes, 260000 in all. A buffering writer may meet the error with the short
    // text as late as its last flush and with this one while lines are still being added; the old
    // copy must survive both.
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += "1234,5678.90\n";
    for (const std::string& text : {std::string("new\n"), many}) {
        EXPECT_EQ(wavetest::loadMessage([&] {
                      saveCopy(state, LineList::FromBytes(text), fixedTime, openFullDevice);
                  }),
                  "Stream write error: No space left on device");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{fixedName});
        EXPECT_EQ(readBytes(dir / fixedName), "old\r\n");
    }
}

} // namespace
