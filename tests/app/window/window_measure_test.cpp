// SPDX-License-Identifier: GPL-3.0-or-later
// The measurements panel: hidden at first, beside the chart when asked for, the values of
// the real record, the visible range following the zoom, the cursor pair, copying and the
// stored visibility.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "measure_dock.h"
#include "wave_chart.h"
#include "wavedata/units.h"
#include "window_test_support.h"

namespace {

constexpr int timingWaitMs = 3000;

QString cell(WindowUnderTest& window, int row, int column)
{
    return window.child<QTableWidget>("tblMeasure")->item(row, column)->text();
}

QString cursorCell(WindowUnderTest& window, int row)
{
    return window.child<QTableWidget>("tblMeasureCursor")->item(row, 0)->text();
}

// Rows of the values table.
enum
{
    Minimum,
    Maximum,
    PeakToPeak,
    Mean,
    Rms,
    AcRms,
    Frequency,
    Period,
    DutyCycle,
    RiseTime,
    FallTime,
    Samples
};

const QString undefined = QString::fromUtf8("—");

} // namespace

class WindowMeasureTest : public QObject
{
    Q_OBJECT

private slots:
    void hiddenAtFirstAndInTheViewMenu();
    void panelComesBesideTheChartAndGoesAgain();
    void realRecordShowsItsValues_data();
    void realRecordShowsItsValues();
    void zoomChangesTheVisibleColumnOnly();
    void flatLineLeavesTimingUndefined();
    void cursorPairFollowsTheCrossHair();
    void copiesTheSelectionAndTheWholeTable();
    void closeButtonUnchecksTheAction();
    void frequencyHasFourSignificantDigits_data();
    void frequencyHasFourSignificantDigits();
    void visibilityIsStoredAndOldFilesLoad();
};

void WindowMeasureTest::hiddenAtFirstAndInTheViewMenu()
{
    WindowUnderTest window;
    QStringList menus;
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
    QVERIFY(dock->isHidden());
    QCOMPARE(dock->windowTitle(), QStringLiteral("Messwerte"));
    const auto* table = window.child<QTableWidget>("tblMeasure");
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Ansicht"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Gesamt"));
    QCOMPARE(table->verticalHeaderItem(DutyCycle)->text(), QString::fromUtf8("Tastverhältnis"));
    QCOMPARE(table->rowCount(), 12);
}

void WindowMeasureTest::panelComesBesideTheChartAndGoesAgain()
{
    WindowUnderTest window;
    window->FormDropFiles({realWorldFile()});
    QCoreApplication::processEvents();
    const QSize windowSize = window->size();
    const QRect chart = window->chart()->geometry();
    const QRect central = window->centralWidget()->geometry();

    window.action("actMeasure")->trigger();
    QCoreApplication::processEvents();
    auto* dock = window.child<QDockWidget>("dockMeasure");
    QVERIFY(dock->isVisible());
    QVERIFY(dock->geometry().left() >= central.right());
    QCOMPARE(window->chart()->geometry(), chart);

    window.action("actMeasure")->trigger();
    QCoreApplication::processEvents();
    QVERIFY(dock->isHidden());
    QCOMPARE(window->size(), windowSize);
    QCOMPARE(window->centralWidget()->geometry(), central);
    QCOMPARE(window->chart()->geometry(), chart);
}

// The values numpy computed for the record (spinlab_WAVE1.measured.json), in its axes' units.
void WindowMeasureTest::realRecordShowsItsValues_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("shown");
    const std::pair<int, const char*> rows[] = {
        {Minimum, "-6000.00 mV"}, {Maximum, "1600.00 mV"}, {PeakToPeak, "7600.00 mV"},
        {Mean, "-183.30 mV"},     {Rms, "1434.20 mV"},     {AcRms, "1422.43 mV"},
        {Frequency, "0.5531 Hz"}, {Period, "1807.91 ms"},  {DutyCycle, "94.24 %"},
        {RiseTime, "582.74 ms"},  {FallTime, "351.61 ms"}, {Samples, "4000"},
    };
    for (const auto& [row, shown] : rows)
        QTest::addRow("%d", row) << row << QString::fromUtf8(shown);
}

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
    QTRY_COMPARE_WITH_TIMEOUT(cell(window, Period, MeasureDock::ViewColumn),
                              QStringLiteral("1807.91 ms"), timingWaitMs);
    // Samples 0 to 999 (8 ms apart): the level values at once, without waiting.
    window->chart()->xAxis->setRange(0.0, 999 * 8.0);
    QCOMPARE(cell(window, Samples, MeasureDock::ViewColumn), QStringLiteral("1000"));
    QCOMPARE(cell(window, Samples, MeasureDock::TotalColumn), QStringLiteral("4000"));
    QCOMPARE(cell(window, Minimum, MeasureDock::TotalColumn), QStringLiteral("-6000.00 mV"));
    QVERIFY(cell(window, Mean, MeasureDock::ViewColumn) !=
            cell(window, Mean, MeasureDock::TotalColumn));
    // The crossing-based ones once the zoom pauses.
    QTRY_VERIFY_WITH_TIMEOUT(cell(window, Period, MeasureDock::ViewColumn) !=
                                 QStringLiteral("1807.91 ms"),
                             timingWaitMs);
    QCOMPARE(cell(window, Period, MeasureDock::TotalColumn), QStringLiteral("1807.91 ms"));
    // A range between two samples holds none.
    window->chart()->xAxis->setRange(1.0, 2.0);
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
    for (int i = 0; i < 200; ++i)
        bytes += QByteArray::number(i) + ",120.00\n";
    const QString file = writeFile(QDir(folder.path()), QStringLiteral("flat.CSV"), bytes);
    WindowUnderTest window;
    window.action("actMeasure")->trigger();
    window->FormDropFiles({file});
    QTRY_COMPARE_WITH_TIMEOUT(cell(window, Mean, MeasureDock::TotalColumn),
                              QStringLiteral("120.00 mV"), timingWaitMs);
    QCOMPARE(cell(window, AcRms, MeasureDock::TotalColumn), QStringLiteral("0.00 mV"));
    QTest::qWait(2 * 150 + 50);
    for (int row : {Frequency, Period, DutyCycle, RiseTime, FallTime})
        for (int column : {0, 1})
            QCOMPARE(cell(window, row, column), undefined);
}

void WindowMeasureTest::cursorPairFollowsTheCrossHair()
{
    WindowUnderTest window;
    window.action("actMeasure")->trigger();
    window->FormDropFiles({windowDataFile(QStringLiteral("cursor_4us.CSV"))});
    for (int row : {0, 1, 2})
        QCOMPARE(cursorCell(window, row), undefined);
    window->CrossHairAfterMouseUp(3); // reference line at 12 µs
    window->CrossHairDraw(10);        // as the chart reports its crosshair at 40 µs
    QCOMPARE(window->chart()->crossHairIndex(), -1);
    // Only a crosshair the chart shows counts: draw it as a Shift press would.
    WaveChart* chart = window->chart();
    QCoreApplication::processEvents();
    chart->replot();
    const QPoint at(int(std::lround(chart->xAxis->coordToPixel(40.0))),
                    chart->axisRect()->center().y());
    QTest::mousePress(chart, Qt::LeftButton, Qt::ShiftModifier, at);
    QTest::mouseRelease(chart, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(chart->crossHairIndex(), 10);
    const auto& trace = window->displayState().trace;
    QCOMPARE(cursorCell(window, MeasureDock::DeltaTRow), QString::fromUtf8("28.00 µs"));
    QCOMPARE(cursorCell(window, MeasureDock::InverseDeltaTRow), QStringLiteral("35.71 kHz"));
    QCOMPARE(cursorCell(window, MeasureDock::DeltaURow),
             QString::number(trace[10].y - trace[3].y, 'f', 2) + QLatin1Char(' ') +
                 QString::fromStdString(wavedata::UnitText(window->displayState().voltUnit)));
}

void WindowMeasureTest::copiesTheSelectionAndTheWholeTable()
{
    WindowUnderTest window;
    window.action("actMeasure")->trigger();
    window->FormDropFiles({realWorldFile()});
    QTRY_COMPARE_WITH_TIMEOUT(cell(window, Period, MeasureDock::TotalColumn),
                              QStringLiteral("1807.91 ms"), timingWaitMs);
    auto* table = window.child<QTableWidget>("tblMeasure");
    table->clearSelection();
    table->item(Minimum, 1)->setSelected(true);
    table->item(Maximum, 0)->setSelected(true);
    table->item(Maximum, 1)->setSelected(true);
    window.action("actMeasureCopy")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("-6000.00 mV\n1600.00 mV\t1600.00 mV\n"));

    window.action("actMeasureCopyAll")->trigger();
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 1 + 12 + 3 + 1); // heading, values, cursor pair, final break
    QCOMPARE(lines[0], QStringLiteral("\tAnsicht\tGesamt"));
    QCOMPARE(lines[1], QStringLiteral("Minimum\t-6000.00 mV\t-6000.00 mV"));
    QCOMPARE(lines[7], QStringLiteral("Frequenz\t0.5531 Hz\t0.5531 Hz"));
    QCOMPARE(lines[12], QStringLiteral("Samples\t4000\t4000"));
    QCOMPARE(lines[13], QString::fromUtf8("ΔT\t—"));
    QCOMPARE(lines[16], QString());
}

void WindowMeasureTest::frequencyHasFourSignificantDigits_data()
{
    QTest::addColumn<double>("perTimeUnit");
    QTest::addColumn<int>("timeUnit");
    QTest::addColumn<QString>("shown");
    QTest::newRow("below 1 Hz") << 0.5531243 << wavedata::unitSeconds << "0.5531 Hz";
    QTest::newRow("ms") << 0.5531243 << wavedata::unitMilliseconds << "553.1 Hz";
    QTest::newRow("rounds up to kHz") << 0.99999975e-3 << wavedata::unitMicroseconds << "1.000 kHz";
    QTest::newRow("rounds up in kHz") << 9.99996e-3 << wavedata::unitMicroseconds << "10.00 kHz";
    QTest::newRow("kHz") << 1 / 28.0 << wavedata::unitMicroseconds << "35.71 kHz";
    QTest::newRow("MHz") << 12.345678e-3 << wavedata::unitNanoseconds << "12.35 MHz";
    QTest::newRow("beyond MHz") << 2.5 << wavedata::unitNanoseconds << "2500 MHz";
    QTest::newRow("per sample") << 0.125 << wavedata::unitSamples << "0.1250 1/samples";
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
    dock->close();
    QVERIFY(!window.action("actMeasure")->isChecked());
    QVERIFY(dock->isHidden());
}

void WindowMeasureTest::visibilityIsStoredAndOldFilesLoad()
{
    QTemporaryDir folder;
    const SettingsStore store(folder.filePath(QStringLiteral("wavilo")), folder.path());
    // A file from before the panel existed.
    writeFile(QDir(folder.path()), QStringLiteral("wavilo.xml"),
              "<?xml version=\"1.0\"?><CONFIG><main Width=\"702\" Height=\"490\" "
              "WindowState=\"wsNormal\" Top=\"0\" Left=\"0\"><cbCopy Checked=\"False\"/>"
              "</main></CONFIG>");
    {
        FakeDialogs dialogs;
        Tmain window(QString(), &dialogs);
        window.setSettingsStore(store);
        window.restoreSettings();
        window.show();
        QVERIFY(window.findChild<QDockWidget*>(QStringLiteral("dockMeasure"))->isHidden());
        window.findChild<QAction*>(QStringLiteral("actMeasure"))->trigger();
        window.close();
    }
    FakeDialogs dialogs;
    Tmain window(QString(), &dialogs);
    window.setSettingsStore(store);
    window.restoreSettings();
    window.show();
    QVERIFY(window.findChild<QAction*>(QStringLiteral("actMeasure"))->isChecked());
    QVERIFY(!window.findChild<QDockWidget*>(QStringLiteral("dockMeasure"))->isHidden());
}

std::unique_ptr<QObject> makeWindowMeasureTest()
{
    return std::make_unique<WindowMeasureTest>();
}

#include "window_measure_test.moc"
