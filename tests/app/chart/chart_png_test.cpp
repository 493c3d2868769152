// SPDX-License-Identifier: GPL-3.0-or-later
// The chart written as PNG: from the shown chart and headless, and what a failed write leaves.
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

#include "chart_test_support.h"
#include "spectrum_view.h"
#include "wavedata/csv_reader.h"

using charttest::ShownChart;

namespace {

// Saves charts as PNG, from a window through savePngFile() and without one through exportPng(),
// then reads the files back and compares them pixel by pixel with the screen or with each other.
// Failing saves are provoked to check that they report a reason and leave nothing behind. The
// locale tests swap the process-wide default locale for the length of a test and compare pictures
// and tick labels.
QImage readPng(const QString& fileName)
{
    QImageReader reader(fileName, "png");
    // The content alone decides, whatever the file's name or the format given above.
    reader.setDecideFormatFromContent(true);
    // A file that can't be read gives a null image, which fails the callers' checks of size and
    // colour. The common format makes images comparable with ==.
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

// Looks for one pixel of exactly this colour; a blend at a line's edge doesn't count.
bool showsColour(const QImage& image, QColor colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour.rgb())
                return true;
    return false;
}

const QColor channel1(255, 159, 0);

// Hundredths on the voltage axis and thousands on the time axis: a locale's decimal and
// group separators both show.
wavedata::Trace smallVolts()
{
    wavedata::Trace trace;
    // 25 samples: the voltages repeat -0.015, -0.005, 0.005 and 0.015 while the time runs from 0
    // to 24'000.
    for (int i = 0; i <= 24; ++i)
        trace.push_back({1000.0 * i, 0.01 * ((i % 4) - 1.5)});
    return trace;
}

// The program's default locale for one test, as the desktop's language would set it.
class DefaultLocale
{
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    // Runs on every way out, so a check that fails and returns early doesn't leave its locale to
    // the next test.
    ~DefaultLocale() { QLocale::setDefault(m_before); }
    // A copy would set the old locale a second time, at whatever moment it went away.
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    // A default-made QLocale is the default locale of that moment. Members are initialised before
    // the constructor's body runs, so this still catches the one setDefault() replaces.
    QLocale m_before;
};

} // namespace

class ChartPngTest : public QObject
{
    Q_OBJECT

private slots:
    void savesWhatIsShown();
    void replacesAnExistingFile();
    void failedSaveLeavesNoFile_data();
    void failedSaveLeavesNoFile();
    void fullDiskGivesTheSystemsReason();
    void exportsWithoutAWindow_data();
    void exportsWithoutAWindow();
    void exportRefusesAnEmptySize();
    void exportsARealInstrumentFile();
    void numbersReadTheSameUnderAnyLocale_data();
    void numbersReadTheSameUnderAnyLocale();
    void spectrumNumbersReadTheSameUnderAnyLocale_data();
    void spectrumNumbersReadTheSameUnderAnyLocale();
};

void ChartPngTest::savesWhatIsShown()
{
    QTemporaryDir dir;
    ShownChart shown({800, 500});
    shown.load(charttest::sineTrace(20'000, 5));
    shown.chart->xAxis->setRange(3000, 9000);
    QTest::mouseClick(shown.chart, Qt::LeftButton, Qt::ShiftModifier,
                      shown.pixelAtTime(5000).toPoint());
    // Draws at once instead of waiting for the event loop, so the zoom and the click are on the
    // screen before it is saved and grabbed.
    shown.chart->replot(QCustomPlot::rpImmediateRefresh);
    const QString file = dir.filePath(QStringLiteral("trace.png"));

    QString reason;
    QVERIFY2(shown.chart->savePngFile(file, &reason), qPrintable(reason));

    const QImage saved = readPng(file);
    // The file counts device pixels: at a ratio of 1.5 the 800 by 500 window gives 1200 by 750.
    QCOMPARE(saved.size(), (QSizeF(800, 500) * shown.chart->devicePixelRatioF()).toSize());
    // Zoom and crosshair included: the file holds the picture on the screen.
    QImage screen = shown.chart->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A grab carries the window's pixel ratio, an image read from this file has 1. Only the pixels
    // are to be compared.
    screen.setDevicePixelRatio(1.0);
    QCOMPARE(saved, screen);
    // The picture is the only file in the folder: no temporary one stays behind after a save.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("trace.png")});
}

void ChartPngTest::replacesAnExistingFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("trace.png"));
    {
        // The block closes the file and so writes it out before the chart saves over it.
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("not a picture");
    }
    ShownChart shown({640, 400});
    shown.load(charttest::sineTrace(1000, 2));
    QVERIFY(shown.chart->savePngFile(file));
    QCOMPARE(readPng(file).size(), (QSizeF(640, 400) * shown.chart->devicePixelRatioF()).toSize());
}

void ChartPngTest::failedSaveLeavesNoFile_data()
{
    QTest::addColumn<QString>("target");
    // The first target lacks its parent folder, the second is a folder itself, so a save fails for
    // two different causes.
    QTest::newRow("into a missing folder") << "missing/trace.png";
    QTest::newRow("onto a folder") << "folder";
}

void ChartPngTest::failedSaveLeavesNoFile()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    ShownChart shown;
    shown.load(charttest::sineTrace(1000, 2));

    QString reason;
    QVERIFY(!shown.chart->savePngFile(dir.filePath(target), &reason));
    QVERIFY(!reason.isEmpty());
    // The folder must survive as the only entry; the next check makes sure that nothing was put
    // into it either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("folder")});
    QVERIFY(QDir(dir.filePath(QStringLiteral("folder"))).isEmpty());
}

// A file-size limit stops root as a full disk does; the reason is the system's.
void ChartPngTest::fullDiskGivesTheSystemsReason()
{
    QTemporaryDir dir;
    ShownChart shown;
    shown.load(charttest::sineTrace(1000, 2));
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with EFBIG, so this has to come before the limit.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, to 512 bytes, less than the picture needs. The hard one
    // stays, so the process may raise the soft limit again.
    small.rlim_cur = 512;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString reason;
    // The result is kept and checked later: a failing check returns from the test, and the limit
    // would then hold for all tests after it.
    const bool written =
        shown.chart->savePngFile(dir.filePath(QStringLiteral("trace.png")), &reason);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    QVERIFY(!written);
    // The system's own words, in the language of the locale the test runs in.
    QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(EFBIG)));
    QVERIFY(QDir(dir.path()).isEmpty());
}

void ChartPngTest::exportsWithoutAWindow_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1400x900") << QSize(1400, 900);
    QTest::newRow("small") << QSize(320, 200);
}

// The headless picture is the one a shown chart of that size saves after a load.
void ChartPngTest::exportsWithoutAWindow()
{
    QFETCH(QSize, size);
    QTemporaryDir dir;
    ShownChart shown(size);
    shown.state.referenceLine = 7'000.0;
    shown.load(charttest::sineTrace(20'000, 5));
    const QString exported = dir.filePath(QStringLiteral("export.png"));
    const QString saved = dir.filePath(QStringLiteral("saved.png"));

    // Copied after load(), so the export starts from what the chart shows and doesn't work on the
    // chart's own state.
    wavedata::DisplayState state = shown.state;
    QString reason;
    QVERIFY2(WaveChart::exportPng(state, exported, size, &reason), qPrintable(reason));
    QVERIFY(shown.chart->savePngFile(saved));

    const QImage picture = readPng(exported);
    QCOMPARE(picture.size(), size);
    QVERIFY(showsColour(picture, channel1));
    QVERIFY(showsColour(picture, QColor(Qt::red)));
    // exportPng() takes the size as pixels while savePngFile() multiplies by the window's pixel
    // ratio, so the two can match only where that ratio is 1.
    QCOMPARE(picture, readPng(saved));
}

void ChartPngTest::exportRefusesAnEmptySize()
{
    QTemporaryDir dir;
    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    const QString file = dir.filePath(QStringLiteral("export.png"));
    // One side of zero is enough to make a size empty, even with a height of 300. The call has to
    // fail before it creates the file.
    QVERIFY(!WaveChart::exportPng(state, file, QSize(0, 300)));
    QVERIFY(!QFile::exists(file));
}

void ChartPngTest::exportsARealInstrumentFile()
{
    QTemporaryDir dir;
    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    // The folder is a string literal defined by the build, joined here to the file name after it.
    wavedata::ReadCSVFile(state, WAVILO_REAL_WORLD_DIR "/spinlab_WAVE1.CSV", 1);
    // Checked first, so that a file read wrongly isn't mistaken for a chart drawn wrongly.
    QCOMPARE(state.trace.size(), std::size_t{4000});
    const QString file = dir.filePath(QStringLiteral("spinlab.png"));
    QVERIFY(WaveChart::exportPng(state, file, QSize(1400, 900)));
    const QImage picture = readPng(file);
    QCOMPARE(picture.size(), QSize(1400, 900));
    QVERIFY(showsColour(picture, channel1));
}

void ChartPngTest::numbersReadTheSameUnderAnyLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    // German and French write a decimal comma, French groups with a narrow space, Egypt has digits
    // of its own, and English groups with a comma although its decimal point is right.
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany);
    QTest::newRow("French") << QLocale(QLocale::French, QLocale::France);
    QTest::newRow("Arabic digits") << QLocale(QLocale::Arabic, QLocale::Egypt);
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
}

void ChartPngTest::numbersReadTheSameUnderAnyLocale()
{
    QFETCH(QLocale, locale);
    QTemporaryDir dir;
    const QString plainFile = dir.filePath(QStringLiteral("plain.png"));
    const QString localFile = dir.filePath(QStringLiteral("local.png"));
    {
        // Lasts to the end of this block, so the plain picture is finished and the old default
        // back before the row's locale is set.
        DefaultLocale plain(QLocale::c());
        wavedata::DisplayState state;
        wavedata::InitDisplayState(state);
        state.trace = smallVolts();
        QVERIFY(WaveChart::exportPng(state, plainFile, QSize(800, 500)));
    }
    DefaultLocale local(locale);
    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    state.trace = smallVolts();
    QVERIFY(WaveChart::exportPng(state, localFile, QSize(800, 500)));
    QVERIFY2(readPng(localFile) == readPng(plainFile), "the picture depends on the locale");

    // In the window too, and as the readouts write numbers: "." and no grouping.
    ShownChart shown;
    shown.load(smallVolts());
    const QStringList labels =
        shown.chart->yAxis->tickVectorLabels() + shown.chart->xAxis->tickVectorLabels();
    // These three cover a decimal point, a minus sign and a number above a thousand. Without them,
    // a chart with no labels at all would pass the loop below.
    QVERIFY(labels.contains(QStringLiteral("0.01")));
    QVERIFY(labels.contains(QStringLiteral("-0.005")));
    QVERIFY(labels.contains(QStringLiteral("10000")));
    // Looks for the comma, the narrow no-break space and the Arabic zero. A zero is enough to find
    // foreign digits, as the labels just checked all contain one.
    for (const QString& label : labels)
        QVERIFY2(!label.contains(QLatin1Char(',')) && !label.contains(QChar(0x202f)) &&
                     !label.contains(QChar(0x0660)),
                 qPrintable(label));
}

void ChartPngTest::spectrumNumbersReadTheSameUnderAnyLocale_data()
{
    // The same rows serve both tests, so a locale added there is tried on the spectrum too.
    numbersReadTheSameUnderAnyLocale_data();
}

// Tenths of a hertz on the frequency axis: the spectrum's tick labels as the chart's.
void ChartPngTest::spectrumNumbersReadTheSameUnderAnyLocale()
{
    QFETCH(QLocale, locale);
    DefaultLocale local(locale);
    wavedata::Spectrum spectrum;
    spectrum.binWidth = 0.01;
    // 51 levels at 0.01 apart reach from 0 to 0.5, which puts ticks such as 0.1 on the axis.
    spectrum.levels.assign(51, -40.0);
    SpectrumView view;
    // The view is never shown, so it gets the size its ticks are laid out for here.
    view.resize(800, 400);
    view.setSpectrum(spectrum, true);
    const QStringList labels = view.xAxis->tickVectorLabels() + view.yAxis->tickVectorLabels();
    QVERIFY(labels.contains(QStringLiteral("0.1")));
    // The Arabic decimal separator takes the place of the narrow space here, since no frequency
    // comes near a thousand.
    for (const QString& label : labels)
        QVERIFY2(!label.contains(QLatin1Char(',')) && !label.contains(QChar(0x066b)) &&
                     !label.contains(QChar(0x0660)),
                 qPrintable(label));
}

// Hands the caller a new test without a parent, to run and to delete.
QObject* makeChartPngTest()
{
    return new ChartPngTest;
}

#include "chart_png_test.moc"
