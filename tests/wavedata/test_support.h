// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core_text.h"
#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"
#include "wavedata/load_error.h"

namespace wavetest {

// Gives the tests their input and lets them check what a load did. A text is written byte for byte
// into a fresh temporary folder, read back through ReadCSVFile, and any LoadError turned into its
// message, so a test compares strings instead of catching exceptions. The view passed to the load
// can record the calls it gets, to be compared with the two expected call lists. Two display
// states, such as those before and after a load, are compared by the names of the items that
// differ. Both sides of that comparison have to be sorted, which sortedItems does for the expected
// names.
inline std::filesystem::path testData(std::string_view name)
{
    return std::filesystem::path(WAVILO_TEST_DATA_DIR) / name;
}

inline std::filesystem::path realWorldDir()
{
    return std::filesystem::path(WAVILO_REAL_WORLD_DIR);
}

// Binary mode keeps CR LF as it stands on systems that translate line ends. A file that can't be
// opened gives an empty string, just as an empty file does.
inline std::string readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held before. The stream closes on return, so the bytes are handed over
// before a following load opens the file.
inline void writeBytes(const std::filesystem::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// A fresh folder that is removed with everything in it.
class TempDir
{
public:
    TempDir()
    {
        std::random_device random;
        // Two random numbers in the name keep test programs that run at the same time out of each
        // other's folders.
        m_path = std::filesystem::temp_directory_path() /
                 ("wavedata-test-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    // The destructor deletes the folder, so a copy would delete it while the other object still
    // uses it. Declaring the copy operations also leaves the class without a move.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        // With the error code, a failed removal is dropped; the throwing overload would end the
        // whole test program from inside a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

    // Names without their folder, of the top level alone. The order of a directory iteration is
    // unspecified, hence the sort before they are compared.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path m_path;
};

/// Lines joined with CR LF, the last one too: the instrument's own format.
inline std::string crlfText(std::initializer_list<std::string_view> lines)
{
    std::string text;
    for (const auto line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// For lines put together at run time. {"a", "b"} becomes "a\r\nb\r\n", and no lines give an empty
// text.
inline std::string crlfText(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

/// Remembers the order of the view operations a load asks for.
class RecordingView : public wavedata::ViewOperations
{
public:
    // Each override appends its own name, so the list compares directly with the two lists below.
    std::vector<std::string> calls;
    void showBusyCursor() override { calls.emplace_back("showBusyCursor"); }
    void removeBusyCursor() override { calls.emplace_back("removeBusyCursor"); }
    void holdRedraw() override { calls.emplace_back("holdRedraw"); }
    void resumeRedraw() override { calls.emplace_back("resumeRedraw"); }
    void beginTraceUpdate() override { calls.emplace_back("beginTraceUpdate"); }
    void endTraceUpdate() override { calls.emplace_back("endTraceUpdate"); }
    void zoomFullExtent() override { calls.emplace_back("zoomFullExtent"); }
};

// Redraw is held before the trace update begins and resumes last, after the zoom.
inline const std::vector<std::string> callsWithTraceUpdate{
    "showBusyCursor",   "holdRedraw",     "beginTraceUpdate", "endTraceUpdate",
    "removeBusyCursor", "zoomFullExtent", "resumeRedraw"};
// The same order with the beginTraceUpdate and endTraceUpdate pair left out.
inline const std::vector<std::string> callsWithoutTraceUpdate{
    "showBusyCursor", "holdRedraw", "removeBusyCursor", "zoomFullExtent", "resumeRedraw"};

/// The message of the LoadError that `load` throws; empty when it throws none.
template <class Load> std::string loadMessage(Load&& load)
{
    // Other exception types pass through and fail the test, so they can't be mistaken for a load
    // error.
    try {
        load();
    } catch (const wavedata::LoadError& error) {
        return coretext::message(error);
    }
    return {};
}

/// Loads `bytes`, exactly as given, as the waveform file `fileName` through the reader's
/// public entry point, and returns the error message, empty on success.
inline std::string loadText(wavedata::DisplayState& state, std::string_view bytes,
                            std::int32_t attenuation, std::string_view fileName,
                            wavedata::ViewOperations& view)
{
    // Lives until the return, so the file exists throughout the load and is gone afterwards,
    // whether or not the load failed.
    const TempDir dir;
    const auto file = dir / fileName;
    writeBytes(file, bytes);
    return loadMessage([&] { wavedata::ReadCSVFile(state, file, attenuation, view); });
}

// For tests that don't look at the view calls: they go to a plain ViewOperations.
inline std::string loadText(wavedata::DisplayState& state, std::string_view bytes,
                            std::int32_t attenuation = 1, std::string_view fileName = "wave.csv")
{
    wavedata::ViewOperations view;
    return loadText(state, bytes, attenuation, fileName, view);
}

/// The names of the display-state items in which `a` and `b` differ, sorted.
inline std::vector<std::string> changedItems(const wavedata::DisplayState& a,
                                             const wavedata::DisplayState& b)
{
    std::vector<std::string> changed;
    auto item = [&](const char* name, bool same) {
        if (!same)
            changed.emplace_back(name);
    };
// The macro takes the printed name and the compared member from one word, so the two can't drift
// apart. A new item of the state needs a line here to be reported by name.
#define WAVETEST_ITEM(member) item(#member, a.member == b.member)
    WAVETEST_ITEM(channel);
    WAVETEST_ITEM(frequencyText);
    WAVETEST_ITEM(periodText);
    WAVETEST_ITEM(peakText);
    WAVETEST_ITEM(averageText);
    WAVETEST_ITEM(verticalText);
    WAVETEST_ITEM(voltPerStepText);
    WAVETEST_ITEM(intervalText);
    WAVETEST_ITEM(attenuationText);
    WAVETEST_ITEM(timeCaption);
    WAVETEST_ITEM(voltCaption);
    WAVETEST_ITEM(deltaCaption);
    WAVETEST_ITEM(cursorTime);
    WAVETEST_ITEM(cursorVolt);
    WAVETEST_ITEM(cursorDelta);
    WAVETEST_ITEM(attenuationSelectable);
    WAVETEST_ITEM(waveformLoaded);
    WAVETEST_ITEM(copyPanelVisible);
    WAVETEST_ITEM(TimeStep);
    WAVETEST_ITEM(timeUnit);
    WAVETEST_ITEM(voltUnit);
    WAVETEST_ITEM(seriesColour);
    WAVETEST_ITEM(voltAxisTitle);
    WAVETEST_ITEM(timeAxisTitle);
    WAVETEST_ITEM(horizontalLine);
    WAVETEST_ITEM(referenceLine);
    WAVETEST_ITEM(savingEnabled);
    WAVETEST_ITEM(copySwitch);
    WAVETEST_ITEM(copyFolder);
    WAVETEST_ITEM(trace);
#undef WAVETEST_ITEM
    // The names above are for the message; the state's own comparison decides, so that an
    // item missing from them still counts.
    item("an item not named here", !changed.empty() || a == b);
    // From the order of the list above to alphabetical order, which is what sortedItems produces.
    std::sort(changed.begin(), changed.end());
    return changed;
}

/// `items` in the order changedItems gives them.
inline std::vector<std::string> sortedItems(std::vector<std::string> items)
{
    std::sort(items.begin(), items.end());
    return items;
}

} // namespace wavetest
