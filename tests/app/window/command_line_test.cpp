// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's command line: what ParseCommandLine makes of it, and the real program's
// answers to --help and --version, which must come without a window and without a display.
#include <QProcess>
#include <QTest>

#include <memory>

#include "build_config.h"
#include "command_line.h"

// Runs the parser in-process on tables of arguments and starts the built viewer as a child process
// for the answers a user sees. Qt Test calls each slot whose name ends in _data first and then
// runs its partner once per row, so a new case is usually just a new row. The parser tests look at
// the fields of the returned CommandLine; the program tests look at exit code and output streams.
// The tests share no members, so their order does not matter.
class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("informs");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("warns");
        // Puts the program name in front, since the parser expects it as the first argument:
        // {"a.CSV"} becomes {"wavilo", "a.CSV"}. The three flags default to false, so a row states
        // only what departs from a plain, silent start.
        const auto row = [](const char* name, QStringList arguments, const char* file,
                            bool informs = false, bool fails = false, bool warns = false) {
            QTest::newRow(name) << (QStringList{"wavilo"} + arguments) << QString::fromUtf8(file)
                                << informs << fails << warns;
        };
        row("nothing", {}, "");
        row("a file", {"/d/a.CSV"}, "/d/a.CSV");
        row("file trimmed", {" \t/d/a.CSV\r\n"}, "/d/a.CSV");
        row("a second file, no warning", {"a.CSV", "b.CSV"}, "a.CSV");
        // One file too many is no error: the first is still opened and only the warning is set.
        row("a third file ignored with a warning", {"a.CSV", "b.CSV", "c.CSV"}, "a.CSV", false,
            false, true);
        // A request for information leaves the file empty even when one is given, as "-h a.CSV"
        // shows.
        row("help", {"--help"}, "", true);
        row("short help", {"-h", "a.CSV"}, "", true);
        row("version", {"--version"}, "", true);
        row("short version", {"-v"}, "", true);
        // The parser sees Qt's own options with their values, and they must not count as unknown:
        // fails stays false here.
        row("help among Qt's options", {"-platform", "offscreen", "-stylesheet", "x.qss", "-h"}, "",
            true);
        row("a name that starts with a dash", {"--", "-a.CSV"}, "-a.CSV");
        row("help after the double dash is a name", {"--", "--help"}, "--help");
        row("unknown option", {"--frobnicate"}, "", false, true);
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        const CommandLine line = ParseCommandLine(arguments);
        // QTEST compares with the column of the given name. The messages are only tested for being
        // there, so their wording can change without touching the table.
        QTEST(line.file, "file");
        QTEST(!line.information.isEmpty(), "informs");
        QTEST(!line.error.isEmpty(), "fails");
        QTEST(!line.warning.isEmpty(), "warns");
    }

    void secondFileIsTheSecondTrace_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("second");
        QTest::newRow("none") << QStringList{"wavilo", "a.CSV"} << "";
        QTest::newRow("two") << QStringList{"wavilo", "a.CSV", "b.CSV"} << "b.CSV";
        QTest::newRow("trimmed") << QStringList{"wavilo", "a.CSV", " b.CSV\n"} << "b.CSV";
        QTest::newRow("after the double dash")
            << QStringList{"wavilo", "--", "-a.CSV", "-b.CSV"} << "-b.CSV";
        // Help drops the second file as well as the first, wherever it stands among the arguments.
        QTest::newRow("help wins") << QStringList{"wavilo", "a.CSV", "b.CSV", "-h"} << "";
    }

    void secondFileIsTheSecondTrace()
    {
        QFETCH(QStringList, arguments);
        QTEST(ParseCommandLine(arguments).secondFile, "second");
    }

    void thirdFileWarningNamesTheOpenedOnes()
    {
        const CommandLine line = ParseCommandLine({"wavilo", "a.CSV", "b.CSV", "c.CSV"});
        QCOMPARE(
            line.warning,
            QStringLiteral("wavilo: nur die ersten zwei Dateien werden geöffnet: a.CSV, b.CSV\n"));
    }

    void programAnswersWithoutADisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expectedStart");
        QTest::newRow("-h") << "-h"
                            << "Aufruf: wavilo";
        QTest::newRow("--help") << "--help"
                                << "Aufruf: wavilo";
        // A version answer is expected from its first character to the line end, while the help
        // rows fix only the beginning of a longer text. The number comes from the build, so a new
        // release needs no change here.
        const QString version = QStringLiteral("wavilo %1\n").arg(buildconfig::version);
        QTest::newRow("-v") << "-v" << version;
        QTest::newRow("--version") << "--version" << version;
    }

    void programAnswersWithoutADisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, expectedStart);
        QProcess viewer;
        // Starts from the full environment, because the viewer may need other variables to run at
        // all.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Were a window opened, it would need one of these and then wait for ever.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Left in place, a value such as "offscreen" would let a window open without any display
        // and hide the mistake.
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        viewer.setProcessEnvironment(environment);
        viewer.start(QStringLiteral(WAVILO_VIEWER_PATH), {option});
        QVERIFY(viewer.waitForFinished(20000));
        // The exit code means something only after a normal exit, so the status comes first.
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(viewer.exitCode(), 0);
        const QString out = QString::fromUtf8(viewer.readAllStandardOutput());
        QVERIFY2(out.startsWith(expectedStart), qPrintable(out));
        QVERIFY(out.endsWith(QLatin1Char('\n')));
    }

    void programRefusesAnUnknownOption()
    {
        QProcess viewer;
        // The offscreen platform lets this run without a display. The refusal is told by exit code
        // 2 and by the usage text on standard error, not on standard output.
        viewer.start(QStringLiteral(WAVILO_VIEWER_PATH),
                     {QStringLiteral("-platform"), QStringLiteral("offscreen"),
                      QStringLiteral("--frobnicate")});
        QVERIFY(viewer.waitForFinished(20000));
        QCOMPARE(viewer.exitCode(), 2);
        QVERIFY(viewer.readAllStandardError().contains("Aufruf: wavilo"));
    }
};

// The class is visible in this file only, so the caller gets it as a plain QObject and owns it.
std::unique_ptr<QObject> makeCommandLineTest()
{
    return std::make_unique<CommandLineTest>();
}

#include "command_line_test.moc"
