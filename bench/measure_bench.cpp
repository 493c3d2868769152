// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the measurements: the whole record, and the levels of a visible range that
// follow every zoom and pan.
#include <benchmark/benchmark.h>

#include <random>

#include "noisy_sine_trace.h"
#include "wavedata/display_state.h"
#include "wavedata/measure.h"
#include "wavedata/record.h"

namespace {

void BM_MeasureWholeRecord(benchmark::State& state)
{
    const auto& trace = noisySineTrace(static_cast<std::size_t>(state.range(0)));
    const wavedata::Record record(trace);
    for (auto _ : state)
        benchmark::DoNotOptimize(wavedata::Measure(record));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MeasureWholeRecord)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void BM_MeasureLevels(benchmark::State& state)
{
    const auto& trace = noisySineTrace(static_cast<std::size_t>(state.range(0)));
    const wavedata::Record record(trace);
    for (auto _ : state)
        benchmark::DoNotOptimize(wavedata::MeasureLevels(record, 0, record.size()));
}
BENCHMARK(BM_MeasureLevels)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// Once per loaded trace: the pyramid, the range sums and the order, on all cores.
void BM_BuildRecord(benchmark::State& state)
{
    const auto& trace = noisySineTrace(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const wavedata::Record record(trace);
        benchmark::DoNotOptimize(record.sums().origin());
    }
}
BENCHMARK(BM_BuildRecord)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// What every redraw after a zoom or pan pays: levels of a random visible range.
void BM_VisibleRangeLevels(benchmark::State& state)
{
    const auto& trace = noisySineTrace(static_cast<std::size_t>(state.range(0)));
    const wavedata::Record record(trace);
    std::mt19937 random(2);
    std::uniform_int_distribution<std::size_t> index(0, trace.size());
    for (auto _ : state) {
        std::size_t first = index(random), last = index(random);
        if (first > last)
            std::swap(first, last);
        benchmark::DoNotOptimize(wavedata::MeasureLevels(record, first, last));
    }
}
BENCHMARK(BM_VisibleRangeLevels)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

// The crossing-based values of a visible range: computed after the redraw.
void BM_VisibleRangeTiming(benchmark::State& state)
{
    const auto& trace = noisySineTrace(10'000'000);
    const auto visible = static_cast<std::size_t>(state.range(0));
    const wavedata::Record record(trace);
    for (auto _ : state)
        benchmark::DoNotOptimize(wavedata::Measure(record, 1234, 1234 + visible));
}
BENCHMARK(BM_VisibleRangeTiming)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
