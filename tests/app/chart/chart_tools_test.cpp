// SPDX-License-Identifier: GPL-3.0-or-later
// The chart's tools driven by mouse and wheel events on a shown chart, and what the window
// relies on: the full extent, held redrawing, the display state taken over.
#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include "chart_test_support.h"
#include "wave_plottable.h"

using charttest::ShownChart;

namespace {

// Samples 0..100 every 1 time unit.
wavedata::Trace ramp()
{
    // The values run 0, 10 .. 60 and start over, so the highest is 60, which fullExtent() expects
    // to see on the volt axis.
    wavedata::Trace trace(101);
    for (std::size_t i = 0; i < trace.size(); ++i)
        trace.set(i, {static_cast<double>(i), static_cast<double>(i % 7) * 10.0});
    return trace;
}

// Two clusters with a wide gap: 0..10 and 90..100, every 1 time unit; index 11 is x = 90.
wavedata::Trace clusters()
{
    wavedata::Trace trace;
    for (int x = 0; x <= 10; ++x)
        trace.push_back({static_cast<double>(x), 5.0});
    // These follow the 11 samples of the first cluster, so x = 90 + k has index 11 + k: x = 95 is
    // index 16.
    for (int x = 90; x <= 100; ++x)
        trace.push_back({static_cast<double>(x), -5.0});
    return trace;
}

// The tolerance is 1e-9 of the larger magnitude but at least 1e-9 itself, so values near 0 can
// still match. Around 100 it is 1e-7. Ranges that went through pixel and scale arithmetic need
// this slack.
bool nearlyEqual(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max({1.0, std::abs(a), std::abs(b)});
}

} // namespace

// Each test builds a ShownChart of its own, so no zoom, crosshair or state carries over. Qt Test
// calls a function ending in _data first and then its partner once per row, where QFETCH reads the
// columns by name. The signal spies are set up after the first load(), so that what loading emits
// directly does not count.
class ChartToolsTest : public QObject
{
    Q_OBJECT

private slots:
    void wheelZoomsTheTimeAxisOnly_data();
    void wheelZoomsTheTimeAxisOnly();
    void dragPans_data();
    void dragPans();
    void onlyTheDragPanStopsAtTheRightEnd_data();
    void onlyTheDragPanStopsAtTheRightEnd();
    void wheelKeepsTheTimeUnderThePointer_data();
    void wheelKeepsTheTimeUnderThePointer();
    void fullExtent_data();
    void fullExtent();
    void unzoomedAxesFollowTheReferenceLine();

    void crossHairFindsTheNearestSampleByX_data();
    void crossHairFindsTheNearestSampleByX();
    void crossHairScansANonAscendingTrace();
    void crossHairMissLeavesItWhereItWas();
    void crossHairFollowsADragOnItsOwnLayer();
    void crossHairReportsOnEveryRedraw();
    void crossHairForgottenByANewTrace();
    void crossHairReleaseNeedsShift();

    void releasesNoToolTook_data();
    void releasesNoToolTook();
    void rightButtonStillOpensThePopupMenu();
    void heldRedrawDropsReplotsAndResumesOnce();
    void takesTheDisplayState();
};

// The expected factor is 1.1 for each 120 of angle, multiplied up over the steps: -240 is two
// steps in, 1 / (1.1 × 1.1) = 1 / 1.21. A ratio of 1.0 marks the rows where a modifier key must
// keep the wheel from zooming.
void ChartToolsTest::wheelZoomsTheTimeAxisOnly_data()
{
    QTest::addColumn<int>("angle");
    QTest::addColumn<Qt::KeyboardModifiers>("keys");
    QTest::addColumn<double>("spanRatio");
    QTest::newRow("toward the user zooms in") << -120 << Qt::KeyboardModifiers() << 1 / 1.1;
    QTest::newRow("away from the user zooms out") << 120 << Qt::KeyboardModifiers() << 1.1;
    QTest::newRow("two steps toward") << -240 << Qt::KeyboardModifiers() << 1 / 1.21;
    QTest::newRow("with Ctrl nothing") << -120 << Qt::KeyboardModifiers(Qt::ControlModifier) << 1.0;
    QTest::newRow("with Shift nothing") << -120 << Qt::KeyboardModifiers(Qt::ShiftModifier) << 1.0;
}

void ChartToolsTest::wheelZoomsTheTimeAxisOnly()
{
    QFETCH(int, angle);
    QFETCH(Qt::KeyboardModifiers, keys);
    QFETCH(double, spanRatio);
    ShownChart shown;
    shown.load(ramp());
    shown.chart->xAxis->setRange(30, 60); // room on both sides
    const QCPRange volts = shown.chart->yAxis->range();
    const QCPRange before = shown.chart->xAxis->range();
    const QPointF mouse = shown.pixelAtTime(40.0);
    const double underMouse = shown.chart->xAxis->pixelToCoord(mouse.x());

    charttest::wheel(shown.chart, mouse, angle, keys);

    const QCPRange after = shown.chart->xAxis->range();
    // One step out takes the span from 30 to 33. With 40 held in place the view becomes 29 to 62:
    // the 10 units before the pointer grow to 11 and the 20 after it to 22.
    QVERIFY2(nearlyEqual(after.size(), before.size() * spanRatio),
             qPrintable(QStringLiteral("span %1 -> %2").arg(before.size()).arg(after.size())));
    QVERIFY(nearlyEqual(shown.chart->xAxis->pixelToCoord(mouse.x()), underMouse));
    QCOMPARE(shown.chart->yAxis->range(), volts);
}

void ChartToolsTest::dragPans_data()
{
    QTest::addColumn<double>("viewFrom");
    QTest::addColumn<double>("pixels");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("keys");
    QTest::addColumn<bool>("pans");
    const Qt::KeyboardModifiers none;
    QTest::newRow("to the right shows earlier times")
        << 40.0 << 200.0 << Qt::LeftButton << none << true;
    QTest::newRow("to the left shows later times")
        << 40.0 << -200.0 << Qt::LeftButton << none << true;
    // The plot is at most 800 pixels wide, so 3000 pixels are at least 75 time units and the view
    // ends up starting at -65 or earlier: the pan has no stop on the left.
    QTest::newRow("earlier than the first sample")
        << 10.0 << 3000.0 << Qt::LeftButton << none << true;
    QTest::newRow("with Ctrl nothing")
        << 40.0 << 200.0 << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("with the right button nothing")
        << 40.0 << 200.0 << Qt::RightButton << none << false;
    QTest::newRow("with the middle button nothing")
        << 40.0 << 200.0 << Qt::MiddleButton << none << false;
}

void ChartToolsTest::dragPans()
{
    QFETCH(double, viewFrom);
    QFETCH(double, pixels);
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, keys);
    QFETCH(bool, pans);
    ShownChart shown;
    shown.load(ramp());
    shown.chart->xAxis->setRange(viewFrom, viewFrom + 20);
    const QCPRange volts = shown.chart->yAxis->range();
    // The axes take room from the widget, so the scale comes from the plotting area's own width.
    // At 700 pixels, for example, a drag of 200 to the right would move the view from 40 to about
    // 34.3.
    const double unitsPerPixel = 20.0 / shown.chart->axisRect()->width();

    const QPointF from = shown.pixelAtTime(viewFrom + 10);
    charttest::drag(shown.chart, from, from + QPointF(pixels, 0), button, keys);

    const QCPRange after = shown.chart->xAxis->range();
    const double expectedFrom = pans ? viewFrom - pixels * unitsPerPixel : viewFrom;
    QVERIFY2(
        std::abs(after.lower - expectedFrom) < 1e-6,
        qPrintable(QStringLiteral("view starts at %1, not %2").arg(after.lower).arg(expectedFrom)));
    QVERIFY(nearlyEqual(after.size(), 20.0));
    QCOMPARE(shown.chart->yAxis->range(), volts);
}

void ChartToolsTest::onlyTheDragPanStopsAtTheRightEnd_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<double>("viewFrom");
    QTest::addColumn<double>("viewTo");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("span");
    // The plot is at most 800 pixels wide, so 600 pixels to the left are at least 15 of the 20
    // units. Without a stop the view would end at 105 or later; the pan holds it at 100, the last
    // sample, and keeps the span.
    QTest::newRow("dragging past the end") << "drag" << 70.0 << 90.0 << 100.0 << 20.0;
    // The wheel at 95 keeps 95 in place: 15 units before it and 5 after grow by 1.1.
    QTest::newRow("zooming out at the end") << "wheel" << 80.0 << 100.0 << 100.5 << 22.0;
    // The first two numbers are only the starting view: the test then sets 95 to 115, which must
    // stay as it is although it ends past the last sample.
    QTest::newRow("setting the range directly") << "set" << 70.0 << 90.0 << 115.0 << 20.0;
    // Beyond the end already: the pan neither jumps back nor goes further.
    QTest::newRow("dragging a view beyond the end") << "drag" << 85.0 << 107.0 << 107.0 << 22.0;
}

void ChartToolsTest::onlyTheDragPanStopsAtTheRightEnd()
{
    QFETCH(QString, change);
    QFETCH(double, viewFrom);
    QFETCH(double, viewTo);
    QFETCH(double, upper);
    QFETCH(double, span);
    ShownChart shown;
    shown.load(ramp());
    shown.chart->xAxis->setRange(viewFrom, viewTo);
    if (change == "drag") {
        const QPointF from = shown.pixelAtTime(80);
        charttest::drag(shown.chart, from, from - QPointF(600, 0), Qt::LeftButton, {});
    } else if (change == "wheel") {
        charttest::wheel(shown.chart, shown.pixelAtTime(95), 120, {});
    } else {
        shown.chart->xAxis->setRange(95, 115);
    }
    const QCPRange after = shown.chart->xAxis->range();
    QVERIFY2(nearlyEqual(after.upper, upper), qPrintable(QString::number(after.upper)));
    QVERIFY(nearlyEqual(after.size(), span));
}

void ChartToolsTest::wheelKeepsTheTimeUnderThePointer_data()
{
    QTest::addColumn<double>("viewFrom");
    QTest::addColumn<double>("viewTo");
    QTest::addColumn<double>("pointer");
    QTest::addColumn<int>("angle");
    QTest::newRow("out near the right end") << 80.0 << 100.0 << 95.0 << 120;
    QTest::newRow("out at the right end, three steps") << 80.0 << 100.0 << 99.5 << 360;
    QTest::newRow("in near the right end") << 80.0 << 100.0 << 95.0 << -120;
    QTest::newRow("out beyond the end") << 90.0 << 130.0 << 120.0 << 120;
    QTest::newRow("out near the left end") << 0.0 << 20.0 << 5.0 << 120;
    QTest::newRow("in near the left end") << 0.0 << 20.0 << 1.0 << -240;
    QTest::newRow("out over the full extent") << 0.0 << 100.0 << 90.0 << 480;
}

void ChartToolsTest::wheelKeepsTheTimeUnderThePointer()
{
    QFETCH(double, viewFrom);
    QFETCH(double, viewTo);
    QFETCH(double, pointer);
    QFETCH(int, angle);
    ShownChart shown;
    shown.load(ramp());
    shown.chart->xAxis->setRange(viewFrom, viewTo);
    const QPointF mouse = shown.pixelAtTime(pointer);
    const double underMouse = shown.chart->xAxis->pixelToCoord(mouse.x());

    charttest::wheel(shown.chart, mouse, angle, {});

    const double span = shown.chart->xAxis->range().size();
    // The angles are multiples of 120, so the integer division is exact: -240 gives -2 and a span
    // of 20 / 1.21, about 16.5.
    QVERIFY(nearlyEqual(span, (viewTo - viewFrom) * std::pow(1.1, angle / 120)));
    const double nowUnderMouse = shown.chart->xAxis->pixelToCoord(mouse.x());
    QVERIFY2(nearlyEqual(nowUnderMouse, underMouse),
             qPrintable(QStringLiteral("%1 moved to %2").arg(underMouse).arg(nowUnderMouse)));
}

// The expected times span the samples together with the reference line: samples up to 100 and a
// line at 150 give 0 to 150. The last column is a value the volt axis has to contain.
void ChartToolsTest::fullExtent_data()
{
    QTest::addColumn<QString>("traceName");
    QTest::addColumn<double>("referenceLine");
    QTest::addColumn<double>("horizontalLine");
    QTest::addColumn<double>("timeFrom");
    QTest::addColumn<double>("timeTo");
    QTest::addColumn<double>("voltMustShow");
    QTest::newRow("the samples") << "ramp" << 0.0 << 0.0 << 0.0 << 100.0 << 60.0;
    QTest::newRow("reference line beyond the samples")
        << "ramp" << 150.0 << 0.0 << 0.0 << 150.0 << 60.0;
    QTest::newRow("reference line before the samples")
        << "ramp" << -50.0 << 0.0 << -50.0 << 100.0 << 60.0;
    QTest::newRow("horizontal line above the samples")
        << "ramp" << 0.0 << 5000.0 << 0.0 << 100.0 << 5000.0;
    // Without samples the time extent is the reference line alone, which has no width; 1 on each
    // side makes it -1 to 1. The next row has sample and line both at 5 and gets 4 to 6.
    QTest::newRow("empty trace, both lines at 0") << "empty" << 0.0 << 0.0 << -1.0 << 1.0 << 0.0;
    QTest::newRow("one sample on the reference line") << "one" << 5.0 << 2.0 << 4.0 << 6.0 << 2.0;
}

void ChartToolsTest::fullExtent()
{
    QFETCH(QString, traceName);
    QFETCH(double, referenceLine);
    QFETCH(double, horizontalLine);
    QFETCH(double, timeFrom);
    QFETCH(double, timeTo);
    QFETCH(double, voltMustShow);
    ShownChart shown;
    // The lines go into the state before load(), because the zoom at its end takes them into the
    // extent.
    shown.state.referenceLine = referenceLine;
    shown.state.horizontalLine = horizontalLine;
    shown.load(traceName == "ramp"  ? ramp()
               : traceName == "one" ? charttest::traceOf({{5.0, 2.0}})
                                    : wavedata::Trace());
    const QCPRange time = shown.chart->xAxis->range();
    // The time range has to fit without a margin, as QCOMPARE allows doubles only a tiny relative
    // difference. The volt range below must merely have a height and contain the value, so a
    // margin is allowed there.
    QCOMPARE(time.lower, timeFrom);
    QCOMPARE(time.upper, timeTo);
    const QCPRange volts = shown.chart->yAxis->range();
    QVERIFY(volts.lower < volts.upper);
    QVERIFY(volts.contains(voltMustShow));
    QVERIFY(!shown.chart->isZoomed());
}

void ChartToolsTest::unzoomedAxesFollowTheReferenceLine()
{
    ShownChart shown;
    shown.load(ramp());
    shown.state.referenceLine = 130.0;
    shown.chart->syncFromState();
    QCOMPARE(shown.chart->xAxis->range().upper, 130.0);

    charttest::wheel(shown.chart, shown.pixelAtTime(50), -120, {});
    QVERIFY(shown.chart->isZoomed());
    const QCPRange zoomed = shown.chart->xAxis->range();
    shown.state.referenceLine = 160.0;
    // The wheel has made isZoomed() true, and from here on a change of the state must leave the
    // visible range alone.
    shown.chart->syncFromState();
    QCOMPARE(shown.chart->xAxis->range(), zoomed);
    // The pan limit moved with the line all the same.
    shown.chart->xAxis->setRange(130, 150);
    const QPointF from = shown.pixelAtTime(140);
    // 600 pixels are at least 15 of the 20 units shown, so an end of 150 would become 165 or more;
    // the pan must stop at the line, now at 160.
    charttest::drag(shown.chart, from, from - QPointF(600, 0), Qt::LeftButton, {});
    QCOMPARE(shown.chart->xAxis->range().upper, 160.0);
}

// The offset is added after the time is turned into a pixel, because the reach of the crosshair is
// counted in pixels, not in time: 19.9 pixels from a sample still finds it, 21 do not. An index of
// -1 means that no sample was found.
void ChartToolsTest::crossHairFindsTheNearestSampleByX_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<double>("pixelOffset");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("index");
    QTest::newRow("on a sample") << 5.0 << 0.0 << "middle" << 5;
    QTest::newRow("nearer to the left one") << 5.4 << 0.0 << "middle" << 5;
    QTest::newRow("nearer to the right one") << 5.6 << 0.0 << "middle" << 6;
    QTest::newRow("19.9 px beyond a cluster") << 10.0 << 19.9 << "middle" << 10;
    QTest::newRow("19.9 px before a cluster") << 90.0 << -19.9 << "middle" << 11;
    QTest::newRow("21 px beyond a cluster") << 10.0 << 21.0 << "middle" << -1;
    QTest::newRow("in the middle of the gap") << 50.0 << 0.0 << "middle" << -1;
    QTest::newRow("far from the line in y") << 95.0 << 0.0 << "top" << 16;
    // There is a sample at 5, and in the next row the one at 0 is only 3 pixels away, but a press
    // outside the plotting area finds nothing.
    QTest::newRow("below the plotting area") << 5.0 << 0.0 << "below" << -1;
    QTest::newRow("left of the plotting area") << 0.0 << -3.0 << "middle" << -1;
}

void ChartToolsTest::crossHairFindsTheNearestSampleByX()
{
    QFETCH(double, time);
    QFETCH(double, pixelOffset);
    QFETCH(QString, where);
    QFETCH(int, index);
    ShownChart shown;
    shown.load(clusters());
    const QRect plot = shown.chart->axisRect()->rect();
    const double y = where == "top"     ? plot.top() + 2.0
                     : where == "below" ? plot.bottom() + 10.0
                                        : plot.center().y();
    const QPointF at(shown.chart->xAxis->coordToPixel(time) + pixelOffset, y);
    QSignalSpy moved(shown.chart, &WaveChart::crossHairMoved);
    QSignalSpy released(shown.chart, &WaveChart::crossHairReleased);

    // QTest::mouseClick() takes whole pixels, which would round an offset such as 19.9, so the
    // press and release are sent with their fractional position.
    charttest::sendMouse(shown.chart, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton,
                         Qt::ShiftModifier);
    charttest::sendMouse(shown.chart, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton,
                         Qt::ShiftModifier);

    QCOMPARE(shown.chart->crossHairIndex(), index);
    // The release is reported once either way, with -1 on a miss, while crossHairMoved comes only
    // with a sample. Press and release at one place count as one move, so a hit gives exactly 1.
    QCOMPARE(released.size(), 1);
    QCOMPARE(released.at(0).at(0).toInt(), index);
    QCOMPARE(moved.size(), index >= 0 ? 1 : 0);
    if (index >= 0)
        QCOMPARE(moved.at(0).at(0).toInt(), index);
}

void ChartToolsTest::crossHairScansANonAscendingTrace()
{
    ShownChart shown;
    shown.load(charttest::traceOf({{0, 1}, {50, 2}, {10, 3}, {40, 4}, {20, 5}, {40, 6}}));
    // Makes sure the trace really counts as unordered, since a search that relies on ascending x
    // would not do here. At 41 the samples with index 3 and 5 are both 1 away, the one at 50 is 9
    // away.
    QVERIFY(!shown.chart->wave()->pyramid().ascending());
    QSignalSpy released(shown.chart, &WaveChart::crossHairReleased);
    QTest::mouseClick(shown.chart, Qt::LeftButton, Qt::ShiftModifier,
                      shown.pixelAtTime(41).toPoint());
    // Of the two samples at x = 40 the first in list order.
    QCOMPARE(shown.chart->crossHairIndex(), 3);
    QCOMPARE(released.size(), 1);
    QCOMPARE(released.at(0).at(0).toInt(), 3);
}

void ChartToolsTest::crossHairMissLeavesItWhereItWas()
{
    ShownChart shown;
    shown.load(clusters());
    QSignalSpy released(shown.chart, &WaveChart::crossHairReleased);
    QTest::mouseClick(shown.chart, Qt::LeftButton, Qt::ShiftModifier,
                      shown.pixelAtTime(5).toPoint());
    // The gap is out of reach, so this click reports -1 on release, but the index and the line
    // stay with the sample from the first click.
    QTest::mouseClick(shown.chart, Qt::LeftButton, Qt::ShiftModifier,
                      shown.pixelAtTime(50).toPoint());
    QCOMPARE(shown.chart->crossHairIndex(), 5);
    QCOMPARE(released.size(), 2);
    QCOMPARE(released.at(1).at(0).toInt(), -1);
    const auto* line = shown.chart->findChild<QCPItemStraightLine*>(QStringLiteral("CrossHair"));
    QVERIFY(line);
    QVERIFY(line->visible());
    // Exactly 5.0, although the click was rounded to a whole pixel: the line stands at the
    // sample's x, not at the pointer.
    QCOMPARE(line->point1->key(), 5.0);
}

void ChartToolsTest::crossHairFollowsADragOnItsOwnLayer()
{
    ShownChart shown;
    shown.load(clusters());
    QSignalSpy moved(shown.chart, &WaveChart::crossHairMoved);
    QSignalSpy released(shown.chart, &WaveChart::crossHairReleased);
    QSignalSpy fullReplots(shown.chart, &QCustomPlot::afterReplot);
    // Into the gap at the end: the crosshair stays on the last sample it found.
    charttest::drag(shown.chart, shown.pixelAtTime(2), shown.pixelAtTime(40), Qt::LeftButton,
                    Qt::ShiftModifier, 19);
    // 19 steps from 2 to 40 are 2 units apart, so the press and the moves at 4, 6, 8 and 10 each
    // find another sample, which makes at least five reports.
    QVERIFY(moved.size() >= 5);
    QCOMPARE(moved.last().at(0).toInt(), 10);
    QCOMPARE(released.size(), 1);
    // The button goes up at 40, far from the samples, yet the release reports the last sample
    // found during this drag. A click that finds none reports -1 instead, even if a crosshair is
    // already set.
    QCOMPARE(released.at(0).at(0).toInt(), 10);
    // Moving the crosshair must not replot the whole chart, or the wave would be drawn again for
    // each mouse move.
    QCOMPARE(fullReplots.size(), 0);
    QCOMPARE(shown.chart->xAxis->range(), QCPRange(0, 100)); // no pan on the way
}

void ChartToolsTest::crossHairReportsOnEveryRedraw()
{
    ShownChart shown;
    shown.load(clusters());
    QSignalSpy moved(shown.chart, &WaveChart::crossHairMoved);
    shown.chart->replot();
    QCOMPARE(moved.size(), 0);
    QTest::mouseClick(shown.chart, Qt::LeftButton, Qt::ShiftModifier,
                      shown.pixelAtTime(7).toPoint());
    // Drops the report from the click, so that the counts below start with the redraws.
    moved.clear();
    // The window moves the reference line and redraws: the delta readout must follow.
    shown.state.referenceLine = 3.0;
    shown.chart->syncFromState();
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.at(0).at(0).toInt(), 7);
    // One step in at 50 narrows 0 to 100 to about 4.5 to 95.5, so the crosshair at 7 stays in
    // view. At least one report must come on top of the one from syncFromState().
    charttest::wheel(shown.chart, shown.pixelAtTime(50), -120, {});
    shown.chart->replot(); // the wheel's own replot is queued
    QVERIFY(moved.size() >= 2);
    QCOMPARE(moved.last().at(0).toInt(), 7);
}

void ChartToolsTest::crossHairForgottenByANewTrace()
{
    ShownChart shown;
    shown.load(ramp());
    QTest::mouseClick(shown.chart, Qt::LeftButton, Qt::ShiftModifier,
                      shown.pixelAtTime(90).toPoint());
    QCOMPARE(shown.chart->crossHairIndex(), 90);
    QSignalSpy moved(shown.chart, &WaveChart::crossHairMoved);
    shown.load(charttest::traceOf({{0, 1}, {1, 2}})); // index 90 no longer exists
    // A crosshair that is set reports on a redraw, so this replot would bring out an index left
    // over from the old trace.
    shown.chart->replot();
    QCOMPARE(shown.chart->crossHairIndex(), -1);
    QCOMPARE(moved.size(), 0);
    // The line is hidden, not deleted: findChild() still has to return it here.
    QVERIFY(!shown.chart->findChild<QCPItemStraightLine*>(QStringLiteral("CrossHair"))->visible());
}

void ChartToolsTest::crossHairReleaseNeedsShift()
{
    ShownChart shown;
    shown.load(ramp());
    QSignalSpy released(shown.chart, &WaveChart::crossHairReleased);
    QSignalSpy mouseUp(shown.chart, &WaveChart::chartMouseUp);
    const QPointF at = shown.pixelAtTime(20);
    charttest::sendMouse(shown.chart, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton,
                         Qt::ShiftModifier);
    charttest::sendMouse(shown.chart, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton,
                         Qt::NoModifier);
    // The press alone sets the crosshair. With Shift let go before the button, the crosshair does
    // not report a release, and chartMouseUp stays silent too, so both counts are 0.
    QCOMPARE(shown.chart->crossHairIndex(), 20);
    QCOMPARE(released.size(), 0);
    QCOMPARE(mouseUp.size(), 0);
}

// A plain left click belongs to the pan and Shift with left to the crosshair; the other
// combinations must come out as chartMouseUp. Ctrl takes a left click away from both tools, even
// together with Shift. Single modifiers are wrapped because a row value must have the exact type
// of its column.
void ChartToolsTest::releasesNoToolTook_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("keys");
    QTest::addColumn<bool>("reported");
    QTest::newRow("Ctrl + left click")
        << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl + Shift + left click")
        << Qt::LeftButton << (Qt::ControlModifier | Qt::ShiftModifier) << true;
    QTest::newRow("middle click") << Qt::MiddleButton << Qt::KeyboardModifiers() << true;
    QTest::newRow("Ctrl + right click")
        << Qt::RightButton << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("right click") << Qt::RightButton << Qt::KeyboardModifiers() << true;
    QTest::newRow("left click, taken by the pan")
        << Qt::LeftButton << Qt::KeyboardModifiers() << false;
    QTest::newRow("Shift + left click, taken by the crosshair")
        << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
}

void ChartToolsTest::releasesNoToolTook()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, keys);
    QFETCH(bool, reported);
    ShownChart shown;
    shown.load(ramp());
    QSignalSpy mouseUp(shown.chart, &WaveChart::chartMouseUp);
    const QPoint at = shown.pixelAtTime(30).toPoint();
    QTest::mouseClick(shown.chart, button, keys, at);
    QCOMPARE(mouseUp.size(), reported ? 1 : 0);
    if (!reported)
        return;
    const QList<QVariant> args = mouseUp.takeFirst();
    QCOMPARE(args.at(0).value<Qt::MouseButton>(), button);
    QCOMPARE(args.at(1).value<Qt::KeyboardModifiers>(), keys);
    // The released button must be in this set, although Qt leaves it out of buttons() in a release
    // event.
    QVERIFY(args.at(2).value<Qt::MouseButtons>().testFlag(button));
    QCOMPARE(args.at(3).toPoint(), at);
}

void ChartToolsTest::rightButtonStillOpensThePopupMenu()
{
    ShownChart shown;
    shown.load(ramp());
    shown.chart->setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy requested(shown.chart, &QWidget::customContextMenuRequested);
    // Through the window, where Qt turns the right button into a context menu event.
    QTest::mouseClick(shown.host.windowHandle(), Qt::RightButton, {},
                      shown.chart->mapTo(&shown.host, shown.pixelAtTime(50).toPoint()));
    QCOMPARE(requested.size(), 1);
}

void ChartToolsTest::heldRedrawDropsReplotsAndResumesOnce()
{
    ShownChart shown;
    shown.load(ramp());
    QSignalSpy replots(shown.chart, &QCustomPlot::afterReplot);
    // Holds are counted, so the first resumeRedraw() below leaves one in force and only the second
    // draws. The five calls in between that would redraw are not made up for one by one: they end
    // in a single replot.
    shown.chart->holdRedraw();
    shown.chart->holdRedraw();
    shown.chart->replot();
    shown.chart->syncFromState();
    shown.chart->traceChanged();
    shown.chart->zoomFullExtent();
    charttest::wheel(shown.chart, shown.pixelAtTime(50), -120, {});
    QCoreApplication::processEvents(); // QCustomPlot's own queued replot
    shown.chart->resumeRedraw();
    QCOMPARE(replots.size(), 0);
    shown.chart->resumeRedraw();
    QCOMPARE(replots.size(), 1);
    shown.chart->resumeRedraw(); // unbalanced: ignored
    QCOMPARE(replots.size(), 1);
    // The surplus resume must leave no trace: one call gives one replot again.
    shown.chart->replot();
    QCOMPARE(replots.size(), 2);
}

void ChartToolsTest::takesTheDisplayState()
{
    ShownChart shown;
    shown.state.voltAxisTitle = wavedata::unitMillivolts;
    shown.state.timeAxisTitle = wavedata::unitMicroseconds;
    shown.state.seriesColour = wavedata::channel2Colour;
    shown.state.horizontalLine = 12.5;
    shown.state.referenceLine = 40.0;
    shown.chart->syncFromState();

    QCOMPARE(shown.chart->objectName(), QStringLiteral("Chart"));
    QCOMPARE(shown.chart->yAxis->label(), QStringLiteral("Spannung [mV]"));
    QCOMPARE(shown.chart->xAxis->label(), QString::fromUtf8("Zeit [\u00b5s]"));
    const auto* wave = shown.chart->findChild<WavePlottable*>(QStringLiteral("Wave"));
    QVERIFY(wave);
    QCOMPARE(wave->pen().color(), QColor(0, 0, 128));
    QVERIFY(!wave->antialiased());
    const auto* vertPos = shown.chart->findChild<QCPItemStraightLine*>(QStringLiteral("lnVertPos"));
    const auto* horPos = shown.chart->findChild<QCPItemStraightLine*>(QStringLiteral("lnHorPos"));
    QVERIFY(vertPos && horPos);
    // lnVertPos is the horizontal line: both points have the value 12.5 but different keys.
    // lnHorPos is the vertical one, with both keys at 40. A QCPItemStraightLine runs without end
    // through its two points, so they fix its direction.
    QCOMPARE(vertPos->point1->value(), 12.5);
    QCOMPARE(vertPos->point2->value(), 12.5);
    QVERIFY(vertPos->point1->key() != vertPos->point2->key()); // horizontal
    QCOMPARE(horPos->point1->key(), 40.0);
    QCOMPARE(horPos->point2->key(), 40.0);
    QCOMPARE(horPos->pen().color(), QColor(Qt::red));
}

// Stands outside the unnamed namespace so that the test program's main() can link to it. The
// caller owns the object.
QObject* makeChartToolsTest()
{
    return new ChartToolsTest;
}

#include "chart_tools_test.moc"
