// SPDX-License-Identifier: GPL-3.0-or-later
// What the window says when a file holds what no message should carry as it is, and when
// memory runs out: in the error box of a load, and in the spectrum's readout.
#include <QAction>
#include <QGuiApplication>
#include <QTest>

#include <cmath>
#include <memory>
#include <new>
#include <string>

#include "../../quoted_tokens.h"
#include "spectrum_controller.h"
#include "spectrum_view.h"
#include "window_test_support.h"

Q_DECLARE_METATYPE(QuotedToken)

namespace {

// Where a load runs out of memory.
enum class Starved
{
    Never,
    InTheReader, // the reader's own allocations, which it names as the system's ENOMEM
    AsItself,    // a std::bad_alloc that the reader hands on as it is
};

// The real window, but the load's view callbacks throw std::bad_alloc where memory is to run
// out: beginTraceUpdate() within the reader's work, showBusyCursor() before it begins.
class StarvedWindow : public Tmain
{
public:
    StarvedWindow(const QString& file, DialogSeam* dialogs) : Tmain(file, dialogs) {}
    Starved starved = Starved::Never;

protected:
    void showBusyCursor() override
    {
        if (starved == Starved::AsItself)
            throw std::bad_alloc();
        Tmain::showBusyCursor();
    }
    void beginTraceUpdate() override
    {
        if (starved == Starved::InTheReader)
            throw std::bad_alloc();
        Tmain::beginTraceUpdate();
    }
};

StarvedWindow& starvedWindow(WindowUnderTest& window)
{
    return static_cast<StarvedWindow&>(*window);
}

WindowUnderTest::Maker starvedMaker()
{
    return [](const QString& file, DialogSeam* dialogs) {
        return std::make_unique<StarvedWindow>(file, dialogs);
    };
}

QString noMemoryText(const QString& file)
{
    return QStringLiteral("Nicht genug Arbeitsspeicher, um die Datei \"%1\" zu laden.").arg(file);
}

const QString spectrumNoMemory =
    QStringLiteral("Kein Spektrum: Der Arbeitsspeicher reicht für diesen Bereich nicht aus.");

QByteArray sineFile(int samples)
{
    QByteArray bytes = "Channel   :,CH1\nh2\nh3\nh4\nh5\nh6\nh7\nh8\nTime interval :,4.00uS\n"
                       "index,CH1_Voltage(mV)\n";
    for (int i = 0; i < samples; ++i)
        bytes += QByteArray::number(i) + ',' +
                 QByteArray::number(1000.0 * std::sin(2 * 3.141592653589793 * 0.004 * i), 'f', 2) +
                 '\n';
    return bytes;
}

} // namespace

class WindowMessagesTest : public QObject
{
    Q_OBJECT

private slots:
    void badTokenIsQuotedVisibly_data();
    void badTokenIsQuotedVisibly();
    void outOfMemoryIsSaidInGerman_data();
    void outOfMemoryIsSaidInGerman();
    void spectrumSaysWhenMemoryRanOut_data();
    void spectrumSaysWhenMemoryRanOut();

private:
    QDir folder() const { return QDir(m_folder.path()); }
    QTemporaryDir m_folder;
};

void WindowMessagesTest::badTokenIsQuotedVisibly_data()
{
    QTest::addColumn<QuotedToken>("row");
    for (const QuotedToken& row : quotedTokens())
        QTest::newRow(row.name) << row;
}

// The whole message reaches the error box, its quote in the same visible form as
// wavilo-export prints it.
void WindowMessagesTest::badTokenIsQuotedVisibly()
{
    QFETCH(QuotedToken, row);
    const std::string bytes = fileWithBadValue(row.token);
    const QString file =
        writeFile(folder(), "BAD.CSV", QByteArray(bytes.data(), qsizetype(bytes.size())));
    WindowUnderTest window;
    window->FormDropFiles({file});
    QCOMPARE(window.dialogs.errors,
             QStringList{QString::fromStdString(invalidFloatMessage(row.shown))});
    // The samples before the bad line stay.
    QCOMPARE(window->displayState().trace.size(), std::size_t(1));
}

void WindowMessagesTest::outOfMemoryIsSaidInGerman_data()
{
    QTest::addColumn<Starved>("starved");
    QTest::newRow("ENOMEM from the reader") << Starved::InTheReader;
    QTest::newRow("std::bad_alloc") << Starved::AsItself;
}

void WindowMessagesTest::outOfMemoryIsSaidInGerman()
{
    QFETCH(Starved, starved);
    const QString file = writeFile(folder(), "SINE.CSV", sineFile(100));
    WindowUnderTest window(QString(), true, starvedMaker());
    starvedWindow(window).starved = starved;
    window->FormDropFiles({file});
    QCOMPARE(window.dialogs.errors, QStringList{noMemoryText(file)});
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!window->loading());

    // With memory again the same file loads.
    starvedWindow(window).starved = Starved::Never;
    window.dialogs.errors.clear();
    window->FormDropFiles({file});
    QVERIFY(window.dialogs.errors.isEmpty());
    QCOMPARE(window->displayState().trace.size(), std::size_t(100));
}

void WindowMessagesTest::spectrumSaysWhenMemoryRanOut_data()
{
    QTest::addColumn<int>("samples");
    QTest::newRow("short range, transformed at once") << 4000;
    QTest::newRow("long range, transformed beside the window") << 200000;
}

void WindowMessagesTest::spectrumSaysWhenMemoryRanOut()
{
    QFETCH(int, samples);
    const QString file = writeFile(folder(), "SINE.CSV", sineFile(samples));
    WindowUnderTest window;
    auto* controller = window->findChild<SpectrumController*>();
    QVERIFY(controller);
    controller->setJobRunForTests(
        [](wavedata::SpectrumJob&) -> wavedata::Spectrum { throw std::bad_alloc(); });
    window.action("actSpectrum")->trigger();
    window->FormDropFiles({file});
    window->updateSpectrum();
    QTRY_COMPARE(window.labelText("lblSpectrumCursor"), spectrumNoMemory);
    QVERIFY(window->spectrumChart()->spectrum().levels.empty());
    QVERIFY(window.dialogs.errors.isEmpty());

    // The pointer over the empty plot leaves the reason standing.
    SpectrumView* view = window->spectrumChart();
    view->replot();
    const QPoint at = view->axisRect()->center();
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &move);
    QCOMPARE(window.labelText("lblSpectrumCursor"), spectrumNoMemory);

    // With memory again the peak shows, and the reason goes.
    controller->setJobRunForTests({});
    window->updateSpectrum();
    QTRY_VERIFY(!view->spectrum().levels.empty());
    QVERIFY2(window.labelText("lblSpectrumCursor").startsWith(QStringLiteral("Maximum: ")),
             qPrintable(window.labelText("lblSpectrumCursor")));
}

std::unique_ptr<QObject> makeWindowMessagesTest()
{
    return std::make_unique<WindowMessagesTest>();
}

#include "window_messages_test.moc"
