// SPDX-License-Identifier: GPL-3.0-or-later
// Loads that take their time: the progress and its cancel, the stop signals, and file
// names that are no valid UTF-8.
#include <QCheckBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "directory_edit.h"
#include "native_name.h"
#include "texts.h"
#include "wave_chart.h"
#include "window_test_support.h"

namespace {

// The window title expected for a file with this name.
QString title(const QString& fileName)
{
    return QStringLiteral("Owon HDS242 [%1]").arg(fileName);
}

// A waveform long enough that the reader reports its progress a few times: some 70 MB.
QString writeLongWaveform(const QDir& folder, const QString& name)
{
    QFile real(realWorldFile());
    if (!real.open(QIODevice::ReadOnly))
        qFatal("no real-world file");
    QByteArray bytes = real.readAll();
    // Keeps the header up to and including the line that begins with "index,", and drops the real
    // samples behind it. The generated ones take their place.
    bytes.truncate(bytes.indexOf("index,") + bytes.mid(bytes.indexOf("index,")).indexOf('\n') + 1);
    QByteArray block;
    constexpr int blockLines = 100'000;
    QByteArray lines;
    // Four samples of 800 and one of -1000, over and over. The measurement test relies on this:
    // the mean is (4 * 800 - 1000) / 5 = 440.
    for (int i = 0; i < blockLines; ++i)
        lines += QByteArray::number(i) + (i % 5 == 4 ? ",-1000.00\r\n" : ",800.00\r\n");
    bytes.reserve(bytes.size() + 50 * lines.size());
    for (int i = 0; i < 50; ++i)
        bytes += lines;
    return writeFile(folder, name, bytes);
}

// While a load runs, each appearance of its progress dialog: its text, and then `act`.
class ProgressWatch
{
public:
    // Looks for the dialog every millisecond with a timer. A load called directly from the test
    // blocks the test's own code, but the timer still fires whenever the load lets events through,
    // and so `act` can cancel it from inside.
    ProgressWatch(QWidget* window, std::function<void(QProgressDialog*)> act)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, window, act] {
            auto* dialog = window->findChild<QProgressDialog*>(QStringLiteral("LoadProgress"));
            // A dialog that was already reported is passed over, so `act` runs once for it and not
            // at every tick.
            if (!dialog || !dialog->isVisible() || dialog == m_last)
                return;
            // Remembered before `act` is called, because `act` may run events itself and the timer
            // could then find the same dialog again.
            m_last = dialog;
            labels.append(dialog->labelText());
            if (act)
                act(dialog);
        });
        m_timer.start(1);
    }
    // The dialog texts in the order of their appearance. An empty list means that no progress was
    // shown, and several entries mean several dialogs.
    QStringList labels;

private:
    QTimer m_timer;
    QProgressDialog* m_last = nullptr;
};

// The Messwerte panel has its crossing-based values once its pause after a load, zoom or
// pan is over: no single-shot timer of the window runs any more.
bool measurePauseOver(const QObject* window)
{
    // Timers of child widgets are left out; the pause is one of the window's own. With no such
    // timer running the answer is true, so this is asked after the load or zoom that starts the
    // pause.
    const auto timers = window->findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
    return std::none_of(timers.begin(), timers.end(), [](const QTimer* timer) {
        return timer->isSingleShot() && timer->isActive();
    });
}

// What a user can see of the window at one moment. Taken before and after a cancelled load and
// compared through text(), so that a failure prints both states in full.
struct Shown
{
    QString title;
    QString currentFile;
    bool chartVisible;
    bool imageVisible;
    std::size_t samples;
    double firstY;
    QString peak;
    bool saving;
    // The index of the checked attenuation button, 0 to 2, or -1 if none is checked.
    int checkedTeiler;
    // A readable comparison in a failure.
    QString text() const
    {
        return QStringLiteral("title %1, file %2, chart %3, image %4, %5 samples, first %6, "
                              "peak %7, saving %8, attenuation button %9")
            .arg(title, currentFile)
            .arg(chartVisible)
            .arg(imageVisible)
            .arg(samples)
            .arg(firstY)
            .arg(peak)
            .arg(saving)
            .arg(checkedTeiler);
    }
};

// An empty trace has no first sample, so 0.0 stands in for it; this is the case while the start
// picture or a screenshot is shown.
Shown shownBy(const WindowUnderTest& window)
{
    const auto& trace = window->displayState().trace;
    int checked = -1;
    for (int i = 0; i < 3; ++i)
        if (window.child<QRadioButton>(qPrintable(QStringLiteral("rgTeiler%1").arg(i)))
                ->isChecked())
            checked = i;
    return {window->windowTitle(),
            window->currentFile(),
            window.child("Chart")->isVisible(),
            window.child("Image")->isVisible(),
            trace.size(),
            trace.empty() ? 0.0 : trace.front().y,
            window.labelText("lblPeak"),
            window.action("actSaveScreen")->isEnabled(),
            checked};
}

// An argv array needs pointers to char that are not const. The pointer refers to the array's own
// bytes, so it holds as long as the array lives unchanged, and nothing may be written through it.
char* toChars(const QByteArray& bytes)
{
    return const_cast<char*>(bytes.constData());
}

} // namespace

// The tests load files in a real window, most often the long waveform that initTestCase writes
// once for all of them. A drop, an open dialog or a click on an attenuation button returns when
// its load has ended, so a ProgressWatch set up beforehand has to act in the middle of it. A
// progress delay of 0 makes the dialog appear without waiting. After the call the tests look at
// the display, the copies, the stored settings and the file names.
class WindowLoadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cancelLeavesTheDisplayAsBefore_data();
    void cancelLeavesTheDisplayAsBefore();
    void attenuationReloadShowsProgress();
    void shortLoadShowsNoProgress();
    void measurementsFollowOnlyFinishedLoads();
    void commandLinePipeLetsTheWindowAppear();
    void commandLineWaveformIsNeverCopied();
    void stopSignalClosesAndStoresSettings_data();
    void stopSignalClosesAndStoresSettings();
    void stopSignalDuringALoadStopsItAndCloses();
    void nameThatIsNoUtf8Opens_data();
    void nameThatIsNoUtf8Opens();
    void nativeNamesKeepEveryByte();
    void folderThatIsNoUtf8TakesCopyAndPicture();

private:
    // One folder for all tests of the class, removed together with the test object. Files that a
    // test leaves here are still there for the next one.
    QTemporaryDir m_folder;
    // Path of the long waveform, set in initTestCase before the first test runs.
    QString m_long;
    QDir folder() const { return QDir(m_folder.path()); }
};

void WindowLoadTest::initTestCase()
{
    m_long = writeLongWaveform(folder(), QStringLiteral("long.CSV"));
}

// "before" is either empty for the start picture, one of the words "capture" and "long", or the
// path of a waveform to load first.
void WindowLoadTest::cancelLeavesTheDisplayAsBefore_data()
{
    QTest::addColumn<QString>("before"); // what is shown when the long load starts
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("escape"); // rather than a click on "Abbrechen"
    QTest::newRow("start picture, drop") << QString() << QStringLiteral("drop") << false;
    QTest::newRow("waveform, drop") << realWorldFile() << QStringLiteral("drop") << false;
    QTest::newRow("waveform, drop, Escape") << realWorldFile() << QStringLiteral("drop") << true;
    QTest::newRow("waveform, open dialog") << realWorldFile() << QStringLiteral("dialog") << false;
    QTest::newRow("screenshot, drop")
        << QStringLiteral("capture") << QStringLiteral("drop") << false;
    QTest::newRow("long waveform, attenuation 1:10")
        << QStringLiteral("long") << QStringLiteral("attenuation") << false;
}

void WindowLoadTest::cancelLeavesTheDisplayAsBefore()
{
    QFETCH(QString, before);
    QFETCH(QString, how);
    QFETCH(bool, escape);
    WindowUnderTest window;
    QTemporaryDir copies;
    // With copying on, a cancelled load that had already made its copy would show up in the
    // folder.
    window.child<QCheckBox>("cbCopy")->setChecked(true);
    window.child<DirectoryEdit>("CopyDir")->setText(copies.path());
    // This first load runs before the watch exists, so nobody cancels it, not even when it is the
    // long waveform.
    if (before == QLatin1String("capture"))
        window->FormDropFiles({writeCapture(folder(), QStringLiteral("shot.BMP"), {64, 48})});
    else if (before == QLatin1String("long"))
        window->FormDropFiles({m_long});
    else if (!before.isEmpty())
        window->FormDropFiles({before});
    QVERIFY(window.dialogs.errors.isEmpty());
    // The first load may have left a copy of its own, so the later check compares with this list
    // and not with an empty folder.
    const QStringList copiesBefore = QDir(copies.path()).entryList(QDir::Files);
    const Shown shown = shownBy(window);

    // The dialog would otherwise wait for its delay, and a fast machine could finish the load
    // before there is anything to cancel.
    window->setProgressDelay(std::chrono::milliseconds(0));
    QStringList buttons;
    ProgressWatch watch(window.get(), [&](QProgressDialog* dialog) {
        if (escape) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        // The texts are collected for the check below, and the click on the first button then
        // cancels the load.
        const auto pushButtons = dialog->findChildren<QPushButton*>();
        for (QPushButton* button : pushButtons)
            buttons << button->text();
        if (!pushButtons.isEmpty())
            pushButtons.front()->click();
    });
    if (how == QLatin1String("drop")) {
        window->FormDropFiles({m_long});
    } else if (how == QLatin1String("dialog")) {
        window.dialogs.openAnswer = m_long;
        window.action("actLoadCSV")->trigger();
    } else {
        // The click checks another attenuation button before the reload starts. After the cancel
        // the old button has to be checked again, which the comparison of the two states includes.
        QTest::mouseClick(window.child("rgTeiler1"), Qt::LeftButton);
    }
    // Without a dialog nothing was cancelled, and the checks that follow would say nothing about a
    // cancel.
    QVERIFY2(!watch.labels.isEmpty(), "the reader reported no progress");
    // Exactly one entry: the dialog came up once and did not return after the cancel.
    QCOMPARE(watch.labels, QStringList{QStringLiteral("Lade long.CSV …")});
    if (!escape)
        QCOMPARE(buttons, QStringList{QStringLiteral("Abbrechen")});
    QVERIFY(!window->loading());
    QVERIFY(window.dialogs.errors.isEmpty());
    QCOMPARE(shownBy(window).text(), shown.text());
    QCOMPARE(QDir(copies.path()).entryList(QDir::Files), copiesBefore);
    QVERIFY(!window->findChild<QProgressDialog*>());
}

void WindowLoadTest::attenuationReloadShowsProgress()
{
    WindowUnderTest window;
    // Loaded before the delay is set to 0 and before the watch exists, so the one label expected
    // below belongs to the reload.
    window->FormDropFiles({m_long});
    const std::size_t samples = window->displayState().trace.size();
    const double firstY = window->displayState().trace.front().y;
    window->setProgressDelay(std::chrono::milliseconds(0));
    ProgressWatch watch(window.get(), {});
    QTest::mouseClick(window.child("rgTeiler2"), Qt::LeftButton);
    QVERIFY2(!watch.labels.isEmpty(), "the reader reported no progress");
    QCOMPARE(watch.labels, QStringList{QStringLiteral("Lade long.CSV …")});
    QCOMPARE(window->displayState().trace.size(), samples);
    // The third button stands for the factor 100, so a first value of 800 becomes 80000. The
    // number of samples stays the same.
    QCOMPARE(window->displayState().trace.front().y, 100 * firstY);
    QVERIFY(window.child<QRadioButton>("rgTeiler2")->isChecked());
    QVERIFY(!window->findChild<QProgressDialog*>());
}

void WindowLoadTest::shortLoadShowsNoProgress()
{
    // Keeps the window's own progress delay, which a load of 4000 samples is expected to stay
    // under.
    WindowUnderTest window;
    ProgressWatch watch(window.get(), {});
    window->FormDropFiles({realWorldFile()});
    QCOMPARE(window->displayState().trace.size(), std::size_t(4000));
    QVERIFY(watch.labels.isEmpty());
}

// The Messwerte panel keeps the shown record's values through a cancelled load, and a record
// whose sample numbers start again has levels but no period.
void WindowLoadTest::measurementsFollowOnlyFinishedLoads()
{
    // Reads one column of the table from top to bottom: 0 holds the values of the visible part, 1
    // those of the whole record.
    const auto column = [](const WindowUnderTest& window, int which) {
        auto* table = window.child<QTableWidget>("tblMeasure");
        QStringList cells;
        for (int row = 0; row < table->rowCount(); ++row)
            cells << table->item(row, which)->text();
        return cells;
    };
    WindowUnderTest window;
    window.action("actMeasure")->trigger();
    window->FormDropFiles({realWorldFile()});
    QTRY_VERIFY(measurePauseOver(window.get()));
    const QStringList real = column(window, 1);
    // The last row is the number of samples.
    QCOMPARE(real.last(), QStringLiteral("4000"));
    constexpr int frequencyRow = 10, periodsRow = 19; // the crossing-based rows lie between
    // The real record must have a frequency. Otherwise the dashes expected later could also come
    // from a panel that never finds one.
    QVERIFY2(real[frequencyRow] != QString::fromUtf8("—"), qPrintable(real.join(' ')));

    {
        window->setProgressDelay(std::chrono::milliseconds(0));
        // Lives in this block alone. The same file is loaded again after it, and that load must
        // not be cancelled.
        ProgressWatch cancel(window.get(), [](QProgressDialog* dialog) { dialog->cancel(); });
        window->FormDropFiles({m_long});
        QVERIFY2(!cancel.labels.isEmpty(), "the reader reported no progress");
        QTRY_VERIFY(measurePauseOver(window.get()));
        // Compared after the pause, so that a late recalculation from the cancelled record would
        // be seen too.
        QCOMPARE(column(window, 1), real);
    }

    window->FormDropFiles({m_long});
    QTRY_VERIFY(measurePauseOver(window.get()));
    const QString none = QString::fromUtf8("—");
    const QStringList restarting = column(window, 1);
    // Minimum, maximum and their difference come first, then the mean 440. The root mean square is
    // the root of (4 * 640000 + 1000000) / 5 = 712000, which is 843.80, and without the mean the
    // root of 712000 - 193600 = 518400 is left, which is 720.
    QCOMPARE(restarting.mid(0, 6), (QStringList{"-1000.00 mV", "800.00 mV", "1800.00 mV",
                                                "440.00 mV", "843.80 mV", "720.00 mV"}));
    // The ten rows from 10 to 19 need crossings in one continuous record, and so they show a dash
    // here.
    QCOMPARE(restarting.mid(frequencyRow, periodsRow + 1 - frequencyRow),
             QStringList(periodsRow + 1 - frequencyRow, none));
    QCOMPARE(restarting.last(), QStringLiteral("5000000"));
    // Zoomed out, all samples are in view; zoomed in, the visible ones are no run of them.
    QCOMPARE(column(window, 0), column(window, 1));
    auto* chart = window.child<WaveChart>("Chart");
    // The numbers 10 to 20 occur in each of the 50 blocks, so the visible samples lie in 50
    // separate places of the record.
    chart->xAxis->setRange(10.0, 20.0);
    chart->replot();
    // Shows that the zoom has started a new pause. If it had not, the wait below would end at once
    // and the old values would be compared.
    QVERIFY(!measurePauseOver(window.get()));
    QTRY_VERIFY(measurePauseOver(window.get()));
    QCOMPARE(column(window, 0), QStringList(restarting.size(), none));
}

// A pipe nobody writes into: the window shows at once, then the load's progress, then the
// reader's message.
void WindowLoadTest::commandLinePipeLetsTheWindowAppear()
{
    // Removed first in case a pipe of that name is left over, since mkfifo fails on a name that
    // exists.
    const QByteArray pipe = QFile::encodeName(folder().filePath(QStringLiteral("pipe.CSV")));
    ::unlink(pipe.constData());
    QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
    // With false the window is not shown yet; the test does that itself once the watch is in
    // place.
    WindowUnderTest window(QFile::decodeName(pipe), false);
    bool shownDuringLoad = false;
    ProgressWatch watch(window.get(), [&](QProgressDialog*) {
        // Noted at the moment the dialog appears, because afterwards the window is visible in any
        // case.
        shownDuringLoad = window->isVisible() && window->isActiveWindow();
    });
    window.show();
    // Nothing is ever written into the pipe, so the load can end only by the reader giving up; the
    // wait leaves it 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!window.dialogs.errors.isEmpty(), 10'000);
    QCOMPARE(watch.labels, QStringList{QStringLiteral("Lade pipe.CSV …")});
    QVERIFY(shownDuringLoad);
    QCOMPARE(window.dialogs.errors.size(), 1);
    // The message has to be a single line.
    QVERIFY2(!window.dialogs.errors.front().contains('\n'),
             qPrintable(window.dialogs.errors.front()));
    ::unlink(pipe.constData());
}

// Read after the settings are restored, yet as before them: never copied, and the copy
// switch stays as stored.
void WindowLoadTest::commandLineWaveformIsNeverCopied()
{
    QTemporaryDir copies;
    // Not shown yet, so that the stored settings can be written and restored before the file is
    // read.
    WindowUnderTest window(realWorldFile(), false);
    StoredSettings stored;
    stored.cbCopyChecked = true;
    stored.copyDirText = copies.path();
    stored.copyDirDirectory = copies.path();
    QVERIFY(window.settingsStore().write(stored));
    // Restored before show, which is the order that matters here: the copy switch is already on
    // when the waveform is loaded, and still no copy may be made.
    window->restoreSettings();
    window.show();
    QCOMPARE(window->displayState().trace.size(), std::size_t(4000));
    QVERIFY(QDir(copies.path()).entryList(QDir::Files).isEmpty());
    QVERIFY(window.child<QCheckBox>("cbCopy")->isChecked());
    QVERIFY(window->displayState().copySwitch);

    // The next file is copied as usual.
    window->FormDropFiles({realWorldFile()});
    // One copy, so the exception held for the command line file alone.
    QCOMPARE(QDir(copies.path()).entryList(QDir::Files).size(), 1);
}

void WindowLoadTest::stopSignalClosesAndStoresSettings_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void WindowLoadTest::stopSignalClosesAndStoresSettings()
{
    QFETCH(int, signalNumber);
    WindowUnderTest window;
    // Has to come before the signal is raised; with the default handling the signal would end the
    // test program itself.
    window->watchStopSignals();
    window.child<QCheckBox>("cbCopy")->setChecked(true);
    window.child<DirectoryEdit>("CopyDir")->setText(m_folder.path());
    // The store does not have the switch yet, so the value found after the signal was written by
    // the closing window.
    QVERIFY(!window.settingsStore().read({}).cbCopyChecked);

    ::raise(signalNumber);
    // The window closes from the event loop, after raise has returned, so the test has to wait for
    // it.
    QTRY_VERIFY(!window->isVisible());
    const StoredSettings stored = window.settingsStore().read({});
    QVERIFY(stored.cbCopyChecked);
    QCOMPARE(stored.copyDirText, m_folder.path());
}

void WindowLoadTest::stopSignalDuringALoadStopsItAndCloses()
{
    WindowUnderTest window;
    window->watchStopSignals();
    window.child<QCheckBox>("cbCopy")->setChecked(true);
    window->setProgressDelay(std::chrono::milliseconds(0));
    // Raised from inside the load, at the first appearance of the dialog.
    ProgressWatch watch(window.get(), [](QProgressDialog*) { ::raise(SIGTERM); });
    window->FormDropFiles({m_long});
    QVERIFY2(!watch.labels.isEmpty(), "the reader reported no progress");
    // No wait is needed here: by the time the drop returns, the load has stopped and the window
    // has closed.
    QVERIFY(!window->isVisible());
    QVERIFY(!window->loading());
    // Nothing of the half-read record may have reached the display.
    QVERIFY(window->displayState().trace.empty());
    QVERIFY(window.settingsStore().read({}).cbCopyChecked);
}

void WindowLoadTest::nameThatIsNoUtf8Opens_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("extension");
    // Three ways to open a file with two kinds of file make six rows, each named after both.
    for (const char* road : {"command line", "drop", "open dialog"})
        for (const char* extension : {".CSV", ".BMP"})
            QTest::newRow(qPrintable(
                QStringLiteral("%1, %2").arg(QLatin1String(road), QLatin1String(extension))))
                << QString::fromLatin1(road) << QString::fromLatin1(extension);
}

void WindowLoadTest::nameThatIsNoUtf8Opens()
{
    QFETCH(QString, road);
    QFETCH(QString, extension);
    // Latin-1 "Meßwert", as an old USB stick may carry it.
    const QByteArray folderBytes = QFile::encodeName(m_folder.path());
    // The byte DF alone is no valid UTF-8. The "w" behind it is no hexadecimal digit, so the
    // escape ends there.
    const QByteArray bytes = folderBytes + "/Me\xDFwert" + extension.toLatin1();
    {
        QFile source(extension == QLatin1String(".CSV")
                         ? realWorldFile()
                         : writeCapture(folder(), QStringLiteral("plain.BMP"), {64, 48}));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray content = source.readAll();
        // Created with the system call, which takes the bytes of the name as they are.
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, content.constData(), content.size()), ssize_t(content.size()));
        ::close(fd);
    }
    // QTemporaryDir can't remove a name it can't decode.
    const std::unique_ptr<const QByteArray, void (*)(const QByteArray*)> removal(
        &bytes, [](const QByteArray* name) { ::unlink(name->constData()); });
    // The title shows the replacement character for the undecodable byte; the path kept in the
    // window is checked separately below.
    const QString expectedTitle = title(QStringLiteral("Me\uFFFDwert") + extension);

    std::unique_ptr<WindowUnderTest> window;
    if (road == QLatin1String("command line")) {
        QByteArray program("wavilo");
        // Built like the argv of a real start, with a null pointer at its end that the count of 2
        // leaves out.
        char* argv[] = {toChars(program), toChars(bytes), nullptr};
        window = std::make_unique<WindowUnderTest>(
            Tmain::commandLineFile(nativename::arguments(2, argv)));
    } else {
        window = std::make_unique<WindowUnderTest>();
        QString dropped;
        QMimeData data;
        // The byte DF becomes %DF in the URL, while "/" is kept so that the path still has its
        // folders.
        data.setUrls({QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"))});
        if (road == QLatin1String("drop")) {
            // A drop is preceded by the drag entering the window, so both events are sent in this
            // order. sendEvent handles each before it returns.
            QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &data, Qt::LeftButton,
                                  Qt::NoModifier);
            QCoreApplication::sendEvent(window->get(), &enter);
            QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
            QCoreApplication::sendEvent(window->get(), &drop);
        } else {
            // The answer a desktop's dialog gives, through the same URL decoding.
            window->dialogs.openAnswer = nativename::fromLocalUrl(data.urls().front());
            window->action(extension == QLatin1String(".CSV") ? "actLoadCSV" : "actLoadBMP")
                ->trigger();
        }
    }
    QVERIFY2(window->dialogs.errors.isEmpty(), qPrintable(window->dialogs.errors.join('\n')));
    QCOMPARE((*window)->windowTitle(), expectedTitle);
    // The original bytes have to come back, although the title can no longer show them.
    QCOMPARE(nativename::toNative((*window)->currentFile()), bytes);
    if (extension == QLatin1String(".CSV")) {
        QCOMPARE((*window)->displayState().trace.size(), std::size_t(4000));
    } else {
        const auto* image = window->child<QLabel>("Image");
        QVERIFY(image->isVisible());
        QVERIFY(!image->pixmap().isNull());
    }
}

void WindowLoadTest::nativeNamesKeepEveryByte()
{
    const QList<QByteArray> names = {
        "plain.CSV",
        "Me\xC3\x9F"
        "wert.CSV",
        "Me\xDFwert.CSV",
        "\xFF\xFE",
        "\xC3",
        "\xE2\x82",
        "\xED\xA0\x80",         // a UTF-8 surrogate is no valid text either
        "\xF4\x90\x80\x80",     // past U+10FFFF
        "\xC0\xAF",             // overlong "/"
        "\xF0\x9F\x93\x88.CSV", // outside the BMP
    };
    // Every name has to survive the way to a QString and back, whether it is valid text or not.
    for (const QByteArray& name : names) {
        const QString decoded = nativename::fromNative(name);
        QCOMPARE(nativename::toNative(decoded), name);
        // True for names that are valid UTF-8, as they pass through QString unchanged. Those have
        // to decode to the ordinary text, with no special marks in it.
        if (QString::fromUtf8(name).toUtf8() == name)
            QCOMPARE(decoded, QString::fromUtf8(name));
    }
    // The literal is in two parts because "b" is a hexadecimal digit and would be read as part of
    // the escape.
    QCOMPARE(nativename::shown(nativename::fromNative("a\xFF"
                                                      "b")),
             QStringLiteral("a\uFFFDb"));
}

std::unique_ptr<QObject> makeWindowLoadTest()
{
    return std::make_unique<WindowLoadTest>();
}

// Written files keep the chosen folder's bytes too: the copy folder from its picker and the
// picture from the save dialog.
void WindowLoadTest::folderThatIsNoUtf8TakesCopyAndPicture()
{
    // A folder whose own name holds the byte, so that the names of the files written into it are
    // plain and the folder is what is tested.
    const QByteArray folderBytes = QFile::encodeName(m_folder.path()) + "/Kopien-\xDF";
    QCOMPARE(::mkdir(folderBytes.constData(), 0700), 0);
    // Reads the folder with the system calls and returns the names as bytes, without any decoding
    // in between. Names that begin with a dot are skipped, among them "." and "..".
    const auto entries = [&folderBytes] {
        QList<QByteArray> names;
        if (DIR* dir = ::opendir(folderBytes.constData())) {
            while (const dirent* entry = ::readdir(dir))
                if (entry->d_name[0] != '.')
                    names << QByteArray(entry->d_name);
            ::closedir(dir);
        }
        return names;
    };
    // Runs at the end of the test, also after a failed check. The files go first because rmdir
    // removes empty folders only.
    const auto removal = qScopeGuard([&] {
        for (const QByteArray& name : entries())
            ::unlink((folderBytes + '/' + name).constData());
        ::rmdir(folderBytes.constData());
    });
    const QString folderName = nativename::fromNative(folderBytes);

    WindowUnderTest window;
    window.dialogs.directoryAnswer = folderName;
    window.child<QCheckBox>("cbCopy")->setChecked(true);
    QTest::mouseClick(window.child("CopyDirButton"), Qt::LeftButton);
    // The text in the edit field has to lead back to the same bytes, since the copy goes to the
    // folder named there.
    QCOMPARE(nativename::toNative(window.child<DirectoryEdit>("CopyDir")->text()), folderBytes);
    window->FormDropFiles({realWorldFile()});
    QVERIFY2(window.dialogs.errors.isEmpty(), qPrintable(window.dialogs.errors.join('\n')));
    // Exactly the copy of the dropped waveform. The picture comes later, so the two cannot be
    // confused.
    QCOMPARE(entries().size(), 1);

    // The folder's decoded name with a plain file name appended, as the save dialog would answer.
    window.dialogs.saveAnswer = folderName + QStringLiteral("/Bild.png");
    window.action("actSaveScreen")->trigger();
    QVERIFY2(window.dialogs.errors.isEmpty(), qPrintable(window.dialogs.errors.join('\n')));
    QVERIFY(entries().contains("Bild.png"));
}

#include "window_load_test.moc"
