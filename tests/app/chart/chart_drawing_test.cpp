// SPDX-License-Identifier: GPL-3.0-or-later
// What the pyramid draws against what every point drawn would give, and the pyramid's own
// look-ups against a plain scan.
#include <QTest>

#include <functional>
#include <limits>
#include <random>

#include "chart_test_support.h"
#include "vector_render.h"
#include "wave_plottable.h"
#include "wavedata/minmax_pyramid.h"

using charttest::ShownChart;

namespace {

// Draws a trace twice on one chart, with the pyramid on and off, and compares the two pictures;
// further tests hold the pyramid's ranges, order flag and x groups against plain loops over the
// same trace. The generators above the test class give traces that strain the reduction, and the
// _data slots turn them into rows. Traces with ascending x are compared by the extent drawn in
// each pixel column. Where x leaps about, a column can hold many separate strokes, so there the
// pictures are compared pixel by pixel.
struct DrawingCase
{
    const char* name;
    // A function, not a trace, so that the ten million samples exist only while their own row
    // runs.
    std::function<wavedata::Trace()> trace;
    // Fractions may lie outside 0..1: -0.4 to 0.5 shows 0.9 of the data's width, with the left 4/9
    // of the view empty.
    double viewFrom; // fraction of the data's x range; from == to keeps the full view
    double viewTo;
};

// Odd indices are raised by 3000 and even ones lowered, so neighbours such as 7 and 8 or 1023 and
// 1024 carry opposite spikes. A look-up that is off by one at a border loses a spike or takes in
// its neighbour's, and either shows in the picture. The highest index, 99'999, is the last sample,
// so the trace can't be made shorter without changing the list.
wavedata::Trace spikySine()
{
    wavedata::Trace trace = charttest::sineTrace(100'000, 7);
    // Single-sample extremes on and beside group borders of every level.
    for (std::size_t i : {7u, 8u, 31u, 32u, 1023u, 1024u, 4095u, 32768u, 65535u, 65536u, 99'999u})
        trace.setY(i, trace.y(i) + (i % 2 ? 3000.0 : -3000.0));
    return trace;
}

// i / 3331 runs from 0 to 30, even values giving -800 and odd ones 800, which makes 30 steps with
// flat stretches between. As 3331 is odd, the steps fall at differing offsets within groups whose
// size is a power of two.
wavedata::Trace squareWave()
{
    wavedata::Trace trace(100'000);
    for (std::size_t i = 0; i < trace.size(); ++i)
        trace.set(i, {static_cast<double>(i), (i / 3331) % 2 ? 800.0 : -800.0});
    return trace;
}

wavedata::Trace noise()
{
    // The fixed seed gives the same samples on every run, so a column reported as different can be
    // looked at again.
    std::mt19937 random(42);
    std::normal_distribution<double> value(0.0, 300.0);
    wavedata::Trace trace(100'000);
    for (std::size_t i = 0; i < trace.size(); ++i)
        trace.set(i, {static_cast<double>(i) * 4.0, value(random)});
    return trace;
}

// x grows with the square of the index: the first 1000 samples share 10 units of x, the last 1000
// spread over about 1990. The number of samples per pixel column therefore differs widely across
// one picture, while x still ascends.
wavedata::Trace unevenSteps()
{
    wavedata::Trace trace(100'000);
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const double t = static_cast<double>(i);
        trace.set(i, {t * t * 1e-5, 500.0 * std::sin(t / 300.0)});
    }
    return trace;
}

const std::vector<DrawingCase>& drawingCases()
{
    // Built on the first call and kept, so the index stored in a test row names the same case when
    // the test runs. The view 0.4 to 0.4357 holds about 3570 of the 100'000 samples, which is five
    // per column on an area some 714 pixels wide.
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

// Takes one picture with the pyramid on or off. The pyramid is on again afterwards, whatever it
// was before, so a caller need not switch it back.
QImage render(WaveChart* chart, bool pyramid)
{
    chart->wave()->setPyramidEnabled(pyramid);
    // toPixmap() draws the chart afresh, so the switch takes effect without a replot. RGB32 has no
    // transparency, which lets pixels be compared with an opaque colour.
    QImage image = chart->toPixmap().toImage().convertToFormat(QImage::Format_RGB32);
    chart->wave()->setPyramidEnabled(true);
    return image;
}

} // namespace

// Qt Test calls a slot's _data namesake first and then the slot once per row. The class has no
// fields: each test makes its own traces, and its own chart where it needs one, so the order of
// the tests doesn't matter.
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
    void listOrderDrawsWhatEveryPointDraws_data();
    void listOrderDrawsWhatEveryPointDraws();
};

void ChartDrawingTest::pyramidDrawsWhatEveryPointDraws_data()
{
    // The column holds an index because a DrawingCase is not a type QFETCH could hand over as it
    // stands.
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
    // Equal ends mean that the view stays as load() left it.
    if (c.viewFrom != c.viewTo) {
        // The fractions are taken of the data's extent, not of the range the axis happens to show.
        // With data from 0 to 100, 0.3 and 0.6 would give the view 30 to 60.
        const QCPRange all = shown.chart->fullTimeExtent();
        shown.chart->xAxis->setRange(all.lower + all.size() * c.viewFrom,
                                     all.lower + all.size() * c.viewTo);
    }

    // Both pictures come from one chart with the same axes and size, so only the drawing path
    // differs between them.
    const QImage byPyramid = render(shown.chart, true);
    const QImage byPoints = render(shown.chart, false);
    const QRect area = shown.chart->axisRect()->rect();
    const QColor colour(255, 159, 0);
    // One pair of first and last row per pixel column; a negative first row stands for a column
    // without the trace's colour.
    const auto expected = vectortest::columnExtents(byPoints, area, colour);
    const auto actual = vectortest::columnExtents(byPyramid, area, colour);

    // Two polylines through different points never rasterise identically (the stroker's
    // rounding depends on each segment's slope and on the segment before), so each column
    // must lie within one pixel of the other picture, both ways round and on both axes.
    int drawnColumns = 0;
    // Only reported, never checked: it shows how close the pictures are while the test passes.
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
        // The gap is tested first, so an empty column is never measured against a drawn one. The
        // second call swaps the pictures: a peak that is cut off shows in one direction, a line
        // drawn too far in the other.
        const bool fits = !gap && vectortest::columnInside(actual, expected, i, 1) &&
                          vectortest::columnInside(expected, actual, i, 1);
        // Eight columns are enough for a message. The first difference is always kept, so an empty
        // list still means that all columns fit.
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
    // Two blank pictures would agree in every column. A third is low enough for the view that
    // starts before the data, where about 5/9 of the columns hold the trace.
    QVERIFY2(drawnColumns > area.width() / 3, "the trace should be drawn at all");
}

// The sizes sit on both sides of the places where the grouping changes: 2 * group - 1 leaves the
// second group one sample short, 2 * group + 1 begins a third with a single sample. 4096 and 4097
// do the same for a power of two, and 0 and 1 are the smallest traces there are.
void ChartDrawingTest::pyramidRangesMatchAScan_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one point") << 1;
    constexpr int group = 1 << wavedata::MinMaxPyramid::baseShift;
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
    // Seeding with the size gives each row its own samples, the same on every run.
    std::mt19937 random(static_cast<unsigned>(size));
    std::uniform_real_distribution<double> value(-1e3, 1e3);
    wavedata::Trace trace(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < trace.size(); ++i)
        trace.set(i, {static_cast<double>(i), value(random)});
    wavedata::MinMaxPyramid pyramid;
    pyramid.build(trace);

    // Both ends are included, so trace.size() can come up. That is a valid end, since ranges here
    // run from first up to but not including last. For the empty trace it yields 0 and 0 each
    // time.
    std::uniform_int_distribution<std::size_t> index(0, trace.size());
    for (int round = 0; round < 2000; ++round) {
        std::size_t first = index(random);
        std::size_t last = index(random);
        // After the swap first <= last holds. Equal indices are left in on purpose: they ask for
        // an empty range.
        if (first > last)
            std::swap(first, last);
        // Starts out empty and stays so when first == last, which is the answer yRange() then has
        // to give too.
        wavedata::MinMaxPyramid::Span scanned;
        for (std::size_t i = first; i < last; ++i)
            scanned.add(trace[i].y);
        const wavedata::MinMaxPyramid::Span looked = pyramid.yRange(trace, first, last);
        QCOMPARE(looked.empty(), scanned.empty());
        // The bounds are compared only where the scan found a sample; an empty span has none to
        // compare.
        if (!scanned.empty()) {
            QCOMPARE(looked.lo, scanned.lo);
            QCOMPARE(looked.hi, scanned.hi);
        }
    }
    // The extent of the whole trace has its own accessor, so it is checked on its own, for the
    // empty trace as well.
    wavedata::MinMaxPyramid::Span all;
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
    // Index of the sample whose x is replaced by value; -1 leaves the trace as it is, with x equal
    // to the index.
    QTest::addColumn<int>("changed");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("ascending");
    // Short traces take another path through build(), so each case comes in both lengths.
    for (int size : {10, 1000}) {
        const QByteArray n = QByteArray::number(size);
        QTest::newRow("ascending, " + n) << size << -1 << 0.0 << true;
        // Sample 5 gets the x of sample 4: ascending allows equal neighbours, it only forbids
        // going back.
        QTest::newRow("equal neighbours, " + n) << size << 5 << 4.0 << true;
        // 3.5 lies between samples 3 and 4, so sample 5 is behind its predecessor by half a step.
        QTest::newRow("one step back, " + n) << size << 5 << 3.5 << false;
        // The step back is in the very last pair, which a loop that ends one short would miss.
        QTest::newRow("last one back, " + n) << size << size - 1 << 0.0 << false;
        // Every comparison with NaN is false, so a test for "smaller than the one before" alone
        // would let it through as ascending.
        QTest::newRow("NaN time, " + n) << size << 5 << nan << false;
        // Infinity is larger than all x before it and still has to count as not ascending: the
        // order also demands finite times.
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
        trace.set(i, {static_cast<double>(i), 1.0});
    // Only x is replaced; y stays 1.0, so whatever the test finds comes from the time alone.
    if (changed >= 0)
        trace.set(static_cast<std::size_t>(changed),
                  {value, trace.y(static_cast<std::size_t>(changed))});
    wavedata::MinMaxPyramid pyramid;
    pyramid.build(trace);
    QCOMPARE(pyramid.ascending(), ascending);

    // Where x don't ascend the groups' x let the list-order picture skip points, so a group
    // holding a value that can't be drawn must not look like one that stays in a column.
    const auto groups = xGroupsOf(trace, pyramid.ascending());
    // Groups of x exist only for traces out of order and at least two groups long. For the others
    // the list must be empty, and there is nothing further to compare.
    if (ascending || trace.size() < 2 * wavedata::MinMaxPyramid::groupSize) {
        QVERIFY(groups.empty());
        return;
    }
    // One x group for each y group, so that one index names the same samples in both.
    QCOMPARE(groups.size(), pyramid.yGroups().size());
    const std::size_t groupSize = std::size_t{1} << wavedata::MinMaxPyramid::baseShift;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        wavedata::MinMaxPyramid::Span scanned;
        bool drawable = true;
        // The last group may be shorter than the rest, hence the stop at the end of the trace.
        for (std::size_t i = g * groupSize; i < std::min(trace.size(), (g + 1) * groupSize); ++i) {
            // One bad sample spoils its whole group. y counts too, although the groups hold x,
            // because a point without a finite y breaks the line just the same.
            drawable &= std::isfinite(trace[i].x) && std::isfinite(trace[i].y);
            scanned.add(trace[i].x);
        }
        if (drawable) {
            QCOMPARE(groups[g].lo, scanned.lo);
            QCOMPARE(groups[g].hi, scanned.hi);
        } else {
            // NaN in both bounds marks the group: no comparison with it comes out true, so it
            // can't be found to lie within a column.
            QVERIFY2(std::isnan(groups[g].lo) && std::isnan(groups[g].hi),
                     qPrintable(QString::number(g)));
        }
    }
}

// NaN and infinite values stay out of the extent and the drawing instead of breaking either.
void ChartDrawingTest::pointsThatCantBeDrawn()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ShownChart shown;
    wavedata::Trace trace = charttest::sineTrace(50'000, 3);
    trace.setY(100, nan);
    trace.setY(200, inf);
    trace.setY(300, -inf);
    // Unlike the three values above this one is finite, so it does belong to the extent and has to
    // be clamped there.
    trace.setY(400, 1e300);
    shown.load(std::move(trace));
    // At full view the columns go through the pyramid, zoomed in the points are drawn.
    QVERIFY(!shown.chart->toPixmap().isNull());
    const QCPRange volts = shown.chart->fullVoltExtent();
    QCOMPARE(volts.upper, 1e248); // clamped: QCustomPlot refuses ranges beyond 1e250
    QVERIFY(volts.lower < -999.0);
    shown.chart->xAxis->setRange(90, 410);
    // Set by hand, since the extent now reaches 1e248 and the sine would be a flat line against
    // it.
    shown.chart->yAxis->setRange(-2000, 2000);
    const QImage image = shown.chart->toPixmap().toImage();
    const auto extents =
        vectortest::columnExtents(image, shown.chart->axisRect()->rect(), QColor(255, 159, 0));
    const auto drawn =
        std::count_if(extents.begin(), extents.end(), [](const auto& e) { return e.first >= 0; });
    // The line may break at the bad samples but has to go on after them, so more than half the
    // columns must still show it. The cast keeps the comparison between signed numbers.
    QVERIFY(drawn > static_cast<long>(extents.size()) / 2);
}

namespace {

// y from the instrument's worst pattern, 800 four times then -1000; x in the given order.
wavedata::Trace listOrderTrace(std::size_t n, const std::function<double(std::size_t)>& x,
                               bool pattern)
{
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 200.0);
    wavedata::Trace trace(n);
    for (std::size_t i = 0; i < n; ++i) {
        // With the pattern, samples 4, 9, 14 and so on are -1000 and the rest 800, so the line
        // goes down and up again every five samples. Without it, a sine of 1000 carries noise from
        // the fixed seed.
        const double y = pattern
                             ? (i % 5 == 4 ? -1000.0 : 800.0)
                             : 1000.0 * std::sin(static_cast<double>(i) / 700.0) + noise(random);
        trace.set(i, {x(i), y});
    }
    return trace;
}

// Blocks of `block` samples in an order that leaps back and forth.
double jumping(std::size_t i, std::size_t n, std::size_t block)
{
    // n must be a multiple of block, or the samples left over would wrap round onto blocks already
    // used.
    const std::size_t blocks = n / block;
    // With 300 blocks of 1000 samples, blocks 0, 1, 2 and 3 land at 0, 119, 238 and 57, so x leaps
    // from 119'999 to 238'000 and back to 57'000. 7919 is prime and does not divide the block
    // counts used here, so no two blocks share a place.
    const std::size_t shuffled = (i / block * 7919) % blocks;
    return static_cast<double>(shuffled * block + i % block);
}

// Every drawn pixel of one picture within one pixel of a drawn pixel of the other, or of
// a pixel of a line drawn over the trace there (the zero line, the grid), which may hide it.
QStringList strayPixels(const QImage& a, const QImage& b, QRect area, QRgb colour)
{
    // The chart's white. Anything else in the other picture counts as a hit, which is why the test
    // looks for the trace's colour in one picture only and has to be run both ways round.
    const QRgb background = qRgb(255, 255, 255);
    QStringList strays;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            // Only pixels of exactly the trace's colour are followed up.
            if (a.pixel(x, y) != colour)
                continue;
            bool near = false;
            // Looks at the pixel and its eight neighbours and stops at the first hit. valid()
            // keeps the search inside the image at its edges.
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = b.valid(x + dx, y + dy) && b.pixel(x + dx, y + dy) != background;
            if (!near && strays.size() < 8)
                strays << QStringLiteral("(%1, %2)").arg(x).arg(y);
        }
    return strays;
}

} // namespace

void ChartDrawingTest::listOrderDrawsWhatEveryPointDraws_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("pattern");
    QTest::addColumn<bool>("zoomed");
    QTest::addColumn<bool>("spoilt");
    // Four orders, two shapes and two views give 16 rows; the special cases below add five more.
    for (const char* order : {"restarting", "descending", "jumping", "two interleaved"})
        for (const bool pattern : {false, true}) {
            const QString name = QStringLiteral("%1, %2").arg(
                QLatin1String(order),
                pattern ? QStringLiteral("800,800,800,800,-1000") : QStringLiteral("noisy sine"));
            QTest::newRow(qPrintable(name))
                << 300'000 << QString::fromLatin1(order) << pattern << false << false;
            QTest::newRow(qPrintable(name + QStringLiteral(", zoomed")))
                << 300'000 << QString::fromLatin1(order) << pattern << true << false;
        }
    QTest::newRow("restarting, few samples")
        << 3000 << QStringLiteral("restarting") << false << false << false;
    // Enough samples for the reduction to go in slices to several threads.
    QTest::newRow("jumping, 800,800,800,800,-1000, in slices")
        << 1'600'000 << QStringLiteral("jumping") << true << false << false;
    QTest::newRow("restarting, noisy sine, in slices, zoomed")
        << 1'600'000 << QStringLiteral("restarting") << false << true << false;
    // Points that can't be drawn or lie far away, inside runs that otherwise stay in their
    // column: the polyline breaks or leaps there.
    QTest::newRow("restarting, 800,800,800,800,-1000, values that can't be drawn")
        << 300'000 << QStringLiteral("restarting") << true << false << true;
    QTest::newRow("descending, noisy sine, values that can't be drawn, zoomed")
        << 300'000 << QStringLiteral("descending") << false << true << true;
}

// Where x does not ascend, the reduced list-order picture against every point drawn.
void ChartDrawingTest::listOrderDrawsWhatEveryPointDraws()
{
    QFETCH(int, samples);
    QFETCH(QString, order);
    QFETCH(bool, pattern);
    QFETCH(bool, zoomed);
    QFETCH(bool, spoilt);
    const auto n = static_cast<std::size_t>(samples);
    // Each of these goes back somewhere. With 300'000 samples "restarting" sweeps from 0 to
    // 239'996 five times and "descending" runs from 300'000 down to 1. "two interleaved" gives 0,
    // 1, 1, 3, 2, 5, 3, 7: two ramps, one half as steep, with the line leaping between them at
    // every sample.
    std::function<double(std::size_t)> x;
    if (order == QLatin1String("restarting"))
        x = [n](std::size_t i) { return static_cast<double>(i % (n / 5)) * 4.0; };
    else if (order == QLatin1String("descending"))
        x = [n](std::size_t i) { return static_cast<double>(n - i); };
    else if (order == QLatin1String("jumping"))
        x = [n](std::size_t i) { return jumping(i, n, 1000); };
    else
        x = [](std::size_t i) { return static_cast<double>(i % 2 ? i : i / 2); };
    ShownChart shown;
    wavedata::Trace trace = listOrderTrace(n, x, pattern);
    // Done before load(), which takes the trace over. The differing starts and strides scatter the
    // bad samples over the trace instead of placing them at the same spot in each group. 1e300 is
    // finite, so the line leaps out of sight and back; at NaN and infinity it breaks.
    if (spoilt) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        for (std::size_t i = 1000; i < n; i += 9973)
            trace.setY(i, 1e300);
        for (std::size_t i = 2003; i < n; i += 14009)
            trace.setY(i, -1e300);
        for (std::size_t i = 3001; i < n; i += 20011)
            trace.set(i, {nan, trace.y(i)});
        for (std::size_t i = 5003; i < n; i += 30011)
            trace.setY(i, inf);
    }
    shown.load(std::move(trace));
    // Without this the test could compare the drawing for ascending traces and pass without
    // touching the list-order one.
    QVERIFY(!shown.chart->wave()->pyramid().ascending());
    // One hundredth of the width, so far fewer samples fall on a column. The range of 700 either
    // way lies inside 800 and -1000, so of that pattern only the strokes between its values cross
    // the view.
    if (zoomed) {
        const QCPRange all = shown.chart->fullTimeExtent();
        shown.chart->xAxis->setRange(all.lower + all.size() * 0.4, all.lower + all.size() * 0.41);
        shown.chart->yAxis->setRange(-700, 700);
    }
    const QImage reduced = render(shown.chart, true);
    const QImage everyPoint = render(shown.chart, false);
    const QRect area = shown.chart->axisRect()->rect();
    const QRgb colour = QColor(255, 159, 0).rgb();
    // Strokes the reduction lost are found from the full picture, strokes it invented from the
    // reduced one; neither search sees the other's faults.
    const QStringList missing = strayPixels(everyPoint, reduced, area, colour);
    const QStringList extra = strayPixels(reduced, everyPoint, area, colour);
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not drawn: ") + missing.join(' ')));
    QVERIFY2(extra.isEmpty(), qPrintable(QStringLiteral("drawn in excess: ") + extra.join(' ')));
    // Counts pixels rather than columns, in the picture of every point. As nothing of that picture
    // is missing from the reduced one, this shows that both hold a trace.
    int drawn = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int px = area.left(); px <= area.right(); ++px)
            drawn += everyPoint.pixel(px, y) == colour;
    QVERIFY2(drawn > area.width() / 2, "the trace should be drawn at all");
}

// The class is local to this source file, so this function is how other code gets at the test. The
// object has no parent and belongs to the caller.
QObject* makeChartDrawingTest()
{
    return new ChartDrawingTest;
}

#include "chart_drawing_test.moc"
