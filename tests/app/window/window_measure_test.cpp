// SPDX-License-Identifier: GPL-3.0-or-later
// The measurements panel: hidden at first, beside the chart when asked for, the values of
// the real record, the visible range following the zoom, the cursor pair, copying and the
// stored visibility.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "measure_dock.h"
#include "wave_chart.h"
#include "wavedata/measure.h"
#include "wavedata/units.h"
#include "window_test_support.h"

namespace {

// Upper limit for the polling QTRY_ checks. They process events while they wait and end as soon as
// the values match, so only a failing check spends the full three seconds.
constexpr int timingWaitMs = 3000;

// Reads the text the table really displays. The item is dereferenced unchecked, so every cell
// needs an item of its own, also one that has no value and shows "—".
QString cell(WindowUnderTest& window, int row, int column)
{
    return window.child<QTableWidget>("tblMeasure")->item(row, column)->text();
}

// The cursor pair lives in a second table with one value per row, so column 0 is the only one
// read. `row` is one of MeasureDock's row constants, not of the enumeration below.
QString cursorCell(WindowUnderTest& window, int row)
{
    return window.child<QTableWidget>("tblMeasureCursor")->item(row, 0)->text();
}

// Rows of the values table.
enum
{
    // The order is the row order of the table and also the order of rowTitles, so a new row has to
    // go into both at the same place. RowCount stays last to be the number of rows. The flat line
    // test also relies on the order: it takes everything between Amplitude and Samples for timing
    // rows.
    Minimum,
    Maximum,
    PeakToPeak,
    Mean,
    Rms,
    AcRms,
    NonFinite,
    Top,
    Base,
    Amplitude,
    Frequency,
    Period,
    DutyCycle,
    PositiveWidth,
    NegativeWidth,
    RiseTime,
    FallTime,
    Overshoot,
    Preshoot,
    Periods,
    Samples,
    RowCount
};

// Indexed by the enumeration above. The literals hold UTF-8, so they are read through
// QString::fromUtf8 wherever they are used. A title left out would leave a null pointer at the
// end, because the array size is fixed by RowCount.
const char* const rowTitles[RowCount] = {
    "Minimum",         "Maximum",         "Spitze-Spitze",  "Mittelwert",    "Effektivwert",
    "AC-Effektivwert", "Ungültige Werte", "Oberer Pegel",   "Unterer Pegel", "Amplitude",
    "Frequenz",        "Periode",         "Tastverhältnis", "Pulsbreite +",  "Pulsbreite −",
    "Anstiegszeit",    "Abfallzeit",      "Überschwingen",  "Vorschwingen",  "Perioden",
    "Samples"};

// The mark for a value that does not exist, as opposed to one that is zero.
const QString undefined = QString::fromUtf8("—");

// What the panel shows for `m`, row by row: the core's values formatted as the panel
// formats them, "—" where the core has none.
struct Shown
{
    // One text per row, indexed by the enumeration. The tip stays empty when no period was found,
    // which then also is the tooltip expected of the cell.
    QString cells[RowCount];
    QString periodsTip;
};

// Formats with MeasureDock's own functions, so a comparison with the table proves that the right
// value stands in the right cell. It does not prove the format itself; the tests with literal
// texts do that.
Shown shownFor(const wavedata::Measurements& m, wavedata::UnitCode timeUnit,
               wavedata::UnitCode voltUnit)
{
    const auto volts = [&](const std::optional<double>& v) {
        return v ? MeasureDock::valueText(*v, voltUnit) : undefined;
    };
    const auto times = [&](const std::optional<double>& v) {
        return v ? MeasureDock::valueText(*v, timeUnit) : undefined;
    };
    // The core's ratios are fractions: a duty cycle of 0.5 is multiplied to 50 before the percent
    // sign is added.
    const auto percent = [&](const std::optional<double>& v) {
        return v ? QString::fromStdString(wavedata::WriteNumber(100 * *v)) + QStringLiteral(" %")
                 : undefined;
    };
    Shown shown;
    QString* c = shown.cells;
    c[Minimum] = volts(m.minimum);
    c[Maximum] = volts(m.maximum);
    c[PeakToPeak] = volts(m.peakToPeak);
    c[Mean] = volts(m.mean);
    c[Rms] = volts(m.rms);
    c[AcRms] = volts(m.acRms);
    c[Top] = volts(m.top);
    c[Base] = volts(m.base);
    c[Amplitude] = volts(m.amplitude);
    // Frequencies take the time unit, since the core gives them per unit of the time axis;
    // frequencyText turns that into Hz, kHz, MHz or a value per sample.
    c[Frequency] = m.frequency ? MeasureDock::frequencyText(*m.frequency, timeUnit) : undefined;
    c[Period] = times(m.period);
    c[DutyCycle] = percent(m.dutyCycle);
    c[PositiveWidth] = times(m.positiveWidth);
    c[NegativeWidth] = times(m.negativeWidth);
    c[RiseTime] = times(m.riseTime);
    c[FallTime] = times(m.fallTime);
    c[Overshoot] = percent(m.overshoot);
    c[Preshoot] = percent(m.preshoot);
    // A count, so it is written without decimals and without a unit.
    c[NonFinite] = m.nonFinite ? QString::number(*m.nonFinite, 'f', 0) : undefined;
    c[Periods] = undefined;
    // Without a period the cell is a plain "—" and the tip stays empty. With periods the count
    // comes first, and times() still puts "—" after the σ if the core gives no deviation.
    if (m.periods.count > 0) {
        c[Periods] =
            QString::number(m.periods.count) + QString::fromUtf8(", σ ") + times(m.periods.stdDev);
        shown.periodsTip = QString::fromUtf8("Kürzeste Periode %1, längste %2")
                               .arg(times(m.periods.minimum), times(m.periods.maximum));
    }
    c[Samples] = QString::number(m.samples);
    return shown;
}

// Joins a whole column into one text, each row led by its title. One comparison then covers all
// rows, a polling check waits until the last of them has settled, and a failure message names the
// row that differs.
QString columnText(WindowUnderTest& window, int column)
{
    QStringList cells;
    for (int row = 0; row < RowCount; ++row)
        cells << QStringLiteral("%1: %2").arg(QString::fromUtf8(rowTitles[row]),
                                              cell(window, row, column));
    return cells.join(QLatin1Char('\n'));
}

// The expected counterpart, built in exactly the same layout. Both functions must change together,
// or no comparison of columns can match.
QString columnText(const Shown& shown)
{
    QStringList cells;
    for (int row = 0; row < RowCount; ++row)
        cells << QStringLiteral("%1: %2").arg(QString::fromUtf8(rowTitles[row]), shown.cells[row]);
    return cells.join(QLatin1Char('\n'));
}

// The core's values of samples [first, last) of what the window shows.
Shown coreShown(WindowUnderTest& window, std::size_t first, std::size_t last)
{
    // The state is read at the moment of the call, so call this only after the file is loaded and
    // the probe ratio is chosen. `last` is excluded: the whole real record is 0 to 4000, and a
    // stretch that includes sample 3500 ends at 3501.
    const wavedata::DisplayState& state = window->displayState();
    return shownFor(wavedata::Measure(wavedata::Record(state.trace), first, last), state.timeUnit,
                    state.voltUnit);
}

// A square wave whose time interval is "?", so that its time axis counts samples.
QString writeSampleAxisRecord(const QDir& folder)
{
    // Frequency and period are "?" as well, so the header offers no timing and the values have to
    // come from the samples.
    QByteArray bytes = "Channel   :,CH1\nFrequency :,F=  ?\nPeriod    :,T=  ?\n"
                       "PK-PK     :,Vpp=2.000V\nAverage   :,V=0.000V\nVertical pos :,0.00V\n"
                       "Voltage per ADC value:,40.00mV\nTime interval :,?\n\n"
                       "index,CH1_Voltage(mV)\n";
    // 20 samples high and 20 low make a period of 40 samples, so the frequency is 1/40 = 0.025 per
    // sample.
    for (int i = 0; i < 400; ++i)
        bytes += QByteArray::number(i) + (i % 40 < 20 ? ",1000.00\n" : ",-1000.00\n");
    return writeFile(folder, QStringLiteral("samples.CSV"), bytes);
}

} // namespace

class WindowMeasureTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in this order, whatever the order of the definitions below. A
    // slot ending in _data is no test: it runs before its namesake and fills the rows that one is
    // repeated for.
    void hiddenAtFirstAndInTheViewMenu();
    void panelComesBesideTheChartAndGoesAgain();
    void panelOfAWindowAtTheScreensEdgeStaysOnTheScreen();
    void realRecordShowsItsValues_data();
    void realRecordShowsItsValues();
    void zoomChangesTheVisibleColumnOnly();
    void flatLineLeavesTimingUndefined();
    void cursorPairFollowsTheCrossHair();
    void everyRowIsTheCoresValue();
    void cursorColumnFollowsTheCursors();
    void sampleAxisShowsPerSample();
    void noCellIsElidedAtTwelvePoints_data();
    void noCellIsElidedAtTwelvePoints();
    void copiesTheSelectionAndTheWholeTable();
    void closeButtonUnchecksTheAction();
    void frequencyHasFourSignificantDigits_data();
    void frequencyHasFourSignificantDigits();
    void valuesKeepToACellsWidth_data();
    void valuesKeepToACellsWidth();
    void visibilityIsStoredAndOldFilesLoad();
};

void WindowMeasureTest::hiddenAtFirstAndInTheViewMenu()
{
    WindowUnderTest window;
    QStringList menus;
    // Each entry of the menu bar must carry a menu, as its name is read without a check.
    for (QAction* entry : window->menuBar()->actions())
        menus << entry->menu()->objectName();
    QCOMPARE(menus, (QStringList{"mnFile", "mnView", "mnInfo"}));
    auto* view = window.child<QMenu>("mnView");
    QCOMPARE(view->title(), QStringLiteral("&Ansicht"));
    QAction* measure = window.action("actMeasure");
    QVERIFY(measure);
    QVERIFY(view->actions().contains(measure));
    QVERIFY(measure->isCheckable());
    QVERIFY(!measure->isChecked());
    QCOMPARE(measure->text(), QStringLiteral("&Messwerte"));
    QCOMPARE(measure->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    auto* dock = window.child<QDockWidget>("dockMeasure");
    QVERIFY(dock);
    // isHidden() asks for the dock's own state, while isVisible() would also be false just because
    // a parent is not shown.
    QVERIFY(dock->isHidden());
    QCOMPARE(dock->windowTitle(), QStringLiteral("Messwerte"));
    const auto* table = window.child<QTableWidget>("tblMeasure");
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Ansicht"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Gesamt"));
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("Kursoren"));
    QCOMPARE(table->columnCount(), 3);
    // The cast is needed because QCOMPARE wants the same type on both sides.
    QCOMPARE(table->rowCount(), int(RowCount));
    for (int row = 0; row < RowCount; ++row)
        QCOMPARE(table->verticalHeaderItem(row)->text(), QString::fromUtf8(rowTitles[row]));
}

// The window makes room for the panel by growing: the chart keeps its exact geometry, and hiding
// the panel gives back the very size the window had before.
void WindowMeasureTest::panelComesBesideTheChartAndGoesAgain()
{
    WindowUnderTest window;
    window->FormDropFiles({realWorldFile()});
    // Lets the layout settle first, otherwise the geometries noted here would be outdated by the
    // time they are compared.
    QCoreApplication::processEvents();
    const QSize windowSize = window->size();
    const QRect chart = window->chart()->geometry();
    const QRect central = window->centralWidget()->geometry();

    window.action("actMeasure")->trigger();
    QCoreApplication::processEvents();
    auto* dock = window.child<QDockWidget>("dockMeasure");
    QVERIFY(dock->isVisible());
    // `central` was measured before the panel came, so the panel has to lie entirely in the space
    // the window has gained.
    QVERIFY(dock->geometry().left() >= central.right());
    QCOMPARE(window->chart()->geometry(), chart);

    window.action("actMeasure")->trigger();
    QCoreApplication::processEvents();
    QVERIFY(dock->isHidden());
    QCOMPARE(window->size(), windowSize);
    QCOMPARE(window->centralWidget()->geometry(), central);
    QCOMPARE(window->chart()->geometry(), chart);
}

// The opposite case: with too little screen left to grow into, the chart has to give up width
// instead, and gets it back when the panel goes.
void WindowMeasureTest::panelOfAWindowAtTheScreensEdgeStaysOnTheScreen()
{
    WindowUnderTest window;
    window->FormDropFiles({realWorldFile()});
    const QRect available = window->screen()->availableGeometry();
    window->move(available.topLeft());
    // resize() takes the size without the frame, so the frame's width is subtracted. With 1920
    // pixels available and a frame adding 2, the window becomes 1878 wide and its frame ends 40
    // pixels before the screen does.
    window->resize(available.width() - (window->frameGeometry().width() - window->width()) - 40,
                   window->height());
    QCoreApplication::processEvents();
    // The sizes are read back after the events, since the window system may grant something other
    // than what was asked for.
    const QSize windowSize = window->size();
    const int chartWidth = window->chart()->width();

    window.action("actMeasure")->trigger();
    QCoreApplication::processEvents();
    QVERIFY(window.child<QDockWidget>("dockMeasure")->isVisible());
    QVERIFY2(window->frameGeometry().right() <= available.right(),
             qPrintable(QStringLiteral("window ends at %1, screen at %2")
                            .arg(window->frameGeometry().right())
                            .arg(available.right())));
    QVERIFY(window->chart()->width() < chartWidth);

    window.action("actMeasure")->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(window->size(), windowSize);
    QCOMPARE(window->chart()->width(), chartWidth);
}

// The level values numpy computed for the record (spinlab_WAVE1.measured.json), in its
// axes' units.
void WindowMeasureTest::realRecordShowsItsValues_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("shown");
    // Literal texts pin the numbers and the format independently of the core. They also agree with
    // each other: 1600 − (−6000) = 7600, and the root of 1434.20² − 183.30² is about 1422.4. The
    // timing rows are left to everyRowIsTheCoresValue().
    const std::pair<int, const char*> rows[] = {
        {Minimum, "-6000.00 mV"}, {Maximum, "1600.00 mV"}, {PeakToPeak, "7600.00 mV"},
        {Mean, "-183.30 mV"},     {Rms, "1434.20 mV"},     {AcRms, "1422.43 mV"},
        {Samples, "4000"},
    };
    for (const auto& [row, shown] : rows)
        QTest::addRow("%d", row) << row << QString::fromUtf8(shown);
}

// Here the panel is open before the file arrives; the zoom test loads the file first. Both orders
// have to fill the table.
void WindowMeasureTest::realRecordShowsItsValues()
{
    QFETCH(int, row);
    QFETCH(QString, shown);
    WindowUnderTest window;
    window.action("actMeasure")->trigger();
    window->FormDropFiles({realWorldFile()});
    QTRY_COMPARE_WITH_TIMEOUT(cell(window, row, MeasureDock::TotalColumn), shown, timingWaitMs);
    // Unzoomed, the visible range is the whole record.
    QTRY_COMPARE_WITH_TIMEOUT(cell(window, row, MeasureDock::ViewColumn), shown, timingWaitMs);
}

void WindowMeasureTest::zoomChangesTheVisibleColumnOnly()
{
    WindowUnderTest window;
    window->FormDropFiles({realWorldFile()});
    window.action("actMeasure")->trigger();
    // Noted before zooming, as the value the total column must still show afterwards.
    const QString wholePeriod = coreShown(window, 0, 4000).cells[Period];
    QTRY_COMPARE_WITH_TIMEOUT(cell(window, Period, MeasureDock::ViewColumn), wholePeriod,
                              timingWaitMs);
    // Samples 0 to 999 (8 ms apart): the level values at once, without waiting.
    window->chart()->xAxis->setRange(0.0, 999 * 8.0);
    // The range ends exactly on sample 999 at 7992 ms, and both ends count, which makes 1000
    // samples. QCOMPARE does not wait, so the level values have to be updated within setRange()
    // itself.
    QCOMPARE(cell(window, Samples, MeasureDock::ViewColumn), QStringLiteral("1000"));
    QCOMPARE(cell(window, Samples, MeasureDock::TotalColumn), QStringLiteral("4000"));
    QCOMPARE(cell(window, Minimum, MeasureDock::TotalColumn), QStringLiteral("-6000.00 mV"));
    // Shows that the visible column was really computed anew and not just given another sample
    // count.
    QVERIFY(cell(window, Mean, MeasureDock::ViewColumn) !=
            cell(window, Mean, MeasureDock::TotalColumn));
    // The crossing-based ones once the zoom pauses.
    QTRY_COMPARE_WITH_TIMEOUT(columnText(window, MeasureDock::ViewColumn),
                              columnText(coreShown(window, 0, 1000)), timingWaitMs);
    QCOMPARE(cell(window, Period, MeasureDock::TotalColumn), wholePeriod);
    // A range between two samples holds none.
    window->chart()->xAxis->setRange(1.0, 2.0);
    // With samples at 0 and 8 ms, the range from 1 to 2 ms is empty. The count is then a real 0,
    // while the minimum has no value and shows "—".
    QCOMPARE(cell(window, Samples, MeasureDock::ViewColumn), QStringLiteral("0"));
    QCOMPARE(cell(window, Minimum, MeasureDock::ViewColumn), undefined);
}

void WindowMeasureTest::flatLineLeavesTimingUndefined()
{
    QTemporaryDir folder;
    QByteArray bytes = "Channel   :,CH1\nFrequency :,F=  ?\nPeriod    :,T=  ?\n"
                       "PK-PK     :,Vpp=0.000V\nAverage   :,V=0.950V\nVertical pos :,0.00V\n"
                       "Voltage per ADC value:,40.00mV\nTime interval :,4.00uS\n\n"
                       "index,CH1_Voltage(mV)\n";
    // 200 equal samples: no level is ever crossed, so no edge or period can be found.
    for (int i = 0; i < 200; ++i)
        bytes += QByteArray::number(i) + ",120.00\n";
    const QString file = writeFile(QDir(folder.path()), QStringLiteral("flat.CSV"), bytes);
    WindowUnderTest window;
    window.action("actMeasure")->trigger();
    window->FormDropFiles({file});
    QTRY_COMPARE_WITH_TIMEOUT(cell(window, Mean, MeasureDock::TotalColumn),
                              QStringLiteral("120.00 mV"), timingWaitMs);
    // Zero here is a measured result and must not turn into "—".
    QCOMPARE(cell(window, AcRms, MeasureDock::TotalColumn), QStringLiteral("0.00 mV"));
    // A flat line is its own top and base, which come with the timing; nothing else does.
    for (int column : {0, 1}) {
        // Waiting for the top is enough: base and amplitude arrive in the same update, so they are
        // compared at once.
        QTRY_COMPARE_WITH_TIMEOUT(cell(window, Top, column), QStringLiteral("120.00 mV"),
                                  timingWaitMs);
        QCOMPARE(cell(window, Base, column), QStringLiteral("120.00 mV"));
        QCOMPARE(cell(window, Amplitude, column), QStringLiteral("0.00 mV"));
        // Runs from Frequency to Periods. Samples is left out because its count exists for a flat
        // line too.
        for (int row = Amplitude + 1; row < Samples; ++row)
            QCOMPARE(cell(window, row, column), undefined);
    }
}

void WindowMeasureTest::cursorPairFollowsTheCrossHair()
{
    WindowUnderTest window;
    window.action("actMeasure")->trigger();
    window->FormDropFiles({windowDataFile(QStringLiteral("cursor_4us.CSV"))});
    // A loaded file alone sets no cursor, so all three values are undefined.
    for (int row : {0, 1, 2})
        QCOMPARE(cursorCell(window, row), undefined);
    window->CrossHairAfterMouseUp(3); // reference line at 12 µs
    window->CrossHairDraw(10);        // as the chart reports its crosshair at 40 µs
    // Calling the window's slot does not make the chart draw a crosshair; -1 means the chart shows
    // none.
    QCOMPARE(window->chart()->crossHairIndex(), -1);
    // Only a crosshair the chart shows counts: draw it as a Shift press would.
    WaveChart* chart = window->chart();
    // The axes must be laid out before coordToPixel() is used below, or the press would land on
    // the wrong sample.
    QCoreApplication::processEvents();
    chart->replot();
    // The nearest pixel to 40 µs; samples are 4 µs apart, so this should hit index 10. The height
    // does not matter for that, the middle just keeps the press inside the axes.
    const QPoint at(int(std::lround(chart->xAxis->coordToPixel(40.0))),
                    chart->axisRect()->center().y());
    QTest::mousePress(chart, Qt::LeftButton, Qt::ShiftModifier, at);
    QTest::mouseRelease(chart, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(chart->crossHairIndex(), 10);
    const auto& trace = window->displayState().trace;
    // 40 − 12 = 28 µs, and 1 / 28 µs = 35.71 kHz.
    QCOMPARE(cursorCell(window, MeasureDock::DeltaTRow), QString::fromUtf8("28.00 µs"));
    QCOMPARE(cursorCell(window, MeasureDock::InverseDeltaTRow), QStringLiteral("35.71 kHz"));
    // The sign counts: it is the crosshair's voltage less that of the reference line.
    QCOMPARE(cursorCell(window, MeasureDock::DeltaURow),
             QString::number(trace[10].y - trace[3].y, 'f', 2) + QLatin1Char(' ') +
                 QString::fromStdString(wavedata::UnitText(window->displayState().voltUnit)));
}

// The whole record, in both columns, every row: the core's values as the panel formats
// them, the extremes of the periods in the tooltip of their cell.
void WindowMeasureTest::everyRowIsTheCoresValue()
{
    WindowUnderTest window;
    window.action("actMeasure")->trigger();
    window->FormDropFiles({realWorldFile()});
    const Shown whole = coreShown(window, 0, 4000);
    for (int column : {int(MeasureDock::TotalColumn), int(MeasureDock::ViewColumn)}) {
        QTRY_COMPARE_WITH_TIMEOUT(columnText(window, column), columnText(whole), timingWaitMs);
        // Checked without waiting, so the tooltip has to be set together with the text of its
        // cell.
        QCOMPARE(window.child<QTableWidget>("tblMeasure")->item(Periods, column)->toolTip(),
                 whole.periodsTip);
    }
}

// The samples from the crosshair to the reference line, both included: "—" until both are
// there, then the core's values of that stretch, level values at once; moving either
// cursor moves the stretch.
void WindowMeasureTest::cursorColumnFollowsTheCursors()
{
    WindowUnderTest window;
    window.action("actMeasure")->trigger();
    window->FormDropFiles({realWorldFile()});
    const int column = MeasureDock::CursorColumn;
    // Waits until the timing values are in. A "—" in the cursor column then means that cursors are
    // missing, not that a calculation is still pending.
    QTRY_COMPARE_WITH_TIMEOUT(cell(window, Period, MeasureDock::TotalColumn),
                              coreShown(window, 0, 4000).cells[Period], timingWaitMs);
    for (int row = 0; row < RowCount; ++row)
        QCOMPARE(cell(window, row, column), undefined);

    window->CrossHairAfterMouseUp(250); // reference line at 2000 ms
    // The reference line alone spans no stretch.
    QCOMPARE(cell(window, Samples, column), undefined);
    // 20000 ms is sample 2500, but a pixel covers several samples and the press may hit a
    // neighbour. The test therefore goes on with the index returned and only asks that it lies
    // well beyond the line.
    const int first = placeCrossHair(window, 20000.0);
    QVERIFY(first > 2000);
    Shown want = coreShown(window, 250, std::size_t(first) + 1);
    // Both ends count: with the crosshair at 2500 this is 2500 − 250 + 1 = 2251 samples.
    QCOMPARE(cell(window, Samples, column), QString::number(first - 250 + 1));
    QCOMPARE(cell(window, Mean, column), want.cells[Mean]);
    QTRY_COMPARE_WITH_TIMEOUT(columnText(window, column), columnText(want), timingWaitMs);
    QCOMPARE(window.child<QTableWidget>("tblMeasure")->item(Periods, column)->toolTip(),
             want.periodsTip);

    // The crosshair before the reference line: the stretch runs the other way.
    window->CrossHairAfterMouseUp(3500);
    // The crosshair is now the lower end, so the bounds change places; 3501 keeps sample 3500 in.
    want = coreShown(window, std::size_t(first), 3501);
    QCOMPARE(cell(window, Maximum, column), want.cells[Maximum]);
    QTRY_COMPARE_WITH_TIMEOUT(columnText(window, column), columnText(want), timingWaitMs);
    // Now the crosshair moves while the line stays. 5000 ms is sample 625, for which the count
    // below would be 3501 − 625 = 2876.
    const int second = placeCrossHair(window, 5000.0);
    QVERIFY(second != first);
    want = coreShown(window, std::size_t(second), 3501);
    QCOMPARE(cell(window, Samples, column), QString::number(3501 - second));
    QTRY_COMPARE_WITH_TIMEOUT(columnText(window, column), columnText(want), timingWaitMs);
    // Zooming leaves the cursors and so the column alone; a new trace forgets the crosshair.
    window->chart()->xAxis->setRange(0.0, 999 * 8.0);
    QCOMPARE(columnText(window, column), columnText(want));
    window->FormDropFiles({realWorldFile()});
    // Even loading the same file again drops the crosshair, so the column has to fall back to "—".
    QTRY_COMPARE_WITH_TIMEOUT(cell(window, Samples, column), undefined, timingWaitMs);
}

// A time axis counted in samples: frequencies per sample, labelled so, in the values and in
// the cursor pair.
void WindowMeasureTest::sampleAxisShowsPerSample()
{
    QTemporaryDir folder;
    WindowUnderTest window;
    window.action("actMeasure")->trigger();
    window->FormDropFiles({writeSampleAxisRecord(QDir(folder.path()))});
    // Guards the rest of the test: with any other unit the labels below could not be expected.
    QCOMPARE(window->displayState().timeUnit, wavedata::unitSamples);
    const Shown whole = coreShown(window, 0, 400);
    QVERIFY(whole.cells[Frequency].endsWith(QStringLiteral(" 1/Sample")));
    QTRY_COMPARE_WITH_TIMEOUT(cell(window, Frequency, MeasureDock::TotalColumn),
                              whole.cells[Frequency], timingWaitMs);
    // A literal besides the core's value, with four significant digits: the zeros before the 2 do
    // not count.
    QCOMPARE(cell(window, Frequency, MeasureDock::TotalColumn), QStringLiteral("0.02500 1/Sample"));
    window->CrossHairAfterMouseUp(10);
    // One axis unit is one sample here, so the coordinate is the index itself. The distance to the
    // line is 50 − 10 = 40 samples, again 0.025 per sample.
    QCOMPARE(placeCrossHair(window, 50.0), 50);
    QCOMPARE(cursorCell(window, MeasureDock::InverseDeltaTRow), QStringLiteral("0.02500 1/Sample"));
}

// The longest values at a 12-point font: the real record at 1:100 ("-600000.00 mV") and a
// record of the longest values the instrument's text allows, every column filled; each
// cell's text fits its column with the cell's margins, the panel as narrow as it goes.
void WindowMeasureTest::noCellIsElidedAtTwelvePoints_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("minimum");
    // The ratio 1:100 multiplies the levels: −6000 mV becomes −600000 mV here, and −99999.99 mV
    // becomes −9999999 mV in the next row.
    QTest::newRow("real record") << realWorldFile() << QStringLiteral("-600000.00 mV");
    // The empty name tells the test to write the record itself, as its temporary folder exists
    // only while the test runs.
    QTest::newRow("longest values") << QString() << QStringLiteral("-9999999.00 mV");
}

void WindowMeasureTest::noCellIsElidedAtTwelvePoints()
{
    QFETCH(QString, file);
    QFETCH(QString, minimum);
    QTemporaryDir folder;
    if (file.isEmpty()) {
        QByteArray bytes =
            "Channel   :,CH1\nFrequency :,F=  ?\nPeriod    :,T=  ?\n"
            "PK-PK     :,Vpp=2.000V\nAverage   :,V=0.000V\n"
            "Vertical pos :,0.00V\nProbe attenuation :,1X\n"
            "Voltage per ADC value:,40.00mV\nTime interval :,8000.00uS\n\nindex,CH1_Voltage(mV)\n";
        // Ten periods of 400 samples: 150 high, then a single lowest sample, then a slightly
        // higher low level. The timing rows thus get values, and the minimum differs from the
        // level the signal rests at.
        for (int i = 0; i < 4000; ++i)
            bytes += QByteArray::number(i) + (i % 400 < 150    ? ",99999.99\n"
                                              : i % 400 == 150 ? ",-99999.99\n"
                                                               : ",-99990.01\n");
        file = writeFile(QDir(folder.path()), QStringLiteral("longest.CSV"), bytes);
    }
    // Comes before the window, so that the widgets are created and measured with this font.
    const ApplicationFont font(12);
    WindowUnderTest window;
    window.action("actMeasure")->trigger();
    window->FormDropFiles({file});
    QTest::mouseClick(window.child("rgTeiler2"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(cell(window, Minimum, MeasureDock::TotalColumn), minimum,
                              timingWaitMs);
    window->CrossHairAfterMouseUp(100);
    placeCrossHair(window, 30000.0);
    // Computed only after the ratio has taken effect, because coreShown() reads the scaled trace.
    const Shown total = coreShown(window, 0, 4000);
    QTRY_COMPARE_WITH_TIMEOUT(columnText(window, MeasureDock::TotalColumn), columnText(total),
                              timingWaitMs);
    // All columns have to be filled before measuring: a "—" is so short that it would fit any
    // column and prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(cell(window, Samples, MeasureDock::CursorColumn) != undefined,
                             timingWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(columnText(window, MeasureDock::ViewColumn), columnText(total),
                              timingWaitMs);
    // The panel as narrow as it lets itself be.
    auto* dock = window.child<QDockWidget>("dockMeasure");
    // Asking for a width of 0 makes the dock stop at its minimum, which the comparison below
    // confirms.
    window->resizeDocks({dock}, {0}, Qt::Horizontal);
    QCoreApplication::processEvents();
    QCOMPARE(dock->widget()->width(), dock->widget()->minimumWidth());
    for (const char* name : {"tblMeasure", "tblMeasureCursor"}) {
        auto* table = window.child<QTableWidget>(name);
        QCOMPARE(table->font().pointSize(), 12);
        // The text's room in a cell: the column less the style's margin on each side and the
        // grid line.
        const int margins =
            2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) + 1;
        for (int row = 0; row < table->rowCount(); ++row)
            for (int column = 0; column < table->columnCount(); ++column) {
                const QString text = table->item(row, column)->text();
                // Text width plus margins in pixels: with a style margin of 2 the margins are 2 ·
                // (2 + 1) + 1 = 7.
                const int needed = table->fontMetrics().horizontalAdvance(text) + margins;
                QVERIFY2(needed <= table->columnWidth(column),
                         qPrintable(QStringLiteral("%1 row %2 column %3: \"%4\" needs %5, has %6")
                                        .arg(QLatin1String(name))
                                        .arg(row)
                                        .arg(column)
                                        .arg(text)
                                        .arg(needed)
                                        .arg(table->columnWidth(column))));
            }
    }
}

void WindowMeasureTest::copiesTheSelectionAndTheWholeTable()
{
    WindowUnderTest window;
    window.action("actMeasure")->trigger();
    window->FormDropFiles({realWorldFile()});
    const Shown whole = coreShown(window, 0, 4000);
    // The period is one of the late values; copying earlier could catch the table half filled.
    QTRY_COMPARE_WITH_TIMEOUT(cell(window, Period, MeasureDock::TotalColumn), whole.cells[Period],
                              timingWaitMs);
    auto* table = window.child<QTableWidget>("tblMeasure");
    // Starts from an empty selection, so that exactly the three cells chosen below are copied.
    table->clearSelection();
    table->item(Minimum, 1)->setSelected(true);
    table->item(Maximum, 0)->setSelected(true);
    table->item(Maximum, 1)->setSelected(true);
    window.action("actMeasureCopy")->trigger();
    // Cells of a row are separated by tabs and each row ends with a break. The unselected cell
    // left of the first minimum leaves no empty field, so that line has no leading tab.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("-6000.00 mV\n1600.00 mV\t1600.00 mV\n"));

    window.action("actMeasureCopyAll")->trigger();
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    // 1 + 21 + 3 + 1 = 26 parts; the last is empty because the text ends with a break.
    QCOMPARE(lines.size(), 1 + RowCount + 3 + 1); // heading, values, cursor pair, final break
    QCOMPARE(lines[0], QStringLiteral("\tAnsicht\tGesamt\tKursoren"));
    QCOMPARE(lines[1], QString::fromUtf8("Minimum\t-6000.00 mV\t-6000.00 mV\t—"));
    // One argument fills both %1, since view and total are equal while nothing is zoomed.
    QCOMPARE(lines[1 + Frequency],
             QString::fromUtf8("Frequenz\t%1\t%1\t—").arg(whole.cells[Frequency]));
    QCOMPARE(lines[1 + Samples], QString::fromUtf8("Samples\t4000\t4000\t—"));
    QCOMPARE(lines[1 + RowCount], QString::fromUtf8("ΔT\t—"));
    // Index 21 + 4 = 25, the empty part after the final break.
    QCOMPARE(lines[RowCount + 4], QString());
}

void WindowMeasureTest::frequencyHasFourSignificantDigits_data()
{
    QTest::addColumn<double>("perTimeUnit");
    QTest::addColumn<int>("timeUnit");
    QTest::addColumn<QString>("shown");
    QTest::newRow("below 1 Hz") << 0.5531243 << wavedata::unitSeconds << "0.5531 Hz";
    // 0.5531243 per ms is 553.1243 Hz, hence one decimal for four digits.
    QTest::newRow("ms") << 0.5531243 << wavedata::unitMilliseconds << "553.1 Hz";
    // This is 999.99975 Hz, which four digits would round to 1000 Hz. The rounding has to come
    // before the choice of the unit.
    QTest::newRow("rounds up to kHz") << 0.99999975e-3 << wavedata::unitMicroseconds << "1.000 kHz";
    // 9.99996 kHz rounds up to a second digit before the point, so one decimal must go: "10.00",
    // not "10.000".
    QTest::newRow("rounds up in kHz") << 9.99996e-3 << wavedata::unitMicroseconds << "10.00 kHz";
    QTest::newRow("kHz") << 1 / 28.0 << wavedata::unitMicroseconds << "35.71 kHz";
    QTest::newRow("MHz") << 12.345678e-3 << wavedata::unitNanoseconds << "12.35 MHz";
    // MHz is the largest unit, so the number grows beyond 1000 instead.
    QTest::newRow("beyond MHz") << 2.5 << wavedata::unitNanoseconds << "2500 MHz";
    QTest::newRow("per sample") << 0.125 << wavedata::unitSamples << "0.1250 1/Sample";
    QTest::newRow("far beyond MHz") << 3e290 << wavedata::unitNanoseconds << "3.000e+293 MHz";
    // 3e300 per ns would be 3e309 Hz, more than a double can hold (about 1.8e308), so it shows "—"
    // rather than infinity.
    QTest::newRow("beyond any number of Hz") << 3e300 << wavedata::unitNanoseconds << "—";
}

// Huge values in exponent form: fixed notation would fill a cell with hundreds of digits.
void WindowMeasureTest::valuesKeepToACellsWidth_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ordinary") << 1234.5678 << "1234.57 mV";
    QTest::newRow("negative") << -12.5 << "-12.50 mV";
    // Nine digits before the point are still written out; together with the last row this places
    // the change to exponents between 999999999 and 3e9.
    QTest::newRow("just fixed") << 999999999.0 << "999999999.00 mV";
    QTest::newRow("huge") << 1.5e307 << "1.500e+307 mV";
    QTest::newRow("huge negative") << -3e9 << "-3.000e+09 mV";
}

void WindowMeasureTest::valuesKeepToACellsWidth()
{
    QFETCH(double, value);
    QFETCH(QString, shown);
    QCOMPARE(MeasureDock::valueText(value, wavedata::unitMillivolts), shown);
}

void WindowMeasureTest::frequencyHasFourSignificantDigits()
{
    QFETCH(double, perTimeUnit);
    QFETCH(int, timeUnit);
    QFETCH(QString, shown);
    QCOMPARE(MeasureDock::frequencyText(perTimeUnit, timeUnit), shown);
}

void WindowMeasureTest::closeButtonUnchecksTheAction()
{
    WindowUnderTest window;
    window.action("actMeasure")->trigger();
    auto* dock = window.child<QDockWidget>("dockMeasure");
    QVERIFY(dock->isVisible());
    // Closes the dock directly, past the action. The action has to follow, or its next trigger
    // would try to hide a panel that is already gone.
    dock->close();
    QVERIFY(!window.action("actMeasure")->isChecked());
    QVERIFY(dock->isHidden());
}

void WindowMeasureTest::visibilityIsStoredAndOldFilesLoad()
{
    QTemporaryDir folder;
    // Both windows below use this one store, so the second can know the first one's state only
    // through it.
    const SettingsStore store(folder.filePath(QStringLiteral("wavilo")), folder.path());
    // A file from before the panel existed.
    writeFile(QDir(folder.path()), QStringLiteral("wavilo.xml"),
              "<?xml version=\"1.0\"?><CONFIG><main Width=\"702\" Height=\"490\" "
              "WindowState=\"wsNormal\" Top=\"0\" Left=\"0\"><cbCopy Checked=\"False\"/>"
              "</main></CONFIG>");
    {
        // The block destroys the first window before the second is built. The dialogs are declared
        // first because the window keeps a pointer to them and must go before they do.
        FakeDialogs dialogs;
        Tmain window(QString(), &dialogs);
        window.setSettingsStore(store);
        window.restoreSettings();
        window.show();
        // The file has no entry for the panel, which must load as hidden.
        QVERIFY(window.findChild<QDockWidget*>(QStringLiteral("dockMeasure"))->isHidden());
        window.findChild<QAction*>(QStringLiteral("actMeasure"))->trigger();
        window.close();
    }
    FakeDialogs dialogs;
    Tmain window(QString(), &dialogs);
    window.setSettingsStore(store);
    window.restoreSettings();
    window.show();
    // Action and dock are both checked, since restoring only one would leave the menu and the
    // panel in disagreement.
    QVERIFY(window.findChild<QAction*>(QStringLiteral("actMeasure"))->isChecked());
    QVERIFY(!window.findChild<QDockWidget*>(QStringLiteral("dockMeasure"))->isHidden());
}

// Stands outside the unnamed namespace so that other sources can link to it, and returns a plain
// QObject so that they need not know the test class.
std::unique_ptr<QObject> makeWindowMeasureTest()
{
    return std::make_unique<WindowMeasureTest>();
}

#include "window_measure_test.moc"
