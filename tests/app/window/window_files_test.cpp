// SPDX-License-Identifier: GPL-3.0-or-later
// Opening files: start, the command line, drops, the open dialog, the three display modes,
// failed loads and the layout that follows the window's size.
#include <QAction>
#include <QButtonGroup>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <map>
#include <memory>

#include "core_text.h"
#include "texts.h"
#include "wave_chart.h"
#include "wavedata/csv_reader.h"
#include "window_test_support.h"

namespace {

// The resource texts are UTF-8 and hold umlauts, so they must not be read as Latin-1.
QString text(const char* resource)
{
    return QString::fromUtf8(resource);
}

// Takes the bare file name, without its folder: "small.CSV" gives "Owon HDS242 [small.CSV]".
QString title(const QString& fileName)
{
    return QStringLiteral("Owon HDS242 [%1]").arg(fileName);
}

// Each readout label and the display state's text it shows, as the window words it.
using StateText = std::function<std::string(const wavedata::DisplayState&)>;
// std::function accepts both the members of the display state and the coretext functions, which
// put a text together from the state. The order counts: textsOfGoodAndBadFilesStayAsRecorded()
// writes the labels in this order, so moving a row changes the output compared with the recorded
// file.
const std::vector<std::pair<const char*, StateText>> readoutLabels = {
    {"lblChannel", coretext::channel},
    {"lblFreq", &wavedata::DisplayState::frequencyText},
    {"lblPeriod", &wavedata::DisplayState::periodText},
    {"lblPeak", &wavedata::DisplayState::peakText},
    {"lblAverage", &wavedata::DisplayState::averageText},
    {"lblVertical", &wavedata::DisplayState::verticalText},
    {"lblVolt", &wavedata::DisplayState::voltPerStepText},
    {"lblInterval", &wavedata::DisplayState::intervalText},
    {"lblTeiler", &wavedata::DisplayState::attenuationText},
    {"lblX", coretext::timeCaption},
    {"lblY", coretext::voltCaption},
    {"lblDelta", coretext::deltaCaption},
    {"lblXValue", &wavedata::DisplayState::cursorTime},
    {"lblYValue", &wavedata::DisplayState::cursorVolt},
    {"lblDeltaValue", &wavedata::DisplayState::cursorDelta},
};

} // namespace

// Files reach the window by four roads: the command line, FormDropFiles(), a real drop event and
// the open dialog. The tests follow each road and then check what it leaves behind: title, current
// file, readouts, enabled actions and which of Chart and Image is shown. As in the other window
// tests, init() supplies an empty folder for each row and window.dialogs records the dialogs
// instead of opening them.
class WindowFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void startsWithThePictureAndDefaultTexts();
    void actionsCarryTheirTextsAndIcons();
    void menusHoldTheActionsInOrder();
    void controlsStandWhereTheLayoutPutsThem();

    void commandLineFileIsTrimmed_data();
    void commandLineFileIsTrimmed();
    void commandLineWaveformIsReadOnceTheWindowShows();

    void labelsShowTheDisplayState();
    void dropOpensByExactExtension_data();
    void dropOpensByExactExtension();
    void lowerCaseExtensionOnlyBecomesTheCurrentFile();
    void onlyTheFirstDroppedFileCounts();
    void dropEventHandsLocalFilesOn();

    void textsOfGoodAndBadFilesStayAsRecorded();
    void failedLoadShowsTheMessageUnderTheNewTitle_data();
    void failedLoadShowsTheMessageUnderTheNewTitle();
    void onlyALoadWithoutErrorBringsTheWindowToTheFront();
    void captureThatIsNoPictureKeepsThePreviousOne();
    void captureIsScaledToFitKeepingProportions();
    void captureAfterWaveformResetsReadoutsAndSaving();
    void exportNeedsWhatSavingNeedsAndSamples_data();
    void exportNeedsWhatSavingNeedsAndSamples();
    void modeChangesKeepTheTrace();

    void openDialogRoads_data();
    void openDialogRoads();
    void cancelledOpenDialogChangesNothing();

    void resizeMovesChannelLabelAndCloseButton();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    // Returned by value and built from the current folder, so it can be used once init() has run.
    QDir folder() const { return QDir(m_folder->path()); }
};

void WindowFilesTest::init()
{
    // The old folder and its files go away with the object replaced here, so rows can reuse the
    // same file names.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void WindowFilesTest::startsWithThePictureAndDefaultTexts()
{
    WindowUnderTest window;
    QCOMPARE(window->objectName(), QStringLiteral("main"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Owon HDS242"));
    QVERIFY(window->acceptDrops());
    // The fixed numbers in controlsStandWhereTheLayoutPutsThem() rest on this size of 702 by 490.
    QCOMPARE(window->centralWidget()->size(), QSize(702, 490));
    QCOMPARE(window->centralWidget()->minimumSize(), QSize(640, 490));

    auto* image = window.child<QLabel>("Image");
    QVERIFY(image->isVisible());
    QVERIFY(!window.child("Chart")->isVisible());
    // Measured in device independent pixels, so the result doesn't change with the scale factor of
    // the screen.
    QCOMPARE(image->pixmap().deviceIndependentSize().toSize(), QSize(326, 351));
    QCOMPARE(image->alignment(), Qt::AlignCenter);
    QCOMPARE(window.child("Pic")->palette().color(QPalette::Window), QColor(Qt::white));

    // The captions stand without units or values here; the three cursor values are empty until a
    // waveform has been read.
    const std::vector<std::pair<const char*, QString>> defaults = {
        {"lblChannel", QStringLiteral("<---")},
        {"lblFreq", QStringLiteral("Frequency")},
        {"lblPeriod", QStringLiteral("Period")},
        {"lblPeak", QStringLiteral("PK-PK")},
        {"lblAverage", QStringLiteral("Average")},
        {"lblVertical", QStringLiteral("Vertical pos")},
        {"lblVolt", QStringLiteral("Voltage per ADC value")},
        {"lblInterval", QStringLiteral("Time interval")},
        {"lblTeiler", QStringLiteral("Probe attenuation")},
        {"lblX", QStringLiteral("Zeit")},
        {"lblY", QStringLiteral("Spannung")},
        {"lblDelta", QStringLiteral("X-Delta")},
        {"lblXValue", QString()},
        {"lblYValue", QString()},
        {"lblDeltaValue", QString()},
    };
    for (const auto& [name, expected] : defaults)
        QCOMPARE(window.labelText(name), expected);
    QVERIFY(window.child<QLabel>("lblChannel")->font().bold());

    // Without a chart there is nothing to save, and without a file that has the probe line there
    // is no factor to correct.
    QVERIFY(!window.action("actSaveScreen")->isEnabled());
    QVERIFY(!window.child("rgTeiler")->isEnabled());
    QVERIFY(!window.child("gbCopy")->isVisible());
    QVERIFY(window.child<QRadioButton>("rgTeiler0")->isChecked());
    QCOMPARE(window.child("TopGUI")->toolTip(), text(texts::hntchannel));
    QCOMPARE(window.child<QGroupBox>("gbKursor")->title(), QStringLiteral("Kursor (+ Shift)"));
    QVERIFY(window.child("gbKursor")
                ->toolTip()
                .startsWith(QStringLiteral("Kursor mit Shift + linker Maustaste anzeigen.\n")));
    QCOMPARE(window->OpenDialog.title, QStringLiteral("CSV-Datei öffnen..."));
    QVERIFY(window.dialogs.errors.isEmpty());
}

void WindowFilesTest::actionsCarryTheirTextsAndIcons()
{
    WindowUnderTest window;
    // An empty hint means that the row checks neither tool tip nor status tip.
    struct Row
    {
        const char* name;
        QString caption;
        QString hint;
        const char* icon;
    };
    const std::vector<Row> rows = {
        {"actLoadCSV", QStringLiteral("&CSV-Datei"), text(texts::hntcsvfile), "01-waveform"},
        {"actLoadBMP", QStringLiteral("&Screenshot"), text(texts::hntimage), "02-screenshot"},
        {"actClose", QStringLiteral("&Beenden"), QStringLiteral("Programm beenden."), "00-close"},
        {"actAbout", QStringLiteral("&Über..."), QString(), "03-about"},
        {"actManual", QStringLiteral("&HDS242 Handbuch"), QString(), "04-manual"},
        {"actSaveScreen", QStringLiteral("&Anzeige speichern..."),
         QStringLiteral("Anzeige als Bild in PNG-Datei speichern."), "05-savepicture"},
        {"actDownload", QStringLiteral("Download Update"), QString(), "06-download"},
        {"actHomepage", QStringLiteral("Homepage"), QString(), "07-homepage"},
        {"mnCopy", QStringLiteral("Kopie speichern"), text(texts::hntcopy), "08-copy-off"},
    };
    for (const Row& row : rows) {
        const QAction* action = window.action(row.name);
        QVERIFY2(action, row.name);
        QCOMPARE(action->text(), row.caption);
        // Qt derives a tool tip from the caption if none was set, so comparing with an empty text
        // would fail for these actions.
        if (!row.hint.isEmpty()) {
            QCOMPARE(action->toolTip(), row.hint);
            QCOMPARE(action->statusTip(), row.hint);
        }
        // A missing resource or SVG plugin gives an empty picture.
        const QIcon expected(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(row.icon)));
        // Asking for a pixmap makes Qt really load and draw the file. Without this check two icons
        // that are both empty could pass as equal.
        QVERIFY2(!expected.pixmap(QSize(16, 16)).isNull(), row.icon);
        QVERIFY2(sameIcon(action->icon(), expected), row.name);
    }

    // The buttons take text, icon and enabled state from their default action, so it is enough to
    // check that the right action is attached.
    const std::vector<std::pair<const char*, const char*>> buttons = {
        {"BitBtn1", "actLoadCSV"}, {"BitBtn2", "actLoadBMP"}, {"BitBtn3", "actClose"}};
    for (const auto& [button, action] : buttons) {
        auto* shown = window.child<QToolButton>(button);
        QCOMPARE(shown->defaultAction(), window.action(action));
        QCOMPARE(shown->size(), QSize(128, 38));
        QCOMPARE(shown->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    }
    QVERIFY(!QIcon(QStringLiteral(":/start.svg")).pixmap(QSize(32, 32)).isNull());
    QVERIFY(!window->windowIcon().isNull());
}

void WindowFilesTest::menusHoldTheActionsInOrder()
{
    WindowUnderTest window;
    // Turns a menu into a list of object names with "-" for each separator, so that one comparison
    // covers contents, order and grouping.
    const auto names = [](const QMenu* menu) {
        QStringList shown;
        for (const QAction* action : menu->actions())
            shown.append(action->isSeparator() ? QStringLiteral("-") : action->objectName());
        return shown;
    };
    auto* file = window.child<QMenu>("mnFile");
    QCOMPARE(file->title(), QStringLiteral("&Datei"));
    QCOMPARE(names(file), QStringList({"actLoadCSV", "actLoadBMP", "actDevice", "-",
                                       "actSaveScreen", "actExportData", "mnCopy", "-",
                                       "actClose"}));
    auto* info = window.child<QMenu>("mnInfo");
    QCOMPARE(info->title(), QStringLiteral("&Info"));
    QCOMPARE(names(info),
             QStringList({"actManual", "actDownload", "actHomepage", "-", "actAbout"}));
    QCOMPARE(names(window.child<QMenu>("PopupMenu1")), QStringList({"actSaveScreen"}));
    // With this policy Qt emits a signal on a right click instead of opening a menu by itself.
    QCOMPARE(window.child("Chart")->contextMenuPolicy(), Qt::CustomContextMenu);
}

// The numbers belong together: Pic starts at 200 and 58, where the left panel and the top bar end,
// and with 502 by 432 fills the rest of 702 by 490. A change to one size therefore moves several
// of the values below.
void WindowFilesTest::controlsStandWhereTheLayoutPutsThem()
{
    WindowUnderTest window;
    QCOMPARE(window.child("TopGUI")->height(), 58);
    QCOMPARE(window.child("LeftGUI")->width(), 200);
    QCOMPARE(window.child("LeftGUI")->y(), 58);
    QCOMPARE(window.child("Pic")->geometry(), QRect(200, 58, 502, 432));
    QCOMPARE(window.child("BitBtn1")->pos(), QPoint(10, 8));
    QCOMPARE(window.child("BitBtn2")->pos(), QPoint(160, 8));
    // Placed from the right edge: 702 - 8 - 128 = 566. The channel label stands at half the width,
    // 702 / 2 = 351.
    QCOMPARE(window.child("BitBtn3")->pos(), QPoint(566, 8));
    QCOMPARE(window.child("lblChannel")->pos(), QPoint(351, 20));
    const std::vector<std::pair<const char*, int>> leftLabels = {
        {"lblFreq", 16},      {"lblPeriod", 40}, {"lblPeak", 64},      {"lblAverage", 88},
        {"lblVertical", 112}, {"lblVolt", 144},  {"lblInterval", 168}, {"lblTeiler", 200}};
    for (const auto& [name, top] : leftLabels)
        QCOMPARE(window.child(name)->pos(), QPoint(10, top));
    QCOMPARE(window.child("rgTeiler")->geometry(), QRect(10, 224, 182, 88));
    // The selector ends at 224 + 88 = 312, which leaves a gap of 16 above this box.
    QCOMPARE(window.child("gbKursor")->geometry(), QRect(10, 328, 182, 80));
    QCOMPARE(window.child("gbCopy")->geometry(), QRect(8, 0, 400, 111));
    QCOMPARE(window.child("btnOK")->size(), QSize(83, 30));

    // The cursor labels keep their distances within the box's client area.
    const QWidget* x = window.child("lblX");
    // Measured from lblX and not from the box, because the height of a group box's caption depends
    // on style and font.
    QCOMPARE(window.child("lblDelta")->pos(), x->pos() + QPoint(0, 16));
    QCOMPARE(window.child("lblY")->pos(), x->pos() + QPoint(0, 32));
    QCOMPARE(window.child("lblXValue")->pos(), x->pos() + QPoint(112, 0));
    QVERIFY(x->y() >= 8);

    const auto* entries = window.child<QGroupBox>("rgTeiler");
    QCOMPARE(entries->title(), QStringLiteral("Teilerkorrektur"));
    QCOMPARE(entries->toolTip(), text(texts::hntteiler));
    const std::vector<std::pair<const char*, QString>> radios = {
        {"rgTeiler0", QStringLiteral("none")},
        {"rgTeiler1", QStringLiteral("1:10")},
        {"rgTeiler2", QStringLiteral("1:100")}};
    // Starts at -1 so that a first entry at the very top, at 0, would still pass the comparison in
    // the loop.
    int lastTop = -1;
    for (const auto& [name, caption] : radios) {
        const auto* radio = window.child<QRadioButton>(name);
        QCOMPARE(radio->text(), caption);
        QVERIFY(radio->y() > lastTop); // one per line
        QVERIFY(radio->geometry().bottom() < entries->height());
        lastTop = radio->y();
    }
}

// The first entry of the list is the program's own name, so the file is the second. A missing
// argument and one made of blanks give the same empty result.
void WindowFilesTest::commandLineFileIsTrimmed_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no argument") << QStringList{"wavilo"} << QString();
    QTest::newRow("plain") << QStringList{"wavilo", "/d/a.CSV"} << QStringLiteral("/d/a.CSV");
    QTest::newRow("blanks and tabs")
        << QStringList{"wavilo", " \t/d/a.CSV \r\n"} << QStringLiteral("/d/a.CSV");
    // A hex escape goes on for as long as hex digits follow it. Here a slash ends the first and
    // the closing quote the second; a file name starting with a letter such as "a" would be
    // swallowed.
    QTest::newRow("control characters")
        << QStringList{"wavilo", QStringLiteral("\x01/d/a.CSV\x1f")} << QStringLiteral("/d/a.CSV");
    QTest::newRow("inner blanks stay")
        << QStringList{"wavilo", "  my scope.CSV "} << QStringLiteral("my scope.CSV");
    QTest::newRow("only blanks") << QStringList{"wavilo", "   "} << QString();
    QTest::newRow("second argument ignored")
        << QStringList{"wavilo", "a.CSV", "b.CSV"} << QStringLiteral("a.CSV");
}

void WindowFilesTest::commandLineFileIsTrimmed()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    // Called without a window, so trimming is tested apart from any loading.
    QCOMPARE(Tmain::commandLineFile(arguments), expected);
}

void WindowFilesTest::commandLineWaveformIsReadOnceTheWindowShows()
{
    // Read once the window shows, so that a slow file can't keep it from appearing; the
    // name is the current file from the start.
    WindowUnderTest window(realWorldFile(), false);
    // The window exists but is not shown yet: the name is known while the trace is still empty.
    QCOMPARE(window->currentFile(), realWorldFile());
    QVERIFY(window->displayState().trace.empty());
    window.show();
    // The file must have been read by the time show() of the test window returns; there is no
    // further waiting here.
    QCOMPARE(window->windowTitle(), title(QStringLiteral("spinlab_WAVE1.CSV")));
    QCOMPARE(window->currentFile(), realWorldFile());
    QVERIFY(window.child("Chart")->isVisibleTo(window.get()));
    QVERIFY(!window.child("Image")->isVisibleTo(window.get()));
    QCOMPARE(window.labelText("lblChannel"), QStringLiteral("Kanal 1"));
    QCOMPARE(window.labelText("lblInterval"), QStringLiteral("Time interval=8.00ms"));
    QCOMPARE(window.labelText("lblTeiler"), QStringLiteral("Probe attenuation=10X"));
    QCOMPARE(window.labelText("lblX"), QStringLiteral("Zeit [ms]"));
    QCOMPARE(window.labelText("lblXValue"), QStringLiteral("0.00"));
    QCOMPARE(window.labelText("lblYValue"), QStringLiteral("800.00"));
    QCOMPARE(window->displayState().trace.size(), std::size_t(4000));
    QVERIFY(window.action("actSaveScreen")->isEnabled());
    QVERIFY(window.dialogs.errors.isEmpty());

    // The attenuation reload reads the command line's file.
    const double firstY = window->displayState().trace.front().y;
    QTest::mouseClick(window.child("rgTeiler1"), Qt::LeftButton);
    QVERIFY(window.child<QRadioButton>("rgTeiler1")->isChecked());
    QCOMPARE(window->displayState().trace.size(), std::size_t(4000));
    // The first sample was 800, so the reload has to give 8000. It also shows that the current
    // file was set by the command line road, as the reload has no other source.
    QCOMPARE(window->displayState().trace.front().y, 10 * firstY);
}

// The files go into the same window one after the other, so a label left over from the file before
// would differ from the new state.
void WindowFilesTest::labelsShowTheDisplayState()
{
    WindowUnderTest window;
    const QStringList files = {realWorldFile(),
                               copyTo(testDataFile("small_ch2.csv"), folder(), "small.CSV"),
                               windowDataFile("cursor_4us.CSV")};
    for (const QString& file : files) {
        window->FormDropFiles({file});
        QVERIFY(window.dialogs.errors.isEmpty());
        for (const auto& [name, member] : readoutLabels)
            QCOMPARE(window.labelText(name),
                     QString::fromStdString(member(window->displayState())));
    }
    // Spells out one text in full for the last file. The loop compares label and state, and would
    // not notice if both were wrong in the same way.
    QCOMPARE(window.labelText("lblChannel"),
             QStringLiteral("Kanal 1") + QString(9, QLatin1Char(' ')) + QStringLiteral("5.000KHz"));
}

// The comparison is exact: .csv, .bmp and .Csv open nothing and leave the window as at the start.
// What counts is the part after the last dot of the file name, so "wave.old.CSV" opens and
// "wave.CSV.txt" doesn't.
void WindowFilesTest::dropOpensByExactExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mode"); // what the window shows afterwards
    QTest::newRow(".CSV") << QStringLiteral("wave.CSV") << QStringLiteral("chart");
    QTest::newRow(".BMP") << QStringLiteral("shot.BMP") << QStringLiteral("image");
    QTest::newRow(".csv") << QStringLiteral("wave.csv") << QStringLiteral("start");
    QTest::newRow(".bmp") << QStringLiteral("shot.bmp") << QStringLiteral("start");
    QTest::newRow(".Csv") << QStringLiteral("wave.Csv") << QStringLiteral("start");
    QTest::newRow("last dot counts") << QStringLiteral("wave.CSV.txt") << QStringLiteral("start");
    QTest::newRow("two dots") << QStringLiteral("wave.old.CSV") << QStringLiteral("chart");
    QTest::newRow("no extension") << QStringLiteral("CSV") << QStringLiteral("start");
    // A dot in a folder's name must not be taken for the start of an extension.
    QTest::newRow("dot in the folder only")
        << QStringLiteral("d.CSV/wave") << QStringLiteral("start");
}

void WindowFilesTest::dropOpensByExactExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, mode);
    // Needed by the row with the dot in the folder; in the other rows the extra folder has no
    // effect.
    folder().mkpath(QStringLiteral("d.CSV"));
    // Ignores case so that shot.bmp holds a real picture too. It is then left unopened because of
    // its name and not because of its contents.
    const bool isCapture = name.endsWith(QLatin1String("BMP"), Qt::CaseInsensitive);
    const QString file = isCapture ? writeCapture(folder(), name, QSize(32, 24))
                                   : copyTo(windowDataFile("cursor_4us.CSV"), folder(), name);

    WindowUnderTest window;
    window->FormDropFiles({file});
    // The dropped name becomes the current file even when its extension opens nothing.
    QCOMPARE(window->currentFile(), file);
    QVERIFY(window.dialogs.errors.isEmpty());
    QCOMPARE(window.child("Chart")->isVisible(), mode == QLatin1String("chart"));
    // Image is visible both for a capture and for the start picture, so title, channel label and
    // background tell those two apart below.
    QCOMPARE(window.child("Image")->isVisible(), mode != QLatin1String("chart"));
    if (mode == QLatin1String("start")) {
        QCOMPARE(window->windowTitle(), QStringLiteral("Owon HDS242"));
        QCOMPARE(window.labelText("lblChannel"), QStringLiteral("<---"));
        QCOMPARE(window.child("Pic")->palette().color(QPalette::Window), QColor(Qt::white));
    } else {
        QCOMPARE(window->windowTitle(), title(QFileInfo(file).fileName()));
    }
}

// After the second drop the window shows one file while the current file is another. Saving and
// the attenuation reload go by the current file, the title by the one last opened.
void WindowFilesTest::lowerCaseExtensionOnlyBecomesTheCurrentFile()
{
    // scope.csv holds channel 2, the first file channel 1: a reload shows which was read.
    const QString scope = copyTo(testDataFile("small_ch2.csv"), folder(), "scope.csv");
    WindowUnderTest window;
    window->FormDropFiles({realWorldFile()});
    window->FormDropFiles({scope});
    QCOMPARE(window->currentFile(), scope);
    QCOMPARE(window->windowTitle(), title(QStringLiteral("spinlab_WAVE1.CSV")));
    QCOMPARE(window.labelText("lblChannel"), QStringLiteral("Kanal 1"));

    // An empty answer cancels the save dialog; the proposed name is recorded all the same. It is
    // made from the current file, so scope.csv becomes scope.png in the same folder.
    window.dialogs.saveAnswer.clear();
    window.action("actSaveScreen")->trigger();
    QCOMPARE(window.dialogs.saveCalls.last().proposedName, folder().filePath("scope.png"));

    // This click reads scope.csv for the first time, which the change from channel 1 to channel 2
    // shows.
    QTest::mouseClick(window.child("rgTeiler1"), Qt::LeftButton);
    QVERIFY(window.dialogs.errors.isEmpty());
    QVERIFY(window.labelText("lblChannel").startsWith(QStringLiteral("Kanal 2")));
    wavedata::DisplayState expected;
    wavedata::ReadCSVFile(expected, scope.toStdString(), 10);
    QCOMPARE(window.labelText("lblPeak"), QString::fromStdString(expected.peakText));

    // Chosen in the open dialog, the same file loads: that road tests no extension.
    window.dialogs.openAnswer = scope;
    window.action("actLoadCSV")->trigger();
    QCOMPARE(window->windowTitle(), title(QStringLiteral("scope.csv")));
    QCOMPARE(window->displayState().trace.size(), expected.trace.size());
    // Opening through the dialog counts as a new file, so the factor 1:10 chosen above is dropped
    // again.
    QVERIFY(window.child<QRadioButton>("rgTeiler0")->isChecked());
}

void WindowFilesTest::onlyTheFirstDroppedFileCounts()
{
    const QString capture = writeCapture(folder(), "shot.BMP", QSize(32, 24));
    WindowUnderTest window;
    window->FormDropFiles({windowDataFile("cursor_4us.CSV"), capture, realWorldFile()});
    QCOMPARE(window->currentFile(), windowDataFile("cursor_4us.CSV"));
    QCOMPARE(window->windowTitle(), title(QStringLiteral("cursor_4us.CSV")));
    QVERIFY(window.child("Chart")->isVisible());
    // The first file has 50 samples and the last 4000, so the size also tells which one was read.
    QCOMPARE(window->displayState().trace.size(), std::size_t(50));
}

void WindowFilesTest::dropEventHandsLocalFilesOn()
{
    WindowUnderTest window;
    QMimeData data;
    // The remote address stands first on purpose: it has to be passed over, and the first local
    // file behind it is the one opened.
    data.setUrls({QUrl(QStringLiteral("https://example.org/x.CSV")),
                  QUrl::fromLocalFile(windowDataFile("cursor_4us.CSV")),
                  QUrl::fromLocalFile(realWorldFile())});
    const QPoint inside(300, 200);
    // In a real drag Qt delivers the drop only after the window has accepted this event, so both
    // are tested. The events merely point to the mime data, which has to outlive them.
    QDragEnterEvent enter(inside, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(inside), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    QCOMPARE(window->currentFile(), windowDataFile("cursor_4us.CSV"));
    QCOMPARE(window->windowTitle(), title(QStringLiteral("cursor_4us.CSV")));

    QMimeData remoteOnly;
    remoteOnly.setUrls({QUrl(QStringLiteral("https://example.org/x.CSV"))});
    QDragEnterEvent refused(inside, Qt::CopyAction, &remoteOnly, Qt::LeftButton, Qt::NoModifier);
    // Cleared by hand, so that the check below doesn't depend on the state in which the event is
    // created.
    refused.setAccepted(false);
    QCoreApplication::sendEvent(window.get(), &refused);
    QVERIFY(!refused.isAccepted());
}

// The same table of files as the tool's recorded output, dropped one after the other into
// one window, as each load keeps some of what the one before left: every label, both axis
// titles and every error box, byte for byte as recorded. The tests folder is written "<tests>".
void WindowFilesTest::textsOfGoodAndBadFilesStayAsRecorded()
{
    // cleanPath() resolves the "..", so that the folder appears here as it does in the error
    // texts. Otherwise the replacement by "<tests>" would not find it.
    const QString tests = QDir::cleanPath(QStringLiteral(WAVILO_TEST_DATA_DIR "/.."));
    // The order is part of the recorded result, because a load that fails keeps some labels of the
    // file before. New files therefore change the blocks of those behind them unless they are
    // added at the end. The last entry is a folder, not a file.
    const QStringList files = {"data/small_ch2.csv",
                               "data/small_lf.csv",
                               "data/utf8_bom.csv",
                               "data/utf16le.csv",
                               "data/utf16be.csv",
                               "data/five_lines.csv",
                               "data/no_index.csv",
                               "data/HDS242_wave_20240220_153007_042.CSV",
                               "../examples/sine_1khz.CSV",
                               "../examples/probe_10x.CSV",
                               "../examples/square_ch2.CSV",
                               "tools/data/bad_sample.CSV",
                               "tools/data/bad_integer.CSV",
                               "tools/data/no_comma.CSV",
                               "tools/data/head_only.CSV",
                               "tools/data/long_token.CSV",
                               "tools/data/huge_values.CSV",
                               "tools/data/short_5_lines.CSV",
                               "tools/data/square_no_interval.CSV",
                               "tools/data/tiny_volts.CSV",
                               "tools/data/no such file.CSV",
                               "tools/data"};
    WindowUnderTest window;
    QString got;
    for (const QString& name : files) {
        window->FormDropFiles({tests + QLatin1Char('/') + name});
        got += name + QLatin1Char('\n');
        for (const auto& [label, member] : readoutLabels)
            got += QStringLiteral("  %1: %2\n").arg(QLatin1String(label), window.labelText(label));
        got += QStringLiteral("  x axis: %1\n  y axis: %2\n")
                   .arg(window->chart()->xAxis->label(), window->chart()->yAxis->label());
        // as_const keeps the range loop from detaching the list, that is from making a needless
        // copy.
        for (const QString& error : std::as_const(window.dialogs.errors))
            got += QStringLiteral("  error: %1\n").arg(QString(error).replace(tests, "<tests>"));
        // Each file's block must list its own errors only.
        window.dialogs.errors.clear();
    }
    QFile expected(tests + QStringLiteral("/tools/data/pinned_window.txt"));
    // With this variable set, the present output becomes the new record. The comparison below then
    // reads back what was just written, so such a run tells nothing about the texts; the change to
    // the recorded file has to be looked at.
    if (qEnvironmentVariableIsSet("WAVILO_RECORD_PINNED")) {
        QVERIFY(expected.open(QIODevice::WriteOnly));
        expected.write(got.toUtf8());
        // Writes out the data and frees the object to be opened again for reading below.
        expected.close();
    }
    QVERIFY(expected.open(QIODevice::ReadOnly));
    QCOMPARE(got, QString::fromUtf8(expected.readAll()));
}

// How far a load gets decides what remains on the window. A missing file leaves the earlier
// channel, "Kanal 1". In "bad sample" the head is read before the fault, so the label already says
// "Kanal 2".
void WindowFilesTest::failedLoadShowsTheMessageUnderTheNewTitle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents"); // empty: the file does not exist
    QTest::addColumn<QString>("message");     // empty: no error box
    QTest::addColumn<QString>("channel");
    QTest::newRow("missing file") << QStringLiteral("missing.CSV") << QByteArray()
                                  << QStringLiteral("Unable to open file \"%1\": ")
                                  << QStringLiteral("Kanal 1");
    // Too few lines are no error: the window reports them in the channel label and opens no box.
    QTest::newRow("ten lines") << QStringLiteral("short.CSV")
                               << QByteArray("a1\na2\na3\na4\na5\na6\na7\na8\na9\nindex,V\n")
                               << QString() << QStringLiteral("Keine gültigen Daten");
    QTest::newRow("bad sample")
        << QStringLiteral("bad.CSV")
        << QByteArray("Channel   :,CH2\nh2\nh3\nh4\nh5\nh6\nh7\nh8\nh9\nindex,V\n0,1.0\n1x,2.0\n")
        << QStringLiteral("\"1x\" is an invalid integer") << QStringLiteral("Kanal 2");
    QTest::newRow("index without samples")
        << QStringLiteral("empty.CSV")
        << QByteArray("h1\nh2\nh3\nh4\nh5\nh6\nh7\nh8\nh9\nh10\nindex,V\n")
        << QStringLiteral("List index (0) out of bounds") << QStringLiteral("<---");
}

void WindowFilesTest::failedLoadShowsTheMessageUnderTheNewTitle()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    QFETCH(QString, channel);
    // A row without contents gets just a path in the temporary folder, where no such file exists.
    const QString file =
        contents.isEmpty() ? folder().filePath(name) : writeFile(folder(), name, contents);

    WindowUnderTest window;
    // A good file comes first, so that the row with the missing file can show which label it
    // leaves in place.
    window->FormDropFiles({realWorldFile()});
    window->FormDropFiles({file});
    QCOMPARE(window->windowTitle(), title(name));
    QCOMPARE(window->currentFile(), file);
    if (message.isEmpty()) {
        QVERIFY(window.dialogs.errors.isEmpty());
    } else {
        QCOMPARE(window.dialogs.errors.size(), 1);
        // Calling arg() on a text without a marker makes Qt print a warning, so the path is filled
        // in only where "%1" occurs.
        const QString expected =
            message.contains(QLatin1String("%1")) ? message.arg(file) : message;
        // Compares the beginning alone: for a missing file the system's own reason follows, and
        // its wording varies.
        QVERIFY2(window.dialogs.errors.first().startsWith(expected),
                 qPrintable(window.dialogs.errors.first()));
    }
    // Checked after the title: the title names the new file even where the channel still belongs
    // to the old one.
    QCOMPARE(window.labelText("lblChannel"), channel);
    // Whatever failed, the busy cursor is gone and the chart draws again.
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(window.child("Chart")->isVisible());
}

// The second window plays a program in front of ours. A load that succeeds takes the activation
// from it, one that ends in an error box doesn't.
void WindowFilesTest::onlyALoadWithoutErrorBringsTheWindowToTheFront()
{
    WindowUnderTest window;
    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.resize(100, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    window->FormDropFiles({folder().filePath(QStringLiteral("missing.CSV"))});
    // Lets a wrongly requested activation take effect before the check; without it the window
    // could still look inactive.
    QCoreApplication::processEvents();
    QVERIFY(!window->isActiveWindow());
    window->FormDropFiles({writeFile(folder(), "noise.BMP", "not a picture")});
    QCoreApplication::processEvents();
    QVERIFY(!window->isActiveWindow());
    QCOMPARE(window.dialogs.errors.size(), 2);

    window->FormDropFiles({windowDataFile("cursor_4us.CSV")});
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    // Puts the other window in front again, as the load above has just moved ours there.
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // A name that opens nothing is no failure either.
    window->FormDropFiles({folder().filePath(QStringLiteral("notes.txt"))});
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
}

void WindowFilesTest::captureThatIsNoPictureKeepsThePreviousOne()
{
    const QString good = writeCapture(folder(), "good.BMP", QSize(64, 48));
    const QString noise = writeFile(folder(), "noise.BMP", "BM but nothing else");
    WindowUnderTest window;
    window->FormDropFiles({good});
    auto* image = window.child<QLabel>("Image");
    // Taken as an image before the failed load, so that the pixels can be compared afterwards.
    const QImage shown = image->pixmap().toImage();
    QVERIFY(!shown.isNull());

    window->FormDropFiles({noise});
    // Reads the same file with Qt directly to get the message expected. That keeps the test
    // independent of Qt's wording, but errorString() is meaningful only after the failed read on
    // the next line.
    QImageReader reader(noise);
    QVERIFY(reader.read().isNull());
    QCOMPARE(window.dialogs.errors, QStringList{reader.errorString()});
    // The title already names the file that failed while the picture is still the one before.
    QCOMPARE(window->windowTitle(), title(QStringLiteral("noise.BMP")));
    QVERIFY(image->isVisible());
    QVERIFY(!window.child("Chart")->isVisible());
    QCOMPARE(image->pixmap().toImage(), shown);
}

void WindowFilesTest::captureIsScaledToFitKeepingProportions()
{
    const QString capture = writeCapture(folder(), "shot.BMP", QSize(320, 240));
    WindowUnderTest window;
    window->FormDropFiles({capture});
    auto* image = window.child<QLabel>("Image");
    const QWidget* pic = window.child("Pic");
    QCOMPARE(pic->palette().color(QPalette::Window), QColor(34, 67, 103));
    // Pic is 502 by 432 here. Full width needs a height of 502 * 240 / 320 = 376, which fits, so
    // the width limits the picture to 502 by 376.
    QCOMPARE(image->pixmap().deviceIndependentSize().toSize(),
             QSize(320, 240).scaled(pic->size(), Qt::KeepAspectRatio));

    window->resize(1000, 800);
    // Waits for the resize to get through the layout; 1000 less the left panel's 200 leaves 800.
    // The picture must be scaled anew from the capture to fit.
    QTRY_COMPARE(pic->width(), 800);
    QCOMPARE(image->pixmap().deviceIndependentSize().toSize(),
             QSize(320, 240).scaled(pic->size(), Qt::KeepAspectRatio));
    // Smooth scaling mixes neighbouring pixels; here all are alike, so the colour stays.
    QCOMPARE(image->pixmap().toImage().pixelColor(10, 10), QColor(20, 40, 60));
}

// Goes from a waveform to a capture and on to a waveform that is missing. What the capture resets
// and what it leaves is checked label by label.
void WindowFilesTest::captureAfterWaveformResetsReadoutsAndSaving()
{
    const QString capture = writeCapture(folder(), "shot.BMP", QSize(32, 24));
    WindowUnderTest window;
    window->FormDropFiles({windowDataFile("cursor_4us.CSV")});
    QVERIFY(window.action("actSaveScreen")->isEnabled());
    QCOMPARE(window.labelText("lblDelta"), QStringLiteral("X-Delta [µs]"));

    window->FormDropFiles({capture});
    QVERIFY(!window.action("actSaveScreen")->isEnabled());
    QCOMPARE(window.labelText("lblFreq"), QStringLiteral("Frequency"));
    QCOMPARE(window.labelText("lblChannel"), QStringLiteral("<---"));
    QCOMPARE(window.labelText("lblX"), QStringLiteral("Zeit"));
    QCOMPARE(window.labelText("lblXValue"), QString());
    // Unlike the time caption above, this one keeps its unit when a capture is shown.
    QCOMPARE(window.labelText("lblDelta"), QStringLiteral("X-Delta [µs]"));
    QVERIFY(!window.child("rgTeiler")->isEnabled());

    // Saving is on again as soon as a waveform is opened, before it is read.
    window->FormDropFiles({folder().filePath(QStringLiteral("missing.CSV"))});
    // The error shows that nothing was read, so the enabled action and the visible chart come from
    // opening alone.
    QCOMPARE(window.dialogs.errors.size(), 1);
    QVERIFY(window.action("actSaveScreen")->isEnabled());
    QVERIFY(window.child("Chart")->isVisible());
    // The dark background stays, to be seen in the copy panel.
    QCOMPARE(window.child("Pic")->palette().color(QPalette::Window), QColor(34, 67, 103));
}

// A file name stands for what the row writes under it; "-" drops the capture.
void WindowFilesTest::exportNeedsWhatSavingNeedsAndSamples_data()
{
    // Saving asks for the chart to be shown, exporting also for samples in the trace. The rows
    // with "true" and then "false" are those in which a chart is shown with nothing in it.
    QTest::addColumn<QStringList>("drops"); // in order, into a new window
    QTest::addColumn<bool>("saving");
    QTest::addColumn<bool>("exporting");
    QTest::newRow("at start") << QStringList() << false << false;
    QTest::newRow("valid waveform") << QStringList{"good"} << true << true;
    QTest::newRow("capture after a waveform") << QStringList{"good", "-"} << false << false;
    // The chart is shown at once, so saving is on before the file is read.
    QTest::newRow("missing file at start") << QStringList{"missing"} << true << false;
    QTest::newRow("ten lines at start") << QStringList{"ten"} << true << false;
    // The earlier trace is gone in this case, in contrast to the ten-line file further down, which
    // leaves it untouched.
    QTest::newRow("no index after a waveform") << QStringList{"good", "noindex"} << true << false;
    QTest::newRow("index without samples after a waveform")
        << QStringList{"good", "nosamples"} << true << false;
    QTest::newRow("bad first sample after a waveform")
        << QStringList{"good", "badfirst"} << true << false;
    // The samples before the fault are shown, and can be exported.
    QTest::newRow("bad later sample") << QStringList{"badlater"} << true << true;
    // Ten lines change nothing: the earlier trace stays on the chart.
    QTest::newRow("ten lines after a waveform") << QStringList{"good", "ten"} << true << true;
    QTest::newRow("valid waveform after a failed one")
        << QStringList{"good", "noindex", "good"} << true << true;
}

void WindowFilesTest::exportNeedsWhatSavingNeedsAndSamples()
{
    QFETCH(QStringList, drops);
    QFETCH(bool, saving);
    QFETCH(bool, exporting);
    // Ten lines, so that whatever follows is the eleventh, where the good files of this table's
    // kind have "index,V". In "noindex" that place is taken by "h11".
    const QByteArray head = "h1\nh2\nh3\nh4\nh5\nh6\nh7\nh8\nh9\nh10\n";
    // All files are written for every row, and a row picks some by name. With at() a misspelt name
    // throws an exception instead of adding an empty path.
    const std::map<QString, QString> files = {
        {"good", windowDataFile("cursor_4us.CSV")},
        {"-", writeCapture(folder(), "shot.BMP", QSize(32, 24))},
        {"missing", folder().filePath(QStringLiteral("missing.CSV"))},
        {"ten", writeFile(folder(), "ten.CSV", "a1\na2\na3\na4\na5\na6\na7\na8\na9\nindex,V\n")},
        {"noindex", writeFile(folder(), "noindex.CSV", head + "h11\n0,1.0\n")},
        {"nosamples", writeFile(folder(), "nosamples.CSV", head + "index,V\n")},
        {"badfirst", writeFile(folder(), "badfirst.CSV", head + "index,V\n0,x\n")},
        {"badlater", writeFile(folder(), "badlater.CSV", head + "index,V\n0,1.0\n1,2.0\n2,x\n")},
    };
    WindowUnderTest window;
    for (const QString& drop : drops)
        window->FormDropFiles({files.at(drop)});
    QCOMPARE(window.action("actSaveScreen")->isEnabled(), saving);
    QCOMPARE(window.action("actExportData")->isEnabled(), exporting);
    // Never without the save action: both need the chart.
    QVERIFY(!exporting || saving);
}

// Showing a capture hides the chart but leaves the 50 samples in the display state, so switching
// back needs no read.
void WindowFilesTest::modeChangesKeepTheTrace()
{
    const QString capture = writeCapture(folder(), "shot.BMP", QSize(32, 24));
    WindowUnderTest window;
    window->FormDropFiles({windowDataFile("cursor_4us.CSV")});
    window->FormDropFiles({capture});
    QCOMPARE(window->displayState().trace.size(), std::size_t(50));
    window->ShowChartMode();
    QCOMPARE(window->displayState().trace.size(), std::size_t(50));
    QVERIFY(window.child("Chart")->isVisible());
}

// The last two rows carry names that a drop would not open. Here the action chosen decides how the
// file is read, whatever it is called.
void WindowFilesTest::openDialogRoads_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("dialogTitle");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("chart");
    QTest::newRow("waveform") << QStringLiteral("actLoadCSV")
                              << QStringLiteral("CSV-Datei öffnen...") << 1
                              << QStringLiteral("wave.CSV") << true;
    QTest::newRow("screenshot") << QStringLiteral("actLoadBMP")
                                << QStringLiteral("Screenshot öffnen...") << 2
                                << QStringLiteral("shot.BMP") << false;
    // The dialog roads test no extension.
    QTest::newRow("screenshot named .png")
        << QStringLiteral("actLoadBMP") << QStringLiteral("Screenshot öffnen...") << 2
        << QStringLiteral("shot.png") << false;
    QTest::newRow("waveform named .txt")
        << QStringLiteral("actLoadCSV") << QStringLiteral("CSV-Datei öffnen...") << 1
        << QStringLiteral("wave.txt") << true;
}

void WindowFilesTest::openDialogRoads()
{
    QFETCH(QString, action);
    QFETCH(QString, dialogTitle);
    QFETCH(int, filterIndex);
    QFETCH(QString, chosen);
    QFETCH(bool, chart);
    const QString file = chart ? copyTo(windowDataFile("cursor_4us.CSV"), folder(), chosen)
                               : writeCapture(folder(), chosen, QSize(32, 24));

    WindowUnderTest window;
    // A made-up folder, so that the value can be recognised both in the recorded call and,
    // replaced by the chosen file's folder, afterwards.
    window->OpenDialog.initialDir = QStringLiteral("/start/here");
    window.dialogs.openAnswer = file;
    window.action(action.toLatin1().constData())->trigger();
    QCOMPARE(window.dialogs.openCalls.size(), 1);
    const FakeDialogs::OpenCall call = window.dialogs.openCalls.first();
    QCOMPARE(call.title, dialogTitle);
    QCOMPARE(call.filterIndex, filterIndex);
    QCOMPARE(call.initialDir, QStringLiteral("/start/here"));
    QCOMPARE(call.filter, text(texts::openfilter));
    // The entries of a Qt filter are separated by ";;" and counted from 0 by value(), while the
    // filter index starts at 1. Index 2 therefore takes the second entry, whose first word must be
    // "Screenshot".
    QCOMPARE(call.filter.split(QStringLiteral(";;")).value(filterIndex - 1).section(' ', 0, 0),
             filterIndex == 1 ? QStringLiteral("Waveform") : QStringLiteral("Screenshot"));

    QCOMPARE(window->currentFile(), file);
    QCOMPARE(window->OpenDialog.initialDir, folder().path());
    QCOMPARE(window->windowTitle(), title(chosen));
    QCOMPARE(window.child("Chart")->isVisible(), chart);
    QCOMPARE(window.action("actSaveScreen")->isEnabled(), chart);
    QVERIFY(window.dialogs.errors.isEmpty());
    if (chart)
        QCOMPARE(window->displayState().trace.size(), std::size_t(50));
    else
        QVERIFY(!window.child<QLabel>("Image")->pixmap().isNull());
}

// Cancels both dialogs after a file was dropped. File, title and chart must stay, although the
// dialog's own settings do move on.
void WindowFilesTest::cancelledOpenDialogChangesNothing()
{
    WindowUnderTest window;
    window->FormDropFiles({windowDataFile("cursor_4us.CSV")});
    window.dialogs.openAnswer.clear();
    // Cleared so that the folder found at the end must have been set by the window.
    window->OpenDialog.initialDir.clear();
    for (const char* action : {"actLoadCSV", "actLoadBMP"})
        window.action(action)->trigger();
    QCOMPARE(window.dialogs.openCalls.size(), 2);
    QCOMPARE(window->currentFile(), windowDataFile("cursor_4us.CSV"));
    QCOMPARE(window->windowTitle(), title(QStringLiteral("cursor_4us.CSV")));
    QVERIFY(window.child("Chart")->isVisible());
    // The dialog still holds the dropped file: its folder becomes the initial one.
    QCOMPARE(window->OpenDialog.initialDir, QFileInfo(windowDataFile("cursor_4us.CSV")).path());
    // The title is that of the dialog opened last, as a cancel doesn't put it back.
    QCOMPARE(window->OpenDialog.title, QStringLiteral("Screenshot öffnen..."));
}

void WindowFilesTest::resizeMovesChannelLabelAndCloseButton()
{
    WindowUnderTest window;
    // An odd width shows the rounding: 1001 / 2 gives 500. The close button keeps 8 pixels from
    // the right edge, so it moves to 1001 - 8 - 128 = 865.
    window->resize(1001, 600);
    QTRY_COMPARE(window.child("TopGUI")->width(), 1001);
    QCOMPARE(window.child("lblChannel")->x(), 500);
    QCOMPARE(window.child("BitBtn3")->x(), 1001 - 8 - 128);
    // The smallest size allowed for the central area, which puts the label at 320 and the button
    // at 504.
    window->resize(640, 490);
    QTRY_COMPARE(window.child("TopGUI")->width(), 640);
    QCOMPARE(window.child("lblChannel")->x(), 320);
    QCOMPARE(window.child("BitBtn3")->x(), 640 - 8 - 128);
}

// Gives the caller ownership of the test as a QObject; the class itself stays local to this file.
std::unique_ptr<QObject> makeWindowFilesTest()
{
    return std::make_unique<WindowFilesTest>();
}

#include "window_files_test.moc"
