// SPDX-License-Identifier: GPL-3.0-or-later
// The window on desktops as users have them: standard shortcuts, Qt's own texts in German,
// what a screen reader hears, and the panels at larger fonts.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <memory>

#include "directory_edit.h"
#include "qt_translation.h"
#include "wave_chart.h"
#include "window_test_support.h"

namespace {

// The interface belongs to Qt and must not be deleted. Where there is none, the placeholder text
// makes the comparison fail readably instead of dereferencing a null pointer.
QString accessibleText(QWidget* widget, QAccessible::Text which)
{
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(widget);
    return shown ? shown->text(which) : QStringLiteral("<no accessible interface>");
}

// Where a child's text has room: a group box's area below its caption, else the whole
// parent.
QRect roomIn(const QWidget* parent)
{
    // Either rectangle is in the parent's own coordinates, the same as the geometry of its
    // children, so the two can be compared directly.
    if (const auto* box = qobject_cast<const QGroupBox*>(parent))
        return box->contentsRect();
    return parent->rect();
}

// Each text control shown in `parent`, its own children excluded.
QList<QWidget*> textControls(QWidget* parent)
{
    QList<QWidget*> controls;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // QAbstractButton covers check boxes, radio buttons and tool buttons alike. A
        // DirectoryEdit counts as one control: its line edit and button are not direct children of
        // the panel.
        const bool text = qobject_cast<QLabel*>(child) || qobject_cast<QAbstractButton*>(child) ||
                          qobject_cast<DirectoryEdit*>(child);
        // isVisibleTo() asks whether the child itself is hidden, apart from whether the parent is
        // on screen at the moment.
        if (text && child->isVisibleTo(parent))
            controls.append(child);
    }
    return controls;
}

} // namespace

// Unlike tests of single functions, these depend on state of the whole application: the active
// window, the installed translators, the default locale and the font. A test that changes one of
// these puts it back through an object whose destructor runs even when a check returns early.
class WindowDesktopTest : public QObject
{
    Q_OBJECT

private slots:
    void standardShortcutsRunTheirActions_data();
    void standardShortcutsRunTheirActions();
    void qtsOwnTextsAreGerman();
    void screenReaderHearsWhatEachValueIs();
    void panelsFitTheirTextsAtLargerFonts_data();
    void panelsFitTheirTextsAtLargerFonts();
    void fontChangeWhileOpenGrowsThePanels();
};

void WindowDesktopTest::standardShortcutsRunTheirActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("open waveform") << "actLoadCSV" << QKeySequence(QStringLiteral("Ctrl+O"));
    QTest::newRow("open screenshot")
        << "actLoadBMP" << QKeySequence(QStringLiteral("Ctrl+Shift+O"));
    QTest::newRow("save picture") << "actSaveScreen" << QKeySequence(QStringLiteral("Ctrl+S"));
    QTest::newRow("quit") << "actClose" << QKeySequence(QStringLiteral("Ctrl+Q"));
    QTest::newRow("manual") << "actManual" << QKeySequence(QStringLiteral("F1"));
}

// Presses the keys and looks for the effect on the recording dialogs or on the window, so an
// action that has the shortcut but isn't reached by it fails as well.
void WindowDesktopTest::standardShortcutsRunTheirActions()
{
    QFETCH(QString, action);
    QFETCH(QKeySequence, keys);
    WindowUnderTest window;
    // Saving is enabled once a chart is shown, and a disabled action doesn't respond to its
    // shortcut.
    window->FormDropFiles({realWorldFile()});
    window->activateWindow();
    // Shortcuts are matched for the active window; keys sent earlier could have no effect.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QAction* shown = window.action(action.toLatin1().constData());
    QCOMPARE(shown->shortcut(), keys);

    QTest::keySequence(window.get(), keys);
    if (action == "actLoadCSV" || action == "actLoadBMP") {
        QCOMPARE(window.dialogs.openCalls.size(), 1);
        // The filter index counts from 1: waveforms come first, screenshots second.
        QCOMPARE(window.dialogs.openCalls.first().filterIndex, action == "actLoadCSV" ? 1 : 2);
    } else if (action == "actSaveScreen") {
        QCOMPARE(window.dialogs.saveCalls.size(), 1);
    } else if (action == "actClose") {
        QVERIFY(!window->isVisible());
    } else {
        QCOMPARE(window.dialogs.urls.size(), 1);
        QVERIFY(window.dialogs.urls.first().path().endsWith(QStringLiteral(".PDF")));
    }
}

void WindowDesktopTest::qtsOwnTextsAreGerman()
{
    // Whatever the desktop's language.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Null if Qt's German translation is not found; both the guard and the check below allow for
    // that.
    QTranslator* translator = installQtTranslation(*QCoreApplication::instance());
    // Runs on every way out, also when a check ends the test early, so the locale and the German
    // texts don't leak into later tests. It captures by reference, so it must stay below the
    // variables it uses.
    const auto restore = qScopeGuard([&] {
        QLocale::setDefault(before);
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    });
    QVERIFY2(translator, "no qtbase_de in Qt's translations folder");

    // Created after the translator is installed, as the buttons get their texts when they are
    // made.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Yes | QDialogButtonBox::No);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    QCOMPARE(buttons.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Ja"));
    QCOMPARE(buttons.button(QDialogButtonBox::No)->text(), QStringLiteral("&Nein"));

    // Qt's own file dialog, the one shown where the desktop has none.
    QFileDialog dialog(nullptr, QStringLiteral("CSV-Datei öffnen..."));
    // A native dialog has no Qt labels to look up. The helper below returns an empty text for a
    // label it can't find, which then fails the comparison.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const auto label = [&dialog](const char* name) {
        const auto* shown = dialog.findChild<QLabel*>(QLatin1String(name));
        return shown ? shown->text() : QString();
    };
    QCOMPARE(label("lookInLabel"), QStringLiteral("Suchen in:"));
    QCOMPARE(label("fileNameLabel"), QStringLiteral("Datei&name:"));
    // Choosing folders changes the wording of the same label from file name to directory, so it is
    // checked in both modes.
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    QCOMPARE(label("fileNameLabel"), QStringLiteral("Verzeichnis:"));
}

void WindowDesktopTest::screenReaderHearsWhatEachValueIs()
{
    WindowUnderTest window;
    QWidget* chart = window.child("Chart");
    QCOMPARE(accessibleText(chart, QAccessible::Name), QStringLiteral("Waveform-Diagramm"));
    window->FormDropFiles({realWorldFile()});
    QCOMPARE(accessibleText(chart, QAccessible::Description),
             QStringLiteral("Waveform aus der Datei spinlab_WAVE1.CSV"));
    // Samples are 8 ms apart, so 1875 * 8 gives 15000. The delta reads the same, because after a
    // fresh load it is measured from 0.
    window->CrossHairDraw(1875); // x = 15000

    // The spoken name joins the caption, its unit and the value, since a number by itself would
    // not tell what it means. The voltage comes from the label, so this row checks the wording and
    // not the number.
    const std::vector<std::pair<const char*, QString>> values = {
        {"lblXValue", QStringLiteral("Zeit [ms]: 15000.00")},
        {"lblDeltaValue", QStringLiteral("X-Delta [ms]: 15000.00")},
        {"lblYValue", QStringLiteral("Spannung [mV]: ") + window.labelText("lblYValue")},
    };
    for (const auto& [name, heard] : values)
        QCOMPARE(accessibleText(window.child(name), QAccessible::Name), heard);
    // The head readouts are read as they are shown.
    for (const char* name : {"lblChannel", "lblPeak", "lblInterval", "lblTeiler"}) {
        QCOMPARE(accessibleText(window.child(name), QAccessible::Name), window.labelText(name));
        QCOMPARE(QAccessible::queryAccessibleInterface(window.child(name))->role(),
                 QAccessible::StaticText);
    }

    // Before a value is there, what it will show.
    WindowUnderTest empty;
    QCOMPARE(accessibleText(empty.child("lblXValue"), QAccessible::Name), QStringLiteral("Zeit"));
}

void WindowDesktopTest::panelsFitTheirTextsAtLargerFonts_data()
{
    QTest::addColumn<double>("pointSize");
    QTest::newRow("10 pt") << 10.0;
    QTest::newRow("11 pt") << 11.0;
    QTest::newRow("12 pt") << 12.0;
    QTest::newRow("14 pt") << 14.0;
}

// Fills the readouts and opens the copy panel, then checks in each panel that every text control
// lies within its room, is as large as its size hint and overlaps no other control.
void WindowDesktopTest::panelsFitTheirTextsAtLargerFonts()
{
    QFETCH(double, pointSize);
    // Set before the window is built, so the first layout already works with this font. It has to
    // outlive the window's use below, as the old font returns when it is destroyed.
    ApplicationFont font(pointSize);
    WindowUnderTest window;
    window->FormDropFiles({realWorldFile()});
    // The last sample has the largest time value: index 3999 at 8 ms gives 31992, and with it a
    // long text in the cursor box.
    window->CrossHairDraw(int(window->displayState().trace.size()) - 1);
    window->CrossHairAfterMouseUp(0);
    window->CrossHairDraw(int(window->displayState().trace.size()) - 1);
    window.action("mnCopy")->trigger();
    // The smallest window, where room is scarcest.
    window->resize(window->minimumSize());
    QCoreApplication::processEvents();

    for (const char* panel : {"TopGUI", "LeftGUI", "rgTeiler", "gbKursor", "gbCopy"}) {
        QWidget* parent = window.child(panel);
        const QRect room = roomIn(parent);
        const QList<QWidget*> controls = textControls(parent);
        // An empty list would let the loop pass without a single check, for example if the panel's
        // controls were hidden.
        QVERIFY2(!controls.isEmpty(), panel);
        for (QWidget* control : controls) {
            const QString where =
                QStringLiteral("%1 in %2: %3 of room %4")
                    .arg(control->objectName(), QLatin1String(panel))
                    .arg(QDebug::toString(control->geometry()), QDebug::toString(room));
            QVERIFY2(room.contains(control->geometry()), qPrintable(where));
            // The size hint is what the text needs in the current font; a smaller control would
            // cut it off even though it lies inside the panel.
            QVERIFY2(control->width() >= control->sizeHint().width(), qPrintable(where));
            QVERIFY2(control->height() >= control->sizeHint().height(), qPrintable(where));
            for (QWidget* other : controls) {
                if (other != control)
                    QVERIFY2(!control->geometry().intersects(other->geometry()),
                             qPrintable(where + QStringLiteral(" meets ") + other->objectName()));
            }
        }
    }
    // The group boxes stand below the readouts and inside the left panel.
    const QWidget* left = window.child("LeftGUI");
    QVERIFY(window.child("lblTeiler")->geometry().bottom() < window.child("rgTeiler")->y());
    QVERIFY(window.child("rgTeiler")->geometry().bottom() < window.child("gbKursor")->y());
    QVERIFY(left->rect().contains(window.child("gbKursor")->geometry()));
    QVERIFY(left->rect().contains(window.child("rgTeiler")->geometry()));
    QVERIFY(window.child("Pic")->rect().contains(window.child("gbCopy")->geometry()));
}

// The block limits the life of the larger font. Inside it the left panel must be wider than 200;
// after it the exact old geometry must be back, so growth can't add up over several font changes.
void WindowDesktopTest::fontChangeWhileOpenGrowsThePanels()
{
    WindowUnderTest window;
    window->FormDropFiles({realWorldFile()});
    QCOMPARE(window.child("LeftGUI")->width(), 200);
    {
        ApplicationFont font(12.0);
        // Delivers the font change to the widgets before they are measured.
        QCoreApplication::processEvents();
        QVERIFY(window.child("LeftGUI")->width() > 200);
        const QWidget* box = window.child("gbKursor");
        QVERIFY(roomIn(box).contains(window.child("lblYValue")->geometry()));
    }
    QCoreApplication::processEvents();
    QCOMPARE(window.child("LeftGUI")->width(), 200);
    QCOMPARE(window.child("gbKursor")->geometry(), QRect(10, 328, 182, 80));
}

// Hands the test over as a plain QObject, owned by the caller, since the class is not visible
// outside this file.
std::unique_ptr<QObject> makeWindowDesktopTest()
{
    return std::make_unique<WindowDesktopTest>();
}

#include "window_desktop_test.moc"
