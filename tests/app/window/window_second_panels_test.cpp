// SPDX-License-Identifier: GPL-3.0-or-later
// The measurements panel and the spectrum with a second trace: its own block of values and
// its own spectrum, following its attenuation, gone with it; one file shows as before.
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

#include "measure_dock.h"
#include "second_trace.h"
#include "spectrum_view.h"
#include "wave_chart.h"
#include "wave_plottable.h"
#include "window_test_support.h"

namespace {

constexpr int waitMs = 5000;
constexpr int sampleCount = 4000;
// The square: 10 samples high and 30 low, 8 ms apart.
constexpr int periodSamples = 40;
constexpr int highSamples = 10;
constexpr int highMillivolts = 1500;
constexpr int lowMillivolts = -1000;
constexpr double intervalSeconds = 0.008;
constexpr double squareHertz = 1.0 / (periodSamples * intervalSeconds); // 3.125 Hz
constexpr double squareDuty = double(highSamples) / periodSamples;

// The instrument's head lines, then the square in millivolts.
QByteArray squareFile()
{
    QByteArray bytes;
    bytes += "Channel\t\t\t  :,CH2\r\n";
    bytes += "Frequency\t\t\t  :,F=  ?\r\n";
    bytes += "Period \t\t\t  :,T=  ?\r\n";
    bytes += "PK-PK\t\t\t\t  :,Vpp=2.500V\r\n";
    bytes += "Average\t\t\t  :,V=-375.0mV\r\n";
    bytes += "Vertical pos\t\t  :,0.00mV\r\n";
    bytes += "Probe attenuation\t  :,1X\r\n";
    bytes += "Voltage per ADC value:,100.00mV\r\n";
    bytes += "Time interval\t\t  :,8000.00uS\r\n";
    bytes += "\r\n";
    bytes += "index,CH2_Voltage(mV)\r\n";
    for (int i = 0; i < sampleCount; ++i) {
        const int value = i % periodSamples < highSamples ? highMillivolts : lowMillivolts;
        bytes += QByteArray::number(i) + "," + QByteArray::number(value) + ".00\r\n";
    }
    return bytes;
}

// Rows of the values table, in the panel's order.
enum Row
{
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
    return table(window)->item(row, column)->text();
}

// "1500.00 mV" or "1.50 V" in volts, "3.125 Hz" in hertz, "25.00 %" as a fraction; NaN when
// the cell holds no such value.
double quantity(const QString& shown)
{
    const QStringList parts = shown.split(QLatin1Char(' '));
    if (parts.size() != 2)
        return std::nan("");
    bool ok = false;
    const double number =
        QString(parts[0]).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok)
        return std::nan("");
    const QString& unit = parts[1];
    if (unit == QLatin1String("mV"))
        return number / 1000.0;
    if (unit == QLatin1String("V") || unit == QLatin1String("Hz"))
        return number;
    if (unit == QLatin1String("kHz"))
        return number * 1000.0;
    if (unit == QLatin1String("%"))
        return number / 100.0;
    return std::nan("");
}

bool near(const QString& shown, double expected, double tolerance)
{
    return std::abs(quantity(shown) - expected) <= tolerance;
}

QStringList headers(WindowUnderTest& window)
{
    QStringList names;
    for (int c = 0; c < table(window)->columnCount(); ++c)
        names << table(window)->horizontalHeaderItem(c)->text();
    return names;
}

const QStringList oneTraceHeaders{"Ansicht", "Gesamt", "Kursoren"};
const QColor navy(0, 0, 128);

} // namespace

class WindowSecondPanelsTest : public QObject
{
    Q_OBJECT

private slots:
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
        QTRY_VERIFY_WITH_TIMEOUT(cell(window, Frequency, MeasureDock::TotalColumn) != "—", waitMs);
        auto* spectrum = window.child<SpectrumView>("SpectrumChart");
        QTRY_VERIFY_WITH_TIMEOUT(!spectrum->spectrum().levels.empty(), waitMs);
        QVERIFY(!spectrum->hasSecondSpectrum());
        QVERIFY(!spectrum->secondPlot()->visible());
        QVERIFY(!window.labelText("lblSpectrumCursor").contains(QLatin1Char('\n')));
        QVERIFY(!table(window)->item(0, 0)->data(Qt::BackgroundRole).isValid());
    }

    void secondBlockShowsTheSquare()
    {
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        window.action("actMeasure")->trigger();
        QVERIFY(window->OpenSecondFile(m_square));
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
            QTRY_VERIFY_WITH_TIMEOUT(near(cell(window, Frequency, column), squareHertz, 0.002),
                                     waitMs);
            QVERIFY(near(cell(window, DutyCycle, column), squareDuty, 0.001));
            QVERIFY(near(cell(window, Minimum, column), lowMillivolts / 1000.0, 1e-9));
            QVERIFY(near(cell(window, Maximum, column), highMillivolts / 1000.0, 1e-9));
            QCOMPARE(cell(window, Samples, column), QString::number(sampleCount));
        }

        // Zoomed to samples 41..440 (x = 8 ms a sample in both): ten periods.
        window->chart()->xAxis->setRange(40.5 * 8.0, 440.5 * 8.0);
        QTRY_COMPARE_WITH_TIMEOUT(cell(window, Samples, MeasureDock::SecondViewColumn),
                                  QStringLiteral("400"), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            near(cell(window, Frequency, MeasureDock::SecondViewColumn), squareHertz, 0.002),
            waitMs);
        QCOMPARE(cell(window, Samples, MeasureDock::SecondTotalColumn),
                 QString::number(sampleCount));

        // Ten times the voltages with the second's attenuation at 10X.
        auto* selector = window.child<QComboBox>("cbSecondAttenuation");
        selector->setCurrentIndex(1);
        emit selector->activated(1);
        QTRY_VERIFY_WITH_TIMEOUT(near(cell(window, Maximum, MeasureDock::SecondTotalColumn),
                                      10 * highMillivolts / 1000.0, 1e-9),
                                 waitMs);
        QVERIFY(near(cell(window, Minimum, MeasureDock::SecondTotalColumn),
                     10 * lowMillivolts / 1000.0, 1e-9));

        window.action("actCloseSecondTrace")->trigger();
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
        QTRY_VERIFY_WITH_TIMEOUT(
            spectrum->hasSecondSpectrum() && !spectrum->secondSpectrum().levels.empty(), waitMs);
        QVERIFY(spectrum->secondPlot()->visible());
        QCOMPARE(spectrum->secondPlot()->pen().color(), navy);
        const wavedata::Spectrum& second = spectrum->secondSpectrum();
        QVERIFY(second.hasPeak);
        QVERIFY2(std::abs(second.peakFrequency - squareHertz) <= second.binWidth,
                 qPrintable(QString::number(second.peakFrequency)));
        const QStringList lines = window.labelText("lblSpectrumCursor").split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].startsWith(QStringLiteral("square.CSV")));

        window.action("actCloseSecondTrace")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!spectrum->hasSecondSpectrum(), waitMs);
        QVERIFY(!spectrum->secondPlot()->visible());
        QVERIFY(!window.labelText("lblSpectrumCursor").contains(QLatin1Char('\n')));
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_square;
};

std::unique_ptr<QObject> makeWindowSecondPanelsTest()
{
    return std::make_unique<WindowSecondPanelsTest>();
}

#include "window_second_panels_test.moc"
