// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <system_error>

#include "wave_file_generator.h"
#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"

namespace {

/// The generated files, each written once on first use and removed at exit.
class WaveFiles
{
public:
    WaveFiles()
    {
        std::random_device random;
        // The random suffix keeps two runs at the same time from sharing a folder, where the first
        // to exit would remove the other's files.
        m_folder =
            std::filesystem::temp_directory_path() / ("wavilo-bench-" + std::to_string(random()));
        std::filesystem::create_directories(m_folder);
    }
    WaveFiles(const WaveFiles&) = delete;
    WaveFiles& operator=(const WaveFiles&) = delete;
    ~WaveFiles()
    {
        // With an error_code a failed removal is reported, not thrown; an exception leaving a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    const std::filesystem::path& file(std::size_t samples)
    {
        auto found = m_files.find(samples);
        if (found == m_files.end()) {
            auto path = m_folder / ("wave_" + std::to_string(samples) + ".CSV");
            // Written before it is entered in the map, so a write that throws leaves no entry and
            // the next call tries again.
            wavebench::writeWaveFile(path, samples);
            found = m_files.emplace(samples, std::move(path)).first;
        }
        // The reference stays valid while further lengths are added, since std::map never moves
        // its elements.
        return found->second;
    }

private:
    std::filesystem::path m_folder;
    std::map<std::size_t, std::filesystem::path> m_files;
};

WaveFiles& waveFiles()
{
    // Built on the first call and destroyed at normal exit, which is when the folder goes.
    static WaveFiles files;
    return files;
}

// One display state for all loads, as the window keeps one for the whole run.
void BM_ReadCSVFile(benchmark::State& state)
{
    const auto samples = static_cast<std::size_t>(state.range(0));
    const std::filesystem::path& file = waveFiles().file(samples);
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(file));
    wavedata::DisplayState display;
    wavedata::InitDisplayState(display);
    for (auto _ : state) {
        wavedata::ReadCSVFile(display, file, 1);
        benchmark::DoNotOptimize(display.trace.ys().data());
    }
    // Looks at the last load only, and after the loop, so that the check is not timed.
    if (display.trace.size() != samples)
        state.SkipWithError("wrong number of points");
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

// Wall time, since the calling thread's CPU time would miss work done on other threads.
BENCHMARK(BM_ReadCSVFile)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
