// SPDX-License-Identifier: GPL-3.0-or-later
// The live view from the instrument in the real window, with the scripted instrument behind
// the opener: both channels in volts, the strip, Aufnehmen, Speichern, the messages of a
// failed open and of a lost link, and the panels on a live frame.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "../../live_fixture.h"
#include "directory_edit.h"
#include "live_controller.h"
#include "live_instrument.h"
#include "second_trace.h"
#include "texts.h"
#include "wave_chart.h"
#include "wavedata/units.h"
#include "window_test_support.h"

using namespace livefixture;

namespace {

QString text(const char* resource)
{
    return QString::fromUtf8(resource);
}

// The screens of the tests: CH1 a square wave with ripple, CH2 a staircase, both as
// (max, min) per column.
int ch1High(int c)
{
    // With the low curve this keeps every column's maximum above its minimum. Column 0 spans 31 to
    // 32 counts and column 25 spans -10 to -7. The ripple repeats every 3 columns here and every 2
    // in the low curve, so swapped or shifted columns show up in a comparison.
    return (c % 50 < 25 ? 32 : -8) + c % 3;
}
int ch1Low(int c)
{
    return (c % 50 < 25 ? 31 : -9) - c % 2;
}
int ch2High(int c)
{
    // The integer division makes a step every 60 columns, so the 300 columns climb from -42 to
    // -38. The low curve runs 2 counts below, which is 160 mV at 80 mV a count.
    return -42 + c / 60;
}
int ch2Low(int c)
{
    return -44 + c / 60;
}

// Probe, scale and offset given here are the same numbers that ch1Millivolts and ch2Millivolts
// compute with: 10X, 200mV and 11 for CH1, 1X, 2.00V and -82 for CH2. Change both places together,
// or the expected volts no longer fit the head.
HeadSpec testHead(const char* runStatus = "TRIG")
{
    HeadSpec head;
    head.runStatus = runStatus;
    head.ch1 = {true, "AC", "10X", "200mV", 11, "1000.0"};
    head.ch2 = {true, "DC", "1X", "2.00V", -82, "0.0"};
    return head;
}

// Puts the head and both envelopes together. The run status test passes its own head, the other
// tests take the default.
TestScreens testScreens(const HeadSpec& head = testHead())
{
    return {headJson(head), envelopeScreen(ch1High, ch1Low), envelopeScreen(ch2High, ch2Low), {}};
}

// volts = (count - OFFSET) * SCALE * PROBE / 25, in mV: 80 mV a count on both channels.
double ch1Millivolts(int count)
{
    // A count of 32 gives (32 - 11) * 2000 / 25 = 1680 mV, and -10 gives -1680 mV. The literal
    // 200.0 keeps the whole product in floating point.
    return (count - 11) * 200.0 * 10 / 25;
}
double ch2Millivolts(int count)
{
    // A count of -42 lies 40 above the offset and gives 40 * 80 = 3200 mV.
    return (count + 82) * 2000.0 * 1 / 25;
}

// Each test drives a real window against a scripted instrument. startLive hands the window an
// opener and triggers "actDevice"; from then on frames arrive while the event loop runs, so a test
// first waits for framesShown and then checks labels, chart and display state. The test steers the
// instrument through m_controls: it counts the CH1 queries, can pull the plug and sees the link
// closed. What the window does within a call is checked with QCOMPARE, what needs the instrument's
// answer with the QTRY macros.
class WindowLiveTest : public QObject
{
    Q_OBJECT

private:
    // Shared with the scripted instrument of the latest startLive: ch1Queries tells that the link
    // is still reading, plugged simulates the cable, closed reports the end of the link.
    std::shared_ptr<InstrumentControls> m_controls;

    // The opener has to be in place before the action is triggered, because the trigger is what
    // starts the opening.
    void startWith(WindowUnderTest& window, instrument::Opener opener)
    {
        window->setInstrumentOpener(std::move(opener));
        window.action("actDevice")->trigger();
    }
    // Makes new controls for every call, so a second start on the same window begins with its own
    // counters and flags. It returns without waiting for a frame; the caller does that with
    // framesShown.
    void startLive(WindowUnderTest& window, const TestScreens& screens = testScreens())
    {
        m_controls = std::make_shared<InstrumentControls>();
        startWith(window, openerOf(screens, m_controls));
    }
    // A hidden label counts as no message, even if it still holds an old text. That is why the
    // tests can compare with QString() to say that nothing is reported.
    static QString message(const WindowUnderTest& window)
    {
        auto* label = window.child<QLabel>("lblLiveMessage");
        return label->isVisibleTo(window.get()) ? label->text() : QString();
    }
    // Asks for the live view's frame and for samples in the chart, because a frame that has
    // arrived but is not drawn yet would let the following checks run too early.
    static bool framesShown(const WindowUnderTest& window)
    {
        return window->liveView().shownFrame() != nullptr && window->chart()->record()->size() > 0;
    }
    // Copies the first trace's values out of the display state, so they can be compared after
    // later frames have replaced that trace.
    static std::vector<double> firstValues(const WindowUnderTest& window)
    {
        const auto ys = window->displayState().trace.ys();
        return {ys.begin(), ys.end()};
    }

private slots:
    // Qt Test calls this before each test function and each data row, so no test sees the controls
    // of the one before.
    void init() { m_controls.reset(); }

    void ctrlGOpensTheLiveView()
    {
        WindowUnderTest window;
        QAction* device = window.action("actDevice");
        QCOMPARE(device->text(), QStringLiteral("Vom &Gerät..."));
        QCOMPARE(device->shortcut(), QKeySequence(QStringLiteral("Ctrl+G")));
        // Checked before the shortcut, so that the strip's appearance below can be put down to the
        // key.
        QVERIFY(!window.child("liveStrip")->isVisibleTo(window.get()));
        m_controls = std::make_shared<InstrumentControls>();
        // Sets the opener directly instead of calling startLive, which would trigger the action
        // itself and leave the shortcut untested.
        window->setInstrumentOpener(openerOf(testScreens(), m_controls));
        window->activateWindow();
        // Qt delivers a shortcut to the active window; without this wait the key sequence could go
        // nowhere.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keySequence(window.get(), device->shortcut());
        // Checked without a wait: the strip has to be there as soon as the key is handled, before
        // the first frame.
        QVERIFY(window.child("liveStrip")->isVisibleTo(window.get()));
        QTRY_VERIFY(framesShown(window));
        // The chart shows, whatever was shown before.
        QVERIFY(window->chart()->isVisibleTo(window.get()));
    }

    void bothChannelsInVolts()
    {
        WindowUnderTest window;
        startLive(window);
        QTRY_VERIFY(framesShown(window));
        // The second trace is waited for on its own, because framesShown looks at the first
        // channel alone.
        QTRY_VERIFY(window->secondTrace().isOpen());

        const wavedata::DisplayState& first = window->displayState();
        QCOMPARE(first.voltUnit, wavedata::unitMillivolts);
        QCOMPARE(first.timeUnit, wavedata::unitMicroseconds);
        // 300 columns with a maximum and a minimum each make 600 samples.
        QCOMPARE(first.trace.size(), std::size_t(600));
        const wavedata::DisplayState& second = window->secondTrace().state();
        QCOMPARE(second.trace.size(), std::size_t(600));
        // The expected counts lie in the same order as the samples of the trace, so one index k
        // serves both.
        const std::vector<int> ch1 = envelopeOrder(ch1High, ch1Low);
        const std::vector<int> ch2 = envelopeOrder(ch2High, ch2Low);
        // A column is 20 us wide: 12 divisions of 500 us are 6000 us, shared by 300 columns.
        // Column 3, for example, has its two samples at 60 and 70 us, at the indices 6 and 7.
        for (int c = 0; c < 300; ++c) {
            const auto k = std::size_t(2 * c);
            // Max and min half a column (10 us at 500 us/div) apart.
            QCOMPARE(first.trace.x(k), 20.0 * c);
            QCOMPARE(first.trace.x(k + 1), 20.0 * c + 10.0);
            QCOMPARE(first.trace.y(k), ch1Millivolts(ch1[k]));
            QCOMPARE(first.trace.y(k + 1), ch1Millivolts(ch1[k + 1]));
            QCOMPARE(second.trace.y(k), ch2Millivolts(ch2[k]));
            QCOMPARE(second.trace.y(k + 1), ch2Millivolts(ch2[k + 1]));
        }
        // The chart draws what the states hold, CH2 as the second curve.
        QCOMPARE(window->chart()->record()->size(), std::size_t(600));
        QVERIFY(window->chart()->secondWave() != nullptr);
        QCOMPARE(window->windowTitle(), QStringLiteral("Owon HDS242 [CH1 live + CH2 live]"));
        // The screen: 12 divisions of 500 us, CH1's 8 divisions around OFFSET 11.
        QCOMPARE(window->chart()->xAxis->range().lower, 0.0);
        // The axis ends at the full 6000 us, although the last sample lies at 299 * 20 + 10 = 5990
        // us.
        QCOMPARE(window->chart()->xAxis->range().upper, 6000.0);
        // The readouts are the instrument's own values, as its files have them.
        QCOMPARE(window.labelText("lblChannel"), QStringLiteral("Kanal 1         1.000KHz"));
        QCOMPARE(window.labelText("lblFreq"), QStringLiteral("F=1.000KHz"));
        QTRY_COMPARE(window.labelText("lblPeak"), QStringLiteral("Vpp=3.28V"));
        // One count in volts: 200 mV a division times the probe's 10, over 25 counts a division,
        // gives 80 mV.
        QCOMPARE(window.labelText("lblVolt"), QStringLiteral("ADC value=80.00mV"));
        QCOMPARE(window.labelText("lblTeiler"), QStringLiteral("Probe attenuation=10X"));
        // No file to read again with another factor, and no file strip for CH2.
        QVERIFY(!window.child("rgTeiler")->isEnabled());
        QVERIFY(!window.child("SecondStrip")->isVisibleTo(window.get()));
    }

    void stripShowsTheInstrumentAndItsRate()
    {
        WindowUnderTest window;
        startLive(window);
        QTRY_VERIFY(framesShown(window));
        QVERIFY(window.child("liveStrip")->isVisibleTo(window.get()));
        QCOMPARE(window.labelText("lblLiveDevice"), QStringLiteral("HDS242 V3.0.1"));
        QCOMPARE(window.labelText("lblLiveRun"), QStringLiteral("TRIG"));
        // The strip words the head's values anew: "200mV" becomes "200 mV/div", and "2.00V" loses
        // its zeros and becomes "2 V/div".
        QCOMPARE(window.labelText("lblLiveSettings"),
                 QStringLiteral("500 \u00b5s/div   CH1 200 mV/div 10X   CH2 2 V/div 1X"));
        // As long as the label does not match, captured(1) is empty and converts to 0.0, so the
        // wait below goes on until a rate above zero is shown in this form.
        const QRegularExpression rate(QStringLiteral("^(\\d+\\.\\d) Bilder/s$"));
        QTRY_VERIFY(rate.match(window.labelText("lblLiveRate")).captured(1).toDouble() > 0.0);
        QCOMPARE(message(window), QString());
    }

    void runStatusAsTheHeadSaysIt()
    {
        const struct
        {
            const char* head;
            // The head writes some states in mixed case, as in "READy" and "AUTo"; the strip shows
            // them in capitals.
            const char* shown;
        } rows[] = {{"TRIG", "TRIG"}, {"READy", "READY"}, {"AUTo", "AUTO"}, {"STOP", "STOP"}};
        WindowUnderTest window;
        // One window serves all four rows, so the loop also shows that the live view can be ended
        // and started again. Ending it in each round keeps the next status from being compared
        // with a strip still open.
        for (const auto& row : rows) {
            startLive(window, testScreens(testHead(row.head)));
            QTRY_COMPARE(window.labelText("lblLiveRun"), QString::fromLatin1(row.shown));
            window.child<QPushButton>("btnLiveEnd")->click();
            QVERIFY(!window.child("liveStrip")->isVisibleTo(window.get()));
        }
    }

    void aufnehmenFreezesTheFrame()
    {
        WindowUnderTest window;
        TestScreens screens = testScreens();
        // Column 0 of CH1 rises a count with every query: each frame differs.
        screens.varyingCh1 = [](int n) {
            // The query number n sets the maximum of column 0 within 0 to 89, so query 1 gives
            // -800 mV and query 2 gives -720 mV. The other columns stay as they are, which is
            // enough to tell two successive frames apart.
            return envelopeScreen([n](int c) { return c == 0 ? n % 90 : ch1High(c); }, ch1Low);
        };
        startLive(window, screens);
        QTRY_VERIFY(framesShown(window));
        const std::vector<double> moving = firstValues(window);
        // Shows that the chart really follows the instrument before it is frozen. Without this, an
        // unchanged chart further down would prove nothing.
        QTRY_VERIFY(firstValues(window) != moving);

        QTest::keyClick(window.get(), Qt::Key_Space);
        QVERIFY(window->liveView().frozen());
        // The frozen note is appended to the run status, so only the end of the label is compared.
        QVERIFY(window.labelText("lblLiveRun").endsWith(text(texts::rslivefrozen)));
        const std::vector<double> held = firstValues(window);
        // Kept for its address alone: after more queries the view must still hold this same frame,
        // not another one with equal values.
        const LiveFrame* heldFrame = window->liveView().shownFrame();
        // The link goes on reading, the chart does not follow.
        const int queries = m_controls->ch1Queries;
        // More than ten further queries make sure that the instrument has delivered new data,
        // which a view that was not frozen would have shown.
        QTRY_VERIFY(m_controls->ch1Queries > queries + 10);
        // Delivers what is still queued for the window. A frame waiting in the queue could
        // otherwise change the chart after the comparison.
        QCoreApplication::processEvents();
        QCOMPARE(firstValues(window), held);
        QCOMPARE(window->liveView().shownFrame(), heldFrame);

        // Space froze the view and the button releases it, so both ways reach the same switch.
        window.child<QToolButton>("btnLiveFreeze")->click();
        QVERIFY(!window->liveView().frozen());
        QTRY_VERIFY(firstValues(window) != held);
    }

    void speichernWritesTheInstrumentsFiles()
    {
        WindowUnderTest window;
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        startLive(window);
        // Both channels must be there before saving, since a file of each is expected below.
        QTRY_VERIFY(framesShown(window) && window->secondTrace().isOpen());
        QTest::keyClick(window.get(), Qt::Key_Space);
        // The answer has to be set before the click, because the folder is asked for while the
        // click is handled.
        window.dialogs.directoryAnswer = folder.path();
        window.child<QPushButton>("btnLiveSave")->click();

        // Sorted by name, so that the file of channel 1 comes first. The loop below relies on this
        // when it takes files[channel - 1].
        const QStringList files = QDir(folder.path()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 2);
        const QRegularExpression name(
            QString::fromLatin1(livefixture::savedFrameName));
        QCOMPARE(name.match(files[0]).captured(1), QStringLiteral("1"));
        QCOMPARE(name.match(files[1]).captured(1), QStringLiteral("2"));
        // The names agree in their first 31 characters and differ in the channel number that the
        // pattern captures.
        QCOMPARE(files[0].left(31), files[1].left(31)); // one moment, both channels
        QVERIFY(message(window).contains(files[0]));

        // Opened with "CSV-Datei", as a file of the instrument.
        for (int channel : {1, 2}) {
            window.dialogs.openAnswer = folder.filePath(files[channel - 1]);
            // Loading a file ends the live display, so the strip is gone as soon as the action
            // returns.
            window.action("actLoadCSV")->trigger();
            QVERIFY(!window.child("liveStrip")->isVisibleTo(window.get()));
            const wavedata::DisplayState& state = window->displayState();
            QCOMPARE(state.trace.size(), std::size_t(600));
            const std::vector<int> written =
                channel == 1 ? envelopeOrder(ch1High, ch1Low) : envelopeOrder(ch2High, ch2Low);
            // Both conversions have the type double(int), so the choice yields a plain function
            // pointer that the loop can call for either channel.
            const auto millivolts = channel == 1 ? ch1Millivolts : ch2Millivolts;
            for (int c = 0; c < 300; ++c) {
                const auto k = std::size_t(2 * c);
                QCOMPARE(state.trace.x(k), 20.0 * c);
                // The values read back must equal those of the live frame, so writing the file and
                // reading it again may not lose a count or shift a column.
                QCOMPARE(state.trace.y(k), millivolts(written[k]));
                QCOMPARE(state.trace.y(k + 1), millivolts(written[k + 1]));
            }
            // The head gives CH2 the frequency 0.0, and its file is shown without one; CH1's
            // 1000.0 appears as 1.000KHz.
            QCOMPARE(window.labelText("lblChannel"),
                     channel == 1 ? QStringLiteral("Kanal 1         1.000KHz")
                                  : QStringLiteral("Kanal 2"));
            QCOMPARE(window.labelText("lblVertical"), QStringLiteral("Vpos=0.00mV"));
            // The interval is the 10 us between the two samples of a column, not the 20 us of the
            // column.
            QCOMPARE(window.labelText("lblInterval"), QStringLiteral("Time interval=10.00\u00b5s"));
            // The instrument's 1X or 10X: the selector can correct it as for any file.
            QVERIFY(window.child("rgTeiler")->isEnabled());
        }
    }

    void aLiveFrameIsNeverCopiedNorChangesSettings()
    {
        WindowUnderTest window;
        QTemporaryDir copies;
        // Copying is switched on with a folder that exists, so a live frame that was handled like
        // a loaded file would leave a copy there.
        window.child<QCheckBox>("cbCopy")->setChecked(true);
        window.child<DirectoryEdit>("CopyDir")->setText(copies.path());
        // Made-up folders that serve as marks: if a live frame set the dialogs' start folders,
        // these texts would be replaced.
        window->OpenDialog.initialDir = QStringLiteral("/opened/before");
        window->SaveDialog.initialDir = QStringLiteral("/saved/before");
        startLive(window);
        QTRY_VERIFY(framesShown(window));
        // Frames keep coming: wait for some of them to have been shown.
        const int queries = m_controls->ch1Queries;
        // More than five queries after the first frame, so the checks cover repeated updates and
        // not just the first.
        QTRY_VERIFY(m_controls->ch1Queries > queries + 5);
        QCoreApplication::processEvents();
        QVERIFY(QDir(copies.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(window->displayState().copySwitch);
        QCOMPARE(QString::fromStdString(window->displayState().copyFolder), copies.path());
        QCOMPARE(window->OpenDialog.initialDir, QStringLiteral("/opened/before"));
        QCOMPARE(window->SaveDialog.initialDir, QStringLiteral("/saved/before"));
        // A live frame has no file behind it, so the current file stays empty.
        QCOMPARE(window->currentFile(), QString());
    }

    void eachOpenFailureIsWordedWithoutBlocking_data()
    {
        // The failure travels through the table as an int and is cast back to OpenFailure in the
        // test.
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("expected");
        using instrument::OpenFailure;
        QTest::newRow("not found")
            << int(OpenFailure::NotFound) << 0 << QString() << text(texts::errlivenotfound);
        QTest::newRow("no permission")
            << int(OpenFailure::NoPermission) << 13 << QString() << text(texts::errlivepermission);
        QTest::newRow("busy") << int(OpenFailure::Busy) << 16 << QString()
                              << text(texts::errlivebusy);
        QTest::newRow("no answer")
            << int(OpenFailure::NoAnswer) << 0 << QString() << text(texts::errlivenoanswer);
        // The model is given in this row alone; its message names the instrument that was found in
        // brackets.
        QTest::newRow("not ours")
            << int(OpenFailure::NotOurs) << 0 << QStringLiteral("VDS1022")
            << QStringLiteral(
                   "Das Gerät am USB-Anschluss ist kein Oszilloskop der HDS200-Reihe (VDS1022).");
        // This message carries the code, so an unusual value such as -7 has to come through with
        // its sign.
        QTest::newRow("other") << int(OpenFailure::Other) << -7 << QString()
                               << QStringLiteral(
                                      "Das Oszilloskop lässt sich nicht öffnen (Fehler -7).");
    }

    void eachOpenFailureIsWordedWithoutBlocking()
    {
        QFETCH(int, failure);
        QFETCH(int, code);
        QFETCH(QString, model);
        QFETCH(QString, expected);
        WindowUnderTest window;
        // Holds the opener back until set_value, so the connecting state lasts as long as the test
        // needs it. It is declared after the window and so destroyed first: if a check fails
        // early, the abandoned promise still ends the opener's wait before the window goes.
        std::promise<instrument::OpenResult> found;
        startWith(window, waitingOpener(found.get_future().share()));
        QCOMPARE(message(window), text(texts::rsliveconnecting));

        // While the opener waits, the window goes on: its timers fire, its actions work.
        QTimer tick;
        tick.setSingleShot(true);
        // The spy is connected before the timer starts, and its wait runs the event loop. A timer
        // of 0 ms fires there in the first round, unless the window's thread is held up.
        QSignalSpy ticked(&tick, &QTimer::timeout);
        tick.start(0);
        QVERIFY(ticked.wait(5000));
        window.action("actMeasure")->trigger();
        QTRY_VERIFY(window.child("dockMeasure")->isVisible());

        instrument::OpenResult result;
        result.failure = instrument::OpenFailure(failure);
        result.code = code;
        result.instrument.identity.model = model.toStdString();
        // Releases the waiting opener with the failure; the message can appear only after this.
        found.set_value(std::move(result));
        QTRY_COMPARE(message(window), expected);
        // The failure is told in the strip, and no error dialog may have been asked for.
        QVERIFY(window.dialogs.errors.isEmpty());
        // The permission message has to tell the user what to do, so it must name the rules file
        // and the group.
        if (instrument::OpenFailure(failure) == instrument::OpenFailure::NoPermission) {
            QVERIFY(expected.contains(QStringLiteral("60-wavilo-hds200.rules")));
            QVERIFY(expected.contains(QStringLiteral("dialout")));
        }
        // The strip stays to say it, and a second try opens anew.
        QVERIFY(window.child("liveStrip")->isVisibleTo(window.get()));
        // There is no frame yet, so there is nothing to save.
        QVERIFY(!window.child<QPushButton>("btnLiveSave")->isEnabled());
        // Puts a working opener in place of the failed one and triggers the action again in the
        // same window. The old message must go once frames arrive.
        startLive(window);
        QTRY_VERIFY(framesShown(window));
        QCOMPARE(message(window), QString());
    }

    void aLostLinkAsksForReplugging()
    {
        WindowUnderTest window;
        startLive(window);
        QTRY_VERIFY(framesShown(window));
        // Pulls the cable of the scripted instrument while the window keeps its live view open.
        m_controls->plugged = false;
        QTRY_COMPARE(message(window), text(texts::errlivelost));
        // The window does not wait for the instrument.
        window.action("actMeasure")->trigger();
        QTRY_VERIFY(window.child("dockMeasure")->isVisible());

        // Taken while the link is lost, so that a higher number later can come only from reading
        // that has resumed.
        const int queries = m_controls->ch1Queries;
        m_controls->plugged = true;
        // Plugging in again is enough, no action is triggered. Reconnecting gets 10 seconds,
        // longer than the default wait of QTRY_COMPARE.
        QTRY_COMPARE_WITH_TIMEOUT(message(window), QString(), 10000);
        QTRY_VERIFY(m_controls->ch1Queries > queries);
    }

    void beendenClosesTheLinkAndKeepsTheFrame()
    {
        WindowUnderTest window;
        startLive(window);
        QTRY_VERIFY(framesShown(window));
        window.child<QPushButton>("btnLiveEnd")->click();
        QVERIFY(!window.child("liveStrip")->isVisibleTo(window.get()));
        // The view counts as closed at once, while the instrument's own closed flag is waited for:
        // the link may finish after the click has returned.
        QVERIFY(!window->liveView().isOpen());
        QTRY_VERIFY(m_controls->closed);
        // The last frame stays in the chart with all its 600 samples; only the link has ended.
        QCOMPARE(window->chart()->record()->size(), std::size_t(600));
        QVERIFY(!window.action("actLiveFreeze")->isEnabled());
    }

    // At 12 points in the smallest window with both panels open: every text of the strip and
    // of the spectrum's bar has its room, wrapped where it may wrap, and none meets another.
    void stripAndSpectrumBarFitTheirTexts()
    {
        // Set before the window is built, so that its widgets are made and laid out with this
        // font.
        const ApplicationFont font(12);
        WindowUnderTest window;
        window.action("actMeasure")->trigger();
        window.action("actSpectrum")->trigger();
        startLive(window);
        QTRY_VERIFY(framesShown(window));
        // The rate label is empty at first. The layout is measured once it has its text, or its
        // room would be checked against nothing.
        QTRY_VERIFY(!window.labelText("lblLiveRate").isEmpty());
        window->resize(window->minimumSize());
        // Lets the layouts take up the new size before any geometry is read.
        QCoreApplication::processEvents();
        const QStringList names{"lblLiveRun",      "lblLiveRate",       "lblLiveSettings",
                                "btnLiveFreeze",   "btnLiveSave",       "btnLiveEnd",
                                "lblSpectrumWindow", "cbSpectrumWindow", "cbSpectrumLog",
                                "lblSpectrumNote", "lblSpectrumCursor"};
        QList<QWidget*> controls;
        for (const QString& name : names)
            controls << window.child(name.toLatin1().constData());
        for (QWidget* control : controls) {
            // In the window's coordinates, because the controls have different parents and their
            // own positions could not be compared.
            const QRect at(control->mapTo(window.get(), QPoint(0, 0)), control->size());
            const QString where = control->objectName() + QLatin1Char(' ') + QDebug::toString(at);
            const auto* label = qobject_cast<QLabel*>(control);
            // A label that wraps may be narrower than its text, but needs the height its lines
            // take at the present width. The other controls need the width of their size hint.
            if (label && label->wordWrap()) {
                QVERIFY2(control->height() >= control->heightForWidth(control->width()),
                         qPrintable(where));
            } else {
                QVERIFY2(control->width() >= control->sizeHint().width(), qPrintable(where));
            }
            for (QWidget* other : controls) {
                const QRect otherAt(other->mapTo(window.get(), QPoint(0, 0)), other->size());
                // Hidden controls take no room and are left out of the comparison.
                if (other != control && other->isVisible() && control->isVisible())
                    QVERIFY2(!at.intersects(otherAt),
                             qPrintable(where + QStringLiteral(" meets ") + other->objectName()));
            }
        }
    }

    void panelsSayTheyAreOfScreenResolution()
    {
        WindowUnderTest window;
        window.action("actMeasure")->trigger();
        window.action("actSpectrum")->trigger();
        startLive(window);
        QTRY_VERIFY(framesShown(window));
        auto* dock = window.child("dockMeasure");
        QCOMPARE(dock->windowTitle(), text(texts::capmeasuredock) + QStringLiteral(" \u2013 ") +
                                          text(texts::rsliveresolution));
        QVERIFY(window.child("lblSpectrumNote")->isVisibleTo(window.get()));
        QCOMPARE(window.labelText("lblSpectrumNote"), text(texts::rsliveresolution));
        // The whole frame's extremes, of the columns' maxima and minima.
        auto* table = window.child<QTableWidget>("tblMeasure");
        // Both start values lie far outside the signal, so the first column replaces them.
        double highest = -1e9;
        double lowest = 1e9;
        for (int c = 0; c < 300; ++c) {
            // The extremes are 34 counts, first at column 2, and -10 counts, first at column 25.
            // They give 1840.00 mV and -1680.00 mV.
            highest = std::max(highest, ch1Millivolts(ch1High(c)));
            lowest = std::min(lowest, ch1Millivolts(ch1Low(c)));
        }
        // Column 1 of the table covers the whole record; row 1 holds the maximum and row 0 the
        // minimum.
        QTRY_COMPARE(table->item(1, 1)->text(), QStringLiteral("%1 mV").arg(highest, 0, 'f', 2));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("%1 mV").arg(lowest, 0, 'f', 2));
        // The crossing-based values too, although frames come faster than any pause: the
        // square repeats every 50 columns of 20 us, 1 kHz; each edge is found to within half
        // a column (10 us), over the frame's five whole periods 0.4 %.
        const QString frequency = table->item(10, 1)->text();
        // The space in front of the unit keeps the two endings apart: " kHz" does not end in "
        // Hz". The value below is multiplied by 1000 for kHz alone.
        QVERIFY2(frequency.endsWith(QLatin1String(" Hz")) || frequency.endsWith(QLatin1String(" kHz")),
                 qPrintable(frequency));
        const double hertz = frequency.section(QLatin1Char(' '), 0, 0).toDouble() *
                             (frequency.endsWith(QLatin1String(" kHz")) ? 1000.0 : 1.0);
        // 4 Hz are the 0.4 % of 1000 Hz derived above.
        QVERIFY2(std::abs(hertz - 1000.0) <= 4.0, qPrintable(frequency));
        // The spectrum of the frame, its strongest tone the square's fundamental.
        QTRY_VERIFY(window.labelText("lblSpectrumCursor")
                        .startsWith(text(texts::rspeak) + QStringLiteral(": 1.000 kHz, ")));

        // A file in its place: the notes go.
        window.dialogs.openAnswer = realWorldFile();
        window.action("actLoadCSV")->trigger();
        QCOMPARE(dock->windowTitle(), text(texts::capmeasuredock));
        QVERIFY(!window.child("lblSpectrumNote")->isVisibleTo(window.get()));
    }
};

} // namespace

// The class lies in the unnamed namespace, so code outside this file gets the test through this
// function as a plain QObject.
std::unique_ptr<QObject> makeWindowLiveTest()
{
    return std::make_unique<WindowLiveTest>();
}

#include "window_live_test.moc"
