// SPDX-License-Identifier: GPL-3.0-or-later
// The chart inside the window: keys that move the reference line, the crosshair readouts,
// wheel zoom, panning, the zoom reset and saving the chart as PNG.
#include <QAction>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>

#include "wave_chart.h"
#include "window_test_support.h"

namespace {

// cursor_4us.CSV: 50 samples, 4 µs apart, sample n at x = 4n.
QString cursorFile()
{
    return windowDataFile(QStringLiteral("cursor_4us.CSV"));
}

// The chart as drawn: sizes settled, axes laid out.
WaveChart* settledChart(WindowUnderTest& window)
{
    // Pending layout and resize events are delivered first and the replot then lays out the axes.
    // Without both, the pixel positions the tests compute could belong to an older size. The
    // window keeps ownership of the chart.
    QCoreApplication::processEvents();
    WaveChart* chart = window->chart();
    chart->replot();
    return chart;
}

QPoint pixelOfSample(WaveChart* chart, double x)
{
    // Only the time matters for finding a sample, so the height is simply the middle of the
    // plotting area. Call this after settledChart, and again after a zoom, since the mapping
    // follows the current axis range.
    return QPoint(int(std::lround(chart->xAxis->coordToPixel(x))), chart->axisRect()->center().y());
}

void sendWheel(QWidget* widget, QPoint pos, int steps)
{
    // One wheel notch is 120 units, so steps = -2 sends a single event of -240. sendEvent returns
    // after the event is handled, and the new range can be read at once.
    QWheelEvent wheel(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(),
                      QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(widget, &wheel);
}

// Here button is the one that caused the event and buttons are those held down afterwards: a drag
// move has NoButton with LeftButton held, a release has LeftButton with none held.
void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, keys);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

// Each test builds its own WindowUnderTest, loads a file through FormDropFiles, acts by key, mouse
// or action, and then reads the display state, the labels or the axis ranges. Positions on the
// chart are taken only after settledChart. The dialogs are fakes that record calls and errors and
// give prepared answers, so no test waits for a user.
class WindowChartTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void keysMoveTheReferenceLine_data();
    void keysMoveTheReferenceLine();
    void keysReachTheWindowThroughAFocusedControlOnce_data();
    void keysReachTheWindowThroughAFocusedControlOnce();
    void keysDoNothingWithoutTheChart();

    void crossHairShowsTheSampleAndTheDelta();
    void longCursorValuesStayInsideTheirBox();
    void shiftClickMovesTheReferenceLine();
    void shiftClickOutOfReachLeavesTheReferenceLine();
    void newLoadForgetsTheCrossHair();

    void wheelZoomsTheTimeAxisOnly();
    void panStopsAtTheRightEnd();
    void zoomResetByCtrlOrMiddleClick_data();
    void zoomResetByCtrlOrMiddleClick();

    void saveProposesTheCurrentFileAsPng_data();
    void saveProposesTheCurrentFileAsPng();
    void saveWritesThePictureAsShown();
    void saveFailureShowsPathAndReason();

private:
    // Held by pointer so that init can replace it. Tests that write files use it, and its content
    // goes when it is replaced or the test object is destroyed.
    std::unique_ptr<QTemporaryDir> m_folder;
    QDir folder() const { return QDir(m_folder->path()); }
};

void WindowChartTest::init()
{
    // init runs before every test function and every data row, so no row finds files left by
    // another.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void WindowChartTest::keysMoveTheReferenceLine_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("keys");
    QTest::addColumn<double>("expected");
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    // From the reference line at 12 (sample 3), with TimeStep 4.
    QTest::newRow("Shift+Right") << int(Qt::Key_Right) << shift << 16.0;
    // Left and Right move by one TimeStep: 12 - 4 = 8 and 12 + 4 = 16.
    QTest::newRow("Shift+Left") << int(Qt::Key_Left) << shift << 8.0;
    // The page keys and Up or Down move by ten steps: 12 + 10 * 4 = 52.
    QTest::newRow("Shift+PageUp") << int(Qt::Key_PageUp) << shift << 52.0;
    QTest::newRow("Shift+Up") << int(Qt::Key_Up) << shift << 52.0;
    // The line is not held at the first sample: 12 - 40 = -28 lies before the trace and is still
    // accepted.
    QTest::newRow("Shift+PageDown") << int(Qt::Key_PageDown) << shift << -28.0;
    QTest::newRow("Shift+Down") << int(Qt::Key_Down) << shift << -28.0;
    QTest::newRow("Shift+Home") << int(Qt::Key_Home) << shift << 0.0;
    // End has no counterpart to Home's jump to 0. Like a letter key, it leaves the line where it
    // was.
    QTest::newRow("Shift+End") << int(Qt::Key_End) << shift << 12.0;
    QTest::newRow("Shift+A") << int(Qt::Key_A) << shift << 12.0;
    // Ctrl on top of Shift changes nothing; the rows below show that without Shift no key moves
    // the line, with Ctrl or not.
    QTest::newRow("Shift+Ctrl+Right")
        << int(Qt::Key_Right) << (shift | Qt::ControlModifier) << 16.0;
    QTest::newRow("Right") << int(Qt::Key_Right) << Qt::KeyboardModifiers() << 12.0;
    QTest::newRow("Home") << int(Qt::Key_Home) << Qt::KeyboardModifiers() << 12.0;
    QTest::newRow("Ctrl+Right") << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << 12.0;
}

void WindowChartTest::keysMoveTheReferenceLine()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, keys);
    QFETCH(double, expected);
    WindowUnderTest window;
    window->FormDropFiles({cursorFile()});
    // Puts the line on sample 3, at 3 * 4 = 12, and the next check makes sure every row starts
    // from there.
    window->CrossHairAfterMouseUp(3);
    QCOMPARE(window->displayState().referenceLine, 12.0);

    // Only the release is sent, with no press before it: the window acts on the release.
    QTest::keyRelease(window.get(), Qt::Key(key), keys);
    QCOMPARE(window->displayState().referenceLine, expected);
}

void WindowChartTest::keysReachTheWindowThroughAFocusedControlOnce_data()
{
    // Names the way the key takes into the window. Each must lead to exactly one move, whether the
    // control passes the key on or the window gets it directly.
    QTest::addColumn<QString>("receiver");
    QTest::newRow("sent to the focused radio button") << QStringLiteral("focus");
    QTest::newRow("sent to the window") << QStringLiteral("window");
    QTest::newRow("from the platform, through the focus") << QStringLiteral("platform");
}

void WindowChartTest::keysReachTheWindowThroughAFocusedControlOnce()
{
    QFETCH(QString, receiver);
    // A file with a probe line: the attenuation selector can take the focus.
    const QString file = copyTo(testDataFile("small_ch2.csv"), folder(), "small.CSV");
    WindowUnderTest window;
    window->FormDropFiles({file});
    auto* radio = window.child<QRadioButton>("rgTeiler0");
    QVERIFY(radio->isEnabled());
    radio->setFocus();
    // Focus may arrive only after the window is activated, so this waits for it instead of testing
    // once.
    QTRY_VERIFY(radio->hasFocus());

    const auto release = [&](Qt::Key key) {
        // Sent to the native window, the key goes through Qt's own delivery to the focus widget.
        // The other two branches hand it straight to a widget.
        if (receiver == QLatin1String("platform"))
            QTest::keyRelease(window->windowHandle(), key, Qt::ShiftModifier);
        else if (receiver == QLatin1String("focus"))
            QTest::keyRelease(radio, key, Qt::ShiftModifier);
        else
            QTest::keyRelease(window.get(), key, Qt::ShiftModifier);
    };
    // The line starts at 0 after the load. One step gives 4, then ten steps each give 44 and 84. A
    // key handled twice on its way, once by the control's route and once by the window, would give
    // 8 here.
    release(Qt::Key_Right);
    QCOMPARE(window->displayState().referenceLine, 4.0);
    release(Qt::Key_PageUp);
    QCOMPARE(window->displayState().referenceLine, 44.0);
    release(Qt::Key_PageUp);
    QCOMPARE(window->displayState().referenceLine, 84.0);
    // The radio button still got the key: nothing was consumed on the way.
    QVERIFY(radio->hasFocus());
}

void WindowChartTest::keysDoNothingWithoutTheChart()
{
    // Nothing is loaded yet, so there is no trace for the line to move along and it stays at 0.
    WindowUnderTest window;
    QTest::keyRelease(window.get(), Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(window->displayState().referenceLine, 0.0);

    window->FormDropFiles({cursorFile()});
    window->CrossHairAfterMouseUp(3);
    // The picture takes the chart's place but the line keeps its 12 from the waveform. Handled
    // keys would show up as a changed value, with Home setting it to 0.
    window->FormDropFiles({writeCapture(folder(), "shot.BMP", QSize(32, 24))});
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_PageUp, Qt::Key_Home})
        QTest::keyRelease(window.get(), key, Qt::ShiftModifier);
    QCOMPARE(window->displayState().referenceLine, 12.0);
}

void WindowChartTest::crossHairShowsTheSampleAndTheDelta()
{
    WindowUnderTest window;
    window->FormDropFiles({cursorFile()});
    window->CrossHairAfterMouseUp(3);
    WaveChart* chart = settledChart(window);

    // Pressed and moved with Shift, released without: the reference line stays at 12.
    QTest::mousePress(chart, Qt::LeftButton, Qt::ShiftModifier, pixelOfSample(chart, 40.0));
    // The release decides about the reference line: with Shift still held it would move to 40,
    // without Shift only the crosshair has moved.
    QTest::mouseRelease(chart, Qt::LeftButton, Qt::NoModifier, pixelOfSample(chart, 40.0));
    // x = 40 at 4 per sample is sample 10, and the delta is taken from the reference line: 40 - 12
    // = 28.
    QCOMPARE(chart->crossHairIndex(), 10);
    QCOMPARE(window.labelText("lblXValue"), QStringLiteral("40.00"));
    QCOMPARE(window.labelText("lblYValue"),
             QString::number(window->displayState().trace[10].y, 'f', 2));
    QCOMPARE(window.labelText("lblDeltaValue"), QStringLiteral("28.00"));
    QCOMPARE(window->displayState().referenceLine, 12.0);

    // Moving the line must refresh the delta without a mouse event: the line goes to 16, so 40 -
    // 16 = 24. Home then puts it at 0 and the delta becomes 40, while the crosshair's own time
    // stays.
    QTest::keyRelease(window.get(), Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(window.labelText("lblDeltaValue"), QStringLiteral("24.00"));
    QTest::keyRelease(window.get(), Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(window.labelText("lblDeltaValue"), QStringLiteral("40.00"));
    QCOMPARE(window.labelText("lblXValue"), QStringLiteral("40.00"));
}

void WindowChartTest::longCursorValuesStayInsideTheirBox()
{
    WindowUnderTest window;
    // Sample 124999 at 8 ms: a time readout wider than the room the layout gives it.
    window->FormDropFiles({windowDataFile(QStringLiteral("slow_record.CSV"))});
    window->CrossHairDraw(1);
    // 124999 * 8 = 999992, printed with two decimals.
    QCOMPARE(window.labelText("lblXValue"), QStringLiteral("999992.00"));

    const auto* box = window.child<QGroupBox>("gbKursor");
    for (const char* name : {"lblXValue", "lblDeltaValue", "lblYValue"}) {
        const auto* value = window.child<QLabel>(name);
        // A label's geometry is in its parent's coordinates, which match the box's contentsRect
        // only while the labels are direct children of the box.
        QVERIFY2(box->contentsRect().contains(value->geometry()), name);
        // A value that is moved or widened to fit must neither run over the name labels on its
        // left nor leave the common left edge of the three values.
        QVERIFY2(value->x() > window.child<QLabel>("lblY")->geometry().right(), name);
        QCOMPARE(value->x(), window.child<QLabel>("lblXValue")->x());
    }
}

void WindowChartTest::shiftClickMovesTheReferenceLine()
{
    WindowUnderTest window;
    window->FormDropFiles({cursorFile()});
    WaveChart* chart = settledChart(window);
    // Press and release both carry Shift, so the crosshair and the reference line land together on
    // sample 20: x is 80 and the delta 80 - 80 = 0.
    QTest::mouseClick(chart, Qt::LeftButton, Qt::ShiftModifier, pixelOfSample(chart, 80.0));
    QCOMPARE(window->displayState().referenceLine, 80.0);
    QCOMPARE(window.labelText("lblXValue"), QStringLiteral("80.00"));
    QCOMPARE(window.labelText("lblDeltaValue"), QStringLiteral("0.00"));
}

void WindowChartTest::shiftClickOutOfReachLeavesTheReferenceLine()
{
    WindowUnderTest window;
    window->FormDropFiles({cursorFile()});
    window->CrossHairAfterMouseUp(3);
    WaveChart* chart = settledChart(window);
    // Left of the plotting area, where no sample is in reach.
    const QPoint outside(chart->axisRect()->left() - 30, chart->axisRect()->center().y());
    // The click carries Shift and would move the line if a sample were found. With none, the line
    // stays at 12 and the delta is blank rather than 0.00.
    QTest::mouseClick(chart, Qt::LeftButton, Qt::ShiftModifier, outside);
    QCOMPARE(window->displayState().referenceLine, 12.0);
    QCOMPARE(window.labelText("lblXValue"), QStringLiteral("0.00")); // the first point's
    QCOMPARE(window.labelText("lblDeltaValue"), QString());

    // Valid indices run from 0 to 49. Both values just outside that range must be ignored, not
    // turned into a time such as 50 * 4 = 200.
    window->CrossHairAfterMouseUp(-1);
    window->CrossHairAfterMouseUp(50); // one past the last sample
    QCOMPARE(window->displayState().referenceLine, 12.0);
}

void WindowChartTest::newLoadForgetsTheCrossHair()
{
    const QString shorter = copyTo(testDataFile("small_ch2.csv"), folder(), "small.CSV");
    WindowUnderTest window;
    window->FormDropFiles({cursorFile()});
    WaveChart* chart = settledChart(window);
    // x = 160 is sample 40, chosen because the file loaded next has fewer samples.
    QTest::mousePress(chart, Qt::LeftButton, Qt::ShiftModifier, pixelOfSample(chart, 160.0));
    QTest::mouseRelease(chart, Qt::LeftButton, Qt::NoModifier, pixelOfSample(chart, 160.0));
    QCOMPARE(chart->crossHairIndex(), 40);

    window->FormDropFiles({shorter});
    // The test depends on this: with 40 samples or less the old index is past the end of the new
    // trace, so any use of it would be wrong.
    QVERIFY(window->displayState().trace.size() < 40);
    const QString firstX = window.labelText("lblXValue");
    const QString firstY = window.labelText("lblYValue");
    // After a load the readouts fall back to the first point, and the delta is blank because no
    // crosshair is set.
    QCOMPARE(firstX, QStringLiteral("0.00"));
    QCOMPARE(window.labelText("lblDeltaValue"), QString());
    // Redraws must not bring back the old index.
    QTest::keyRelease(window.get(), Qt::Key_Right, Qt::ShiftModifier);
    chart->replot();
    // Asking outright for the old index must not change the labels either.
    window->CrossHairDraw(40);
    QCOMPARE(window.labelText("lblXValue"), firstX);
    QCOMPARE(window.labelText("lblYValue"), firstY);
    QCOMPARE(window.labelText("lblDeltaValue"), QString());
}

void WindowChartTest::wheelZoomsTheTimeAxisOnly()
{
    WindowUnderTest window;
    window->FormDropFiles({realWorldFile()});
    WaveChart* chart = settledChart(window);
    // Both ranges are kept as copies, since the chart changes its own in place.
    const QCPRange time = chart->xAxis->range();
    const QCPRange volts = chart->yAxis->range();
    const QPoint middle = chart->axisRect()->center();
    // The zoom must be centred on the mouse: the time under this pixel has to be the same before
    // and after.
    const double underMouse = chart->xAxis->pixelToCoord(middle.x());

    sendWheel(chart, middle, -1); // toward the user: in
    // One notch divides the visible span by 1.1.
    QVERIFY(qFuzzyCompare(chart->xAxis->range().size(), time.size() / 1.1));
    // The tolerance scales with the span, because rounding in the conversion between pixel and
    // time grows with the size of the values.
    QVERIFY(std::abs(chart->xAxis->pixelToCoord(middle.x()) - underMouse) < time.size() * 1e-9);
    QCOMPARE(chart->yAxis->range(), volts);
    QVERIFY(chart->isZoomed());

    // Three notches in and one out leave two: 1.1 * 1.1 = 1.21, so the span is the original
    // divided by 1.21. This also shows that an event of two notches counts twice.
    sendWheel(chart, middle, -2);
    sendWheel(chart, middle, 1); // away: out
    QVERIFY(qFuzzyCompare(chart->xAxis->range().size(), time.size() / 1.1 / 1.1));
    QCOMPARE(chart->yAxis->range(), volts);
}

void WindowChartTest::panStopsAtTheRightEnd()
{
    WindowUnderTest window;
    window->FormDropFiles({realWorldFile()});
    WaveChart* chart = settledChart(window);
    const QPoint middle = chart->axisRect()->center();
    // Eight notches shrink the span to about 47 percent (1 / 1.1^8), which leaves room to pan on
    // both sides.
    sendWheel(chart, middle, -8);
    const double span = chart->xAxis->range().size();
    const double rightEnd = chart->fullTimeExtent().upper;

    // Dragging to the left shows later times, up to the end of the samples.
    sendMouse(chart, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    // Several moves with the button held, as in a real drag. The positions run past the widget's
    // edge on purpose, to push well beyond the end.
    for (int step = 1; step <= 10; ++step)
        sendMouse(chart, QEvent::MouseMove, middle - QPoint(100 * step, 0), Qt::NoButton,
                  Qt::LeftButton);
    sendMouse(chart, QEvent::MouseButtonRelease, middle - QPoint(1000, 0), Qt::LeftButton,
              Qt::NoButton);
    QVERIFY(qFuzzyCompare(chart->xAxis->range().upper, rightEnd));
    // The stop has to shift the range as a whole. Cutting only its upper end would also meet the
    // limit but would change the zoom.
    QVERIFY(qFuzzyCompare(chart->xAxis->range().size(), span));

    // Toward earlier times there is no stop.
    sendMouse(chart, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 30; ++step)
        sendMouse(chart, QEvent::MouseMove, middle + QPoint(100 * step, 0), Qt::NoButton,
                  Qt::LeftButton);
    sendMouse(chart, QEvent::MouseButtonRelease, middle + QPoint(3000, 0), Qt::LeftButton,
              Qt::NoButton);
    // A lower end below 0 shows that the drag went on freely, and the span is again unchanged.
    QVERIFY(chart->xAxis->range().lower < 0.0);
    QVERIFY(qFuzzyCompare(chart->xAxis->range().size(), span));
}

void WindowChartTest::zoomResetByCtrlOrMiddleClick_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("keys");
    QTest::addColumn<bool>("resets");
    // Ctrl resets with the left and the right button, the middle button with or without Shift. A
    // plain right click and Alt with the left button keep the zoom.
    QTest::newRow("Ctrl+left") << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ControlModifier)
                               << true;
    QTest::newRow("Ctrl+right") << Qt::RightButton << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << true;
    QTest::newRow("middle") << Qt::MiddleButton << Qt::KeyboardModifiers() << true;
    QTest::newRow("Shift+middle") << Qt::MiddleButton << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                  << true;
    QTest::newRow("right") << Qt::RightButton << Qt::KeyboardModifiers() << false;
    QTest::newRow("Alt+left") << Qt::LeftButton << Qt::KeyboardModifiers(Qt::AltModifier) << false;
}

void WindowChartTest::zoomResetByCtrlOrMiddleClick()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, keys);
    QFETCH(bool, resets);
    WindowUnderTest window;
    window->FormDropFiles({realWorldFile()});
    WaveChart* chart = settledChart(window);
    const QCPRange full = chart->xAxis->range();
    const QPoint middle = chart->axisRect()->center();
    // Zooms in first; without this, a click that resets nothing would look the same as one that
    // does.
    sendWheel(chart, middle, -5);
    const QCPRange zoomed = chart->xAxis->range();

    sendMouse(chart, QEvent::MouseButtonPress, middle, button, button, keys);
    sendMouse(chart, QEvent::MouseButtonRelease, middle, button, Qt::NoButton, keys);
    QCOMPARE(chart->isZoomed(), !resets);
    // The ranges are compared as a whole. For the rows that do not reset, this also shows that a
    // press and release on one spot does not pan.
    QCOMPARE(chart->xAxis->range(), resets ? full : zoomed);
}

void WindowChartTest::saveProposesTheCurrentFileAsPng_data()
{
    QTest::addColumn<QString>("currentFile");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("waveform") << QStringLiteral("/data/trace.CSV")
                              << QStringLiteral("/data/trace.png");
    QTest::newRow("lower case") << QStringLiteral("/data/scope.csv")
                                << QStringLiteral("/data/scope.png");
    // Only the last suffix is replaced, so "a.b.CSV" becomes "a.b.png" and not "a.png".
    QTest::newRow("last dot") << QStringLiteral("/data/a.b.CSV") << QStringLiteral("/data/a.b.png");
    // A name without a suffix gets one added. The dot in "data.v2" belongs to the folder and must
    // not be taken for the start of a suffix, which would give "/data.png".
    QTest::newRow("dot in the folder")
        << QStringLiteral("/data.v2/trace") << QStringLiteral("/data.v2/trace.png");
}

void WindowChartTest::saveProposesTheCurrentFileAsPng()
{
    QFETCH(QString, currentFile);
    QFETCH(QString, proposed);
    WindowUnderTest window;
    // A real waveform comes first, so that there is a chart to save even if the next file cannot
    // be opened.
    window->FormDropFiles({cursorFile()});
    // Becomes the current file, whether it opens or not.
    window->FormDropFiles({currentFile});
    // Counted after the second drop, because that drop may itself report an error.
    const qsizetype errorsBefore = window.dialogs.errors.size();
    // An empty answer stands for a cancelled dialog. The folder set next is a marker that shows
    // whether initialDir was changed.
    window.dialogs.saveAnswer.clear();
    window->SaveDialog.initialDir = QStringLiteral("/before");
    window.action("actSaveScreen")->trigger();
    QCOMPARE(window.dialogs.saveCalls.size(), 1);
    const FakeDialogs::SaveCall call = window.dialogs.saveCalls.first();
    QCOMPARE(call.title, QStringLiteral("Anzeige in PNG-Datei speichern..."));
    QCOMPARE(call.proposedName, proposed);
    QCOMPARE(call.filter, QStringLiteral("PNG file (*.png)"));
    // Cancelled: the proposed name's folder becomes the initial one.
    QCOMPARE(window->SaveDialog.initialDir, QFileInfo(proposed).path());
    QCOMPARE(window.dialogs.errors.size(), errorsBefore);
}

void WindowChartTest::saveWritesThePictureAsShown()
{
    WindowUnderTest window;
    window->FormDropFiles({cursorFile()});
    WaveChart* chart = settledChart(window);
    // A zoomed chart makes the test stricter: the saved picture must show the current view and not
    // the full extent.
    sendWheel(chart, chart->axisRect()->center(), -3);
    const QString target = folder().filePath(QStringLiteral("picked/chart.png"));
    // The folder is made beforehand, since saving does not create it;
    // saveFailureShowsPathAndReason relies on that.
    folder().mkpath(QStringLiteral("picked"));
    window.dialogs.saveAnswer = target;

    // Through the chart's popup menu, which shows the same action.
    window.child<QMenu>("PopupMenu1")->actions().first()->trigger();
    QVERIFY(window.dialogs.errors.isEmpty());
    QImage written(target);
    QVERIFY(!written.isNull());
    // Every pixel the screen shows, also on a scaled desktop (its own ctest entry runs this
    // at QT_SCALE_FACTOR=1.5); the resolution keeps the size the chart had.
    const double ratio = chart->devicePixelRatioF();
    // Without this check a scaled run in which Qt ignored the factor would pass unnoticed at ratio
    // 1.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        QCOMPARE(ratio, qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    // A chart of 400 x 300 at ratio 1.5 gives a file of 600 x 450 pixels.
    QCOMPARE(written.size(), (QSizeF(chart->size()) * ratio).toSize());
    const QImage plain = chart->toPixmap().toImage();
    // The dots per metre grow by the same ratio as the pixels, so the printed size stays equal:
    // 1.5 times the dots at 1.5 times the density.
    QCOMPARE(written.dotsPerMeterX(), qRound(plain.dotsPerMeterX() * ratio));
    QCOMPARE(written.dotsPerMeterY(), qRound(plain.dotsPerMeterY() * ratio));
    // Both pictures are brought to one format, so that a difference in alpha or storage does not
    // count as a difference in colour.
    QImage screen = chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The image read from the file has ratio 1 while the grab carries the screen's. With the
    // ratios made equal, only the pixels are left to compare.
    screen.setDevicePixelRatio(1.0);
    QCOMPARE(written.convertToFormat(QImage::Format_RGB32), screen);
    // An accepted dialog stores the chosen file and its folder for the next time.
    QCOMPARE(window->SaveDialog.fileName, target);
    QCOMPARE(window->SaveDialog.initialDir, folder().filePath(QStringLiteral("picked")));
    // Nothing else changes: the zoom stays.
    QVERIFY(chart->isZoomed());
}

void WindowChartTest::saveFailureShowsPathAndReason()
{
    WindowUnderTest window;
    window->FormDropFiles({cursorFile()});
    // The parent folder does not exist, so creating the file must fail on every system.
    const QString target = folder().filePath(QStringLiteral("no such folder/chart.png"));
    window.dialogs.saveAnswer = target;
    window.action("actSaveScreen")->trigger();
    QCOMPARE(window.dialogs.errors.size(), 1);
    const QString message = window.dialogs.errors.first();
    const QString start = QStringLiteral("Unable to create file \"%1\": ").arg(target);
    QVERIFY2(message.startsWith(start), qPrintable(message));
    // The reason comes after the fixed beginning and may differ between systems, so only its
    // presence is tested.
    QVERIFY2(message.size() > start.size(), "the reason is missing");
    QVERIFY(!QFileInfo::exists(target));
    // The action stays enabled after the failure, so another place can be tried.
    QVERIFY(window.action("actSaveScreen")->isEnabled());
}

// Hands the test object to the caller as a QObject, since the class is declared only in this file.
std::unique_ptr<QObject> makeWindowChartTest()
{
    return std::make_unique<WindowChartTest>();
}

#include "window_chart_test.moc"
