// SPDX-License-Identifier: GPL-3.0-or-later
// "Anzeige speichern..." as SVG and PDF on the real window, also after the spectrum panel
// below the chart has made the chart lower: the trace as paths, where the PNG has it.
#include <QAction>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>

#include "vector_render.h"
#include "wave_chart.h"
#include "window_test_support.h"

namespace {

// Drops a dense recording on a real window, saves the chart as PNG and then as SVG or PDF, and
// compares the two pictures. The data function supplies four rows, spectrum off or on with either
// format, and each row opens a window of its own. The colour here tells the comparison which trace
// to look for. The order matters: load, replot, let the chart shrink if asked, replot again, then
// take both pictures from the same state.
const QColor channel1(255, 159, 0);

// Channel 1, 40000 samples 1 µs apart: a 500 Hz sine with a little noise, many samples to
// a pixel column.
QByteArray denseSineFile()
{
    QByteArray bytes = "Channel   :,CH1\r\nFrequency :,F=500.0Hz\r\nPeriod    :,T=2.000ms\r\n"
                       "PK-PK     :,Vpp=2.000V\r\nAverage   :,V=0.000mV\r\n"
                       "Vertical pos :,0.00mV\r\nProbe attenuation :,1X\r\n"
                       "Voltage per ADC value:,1.00mV\r\nTime interval :,1.00uS\r\n\r\n"
                       "index,CH1_Voltage(mV)\r\n";
    // 40000 samples are 40 ms, or 20 periods. The noise depends on i alone and stays within -50 to
    // 50 mV, so every run writes the same file. The largest product, 39999 * 7919, still fits a
    // 32-bit int.
    for (int i = 0; i < 40'000; ++i)
        bytes += QByteArray::number(i) + ',' +
                 QByteArray::number(1000.0 * std::sin(2 * std::numbers::pi * 500e-6 * i) +
                                        static_cast<double>((i * 7919) % 101 - 50),
                                    'f', 2) +
                 "\r\n";
    return bytes;
}

} // namespace

class WindowVectorPictureTest : public QObject
{
    Q_OBJECT

private slots:
    void savedVectorPictureIsTheChartAsShown_data();
    void savedVectorPictureIsTheChartAsShown();

private:
    QTemporaryDir m_folder;
};

void WindowVectorPictureTest::savedVectorPictureIsTheChartAsShown_data()
{
    QTest::addColumn<bool>("spectrum");
    QTest::addColumn<QString>("extension");
    // extension + 1 skips the dot, so a row is named "spectrum on svg".
    for (const bool spectrum : {false, true})
        for (const char* extension : {".svg", ".pdf"})
            QTest::addRow("%s %s", spectrum ? "spectrum on" : "spectrum off", extension + 1)
                << spectrum << QString::fromLatin1(extension);
}

void WindowVectorPictureTest::savedVectorPictureIsTheChartAsShown()
{
    QFETCH(bool, spectrum);
    QFETCH(QString, extension);
    const QDir folder(m_folder.path());
    WindowUnderTest window;
    window->FormDropFiles({writeFile(folder, QStringLiteral("DENSE.CSV"), denseSineFile())});
    QCoreApplication::processEvents();
    WaveChart* chart = window->chart();
    chart->replot(QCustomPlot::rpImmediateRefresh);
    const int fullHeight = chart->height();
    if (spectrum) {
        window.action("actSpectrum")->trigger();
        // The layout changes through the event loop, so the check repeats until it holds: a chart
        // 400 high must fall below 300. Without the wait the pictures could still show the old
        // height.
        QTRY_VERIFY(chart->height() < fullHeight * 3 / 4);
        chart->replot(QCustomPlot::rpImmediateRefresh);
    }

    const QString png = folder.filePath(QStringLiteral("shown.png"));
    const QString vector = folder.filePath(QStringLiteral("shown") + extension);
    for (const QString& target : {png, vector}) {
        window.dialogs.saveAnswer = target;
        window.action("actSaveScreen")->trigger();
        QVERIFY2(window.dialogs.errors.isEmpty(), qPrintable(window.dialogs.errors.join('\n')));
    }
    // The PNG counts device pixels: 800 x 400 at a ratio of 2 gives 1600 x 800.
    QCOMPARE(QImage(png).size(), chart->size() * chart->devicePixelRatio());
    const QString problems = vectortest::pictureProblems(vector, png, channel1, true);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

std::unique_ptr<QObject> makeWindowVectorPictureTest()
{
    return std::make_unique<WindowVectorPictureTest>();
}

#include "window_vector_picture_test.moc"
