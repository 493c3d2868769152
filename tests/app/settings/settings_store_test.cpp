// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt_test_runner.h"
#include "settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

// Sets the properties that a row expects to keep their start value.
using KeepStartValues = std::function<void(StoredSettings& expected, const StoredSettings& start)>;

// QTest keeps the cells of a data table by meta type, so a type must be declared here before
// addColumn and QFETCH can carry it. The macro has to stand outside any namespace, which is why
// both declarations come before the anonymous one.
Q_DECLARE_METATYPE(StoredSettings)
Q_DECLARE_METATYPE(KeepStartValues)

char* toString(const StoredSettings& v)
{
    // The enum value is the index into this array, so the order of the names must follow the
    // numeric order of WindowState. A new state needs a name here too, or the lookup reads past
    // the end.
    const char* states[] = {"Normal", "Minimized", "Maximized"};
    // The result is a heap array that QCOMPARE frees after printing it, so a pointer to a local
    // buffer must not be returned instead.
    return QTest::toString(
        QStringLiteral("{checked %1, dir '%2', text '%3', %4x%5, open '%6', save '%7', %8, "
                       "top %9, left %10, measure %11, spectrum %12, log axis %13}")
            .arg(v.cbCopyChecked)
            .arg(v.copyDirDirectory, v.copyDirText)
            .arg(v.width)
            .arg(v.height)
            .arg(v.openDialogInitialDir, v.saveDialogInitialDir,
                 QLatin1String(states[static_cast<int>(v.windowState)]))
            .arg(v.top)
            .arg(v.left)
            .arg(v.measureVisible)
            .arg(v.actSpectrumChecked)
            .arg(v.cbSpectrumLogChecked));
}

namespace {

// Every property away from the struct's defaults, so a property that is not read shows.
StoredSettings changedValues()
{
    // Several tests edit the written file by searching for these values as text. 977 and 611 must
    // therefore turn up once in the whole file, and the two copy texts differ so that swapping
    // them would show.
    StoredSettings values;
    values.cbCopyChecked = true;
    values.copyDirDirectory = QStringLiteral("/data/copies");
    values.copyDirText = QStringLiteral("/data/copies-typed");
    values.height = 611;
    values.openDialogInitialDir = QStringLiteral("/data/open");
    values.saveDialogInitialDir = QStringLiteral("/data/save");
    values.width = 977;
    values.windowState = StoredSettings::WindowState::Maximized;
    values.top = 33;
    values.left = 44;
    values.measureVisible = true;
    values.actSpectrumChecked = true;
    values.cbSpectrumLogChecked = true;
    return values;
}

// Start values of their own, so that "kept the start value" is not "got the defaults".
StoredSettings startValues()
{
    // The switches and the window state are left at the struct's defaults, which changedValues()
    // already avoids. The other properties differ from both sets, so a failed comparison tells
    // which source a value came from.
    StoredSettings values;
    values.copyDirDirectory = QStringLiteral("/start/dir");
    values.copyDirText = QStringLiteral("/start/text");
    values.height = 500;
    values.openDialogInitialDir = QStringLiteral("/start/open");
    values.saveDialogInitialDir = QStringLiteral("/start/save");
    values.width = 710;
    values.top = 1;
    values.left = 2;
    return values;
}

// Passed to the store as its folder check, it puts the settings file beside the program whatever
// the real rights of the folder are.
bool alwaysWritable(const QString&)
{
    return true;
}

// The opposite answer sends the store to its fallback folder, again without touching any rights.
bool neverWritable(const QString&)
{
    return false;
}

// A file that cannot be opened gives the same empty array as an empty file. Callers therefore
// write the file successfully first, or compare with content that is not empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check leaves this helper but not the calling test, which runs on with the failure
// recorded. The file is closed on return, so the bytes are on disk before a store reads them.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Makes every write beyond `bytes` fail with EFBIG: a full disk that stops root too.
class FileSizeLimit
{
public:
    // The limit counts for the whole process, including a test log that is redirected into a file.
    // Keep the object in a block around the one write that has to fail.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // By default SIGXFSZ ends the process. With the signal ignored the write call returns an
        // error instead, so this has to happen before the limit is lowered.
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_saved;
        // Lowering just the soft limit leaves the hard one in place, so a process without special
        // rights can raise it again in the destructor.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        // The limit goes back first and the handler second, so there is no moment with the low
        // limit and the deadly default signal together.
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedHandler);
    }
    // A copy would restore the limit when it goes out of scope, while the first object still
    // counts on it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_savedHandler)(int) = nullptr;
};

} // namespace

// Most tests follow one pattern: make a fresh folder, write a file through the store or by hand,
// read it back with startValues() as the fallback and compare the whole struct. Comparing
// everything shows the property under test and also that no other property was disturbed.
class SettingsStoreTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and is shared by all tests, so it serves for fallback
    // paths, while tests that need an empty folder make their own.
    QTemporaryDir m_dir;

    // The program is called viewer, so the settings file becomes viewer.xml in the given folder.
    // The fallback path is never created here; a store that used it by mistake would leave the
    // folder without its file.
    SettingsStore storeIn(const QString& folder) const
    {
        return SettingsStore(QDir(folder).filePath(QStringLiteral("viewer")),
                             m_dir.filePath(QStringLiteral("unused-fallback")), &alwaysWritable);
    }

private slots:
    // Runs once before the other tests. If it fails, QTest skips them all, so they can rely on
    // m_dir.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void roundTrip_data()
    {
        QTest::addColumn<StoredSettings>("values");
        QTest::newRow("every property changed") << changedValues();

        // An XML parser turns a raw tab or line break inside an attribute into a space, so these
        // characters survive only when written as character references. Leading and trailing
        // blanks must come back untrimmed.
        StoredSettings special = changedValues();
        special.copyDirDirectory = QStringLiteral("/Messungen/Übung & \"Test\" <1>");
        special.copyDirText = QStringLiteral("  leading and trailing blanks  ");
        special.openDialogInitialDir = QStringLiteral("/tab\there/new\nline/cr\rend");
        // U+1F50C lies outside the 16-bit range and takes two QChars in a QString, so the pair has
        // to be written and read as one character.
        special.saveDialogInitialDir = QString::fromUcs4(U"/Spannung \U0001F50C/\u00B5s");
        QTest::newRow("characters XML must escape") << special;

        // An empty text in the file is a value, not a missing property. Reading over "/start/dir"
        // must give the empty text.
        StoredSettings empty = changedValues();
        empty.copyDirDirectory.clear();
        empty.copyDirText.clear();
        empty.openDialogInitialDir.clear();
        empty.saveDialogInitialDir.clear();
        empty.cbCopyChecked = false;
        QTest::newRow("empty texts over non-empty start values") << empty;

        // A window on a screen to the left has negative coordinates, so top and left accept what
        // width and height refuse.
        StoredSettings normal = changedValues();
        normal.windowState = StoredSettings::WindowState::Normal;
        normal.top = -20;
        normal.left = -3000;
        QTest::newRow("normal window left of the first screen") << normal;

        StoredSettings minimized = changedValues();
        minimized.windowState = StoredSettings::WindowState::Minimized;
        QTest::newRow("minimized") << minimized;
    }

    void roundTrip()
    {
        QFETCH(StoredSettings, values);
        const QTemporaryDir folder;
        const SettingsStore store = storeIn(folder.path());
        QVERIFY(store.write(values));
        // The start values differ from the row's texts and sizes, so a property that was not
        // written or not read shows up as a start value.
        QCOMPARE(store.read(startValues()), values);
        // A second store replaces the first file as a whole.
        QVERIFY(store.write(startValues()));
        // The roles are swapped: the old values are now the fallback, so a property missing from
        // the second file would bring one of them back.
        QCOMPARE(store.read(values), startValues());
        // Hidden files are listed as well, so a temporary file left behind by the write would fail
        // the comparison.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("viewer.xml")});
    }

    // XML 1.0 has no way to write U+0001, not even as a character reference. The write must still
    // succeed, and the one property that cannot be stored falls back alone.
    void textXmlCannotHoldKeepsOnlyThatStartValue()
    {
        const QTemporaryDir folder;
        const SettingsStore store = storeIn(folder.path());
        StoredSettings values = changedValues();
        values.copyDirDirectory = QStringLiteral("/odd\x01name");
        QVERIFY(store.write(values));
        StoredSettings expected = values;
        expected.copyDirDirectory = startValues().copyDirDirectory;
        QCOMPARE(store.read(startValues()), expected);
    }

    // Reading before anything was written is the normal first start, not an error.
    void missingFileGivesStartValues()
    {
        const QTemporaryDir folder;
        QCOMPARE(storeIn(folder.path()).read(startValues()), startValues());
    }

    void damagedFileGivesStartValues_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A complete file whose sizes, 900 x 600, differ from the start values of 710 x 500. The
        // rows below derive their damage from it, so a value taken over before the damage was
        // noticed is visible.
        const QByteArray good = "<?xml version=\"1.0\"?><CONFIG><main Width=\"900\" Height=\"600\">"
                                "<cbCopy Checked=\"True\"/><CopyDir Directory=\"/x\" Text=\"/x\"/>"
                                "</main></CONFIG>";
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blanks only") << QByteArray(" \r\n\t");
        // The cut falls inside the CopyDir tag, after Width, Height and cbCopy could already be
        // read. Those must be dropped again: a broken file counts as a whole.
        QTest::newRow("truncated in an element") << good.left(good.indexOf("Text"));
        // Three bytes less leaves "</CONF" at the end. Every property is complete by then, yet the
        // file is still refused.
        QTest::newRow("truncated before the root ends") << good.left(good.size() - 3);
        // QByteArray::replace changes the array in place, so each such row works on a copy of the
        // shared text.
        QTest::newRow("wrong root") << QByteArray(good).replace("CONFIG", "SETTINGS");
        QTest::newRow("no window element") << QByteArray(good).replace("main", "other");
        QTest::newRow("not XML") << QByteArray("Width=900\nHeight=600\n");
        // The explicit length is needed because the content starts with a zero byte, where a plain
        // C string would end.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe<CONFIG>\x00", 10);
        // The first root is complete and readable. The error comes only after it, so the reader
        // has to go on to the end of the input before it accepts anything.
        QTest::newRow("two roots") << good + "<CONFIG/>";
        QTest::newRow("unclosed attribute") << QByteArray("<CONFIG><main Width=\"900/></CONFIG>");
        // 2 << 20 is 2097152 blanks between two elements. The XML stays well-formed, so size is
        // the one reason to refuse it.
        QTest::newRow("larger than any settings file")
            << QByteArray(good).replace("<cbCopy", QByteArray(2 << 20, ' ') + "<cbCopy");
    }

    void damagedFileGivesStartValues()
    {
        QFETCH(QByteArray, content);
        const QTemporaryDir folder;
        const SettingsStore store = storeIn(folder.path());
        writeAll(store.filePath(), content);
        QCOMPARE(store.read(startValues()), startValues());
        // And the next store repairs it.
        QVERIFY(store.write(changedValues()));
        QCOMPARE(store.read(startValues()), changedValues());
    }

    // Each row removes one property from a complete file; only that one keeps its start value.
    void missingPropertyKeepsStartValue_data()
    {
        // The removed text must match the writer's output to the letter, including quotes and the
        // spelling of True. A change of the file format therefore has to be followed here.
        QTest::addColumn<QByteArray>("removed");
        QTest::addColumn<KeepStartValues>("keep");
        using Keep = KeepStartValues;
        QTest::newRow("cbCopy.Checked")
            << QByteArray(R"(<cbCopy Checked="True"/>)")
            << Keep([](auto& v, auto& s) { v.cbCopyChecked = s.cbCopyChecked; });
        QTest::newRow("CopyDir.Directory")
            << QByteArray(R"(Directory="/data/copies")")
            << Keep([](auto& v, auto& s) { v.copyDirDirectory = s.copyDirDirectory; });
        QTest::newRow("CopyDir.Text")
            << QByteArray(R"(Text="/data/copies-typed")")
            << Keep([](auto& v, auto& s) { v.copyDirText = s.copyDirText; });
        QTest::newRow("Height") << QByteArray(R"(Height="611")")
                                << Keep([](auto& v, auto& s) { v.height = s.height; });
        // Both dialogs use the attribute name InitialDir, so the folder in the value is what tells
        // the two apart.
        QTest::newRow("OpenDialog.InitialDir")
            << QByteArray(R"(InitialDir="/data/open")")
            << Keep([](auto& v, auto& s) { v.openDialogInitialDir = s.openDialogInitialDir; });
        QTest::newRow("SaveDialog.InitialDir")
            << QByteArray(R"(InitialDir="/data/save")")
            << Keep([](auto& v, auto& s) { v.saveDialogInitialDir = s.saveDialogInitialDir; });
        QTest::newRow("Width") << QByteArray(R"(Width="977")")
                               << Keep([](auto& v, auto& s) { v.width = s.width; });
        QTest::newRow("WindowState")
            << QByteArray(R"(WindowState="wsMaximized")")
            << Keep([](auto& v, auto& s) { v.windowState = s.windowState; });
        QTest::newRow("Top") << QByteArray(R"(Top="33")")
                             << Keep([](auto& v, auto& s) { v.top = s.top; });
        QTest::newRow("Left") << QByteArray(R"(Left="44")")
                              << Keep([](auto& v, auto& s) { v.left = s.left; });
        QTest::newRow("dockMeasure.Visible")
            << QByteArray(R"(<dockMeasure Visible="True"/>)")
            << Keep([](auto& v, auto& s) { v.measureVisible = s.measureVisible; });
        QTest::newRow("actSpectrum.Checked")
            << QByteArray(R"(<actSpectrum Checked="True"/>)")
            << Keep([](auto& v, auto& s) { v.actSpectrumChecked = s.actSpectrumChecked; });
        QTest::newRow("cbSpectrumLog.Checked")
            << QByteArray(R"(<cbSpectrumLog Checked="True"/>)")
            << Keep([](auto& v, auto& s) { v.cbSpectrumLogChecked = s.cbSpectrumLogChecked; });
        // Taking away an element costs both of its properties, and still nothing outside it.
        QTest::newRow("whole CopyDir element")
            << QByteArray(R"(<CopyDir Directory="/data/copies" Text="/data/copies-typed"/>)")
            << Keep([](auto& v, auto& s) {
                   v.copyDirDirectory = s.copyDirDirectory;
                   v.copyDirText = s.copyDirText;
               });
    }

    void missingPropertyKeepsStartValue()
    {
        QFETCH(QByteArray, removed);
        QFETCH(KeepStartValues, keep);
        const QTemporaryDir folder;
        const SettingsStore store = storeIn(folder.path());
        QVERIFY(store.write(changedValues()));
        QByteArray content = readAll(store.filePath());
        // Guards the test itself: with no match the edit would change nothing, and with two it
        // would remove more than the row means to.
        QCOMPARE(content.count(removed), 1);
        writeAll(store.filePath(), content.replace(removed, ""));

        StoredSettings expected = changedValues();
        // The row's function copies its property from the start values into the expected struct,
        // so everything else must still equal changedValues().
        keep(expected, startValues());
        QCOMPARE(store.read(startValues()), expected);
    }

    // A value that does not make sense is treated as missing; the rest of the file counts.
    void unusableValueKeepsStartValue_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<KeepStartValues>("keep");
        using Keep = KeepStartValues;
        const Keep width = [](auto& v, auto& s) { v.width = s.width; };
        const Keep height = [](auto& v, auto& s) { v.height = s.height; };
        QTest::newRow("non-numeric width") << QByteArray("977") << QByteArray("wide") << width;
        QTest::newRow("decimal width") << QByteArray("977") << QByteArray("977.5") << width;
        // The quotes belong to the search text, so the attribute stays in the file with an empty
        // value. That is a different case from a missing attribute.
        QTest::newRow("empty width") << QByteArray("\"977\"") << QByteArray("\"\"") << width;
        QTest::newRow("zero height") << QByteArray("611") << QByteArray("0") << height;
        QTest::newRow("negative height") << QByteArray("611") << QByteArray("-611") << height;
        // This number fits into an int, so a successful conversion is not enough; the reader needs
        // an upper bound as well.
        QTest::newRow("height beyond any screen")
            << QByteArray("611") << QByteArray("99999999") << height;
        // 4294967907 is 2^32 + 611. Cut to 32 bits it would become 611, exactly the written
        // height, so a reader that wraps would give 611 where the start value 500 is expected.
        QTest::newRow("height beyond int")
            << QByteArray("611") << QByteArray("4294967907") << height;
        QTest::newRow("unknown window state")
            << QByteArray("wsMaximized") << QByteArray("wsFullScreen")
            << Keep([](auto& v, auto& s) { v.windowState = s.windowState; });
        // Several elements carry Checked="True", so the element name is needed to hit a single
        // place.
        QTest::newRow("switch neither true nor false")
            << QByteArray(R"(<cbCopy Checked="True")") << QByteArray(R"(<cbCopy Checked="yes")")
            << Keep([](auto& v, auto& s) { v.cbCopyChecked = s.cbCopyChecked; });
    }

    void unusableValueKeepsStartValue()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(KeepStartValues, keep);
        const QTemporaryDir folder;
        const SettingsStore store = storeIn(folder.path());
        QVERIFY(store.write(changedValues()));
        QByteArray content = readAll(store.filePath());
        // The bare digits must occur in one place only, or the edit would also change another
        // property.
        QCOMPARE(content.count(from), 1);
        writeAll(store.filePath(), content.replace(from, to));

        StoredSettings expected = changedValues();
        keep(expected, startValues());
        QCOMPARE(store.read(startValues()), expected);
    }

    void unknownContentIsIgnored()
    {
        const QTemporaryDir folder;
        const SettingsStore store = storeIn(folder.path());
        // The window element inside "other" must not be taken for the real one, or the width would
        // be 1. Unknown attributes, nested elements, text and processing instructions are stepped
        // over without losing what follows them, such as OpenDialog.
        writeAll(store.filePath(),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<!-- written by a later version -->\n"
                 "<CONFIG version=\"2\">\n"
                 "  <other><main Width=\"1\"/></other>\n"
                 "  <main Width=\"977\" Colour=\"red\" Height=\"611\">\n"
                 "    <Chart Zoom=\"3\"><Axis Min=\"0\"/></Chart>\n"
                 "    <cbCopy Checked=\"True\" Tristate=\"False\">text inside</cbCopy>\n"
                 "    <?ignored instruction?>\n"
                 "    <OpenDialog InitialDir=\"/o\"/>\n"
                 "  </main>\n"
                 "  <trailer/>\n"
                 "</CONFIG>\n");
        // The file holds four known properties; all others must keep their start values.
        StoredSettings expected = startValues();
        expected.width = 977;
        expected.height = 611;
        expected.cbCopyChecked = true;
        expected.openDialogInitialDir = QStringLiteral("/o");
        QCOMPARE(store.read(startValues()), expected);
    }

    void pathRule_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("settings");
        QTest::newRow("no extension") << "somewhere/viewer"
                                      << "somewhere/viewer.xml";
        QTest::newRow("exe") << "viewer.exe"
                             << "viewer.xml";
        // Only the part after the last dot of the name is replaced, so my.viewer.exe gives
        // my.viewer.xml and not my.xml.
        QTest::newRow("only the last extension") << "tools/my.viewer.exe"
                                                 << "tools/my.viewer.xml";
        // Searching the whole path for the last dot would cut inside the folder name and give
        // opt/wavilo.xml.
        QTest::newRow("dot in a folder name") << "opt/wavilo.d/wavilo"
                                              << "opt/wavilo.d/wavilo.xml";
        QTest::newRow("absolute") << "/opt/wavilo/wavilo"
                                  << "/opt/wavilo/wavilo.xml";
    }

    void pathRule()
    {
        QFETCH(QString, program);
        QFETCH(QString, settings);
        const SettingsStore store(program, QStringLiteral("/fallback"), &alwaysWritable);
        // The store resolves a relative program path against the current folder, so the expected
        // path is made absolute the same way.
        QCOMPARE(store.filePath(), QDir::cleanPath(QDir::current().absoluteFilePath(settings)));
        QCOMPARE(SettingsStore::fileNameFor(program), QFileInfo(settings).fileName());
    }

    void folderCheckSeesTheProgramFolder()
    {
        // Declared before the store because the lambda holds a reference to it.
        QString asked;
        const SettingsStore store(QStringLiteral("/opt/tools/viewer.exe"), QStringLiteral("/cfg"),
                                  [&asked](const QString& folder) {
                                      asked = folder;
                                      return false;
                                  });
        // Checked before any other call on the store, so the question must already have been asked
        // during construction, and with the folder alone, without the program name.
        QCOMPARE(asked, QStringLiteral("/opt/tools"));
        QCOMPARE(store.filePath(), QStringLiteral("/cfg/viewer.xml"));
    }

    void applicationStoreFollowsTheProgram()
    {
        const QString folder = QCoreApplication::applicationDirPath();
        const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() +
                             QStringLiteral(".xml");
        // The answer depends on where the test binary lies, so both outcomes are computed. The
        // file name is the same in either folder.
        const QString expected =
            SettingsStore::isPortableFolder(folder)
                ? QDir(folder).filePath(name)
                : QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                      .filePath(name);
        QCOMPARE(SettingsStore::forApplication().filePath(), expected);
    }

    void unwritableProgramFolderUsesFallbackForReadAndWrite()
    {
        const QTemporaryDir programFolder;
        const QString program = QDir(programFolder.path()).filePath(QStringLiteral("viewer"));
        // A file beside the program must not be read when the fallback is in use.
        {
            // Leaves a valid file with width 977 beside the program, as bait for the store that
            // has to use the fallback.
            const SettingsStore beside(program, QString(), &alwaysWritable);
            QVERIFY(beside.write(changedValues()));
        }
        // None of these folders exists yet, so a successful write below shows that the store
        // creates the whole chain.
        const QString fallback = m_dir.filePath(QStringLiteral("config/not/yet/there"));
        const SettingsStore store(program, fallback, &neverWritable);
        QCOMPARE(store.filePath(), QDir(fallback).filePath(QStringLiteral("viewer.xml")));
        QCOMPARE(store.read(startValues()), startValues());

        StoredSettings values = changedValues();
        // 1234 differs from the 977 in the file beside the program and from the start value 710,
        // so the width read back tells which file was used.
        values.width = 1234;
        QVERIFY(store.write(values));
        QVERIFY(QFile::exists(store.filePath()));
        QCOMPARE(store.read(startValues()), values);
        // A second object with the same arguments has to find the values on disk, which rules out
        // that the first one merely remembered them.
        QCOMPARE(SettingsStore(program, fallback, &neverWritable).read(startValues()), values);
    }

    void portableFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("portable");
        QTest::newRow("temporary folder") << m_dir.path() << true;
        // The system folders are expected to be refused for root as well, who may write there.
        // Write access alone therefore cannot decide.
        QTest::newRow("installed program") << QStringLiteral("/usr/bin") << false;
        QTest::newRow("locally installed program") << QStringLiteral("/usr/local/bin") << false;
        QTest::newRow("missing folder") << m_dir.filePath(QStringLiteral("missing")) << false;
    }

    void portableFolder()
    {
        QFETCH(QString, folder);
        QFETCH(bool, portable);
        QCOMPARE(SettingsStore::isPortableFolder(folder), portable);
    }

    void readOnlyFolderIsNotPortable()
    {
        const QTemporaryDir folder;
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        // The answer is kept in a variable so that the rights can be put back before QCOMPARE,
        // which leaves the function when it fails.
        const bool portable = SettingsStore::isPortableFolder(folder.path());
        QFile::setPermissions(folder.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Root writes into it all the same, so for root it stays a place for the settings.
        QCOMPARE(portable, geteuid() == 0);
    }

    void failedWriteLeavesExistingFileIntact()
    {
        const QTemporaryDir folder;
        const SettingsStore store = storeIn(folder.path());
        QVERIFY(store.write(changedValues()));
        const QByteArray before = readAll(store.filePath());
        {
            // The settings file is longer than 16 bytes, so the write breaks off part way. The
            // block ends before the checks, so that they run under the normal limit.
            const FileSizeLimit full(16);
            QVERIFY(!store.write(startValues()));
        }
        // Compared byte by byte: a store that wrote straight into the existing file would have cut
        // it down before it failed.
        QCOMPARE(readAll(store.filePath()), before);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("viewer.xml")});
        QCOMPARE(store.read(startValues()), changedValues());
    }

    void writeIntoImpossibleFolderFails()
    {
        const QTemporaryDir folder;
        // A plain file stands where the program folder should be. No user can create a folder or
        // file below it, so this fails for root too, unlike a folder without write rights.
        const QString blocker = QDir(folder.path()).filePath(QStringLiteral("a-file"));
        writeAll(blocker, "not a folder");
        const SettingsStore store(QDir(blocker).filePath(QStringLiteral("viewer")), QString(),
                                  &alwaysWritable);
        QVERIFY(!store.write(changedValues()));
        QCOMPARE(readAll(blocker), QByteArray("not a folder"));
        // The path cannot be read either, and that counts as a missing file.
        QCOMPARE(store.read(startValues()), startValues());
    }
};

// The class is handed over as a name and a factory, so the test object and its temporary folder do
// not exist before the factory is called.
int main(int argc, char** argv)
{
    return runQtTestClasses(
        argc, argv, {{"SettingsStoreTest", [] { return std::make_unique<SettingsStoreTest>(); }}});
}

#include "settings_store_test.moc"
