// SPDX-License-Identifier: GPL-3.0-or-later
// What the chart costs per frame on a shown 1400×900 chart: a full redraw and a crosshair
// move, at full view and zoomed to 1 % around the middle; and building the pyramid.
// For traces of every order of the time values (ascending, restarting every 200,000
// samples, descending, jumping) and the values 800,800,800,800,-1000: the first paint
// after a load, a redraw, and a zoom.
// With one trace and with a second one of as many samples beside it: the first paint, a
// redraw and a zoom (Traces).
//   wavilo_bench_chart --benchmark_filter=Redraw
//   wavilo_bench_chart --benchmark_filter=Shape
//   wavilo_bench_chart --benchmark_filter=Traces
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <utility>

#include "wave_chart.h"
#include "wave_plottable.h"
#include "wavedata/minmax_pyramid.h"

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
        trace.set(i, {t, std::round(mv / 40.0) * 40.0});
    }
    return trace;
}

// One shown chart at a time: at ten million samples a trace takes 160 MB.
struct ShownChart
{
    explicit ShownChart(wavedata::Trace trace)
    {
        wavedata::InitDisplayState(state);
        state.trace = std::move(trace);
        chart = new WaveChart(state, &host);
        chart->setGeometry(0, 0, 1400, 900);
        host.resize(1400, 900);
        host.show();
        if (!QTest::qWaitForWindowExposed(&host))
            qFatal("chart window not exposed");
        chart->traceChanged();
        chart->zoomFullExtent();
        chart->replot(QCustomPlot::rpImmediateRefresh);
    }
    wavedata::DisplayState state;
    QWidget host;
    WaveChart* chart = nullptr;
};

// Owned by main(): a shown widget must go before the QApplication does.
std::unique_ptr<ShownChart>* shownSlot = nullptr;

// Which trace the shown chart holds: its samples and its shape, or none for the sine.
using TraceKind = std::pair<std::size_t, long>;
constexpr long noShape = -1;

// The shown chart of the trace of that kind, made anew when another kind is asked for.
template <class MakeTrace> WaveChart* chartOf(TraceKind kind, MakeTrace makeTrace)
{
    static TraceKind shownKind;
    std::unique_ptr<ShownChart>& current = *shownSlot;
    if (!current || shownKind != kind) {
        current.reset(); // the old trace goes before the new one is made
        current = std::make_unique<ShownChart>(makeTrace());
        shownKind = kind;
    }
    return current->chart;
}

// range(1) is the part of the samples in view, in per mille.
WaveChart* chartFor(const benchmark::State& bench)
{
    const auto samples = static_cast<std::size_t>(bench.range(0));
    WaveChart* chart =
        chartOf({samples, noShape}, [samples] { return instrumentLikeTrace(samples); });
    chart->wave()->setPyramidEnabled(true);
    chart->zoomFullExtent();
    if (bench.range(1) < 1000) {
        const QCPRange all = chart->xAxis->range();
        const double half = all.size() * static_cast<double>(bench.range(1)) / 2000.0;
        chart->xAxis->setRange(all.center() - half, all.center() + half);
    }
    chart->replot(QCustomPlot::rpImmediateRefresh);
    return chart;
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
        wavedata::MinMaxPyramid pyramid;
        pyramid.build(trace);
        benchmark::DoNotOptimize(pyramid.yExtent());
    }
}

// The orders of the time values, at 4 µs a step; and the values.
enum class Order
{
    Ascending,
    Restarting,
    Descending,
    Jumping
};

struct Shape
{
    const char* name;
    Order order;
    bool pattern; // 800,800,800,800,-1000 rather than the noisy sine
};

constexpr Shape shapes[] = {
    {"ascending", Order::Ascending, false},
    {"restarting", Order::Restarting, false},
    {"descending", Order::Descending, false},
    {"jumping", Order::Jumping, false},
    {"ascending 800x4,-1000", Order::Ascending, true},
    {"restarting 800x4,-1000", Order::Restarting, true},
    {"jumping 800x4,-1000", Order::Jumping, true},
};

double sampleNumber(Order order, std::size_t i, std::size_t n)
{
    switch (order) {
    case Order::Ascending:
        return static_cast<double>(i);
    case Order::Restarting:
        return static_cast<double>(i % 200'000);
    case Order::Descending:
        return static_cast<double>(n - i);
    case Order::Jumping: {
        // Blocks of 1000 samples in an order that leaps back and forth over the whole range.
        constexpr std::size_t block = 1000;
        const std::size_t blocks = std::max<std::size_t>(1, n / block);
        return static_cast<double>((i / block * 7919) % blocks * block + i % block);
    }
    }
    return 0;
}

wavedata::Trace shapedTrace(const Shape& shape, std::size_t samples)
{
    wavedata::Trace trace = shape.pattern ? wavedata::Trace(samples) : instrumentLikeTrace(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        trace.set(i, {sampleNumber(shape.order, i, samples) * 4.0, trace.y(i)});
        if (shape.pattern)
            trace.setY(i, i % 5 == 4 ? -1000.0 : 800.0);
    }
    return trace;
}

// range(0): samples, range(1): the shape.
WaveChart* shapedChart(benchmark::State& bench)
{
    const auto samples = static_cast<std::size_t>(bench.range(0));
    const Shape& shape = shapes[bench.range(1)];
    bench.SetLabel(shape.name);
    return chartOf({samples, bench.range(1)}, [&] { return shapedTrace(shape, samples); });
}

// What the window does once the reader hands the trace over: the pyramid, the zoom to the
// full extent and the first picture (Handover); the first picture alone (FirstPaint).
void ShapeHandover(benchmark::State& bench)
{
    WaveChart* chart = shapedChart(bench);
    for (auto _ : bench) {
        // As the window does it: the replots held during the load, one at the end.
        chart->holdRedraw();
        chart->traceChanged();
        chart->zoomFullExtent();
        chart->resumeRedraw();
    }
}

void ShapeFirstPaint(benchmark::State& bench)
{
    WaveChart* chart = shapedChart(bench);
    for (auto _ : bench) {
        bench.PauseTiming();
        chart->wave()->setRecord(chart->record()); // no picture from before
        bench.ResumeTiming();
        chart->replot(QCustomPlot::rpImmediateRefresh);
    }
}

void ShapeRedraw(benchmark::State& bench)
{
    WaveChart* chart = shapedChart(bench);
    chart->zoomFullExtent();
    chart->replot(QCustomPlot::rpImmediateRefresh);
    for (auto _ : bench)
        chart->replot(QCustomPlot::rpImmediateRefresh);
}

// Alternately the middle tenth and the full view, each a new reduction where x don't ascend.
void ShapeZoom(benchmark::State& bench)
{
    WaveChart* chart = shapedChart(bench);
    chart->zoomFullExtent();
    const QCPRange all = chart->xAxis->range();
    bool in = true;
    for (auto _ : bench) {
        if (in)
            chart->xAxis->setRange(all.center() - all.size() / 20, all.center() + all.size() / 20);
        else
            chart->xAxis->setRange(all);
        chart->replot(QCustomPlot::rpImmediateRefresh);
        in = !in;
    }
    chart->xAxis->setRange(all);
}

// The second trace and its record, kept while the chart shows them: a record does not own
// its points.
wavedata::Trace secondTrace;
std::shared_ptr<const wavedata::Record> secondRecord;
constexpr long twoTraces = -2;

// range(0): samples of each, range(1): traces, 1 or 2. The second is the sine a quarter
// period on, so that its columns lie elsewhere than the first's.
WaveChart* tracesChart(benchmark::State& bench)
{
    const auto samples = static_cast<std::size_t>(bench.range(0));
    const bool two = bench.range(1) == 2;
    WaveChart* chart = chartOf({samples, two ? twoTraces : noShape}, [&] {
        secondRecord.reset();
        secondTrace = wavedata::Trace();
        return instrumentLikeTrace(samples);
    });
    chart->wave()->setPyramidEnabled(true);
    if (two && !chart->secondWave()) {
        secondTrace = instrumentLikeTrace(samples);
        for (std::size_t i = 0; i < samples; ++i)
            secondTrace.setY(i, -secondTrace.y(i) / 2);
        secondRecord = wavedata::Record::Build(secondTrace);
        SecondCurve curve;
        curve.record = secondRecord;
        curve.colour = wavedata::channel2Colour;
        curve.name = QStringLiteral("B");
        curve.firstName = QStringLiteral("A");
        chart->showSecond(curve);
    }
    chart->zoomFullExtent();
    chart->replot(QCustomPlot::rpImmediateRefresh);
    return chart;
}

void TracesFirstPaint(benchmark::State& bench)
{
    WaveChart* chart = tracesChart(bench);
    for (auto _ : bench) {
        bench.PauseTiming();
        // No picture from before, of either.
        chart->wave()->setRecord(chart->record());
        if (chart->secondWave())
            chart->secondWave()->setRecord(secondRecord);
        bench.ResumeTiming();
        chart->replot(QCustomPlot::rpImmediateRefresh);
    }
}

void TracesRedraw(benchmark::State& bench)
{
    WaveChart* chart = tracesChart(bench);
    for (auto _ : bench)
        chart->replot(QCustomPlot::rpImmediateRefresh);
}

// Alternately the middle hundredth and the full view.
void TracesZoom(benchmark::State& bench)
{
    WaveChart* chart = tracesChart(bench);
    const QCPRange all = chart->xAxis->range();
    bool in = true;
    for (auto _ : bench) {
        if (in)
            chart->xAxis->setRange(all.center() - all.size() / 200,
                                   all.center() + all.size() / 200);
        else
            chart->xAxis->setRange(all);
        chart->replot(QCustomPlot::rpImmediateRefresh);
        in = !in;
    }
    chart->xAxis->setRange(all);
}

void traces(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"samples", "traces"});
    // The small ones for the smoke test.
    b->Args({10'000, 1});
    b->Args({10'000, 2});
    b->Args({10'000'000, 1});
    b->Args({10'000'000, 2});
    b->Unit(benchmark::kMillisecond);
}

void shaped(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"samples", "shape"});
    for (long samples : {10'000'000L, 100'000'000L})
        for (long shape = 0; shape < static_cast<long>(std::size(shapes)); ++shape)
            b->Args({samples, shape});
    b->Unit(benchmark::kMillisecond);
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
BENCHMARK(ShapeHandover)->Apply(shaped);
BENCHMARK(ShapeFirstPaint)->Apply(shaped);
BENCHMARK(ShapeRedraw)->Apply(shaped);
BENCHMARK(ShapeZoom)->Apply(shaped);
BENCHMARK(TracesFirstPaint)->Apply(traces);
BENCHMARK(TracesRedraw)->Apply(traces);
BENCHMARK(TracesZoom)->Apply(traces);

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
    shown.reset();
    secondRecord.reset();
    return 0;
}
