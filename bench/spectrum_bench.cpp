// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of the spectrum: the whole record at lengths the transform likes (2^6 5^6 x 1, x 10)
// and at prime lengths, which it does not, by itself and through the trace; and how much of it
// is the transform itself. Past 2^20 samples the spectrum is averaged over segments of 2^20.
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <vector>

#include "noisy_sine_trace.h"
#include "wavedata/display_state.h"
#include "wavedata/spectrum.h"

namespace {

// Again and again at one length, as while the window pans: plan and weights are kept from
// the call before the loop. BM_SpectrumFirstCall below has the cost of a fresh length.
void BM_SpectrumWholeRecord(benchmark::State& state)
{
    const auto& trace = noisySineTrace(static_cast<std::size_t>(state.range(0)));
    const auto window = static_cast<wavedata::SpectrumWindow>(state.range(1));
    benchmark::DoNotOptimize(wavedata::ComputeSpectrum(trace, 1e-3, 1e-6, window));
    for (auto _ : state)
        benchmark::DoNotOptimize(wavedata::ComputeSpectrum(trace, 1e-3, 1e-6, window));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SpectrumWholeRecord)
    ->ArgsProduct({{1'000'000, 999'983, 10'000'000, 9'999'991},
                   {static_cast<int>(wavedata::SpectrumWindow::Hann),
                    static_cast<int>(wavedata::SpectrumWindow::FlatTop)}})
    ->ArgNames({"samples", "window"})
    ->Unit(benchmark::kMillisecond);

// The whole record as wavilo-export and the window take it, through the trace: a range of at
// most a segment at the fast length at or below it, a longer one averaged over segments.
void BM_TraceSpectrumWholeRecord(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    wavedata::DisplayState display;
    wavedata::InitDisplayState(display);
    display.trace = noisySineTrace(n);
    display.TimeStep = 1e-3;
    const auto window = static_cast<wavedata::SpectrumWindow>(state.range(1));
    benchmark::DoNotOptimize(wavedata::TraceSpectrum(display, 0, n, window));
    for (auto _ : state)
        benchmark::DoNotOptimize(wavedata::TraceSpectrum(display, 0, n, window));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TraceSpectrumWholeRecord)
    ->ArgsProduct({{1'000'000, 999'983, 10'000'000, 9'999'991},
                   {static_cast<int>(wavedata::SpectrumWindow::Hann),
                    static_cast<int>(wavedata::SpectrumWindow::FlatTop)}})
    ->ArgNames({"samples", "window"})
    ->Unit(benchmark::kMillisecond);

// What the window's own thread pays before the transform runs beside it: the samples
// taken into the transform's buffer (the plan of this length already kept).
void BM_SpectrumTakeSamples(benchmark::State& state)
{
    const auto& trace = noisySineTrace(static_cast<std::size_t>(state.range(0)));
    const auto hann = wavedata::SpectrumWindow::Hann;
    benchmark::DoNotOptimize(wavedata::ComputeSpectrum(trace, 1e-3, 1e-6, hann));
    for (auto _ : state)
        benchmark::DoNotOptimize(wavedata::SpectrumJob(trace, 1e-3, 1e-6, hann));
}
BENCHMARK(BM_SpectrumTakeSamples)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// A new length every time, as after each zoom step: plan and weights made anew.
void BM_SpectrumFirstCall(benchmark::State& state)
{
    const auto& trace = noisySineTrace(static_cast<std::size_t>(state.range(0)));
    std::size_t length = trace.size();
    for (auto _ : state) {
        // Twelve lengths, more than the plans and weights kept: none is found again.
        length -= 1;
        benchmark::DoNotOptimize(wavedata::ComputeSpectrum(trace.view().subspan(0, length), 1e-3,
                                                           1e-6, wavedata::SpectrumWindow::Hann));
    }
}
BENCHMARK(BM_SpectrumFirstCall)->Arg(1'000'000)->Iterations(12)->Unit(benchmark::kMillisecond);

// The same zoom steps as the window takes them, at the fast length at or below each.
void BM_SpectrumFirstCallFastLength(benchmark::State& state)
{
    const auto& trace = noisySineTrace(static_cast<std::size_t>(state.range(0)));
    std::size_t length = trace.size();
    for (auto _ : state) {
        length = wavedata::FastSpectrumLength(length - 1);
        benchmark::DoNotOptimize(wavedata::ComputeSpectrum(trace.view().subspan(0, length), 1e-3,
                                                           1e-6, wavedata::SpectrumWindow::Hann));
    }
}
BENCHMARK(BM_SpectrumFirstCallFastLength)
    ->Arg(1'000'000)
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);

// FFTW's transform alone, on a made plan: the floor under the whole spectrum.
void BM_FftwTransformOnly(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    auto* in = static_cast<double*>(fftw_malloc(sizeof(double) * n));
    auto* out = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (n / 2 + 1)));
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
    const auto& trace = noisySineTrace(n);
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < n; ++i)
            in[i] = trace[i].y;
        state.ResumeTiming();
        fftw_execute(plan);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(out);
    fftw_free(in);
}
BENCHMARK(BM_FftwTransformOnly)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
