// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the measurements: the whole record, and the levels of a visible range that
// follow every zoom and pan.
#include <benchmark/benchmark.h>

#include <random>

#include "noisy_sine_trace.h"
#include "wavedata/display_state.h"
#include "wavedata/measure.h"
#include "wavedata/minmax_pyramid.h"

namespace {

void BM_MeasureWholeRecord(benchmark::State& state)
{
    const auto& trace = noisySineTrace(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(wavedata::Measure(trace));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MeasureWholeRecord)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

void BM_MeasureLevels(benchmark::State& state)
{
    const auto& trace = noisySineTrace(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(wavedata::MeasureLevels(trace));
}
BENCHMARK(BM_MeasureLevels)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// Once per loaded trace, beside the chart's pyramid.
void BM_BuildRangeSums(benchmark::State& state)
{
    const auto& trace = noisySineTrace(static_cast<std::size_t>(state.range(0)));
    wavedata::RangeSums sums;
    for (auto _ : state) {
        sums.build(trace);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildRangeSums)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// What every redraw after a zoom or pan pays: levels of a random visible range.
void BM_VisibleRangeLevels(benchmark::State& state)
{
    const auto& trace = noisySineTrace(static_cast<std::size_t>(state.range(0)));
    MinMaxPyramid pyramid;
    pyramid.build(trace);
    wavedata::RangeSums sums;
    sums.build(trace);
    std::mt19937 random(2);
    std::uniform_int_distribution<std::size_t> index(0, trace.size());
    for (auto _ : state) {
        std::size_t first = index(random), last = index(random);
        if (first > last)
            std::swap(first, last);
        benchmark::DoNotOptimize(sums.levels(trace, pyramid, first, last));
    }
}
BENCHMARK(BM_VisibleRangeLevels)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

// The crossing-based values of a visible range: computed after the redraw.
void BM_VisibleRangeTiming(benchmark::State& state)
{
    const auto& trace = noisySineTrace(10'000'000);
    const auto visible = static_cast<std::size_t>(state.range(0));
    const std::span<const wavedata::TracePoint> range(trace.data() + 1234, visible);
    for (auto _ : state)
        benchmark::DoNotOptimize(wavedata::Measure(range));
}
BENCHMARK(BM_VisibleRangeTiming)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
