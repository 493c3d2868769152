// SPDX-License-Identifier: GPL-3.0-or-later
// The measurements panel, the spectrum and the data export with a second trace: its own block
// of values, the delays between the two, its own spectrum, following its attenuation, gone
// with it, and its samples beside the first's; one file shows as before.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "dialog_seam.h"
#include "measure_dock.h"
#include "second_trace.h"
#include "spectrum_view.h"
#include "wave_chart.h"
#include "wave_plottable.h"
#include "window_test_support.h"

namespace {

// The longest a poll below waits for a value that arrives through the event loop. The polls return
// as soon as their condition holds, so raising this slows down failing runs only.
constexpr int waitMs = 5000;
// A whole number of periods: 4000 / 40 = 100. The real record has to hold as many samples, at the
// same 8 ms, for the export test to find both traces on one time axis.
constexpr int sampleCount = 4000;
// The square: 10 samples high and 30 low, 8 ms apart.
constexpr int periodSamples = 40;
constexpr int highSamples = 10;
constexpr int highMillivolts = 1500;
constexpr int lowMillivolts = -1000;
// The same step as the "8000.00uS" written into the files' head; the two have to change together.
constexpr double intervalSeconds = 0.008;
constexpr double squareHertz = 1.0 / (periodSamples * intervalSeconds); // 3.125 Hz
constexpr double squareDuty = double(highSamples) / periodSamples;

// The instrument's head lines, then `count` samples of `millivolts` at `interval` apart.
QByteArray waveFile(const char* channel, const char* interval, int count,
                    const std::function<int(int)>& millivolts)
{
    return waveformFile(channel, interval, "mV", true, count, millivolts);
}

// The square, high for `high` samples from `shift` on in every period.
std::function<int(int)> square(int shift = 0, int high = highSamples)
{
    // Captures by value, because the function outlives the call that made it. Adding one period
    // before the modulo keeps the dividend from going negative for a shift of up to 40: with shift
    // 3, sample 0 gives 37, which is low, while sample 3 gives 0, the first high one. Without a
    // shift, sample 0 is high and sample 10 the first low one.
    return [=](int i) {
        return (i - shift + periodSamples) % periodSamples < high ? highMillivolts
                                                                  : lowMillivolts;
    };
}

QByteArray squareFile()
{
    return waveFile("CH2", "8000.00uS", sampleCount, square());
}

// Rows of the values table, in the panel's order.
enum Row
{
    // The numbers are the row indexes passed to the table as they are, so a row inserted into the
    // panel moves those after it. The gaps are rows that no test here reads.
    Minimum = 0,
    Maximum = 1,
    Frequency = 10,
    DutyCycle = 12,
    Samples = 20,
};

QTableWidget* table(WindowUnderTest& window)
{
    return window.child<QTableWidget>("tblMeasure");
}

QString cell(WindowUnderTest& window, int row, int column)
{
    // The item is used unchecked, so the cell has to exist: compare the column count or the
    // headers before reading a column of the second trace.
    return table(window)->item(row, column)->text();
}

// "1500.00 mV" or "1.50 V" in volts, "3.125 Hz" in hertz, "25.00 %" as a fraction; NaN when
// the cell holds no such value.
double quantity(const QString& shown)
{
    // Number and unit have to be parted by exactly one space. A lone dash, as shown while there is
    // no value, gives one part and so NaN.
    const QStringList parts = shown.split(QLatin1Char(' '));
    if (parts.size() != 2)
        return std::nan("");
    bool ok = false;
    const double number =
        QString(parts[0]).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        return std::nan("");
    // The scaling undoes the panel's choice of prefix, so that a test can expect volts whether the
    // cell says "1500.00 mV" or "1.50 V": both give 1.5.
    const QString& unit = parts[1];
    if (unit == QLatin1String("mV"))
        return number / 1000.0;
    if (unit == QLatin1String("V") || unit == QLatin1String("Hz") || unit == QLatin1String("s"))
        return number;
    if (unit == QLatin1String("ms"))
        return number / 1000.0;
    if (unit == QLatin1String("kHz"))
        return number * 1000.0;
    if (unit == QLatin1String("%"))
        return number / 100.0;
    // An unknown unit counts as no value rather than as an unscaled number, which could match by
    // chance.
    return std::nan("");
}

bool near(const QString& shown, double expected, double tolerance)
{
    // With NaN the comparison is false, so a cell without a value is never near anything. That
    // lets a poll on near() wait through the dash. The tolerance is in the unscaled unit: 1e-9 is
    // a nanovolt for voltages.
    return std::abs(quantity(shown) - expected) <= tolerance;
}

QStringList headers(WindowUnderTest& window)
{
    QStringList names;
    for (int c = 0; c < table(window)->columnCount(); ++c)
        names << table(window)->horizontalHeaderItem(c)->text();
    return names;
}

// With one trace the headers carry no file name. With two, each gets its trace's file name after a
// line feed, so comparing with this list also shows that the names are gone.
const QStringList oneTraceHeaders{"Ansicht", "Gesamt", "Kursoren"};
const QColor orange(255, 159, 0);
const QColor navy(0, 0, 128);

int pixelsOf(const QImage& picture, QColor colour)
{
    // RGB32 has no alpha channel, so each pixel reads as opaque and can equal the opaque colours
    // above. The match is exact: pixels blended by antialiasing do not count.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            count += rgb.pixelColor(x, y) == colour ? 1 : 0;
    return count;
}

// The file's lines without the line feeds.
QStringList linesOf(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file that ends in a line feed splits into one empty string too many. Dropping it makes the
    // list's size the number of lines, such as 4001 for a head line and 4000 samples.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The real record's samples in millivolts, read from its lines here rather than by the reader.
QList<double> realWorldMillivolts()
{
    QList<double> values;
    for (const QString& line : linesOf(realWorldFile())) {
        // Trimming removes a carriage return before the line feed. split() yields at least one
        // field even for an empty line, so first() below has something to return.
        const QStringList fields = line.trimmed().split(QLatin1Char(','));
        bool isIndex = false;
        fields.first().toInt(&isIndex);
        // Only a line of two fields that starts with a whole number is a sample; the head lines,
        // which start with text, drop out without being counted.
        if (fields.size() == 2 && isIndex)
            values << fields[1].toDouble();
    }
    return values;
}

QTableWidget* delayTable(WindowUnderTest& window)
{
    return window.child<QTableWidget>("tblMeasureDelay");
}

QString delayCell(WindowUnderTest& window, int row, int column)
{
    return delayTable(window)->item(row, column)->text();
}

} // namespace

// The tests drive the real window: FormDropFiles() loads the first trace, OpenSecondFile() puts
// another beside it, and triggered actions open the panels, save, export or close the second
// trace. Results that may come later are polled with QTRY macros; those compared directly have to
// be in place when the call before returns. Dialog answers are set in window.dialogs before the
// action that asks for them.
class WindowSecondPanelsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again for each data row, so exports left
    // by one row cannot satisfy or disturb the checks of the next. Replacing the pointer deletes
    // the previous folder with its files.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_square = writeFile(QDir(m_folder->path()), "square.CSV", squareFile());
    }

    void oneFileKeepsPanelAndSpectrum()
    {
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        window.action("actMeasure")->trigger();
        window.action("actSpectrum")->trigger();
        QCOMPARE(headers(window), oneTraceHeaders);
        // Waiting for a frequency makes sure that the measurement has been delivered, so the
        // checks after it look at a filled panel rather than one still at its dashes.
        QTRY_VERIFY_WITH_TIMEOUT(cell(window, Frequency, MeasureDock::TotalColumn) != "—", waitMs);
        auto* spectrum = window.child<SpectrumView>("SpectrumChart");
        QTRY_VERIFY_WITH_TIMEOUT(!spectrum->spectrum().levels.empty(), waitMs);
        QVERIFY(!spectrum->hasSecondSpectrum());
        QVERIFY(!spectrum->secondPlot()->visible());
        QVERIFY(!window.labelText("lblSpectrumCursor").contains(QLatin1Char('\n')));
        // An invalid background means that the cell has no colour of its own, which is how the
        // table looks with one trace.
        QVERIFY(!table(window)->item(0, 0)->data(Qt::BackgroundRole).isValid());
    }

    void secondBlockShowsTheSquare()
    {
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        window.action("actMeasure")->trigger();
        QVERIFY(window->OpenSecondFile(m_square));
        // Three columns for the first trace and two for the second, which has its view and its
        // total here; the cursor values have a table of their own.
        QCOMPARE(table(window)->columnCount(), 5);
        const QStringList names = headers(window);
        QCOMPARE(names[MeasureDock::ViewColumn], QStringLiteral("Ansicht\nspinlab_WAVE1.CSV"));
        QCOMPARE(names[MeasureDock::SecondViewColumn], QStringLiteral("Ansicht\nsquare.CSV"));
        QCOMPARE(names[MeasureDock::SecondTotalColumn], QStringLiteral("Gesamt\nsquare.CSV"));
        QCOMPARE(table(window)
                     ->horizontalHeaderItem(MeasureDock::SecondTotalColumn)
                     ->foreground()
                     .color(),
                 navy);

        // Over the whole record, against the square's definition.
        for (const int column : {MeasureDock::SecondTotalColumn, MeasureDock::SecondViewColumn}) {
            // Only the frequency is polled. The cells after it are read at once, which relies on a
            // column's values being filled in together.
            QTRY_VERIFY_WITH_TIMEOUT(near(cell(window, Frequency, column), squareHertz, 0.002),
                                     waitMs);
            QVERIFY(near(cell(window, DutyCycle, column), squareDuty, 0.001));
            QVERIFY(near(cell(window, Minimum, column), lowMillivolts / 1000.0, 1e-9));
            QVERIFY(near(cell(window, Maximum, column), highMillivolts / 1000.0, 1e-9));
            QCOMPARE(cell(window, Samples, column), QString::number(sampleCount));
        }

        // Zoomed to samples 41..440 (x = 8 ms a sample in both): ten periods.
        window->chart()->xAxis->setRange(40.5 * 8.0, 440.5 * 8.0);
        // The range runs from 324 to 3524 ms, its ends halfway between samples, so rounding cannot
        // add or lose one: 440 - 41 + 1 = 400 samples, or 10 periods of 40.
        QTRY_COMPARE_WITH_TIMEOUT(cell(window, Samples, MeasureDock::SecondViewColumn),
                                  QStringLiteral("400"), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            near(cell(window, Frequency, MeasureDock::SecondViewColumn), squareHertz, 0.002),
            waitMs);
        // The total keeps all 4000 samples: zooming moves the view column only.
        QCOMPARE(cell(window, Samples, MeasureDock::SecondTotalColumn),
                 QString::number(sampleCount));

        // Ten times the voltages with the second's attenuation at 10X.
        auto* selector = window.child<QComboBox>("cbSecondAttenuation");
        selector->setCurrentIndex(1);
        // setCurrentIndex() does not emit activated(), which Qt sends for a user's choice only, so
        // the signal is emitted by hand to play that choice.
        emit selector->activated(1);
        QTRY_VERIFY_WITH_TIMEOUT(near(cell(window, Maximum, MeasureDock::SecondTotalColumn),
                                      10 * highMillivolts / 1000.0, 1e-9),
                                 waitMs);
        QVERIFY(near(cell(window, Minimum, MeasureDock::SecondTotalColumn),
                     10 * lowMillivolts / 1000.0, 1e-9));

        window.action("actCloseSecondTrace")->trigger();
        // Not polled: the second block has to be gone by the time the action returns.
        QCOMPARE(headers(window), oneTraceHeaders);
        QVERIFY(!table(window)->item(0, 0)->data(Qt::BackgroundRole).isValid());
        QVERIFY(!window.child<MeasureDock>("dockMeasure")
                     ->tableText()
                     .contains(QStringLiteral("square.CSV")));
    }

    void secondSpectrumPeaksAtTheSquare()
    {
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        window.action("actSpectrum")->trigger();
        QVERIFY(window->OpenSecondFile(m_square));
        auto* spectrum = window.child<SpectrumView>("SpectrumChart");
        // A second spectrum may be announced before its levels are computed, so the poll waits for
        // both; the peak read below needs the levels.
        QTRY_VERIFY_WITH_TIMEOUT(
            spectrum->hasSecondSpectrum() && !spectrum->secondSpectrum().levels.empty(), waitMs);
        QVERIFY(spectrum->secondPlot()->visible());
        QCOMPARE(spectrum->secondPlot()->pen().color(), navy);
        const wavedata::Spectrum& second = spectrum->secondSpectrum();
        QVERIFY(second.hasPeak);
        // The peak is known to one bin at best, hence the tolerance. At a duty of one quarter the
        // 3.125 Hz fundamental is the strongest line: the second harmonic reaches about 0.71 of it
        // and the third a third, so the peak is not expected at a multiple.
        QVERIFY2(std::abs(second.peakFrequency - squareHertz) <= second.binWidth,
                 qPrintable(QString::number(second.peakFrequency)));
        // The readout has one line for each trace, the first trace's on top. This is also why a
        // line feed in it tells two traces from one.
        const QStringList lines = window.labelText("lblSpectrumCursor").split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].startsWith(QStringLiteral("square.CSV")));

        window.action("actCloseSecondTrace")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!spectrum->hasSecondSpectrum(), waitMs);
        QVERIFY(!spectrum->secondPlot()->visible());
        QVERIFY(!window.labelText("lblSpectrumCursor").contains(QLatin1Char('\n')));
    }

    // The real record and a generated CH2 file of the same times: both drawn in their
    // colours with the legend in the saved picture, two blocks in the panel, one export file.
    void realRecordBesideAGeneratedChannelTwo()
    {
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        window.action("actMeasure")->trigger();
        QVERIFY(window->OpenSecondFile(m_square));

        const QString png = QDir(m_folder->path()).filePath("both.png");
        window.dialogs.saveAnswer = png;
        // The picture is loaded straight after this, so it has to be written completely before
        // trigger() returns.
        window.action("actSaveScreen")->trigger();
        const QImage saved(png);
        QVERIFY(!saved.isNull());
        QVERIFY2(pixelsOf(saved, orange) > 100, "first trace not drawn");
        QVERIFY2(pixelsOf(saved, navy) > 100, "second trace not drawn");
        QVERIFY(window->chart()->legend->visible());
        QCOMPARE(window->chart()->legend->itemCount(), 2);

        QCOMPARE(headers(window)[MeasureDock::TotalColumn],
                 QStringLiteral("Gesamt\nspinlab_WAVE1.CSV"));
        QCOMPARE(headers(window)[MeasureDock::SecondTotalColumn],
                 QStringLiteral("Gesamt\nsquare.CSV"));

        const QString csv = QDir(m_folder->path()).filePath("both.csv");
        window.dialogs.saveAnswer = csv;
        window.action("actExportData")->trigger();
        QVERIFY2(window.dialogs.errors.isEmpty(), qPrintable(window.dialogs.errors.join('\n')));
        const QStringList lines = linesOf(csv);
        // One time column serves both traces, because their samples fall on the same times; the
        // columns are named by channel.
        QCOMPARE(lines.value(0), QStringLiteral("time_s,ch1_V,ch2_V"));
        const QList<double> first = realWorldMillivolts();
        // This guards the indexing below: first[i] and lines[i + 1] are read for i up to 3996, so
        // both lists have to be full length before the loop.
        QCOMPARE(first.size(), sampleCount);
        QCOMPARE(lines.size(), sampleCount + 1);
        const std::function<int(int)> second = square();
        // Steps of 37 share no factor with the period of 40, so the 109 samples checked meet every
        // position within the square, high and low, instead of the same few over and over.
        for (int i = 0; i < sampleCount; i += 37) {
            const QStringList fields = lines[i + 1].split(QLatin1Char(','));
            QCOMPARE(fields.size(), 3);
            // QCOMPARE allows doubles a small relative difference, so the decimal text need not
            // give back the last bit. For i = 37 the line should hold 0.296 s and, as position 37
            // is low, -1 V for the second trace.
            QCOMPARE(fields[0].toDouble(), i * intervalSeconds);
            QCOMPARE(fields[1].toDouble(), first[i] / 1000.0);
            QCOMPARE(fields[2].toDouble(), second(i) / 1000.0);
        }
        // Traces on a common time axis go into the one chosen file; the names with a channel
        // suffix belong to the export of traces apart.
        QVERIFY(!QFileInfo::exists(QDir(m_folder->path()).filePath("both_ch1.csv")));
    }

    // The second square rises 3 samples and falls 7 samples after the first: 24 ms and 56 ms,
    // over 99 rising edges (the first's at 40, 80, …, 3960) and 100 falling ones.
    void delaysOfAKnownPair()
    {
        const QDir folder(m_folder->path());
        const QString a = writeFile(folder, "a.CSV", waveFile("CH1", "8000.00uS", sampleCount,
                                                               square()));
        // High from sample 3 for 14 samples, so it falls at 17 where the first falls at 10. The
        // second's rise at sample 3 has no partner: the first is high from its very first sample
        // and does not rise until 40. That leaves 99 rising pairs but 100 falling ones.
        const QString b = writeFile(folder, "b.CSV", waveFile("CH2", "8000.00uS", sampleCount,
                                                               square(3, highSamples + 4)));
        WindowUnderTest window;
        window->FormDropFiles({a});
        window.action("actMeasure")->trigger();
        // isHidden() asks whether the table itself was hidden, whatever the state of the panel
        // around it.
        QVERIFY(delayTable(window)->isHidden());
        QVERIFY(window->OpenSecondFile(b));
        QTRY_VERIFY_WITH_TIMEOUT(!delayTable(window)->isHidden(), waitMs);
        struct Expected
        {
            int row;
            int count;
            double seconds;
        };
        for (const Expected& e : {Expected{0, 99, 0.024}, Expected{1, 100, 0.056}}) {
            QCOMPARE(delayCell(window, e.row, 0), QString::number(e.count));
            // Column 0 holds the count. All pairs lie equally far apart, so the three figures
            // after it have to agree, such as 24 ms, read as 0.024.
            for (int column = 1; column <= 3; ++column)
                QVERIFY2(near(delayCell(window, e.row, column), e.seconds, 1e-9),
                         qPrintable(delayCell(window, e.row, column)));
        }
        QVERIFY(window.child<MeasureDock>("dockMeasure")
                    ->tableText()
                    .contains(QStringLiteral("Verzögerung ↑")));

        // A flat second trace has no edge: no delays.
        const QString flat = writeFile(folder, "flat.CSV", waveFile("CH2", "8000.00uS", 100,
                                                                     [](int) { return 5; }));
        QVERIFY(window->OpenSecondFile(flat));
        QTRY_VERIFY_WITH_TIMEOUT(delayTable(window)->isHidden(), waitMs);
        // Brings the delays back first, so that the table's hiding below is the work of closing
        // the trace and not left over from the flat one.
        QVERIFY(window->OpenSecondFile(b));
        QTRY_VERIFY_WITH_TIMEOUT(!delayTable(window)->isHidden(), waitMs);
        window.action("actCloseSecondTrace")->trigger();
        QVERIFY(delayTable(window)->isHidden());
    }

    // Other times than the first's: a file per trace, named by channel; zoomed to the visible
    // part, each trace's own visible samples.
    void exportOfTracesApart_data()
    {
        QTest::addColumn<bool>("visibleOnly");
        QTest::newRow("all") << false;
        QTest::newRow("visible") << true;
    }

    void exportOfTracesApart()
    {
        QFETCH(bool, visibleOnly);
        const QDir folder(m_folder->path());
        // Twice as dense, and half as long: 4 ms apart.
        const QString b = writeFile(folder, "dense.CSV", waveFile("CH2", "4000.00uS", 2000,
                                                                   square()));
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        QVERIFY(window->OpenSecondFile(b));
        // Samples 100..300 of the first (8 ms apart): 200..600 of the second.
        window->chart()->xAxis->setRange(99.5 * 8.0, 300.5 * 8.0);
        // Answers the export's question about its extent: 0 takes the whole record, 1 the visible
        // part.
        window.dialogs.choiceAnswer = visibleOnly ? 1 : 0;
        window.dialogs.saveAnswer = folder.filePath("pair.csv");
        window.action("actExportData")->trigger();
        QVERIFY2(window.dialogs.errors.isEmpty(), qPrintable(window.dialogs.errors.join('\n')));
        // The chosen name serves as a stem only: pair.csv becomes pair_ch1.csv and pair_ch2.csv,
        // and no file of the bare name appears.
        QVERIFY(!QFileInfo::exists(folder.filePath("pair.csv")));
        const QStringList first = linesOf(folder.filePath("pair_ch1.csv"));
        const QStringList second = linesOf(folder.filePath("pair_ch2.csv"));
        QCOMPARE(first.value(0), QStringLiteral("time_s,voltage_V"));
        QCOMPARE(second.value(0), QStringLiteral("time_s,voltage_V"));
        const int firstFrom = visibleOnly ? 100 : 0;
        // The visible range runs from 796 to 2404 ms. For the second trace, at 4 ms a sample, its
        // ends fall exactly on samples 199 and 601, and both count.
        const int secondFrom = visibleOnly ? 199 : 0;
        // In the first trace the ends fall between samples, leaving 100 to 300, which are 201. The
        // second has 601 - 199 + 1 = 403. One is taken off each size for the head line.
        QCOMPARE(first.size() - 1, visibleOnly ? 201 : sampleCount);
        QCOMPARE(second.size() - 1, visibleOnly ? 403 : 2000);
        QCOMPARE(first[1].split(QLatin1Char(','))[0].toDouble(), firstFrom * intervalSeconds);
        const QStringList fields = second[1].split(QLatin1Char(','));
        QCOMPARE(fields[0].toDouble(), secondFrom * 0.004);
        // The visible part starts at sample 199, position 39 of its period and so low: -1 V. The
        // whole record starts with a high sample, 1.5 V.
        QCOMPARE(fields[1].toDouble(), square()(secondFrom) / 1000.0);
    }

    // Neither of the two files is ever written over.
    void exportNeverOverwritesTheSecondFile()
    {
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        const QString b = writeFile(QDir(m_folder->path()), "square_ch2.csv",
                                    waveFile("CH2", "4000.00uS", 200, square()));
        QVERIFY(window->OpenSecondFile(b));
        const QByteArray before = linesOf(b).join('\n').toUtf8();
        // The second trace runs at 4 ms against the first's 8 ms, so the export splits into
        // square_ch1.csv and square_ch2.csv. The latter is the second trace's own file, although
        // the name chosen here is not.
        window.dialogs.saveAnswer = QDir(m_folder->path()).filePath("square.csv");
        window.action("actExportData")->trigger();
        QCOMPARE(window.dialogs.errors.size(), 1);
        QVERIFY2(window.dialogs.errors.first().contains("it is the waveform file itself"),
                 qPrintable(window.dialogs.errors.first()));
        QCOMPARE(linesOf(b).join('\n').toUtf8(), before);
        // The first trace's file is missing as well: the clash has to be found before either file
        // is written, not halfway through the export.
        QVERIFY(!QFileInfo::exists(QDir(m_folder->path()).filePath("square_ch1.csv")));
    }

    // Both blocks at 12 points in a window that already reaches the screen's right edge: it
    // keeps its size rather than grow past the edge, and the panel scrolls to the values it
    // has no room for, none of them elided.
    void bothBlocksScrollRatherThanWidenTheWindow()
    {
        // Set before the window is built, so that its controls and columns are laid out in this
        // font from the start.
        const ApplicationFont font(12);
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        window.action("actMeasure")->trigger();
        // Lets the panel's opening change the window's size before the frame is measured; a width
        // taken earlier would put the window in the wrong place.
        QCoreApplication::processEvents();
        const QRect available = window->screen()->availableGeometry();
        // QRect::right() is left + width - 1, hence the + 1. On a screen ending at 1919, a frame
        // 1000 wide goes to 920 and ends at 920 + 1000 - 1 = 1919.
        window->move(available.right() + 1 - window->frameGeometry().width(), available.top());
        QCoreApplication::processEvents();
        const QRect shown = window->frameGeometry();
        QCOMPARE(shown.right(), available.right());
        QVERIFY(window->OpenSecondFile(m_square));
        QTRY_VERIFY_WITH_TIMEOUT(cell(window, Frequency, MeasureDock::SecondTotalColumn) != "—",
                                 waitMs);
        QCoreApplication::processEvents();
        QCOMPARE(window->frameGeometry(), shown);
        auto* scroll = window.child<QScrollArea>("dockMeasureScroll");
        QWidget* content = window.child("dockMeasureContent");
        QVERIFY(content->width() >= content->minimumWidth());
        // Compares two conditions instead of demanding a scroll bar, so it holds for any screen
        // and font: there is something to scroll exactly when the content needs more than the
        // viewport offers.
        QCOMPARE(scroll->horizontalScrollBar()->maximum() > 0,
                 content->minimumWidth() > scroll->viewport()->width());
        for (int c = 0; c < table(window)->columnCount(); ++c)
            QVERIFY(table(window)->columnWidth(c) >
                    table(window)->fontMetrics().horizontalAdvance(cell(window, Minimum, c)));
    }

    // A second block on a screen with room: the panel grows to show it whole, the window
    // within the screen.
    void bothBlocksWidenThePanelWithinTheScreen()
    {
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        const QRect available = window->screen()->availableGeometry();
        // At the top left corner the window has the most room to grow to the right.
        window->move(available.topLeft());
        window.action("actMeasure")->trigger();
        QCoreApplication::processEvents();
        const int panelBefore = window.child("dockMeasure")->width();
        QVERIFY(window->OpenSecondFile(m_square));
        QCoreApplication::processEvents();
        QVERIFY(window.child("dockMeasure")->width() > panelBefore);
        QVERIFY(window->frameGeometry().right() <= available.right());
        QWidget* content = window.child("dockMeasureContent");
        auto* scroll = window.child<QScrollArea>("dockMeasureScroll");
        QCOMPARE(scroll->horizontalScrollBar()->maximum() > 0,
                 content->minimumWidth() > scroll->viewport()->width());
        window.action("actCloseSecondTrace")->trigger();
        QCoreApplication::processEvents();
        // After the panel has gone back to one block it still has to show that block whole.
        QVERIFY(window.child("dockMeasure")->width() >= content->minimumWidth());
    }

    // One trace with fonts so large that the panel's columns do not fit beside the chart: the
    // panel takes no room the screen does not have (the window ends no further right than the
    // screen, or, where its own controls are wider already, than they do with the panel at its
    // narrowest) and scrolls, no value elided.
    void largeFontsKeepTheWindowOnTheScreen()
    {
        const ApplicationFont font(20);
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        const QRect available = window->screen()->availableGeometry();
        window->move(available.topLeft());
        QCoreApplication::processEvents();
        // Taken before the panel opens, as the controls alone may already reach past the screen at
        // this size.
        const int before = window->frameGeometry().right();
        window.action("actMeasure")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(cell(window, Frequency, MeasureDock::TotalColumn) != "—",
                                 waitMs);
        QCoreApplication::processEvents();
        const int narrowest = window.child("dockMeasure")->minimumSizeHint().width() +
                              window->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent);
        // Two cases: a window ending at 1500 on a screen ending at 1919 may grow to 1919; one
        // already ending at 2000, with a panel of at least 150 including its separator, may end at
        // 2150.
        const int edge = before > available.right() ? before + narrowest : available.right();
        QVERIFY2(window->frameGeometry().right() <= edge,
                 qPrintable(QStringLiteral("window ends at %1, screen at %2")
                                .arg(window->frameGeometry().right())
                                .arg(edge)));
        auto* scroll = window.child<QScrollArea>("dockMeasureScroll");
        QWidget* content = window.child("dockMeasureContent");
        // Makes sure that the fonts are in fact too large for the panel here; otherwise the
        // scrolling below would prove nothing.
        QVERIFY(content->minimumWidth() > scroll->viewport()->width());
        QVERIFY(scroll->horizontalScrollBar()->maximum() > 0);
        for (int c = 0; c < table(window)->columnCount(); ++c)
            QVERIFY(table(window)->columnWidth(c) >
                    table(window)->fontMetrics().horizontalAdvance(cell(window, Minimum, c)));
    }

    // The cursor table's column of the second trace: its value at the crosshair's time and
    // its step from the reference line's, at its own 4 ms a sample; the first's value beside.
    void cursorValuesOfBoth()
    {
        const QString b = writeFile(QDir(m_folder->path()), "dense.CSV",
                                    waveFile("CH2", "4000.00uS", 2000, square()));
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        window.action("actMeasure")->trigger();
        QVERIFY(window->OpenSecondFile(b));
        auto* cursor = window.child<QTableWidget>("tblMeasureCursor");
        QCOMPARE(cursor->columnCount(), 2);
        QCOMPARE(cursor->rowCount(), 4);
        QCOMPARE(cursor->verticalHeaderItem(MeasureDock::VoltageRow)->text(), QStringLiteral("U"));

        window->CrossHairAfterMouseUp(250); // the reference line at 2000 ms: sample 500 of B
        // The index actually hit is taken from the helper and not assumed. At 8 ms a sample, 4976
        // ms is sample 622.
        const int index = placeCrossHair(window, 4976.0);
        // Right of the reference line, and below 1000 so that twice the index stays within the
        // second trace's 2000 samples.
        QVERIFY(index > 250 && index < 1000);
        const auto shown = [&](int row, int column) { return cursor->item(row, column)->text(); };
        const double firstMillivolts = realWorldMillivolts()[index];
        const int secondIndex = 2 * index; // the same time at 4 ms a sample
        QTRY_VERIFY_WITH_TIMEOUT(near(shown(MeasureDock::VoltageRow, 1),
                                      square()(secondIndex) / 1000.0, 1e-9),
                                 waitMs);
        // For index 622 the second trace is at sample 1244, position 4 and high; the reference at
        // sample 500 is position 20 and low. The step is 1.5 - (-1.0) = 2.5 V.
        QVERIFY2(near(shown(MeasureDock::DeltaURow, 1),
                      (square()(secondIndex) - square()(500)) / 1000.0, 1e-9),
                 qPrintable(shown(MeasureDock::DeltaURow, 1)));
        QVERIFY(near(shown(MeasureDock::VoltageRow, 0), firstMillivolts / 1000.0, 1e-9));
        // Both columns share the two cursor times, so the time step is the same however densely
        // each trace is sampled.
        QCOMPARE(shown(MeasureDock::DeltaTRow, 1), shown(MeasureDock::DeltaTRow, 0));

        window.action("actCloseSecondTrace")->trigger();
        QCOMPARE(cursor->columnCount(), 1);
        // The voltage row exists only beside a second trace, so closing that takes away a row as
        // well as a column.
        QCOMPARE(cursor->rowCount(), 3);
    }

private:
    // Held by pointer so that init() can replace it; the folder is deleted from disk along with
    // the object.
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_square;
};

// Hands the test out as a plain QObject, owned by the caller, so that the class need not be
// declared outside this file.
std::unique_ptr<QObject> makeWindowSecondPanelsTest()
{
    return std::make_unique<WindowSecondPanelsTest>();
}

#include "window_second_panels_test.moc"
