// SPDX-License-Identifier: GPL-3.0-or-later
// The stored settings and the information menu on the real window, offscreen.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

#include "build_config.h"
#include "dialog_seam.h"
#include "qt_test_runner.h"
#include "directory_edit.h"
#include "texts.h"
#include "wavilo_main.h"

namespace {

// Takes the place of the real dialogs, so no box can open and block an offscreen run. Messages,
// information boxes and addresses are appended in call order, and the tests check both their
// content and that none came unasked. The pickers answer with an empty string and leave no record.
class RecordingDialogs final : public DialogSeam
{
public:
    QString openFileName(const QString&, const QString&, const QString&, int) override
    {
        return {};
    }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(const QString&, const QString&) override { return {}; }
    void showError(const QString& message) override { errors << message; }
    void showInformation(const QString& title, const QString& text) override
    {
        informationTitles << title;
        informationTexts << text;
    }
    void openUrl(const QUrl& url) override { urls << url; }

    QStringList errors;
    QStringList informationTitles;
    QStringList informationTexts;
    QList<QUrl> urls;
};

// Keeps the settings file beside the program path of the test, whatever the rights of the
// temporary folder.
bool alwaysWritable(const QString&)
{
    return true;
}

// The texts and build settings are plain char strings; decoding them as UTF-8 keeps umlauts
// intact.
QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// A failed check ends this helper only; the calling test goes on with the failure recorded.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The size hint is used because it does not depend on the menu bar having been laid out, so it
// also serves for a window that was just created.
int menuHeight(const Tmain& window)
{
    return window.menuBar()->sizeHint().height();
}

// Sizes are compared without the menu bar, whose height depends on font and style. A test that
// resizes has to add menuHeight() first, so that 733 x 505 comes back as 733 x 505.
QSize innerSize(const QSize& windowSize, const Tmain& window)
{
    return {windowSize.width(), windowSize.height() - menuHeight(window)};
}

// Icons cannot be compared by content, so both sides are drawn at the same size and brought to the
// same pixel format, after which QCOMPARE compares the pixels.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// How the window stands at the moment the first run closes it.
enum class Ending
{
    Normal,
    Maximized,
    Minimized,
};

} // namespace

// Needed for the Ending column of the data table, and placed after the anonymous namespace because
// the macro works only at global scope.
Q_DECLARE_METATYPE(Ending)

class SettingsWindowTest : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init() can replace it: the old folder is deleted together with the
    // settings file in it.
    std::unique_ptr<QTemporaryDir> m_programFolder;
    // The windows keep a pointer to this object, so it must outlive them. Each test holds its
    // windows in local variables, which end before init() assigns a new value in place.
    RecordingDialogs m_dialogs;

    // Each call makes a new store for the same path, so two windows of one test share nothing but
    // the file on disk.
    SettingsStore store() const
    {
        return SettingsStore(m_programFolder->filePath(QStringLiteral("wavilo")),
                             m_programFolder->filePath(QStringLiteral("config")), &alwaysWritable);
    }

    // Must name the file that store() arrives at by its path rule, since some tests write that
    // file by hand before the window starts.
    QString settingsFile() const { return m_programFolder->filePath(QStringLiteral("wavilo.xml")); }

    // A window as main() makes one: created, settings restored, then shown.
    std::unique_ptr<Tmain> startWindow(bool show = true)
    {
        // The order matters: the store has to be set before the settings can be restored, and
        // restoring before show() means the window appears with its final size and state.
        auto window = std::make_unique<Tmain>(QString(), &m_dialogs);
        window->setSettingsStore(store());
        window->restoreSettings();
        if (show) {
            window->show();
            // A window that does not appear in time gives a null pointer. Callers have to check
            // the result before they use it.
            if (!QTest::qWaitForWindowExposed(window.get()))
                return nullptr;
        }
        return window;
    }

    // The lookups go by object name and give null if no such child exists, so renaming a widget or
    // action in the window breaks these tests.
    static QCheckBox* copySwitch(const Tmain& window)
    {
        return window.findChild<QCheckBox*>(QStringLiteral("cbCopy"));
    }
    static DirectoryEdit* copyFolder(const Tmain& window)
    {
        return window.findChild<DirectoryEdit*>(QStringLiteral("CopyDir"));
    }
    static QAction* action(const Tmain& window, const char* name)
    {
        return window.findChild<QAction*>(QLatin1String(name));
    }

    // Describes a window without usable settings. It is called after a missing file as well as
    // after a damaged one, so both must look the same to the user.
    void checkStartValues(const Tmain& window)
    {
        QCOMPARE(innerSize(window.size(), window), QSize(702, 490));
        QVERIFY(!window.isMaximized());
        QVERIFY(!window.isMinimized());
        QVERIFY(!copySwitch(window)->isChecked());
        QCOMPARE(copyFolder(window)->text(), QString());
        // The display state holds its own copy of switch and folder, so it is checked separately
        // from the widgets.
        QVERIFY(!window.displayState().copySwitch);
        QCOMPARE(window.displayState().copyFolder, std::string());
        QCOMPARE(window.OpenDialog.initialDir, QString());
        QCOMPARE(window.SaveDialog.initialDir, QString());
    }

private slots:
    // QTest calls this before every test function and every data row, so each starts without a
    // settings file and with empty records.
    void init()
    {
        m_programFolder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_programFolder->isValid());
        m_dialogs = RecordingDialogs();
    }

    void roundTripAcrossTwoRuns_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<bool>("restoredMaximized");
        QTest::newRow("normal") << Ending::Normal << false;
        QTest::newRow("maximized") << Ending::Maximized << true;
        // The minimized state itself is not brought back; the window returns at its normal size,
        // where the user can see it.
        QTest::newRow("minimized comes back normal") << Ending::Minimized << false;
    }

    void roundTripAcrossTwoRuns()
    {
        QFETCH(Ending, ending);
        QFETCH(bool, restoredMaximized);
        // Within the offscreen screen of 800 x 600, so that nothing is bounded.
        const QSize normalInner(733, 505);
        const QString folder = QStringLiteral("/Messungen/Kopien für Übung");
        {
            auto first = startWindow();
            QVERIFY(first);
            checkStartValues(*first);
            // resize() sets the size of the whole window, hence the menu bar is added to the
            // wanted inner size.
            first->resize(normalInner.width(), normalInner.height() + menuHeight(*first));
            // A real click instead of setChecked() also covers the way from the mouse to the
            // switch.
            QTest::mouseClick(copySwitch(*first), Qt::LeftButton);
            copyFolder(*first)->lineEdit()->setText(folder);
            first->OpenDialog.initialDir = QStringLiteral("/data/open");
            first->SaveDialog.initialDir = QStringLiteral("/data/save");
            // The state changes after the resize, so the stored size has to be the earlier normal
            // one and not the size of the screen.
            if (ending == Ending::Maximized) {
                first->showMaximized();
                QTRY_VERIFY(first->isMaximized());
                // The state flag comes at once, the screen-sized geometry later.
                QTRY_VERIFY(innerSize(first->size(), *first) != normalInner);
            } else if (ending == Ending::Minimized) {
                first->showMinimized();
                QTRY_VERIFY(first->isMinimized());
            }
            // The end of the block destroys the first window, so the second one can know the
            // values from the file alone.
            QVERIFY(first->close());
        }
        QVERIFY(QFile::exists(settingsFile()));

        auto second = startWindow();
        QVERIFY(second);
        QCOMPARE(second->isMaximized(), restoredMaximized);
        QVERIFY(!second->isMinimized());
        QVERIFY(copySwitch(*second)->isChecked());
        QCOMPARE(copyFolder(*second)->text(), folder);
        QVERIFY(second->displayState().copySwitch);
        // The folder is a std::string here and is decoded as UTF-8, so the umlauts in the path
        // check the encoding as well.
        QCOMPARE(QString::fromStdString(second->displayState().copyFolder), folder);
        QCOMPARE(second->OpenDialog.initialDir, QStringLiteral("/data/open"));
        QCOMPARE(second->SaveDialog.initialDir, QStringLiteral("/data/save"));
        // Leaving the maximized state must bring back 733 x 505, which shows that the normal size
        // was stored beside the state.
        if (restoredMaximized) {
            second->showNormal();
            QTRY_VERIFY(!second->isMaximized());
        }
        // The new size can arrive some events later, so the comparison is repeated until it holds
        // or times out.
        QTRY_COMPARE(innerSize(second->size(), *second), normalInner);
        QVERIFY(m_dialogs.errors.isEmpty());
    }

    void firstRunKeepsStartValuesAndWritesTheFile()
    {
        QVERIFY(!QFile::exists(settingsFile()));
        {
            auto window = startWindow();
            QVERIFY(window);
            checkStartValues(*window);
            QVERIFY(window->close());
        }
        // The file is written even though the user changed nothing. Reading it back must give the
        // same start values, so writing and restoring may not shift the size by the menu bar.
        QVERIFY(QFile::exists(settingsFile()));
        auto again = startWindow();
        QVERIFY(again);
        checkStartValues(*again);
    }

    void damagedFileKeepsStartValuesWithoutErrorBox_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << QByteArray("<?xml version=\"1.0\"?><CONFIG><main Width=\"7");
        QTest::newRow("wrong root") << QByteArray("<settings><main Width=\"900\"/></settings>");
        // This file is well-formed and has the right root, so the fallback works here for each
        // value and not for the file as a whole.
        QTest::newRow("non-numeric width")
            << QByteArray("<CONFIG><main Width=\"wide\" Height=\"high\"/></CONFIG>");
    }

    void damagedFileKeepsStartValuesWithoutErrorBox()
    {
        QFETCH(QByteArray, content);
        {
            // The block closes the file, so its content is on disk before the window reads it.
            QFile file(settingsFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        auto window = startWindow();
        QVERIFY(window);
        checkStartValues(*window);
        // Damaged settings are passed over in silence; neither an error nor an information box may
        // appear.
        QVERIFY(m_dialogs.errors.isEmpty());
        QVERIFY(m_dialogs.informationTexts.isEmpty());
    }

    void windowDestroyedWithoutClosingStores()
    {
        {
            // The window is neither shown nor closed, so the destructor is the one occasion left
            // to store the switch.
            auto window = startWindow(false);
            QVERIFY(window);
            copySwitch(*window)->setChecked(true);
        }
        auto again = startWindow(false);
        QVERIFY(again);
        QVERIFY(copySwitch(*again)->isChecked());
    }

    void sizeLargerThanTheScreenIsBounded()
    {
        {
            QFile file(settingsFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Both numbers are valid integers far beyond the offscreen screen.
            file.write("<CONFIG><main Width=\"30000\" Height=\"20000\"/></CONFIG>");
        }
        auto window = startWindow();
        QVERIFY(window);
        // The limit is taken from the screen the window is on, so the test does not depend on a
        // fixed screen size. It asks for at most that size, not for an exact one.
        const QRect available = window->screen()->availableGeometry();
        QVERIFY2(window->width() <= available.width(),
                 qPrintable(QString::number(window->width())));
        QVERIFY2(window->height() <= available.height(),
                 qPrintable(QString::number(window->height())));
    }

    void storedSwitchShowsCopyOnIconFromTheStart()
    {
        {
            auto first = startWindow();
            QVERIFY(first);
            copySwitch(*first)->setChecked(true);
            QVERIFY(first->close());
        }
        auto second = startWindow();
        QVERIFY(second);
        // The window is made active first, so the icon is compared while the window is in ordinary
        // use.
        second->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(second.get()));
        QAction* mnCopy = action(*second, "mnCopy");
        QVERIFY(mnCopy);
        // The second window was not clicked, so the icon must follow from the restored switch
        // alone. The comparison is repeated because the update may need some passes of the event
        // loop.
        QTRY_COMPARE(iconImage(mnCopy->icon()),
                     iconImage(QIcon(QStringLiteral(":/icons/10-copy-on.svg"))));
    }

    void aboutBoxHasFiveLines()
    {
        auto window = startWindow();
        QVERIFY(window);
        action(*window, "actAbout")->trigger();
        QCOMPARE(m_dialogs.informationTexts.size(), 1);
        QCOMPARE(m_dialogs.informationTitles.first(), utf8(texts::captitle));
        const QString text = m_dialogs.informationTexts.first();
        // Every line break is CR LF.
        QCOMPARE(text.count(QLatin1Char('\n')), text.count(QStringLiteral("\r\n")));
        // split() keeps empty parts, so the blank second line counts, and comparing the lists also
        // fixes their number at five.
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        const QStringList expected = {
            QStringLiteral("Auswerten gespeicherter Anzeigen vom Owon HDS242"),
            QString(),
            utf8(buildconfig::author),
            utf8(buildconfig::homepage),
            utf8(buildconfig::contact),
        };
        QCOMPARE(lines, expected);
        // Without this check an empty build setting would pass above, since both sides would then
        // be empty.
        QVERIFY(!utf8(buildconfig::author).isEmpty());
        QVERIFY(utf8(buildconfig::contact).contains(QLatin1Char('@')));
        QVERIFY(m_dialogs.urls.isEmpty());
    }

    void manualIsLookedForBesideTheProgramThenInTheDocumentation_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("expected");
        // The manual is looked for around the running test binary, not in the temporary folder
        // that holds the settings.
        const QDir program(QCoreApplication::applicationDirPath());
        const QString besidePath = program.filePath(QStringLiteral("HDS242_Manual_de.PDF"));
        // Any ".." parts are folded away, so that the address compares equal as text.
        const QString installedPath = QDir::cleanPath(program.filePath(
            utf8(buildconfig::docFromProgram) + QStringLiteral("/HDS242_Manual_de.PDF")));
        // With no manual anywhere the path beside the program is still opened, so the user gets an
        // address in every case.
        QTest::newRow("nowhere: beside") << false << false << besidePath;
        QTest::newRow("installed only") << false << true << installedPath;
        QTest::newRow("both: beside wins") << true << true << besidePath;
    }

    void manualIsLookedForBesideTheProgramThenInTheDocumentation()
    {
        QFETCH(bool, beside);
        QFETCH(bool, installed);
        QFETCH(QString, expected);
        const QDir program(QCoreApplication::applicationDirPath());
        const QString docFolder =
            QDir::cleanPath(program.filePath(utf8(buildconfig::docFromProgram)));
        // An empty entry stands for a file that this row does not create.
        const QStringList made = {
            beside ? program.filePath(QStringLiteral("HDS242_Manual_de.PDF")) : QString(),
            installed ? docFolder + QStringLiteral("/HDS242_Manual_de.PDF") : QString()};
        QVERIFY(QDir().mkpath(docFolder));
        for (const QString& file : made) {
            if (!file.isEmpty())
                writeAll(file, "%PDF-1.4");
        }
        auto window = startWindow();
        QVERIFY(window);
        action(*window, "actManual")->trigger();
        // The files are removed before the comparison, because a failed QCOMPARE leaves the
        // function. A manual left behind would change the outcome of later rows and of
        // addressActions().
        for (const QString& file : made)
            QFile::remove(file);
        QCOMPARE(m_dialogs.urls, QList<QUrl>{QUrl::fromLocalFile(expected)});
    }

    void addressActions_data()
    {
        QTest::addColumn<QString>("actionName");
        QTest::addColumn<QUrl>("url");
        const QString homepage = utf8(buildconfig::homepage);
        // This expects the path beside the program, which holds as long as no manual lies in the
        // documentation folder alone.
        QTest::newRow("actManual") << "actManual"
                                   << QUrl::fromLocalFile(QCoreApplication::applicationDirPath() +
                                                          QStringLiteral("/HDS242_Manual_de.PDF"));
        QTest::newRow("actDownload")
            << "actDownload" << QUrl(homepage + QStringLiteral("/downloads/wavilo.zip"));
        QTest::newRow("actHomepage") << "actHomepage" << QUrl(homepage);
    }

    void addressActions()
    {
        QFETCH(QString, actionName);
        QFETCH(QUrl, url);
        auto window = startWindow();
        QVERIFY(window);
        QAction* act = window->findChild<QAction*>(actionName);
        QVERIFY(act);
        act->trigger();
        // Comparing the whole list also shows that one trigger opens exactly one address.
        QCOMPARE(m_dialogs.urls, QList<QUrl>{url});
        QVERIFY(url.isValid());
        // Catches a homepage setting that ends in a slash, which would give a double slash in the
        // download address.
        QVERIFY(!url.toString().contains(QStringLiteral("//downloads")));
        QVERIFY(m_dialogs.informationTexts.isEmpty());
        QVERIFY(m_dialogs.errors.isEmpty());
    }
};

// As the window tests need a fresh start, the test object is made by a factory and not before the
// runner asks for it.
int main(int argc, char** argv)
{
    return runQtTestClasses(
        argc, argv, {{"SettingsWindowTest", [] { return std::make_unique<SettingsWindowTest>(); }}});
}

#include "settings_window_test.moc"
