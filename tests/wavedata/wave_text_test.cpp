// SPDX-License-Identifier: GPL-3.0-or-later
// A waveform file's text read from memory, as a live frame is, and the time-stamped names
// that copies and saved frames share.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "test_support.h"
#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"
#include "wavedata/wave_file_name.h"

namespace {

using namespace wavedata;
using namespace std::chrono;
using wavetest::readBytes;
using wavetest::TempDir;
using wavetest::testData;

TEST(WaveText, ReadsAsTheFileOfTheSameBytesAndIsNeverCopied)
{
    for (const char* name : {"small_lf.csv", "small_ch2.csv", "utf8_bom.csv", "no_index.csv"}) {
        SCOPED_TRACE(name);
        TempDir copies;
        DisplayState fromFile;
        InitDisplayState(fromFile);
        ReadCSVFile(fromFile, testData(name), 10);

        DisplayState fromText;
        InitDisplayState(fromText);
        // Copying is asked for, with a folder that exists, so an empty folder afterwards shows
        // that ReadCSVText leaves the request aside.
        fromText.copySwitch = true;
        fromText.copyFolder = copies.path().string();
        ReadCSVText(fromText, readBytes(testData(name)), 10);

        EXPECT_TRUE(copies.entries().empty());
        EXPECT_TRUE(fromText.copySwitch);
        EXPECT_EQ(fromText.copyFolder, copies.path().string());
        // The two fields that the test set differently are made equal after their own check, so
        // that the comparison covers the rest of the state. Comparing first would fail for each
        // file.
        fromText.copySwitch = fromFile.copySwitch;
        fromText.copyFolder = fromFile.copyFolder;
        EXPECT_TRUE(fromText == fromFile);
    }
}

TEST(WaveText, NamesCarryTheTimeAndTheTag)
{
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    const auto time =
        sys_days{year{2024} / 2 / 20} + hours{15} + minutes{30} + seconds{7} + milliseconds{42};
    // The tag goes between the milliseconds and the extension: "_CH1" gives 042_CH1.CSV, and an
    // empty tag gives the plain copy name. The times are expected in UTC, hence the zone set
    // above.
    const struct
    {
        const char* folder;
        const char* tag;
        const char* path;
    } rows[] = {
        {"scope", "", "scope/HDS242_wave_20240220_153007_042.CSV"},
        {"scope/", "_CH1", "scope/HDS242_wave_20240220_153007_042_CH1.CSV"},
        {"/data", "_CH2", "/data/HDS242_wave_20240220_153007_042_CH2.CSV"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(WaveFileName(row.folder, time, row.tag).string(), row.path) << row.tag;
}

} // namespace
