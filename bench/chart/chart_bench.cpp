// SPDX-License-Identifier: GPL-3.0-or-later
// What the chart costs per frame on a shown 1400×900 chart: a full redraw and a crosshair
// move, at full view and zoomed to 1 % around the middle; and building the pyramid.
//   wavilo_bench_chart --benchmark_filter=Redraw
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include "wavedata/minmax_pyramid.h"
#include "wave_chart.h"
#include "wave_plottable.h"

namespace {

// A noisy 1 kHz sine at 4 µs per sample in whole steps of 40 mV, as the instrument records.
wavedata::Trace instrumentLikeTrace(std::size_t samples)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 30.0);
    wavedata::Trace trace(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) * 4.0;
        const double mv = 1000.0 * std::sin(2.0 * std::numbers::pi * t * 1e-3) + noise(random);
        trace[i] = {t, std::round(mv / 40.0) * 40.0};
    }
    return trace;
}

// One shown chart at a time: at ten million samples a trace takes 160 MB.
struct ShownChart
{
    explicit ShownChart(std::size_t samples)
    {
        wavedata::InitDisplayState(state);
        state.trace = instrumentLikeTrace(samples);
        chart = new WaveChart(state, &host);
        chart->setGeometry(0, 0, 1400, 900);
        host.resize(1400, 900);
        host.show();
        if (!QTest::qWaitForWindowExposed(&host))
            qFatal("chart window not exposed");
        chart->traceChanged();
        chart->zoomFullExtent();
    }
    wavedata::DisplayState state;
    QWidget host;
    WaveChart* chart = nullptr;
};

// Owned by main(): a shown widget must go before the QApplication does.
std::unique_ptr<ShownChart>* shownSlot = nullptr;

ShownChart& shownChart(std::size_t samples)
{
    std::unique_ptr<ShownChart>& current = *shownSlot;
    if (!current || current->state.trace.size() != samples) {
        current.reset();
        current = std::make_unique<ShownChart>(samples);
    }
    return *current;
}

// range(1) is the part of the samples in view, in per mille.
WaveChart* chartFor(const benchmark::State& bench)
{
    ShownChart& shown = shownChart(static_cast<std::size_t>(bench.range(0)));
    shown.chart->wave()->setPyramidEnabled(true);
    shown.chart->zoomFullExtent();
    if (bench.range(1) < 1000) {
        const QCPRange all = shown.chart->xAxis->range();
        const double half = all.size() * static_cast<double>(bench.range(1)) / 2000.0;
        shown.chart->xAxis->setRange(all.center() - half, all.center() + half);
    }
    shown.chart->replot(QCustomPlot::rpImmediateRefresh);
    return shown.chart;
}

void sendMouse(QWidget* widget, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), Qt::LeftButton, buttons,
                      Qt::ShiftModifier);
    QApplication::sendEvent(widget, &event);
}

void Redraw(benchmark::State& bench)
{
    WaveChart* chart = chartFor(bench);
    for (auto _ : bench)
        chart->replot(QCustomPlot::rpImmediateRefresh);
}

// The same with every point handed to the painter, for comparison.
void RedrawEveryPoint(benchmark::State& bench)
{
    WaveChart* chart = chartFor(bench);
    chart->wave()->setPyramidEnabled(false);
    for (auto _ : bench)
        chart->replot(QCustomPlot::rpImmediateRefresh);
    chart->wave()->setPyramidEnabled(true);
}

// Shift + left button held, the mouse moving between two places. With `paint` each move
// also repaints the widget (what the user waits for); without, only the crosshair's layer
// is redrawn into its buffer.
void crossHairMoves(benchmark::State& bench, bool paint)
{
    WaveChart* chart = chartFor(bench);
    const QRect plot = chart->axisRect()->rect();
    const QPointF a(plot.left() + plot.width() * 0.4, plot.center().y());
    const QPointF b(plot.left() + plot.width() * 0.6, plot.center().y());
    sendMouse(chart, QEvent::MouseButtonPress, a, Qt::LeftButton);
    bool toB = true;
    for (auto _ : bench) {
        sendMouse(chart, QEvent::MouseMove, toB ? b : a, Qt::LeftButton);
        if (paint)
            chart->repaint();
        toB = !toB;
    }
    sendMouse(chart, QEvent::MouseButtonRelease, a, Qt::NoButton);
    if (chart->crossHairIndex() < 0)
        bench.SkipWithError("the crosshair found no sample");
}

void CrossHairMove(benchmark::State& bench)
{
    crossHairMoves(bench, true);
}

void CrossHairMoveLayerOnly(benchmark::State& bench)
{
    crossHairMoves(bench, false);
}

void PyramidBuild(benchmark::State& bench)
{
    const wavedata::Trace trace = instrumentLikeTrace(static_cast<std::size_t>(bench.range(0)));
    for (auto _ : bench) {
        MinMaxPyramid pyramid;
        pyramid.build(trace);
        benchmark::DoNotOptimize(pyramid.yExtent());
    }
}

void views(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"samples", "permilleShown"});
    for (long samples : {10'000L, 1'000'000L, 10'000'000L})
        for (long shown : {1000L, 10L})
            b->Args({samples, shown});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(Redraw)->Apply(views);
BENCHMARK(CrossHairMove)->Apply(views);
BENCHMARK(RedrawEveryPoint)
    ->ArgNames({"samples", "permilleShown"})
    ->Args({1'000'000, 1000})
    ->Args({10'000'000, 1000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CrossHairMoveLayerOnly)
    ->ArgNames({"samples", "permilleShown"})
    ->Args({10'000'000, 1000})
    ->Args({10'000'000, 10})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PyramidBuild)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QTemporaryDir runtimeDir;
    qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::unique_ptr<ShownChart> shown;
    shownSlot = &shown;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
