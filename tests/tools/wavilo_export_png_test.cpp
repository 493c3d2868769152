// SPDX-License-Identifier: GPL-3.0-or-later
// --png, --png-dir and --size: the pictures, read back as images.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "export_run.h"
#include "vector_render.h"

namespace {

// The exact pixel values a trace must leave in a picture. In hexadecimal they are ff9f00 and
// 000080, the same colours the JSON output gives as seriesColour "#ff9f00" and "#000080".
constexpr QRgb channelOneColour = qRgb(255, 159, 0);
constexpr QRgb channelTwoColour = qRgb(0, 0, 128);

// Tells whether at least one pixel has exactly this red, green and blue; a blended pixel at a
// smoothed edge does not count. A null image has no rows, so a picture that could not be read
// gives false.
bool hasColour(const QImage& image, QRgb colour)
{
    // The cast below reads a scan line as 32-bit words. That fits this format but not an indexed
    // or 24-bit image, so the conversion has to come first.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            if (qRed(line[x]) == qRed(colour) && qGreen(line[x]) == qGreen(colour) &&
                qBlue(line[x]) == qBlue(colour))
                return true;
    }
    return false;
}

// Names without their folder, sorted, so that comparing them with a fixed list does not depend on
// the order the file system returns. A folder that does not exist gives an empty list.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// One run with --png: the options go between the picture's name and the input file, and size is
// what the image must measure afterwards.
struct PictureCase
{
    // Becomes part of the test's name, so it must be unique within the table and hold just
    // letters, digits and underscores.
    const char* name;
    QString file;
    QStringList options;
    QSize size;
    /// A colour the trace must show; nullopt when the picture is too small for a plot.
    std::optional<QRgb> traceColour;
};

// GoogleTest prints a parameter with this operator when a test fails; without it the message would
// show the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const PictureCase& row)
{
    return out << row.name;
}

class ExportPicture : public testing::TestWithParam<PictureCase>
{
};

// Checks the run first, then the JSON, then the image and last the folder. ASSERT stands where
// going on makes no sense or is undefined, such as front() on an empty vector.
TEST_P(ExportPicture, HasTheAskedSizeAndShowsTheTrace)
{
    const PictureCase& row = GetParam();
    // The folder is deleted with its contents when this object goes out of scope, so it must live
    // until the picture has been read back.
    const QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("chart.png"));
    const ExportRun run =
        runExport(QStringList{QStringLiteral("--json"), QStringLiteral("--png"), picture} +
                  row.options + QStringList{row.file});
    ASSERT_FALSE(run.crashed) << run.err.constData();
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.constData();
    ASSERT_EQ(run.objects.size(), 1u);
    // The JSON has to give the picture's path exactly as it was passed, not shortened or resolved.
    EXPECT_EQ(run.objects.front().value("png").toString(), picture);

    const QImage image(picture);
    // QImage turns a file it can't open or decode into a null image instead of throwing, so this
    // covers both a picture that was not written and one that is broken.
    ASSERT_FALSE(image.isNull()) << picture.toStdString();
    EXPECT_EQ(image.size(), row.size);
    if (row.traceColour) {
        EXPECT_TRUE(hasColour(image, *row.traceColour));
    }
    // Nothing but the picture: no temporary file is left beside it.
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("chart.png")});
}

// DefaultSize passes no --size and so fixes the default at 1400x900. The rows use both spellings,
// "--size 640x480" and "--size=800x600". 16 and 16384 are the ends of the accepted range: 15 and
// 16385 are refused as usage errors, and WidestSize has one end in each direction.
INSTANTIATE_TEST_SUITE_P(
    Pictures, ExportPicture,
    testing::Values(
        PictureCase{"DefaultSize", example("sine_1khz.CSV"), {}, {1400, 900}, channelOneColour},
        PictureCase{"AskedSize",
                    example("sine_1khz.CSV"),
                    {"--size", "640x480"},
                    {640, 480},
                    channelOneColour},
        PictureCase{"ChannelTwoInItsColour",
                    example("square_ch2.CSV"),
                    {"--size=800x600"},
                    {800, 600},
                    channelTwoColour},
        PictureCase{"TimesTen",
                    example("probe_10x.CSV"),
                    {"--attenuation", "10", "--size", "1000x700"},
                    {1000, 700},
                    channelOneColour},
        PictureCase{"RealInstrumentFile",
                    realWorld("spinlab_WAVE1.CSV"),
                    {"--size", "1024x768"},
                    {1024, 768},
                    channelOneColour},
        // Samples that overflow to infinity must not break the drawing.
        PictureCase{"OverflowingSamples",
                    toolData("huge_values.CSV"),
                    {"--attenuation", "100", "--size", "400x300"},
                    {400, 300},
                    std::nullopt},
        PictureCase{
            "SmallestSize", example("sine_1khz.CSV"), {"--size", "16x16"}, {16, 16}, std::nullopt},
        PictureCase{"WidestSize",
                    example("sine_1khz.CSV"),
                    {"--size", "16384x16"},
                    {16384, 16},
                    std::nullopt}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// One input drawn as PNG, SVG and PDF in a single run, with what the comparison of the three needs
// to know.
struct VectorCase
{
    const char* name;
    QString file;
    QString size;
    // Not optional, unlike in PictureCase: the comparison looks for the trace by its colour in
    // every row.
    QRgb traceColour;
    bool filled; // so many samples that the trace is drawn as filled columns
};

std::ostream& operator<<(std::ostream& out, const VectorCase& row)
{
    return out << row.name;
}

class ExportVectorPicture : public testing::TestWithParam<VectorCase>
{
};

// --svg and --pdf hold the trace as paths in its colour, where --png has it.
TEST_P(ExportVectorPicture, TraceIsPathsWhereThePngHasIt)
{
    const VectorCase& row = GetParam();
    const QTemporaryDir dir;
    // All three pictures come from one run, hence from the same size and options, so the PNG can
    // serve as the reference for the two vector files.
    const ExportRun run =
        runExport({"--size", row.size, "--png", dir.filePath("c.png"), "--svg",
                   dir.filePath("c.svg"), "--pdf", dir.filePath("c.pdf"), row.file});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    for (const char* vector : {"c.svg", "c.pdf"}) {
        // The result describes what differs, and an empty text means a match. The vector file
        // comes first, the PNG it is measured against second. Both formats are checked even if the
        // first has problems.
        const QString problems = vectortest::pictureProblems(
            dir.filePath(vector), dir.filePath("c.png"), QColor(row.traceColour), row.filled);
        EXPECT_TRUE(problems.isEmpty()) << vector << ": " << problems.toStdString();
    }
}

// The flag filled is set by hand for each row: true for the sine at 1000x600, false for the two
// others. A row with another size or input needs its own value.
INSTANTIATE_TEST_SUITE_P(
    Pictures, ExportVectorPicture,
    testing::Values(
        VectorCase{"Sine", example("sine_1khz.CSV"), "1000x600", channelOneColour, true},
        VectorCase{"ChannelTwo", example("square_ch2.CSV"), "800x500", channelTwoColour, false},
        VectorCase{"RealInstrumentFile", realWorld("spinlab_WAVE1.CSV"), "1024x768",
                   channelOneColour, false}),
    [](const testing::TestParamInfo<VectorCase>& info) { return std::string(info.param.name); });

// Share of the picture's columns that the trace's colour reaches.
double traceWidth(const QImage& image, QRgb colour)
{
    // With a known pixel format, pixel() and the colour can be compared after masking off the
    // alpha byte, which leaves red, green and blue.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    int columns = 0;
    for (int x = 0; x < pixels.width(); ++x)
        for (int y = 0; y < pixels.height(); ++y)
            if ((pixels.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) {
                // The inner loop runs down one column and stops at the first hit, so a column
                // counts once however many of its pixels have the colour.
                ++columns;
                break;
            }
    // The cast makes this a floating-point division. A null image gives 0.0 / 0, which is not a
    // number and fails both the "greater" and the "less" check below, so an unreadable picture
    // can't pass.
    return double(columns) / pixels.width();
}

// Draws the same record at the same size with and without --thumbnail and tells the two apart by
// how much of the width the trace covers.
TEST(ExportPicture, ThumbnailsAreTheTraceWithoutText)
{
    // A file manager's sizes, where axis text would take a third of the width.
    for (const int side : {128, 256}) {
        const QTemporaryDir dir;
        // arg() replaces both places marked %1, so 128 becomes "128x128".
        const QString size = QStringLiteral("%1x%1").arg(side);
        const ExportRun thumbnail =
            runExport({"--thumbnail", "--size", size, "--png", dir.filePath("t.png"),
                       realWorld("spinlab_WAVE1.CSV")});
        ASSERT_EQ(thumbnail.exitCode, 0) << thumbnail.err.constData();
        // At 128 pixels, 116 columns pass (0.906) and 115 do not (0.898); at 256 at least 231 are
        // needed.
        EXPECT_GT(traceWidth(QImage(dir.filePath("t.png")), channelOneColour), 0.9) << side;
        // Without the option the picture is the window's, text and all.
        const ExportRun chart = runExport(
            {"--size", size, "--png", dir.filePath("c.png"), realWorld("spinlab_WAVE1.CSV")});
        ASSERT_EQ(chart.exitCode, 0);
        EXPECT_LT(traceWidth(QImage(dir.filePath("c.png")), channelOneColour), 0.9) << side;
    }
    // Without a picture to write, --thumbnail is a usage error: status 2, where a file that fails
    // to load gives 1.
    const ExportRun alone = runExport({"--thumbnail", realWorld("spinlab_WAVE1.CSV")});
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_TRUE(alone.err.contains("--thumbnail needs --png or --png-dir"))
        << alone.err.constData();
}

// The picture's name is the input's base name with the ending replaced by .png, and the JSON
// objects follow the order of the inputs.
TEST(ExportPictureDir, OnePicturePerInputNamedAfterIt)
{
    const QTemporaryDir dir;
    // Missing, two levels deep: created like mkdir -p.
    const QString folder = dir.filePath(QStringLiteral("charts/today"));
    const ExportRun run = runExport({QStringLiteral("--json"), QStringLiteral("--png-dir"), folder,
                                     QStringLiteral("--size"), QStringLiteral("320x200"),
                                     example("sine_1khz.CSV"), example("square_ch2.CSV")});
    ASSERT_FALSE(run.crashed) << run.err.constData();
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    // The parentheses around the list are needed: braces do not keep the preprocessor from
    // splitting macro arguments at the comma.
    EXPECT_EQ(entries(folder),
              (QStringList{QStringLiteral("sine_1khz.png"), QStringLiteral("square_ch2.png")}));
    ASSERT_EQ(run.objects.size(), 2u);
    const QString sine = folder + QStringLiteral("/sine_1khz.png");
    const QString square = folder + QStringLiteral("/square_ch2.png");
    EXPECT_EQ(run.objects[0].value("png").toString(), sine);
    EXPECT_EQ(run.objects[1].value("png").toString(), square);
    // Each picture is checked for the colour of its own channel, which would show if the two were
    // swapped or drawn from the same record.
    EXPECT_TRUE(hasColour(QImage(sine), channelOneColour));
    EXPECT_TRUE(hasColour(QImage(square), channelTwoColour));
    EXPECT_EQ(QImage(square).size(), QSize(320, 200));
}

// Three inputs fail and one loads. The good one stands between the bad ones, so a run that stopped
// at the first failure would leave the folder empty. One failure is enough for status 1.
TEST(ExportPictureDir, FilesThatFailToLoadGetNoPictureAndTheOthersDo)
{
    const QTemporaryDir dir;
    const ExportRun run = runExport({QStringLiteral("--png-dir"), dir.path(), missingFile(),
                                     toolData("short_5_lines.CSV"), example("sine_1khz.CSV"),
                                     toolData("bad_sample.CSV")});
    ASSERT_FALSE(run.crashed) << run.err.constData();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("sine_1khz.png")});
}

// Runs the tool with and without --png and compares standard output byte for byte: the picture
// must add nothing to the readable text.
TEST(ExportPictureText, ReadableOutputIsUnchanged)
{
    const QTemporaryDir dir;
    const ExportRun plain = runExport({example("sine_1khz.CSV")});
    const ExportRun drawn = runExport(
        {QStringLiteral("--png"), dir.filePath(QStringLiteral("a.png")), example("sine_1khz.CSV")});
    EXPECT_EQ(drawn.exitCode, 0) << drawn.err.constData();
    EXPECT_EQ(drawn.out, plain.out);
    EXPECT_TRUE(drawn.err.isEmpty()) << drawn.err.constData();
}

// An input that can't be loaded to its end; the test asks for a picture of it and expects none.
struct FailedLoadCase
{
    const char* name;
    QString file;
};

std::ostream& operator<<(std::ostream& out, const FailedLoadCase& row)
{
    return out << row.name;
}

class ExportPictureOfFailedLoad : public testing::TestWithParam<FailedLoadCase>
{
};

// The failure must show in three places: status 1, no file under the picture's name and a null in
// the JSON.
TEST_P(ExportPictureOfFailedLoad, WritesNoPictureAndExitsOne)
{
    const QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("chart.png"));
    const ExportRun run =
        runExport({QStringLiteral("--json"), QStringLiteral("--png"), picture, GetParam().file});
    ASSERT_FALSE(run.crashed) << run.err.constData();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(picture));
    ASSERT_EQ(run.objects.size(), 1u);
    // QJsonObject gives an undefined value for a key that is absent, and isNull() is false for
    // that, so the key has to be there and hold null.
    EXPECT_TRUE(run.objects.front().value("png").isNull())
        << shown(run.objects.front().value("png"));
}

INSTANTIATE_TEST_SUITE_P(
    Loads, ExportPictureOfFailedLoad,
    testing::Values(FailedLoadCase{"MissingFile", missingFile()},
                    FailedLoadCase{"FiveLinesRejected", toolData("short_5_lines.CSV")},
                    // Three samples were read before the bad one; still no picture.
                    FailedLoadCase{"BadSampleAfterSomePoints", toolData("bad_sample.CSV")}),
    [](const testing::TestParamInfo<FailedLoadCase>& info) {
        return std::string(info.param.name);
    });

// What one row prepares: the command line to run and what must be seen afterwards.
struct Unwritable
{
    QStringList arguments;
    /// The picture whose name the message must give.
    QString picture;
    /// The start of the reason after the name.
    QString reason;
    /// A picture that must still be written for a later file, if any.
    QString goesOn;
};

// The rows exist before any test has its temporary folder, so a row holds a function that builds
// its files later, inside the folder it is given.
struct UnwritableCase
{
    const char* name;
    // Creates files and folders, so it is called once per test, on an empty folder and before the
    // tool runs.
    std::function<Unwritable(const QString& dir)> setUp;
};

std::ostream& operator<<(std::ostream& out, const UnwritableCase& row)
{
    return out << row.name;
}

// Creates an empty file and returns its path, for rows that need a file where a folder is
// expected. The file is closed when the function returns.
QString regularFile(const QString& dir)
{
    const QString name = dir + QStringLiteral("/plain.txt");
    QFile file(name);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns one.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return name;
}

// The lambdas capture the two input paths by value, since they are called long after this function
// has returned. In each Unwritable the order is arguments, picture, reason, goesOn; an empty
// reason leaves the text after the name unchecked.
std::vector<UnwritableCase> unwritableCases()
{
    const QString sine = example("sine_1khz.CSV");
    const QString square = example("square_ch2.CSV");
    return {
        {"PictureInsideARegularFile",
         [=](const QString& dir) {
             // A path that goes through a regular file can't be created, whatever the user's
             // rights are.
             const QString picture = regularFile(dir) + QStringLiteral("/x.png");
             return Unwritable{{"--png", picture, sine}, picture, {}, {}};
         }},
        {"FolderIsARegularFile",
         [=](const QString& dir) {
             const QString folder = regularFile(dir);
             // The folder is what fails, yet the message must name the picture that would have
             // gone into it.
             return Unwritable{{"--png-dir", folder, sine},
                               folder + QStringLiteral("/sine_1khz.png"),
                               QStringLiteral("can't create the folder"),
                               {}};
         }},
        {"PictureNameTakenByAFolder",
         [=](const QString& dir) {
             // A folder already has the first picture's name. The second input is still to be
             // drawn, which goesOn checks.
             EXPECT_TRUE(QDir(dir).mkdir(QStringLiteral("sine_1khz.png")));
             return Unwritable{{"--png-dir", dir, sine, square},
                               dir + QStringLiteral("/sine_1khz.png"),
                               {},
                               dir + QStringLiteral("/square_ch2.png")};
         }},
        // The second picture would silently replace the first.
        {"TwoInputsOfOneBaseName",
         [=](const QString& dir) {
             // Same base name as the example but another path. The first input is drawn, the copy
             // is refused with the first one's path as the reason, and the third is drawn again.
             const QString copy = dir + QStringLiteral("/sine_1khz.CSV");
             EXPECT_TRUE(QFile::copy(sine, copy));
             const QString folder = dir + QStringLiteral("/charts");
             return Unwritable{{"--png-dir", folder, sine, copy, square},
                               folder + QStringLiteral("/sine_1khz.png"),
                               QStringLiteral("already written for \"%1\"").arg(sine),
                               folder + QStringLiteral("/square_ch2.png")};
         }},
        // Drawing over the waveform that was just read would lose it.
        {"PictureIsTheWaveformItself",
         [=](const QString& dir) {
             // A copy of the waveform under a .png name, passed both as the output and as the
             // input.
             const QString copy = dir + QStringLiteral("/trace.png");
             EXPECT_TRUE(QFile::copy(sine, copy));
             return Unwritable{
                 {"--png", copy, copy}, copy, QStringLiteral("it is the waveform"), {}};
         }},
    };
}

class ExportUnwritablePicture : public testing::TestWithParam<UnwritableCase>
{
};

// Sets up the row, notes what the picture's path holds, runs the tool and checks message, status
// and readouts, then that the content noted before is still there.
TEST_P(ExportUnwritablePicture, NamesThePictureAndExitsOne)
{
    const QTemporaryDir dir;
    const Unwritable row = GetParam().setUp(dir.path());
    // Must run before the tool does. A path that can't be opened as a file gives an empty array;
    // just the row whose picture is the waveform has content here.
    const QByteArray waveformBefore = [&] {
        QFile file(row.picture);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    const ExportRun run = runExport(row.arguments);
    ASSERT_FALSE(run.crashed) << run.err.constData();
    EXPECT_EQ(run.exitCode, 1);
    // The arg() overload with two texts replaces both markers in one pass, so a percent sign in
    // the path is not taken for a marker.
    const QString message =
        QStringLiteral("Unable to create file \"%1\": %2").arg(row.picture, row.reason);
    EXPECT_TRUE(QString::fromUtf8(run.err).contains(message))
        << run.err.constData() << "\nshould contain: " << message.toStdString();
    // The file was read all the same: its readouts are printed.
    EXPECT_TRUE(run.out.contains("samples")) << run.out.constData();
    if (!row.goesOn.isEmpty()) {
        EXPECT_FALSE(QImage(row.goesOn).isNull()) << row.goesOn.toStdString();
    }

    QFile after(row.picture);
    // An empty array means there was nothing to keep, so the comparison is left to the row that
    // had content.
    if (!waveformBefore.isEmpty() && after.open(QIODevice::ReadOnly)) {
        EXPECT_EQ(after.readAll(), waveformBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ExportUnwritablePicture, testing::ValuesIn(unwritableCases()),
                         [](const testing::TestParamInfo<UnwritableCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

// Tick labels of hundredths of a millivolt show the decimal separator the picture uses.
TEST(ExportPictureLocale, PictureIsTheSameUnderAGermanDesktop)
{
    const QTemporaryDir dir;
    // Draws the same input under the given locale. LC_ALL overrides LANG and the other LC
    // variables, so the setting of the machine running the test has no influence.
    const auto drawUnder = [&dir](const char* locale) {
        const QString picture = dir.filePath(QLatin1String(locale) + QLatin1String(".png"));
        const ExportRun run =
            runExport({QStringLiteral("--png"), picture, toolData("tiny_volts.CSV")}, {},
                      {{QStringLiteral("LC_ALL"), QLatin1String(locale)},
                       {QStringLiteral("LANG"), QLatin1String(locale)}});
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        // Both pictures get the same pixel format, so the comparison below is one of colours
        // alone.
        return QImage(picture).convertToFormat(QImage::Format_RGB32);
    };
    const QImage plain = drawUnder("C");
    const QImage german = drawUnder("de_DE.UTF-8");
    // Two null images compare equal, so without this check two failed runs would count as
    // identical pictures.
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(german.size(), plain.size());
    EXPECT_TRUE(german == plain) << "the German desktop's picture differs";
}
