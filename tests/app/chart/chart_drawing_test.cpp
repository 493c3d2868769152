// SPDX-License-Identifier: GPL-3.0-or-later
// What the pyramid draws against what every point drawn would give, and the pyramid's own
// look-ups against a plain scan.
#include <QTest>

#include <functional>
#include <limits>
#include <random>

#include "wavedata/minmax_pyramid.h"
#include "chart_test_support.h"
#include "wave_plottable.h"

using charttest::ShownChart;

namespace {

struct DrawingCase
{
    const char* name;
    std::function<wavedata::Trace()> trace;
    double viewFrom; // fraction of the data's x range; from == to keeps the full view
    double viewTo;
};

wavedata::Trace spikySine()
{
    wavedata::Trace trace = charttest::sineTrace(100'000, 7);
    // Single-sample extremes on and beside group borders of every level.
    for (std::size_t i : {7u, 8u, 31u, 32u, 1023u, 1024u, 4095u, 32768u, 65535u, 65536u, 99'999u})
        trace[i].y += (i % 2 ? 3000.0 : -3000.0);
    return trace;
}

wavedata::Trace squareWave()
{
    wavedata::Trace trace(100'000);
    for (std::size_t i = 0; i < trace.size(); ++i)
        trace[i] = {static_cast<double>(i), (i / 3331) % 2 ? 800.0 : -800.0};
    return trace;
}

wavedata::Trace noise()
{
    std::mt19937 random(42);
    std::normal_distribution<double> value(0.0, 300.0);
    wavedata::Trace trace(100'000);
    for (std::size_t i = 0; i < trace.size(); ++i)
        trace[i] = {static_cast<double>(i) * 4.0, value(random)};
    return trace;
}

wavedata::Trace unevenSteps()
{
    wavedata::Trace trace(100'000);
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const double t = static_cast<double>(i);
        trace[i] = {t * t * 1e-5, 500.0 * std::sin(t / 300.0)};
    }
    return trace;
}

const std::vector<DrawingCase>& drawingCases()
{
    static const std::vector<DrawingCase> cases{
        {"sine, full view", [] { return charttest::sineTrace(100'000, 7); }, 0, 0},
        {"sine, zoomed to the middle", [] { return charttest::sineTrace(100'000, 7); }, 0.3, 0.6},
        {"sine, view starts before the data", [] { return charttest::sineTrace(100'000, 7); }, -0.4,
         0.5},
        {"sine, five samples per column", [] { return charttest::sineTrace(100'000, 7); }, 0.4,
         0.4357},
        {"sine of ten million samples", [] { return charttest::sineTrace(10'000'000, 7); }, 0, 0},
        {"spikes at group borders", spikySine, 0, 0},
        {"square wave", squareWave, 0, 0},
        {"noise", noise, 0, 0},
        {"noise, zoomed", noise, 0.51, 0.97},
        {"uneven time steps", unevenSteps, 0, 0},
    };
    return cases;
}

QImage render(WaveChart* chart, bool pyramid)
{
    chart->wave()->setPyramidEnabled(pyramid);
    QImage image = chart->toPixmap().toImage().convertToFormat(QImage::Format_RGB32);
    chart->wave()->setPyramidEnabled(true);
    return image;
}

} // namespace

class ChartDrawingTest : public QObject
{
    Q_OBJECT

private slots:
    void pyramidDrawsWhatEveryPointDraws_data();
    void pyramidDrawsWhatEveryPointDraws();
    void pyramidRangesMatchAScan_data();
    void pyramidRangesMatchAScan();
    void pyramidFindsTheOrder_data();
    void pyramidFindsTheOrder();
    void pointsThatCantBeDrawn();
};

void ChartDrawingTest::pyramidDrawsWhatEveryPointDraws_data()
{
    QTest::addColumn<int>("row");
    for (std::size_t i = 0; i < drawingCases().size(); ++i)
        QTest::newRow(drawingCases()[i].name) << static_cast<int>(i);
}

void ChartDrawingTest::pyramidDrawsWhatEveryPointDraws()
{
    QFETCH(int, row);
    const DrawingCase& c = drawingCases()[static_cast<std::size_t>(row)];
    ShownChart shown;
    shown.load(c.trace());
    if (c.viewFrom != c.viewTo) {
        const QCPRange all = shown.chart->fullTimeExtent();
        shown.chart->xAxis->setRange(all.lower + all.size() * c.viewFrom,
                                     all.lower + all.size() * c.viewTo);
    }

    const QImage byPyramid = render(shown.chart, true);
    const QImage byPoints = render(shown.chart, false);
    const QRect area = shown.chart->axisRect()->rect();
    const QColor colour(255, 159, 0);
    const auto expected = charttest::columnExtents(byPoints, area, colour);
    const auto actual = charttest::columnExtents(byPyramid, area, colour);

    // Two polylines through different points never rasterise identically (the stroker's
    // rounding depends on each segment's slope and on the segment before), so each column
    // must lie within one pixel of the other picture, both ways round and on both axes.
    int drawnColumns = 0;
    int exactColumns = 0;
    QStringList differences;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].first >= 0)
            ++drawnColumns;
        if (expected[i] == actual[i])
            ++exactColumns;
        // A column the points leave empty may be drawn (the stroker drops a pixel now and
        // then), one they draw may not be left empty.
        const bool gap = expected[i].first >= 0 && actual[i].first < 0;
        const bool fits = !gap && charttest::withinOnePixel(actual, expected, i) &&
                          charttest::withinOnePixel(expected, actual, i);
        if (!fits && differences.size() < 8)
            differences << QStringLiteral("column %1: rows %2..%3 drawn as %4..%5")
                               .arg(area.left() + static_cast<int>(i))
                               .arg(expected[i].first)
                               .arg(expected[i].second)
                               .arg(actual[i].first)
                               .arg(actual[i].second);
    }
    qInfo("%d of %d columns identical", exactColumns, static_cast<int>(expected.size()));
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QStringLiteral("; "))));
    QVERIFY2(drawnColumns > area.width() / 3, "the trace should be drawn at all");
}

void ChartDrawingTest::pyramidRangesMatchAScan_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one point") << 1;
    constexpr int group = 1 << MinMaxPyramid::baseShift;
    QTest::newRow("shorter than two groups") << 2 * group - 1;
    QTest::newRow("exactly two groups") << 2 * group;
    QTest::newRow("a partial last group") << 2 * group + 1;
    QTest::newRow("a power of two") << 4096;
    QTest::newRow("one past a power of two") << 4097;
    QTest::newRow("odd length") << 10'007;
}

void ChartDrawingTest::pyramidRangesMatchAScan()
{
    QFETCH(int, size);
    std::mt19937 random(static_cast<unsigned>(size));
    std::uniform_real_distribution<double> value(-1e3, 1e3);
    wavedata::Trace trace(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < trace.size(); ++i)
        trace[i] = {static_cast<double>(i), value(random)};
    MinMaxPyramid pyramid;
    pyramid.build(trace);

    std::uniform_int_distribution<std::size_t> index(0, trace.size());
    for (int round = 0; round < 2000; ++round) {
        std::size_t first = index(random);
        std::size_t last = index(random);
        if (first > last)
            std::swap(first, last);
        MinMaxPyramid::Span scanned;
        for (std::size_t i = first; i < last; ++i)
            scanned.add(trace[i].y);
        const MinMaxPyramid::Span looked = pyramid.yRange(trace, first, last);
        QCOMPARE(looked.empty(), scanned.empty());
        if (!scanned.empty()) {
            QCOMPARE(looked.lo, scanned.lo);
            QCOMPARE(looked.hi, scanned.hi);
        }
    }
    MinMaxPyramid::Span all;
    for (const auto& p : trace)
        all.add(p.y);
    QCOMPARE(pyramid.yExtent().empty(), all.empty());
    if (!all.empty()) {
        QCOMPARE(pyramid.yExtent().lo, all.lo);
        QCOMPARE(pyramid.yExtent().hi, all.hi);
    }
}

void ChartDrawingTest::pyramidFindsTheOrder_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("changed");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("ascending");
    // Short traces take another path through build(), so each case comes in both lengths.
    for (int size : {10, 1000}) {
        const QByteArray n = QByteArray::number(size);
        QTest::newRow("ascending, " + n) << size << -1 << 0.0 << true;
        QTest::newRow("equal neighbours, " + n) << size << 5 << 4.0 << true;
        QTest::newRow("one step back, " + n) << size << 5 << 3.5 << false;
        QTest::newRow("last one back, " + n) << size << size - 1 << 0.0 << false;
        QTest::newRow("NaN time, " + n) << size << 5 << nan << false;
        QTest::newRow("infinite last time, " + n) << size << size - 1 << inf << false;
    }
}

void ChartDrawingTest::pyramidFindsTheOrder()
{
    QFETCH(int, size);
    QFETCH(int, changed);
    QFETCH(double, value);
    QFETCH(bool, ascending);
    wavedata::Trace trace(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < trace.size(); ++i)
        trace[i] = {static_cast<double>(i), 1.0};
    if (changed >= 0)
        trace[static_cast<std::size_t>(changed)].x = value;
    MinMaxPyramid pyramid;
    pyramid.build(trace);
    QCOMPARE(pyramid.ascending(), ascending);
}

// NaN and infinite values stay out of the extent and the drawing instead of breaking either.
void ChartDrawingTest::pointsThatCantBeDrawn()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ShownChart shown;
    wavedata::Trace trace = charttest::sineTrace(50'000, 3);
    trace[100].y = nan;
    trace[200].y = inf;
    trace[300].y = -inf;
    trace[400].y = 1e300;
    shown.load(std::move(trace));
    // At full view the columns go through the pyramid, zoomed in the points are drawn.
    QVERIFY(!shown.chart->toPixmap().isNull());
    const QCPRange volts = shown.chart->fullVoltExtent();
    QCOMPARE(volts.upper, 1e248); // clamped: QCustomPlot refuses ranges beyond 1e250
    QVERIFY(volts.lower < -999.0);
    shown.chart->xAxis->setRange(90, 410);
    shown.chart->yAxis->setRange(-2000, 2000);
    const QImage image = shown.chart->toPixmap().toImage();
    const auto extents =
        charttest::columnExtents(image, shown.chart->axisRect()->rect(), QColor(255, 159, 0));
    const auto drawn =
        std::count_if(extents.begin(), extents.end(), [](const auto& e) { return e.first >= 0; });
    QVERIFY(drawn > static_cast<long>(extents.size()) / 2);
}

QObject* makeChartDrawingTest()
{
    return new ChartDrawingTest;
}

#include "chart_drawing_test.moc"
