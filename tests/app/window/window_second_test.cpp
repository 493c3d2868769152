// SPDX-License-Identifier: GPL-3.0-or-later
// The second trace on the first's time axis: how it comes in (action, drop, command line),
// what the chart draws of it, its own attenuation, and that the first never changes for it.
#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "second_trace.h"
#include "texts.h"
#include "wave_chart.h"
#include "wave_plottable.h"
#include "wavedata/units.h"
#include "window_test_support.h"

namespace {

// Builds the caption expected for `names`. With two files open the caller passes both, joined by "
// + ", as in "Owon HDS242 [spinlab_WAVE1.CSV + ch2.CSV]".
QString title(const QString& names)
{
    return QStringLiteral("Owon HDS242 [%1]").arg(names);
}

// Shared by the files written here and by the checks on them: the last sample has index 3999, so
// at 8 ms a sample it stands at 31992 ms and at 50 us a sample at 199950 us.
constexpr int sampleCount = 4000;

// A triangle between -amplitude and +amplitude around `offset`, 40 samples a period.
std::function<int(int)> triangle(int amplitude, int offset = 0)
{
    // The lambda captures by value because it outlives this call. Phase 0 gives offset -
    // amplitude, phase 10 gives offset and phase 20 gives offset + amplitude, then it falls again.
    // With amplitude 2000 each sample moves by 200. The division by 10 is on integers, so an
    // amplitude that is a multiple of ten keeps the steps even.
    return [=](int i) {
        const int phase = i % 40;
        const int rise = phase < 20 ? phase : 40 - phase;
        return offset - amplitude + amplitude * rise / 10;
    };
}

// Counts pixels of exactly this colour. Edge pixels that antialiasing has blended with the
// background do not match, so a drawn line counts for less than its area, and the tests ask for
// more than 100 pixels instead of an exact number.
int pixelsOf(const QImage& picture, QColor colour)
{
    // With one 32-bit value per pixel, each scan line can be read as an array of QRgb whatever
    // format the grab or the PNG came in. The top byte carries no meaning in this format, so the
    // comparison below sets it to ff, as QColor::rgb() does for `wanted`.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb wanted = colour.rgb();
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            count += (line[x] | 0xff000000u) == wanted ? 1 : 0;
    }
    return count;
}

// The pens the tests expect: orange for the first trace when it is CH1, navy for a second that is
// CH2, and green for a second that is CH1 too and would otherwise look like the first.
const QColor orange(255, 159, 0);
const QColor navy(0, 0, 128);
const QColor green(0, 128, 0);

// Collects the names in the order the legend holds them, so a comparison with a list checks the
// order of the traces as well as their names.
QStringList legendNames(const WaveChart& chart)
{
    QStringList names;
    for (int i = 0; i < chart.legend->itemCount(); ++i) {
        // The cast gives null for a legend entry that does not stand for a plottable, and such an
        // entry is skipped.
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(chart.legend->item(i)))
            names.append(item->plottable()->name());
    }
    return names;
}

} // namespace

// Most tests drop a first file, open a second beside it and then compare the chart, the caption,
// the actions and the first trace's state. Each test builds its own window, and init() gives each
// a fresh folder, so nothing carries over from one test to the next.
class WindowSecondTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and before each row of a data-driven one.
    // Assigning the new folder destroys the previous QTemporaryDir, which removes its files, so
    // paths from an earlier test must not be kept.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        // The usual second trace: CH2 between -2000 and 2000 mV at 8 ms a sample. The `true` asks
        // for the file's "Probe attenuation" line, which the selector of the second trace depends
        // on.
        m_channel2 =
            writeFile(dir(), "ch2.CSV",
                      waveformFile("CH2", "8000.00uS", "mV", true, sampleCount, triangle(2000)));
    }

    // The baseline for the other tests: with a single waveform the action that adds a second is
    // on, while everything belonging to a second is hidden or off.
    void oneFileShowsNoneOfIt()
    {
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        WaveChart* chart = window->chart();
        QVERIFY(!chart->legend->visible());
        QVERIFY(!chart->yAxis2->visible());
        QVERIFY(!chart->secondWave());
        QVERIFY(!window.child("SecondStrip")->isVisible());
        QVERIFY(window.action("actSecondTrace")->isEnabled());
        QVERIFY(!window.action("actCloseSecondTrace")->isEnabled());
        QCOMPARE(window->windowTitle(), title("spinlab_WAVE1.CSV"));
    }

    // No file is loaded here, so both actions must be off. Triggering the disabled one checks that
    // the shortcut's action cannot get as far as the file dialog, whose calls the test's dialogs
    // record.
    void actionsSitInTheViewMenu()
    {
        WindowUnderTest window;
        QAction* open = window.action("actSecondTrace");
        QAction* close = window.action("actCloseSecondTrace");
        QCOMPARE(open->shortcut(), QKeySequence(QStringLiteral("Ctrl+2")));
        QCOMPARE(open->text(), QStringLiteral("&Zweite Kurve..."));
        QCOMPARE(close->text(), QStringLiteral("Zweite Kurve sch&ließen"));
        const auto* view = window.child<QMenu>("mnView");
        QVERIFY(view->actions().contains(open));
        QVERIFY(view->actions().contains(close));
        // Nothing to add it to before a waveform shows.
        QVERIFY(!open->isEnabled());
        QVERIFY(!close->isEnabled());
        open->trigger();
        QVERIFY(window.dialogs.openCalls.isEmpty());
    }

    // Takes the state and a readout of the first trace before the action runs and compares them
    // afterwards.
    void openedByTheActionBesideTheFirst()
    {
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        // A copy, not a reference: a reference would follow the window, and the later comparison
        // would hold whatever had changed.
        const wavedata::DisplayState first = window->displayState();
        const QString firstChannel = window.labelText("lblChannel");
        // Must be set before the trigger, since the action asks for the file name while trigger()
        // is still running.
        window.dialogs.openAnswer = m_channel2;
        window.action("actSecondTrace")->trigger();

        QCOMPARE(window.dialogs.openCalls.size(), 1);
        QCOMPARE(window.dialogs.openCalls[0].filter, QString::fromUtf8(texts::openfilter));
        QCOMPARE(window.dialogs.openCalls[0].filterIndex, 1);
        QCOMPARE(window->windowTitle(), title("spinlab_WAVE1.CSV + ch2.CSV"));
        QVERIFY(window->secondTrace().isOpen());
        QCOMPARE(window->secondTrace().state().trace.size(), std::size_t(sampleCount));
        QVERIFY(!window->secondTrace().state().copySwitch);
        // The first is as it was: its file, readouts and state.
        QCOMPARE(window->currentFile(), realWorldFile());
        QVERIFY(window->displayState() == first);
        QCOMPARE(window.labelText("lblChannel"), firstChannel);

        WaveChart* chart = window->chart();
        QVERIFY(chart->legend->visible());
        QCOMPARE(legendNames(*chart), QStringList({"spinlab_WAVE1.CSV", "ch2.CSV"}));
        QVERIFY(window.child("SecondStrip")->isVisible());
        QVERIFY(window.action("actCloseSecondTrace")->isEnabled());
        // The crosshair keeps reading the first trace.
        QCOMPARE(chart->wave()->record().size(), first.trace.size());
    }

    // A good second trace is opened first, so the two failures have something to destroy: neither
    // the first trace nor the second already showing may change.
    void failedSecondLeavesAllAsItWas()
    {
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        const wavedata::DisplayState first = window->displayState();
        QVERIFY(window->OpenSecondFile(m_channel2));
        QVERIFY(!window->OpenSecondFile(dir().filePath("missing.CSV")));
        // Not a waveform: nothing read, said so.
        const QString shortFile = writeFile(dir(), "short.CSV", "Channel\t\t\t  :,CH1\r\n");
        QVERIFY(!window->OpenSecondFile(shortFile));
        // One message for each failed call, in the order of the calls, each naming its file. The
        // file that opened added none.
        QCOMPARE(window.dialogs.errors.size(), 2);
        QVERIFY(window.dialogs.errors[0].contains("missing.CSV"));
        QVERIFY(window.dialogs.errors[1].contains("short.CSV"));
        QCOMPARE(window->chart()->secondWave()->record().size(), std::size_t(sampleCount));
        QVERIFY(window->displayState() == first);
        QCOMPARE(window->secondTrace().fileName(), m_channel2);
        QCOMPARE(window->windowTitle(), title("spinlab_WAVE1.CSV + ch2.CSV"));
    }

    // `absent` is the colour the second trace would have had in the other row, so its count must
    // be zero.
    void eachChannelInItsColour_data()
    {
        QTest::addColumn<QByteArray>("channel");
        QTest::addColumn<QColor>("secondColour");
        QTest::addColumn<QColor>("absent");
        QTest::newRow("CH1 and CH2") << QByteArray("CH2") << navy << green;
        QTest::newRow("both CH1: a third colour") << QByteArray("CH1") << green << navy;
    }

    void eachChannelInItsColour()
    {
        QFETCH(QByteArray, channel);
        QFETCH(QColor, secondColour);
        QFETCH(QColor, absent);
        // The triangle runs from -3500 to -500 mV, which lies inside the first trace's -6000 to
        // 1600 mV.
        const QString second = writeFile(dir(), "other.CSV",
                                         waveformFile(channel.constData(), "8000.00uS", "mV", true,
                                                      sampleCount, triangle(1500, -2000)));
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        QVERIFY(window->OpenSecondFile(second));
        // The pen alone does not prove that anything was painted, so the pixels of the grabbed
        // chart are counted as well.
        QCOMPARE(window->chart()->secondWave()->pen().color(), secondColour);

        const QImage shown = window->chart()->grab().toImage();
        QVERIFY2(pixelsOf(shown, orange) > 100, "first trace not drawn");
        QVERIFY2(pixelsOf(shown, secondColour) > 100, "second trace not drawn");
        QCOMPARE(pixelsOf(shown, absent), 0);

        // The saved picture holds both, and the legend's names with them.
        const QString png = dir().filePath("both.png");
        // The picture is read back from the disk, so this checks what was written and not what the
        // window shows.
        window.dialogs.saveAnswer = png;
        window.action("actSaveScreen")->trigger();
        QImage saved(png);
        QVERIFY(!saved.isNull());
        QVERIFY(pixelsOf(saved, orange) > 100);
        QVERIFY(pixelsOf(saved, secondColour) > 100);
    }

    // The rows close in on the limit from both sides: spans of 2000 and 400 mV share the left
    // axis, 2000 and 100 mV do not, whichever trace is the larger. Size is not all that counts:
    // -100 to 100 against 4900 to 5100 mV lie apart too. The real record spans 7600 mV, so 4000 mV
    // beside it is comparable and 200 mV is not.
    void ownAxisWhereVoltagesLieApart_data()
    {
        QTest::addColumn<int>("firstAmplitude"); // 0: the real record, -6000 to 1600 mV
        QTest::addColumn<int>("secondAmplitude");
        QTest::addColumn<int>("secondOffset");
        QTest::addColumn<QByteArray>("secondUnit");
        QTest::addColumn<bool>("apart");
        QTest::newRow("same range") << 1000 << 1000 << 0 << QByteArray("mV") << false;
        QTest::newRow("five times") << 1000 << 200 << 0 << QByteArray("mV") << false;
        QTest::newRow("twenty times") << 1000 << 50 << 0 << QByteArray("mV") << true;
        QTest::newRow("twenty times the other way") << 50 << 1000 << 0 << QByteArray("mV") << true;
        QTest::newRow("same size, far apart") << 100 << 100 << 5000 << QByteArray("mV") << true;
        // "(V)" names no unit the reader knows: not the first's millivolts all the same.
        QTest::newRow("another unit") << 1000 << 1000 << 0 << QByteArray("V") << true;
        QTest::newRow("real record, comparable") << 0 << 2000 << 0 << QByteArray("mV") << false;
        QTest::newRow("real record, small") << 0 << 100 << 0 << QByteArray("mV") << true;
    }

    void ownAxisWhereVoltagesLieApart()
    {
        QFETCH(int, firstAmplitude);
        QFETCH(int, secondAmplitude);
        QFETCH(int, secondOffset);
        QFETCH(QByteArray, secondUnit);
        QFETCH(bool, apart);
        const QString first = firstAmplitude == 0
                                  ? realWorldFile()
                                  : writeFile(dir(), "first.CSV",
                                              waveformFile("CH1", "8000.00uS", "mV", true,
                                                           sampleCount, triangle(firstAmplitude)));
        const QString second =
            writeFile(dir(), "second.CSV",
                      waveformFile("CH2", "8000.00uS", secondUnit.constData(), true, sampleCount,
                                   triangle(secondAmplitude, secondOffset)));
        WindowUnderTest window;
        window->FormDropFiles({first});
        QVERIFY(window->OpenSecondFile(second));
        // Checked before the axes, because the "another unit" row has equal numbers in both files
        // and differs in nothing but the unit.
        const wavedata::UnitCode unit =
            secondUnit == "V" ? wavedata::unitUnknown : wavedata::unitMillivolts;
        QCOMPARE(window->secondTrace().state().voltUnit, unit);

        WaveChart* chart = window->chart();
        QCOMPARE(chart->yAxis2->visible(), apart);
        QCOMPARE(chart->secondHasOwnAxis(), apart);
        // The axis being visible is not enough: the second trace must also be scaled by it, or by
        // the left one when they share.
        QCOMPARE(chart->secondWave()->valueAxis(), apart ? chart->yAxis2 : chart->yAxis);
        const double lo = secondOffset - secondAmplitude;
        const double hi = secondOffset + secondAmplitude;
        // Holds on either axis: the whole of the second trace has to fit into the range shown.
        const QCPRange shown = chart->secondWave()->valueAxis()->range();
        QVERIFY(shown.lower <= lo && shown.upper >= hi);
        if (apart) {
            // An unknown unit appears as "[?]"; otherwise both traces are in millivolts and the
            // two labels are the same. For the ±50 mV row the size check below means less than 120
            // mV shown for a span of 100.
            QCOMPARE(chart->yAxis2->label(),
                     secondUnit == "V" ? QStringLiteral("Spannung [?]") : chart->yAxis->label());
            // The right axis spans the second whatever the zoom, with the margin the left has.
            QVERIFY(shown.size() < (hi - lo) * 1.2);
        }
    }

    void secondTimeIsShownInTheFirstsUnit()
    {
        // The first in ms (8000 us becomes 8 ms), the second in us.
        const QString second =
            writeFile(dir(), "fast.CSV",
                      waveformFile("CH2", "50.00uS", "mV", true, sampleCount, triangle(2000)));
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        QVERIFY(window->OpenSecondFile(second));
        WaveChart* chart = window->chart();
        QCOMPARE(window->displayState().timeUnit, wavedata::unitMilliseconds);
        QCOMPARE(window->secondTrace().state().timeUnit, wavedata::unitMicroseconds);
        // Factor from the second's unit to the first's: 1 us is 0.001 ms. The two horizontal axes
        // keep their own units and are tied together by it.
        QCOMPARE(chart->secondTimeScale(), 1e-3);
        // Its last sample, 3999 x 50 us = 199950 us, stands at 199.95 ms on the shared axis.
        QVERIFY(std::abs(chart->xAxis2->coordToPixel(3999 * 50.0) -
                         chart->xAxis->coordToPixel(199.95)) < 0.01);
        // Zooming the shared axis moves both.
        chart->xAxis->setRange(0.0, 0.1);
        // The range was set on the lower axis alone. Its end of 0.1 ms divided by 1e-3 is 100 us,
        // so the second axis must have followed.
        QVERIFY(std::abs(chart->xAxis2->range().upper - 100.0) < 1e-9);
        // The full extent holds both: the first's 31992 ms.
        chart->zoomFullExtent();
        // The second trace ends at 199.95 ms, so the first decides where the shared range stops.
        QCOMPARE(chart->xAxis->range().upper, 3999 * 8.0);
    }

    // Steps through the selector and checks after each step the second trace's samples, its
    // factor, the entry shown and that the first is unchanged.
    void secondAttenuationRereadsOnlyIt()
    {
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        QVERIFY(window->OpenSecondFile(m_channel2));
        const wavedata::DisplayState first = window->displayState();
        auto* selector = window.child<QComboBox>("cbSecondAttenuation");
        QVERIFY(selector->isVisible());
        QVERIFY(selector->isEnabled());
        QCOMPARE(selector->currentIndex(), 0);

        // Returns a bool instead of using QVERIFY inside, because that macro leaves just the
        // function it stands in and the test would go on. The trace is fetched in each call, so it
        // is the one present after the latest reading. Whole numbers of this size are exact in a
        // double, so != is a fair comparison.
        const auto expectTimes = [&](int factor) {
            const wavedata::Trace& trace = window->secondTrace().state().trace;
            if (trace.size() != std::size_t(sampleCount))
                return false;
            const std::function<int(int)> written = triangle(2000);
            for (int i = 0; i < sampleCount; ++i) {
                if (trace[std::size_t(i)].y != double(written(i) * factor))
                    return false;
            }
            return true;
        };
        // Pairs of selector entry and factor. Going back to 1 after 100 shows that each factor
        // applies to the values in the file and not to those already multiplied: a sample written
        // as -2000 reads -20000, then -200000, then -2000 again.
        for (const auto& [entry, factor] : {std::pair{1, 10}, std::pair{2, 100}, std::pair{0, 1}}) {
            selector->setCurrentIndex(entry);
            // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the
            // user, so the test emits it itself.
            emit selector->activated(entry);
            QVERIFY2(expectTimes(factor), qPrintable(QString::number(factor)));
            QCOMPARE(window->secondTrace().attenuation(), factor);
            QCOMPARE(selector->currentIndex(), entry);
            QVERIFY(window->displayState() == first);
        }
        QVERIFY(window.dialogs.errors.isEmpty());

        // Without the file's "Probe attenuation" line the selector stays off.
        const QString plain =
            writeFile(dir(), "plain.CSV",
                      waveformFile("CH2", "8000.00uS", "mV", false, sampleCount, triangle(2000)));
        // Replaces the second trace that is open; closing it first is not needed.
        QVERIFY(window->OpenSecondFile(plain));
        QVERIFY(!selector->isEnabled());
        QCOMPARE(selector->currentIndex(), 0);
    }

    // After closing, the window has to look as it did with one file, so the checks mirror those of
    // oneFileShowsNoneOfIt().
    void closingRemovesIt()
    {
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        QVERIFY(window->OpenSecondFile(m_channel2));
        window.action("actCloseSecondTrace")->trigger();
        WaveChart* chart = window->chart();
        QVERIFY(!window->secondTrace().isOpen());
        QVERIFY(!chart->secondWave());
        QVERIFY(!chart->legend->visible());
        QVERIFY(!chart->yAxis2->visible());
        QVERIFY(!window.child("SecondStrip")->isVisible());
        QVERIFY(!window.action("actCloseSecondTrace")->isEnabled());
        QCOMPARE(window->windowTitle(), title("spinlab_WAVE1.CSV"));
        const QImage shown = chart->grab().toImage();
        // The legend is part of the grabbed picture too, so neither the curve nor its legend
        // sample may be left in navy, while the first is still drawn.
        QCOMPARE(pixelsOf(shown, navy), 0);
        QVERIFY(pixelsOf(shown, orange) > 100);
    }

    // Dropping a single file replaces the first trace and leaves the second open, so its name
    // stays in the caption and in the legend.
    void aNewFirstKeepsTheSecond()
    {
        WindowUnderTest window;
        window->FormDropFiles({realWorldFile()});
        QVERIFY(window->OpenSecondFile(m_channel2));
        window->FormDropFiles({windowDataFile("cursor_4us.CSV")});
        QVERIFY(window->secondTrace().isOpen());
        QCOMPARE(window->windowTitle(), title("cursor_4us.CSV + ch2.CSV"));
        QCOMPARE(legendNames(*window->chart()), QStringList({"cursor_4us.CSV", "ch2.CSV"}));
        // A screen capture hides the chart, and its title names the capture alone.
        const QString capture = writeCapture(dir(), "shot.BMP", QSize(32, 24));
        window->FormDropFiles({capture});
        QCOMPARE(window->windowTitle(), title("shot.BMP"));
        QVERIFY(!window.action("actSecondTrace")->isEnabled());
        QVERIFY(!window.child("SecondStrip")->isVisible());
    }

    // Sends the events a real drag would cause, first the entry and then the drop, both with the
    // same data. The order of the URLs decides: the first becomes the first trace, the next the
    // second.
    void droppingTwoFilesOpensBoth()
    {
        WindowUnderTest window;
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(realWorldFile()), QUrl::fromLocalFile(m_channel2)});
        const QPoint inside(300, 200);
        QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        QDropEvent drop(QPointF(inside), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &drop);
        QCOMPARE(window->currentFile(), realWorldFile());
        QCOMPARE(window->windowTitle(), title("spinlab_WAVE1.CSV + ch2.CSV"));
        // The files' channels, CH1 and CH2, show that the contents went to the right traces and
        // not just the names.
        QCOMPARE(window->displayState().channel.code, wavedata::ChannelCode::One);
        QCOMPARE(window->secondTrace().state().channel.code, wavedata::ChannelCode::Two);
    }

    void commandLineOpensBoth()
    {
        WindowUnderTest window(realWorldFile(), false);
        // Given before the window shows. The blank in front and the line break behind must be gone
        // from the name, as the comparison with m_channel2 below checks.
        window->setCommandLineSecondFile(QStringLiteral(" ") + m_channel2 + QStringLiteral("\n"));
        window.show();
        // Runs the event loop until the caption holds both names, so the files may be opened after
        // show() has returned.
        QTRY_COMPARE(window->windowTitle(), title("spinlab_WAVE1.CSV + ch2.CSV"));
        QCOMPARE(window->secondTrace().fileName(), m_channel2);
        QCOMPARE(window->currentFile(), realWorldFile());
    }

private:
    QDir dir() const { return QDir(m_folder->path()); }

    // Held by pointer so that init() can put a new folder in its place; dir() may be called only
    // once init() has run.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Full path of the CH2 file that init() writes into the current folder.
    QString m_channel2;
};

// Hands the test out as a plain QObject, since the class is defined in this .cpp alone. For the
// same reason its moc file is included at the end, after the class.
std::unique_ptr<QObject> makeWindowSecondTest()
{
    return std::make_unique<WindowSecondTest>();
}

#include "window_second_test.moc"
