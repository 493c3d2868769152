// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum below the chart and the data export, on the real window.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QSplitter>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

#include "settings_store.h"
#include "spectrum_view.h"
#include "wave_chart.h"
#include "window_test_support.h"

namespace {

// 1 kHz, 1 V peak (0.707 V RMS, -3.01 dBV), 4000 samples 4 µs apart: 250 kS/s.
QByteArray sineFile(double frequency = 1000.0, int samples = 4000)
{
    // The readouts in the header are fixed text; `frequency` and `samples` change just the rows
    // below it. At 1 kHz a period takes 250 samples, so the default 4000 samples hold exactly 16
    // periods and the tone falls on a bin. The values are in mV with two decimals.
    QByteArray bytes = "Channel   :,CH1\r\nFrequency :,F=1.000KHz\r\nPeriod    :,T=1.000ms\r\n"
                       "PK-PK     :,Vpp=2.000V\r\nAverage   :,V=0.000mV\r\n"
                       "Vertical pos :,0.00mV\r\nProbe attenuation :,1X\r\n"
                       "Voltage per ADC value:,1.00mV\r\nTime interval :,4.00uS\r\n\r\n"
                       "index,CH1_Voltage(mV)\r\n";
    for (int i = 0; i < samples; ++i)
        bytes += QByteArray::number(i) + ',' +
                 QByteArray::number(1000.0 * std::sin(2 * std::numbers::pi * frequency * 4e-6 * i),
                                    'f', 2) +
                 "\r\n";
    return bytes;
}

// Delivers the wheel event before it returns. One step is 120 units, the usual notch of a mouse
// wheel. Negative steps turn toward the user, which zooms in here; positive ones zoom out.
void sendWheel(QWidget* widget, QPoint pos, int steps)
{
    QWheelEvent wheel(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(),
                      QPoint(0, 120 * steps), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QCoreApplication::sendEvent(widget, &wheel);
}

// The strongest bin above 0 Hz of the Hann-windowed samples, by the transform's definition.
std::size_t strongestBin(const wavedata::Trace& trace)
{
    // Computed directly in n * n / 2 steps, about 8 million for 4000 samples, so that the result
    // does not depend on the transform being tested. Use it for short records. With fewer than two
    // samples the loop does not run and the result is 0.
    const std::size_t n = trace.size();
    std::vector<double> windowed(n);
    for (std::size_t i = 0; i < n; ++i)
        windowed[i] =
            trace[i].y * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n)));
    std::size_t strongest = 0;
    // Below any magnitude, so bin 1 is taken even if every sum is zero. Of equal bins the lowest
    // wins, since the comparison asks for more.
    double most = -1.0;
    for (std::size_t k = 1; k <= n / 2; ++k) {
        std::complex<double> sum = 0.0;
        // k * i is reduced modulo n before it becomes an angle. Whole turns change nothing in the
        // result, but large angles would cost precision.
        for (std::size_t i = 0; i < n; ++i)
            sum += windowed[i] *
                   std::polar(1.0, -2 * std::numbers::pi * double(k * i % n) / double(n));
        if (std::abs(sum) > most) {
            most = std::abs(sum);
            strongest = k;
        }
    }
    return strongest;
}

// Where `frequency` lies across the plot, 0 at its left edge and 1 at its right.
double acrossThePlot(const SpectrumView& view, double frequency)
{
    // Uses the axis's own conversion to pixels, so the same call measures a linear and a
    // logarithmic axis.
    const QRect plot = view.axisRect()->rect();
    return (view.xAxis->coordToPixel(frequency) - plot.left()) / plot.width();
}

// Reads an exported file as lines. A file that cannot be opened gives an empty list.
QStringList linesOf(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    // Opened without QIODevice::Text, so line ends arrive as they were written. A carriage return
    // gives a single line that matches no expected header, and the calling test then fails with
    // that text.
    const QByteArray bytes = in.readAll();
    if (bytes.contains('\r'))
        return {QStringLiteral("CR found")};
    // The line break that ends the file leaves an empty piece behind, which is dropped. An empty
    // line anywhere else is kept and counts as a row.
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// Most tests load a waveform with a known tone into a fresh window, switch the spectrum on and
// check the numbers it reports. The two tests of stored settings build Tmain directly and pass one
// settings file from window to window.
class WindowSpectrumTest : public QObject
{
    Q_OBJECT

private slots:
    void offAtFirstStartAndTheChartKeepsItsPlace();
    void viewMenuSitsBetweenFileAndInfo();
    void spectrumShowsThePeakOfTheSine();
    void spectrumFollowsTheZoomAfterAPause();
    void longRecordsSpectrumComesLaterAndOnlyTheNewestShows();
    void readoutSaysWhenTheSpectrumIsAveraged();
    void windowChoiceChangesTheLevelsNotThePeak();
    void wheelZoomsTheFrequenciesWithinTheSpectrum();
    void crossHairReadsFrequencyAndLevel();
    void hiddenWithTheChartInImageMode();
    void stateIsStoredAndOldFilesLoadWithItOff();
    void logAxisShowsTheRealRecordsFundamentalWellInside();
    void logAxisZoomsAndPansWithinTheSpectrum();
    void logAxisOfTinyRecords_data();
    void logAxisOfTinyRecords();
    void logAxisIsStoredAndOldFilesLoadLinear();
    void exportAsksOnlyWhenZoomed_data();
    void exportAsksOnlyWhenZoomed();
    void exportCancelledWritesNothing();
    void exportRefusesTheWaveformFileItself();

private:
    // Writes the file again on each call, under the same name, so loading it a second time in one
    // test is a new load of equal contents.
    QString sine(WindowUnderTest& window)
    {
        Q_UNUSED(window);
        return writeFile(QDir(m_folder.path()), QStringLiteral("SINE.CSV"), sineFile());
    }
    // One folder for the whole run, not one per test: files of the same name are overwritten, and
    // a test that depends on a file not being there has to remove it first.
    QTemporaryDir m_folder;
};

void WindowSpectrumTest::offAtFirstStartAndTheChartKeepsItsPlace()
{
    WindowUnderTest window;
    window->FormDropFiles({sine(window)});
    QCoreApplication::processEvents();
    QVERIFY(!window.action("actSpectrum")->isChecked());
    QVERIFY(!window.child("SpectrumPanel")->isVisible());
    // The chart fills the picture area, as without a spectrum.
    QCOMPARE(window.child("Chart")->size(), window.child("Pic")->size());
    // While the spectrum is off, loading a file leaves the view without levels.
    QVERIFY(window->spectrumChart()->spectrum().levels.empty());
}

void WindowSpectrumTest::viewMenuSitsBetweenFileAndInfo()
{
    WindowUnderTest window;
    QStringList menus;
    // Each entry of the menu bar must carry a menu, since its object name is read without a check
    // for null.
    for (const QAction* action : window->menuBar()->actions())
        menus.append(action->menu()->objectName());
    QCOMPARE(menus, QStringList({"mnFile", "mnView", "mnInfo"}));
    auto* view = window.child<QMenu>("mnView");
    QCOMPARE(view->title(), QStringLiteral("&Ansicht"));
    QVERIFY(view->actions().contains(window.action("actSpectrum")));
    QCOMPARE(view->actions().last(), window.action("actSpectrum"));
    QCOMPARE(window.action("actSpectrum")->text(), QStringLiteral("&Spektrum"));
    QCOMPARE(window.action("actSpectrum")->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    QVERIFY(window.action("actSpectrum")->isCheckable());
    QCOMPARE(window.action("actExportData")->text(), QStringLiteral("&Daten exportieren..."));
    QCOMPARE(window.action("actExportData")->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
}

// The numbers follow from the file: 4000 samples give 4000 / 2 + 1 = 2001 levels from 0 Hz to half
// the sampling rate, and 250 kS/s over 4000 samples is 62.5 Hz a bin. The tone is 16 bins up, and
// 20 * log10(0.7071) is -3.01 dBV. The event loop does not run after the trigger, so a record this
// short must have its spectrum at once.
void WindowSpectrumTest::spectrumShowsThePeakOfTheSine()
{
    WindowUnderTest window;
    window->FormDropFiles({sine(window)});
    window.action("actSpectrum")->trigger();
    QVERIFY(window.child("SpectrumPanel")->isVisible());
    const wavedata::Spectrum& spectrum = window->spectrumChart()->spectrum();
    QCOMPARE(spectrum.levels.size(), std::size_t(2001));
    QCOMPARE(spectrum.binWidth, 62.5);
    QVERIFY(spectrum.hasPeak);
    QVERIFY(std::abs(spectrum.peakFrequency - 1000.0) < 1.0);
    QVERIFY(std::abs(spectrum.peakLevel - (-3.01)) < 0.1);
    QCOMPARE(window.labelText("lblSpectrumCursor"),
             QStringLiteral("Maximum: 1.000 kHz, -3.01 dBV"));
    // Below the chart, which still shows in full width.
    QVERIFY(window.child("SpectrumPanel")->y() > window.child("Chart")->y());
    QCOMPARE(window.child("SpectrumPanel")->width(), window.child("Chart")->width());
}

void WindowSpectrumTest::spectrumFollowsTheZoomAfterAPause()
{
    WindowUnderTest window;
    window->FormDropFiles({sine(window)});
    window.action("actSpectrum")->trigger();
    WaveChart* chart = window->chart();
    // Lets the layout settle and draws the chart once, so that axisRect() gives the place where
    // the wheel event has to land. Other tests prepare their mouse positions in the same way.
    QCoreApplication::processEvents();
    chart->replot();
    sendWheel(chart, chart->axisRect()->center(), -4);
    sendWheel(chart, chart->axisRect()->center(), -4);
    // Not at once: the wheel may turn on.
    QCOMPARE(window->spectrumChart()->spectrum().levels.size(), std::size_t(2001));
    const QCPRange range = chart->xAxis->range();
    // Samples lie at multiples of 4 us, so those inside the range run from the first multiple at
    // or after its start to the last at or before its end. From 4001 to 8001 us, that is samples
    // 1001 to 2000: 1000 of them, which give 501 levels.
    const std::size_t visible =
        std::size_t(std::floor(range.upper / 4.0)) - std::size_t(std::ceil(range.lower / 4.0)) + 1;
    QTRY_COMPARE(window->spectrumChart()->spectrum().levels.size(), visible / 2 + 1);
    // The tolerance is wider than for the full view: fewer samples make wider bins, and the tone
    // need not lie on one of them any more.
    QVERIFY(std::abs(window->spectrumChart()->spectrum().peakFrequency - 1000.0) < 5.0);

    // A full view again follows too.
    chart->zoomFullExtent();
    QTRY_COMPARE(window->spectrumChart()->spectrum().levels.size(), std::size_t(2001));
}

// A long record's transform runs beside the window; a trace loaded meanwhile wins, also
// when its own spectrum, of a short record, is shown at once.
void WindowSpectrumTest::longRecordsSpectrumComesLaterAndOnlyTheNewestShows()
{
    constexpr int longSamples = 200000;
    const QDir folder(m_folder.path());
    const QString longer =
        writeFile(folder, QStringLiteral("LONG.CSV"), sineFile(1000.0, longSamples));
    const QString shorter = writeFile(folder, QStringLiteral("SHORT.CSV"), sineFile(2000.0));
    WindowUnderTest window;
    window.action("actSpectrum")->trigger();
    // These ask the view again on each call, as the polling below needs; a value read once would
    // never change.
    const auto peak = [&] { return window->spectrumChart()->spectrum().peakFrequency; };
    const auto bins = [&] { return window->spectrumChart()->spectrum().levels.size(); };

    window->FormDropFiles({longer});
    // Called directly, so the transform starts now and not after the pause that follows a change.
    window->updateSpectrum();
    // Its result comes through the event loop, which has not run since.
    QCOMPARE(bins(), std::size_t(0));
    QTRY_COMPARE(bins(), std::size_t(longSamples / 2 + 1));
    QVERIFY(std::abs(peak() - 1000.0) < 5.0);

    // Starts the long transform once more. The short file is then loaded while that result is
    // still outstanding.
    window->updateSpectrum();
    window->FormDropFiles({shorter});
    window->updateSpectrum();
    QCOMPARE(bins(), std::size_t(2001));
    // Lets the long transform finish, and the next line delivers what it posted. Without both, the
    // test could end before the outdated result had a chance to replace the short record's
    // spectrum.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(bins(), std::size_t(2001));
    QVERIFY(std::abs(peak() - 2000.0) < 5.0);
}

// A record longer than one transform is averaged over segments, and the readout says over
// how many of how many points, for the peak and under the crosshair; a short record's readout
// says nothing of it.
void WindowSpectrumTest::readoutSaysWhenTheSpectrumIsAveraged()
{
    constexpr std::size_t segmentLength = std::size_t{1} << 20;
    constexpr std::size_t samples = segmentLength + 5000;
    // The fewest segments whose starts, spread evenly over the record, leave neighbours
    // overlapping by at least half a segment: (samples - length) / (s - 1) <= length / 2.
    constexpr std::size_t segments =
        1 + (samples - segmentLength + segmentLength / 2 - 1) / (segmentLength / 2);
    static_assert(segments == 2);
    const QDir folder(m_folder.path());
    const QString averaged =
        writeFile(folder, QStringLiteral("AVERAGED.CSV"), sineFile(1000.0, int(samples)));
    WindowUnderTest window;
    window.action("actSpectrum")->trigger();
    SpectrumView* view = window->spectrumChart();
    window->FormDropFiles({averaged});
    QCOMPARE(window->displayState().trace.size(), samples);
    // The generous limit is for a transform of two segments of more than a million points each,
    // computed beside the window.
    QTRY_COMPARE_WITH_TIMEOUT(view->spectrum().segments, segments, 30000);
    const QString said = QStringLiteral("gemittelt über %1 Abschnitte zu %2 Punkten")
                             .arg(segments)
                             .arg(segmentLength);
    const QString peak = window.labelText("lblSpectrumCursor");
    // The averaging note is added to the usual text, which must still stand unchanged in front.
    // The crosshair's text below is held to the same.
    QVERIFY2(peak.startsWith(view->peakText()) && peak.contains(said), qPrintable(peak));

    QCoreApplication::processEvents();
    view->replot();
    const QPoint at = view->axisRect()->center();
    // A move without a button held, which places the crosshair instead of dragging the axis.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QVERIFY(view->crossHairBin() >= 0);
    const QString cursor = window.labelText("lblSpectrumCursor");
    QVERIFY2(cursor.startsWith(view->readoutFor(view->crossHairBin())) && cursor.contains(said),
             qPrintable(cursor));

    // A short record after the averaged one: the note has to go again, not stay from the spectrum
    // before.
    window->FormDropFiles({sine(window)});
    QTRY_COMPARE(view->spectrum().segments, std::size_t(1));
    QVERIFY(!window.labelText("lblSpectrumCursor").contains(QStringLiteral("gemittelt")));
}

void WindowSpectrumTest::wheelZoomsTheFrequenciesWithinTheSpectrum()
{
    WindowUnderTest window;
    window->FormDropFiles({sine(window)});
    window.action("actSpectrum")->trigger();
    SpectrumView* view = window->spectrumChart();
    QCoreApplication::processEvents();
    view->replot();
    // The whole spectrum's range, the bound for the wheel and the drags below. QCPRange compares
    // both ends exactly, so coming back to it means landing on these very limits and not near
    // them.
    const QCPRange all = view->xAxis->range();
    QCOMPARE(all, QCPRange(0.0, 125.0)); // kHz, up to half the sampling rate
    const double level = view->yAxis->range().size();

    // In (toward the user, as in the chart) at the 1 kHz tone, which all of the spectrum shows two
    // pixels from the axis.
    const QPoint tone(int(view->xAxis->coordToPixel(1.0)), view->axisRect()->center().y());
    // Eight steps in at the tone. The tone lies 1/125 of the width from the left edge, so a zoom
    // around it would soon reach below 0 Hz if the range were not held at the end.
    sendWheel(view, tone, -8);
    const QCPRange in = view->xAxis->range();
    QVERIFY(in.size() < all.size() / 2);
    QVERIFY(in.lower >= 0.0 && in.contains(1.0));
    QCOMPARE(view->yAxis->range().size(), level); // the levels keep their scale

    // A new spectrum of the same record (another window) keeps the zoom.
    window.child<QComboBox>("cbSpectrumWindow")->setCurrentIndex(1);
    QCOMPARE(view->xAxis->range(), in);

    // Out as far as it goes, and a drag beyond the end: never past the spectrum.
    sendWheel(view, tone, 40);
    QCOMPARE(view->xAxis->range(), all);
    sendWheel(view, tone, -8);
    const QPoint middle = view->axisRect()->center();
    // Dragging to the right by the view's full width pulls lower frequencies in, and the range has
    // to stop at 0 Hz.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseMove(view, middle + QPoint(view->width(), 0));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, middle + QPoint(view->width(), 0));
    QCOMPARE(view->xAxis->range().lower, 0.0);

    // A double click shows all again; so does a new file.
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, middle);
    QCOMPARE(view->xAxis->range(), all);
    sendWheel(view, tone, -8);
    window->FormDropFiles({sine(window)});
    // Polled, so the spectrum of the new file may also arrive after the load.
    QTRY_COMPARE(view->xAxis->range(), all);
}

void WindowSpectrumTest::windowChoiceChangesTheLevelsNotThePeak()
{
    WindowUnderTest window;
    window->FormDropFiles({sine(window)});
    window.action("actSpectrum")->trigger();
    auto* choice = window.child<QComboBox>("cbSpectrumWindow");
    QCOMPARE(choice->count(), 3);
    QCOMPARE(choice->currentText(), QStringLiteral("Hann"));
    // A copy, because the view's own spectrum is replaced with the next choice.
    const std::vector<double> hann = window->spectrumChart()->spectrum().levels;
    // Index 0 is Hann, the starting choice. The others spread the tone differently over its
    // neighbouring bins, so the levels change, while the peak is still reported as 1 kHz at -3.01
    // dBV.
    for (int index : {1, 2}) {
        choice->setCurrentIndex(index);
        const wavedata::Spectrum& spectrum = window->spectrumChart()->spectrum();
        QVERIFY(spectrum.levels != hann);
        QVERIFY(std::abs(spectrum.peakFrequency - 1000.0) < 1.0);
        QVERIFY(std::abs(spectrum.peakLevel - (-3.01)) < 0.1);
    }
}

void WindowSpectrumTest::crossHairReadsFrequencyAndLevel()
{
    WindowUnderTest window;
    window->FormDropFiles({sine(window)});
    window.action("actSpectrum")->trigger();
    SpectrumView* view = window->spectrumChart();
    QCoreApplication::processEvents();
    view->replot();
    // Rounded to the nearest pixel. The plot packs 2000 bins into its width, so the pixel can
    // stand for a neighbour of bin 16, and the check allows 3 bins either way.
    const QPoint at(int(std::lround(view->xAxis->coordToPixel(1.0))),
                    view->axisRect()->center().y());
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    // 1 kHz / 62.5 Hz is bin 16; a pixel spans several bins.
    const int bin = view->crossHairBin();
    QVERIFY2(std::abs(bin - 16) <= 3, qPrintable(QString::number(bin)));
    QCOMPARE(window.labelText("lblSpectrumCursor"), view->readoutFor(bin));
    QCOMPARE(
        view->readoutFor(16),
        QStringLiteral("f = 1.000 kHz   L = %1 dBV").arg(view->spectrum().levels[16], 0, 'f', 2));
    // Leaving the view removes the crosshair, which -1 stands for, and the label returns to the
    // peak.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view, &leave);
    QCOMPARE(view->crossHairBin(), -1);
    QCOMPARE(window.labelText("lblSpectrumCursor"), view->peakText());
}

// A screen capture hides the splitter that holds chart and spectrum, but does not switch the
// spectrum off: the next waveform brings the panel back with no further click. The last trigger
// then hides the panel alone.
void WindowSpectrumTest::hiddenWithTheChartInImageMode()
{
    WindowUnderTest window;
    window->FormDropFiles({sine(window)});
    window.action("actSpectrum")->trigger();
    const QString capture =
        writeCapture(QDir(m_folder.path()), QStringLiteral("SHOT.BMP"), QSize(40, 30));
    window->FormDropFiles({capture});
    QVERIFY(!window.child("ChartSplitter")->isVisible());
    QVERIFY(window.child("Image")->isVisible());
    window->FormDropFiles({sine(window)});
    QVERIFY(window.child("SpectrumPanel")->isVisible());
    window.action("actSpectrum")->trigger();
    QVERIFY(!window.child("SpectrumPanel")->isVisible());
    QVERIFY(window.child("Chart")->isVisible());
}

void WindowSpectrumTest::stateIsStoredAndOldFilesLoadWithItOff()
{
    QTemporaryDir folder;
    // The store gets a folder of its own, so the first window starts without a stored file from
    // another test.
    const SettingsStore store(folder.filePath(QStringLiteral("wavilo")), folder.path());
    {
        // Each window lives in its own block and is gone before the next is built, so the state
        // can reach the next one through the file alone.
        Tmain window;
        window.setSettingsStore(store);
        window.restoreSettings();
        window.findChild<QAction*>(QStringLiteral("actSpectrum"))->setChecked(true);
        window.storeSettings();
    }
    QFile file(store.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The written text itself is checked, since files already stored have to stay readable.
    QVERIFY2(written.contains("<actSpectrum Checked=\"True\"/>"), written.constData());
    file.close();
    {
        Tmain window;
        window.setSettingsStore(store);
        window.restoreSettings();
        QVERIFY(window.findChild<QAction*>(QStringLiteral("actSpectrum"))->isChecked());
    }
    // A file of an earlier version, without the property.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<?xml version=\"1.0\"?><CONFIG><main Width=\"800\" Height=\"500\">"
               "<cbCopy Checked=\"False\"/></main></CONFIG>");
    file.close();
    Tmain window;
    window.setSettingsStore(store);
    window.restoreSettings();
    QVERIFY(!window.findChild<QAction*>(QStringLiteral("actSpectrum"))->isChecked());
    // The width comes from the file, which shows that it was read. Without this check, a file
    // rejected as a whole would also leave the spectrum off.
    QCOMPARE(window.width(), 800);
}

// The real record: 4000 samples 8 ms apart, bins 1/32 s apart up to 62.5 Hz, its fundamental
// near 0.35 Hz.
void WindowSpectrumTest::logAxisShowsTheRealRecordsFundamentalWellInside()
{
    // Ticks are written with "." under any locale.
    const QLocale before;
    // German writes a decimal comma, so a tick label formatted by the default locale would read
    // "0,05" and fail the comparison below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // A failing QVERIFY returns from the function at once; the guard puts the former locale back
    // on that way out too, so that later tests are not affected.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    WindowUnderTest window;
    window->FormDropFiles({realWorldFile()});
    window.action("actSpectrum")->trigger();
    SpectrumView* view = window->spectrumChart();
    auto* logAxis = window.child<QCheckBox>("cbSpectrumLog");
    QVERIFY(logAxis->isVisible());
    QCOMPARE(logAxis->text(), QStringLiteral("Log. Frequenzachse"));
    QVERIFY(!logAxis->isChecked());
    QCoreApplication::processEvents();
    view->replot();

    const wavedata::Trace& trace = window->displayState().trace;
    QCOMPARE(trace.size(), std::size_t(4000));
    const double binWidth = 1.0 / (4000 * 0.008);
    // The tolerance of 0.02 Hz admits one bin: bin 11 lies at 11/32 = 0.344 Hz, while bins 10 and
    // 12 are already outside.
    const double fundamental = double(strongestBin(trace)) * binWidth;
    QVERIFY2(std::abs(fundamental - 0.35) < 0.02, qPrintable(QString::number(fundamental)));
    QCOMPARE(view->xAxis->scaleType(), QCPAxis::stLinear);
    QCOMPARE(view->xAxis->range(), QCPRange(0.0, 62.5));
    // On the linear axis the fundamental sits at 0.344 / 62.5, about half a percent of the width
    // from the left edge.
    QVERIFY(acrossThePlot(*view, fundamental) < 0.01);

    QTest::mouseClick(logAxis, Qt::LeftButton);
    QVERIFY(logAxis->isChecked());
    view->replot();
    QCOMPARE(view->xAxis->scaleType(), QCPAxis::stLogarithmic);
    // The low end is now the first bin, 0.03125 Hz, since a logarithmic axis has no place for 0.
    QCOMPARE(view->xAxis->range(), QCPRange(binWidth, 62.5));
    const double where = acrossThePlot(*view, fundamental);
    // From bin 1 to bin 2000 on a logarithmic scale, bin 11 lies at log(11) / log(2000), about
    // 0.32 of the width.
    QVERIFY2(where > 0.2 && where < 0.8, qPrintable(QString::number(where)));
    QVERIFY(std::abs(view->spectrum().peakFrequency - fundamental) < binWidth);

    // Ticks at 1, 2 and 5 of each decade, as far as they fall between 0.03125 and 62.5 Hz.
    QCOMPARE(view->xAxis->tickVector(),
             QVector<double>({0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50}));
    QCOMPARE(view->xAxis->tickVectorLabels(),
             QVector<QString>({"0.05", "0.1", "0.2", "0.5", "1", "2", "5", "10", "20", "50"}));

    // The 0 Hz bin, which the axis cannot place, is not drawn; the plot's left edge is the
    // first bin beside it.
    bool found = false;
    QCOMPARE(view->plottable(0)->getKeyRange(found), QCPRange(binWidth, 62.5));
    const QPoint left(view->axisRect()->left(), view->axisRect()->center().y());
    // At the left edge the crosshair must take bin 1 and not bin 0, and the readout shows 0.03125
    // Hz with three decimals.
    QMouseEvent move(QEvent::MouseMove, QPointF(left), QPointF(view->mapToGlobal(left)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QCOMPARE(view->crossHairBin(), 1);
    QVERIFY(window.labelText("lblSpectrumCursor").startsWith(QStringLiteral("f = 0.031 Hz")));

    // Back to linear: all of it from 0 Hz, the crosshair gone with the old scale.
    QTest::mouseClick(logAxis, Qt::LeftButton);
    QCOMPARE(view->xAxis->scaleType(), QCPAxis::stLinear);
    QCOMPARE(view->xAxis->range(), QCPRange(0.0, 62.5));
    QCOMPARE(view->crossHairBin(), -1);
    QCOMPARE(window.labelText("lblSpectrumCursor"), view->peakText());
    QCOMPARE(view->plottable(0)->getKeyRange(found), QCPRange(0.0, 62.5));
}

void WindowSpectrumTest::logAxisZoomsAndPansWithinTheSpectrum()
{
    WindowUnderTest window;
    window->FormDropFiles({realWorldFile()});
    window.action("actSpectrum")->trigger();
    window.child<QCheckBox>("cbSpectrumLog")->setChecked(true);
    SpectrumView* view = window->spectrumChart();
    QCoreApplication::processEvents();
    view->replot();
    const QCPRange all = view->xAxis->range();
    const QPoint tone(int(view->xAxis->coordToPixel(0.35)), view->axisRect()->center().y());
    sendWheel(view, tone, -8);
    const QCPRange in = view->xAxis->range();
    // On this axis the zoom is the ratio of the ends, not their difference: a drag multiplies both
    // by the same factor and so leaves the ratio as it was.
    QVERIFY(in.upper / in.lower < all.upper / all.lower / 2);
    QVERIFY(in.contains(0.35));

    // A drag beyond the low end stops at the first bin, keeping the zoom's ratio.
    const QPoint middle = view->axisRect()->center();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseMove(view, middle + QPoint(view->width(), 0));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, middle + QPoint(view->width(), 0));
    QCOMPARE(view->xAxis->range().lower, all.lower);
    // A relative tolerance, because the ratio comes from two rounded ends. If stopping at the
    // limit cut off one end alone, the ratio would change and the drag would act as a zoom.
    QVERIFY(std::abs(view->xAxis->range().upper / view->xAxis->range().lower -
                     in.upper / in.lower) < 1e-9 * in.upper / in.lower);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseMove(view, middle - QPoint(view->width(), 0));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, middle - QPoint(view->width(), 0));
    QCOMPARE(view->xAxis->range().upper, all.upper);

    // Out as far as it goes: all of it, never 0 Hz.
    sendWheel(view, tone, 40);
    QCOMPARE(view->xAxis->range(), all);
}

// A record of n samples has n / 2 bins beside 0 Hz, rounded down, so two and three samples both
// leave one. A single sample gives no spectrum at all.
void WindowSpectrumTest::logAxisOfTinyRecords_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<std::size_t>("drawn"); // bins beside 0 Hz
    QTest::newRow("one sample: no spectrum") << 1 << std::size_t(0);
    QTest::newRow("two samples: 0 Hz and the highest bin") << 2 << std::size_t(1);
    QTest::newRow("three samples") << 3 << std::size_t(1);
    QTest::newRow("four samples") << 4 << std::size_t(2);
}

// Too few bins for a decade still give an axis above 0 Hz, and a wheel or drag keeps it there.
void WindowSpectrumTest::logAxisOfTinyRecords()
{
    QFETCH(int, samples);
    QFETCH(std::size_t, drawn);
    WindowUnderTest window;
    window.action("actSpectrum")->trigger();
    // Set before any file is loaded, so the logarithmic axis must cope with an empty spectrum
    // first.
    window.child<QCheckBox>("cbSpectrumLog")->setChecked(true);
    window->FormDropFiles(
        {writeFile(QDir(m_folder.path()), QStringLiteral("TINY.CSV"), sineFile(1000.0, samples))});
    window->updateSpectrum();
    SpectrumView* view = window->spectrumChart();
    QCoreApplication::processEvents();
    view->replot();
    const std::size_t bins = view->spectrum().levels.size();
    // The test for zero keeps the unsigned subtraction from wrapping around when there are no
    // levels.
    QCOMPARE(bins > 0 ? bins - 1 : 0, drawn);
    const QCPRange all = view->xAxis->range();
    if (drawn > 0) {
        bool found = false;
        // With a single bin both ends of this range are the same frequency. The axis still needs a
        // width around it, which the check for upper > lower below covers.
        const QCPRange keys = view->plottable(0)->getKeyRange(found);
        QVERIFY(found && keys.lower > 0.0);
        QVERIFY(all.contains(keys.lower) && all.contains(keys.upper));
    }
    // In first, then out by far more. The range has to stay within the full one after both, and
    // after the last it must equal it, as the final line checks.
    for (int steps : {-8, 40}) {
        sendWheel(view, view->axisRect()->center(), steps);
        const QCPRange range = view->xAxis->range();
        QVERIFY2(range.lower >= all.lower && range.upper <= all.upper && range.upper > range.lower,
                 qPrintable(QStringLiteral("%1 .. %2").arg(range.lower).arg(range.upper)));
    }
    QVERIFY(all.lower > 0.0);
    QCOMPARE(view->xAxis->range(), all);
}

void WindowSpectrumTest::logAxisIsStoredAndOldFilesLoadLinear()
{
    QTemporaryDir folder;
    const SettingsStore store(folder.filePath(QStringLiteral("wavilo")), folder.path());
    // Looks the box up in the window passed in, because each block below has a window of its own.
    const auto logAxis = [](const Tmain& window) {
        return window.findChild<QCheckBox*>(QStringLiteral("cbSpectrumLog"));
    };
    {
        Tmain window;
        window.setSettingsStore(store);
        window.restoreSettings();
        QVERIFY(!logAxis(window)->isChecked());
        logAxis(window)->setChecked(true);
        window.storeSettings();
    }
    QFile file(store.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY2(written.contains("<cbSpectrumLog Checked=\"True\"/>"), written.constData());
    file.close();
    {
        Tmain window;
        window.setSettingsStore(store);
        window.restoreSettings();
        QVERIFY(logAxis(window)->isChecked());
        // The restored tick must have reached the view as well. No file is loaded here, so the
        // axis has to switch without a spectrum.
        QVERIFY(window.spectrumChart()->logFrequency());
        QCOMPARE(window.spectrumChart()->xAxis->scaleType(), QCPAxis::stLogarithmic);
    }
    // A file of an earlier version, without the property.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<?xml version=\"1.0\"?><CONFIG><main Width=\"800\" Height=\"500\">"
               "<actSpectrum Checked=\"True\"/></main></CONFIG>");
    file.close();
    Tmain window;
    window.setSettingsStore(store);
    window.restoreSettings();
    // This entry is in the file, so finding it set shows that the file was read and that the
    // linear axis is not just the result of a failed load.
    QVERIFY(window.findChild<QAction*>(QStringLiteral("actSpectrum"))->isChecked());
    QVERIFY(!logAxis(window)->isChecked());
    QCOMPARE(window.spectrumChart()->xAxis->scaleType(), QCPAxis::stLinear);
}

void WindowSpectrumTest::exportAsksOnlyWhenZoomed_data()
{
    QTest::addColumn<bool>("zoom");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("visibleOnly");
    // The answer -1 means cancelled. If the full view did ask, the export would stop and the check
    // for one save dialog would fail as well.
    QTest::newRow("full view: no question") << false << -1 << false;
    QTest::newRow("zoomed, all samples") << true << 0 << false;
    QTest::newRow("zoomed, visible range") << true << 1 << true;
}

void WindowSpectrumTest::exportAsksOnlyWhenZoomed()
{
    QFETCH(bool, zoom);
    QFETCH(int, answer);
    QFETCH(bool, visibleOnly);
    WindowUnderTest window;
    window->FormDropFiles({sine(window)});
    WaveChart* chart = window->chart();
    QCoreApplication::processEvents();
    chart->replot();
    if (zoom)
        sendWheel(chart, chart->axisRect()->center(), -6);
    const QString target = QDir(m_folder.path()).filePath(QStringLiteral("samples.csv"));
    // The rows share the folder, so without this a failed export could pass on the file that the
    // row before had written.
    QFile::remove(target);
    window.dialogs.saveAnswer = target;
    window.dialogs.choiceAnswer = answer;
    window.action("actExportData")->trigger();

    QCOMPARE(window.dialogs.choiceCalls.size(), zoom ? 1 : 0);
    if (zoom)
        QCOMPARE(window.dialogs.choiceCalls.first(),
                 QStringList({"Daten exportieren", "Welche Messwerte sollen exportiert werden?",
                              "&Alle Messwerte", "&Sichtbarer Bereich"}));
    QCOMPARE(window.dialogs.saveCalls.size(), 1);
    QCOMPARE(window.dialogs.saveCalls.first().title,
             QStringLiteral("Daten in CSV-Datei exportieren..."));
    // Proposed beside the waveform file, with its name and the extension replaced by a lower-case
    // csv.
    QCOMPARE(window.dialogs.saveCalls.first().proposedName,
             QDir(m_folder.path()).filePath(QStringLiteral("SINE.csv")));
    QCOMPARE(window.dialogs.saveCalls.first().filter, QStringLiteral("CSV file (*.csv)"));
    QVERIFY(window.dialogs.errors.isEmpty());

    const QStringList lines = linesOf(target);
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.first(), QStringLiteral("time_s,voltage_V"));
    const wavedata::Trace& trace = window->displayState().trace;
    std::size_t first = 0;
    std::size_t count = trace.size();
    if (visibleOnly) {
        const QCPRange range = chart->xAxis->range();
        // The same rule for the samples inside the range as in
        // spectrumFollowsTheZoomAfterAPause(): round the start up and the end down, then count
        // both ends.
        first = std::size_t(std::ceil(range.lower / 4.0));
        count = std::size_t(std::floor(range.upper / 4.0)) - first + 1;
    }
    QCOMPARE(std::size_t(lines.size() - 1), count);
    // Each 97th row is enough to notice a shift or a wrong scale; for 4000 samples that makes 42
    // rows.
    for (std::size_t i = 0; i < count; i += 97) {
        // Row i of the data is line i + 1, after the header. Times go from us to s and voltages
        // from mV to V, so sample 1 at 4 us must read 0.000004. QCOMPARE allows doubles a tiny
        // relative difference, about 1e-12, so the text needs that many digits.
        const QStringList fields = lines[qsizetype(i + 1)].split(QLatin1Char(','));
        QCOMPARE(fields.size(), 2);
        QCOMPARE(fields[0].toDouble(), trace[first + i].x / 1e6);
        QCOMPARE(fields[1].toDouble(), trace[first + i].y / 1e3);
    }
}

void WindowSpectrumTest::exportCancelledWritesNothing()
{
    WindowUnderTest window;
    window->FormDropFiles({sine(window)});
    WaveChart* chart = window->chart();
    QCoreApplication::processEvents();
    chart->replot();
    sendWheel(chart, chart->axisRect()->center(), -6);
    window.dialogs.choiceAnswer = -1;
    // A usable target is set even so: if the export went on after the cancelled question, the file
    // would appear and the last check would fail.
    window.dialogs.saveAnswer = QDir(m_folder.path()).filePath(QStringLiteral("never.csv"));
    window.action("actExportData")->trigger();
    QCOMPARE(window.dialogs.choiceCalls.size(), 1);
    QVERIFY(window.dialogs.saveCalls.isEmpty());
    QVERIFY(!QFile::exists(window.dialogs.saveAnswer));
}

// Choosing the open waveform file as the target must end in one message, with the file untouched
// byte for byte.
void WindowSpectrumTest::exportRefusesTheWaveformFileItself()
{
    WindowUnderTest window;
    const QString file = sine(window);
    window->FormDropFiles({file});
    // sineFile() gives the same bytes for the same arguments, so this is what sine() wrote a
    // moment ago.
    const QByteArray before = sineFile();
    window.dialogs.saveAnswer = file;
    window.action("actExportData")->trigger();
    QCOMPARE(window.dialogs.errors.size(), 1);
    QVERIFY(window.dialogs.errors.first().contains(QStringLiteral("waveform file itself")));
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.readAll(), before);
}

// Gives the test away as a plain QObject and leaves its ownership to the caller.
std::unique_ptr<QObject> makeWindowSpectrumTest()
{
    return std::make_unique<WindowSpectrumTest>();
}

#include "window_spectrum_test.moc"
