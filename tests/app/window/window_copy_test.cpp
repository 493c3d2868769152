// SPDX-License-Identifier: GPL-3.0-or-later
// The probe attenuation selector and the copy panel with the copies it switches on.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <memory>

#include "directory_edit.h"
#include "texts.h"
#include "wave_chart.h"
#include "wavedata/csv_reader.h"
#include "wavedata/units.h"
#include "window_test_support.h"

namespace {

// The name goes into the resource path, so "10-copy-on" becomes ":/icons/10-copy-on.svg". Qt
// reports no error at this point for a name without a resource; a wrong one shows up in the
// caller's icon comparison.
QIcon listIcon(const char* name)
{
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
}

// Reads the file once more, past the window, into a fresh state whose texts then serve as expected
// values. The attenuation is the factor itself, 1, 10 or 100, not the index of a radio button.
wavedata::DisplayState readByTheCore(const QString& file, int attenuation)
{
    wavedata::DisplayState state;
    wavedata::ReadCSVFile(state, file.toStdString(), attenuation);
    return state;
}

// Sorting by name puts the oldest copy first, because the names carry their time with the largest
// unit in front. An empty folder gives an empty list, which the tests compare against directly.
QStringList copiesIn(const QDir& folder)
{
    return folder.entryList({QStringLiteral("HDS242_wave_*.CSV")}, QDir::Files, QDir::Name);
}

// Copies are named to the millisecond; loads further apart than that get names of their own.
void nextMillisecond()
{
    // qSleep blocks without running the event loop, so no pending window event is handled between
    // two steps of a test.
    QTest::qSleep(3);
}

} // namespace

// Qt Test calls init() before each test and before each row of a table, so every run starts with
// an empty temporary folder. Each test then builds its own window, finds controls by object name
// and reads the results from labels, from displayState() or from the folder of copies. Error boxes
// are collected in window.dialogs. Q_OBJECT in a .cpp file needs the moc file included at the end.
class WindowCopyTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    // Qt Test finds the table by the test's name plus "_data" and runs the test once for each row,
    // so the two names have to change together.
    void attenuationReloadsWithItsFactor_data();
    void attenuationReloadsWithItsFactor();
    void clickOnTheSelectedEntryReadsNothing_data();
    void clickOnTheSelectedEntryReadsNothing();
    void selectorNeedsTheProbeLine();
    void newFileSetsTheSelectorBackToNone();

    void copyPanelShowsItsControls();
    void okShowsTheSwitchOnTheMenuItem_data();
    void okShowsTheSwitchOnTheMenuItem();
    void panelIsHiddenByEveryLoadAndReset_data();
    void panelIsHiddenByEveryLoadAndReset();
    void panelBackgroundFollowsPic();
    void activationClosesThePanel();
    void closingOurFolderPickerKeepsThePanelOpen();
    void switchAndFolderFollowTheControls();

    void copiesForLoadsAndReloads();
    void noCopiesOfCopiesRejectsOrWithTheSwitchOff();
    void copyFailureShowsItsMessage();

private:
    // Empty until init() has run; folder() and smallFile() dereference it and can't be used
    // earlier.
    std::unique_ptr<QTemporaryDir> m_folder;
    QDir folder() const { return QDir(m_folder->path()); }
    // Stores the lower-case .csv test file under a name ending in .CSV, since a drop opens a file
    // by that exact extension. Returns the path of the stored file.
    QString smallFile() const
    {
        return copyTo(testDataFile("small_ch2.csv"), folder(), QStringLiteral("small.CSV"));
    }
};

void WindowCopyTest::init()
{
    // Replacing the pointer destroys the previous QTemporaryDir and removes its files, so copies
    // made by one row are not counted in the next.
    m_folder = std::make_unique<QTemporaryDir>();
    // A failure in init() makes Qt Test skip the test function itself, so the tests need not check
    // the folder again.
    QVERIFY(m_folder->isValid());
}

// The factor expected is that of the last click, not the product of all clicks: 1:10 followed by
// 1:100 gives 100, not 1000, because each reload starts from the values in the file.
void WindowCopyTest::attenuationReloadsWithItsFactor_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("factor");
    QTest::newRow("1:10") << QStringList{"rgTeiler1"} << 10;
    QTest::newRow("1:100") << QStringList{"rgTeiler2"} << 100;
    QTest::newRow("1:10 then 1:100") << QStringList{"rgTeiler1", "rgTeiler2"} << 100;
    QTest::newRow("1:10 then none") << QStringList{"rgTeiler1", "rgTeiler0"} << 1;
    QTest::newRow("1:100 then 1:10") << QStringList{"rgTeiler2", "rgTeiler1"} << 10;
}

// Loads a file without correction, clicks through the row's entries and compares each sample with
// the first load. The time values must stay as they were; only the voltages follow the factor.
void WindowCopyTest::attenuationReloadsWithItsFactor()
{
    QFETCH(QStringList, clicks);
    QFETCH(int, factor);
    const QString file = smallFile();
    WindowUnderTest window;
    window->FormDropFiles({file});
    // Must be a copy. The reloads below fill the same display state, and a reference would compare
    // the new trace with itself.
    const wavedata::Trace base = window->displayState().trace;
    // Without samples the loop below would pass without comparing anything.
    QVERIFY(base.size() > 3);

    // The byte array from toLatin1() lives until the end of the statement, which is long enough
    // for the lookup; its pointer must not be stored for later use.
    for (const QString& radio : clicks)
        QTest::mouseClick(window.child(radio.toLatin1().constData()), Qt::LeftButton);
    QVERIFY(window.dialogs.errors.isEmpty());
    QVERIFY(window.child<QRadioButton>(clicks.last().toLatin1().constData())->isChecked());
    QVERIFY(window.child("rgTeiler")->isEnabled());

    const wavedata::DisplayState& shown = window->displayState();
    // Has to come before the loop, which indexes the shown trace by the size of the first one.
    QCOMPARE(shown.trace.size(), base.size());
    for (std::size_t i = 0; i < base.size(); ++i) {
        QCOMPARE(shown.trace[i].x, base[i].x);
        // For doubles QCOMPARE allows a small relative difference, so rounding in the last digits
        // of the product does no harm.
        QCOMPARE(shown.trace[i].y, factor * base[i].y);
    }
    // The uncorrected file has a peak-to-peak value of 2.08, so 1:10 expects 20.8 and 1:100
    // expects 208. The comparison stops before the unit; the next one covers the whole text.
    QVERIFY(window.labelText("lblPeak").startsWith(
        QStringLiteral("Vpp=") + QString::fromStdString(wavedata::WriteNumber(2.08 * factor))));
    QCOMPARE(window.labelText("lblPeak"),
             QString::fromStdString(readByTheCore(file, factor).peakText));
    // The head's vertical position is not multiplied.
    QCOMPARE(shown.horizontalLine, 0.5);
    // After a reload the cursor readout stands at sample 0, with the corrected voltage.
    QCOMPARE(window.labelText("lblYValue"),
             QString::fromStdString(wavedata::WriteNumber(shown.trace[0].y)));
}

void WindowCopyTest::clickOnTheSelectedEntryReadsNothing_data()
{
    QTest::addColumn<QStringList>("before"); // entries chosen after the load
    QTest::addColumn<QString>("again");      // the selected one, clicked once more
    QTest::newRow("none right after the load") << QStringList() << QStringLiteral("rgTeiler0");
    QTest::newRow("1:10 twice") << QStringList{"rgTeiler1"} << QStringLiteral("rgTeiler1");
    QTest::newRow("back to none, then none")
        << QStringList{"rgTeiler2", "rgTeiler0"} << QStringLiteral("rgTeiler0");
}

// Brings the window into a state that a reload would visibly change, clicks the entry that is
// already selected and checks that the state and the number of copies are unchanged. Each real
// read leaves one copy, so the copies act as a counter of reads.
void WindowCopyTest::clickOnTheSelectedEntryReadsNothing()
{
    QFETCH(QStringList, before);
    QFETCH(QString, again);
    const QString file = smallFile();
    QDir copies(folder().filePath(QStringLiteral("copies")));
    QVERIFY(folder().mkpath(QStringLiteral("copies")));
    WindowUnderTest window;
    window.child<QCheckBox>("cbCopy")->setChecked(true);
    window.child<DirectoryEdit>("CopyDir")->setText(copies.path());
    window->FormDropFiles({file});
    for (const QString& entry : before) {
        nextMillisecond();
        QTest::mouseClick(window.child(entry.toLatin1().constData()), Qt::LeftButton);
    }
    const qsizetype copiesBefore = copiesIn(copies).size();
    // One copy for the drop and one for each click in "before": the row without clicks has 1, the
    // row with two has 3. This also proves that counting works before the count is relied on.
    QCOMPARE(copiesBefore, before.size() + 1);

    // What a reload would reset: the zoom, the reference line and the cursor readouts.
    QCoreApplication::processEvents();
    WaveChart* chart = window->chart();
    // The axis rectangle gets its final place when the plot is drawn; the wheel event below is
    // aimed at its centre.
    chart->replot();
    // The angle is given in eighths of a degree, so -240 stands for two usual wheel notches of
    // 120.
    QWheelEvent wheel(QPointF(chart->axisRect()->center()),
                      QPointF(chart->mapToGlobal(chart->axisRect()->center())), QPoint(),
                      QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(chart, &wheel);
    QVERIFY(chart->isZoomed());
    const QCPRange zoomed = chart->xAxis->range();
    window->CrossHairAfterMouseUp(2);
    window->CrossHairDraw(3);
    const double referenceLine = window->displayState().referenceLine;
    // A reload would be expected to leave 0.0 here; if the line already stood there, the
    // comparison at the end could not tell the two cases apart.
    QVERIFY(referenceLine != 0.0);
    const QString delta = window.labelText("lblDeltaValue");
    const QString peak = window.labelText("lblPeak");

    // Gives an unwanted copy a name of its own. Within the same millisecond it could take the name
    // of the last copy, and the count would not show it.
    nextMillisecond();
    QTest::mouseClick(window.child(again.toLatin1().constData()), Qt::LeftButton);
    QVERIFY(window.child<QRadioButton>(again.toLatin1().constData())->isChecked());
    QCOMPARE(copiesIn(copies).size(), copiesBefore);
    QVERIFY(window.dialogs.errors.isEmpty());
    QVERIFY(chart->isZoomed());
    QCOMPARE(chart->xAxis->range(), zoomed);
    QCOMPARE(window->displayState().referenceLine, referenceLine);
    QCOMPARE(window.labelText("lblDeltaValue"), delta);
    QCOMPARE(window.labelText("lblPeak"), peak);
}

// A file without the probe line leaves the selector disabled and its label without a value. A file
// that has the line enables it again and resets the entry chosen in between.
void WindowCopyTest::selectorNeedsTheProbeLine()
{
    WindowUnderTest window;
    window->FormDropFiles({windowDataFile("cursor_4us.CSV")});
    QVERIFY(!window.child("rgTeiler")->isEnabled());
    QCOMPARE(window.labelText("lblTeiler"), QStringLiteral("Probe attenuation"));
    const double firstY = window->displayState().trace[1].y;
    // Even a selection that reaches the handler reads nothing while disabled.
    window.child<QRadioButton>("rgTeiler1")->setChecked(true);
    // Called directly because a disabled widget takes no mouse clicks. A read with 1:10 would
    // change the voltage compared on the next line.
    window->rgTeilerSelectionChanged();
    QCOMPARE(window->displayState().trace[1].y, firstY);

    window->FormDropFiles({smallFile()});
    QVERIFY(window.child("rgTeiler")->isEnabled());
    QCOMPARE(window.labelText("lblTeiler"), QStringLiteral("Probe attenuation=1X"));
    QVERIFY(window.child<QRadioButton>("rgTeiler0")->isChecked());
}

// The first file is shown times 100 before the second is dropped. If the factor carried over, the
// first sample would read 80000 instead of 800.
void WindowCopyTest::newFileSetsTheSelectorBackToNone()
{
    WindowUnderTest window;
    window->FormDropFiles({smallFile()});
    QTest::mouseClick(window.child("rgTeiler2"), Qt::LeftButton);
    window->FormDropFiles({realWorldFile()});
    QVERIFY(window.child<QRadioButton>("rgTeiler0")->isChecked());
    QCOMPARE(window->displayState().trace.front().y, 800.0);
    QCOMPARE(window.labelText("lblPeak"),
             QString::fromStdString(readByTheCore(realWorldFile(), 1).peakText));
}

void WindowCopyTest::copyPanelShowsItsControls()
{
    WindowUnderTest window;
    window->FormDropFiles({windowDataFile("cursor_4us.CSV")});
    auto* panel = window.child<QGroupBox>("gbCopy");
    QVERIFY(!panel->isVisible());
    window.action("mnCopy")->trigger();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->geometry(), QRect(8, 0, 400, 111));
    QCOMPARE(panel->parentWidget(), window.child("Pic"));
    // Over the chart, not under it.
    QWidget* pic = window.child("Pic");
    // childAt() takes a point in Pic's coordinates, and the panel's geometry is given in the same
    // ones as Pic is its parent. For the rectangle (8, 0, 400, 111) the point is (207, 55).
    QWidget* top = pic->childAt(panel->geometry().center());
    // The topmost widget at that point may be a control inside the panel, which counts as the
    // panel being on top too.
    QVERIFY(top == panel || panel->isAncestorOf(top));

    QCOMPARE(panel->title(), QStringLiteral("Kopie speichern"));
    QCOMPARE(panel->toolTip(), QString::fromUtf8(texts::hntcopy));
    auto* folderEdit = window.child<DirectoryEdit>("CopyDir");
    QCOMPARE(folderEdit->width(), 374);
    QCOMPARE(folderEdit->lineEdit()->placeholderText(),
             QStringLiteral("Speicherort für die Kopien auswählen"));
    QCOMPARE(folderEdit->toolTip(), QStringLiteral("Speicherort für die Kopien auswählen"));
    QCOMPARE(window.child<QCheckBox>("cbCopy")->text(), QStringLiteral("Kopie speichern"));
    auto* ok = window.child<QPushButton>("btnOK");
    QCOMPARE(ok->text(), QStringLiteral("&OK"));
    QCOMPARE(ok->toolTip(), QStringLiteral("Diesen Dialog schliessen."));
    QVERIFY(sameIcon(ok->icon(), listIcon("09-confirm")));
    QCOMPARE(ok->size(), QSize(83, 30));
    // right() is x + width - 1, so "less than the panel's width" means that the last column of the
    // button still lies inside.
    QVERIFY(ok->geometry().right() < panel->width());
    QVERIFY(folderEdit->geometry().right() < panel->width());

    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!panel->isVisible());
}

void WindowCopyTest::okShowsTheSwitchOnTheMenuItem_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("icon");
    QTest::newRow("switch on") << true << QStringLiteral("10-copy-on");
    QTest::newRow("switch off") << false << QStringLiteral("08-copy-off");
}

// For "switch on" the first round closes the panel with the switch off, the second turns it on and
// closes again. The display state follows the click at once, while the icon changes with OK.
void WindowCopyTest::okShowsTheSwitchOnTheMenuItem()
{
    QFETCH(bool, on);
    QFETCH(QString, icon);
    WindowUnderTest window;
    QAction* menuItem = window.action("mnCopy");
    auto* copySwitch = window.child<QCheckBox>("cbCopy");
    // Start from the other state, so that OK has something to change.
    copySwitch->setChecked(!on);
    menuItem->trigger();
    QTest::mouseClick(window.child("btnOK"), Qt::LeftButton);
    // Makes sure the icon differs beforehand; otherwise the last check could pass without OK
    // having done anything.
    QVERIFY(!sameIcon(menuItem->icon(), listIcon(icon.toLatin1().constData())));

    menuItem->trigger();
    QTest::mouseClick(copySwitch, Qt::LeftButton);
    QCOMPARE(copySwitch->isChecked(), on);
    QCOMPARE(window->displayState().copySwitch, on);
    QTest::mouseClick(window.child("btnOK"), Qt::LeftButton);
    QVERIFY(sameIcon(menuItem->icon(), listIcon(icon.toLatin1().constData())));
}

void WindowCopyTest::panelIsHiddenByEveryLoadAndReset_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("waveform") << QStringLiteral("small.CSV");
    QTest::newRow("rejected waveform") << QStringLiteral("five.CSV");
    QTest::newRow("missing waveform") << QStringLiteral("missing.CSV");
    QTest::newRow("screen capture") << QStringLiteral("shot.BMP");
}

// The panel has to disappear whatever becomes of the load: a good waveform, one that is rejected,
// a file that is missing or a screen capture.
void WindowCopyTest::panelIsHiddenByEveryLoadAndReset()
{
    QFETCH(QString, file);
    // Called for the file it writes, small.CSV, which the first row drops by name; the returned
    // path is not needed. Nothing writes missing.CSV.
    smallFile();
    copyTo(testDataFile("five_lines.csv"), folder(), QStringLiteral("five.CSV"));
    writeCapture(folder(), QStringLiteral("shot.BMP"), QSize(32, 24));

    WindowUnderTest window;
    QAction* menuItem = window.action("mnCopy");
    // Switch and icon now disagree on purpose: the box is checked, but no closing has passed this
    // on to the menu item. If a load updated the icon, the last check would notice.
    window.child<QCheckBox>("cbCopy")->setChecked(true);
    const QIcon before = menuItem->icon();
    menuItem->trigger();
    QVERIFY(window.child("gbCopy")->isVisible());
    window->FormDropFiles({folder().filePath(file)});
    QVERIFY(!window.child("gbCopy")->isVisible());
    // Only the panel's own closing shows the switch on the menu item.
    QVERIFY(sameIcon(menuItem->icon(), before));
}

void WindowCopyTest::panelBackgroundFollowsPic()
{
    WindowUnderTest window;
    auto* panel = window.child<QGroupBox>("gbCopy");
    window.action("mnCopy")->trigger();
    // A child widget doesn't paint its background by itself in Qt; without this the chart would
    // show through between the controls.
    QVERIFY(panel->autoFillBackground());
    QCOMPARE(panel->palette().color(QPalette::Window), QColor(Qt::white));

    // The capture turns Pic dark, and the waveform after it brings back the chart without changing
    // that colour. Both loads hide the panel, so it is opened again before the check.
    window->FormDropFiles({writeCapture(folder(), QStringLiteral("shot.BMP"), QSize(32, 24))});
    window->FormDropFiles({windowDataFile("cursor_4us.CSV")});
    window.action("mnCopy")->trigger();
    QCOMPARE(panel->palette().color(QPalette::Window), QColor(34, 67, 103));
    QCOMPARE(window.child("Pic")->palette().color(QPalette::Window), QColor(34, 67, 103));
    // The texts on it stay readable.
    QCOMPARE(window.child("cbCopy")->palette().color(QPalette::WindowText), QColor(Qt::white));
}

void WindowCopyTest::activationClosesThePanel()
{
    WindowUnderTest window;
    // The window can only become active again after another one has been, hence this second
    // window. Activation goes through the window system and takes time, so each step waits for it.
    QWidget other;
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    auto* copySwitch = window.child<QCheckBox>("cbCopy");
    copySwitch->setChecked(true);
    window.action("mnCopy")->trigger();
    QVERIFY(window.child("gbCopy")->isVisible());
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTRY_VERIFY(!window.child("gbCopy")->isVisible());
    QVERIFY(sameIcon(window.action("mnCopy")->icon(), listIcon("10-copy-on")));

    // The handler by itself does the same.
    copySwitch->setChecked(false);
    window.action("mnCopy")->trigger();
    window->FormActivate();
    QVERIFY(!window.child("gbCopy")->isVisible());
    QVERIFY(sameIcon(window.action("mnCopy")->icon(), listIcon("08-copy-off")));
}

// A folder picker takes the activation away, and its closing gives it back. That return must not
// close the panel from which the picker was opened, but the next one must.
void WindowCopyTest::closingOurFolderPickerKeepsThePanelOpen()
{
    WindowUnderTest window;
    QWidget picker; // stands in for the folder picker's own window
    picker.resize(100, 100);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    window.action("mnCopy")->trigger();
    window.dialogs.directoryAnswer = folder().path();
    window.dialogs.whileDirectoryOpen = [&picker] {
        picker.show();
        picker.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&picker));
    };
    auto* folderEdit = window.child<DirectoryEdit>("CopyDir");
    QTest::mouseClick(folderEdit->button(), Qt::LeftButton);
    picker.hide();
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // Lets a pending activation event arrive first. Without this the panel might still be visible
    // merely because the event had not been handled.
    QCoreApplication::processEvents();
    QVERIFY(window.child("gbCopy")->isVisible());
    QCOMPARE(folderEdit->text(), folder().path());
    QCOMPARE(window->displayState().copyFolder, folder().path().toStdString());

    // The next coming back closes it as always.
    picker.show();
    picker.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&picker));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTRY_VERIFY(!window.child("gbCopy")->isVisible());
}

void WindowCopyTest::switchAndFolderFollowTheControls()
{
    WindowUnderTest window;
    window.action("mnCopy")->trigger();
    auto* folderEdit = window.child<DirectoryEdit>("CopyDir");
    // No Enter is sent afterwards: the folder in the display state has to follow the typing
    // itself. The next lines check the same for a text set by the program.
    QTest::keyClicks(folderEdit->lineEdit(), QStringLiteral("/some/where"));
    QCOMPARE(window->displayState().copyFolder, std::string("/some/where"));
    folderEdit->setText(QStringLiteral("/restored"));
    QCOMPARE(window->displayState().copyFolder, std::string("/restored"));

    auto* copySwitch = window.child<QCheckBox>("cbCopy");
    QTest::mouseClick(copySwitch, Qt::LeftButton);
    QVERIFY(window->displayState().copySwitch);
    copySwitch->setChecked(false);
    QVERIFY(!window->displayState().copySwitch);

    // The picker starts at the folder shown; a cancel keeps it.
    window.dialogs.directoryAnswer.clear();
    // The empty answer stands for a cancelled dialog. The folder passed to it is recorded in
    // directoryCalls.
    QTest::mouseClick(folderEdit->button(), Qt::LeftButton);
    QCOMPARE(window.dialogs.directoryCalls, QStringList{"/restored"});
    QCOMPARE(folderEdit->text(), QStringLiteral("/restored"));
}

void WindowCopyTest::copiesForLoadsAndReloads()
{
    const QString file = smallFile();
    QDir copies(folder().filePath(QStringLiteral("copies")));
    QVERIFY(folder().mkpath(QStringLiteral("copies")));
    WindowUnderTest window;
    window.action("mnCopy")->trigger();
    QTest::mouseClick(window.child("cbCopy"), Qt::LeftButton);
    window.child<DirectoryEdit>("CopyDir")->setText(copies.path());

    window->FormDropFiles({file});
    QCOMPARE(copiesIn(copies).size(), 1);
    nextMillisecond();
    QTest::mouseClick(window.child("rgTeiler1"), Qt::LeftButton);
    QCOMPARE(copiesIn(copies).size(), 2);
    nextMillisecond();
    QTest::mouseClick(window.child("rgTeiler0"), Qt::LeftButton);
    QCOMPARE(copiesIn(copies).size(), 3);
    nextMillisecond();
    // Resetting the selector for a new file reads nothing: one load, one copy.
    QTest::mouseClick(window.child("rgTeiler2"), Qt::LeftButton);
    nextMillisecond();
    // The fifth read: two drops and three clicks. Were resetting the selector from 1:100 to none
    // to trigger a reload, a sixth copy would appear.
    window->FormDropFiles({realWorldFile()});
    QCOMPARE(copiesIn(copies).size(), 5);
    QVERIFY(window.dialogs.errors.isEmpty());

    // A copy holds what was read.
    QFile copy(copies.filePath(copiesIn(copies).first()));
    // Opened without the Text flag, so line ends are not converted and the comparison is byte for
    // byte. The first name belongs to the first drop, which read the small file; the last copy
    // comes from another file.
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QFile source(file);
    QVERIFY(source.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), source.readAll());
}

void WindowCopyTest::noCopiesOfCopiesRejectsOrWithTheSwitchOff()
{
    QDir copies(folder().filePath(QStringLiteral("copies")));
    QVERIFY(folder().mkpath(QStringLiteral("copies")));
    // In order: a file already named like a copy, one with too few lines, one without the index
    // line and one that does not exist.
    const QStringList notCopied = {
        testDataFile("HDS242_wave_20240220_153007_042.CSV"),
        copyTo(testDataFile("five_lines.csv"), folder(), QStringLiteral("five.CSV")),
        copyTo(testDataFile("no_index.csv"), folder(), QStringLiteral("no_index.CSV")),
        folder().filePath(QStringLiteral("missing.CSV")),
    };
    WindowUnderTest window;
    window.child<QCheckBox>("cbCopy")->setChecked(true);
    window.child<DirectoryEdit>("CopyDir")->setText(copies.path());
    for (const QString& file : notCopied) {
        window->FormDropFiles({file});
        nextMillisecond();
    }
    QCOMPARE(copiesIn(copies), QStringList());

    // The folder stays set and the file is a good one, so the switch alone decides here.
    window.child<QCheckBox>("cbCopy")->setChecked(false);
    window->FormDropFiles({smallFile()});
    QCOMPARE(copiesIn(copies), QStringList());
}

void WindowCopyTest::copyFailureShowsItsMessage()
{
    // A folder that exists but takes no new files, even from root.
    const QString unwritable = QStringLiteral("/proc");
    // Without /proc the test fails with this text instead of being skipped, so it needs a system
    // that has that folder.
    QVERIFY2(QFileInfo(unwritable).isDir(), "the test needs /proc");
    WindowUnderTest window;
    window.child<QCheckBox>("cbCopy")->setChecked(true);
    window.child<DirectoryEdit>("CopyDir")->setText(unwritable);
    window->FormDropFiles({smallFile()});
    QCOMPARE(window.dialogs.errors.size(), 1);
    // Stops before the time in the file name, which can't be known in advance.
    const QString start = QStringLiteral("Unable to create file \"%1/HDS242_wave_").arg(unwritable);
    QVERIFY2(window.dialogs.errors.first().startsWith(start),
             qPrintable(window.dialogs.errors.first()));
    // The load itself stands.
    QVERIFY(window.labelText("lblChannel").startsWith(QStringLiteral("Kanal 2")));
    QVERIFY(window.action("actSaveScreen")->isEnabled());
    QCOMPARE(window.labelText("lblXValue"), QStringLiteral("0.00"));
}

// The class is defined in this file alone, so others get the test as a QObject, which is all that
// Qt Test needs to run it. The caller owns it.
std::unique_ptr<QObject> makeWindowCopyTest()
{
    return std::make_unique<WindowCopyTest>();
}

#include "window_copy_test.moc"
