// SPDX-License-Identifier: GPL-3.0-or-later
// wavilo-export --device in this process, the scripted instrument behind the opener: what
// one frame and several frames write, and each failure's message and exit status. The run
// of the real program against the emulated USB instrument joins these with the backends.
#include <QApplication>
#include <QColor>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../live_fixture.h"
#include "device_export.h"
#include "export_options.h"
#include "instrument/scripted_instrument.h"
#include "texts.h"
#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"

using namespace instrument;
using namespace instrument::scripted;
using namespace livefixture;

namespace {

// A square wave of 50 columns a period, with c % 3 on top so that neighbouring columns differ.
// Column 0 gives 32, column 299 gives -8 + 2 = -6.
int ch1High(int c)
{
    return (c % 50 < 25 ? 32 : -8) + c % 3;
}
// Stays below ch1High in every column, so each pair is a real maximum and minimum. Column 299
// gives -9 - 1 = -10.
int ch1Low(int c)
{
    return (c % 50 < 25 ? 31 : -9) - c % 2;
}
// Three steps of 100 columns each: -42, -41, -40.
int ch2Value(int c)
{
    return -42 + c / 100;
}
// volts = (count - OFFSET) * SCALE * PROBE / 25, in mV.
double ch1Millivolts(int count)
{
    // 80 mV a count. Offset, scale and probe repeat CH1's head in scriptedOpener and must change
    // with it. Count 32 gives (32 - 11) * 80 = 1680 mV.
    return (count - 11) * 200.0 * 10 / 25;
}
// Also 80 mV a count, from CH2's head: count -42 gives (-42 + 82) * 80 = 3200 mV.
double ch2Millivolts(int count)
{
    return (count + 82) * 2000.0 * 1 / 25;
}

using Setup = std::function<void(ScriptedInstrument&)>;

// Each call of the opener builds a fresh instrument with the same default answers. `setup` runs
// after these, so a test can replace an answer or script single replies.
Opener scriptedOpener(const Setup& setup = {})
{
    // Captured by copy: the opener outlives this call, and a reference to the default argument
    // would dangle.
    return [setup] {
        auto device = std::make_unique<ScriptedInstrument>();
        HeadSpec head;
        head.ch1 = {true, "AC", "10X", "200mV", 11, "1000.0"};
        head.ch2 = {true, "DC", "1X", "2.00V", -82, "0.0"};
        device->setAnswer(Command::ScreenHead, binaryReply(headJson(head)));
        // 600 bytes, a maximum and a minimum per column, so CH1 has 600 samples where CH2 has 300.
        device->setAnswer(Command::ScreenCh1, binaryReply(envelopeScreen(ch1High, ch1Low)));
        // CH2 as 300 single values.
        device->setAnswer(Command::ScreenCh2, binaryReply(singleScreen(ch2Value)));
        // A reply without a number, which the reports must give as null.
        device->setAnswer(measureCommand(2, MeasureItem::Frequency), textReply("F=  ?"));
        // An empty std::function throws when called, hence the test. It must also come before the
        // move below, which gives the device away.
        if (setup)
            setup(*device);
        OpenResult result;
        result.instrument.transport = std::move(device);
        result.instrument.identity = {"OWON", "HDS242", "2219004", "V3.0.1"};
        result.instrument.modelKey = "HDS242_1";
        result.instrument.route = "usb 1-4";
        return result;
    };
}

// Fails every time it is called. The model matters for NotOurs, whose message names it.
Opener failingOpener(OpenFailure failure, int code = 0, const std::string& model = {})
{
    return [=] {
        OpenResult result;
        result.failure = failure;
        result.code = code;
        result.instrument.identity.model = model;
        return result;
    };
}

struct DeviceRun
{
    // Starts at -1, so that a run that never set it is not taken for success.
    int status = -1;
    QByteArray out;
    QByteArray err;

    // A line that is no JSON becomes an empty object here without a failure of its own; the tests
    // notice it by the missing fields.
    std::vector<QJsonObject> lines() const
    {
        std::vector<QJsonObject> objects;
        for (const QByteArray& line : out.split('\n'))
            if (!line.isEmpty())
                objects.push_back(QJsonDocument::fromJson(line).object());
        return objects;
    }
};

ParsedCommandLine parsed(const QStringList& arguments)
{
    QCommandLineParser parser;
    // The parser takes the first entry for the program's name, so one is put in front as in argv.
    return parseCommandLine(parser, QStringList{QStringLiteral("wavilo-export")} + arguments);
}

DeviceRun runDevice(const QStringList& arguments, const Opener& opener)
{
    const ParsedCommandLine command = parsed(arguments);
    DeviceRun run;
    EXPECT_EQ(command.action, ParsedCommandLine::Action::Run) << command.error.toStdString();
    // Output and errors go to separate buffers, so a test can require one of them to stay empty.
    run.status = exportFromDevice(
        command.options, opener,
        {[&](const QByteArray& b) { run.out += b; }, [&](const QByteArray& b) { run.err += b; }});
    return run;
}

QString text(const char* resource)
{
    return QString::fromUtf8(resource);
}

TEST(DeviceExport, OneFrameReportsTheChannelsTheHeadAndTheInstrumentsValues)
{
    const DeviceRun run = runDevice({"--device", "--json", "-"}, scriptedOpener());
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 1u);
    const QJsonObject frame = lines[0];
    EXPECT_EQ(frame["frame"].toInt(), 1);
    EXPECT_TRUE(frame["ok"].toBool());
    EXPECT_EQ(frame["device"]["model"].toString(), "HDS242");
    EXPECT_EQ(frame["device"]["firmware"].toString(), "V3.0.1");
    EXPECT_EQ(frame["head"]["runStatus"].toString(), "TRIG");
    // The head's texts are reported as numbers in base units: "500us" as 500e-6 s, and the
    // trigger's "80.0mV" below as 0.08 V.
    EXPECT_EQ(frame["head"]["timebase"].toDouble(), 500e-6);
    EXPECT_EQ(frame["head"]["channels"][0]["probe"].toDouble(), 10.0);
    EXPECT_EQ(frame["head"]["channels"][1]["offset"].toDouble(), -82.0);
    EXPECT_EQ(frame["head"]["trigger"]["level"].toDouble(), 0.08);

    const QJsonArray channels = frame["channels"].toArray();
    ASSERT_EQ(channels.size(), 2);
    const QJsonObject ch1 = channels[0].toObject();
    EXPECT_EQ(ch1["number"].toInt(), 1);
    EXPECT_EQ(ch1["file"].toString(), "CH1 live");
    EXPECT_EQ(ch1["samples"].toInt(), 600);
    EXPECT_EQ(ch1["first"][0].toDouble(), 0.0);
    EXPECT_EQ(ch1["first"][1].toDouble(), ch1Millivolts(ch1High(0)));
    // 500 us a division over 25 columns is 20 us a column, and CH1 has two samples in each, so
    // they lie 10 us apart and the last of 600 is at 5990 us.
    EXPECT_EQ(ch1["last"][0].toDouble(), 599 * 10.0);
    // By envelopeOrder, column 298 ends on its maximum -7. Column 299 then starts with the nearer
    // -6 and closes on its minimum -10, which is (-10 - 11) * 80 = -1680 mV.
    EXPECT_EQ(ch1["last"][1].toDouble(), ch1Millivolts(ch1Low(299)));
    EXPECT_EQ(ch1["channel"].toString(), "Kanal 1         1.000KHz");
    // The instrument's own answer and not a result from the samples: their counts run from -10 to
    // 34, which would be 44 * 80 mV = 3.52 V.
    EXPECT_EQ(ch1["peak"].toString(), "Vpp=3.28V");
    const QJsonObject ch2 = channels[1].toObject();
    EXPECT_EQ(ch2["samples"].toInt(), 300);
    EXPECT_EQ(ch2["first"][1].toDouble(), ch2Millivolts(ch2Value(0)));
    // CH2 only steps upwards, so its last column is its maximum: (-40 + 82) * 80 = 3360 mV.
    EXPECT_EQ(ch2["yMax"].toDouble(), ch2Millivolts(ch2Value(299)));
    // One value a column, so the full 20 us.
    EXPECT_EQ(ch2["timeStep"].toDouble(), 20.0);

    const QJsonObject measured = frame["instrumentMeasured"].toObject();
    EXPECT_EQ(measured["CH1"]["peakToPeak"].toDouble(), 3.28);
    EXPECT_EQ(measured["CH1"]["frequency"].toDouble(), 1000.0);
    EXPECT_EQ(measured["CH1"]["period"].toDouble(), 1e-3);
    EXPECT_TRUE(measured["CH2"]["frequency"].isNull());
}

TEST(DeviceExport, FramesBecomeTheInstrumentsOwnFiles)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The test does not create this folder; the export has to.
    const QString dir = folder.filePath(QStringLiteral("frames"));
    const DeviceRun run =
        runDevice({"--device", "--frames", "3", "--csv-dir", dir, "--json", "-"}, scriptedOpener());
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const auto lines = run.lines();
    ASSERT_EQ(lines.size(), 3u);
    const QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
    // Three frames of two channels. Frames read in quick succession need names of their own, or a
    // later file would replace an earlier one and the count would fall short.
    ASSERT_EQ(files.size(), 6) << files.join(' ').toStdString();
    QStringList reported;
    for (const QJsonObject& frame : lines)
        for (const QJsonValue& channel : frame["channels"].toArray())
            reported.append(QFileInfo(channel["csv"].toString()).fileName());
    // Reported in frame order but listed by name, so both are brought into the same order before
    // they are compared.
    reported.sort();
    EXPECT_EQ(reported, files);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(
            QRegularExpression(QString::fromLatin1(livefixture::savedFrameName))
                .match(name)
                .hasMatch());
        wavedata::DisplayState state;
        wavedata::InitDisplayState(state);
        wavedata::ReadCSVFile(state, QDir(dir).filePath(name).toStdString(), 1);
        const bool first = name.endsWith(QLatin1String("_CH1.CSV"));
        // ASSERT, because the loop below indexes the trace up to this size.
        ASSERT_EQ(state.trace.size(), first ? 600u : 300u);
        // The file does not hold the screen's plain maximum and minimum order. Column 0 is written
        // 32, 31; column 1 (33, 30) then starts with 30, the nearer to 31, giving 30, 33.
        const std::vector<int> ch1 = envelopeOrder(ch1High, ch1Low);
        for (int c = 0; c < 300; ++c) {
            if (first) {
                ASSERT_EQ(state.trace.y(std::size_t(2 * c)), ch1Millivolts(ch1[2 * c]));
                ASSERT_EQ(state.trace.y(std::size_t(2 * c + 1)), ch1Millivolts(ch1[2 * c + 1]));
            } else {
                ASSERT_EQ(state.trace.y(std::size_t(c)), ch2Millivolts(ch2Value(c)));
            }
        }
    }
}

TEST(DeviceExport, TheLastFrameDrawnWithBothTraces)
{
    QTemporaryDir folder;
    const QString png = folder.filePath(QStringLiteral("live.png"));
    const DeviceRun run = runDevice({"--device", "--frames", "2", "--png", png}, scriptedOpener());
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(("png: " + png).toUtf8()));
    const QImage picture(png);
    // A picture that was not written loads as a null image of size 0 x 0, so the test stops here
    // and does not count pixels of nothing.
    ASSERT_EQ(picture.size(), QSize(1400, 900));
    int orange = 0;
    int navy = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // QColor::rgb() has full alpha, so the pixel's alpha is set as well before the two are
            // compared.
            const QRgb pixel = picture.pixel(x, y) | 0xff000000u;
            orange += pixel == QColor(255, 159, 0).rgb();
            navy += pixel == QColor(0, 0, 128).rgb();
        }
    // A trace crosses much of the picture; the bound of 500 keeps a few stray pixels of the same
    // colour from passing for one.
    EXPECT_GT(orange, 500);
    EXPECT_GT(navy, 500);
}

TEST(DeviceExport, TextReportAsForFilesWithTheInstrumentsValues)
{
    const DeviceRun run = runDevice({"--device"}, scriptedOpener());
    EXPECT_EQ(run.status, 0);
    const QString out = QString::fromUtf8(run.out);
    EXPECT_TRUE(out.startsWith(QStringLiteral("frame 1: HDS242 V3.0.1, TRIG, 0.0005 s/div\n"
                                              "CH1 live\n"
                                              "  Kanal 1         1.000KHz\n"
                                              "  F=1.000KHz\n"
                                              "  T=1.000ms\n"
                                              "  Vpp=3.28V\n")))
        << out.left(300).toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("  instrument peakToPeak: 3.28 V\n")));
    // The line ends right after the name: CH2 has no frequency to show there, unlike CH1.
    EXPECT_TRUE(out.contains(QStringLiteral("\nCH2 live\n  Kanal 2\n")));
    EXPECT_TRUE(out.contains(QStringLiteral("  instrument frequency: null\n")));
}

TEST(DeviceExport, JsonIntoAFile)
{
    QTemporaryDir folder;
    const QString json = folder.filePath(QStringLiteral("frames.json"));
    const DeviceRun run =
        runDevice({"--device", "--frames", "2", "--json", json}, scriptedOpener());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.isEmpty());
    QFile file(json);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each frame is a line closed by its newline, the last one included.
    EXPECT_EQ(file.readAll().count('\n'), 2);
}

TEST(DeviceExport, EachOpenFailureHasItsMessage)
{
    // `key` is the word the JSON report uses for the failure, `message` the text for people. The
    // last two messages are written out in full because the model or the code is filled into them.
    const struct
    {
        OpenFailure failure;
        int code;
        std::string model;
        const char* key;
        QString message;
    } rows[] = {
        {OpenFailure::NotFound, 0, {}, "notFound", text(texts::errlivenotfound)},
        {OpenFailure::NoPermission, 13, {}, "noPermission", text(texts::errlivepermission)},
        {OpenFailure::Busy, 16, {}, "busy", text(texts::errlivebusy)},
        {OpenFailure::NoAnswer, 0, {}, "noAnswer", text(texts::errlivenoanswer)},
        {OpenFailure::NotOurs, 0, "SDS1102", "notOurs",
         QStringLiteral(
             "Das Gerät am USB-Anschluss ist kein Oszilloskop der HDS200-Reihe (SDS1102).")},
        {OpenFailure::Other,
         -3,
         {},
         "other",
         QStringLiteral("Das Oszilloskop lässt sich nicht öffnen (Fehler -3).")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        // From here on `text` is this run and hides the helper of the same name; the table has
        // already used the helper.
        const DeviceRun text =
            runDevice({"--device"}, failingOpener(row.failure, row.code, row.model));
        EXPECT_EQ(text.status, 1);
        EXPECT_TRUE(text.out.isEmpty());
        EXPECT_EQ(QString::fromUtf8(text.err),
                  QStringLiteral("wavilo-export: device: %1\n").arg(row.message));
        const DeviceRun json =
            runDevice({"--device", "--json", "-"}, failingOpener(row.failure, row.code, row.model));
        EXPECT_EQ(json.status, 1);
        const auto lines = json.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_FALSE(lines[0]["ok"].toBool());
        // Opening failed before any frame was begun, so there is no frame number to report.
        EXPECT_TRUE(lines[0]["frame"].isNull());
        EXPECT_EQ(lines[0]["failure"].toString(), row.key);
        EXPECT_EQ(lines[0]["error"].toString(), row.message);
    }
}

TEST(DeviceExport, ALinkLostMidwayEndsTheRun)
{
    const Opener opener = scriptedOpener([](ScriptedInstrument& device) {
        device.script(Command::ScreenCh1,
                      ScriptedReply(binaryReply(envelopeScreen(ch1High, ch1Low))));
        // Scripted replies are used up in order: the first frame gets a good CH1 screen, the
        // second finds the cable pulled.
        device.script(Command::ScreenCh1, ScriptedReply::unplugging());
        // Without this, opening the instrument again might rescue the run.
        device.setReopenWorks(false);
    });
    const DeviceRun run = runDevice({"--device", "--frames", "3", "--json", "-"}, opener);
    EXPECT_EQ(run.status, 1);
    const auto lines = run.lines();
    // One good frame and one failure; the third frame asked for gets no line, since the run ends
    // at the failure.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0]["ok"].toBool());
    EXPECT_EQ(lines[1]["frame"].toInt(), 2);
    EXPECT_FALSE(lines[1]["ok"].toBool());
    EXPECT_EQ(lines[1]["failure"].toString(), "linkLost");
    EXPECT_EQ(lines[1]["error"].toString(), text(texts::errlivelostcapture));
    // The message goes to the error output as well, even though the JSON line already carries it.
    EXPECT_EQ(QString::fromUtf8(run.err),
              QStringLiteral("wavilo-export: device: %1\n").arg(text(texts::errlivelostcapture)));
}

TEST(DeviceExport, AFrameThatFailsOnceIsReadAgain)
{
    const Opener opener = scriptedOpener([](ScriptedInstrument& device) {
        // Only the first request for CH2 goes unanswered; the next one gets the default answer set
        // by scriptedOpener.
        device.script(Command::ScreenCh2, ScriptedReply::swallowed());
    });
    const DeviceRun run = runDevice({"--device", "--json", "-"}, opener);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // The failed attempt leaves no line of its own: one frame asked for, one line written.
    ASSERT_EQ(run.lines().size(), 1u);
    EXPECT_TRUE(run.lines()[0]["ok"].toBool());
}

TEST(DeviceExport, UsageErrors)
{
    // Found while parsing, so no opener is needed. The counts 0 and 1e3 show that the range starts
    // at 1 and that only plain digits are taken, even where the value would fit.
    const struct
    {
        QStringList arguments;
        const char* error;
    } rows[] = {
        {{"--frames", "2", "f.CSV"}, "--frames needs --device"},
        {{"--device", "f.CSV"}, "--device reads no FILE"},
        {{"--device", "--svg", "a.svg"}, "--svg can't be used with --device"},
        {{"--device", "--csv", "a.csv"}, "--csv can't be used with --device"},
        {{"--device", "--attenuation", "10"}, "--attenuation can't be used with --device"},
        {{"--device", "--frames", "0"},
         "invalid frame count '0': use a whole number from 1 to 100000"},
        {{"--device", "--frames", "1e3"},
         "invalid frame count '1e3': use a whole number from 1 to 100000"},
        {{"--device", "--json", "a", "b"}, "--device --json takes one OUT, not 2"},
        {{"--device", "--json", "p.png", "--png", "p.png"},
         "--json and --png name the same file 'p.png'"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        const ParsedCommandLine command = parsed(row.arguments);
        EXPECT_EQ(command.action, ParsedCommandLine::Action::UsageError);
        EXPECT_EQ(command.error.toStdString(), row.error);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // The pictures are drawn off screen, as the tool draws them.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Needed before any picture is drawn, and built only after the platform is set, because Qt
    // chooses it during construction. It takes Qt's own arguments out before GoogleTest reads the
    // rest.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
