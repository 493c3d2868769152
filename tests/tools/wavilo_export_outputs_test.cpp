// SPDX-License-Identifier: GPL-3.0-or-later
// --spectrum, --spectrum-png, --csv, --svg and --pdf: what they report and write.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <unistd.h>

#include "export_run.h"

namespace {

// Runs the export program the way a user would and judges it from outside, by its exit code, the
// JSON objects or text it prints and the files it leaves. Parameterised suites take their rows
// from small structs whose name field also names the test. Output goes to a temporary folder that
// each writing test makes for itself. The same-file tests compare the folder before and after a
// refused run. The picture tests turn SVG and PDF back into pixels with outside tools and measure
// how far those lie from the PNG of the same run.
struct SpectrumRow
{
    // Becomes the test name's suffix, so it must be unique within the suite and hold only letters,
    // digits and underscores.
    const char* name;
    QString file;
    QStringList options;
    QString window;
    // In hertz, one over the record's length: 4000 samples 4 µs apart last 16 ms, which gives
    // 62.5; 4000 samples 8 ms apart last 32 s, which gives 1/32.
    double binWidth;
    double peakFrequency;
    double frequencyTolerance;
    // In dB relative to 1 V RMS: a sine of 1 V peak has 0.7071 V RMS, and 20·log10(0.7071) is
    // -3.01. Ten times the voltage adds 20, hence 16.99.
    double peakLevel;
    double levelTolerance;
};

// GoogleTest prints a row through this operator when a test fails; without it the struct would
// appear as a dump of its bytes.
std::ostream& operator<<(std::ostream& out, const SpectrumRow& row)
{
    return out << row.name;
}

class ExportSpectrum : public testing::TestWithParam<SpectrumRow>
{
};

// The row's options go between the fixed switches and the file, so an empty list tests the default
// window, which the rows expect to be "hann".
TEST_P(ExportSpectrum, ReportsWindowBinWidthAndPeak)
{
    const SpectrumRow& row = GetParam();
    const ExportRun run =
        runExport(QStringList{"--json", "--spectrum"} + row.options + QStringList{row.file});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // Has to stop the test on failure, because front() on an empty container is undefined.
    ASSERT_EQ(run.objects.size(), 1u);
    const QJsonObject spectrum = run.objects.front().value("spectrum").toObject();
    EXPECT_EQ(spectrum.value("window").toString(), row.window);
    // Missing keys read as 0 here and so fail. The expected widths, 62.5 and 1/32, are exact in
    // binary, so no tolerance of its own is needed beyond the few last-place units the macro
    // allows.
    EXPECT_DOUBLE_EQ(spectrum.value("binWidth").toDouble(), row.binWidth);
    EXPECT_NEAR(spectrum.value("peakFrequency").toDouble(), row.peakFrequency,
                row.frequencyTolerance);
    EXPECT_NEAR(spectrum.value("peakLevel").toDouble(), row.peakLevel, row.levelTolerance);
}

// sine_1khz: 1 V peak, 4000 samples 4 µs apart. probe_10x: 50 Hz, 100 µs apart.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, ExportSpectrum,
    testing::Values(
        SpectrumRow{"SineHann", example("sine_1khz.CSV"), {}, "hann", 62.5, 1000, 1, -3.01, 0.1},
        SpectrumRow{"SineFlatTop", example("sine_1khz.CSV"), {"--spectrum-window", "flattop"}, "flattop", 62.5, 1000, 1, -3.01, 0.05},
        SpectrumRow{"SineRectangle", example("sine_1khz.CSV"), {"--spectrum-window=rectangle"}, "rectangle", 62.5, 1000, 1, -3.01, 0.1},
        // The probe factor raises every level by 20 dB.
        SpectrumRow{"SineTimesTen", example("sine_1khz.CSV"), {"--attenuation", "10"}, "hann", 62.5, 1000, 1, 16.99, 0.1},
        SpectrumRow{"RealFile", realWorld("spinlab_WAVE1.CSV"), {}, "hann", 1.0 / 32, 0.354, 0.01, 0.52, 0.05}),
    [](const testing::TestParamInfo<SpectrumRow>& info) { return std::string(info.param.name); });
// clang-format on

TEST(ExportSpectrumKey, OnlyWhenAskedAndNullWithoutData)
{
    const ExportRun plain = runExport({"--json", example("sine_1khz.CSV")});
    ASSERT_EQ(plain.objects.size(), 1u);
    // Asks whether the key is there at all: value() on a missing key gives an undefined value,
    // which is not the same as null.
    EXPECT_FALSE(plain.objects.front().contains("spectrum"));

    const ExportRun bad = runExport({"--json", "--spectrum", toolData("short_5_lines.CSV")});
    ASSERT_EQ(bad.objects.size(), 1u);
    // True only if the key is present and null; leaving the key out would fail here. Together with
    // the check above, this keeps "not asked for" and "asked for, but no data" apart.
    EXPECT_TRUE(bad.objects.front().value("spectrum").isNull());
}

TEST(ExportSpectrumKey, ReadableTextNamesThePeak)
{
    const ExportRun run =
        runExport({"--spectrum", "--spectrum-window", "flattop", example("sine_1khz.CSV")});
    EXPECT_EQ(run.exitCode, 0);
    // The expected text stops after "-3.0", so the further digits of the level may vary without
    // failing the test.
    EXPECT_TRUE(run.out.contains("spectrum (flattop): bin width 62.5 Hz, peak 1000 Hz at -3.0"))
        << run.out.constData();
}

// Each file kind as the one FILE's name and as a folder of base names.
struct OutputRow
{
    const char* name;
    // The single-file form; the folder form is made by appending "-dir", so both spellings must
    // follow that pattern for a new row to work.
    QString option;
    QString key;
    // Includes the dot, since it is joined directly to the base name.
    QString extension;
};

class ExportOutputs : public testing::TestWithParam<OutputRow>
{
};

// First one file under a chosen name, then three files into a folder. The second run mixes good
// input with bad to show that a failing file costs the exit code but not the output of the others.
TEST_P(ExportOutputs, SingleNameAndFolderForm)
{
    const OutputRow& row = GetParam();
    const QTemporaryDir dir;
    const QString single = dir.filePath(QStringLiteral("one") + row.extension);
    const ExportRun one = runExport({"--json", row.option, single, example("sine_1khz.CSV")});
    ASSERT_EQ(one.exitCode, 0) << one.err.constData();
    EXPECT_EQ(one.objects.front().value(row.key).toString(), single);
    // QFileInfo reports size 0 for a file that does not exist, so this catches a missing file as
    // well as an empty one.
    EXPECT_GT(QFileInfo(single).size(), 100);

    // Neither "made" nor "here" exists yet, so the run has to create both levels.
    const QString folder = dir.filePath(QStringLiteral("made/here"));
    const ExportRun many =
        runExport({"--json", row.option + QStringLiteral("-dir"), folder, example("sine_1khz.CSV"),
                   example("square_ch2.CSV"), toolData("short_5_lines.CSV")});
    EXPECT_EQ(many.exitCode, 1); // the short file has no data
    ASSERT_EQ(many.objects.size(), 3u);
    // The objects come in the order of the arguments, which is why they can be checked by index.
    EXPECT_EQ(many.objects[0].value(row.key).toString(),
              QDir(folder).filePath("sine_1khz" + row.extension));
    EXPECT_EQ(many.objects[1].value(row.key).toString(),
              QDir(folder).filePath("square_ch2" + row.extension));
    EXPECT_TRUE(many.objects[2].value(row.key).isNull());
    // Compares the whole listing, so a stray or half-written file for the short record would show
    // up too.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              QStringList({"sine_1khz" + row.extension, "square_ch2" + row.extension}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExportOutputs,
                         testing::Values(OutputRow{"Svg", "--svg", "svg", ".svg"},
                                         OutputRow{"Pdf", "--pdf", "pdf", ".pdf"},
                                         OutputRow{"Csv", "--csv", "csv", ".csv"}),
                         [](const testing::TestParamInfo<OutputRow>& info) {
                             return std::string(info.param.name);
                         });

// Shares its suite name with the fixture above but does not use it; the parameterised tests are
// registered as "Kinds/ExportOutputs", so the two do not clash.
TEST(ExportOutputs, NeverOverTheWaveformFileItself)
{
    const QTemporaryDir dir;
    // The lower-case extension matters: the folder form writes base name plus ".csv", so
    // "sine.csv" exported into its own folder lands on itself. As "sine.CSV" it would be a
    // different name on a case-sensitive file system.
    const QString source = dir.filePath(QStringLiteral("sine.csv"));
    ASSERT_TRUE(QFile::copy(example("sine_1khz.CSV"), source));
    // Read before the run, inside a lambda so that the file is closed again before the program
    // starts.
    const QByteArray before = [&] {
        QFile f(source);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const ExportRun run = runExport({"--json", "--csv-dir", dir.path(), source});
    // A failure of this one input, reported in its own JSON object with exit code 1, unlike the
    // usage errors, which end with 2.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.objects.front().value("error").toString().contains("waveform file itself"));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST(ExportOutputs, UsageErrorsOfTheNewOptions)
{
    for (const auto& [arguments, message] : std::vector<std::pair<QStringList, QString>>{
             {{"--svg", "a.svg", example("sine_1khz.CSV"), example("square_ch2.CSV")},
              "--svg takes exactly one FILE, not 2; use --svg-dir for several"},
             {{"--pdf", "a.pdf", "--pdf-dir", "x", example("sine_1khz.CSV")},
              "--pdf and --pdf-dir can't be used together"},
             {{"--csv=", example("sine_1khz.CSV")}, "--csv needs a file name"},
             {{"--csv-dir=", example("sine_1khz.CSV")}, "--csv-dir needs a folder"},
             {{"--spectrum-png", "s.png", example("sine_1khz.CSV"), example("square_ch2.CSV")},
              "--spectrum-png takes exactly one FILE, not 2"},
             {{"--spectrum", "--spectrum-window", "hamming", example("sine_1khz.CSV")},
              "invalid spectrum window 'hamming'"},
         }) {
        const ExportRun run = runExport(arguments);
        // Exit code 2 marks a command line that was refused, as against 1 for a file that failed.
        EXPECT_EQ(run.exitCode, 2) << message.toStdString();
        EXPECT_TRUE(run.err.contains(message.toUtf8())) << run.err.constData();
    }
    // A size for the spectrum picture alone is fine.
    const QTemporaryDir dir;
    const ExportRun sized = runExport(
        {"--size", "320x200", "--spectrum-png", dir.filePath("s.png"), example("sine_1khz.CSV")});
    EXPECT_EQ(sized.exitCode, 0) << sized.err.constData();
    // An image that cannot be loaded has size 0x0, so this also shows that the file is a readable
    // picture.
    EXPECT_EQ(QImage(dir.filePath("s.png")).size(), QSize(320, 200));
}

// Two outputs onto one file would leave only the second. The rows run in a folder holding the
// file "kept", a symbolic link "link" and a hard link "hard" to it, a folder "sub" and a link
// "here" to the folder itself; "@" stands for the folder's absolute name.
struct SameFileCase
{
    const char* name;
    QStringList arguments;
    // Only the part of the message that is the same on each run: rows that use the temporary
    // folder's absolute name stop before the quoted names, because that folder is called something
    // else each time.
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const SameFileCase& row)
{
    return out << row.name;
}

class ExportSameFile : public testing::TestWithParam<SameFileCase>
{
};

// Hidden and system entries are included so that a leftover temporary file can't go unnoticed.
// Sorting by name makes two listings comparable with ==.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// Returns void because the ASSERT macros leave the function with a plain return.
void prepareLinks(const QTemporaryDir& dir)
{
    QFile kept(dir.filePath("kept"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    ASSERT_EQ(kept.write("kept\n"), 5);
    kept.close();
    // The target is stored as written and resolved from the link's own folder, so the bare name
    // "kept" is enough.
    ASSERT_TRUE(QFile::link("kept", dir.filePath("link")));
    // QFile::link makes only symbolic links, so the hard link needs the POSIX call. The encoded
    // names are temporaries that live until the full expression ends, long enough for the pointers
    // passed.
    ASSERT_EQ(::link(QFile::encodeName(dir.filePath("kept")).constData(),
                     QFile::encodeName(dir.filePath("hard")).constData()),
              0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    ASSERT_TRUE(QFile::link(".", dir.filePath("here")));
}

TEST_P(ExportSameFile, IsAUsageErrorAndWritesNothing)
{
    const SameFileCase& row = GetParam();
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    prepareLinks(dir);
    // Taken after the links are made, so that only what the program adds or removes counts as a
    // difference.
    const QStringList before = entriesOf(dir.path());
    QStringList arguments;
    // Works on a copy, because replace() changes the string in place and the row is const.
    for (const QString& argument : row.arguments)
        arguments << QString(argument).replace(QLatin1Char('@'), dir.path());
    // The input's base name supplies the "sine_1khz" that the folder-form rows collide with.
    arguments << example("sine_1khz.CSV");

    const ExportRun run = runExport(arguments, dir.path());
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 2);
    // Empty output shows that the clash was found before anything was reported for the input.
    EXPECT_TRUE(run.out.isEmpty()) << run.out.constData();
    EXPECT_TRUE(run.err.contains(row.message)) << run.err.constData();
    EXPECT_TRUE(run.err.contains("Try 'wavilo-export --help'")) << run.err.constData();
    EXPECT_EQ(entriesOf(dir.path()), before);
    EXPECT_EQ(entriesOf(dir.filePath("sub")), QStringList());
    // The listing alone would miss an overwrite: writing through "link" or "hard" changes the
    // content of "kept" but no name in the folder.
    QFile kept(dir.filePath("kept"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept\n"));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Spellings, ExportSameFile,
    testing::Values(
        SameFileCase{"SameName", {"--csv", "o", "--svg", "o"}, "--svg and --csv name the same file 'o'"},
        SameFileCase{"DotSlash", {"--csv", "o", "--pdf", "./o"}, "--pdf and --csv name the same file: './o' and 'o'"},
        SameFileCase{"ThroughAFolderAndBack", {"--png", "sub/../o", "--spectrum-png", "o"}, "--png and --spectrum-png name the same file: 'sub/../o' and 'o'"},
        SameFileCase{"AbsoluteAndRelative", {"--svg", "@/o", "--csv", "o"}, "--svg and --csv name the same file"},
        SameFileCase{"ThroughALinkedFolder", {"--svg", "here/sub/o", "--pdf", "sub/o"}, "--svg and --pdf name the same file"},
        SameFileCase{"SymbolicLink", {"--csv", "kept", "--svg", "link"}, "--svg and --csv name the same file: 'link' and 'kept'"},
        SameFileCase{"HardLink", {"--csv", "hard", "--pdf", "kept"}, "--pdf and --csv name the same file: 'kept' and 'hard'"},
        SameFileCase{"FolderFormAndName", {"--png-dir", "sub", "--spectrum-png", "sub/sine_1khz.png"}, "--png-dir and --spectrum-png name the same file 'sub/sine_1khz.png'"},
        SameFileCase{"TwoFolderForms", {"--csv-dir", "sub", "--svg", "here/sub/sine_1khz.csv"}, "--svg and --csv-dir name the same file"}),
    [](const testing::TestParamInfo<SameFileCase>& info) { return std::string(info.param.name); });
// clang-format on

// Names that only look alike, beside the links, are written each.
TEST(ExportSameFile, DistinctNamesAreAllWritten)
{
    // "O" and "o" differ only in case, so this needs a case-sensitive file system. The other pairs
    // share a file name but lie in different folders, such as "sine_1khz.png" here and the one in
    // "sub".
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    prepareLinks(dir);
    const ExportRun run =
        runExport({"--csv", "O", "--svg", "o", "--pdf", "sub/o", "--png-dir", "sub",
                   "--spectrum-png", "sine_1khz.png", example("sine_1khz.CSV")},
                  dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    // Five entries from prepareLinks and three new ones; capitals sort before small letters, which
    // puts "O" first.
    EXPECT_EQ(entriesOf(dir.path()),
              QStringList({"O", "hard", "here", "kept", "link", "o", "sine_1khz.png", "sub"}));
    EXPECT_EQ(entriesOf(dir.filePath("sub")), QStringList({"o", "sine_1khz.png"}));
}

// Mean difference per channel of two pictures, 0 to 255, after shrinking both by four: text
// is anti-aliased differently by each renderer, the shapes must agree.
double meanDifference(const QImage& a, const QImage& b)
{
    // Both pictures are scaled to a size taken from the first, 250x150 for one of 1000x600, so
    // every pixel has a partner. A second picture of another size would be stretched to fit, so
    // callers that care must compare sizes first.
    const QSize small = a.size() / 4;
    const QImage x = a.convertToFormat(QImage::Format_RGB32)
                         .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage y = b.convertToFormat(QImage::Format_RGB32)
                         .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int row = 0; row < small.height(); ++row)
        for (int column = 0; column < small.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    // Three channels per pixel: black against white adds 765 for a pixel and so averages 255. The
    // limit of 4.0 used below is about 1.6 % of that range.
    return sum / (3.0 * small.width() * small.height());
}

bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // The order counts: a tool that could not be started or ran past 30 seconds fails the first
    // test, and an exit code means something only after a normal exit.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A 1 kHz sine with a little pseudo-random noise, 1 µs apart. Empty if it could not be written.
QString writeLongSine(const QString& folder, qint64 samples)
{
    const QString name = QDir(folder).filePath(QStringLiteral("LONG.CSV"));
    QFile out(name);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    // Nine head lines, a blank one and the column line. The interval of 1 µs must agree with the
    // 1e-3 cycles per sample used below: 1000 samples make one period of 1 ms.
    out.write(
        "Channel   :,CH1\nFrequency :,F=1.000KHz\nPeriod    :,T=1.000ms\nPK-PK     :,Vpp=2.000V\n"
        "Average   :,V=0.000mV\nVertical pos :,0.00mV\nProbe attenuation :,1X\n"
        "Voltage per ADC value:,1.00mV\nTime interval :,1.00uS\n\nindex,CH1_Voltage(mV)\n");
    // No sample line is longer than this; the file can never outgrow the samples asked for.
    constexpr qint64 longestLine = 24;
    // Taken after the head is written, so pos() already counts its bytes and the allowance covers
    // the sample lines alone.
    const qint64 limit = out.pos() + samples * longestLine;
    QByteArray lines;
    // 64-bit noise index: in int, i * 7919 overflows past 271183 samples, and the optimiser
    // may then turn the loop into one that never ends.
    for (qint64 i = 0; i < samples; ++i) {
        // Runs from -100 to 99 and is the same in each run: i = 1 gives 7919 % 200 - 100 = 19.
        const qint64 noise = (i * 7919) % 200 - 100;
        // Values are in millivolts. For i = 250 the sine is at its peak of 1000 and the noise is
        // 50, so the line reads "250,1050.00".
        lines +=
            QByteArray::number(i) + ',' +
            QByteArray::number(
                std::lround(1000 * std::sin(2 * std::numbers::pi * 1e-3 * double(i))) + noise) +
            ".00\n";
        // Writes in blocks of about 1 MiB, so memory use does not grow with the number of samples.
        if (lines.size() > (1 << 20)) {
            if (out.write(lines) != lines.size() || out.pos() > limit)
                return {};
            lines.clear();
        }
    }
    // Writes what is left after the last full block.
    if (out.write(lines) != lines.size() || out.pos() > limit)
        return {};
    // The file is flushed and closed as `out` goes out of scope, before the caller can use the
    // name.
    return name;
}

class VectorPictures : public testing::TestWithParam<const char*>
{
};

TEST_P(VectorPictures, RenderAsThePng)
{
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    // scripts/deps.sh installs both.
    ASSERT_FALSE(rsvg.isEmpty() || pdftoppm.isEmpty()) << "rsvg-convert or pdftoppm missing";
    const QTemporaryDir dir;
    QString file = QString::fromLatin1(GetParam());
    // "long" and "real" are keywords handled here; any other parameter is the name of an example
    // file.
    if (file == QLatin1String("long")) {
        file = writeLongSine(dir.path(), 1000000);
        ASSERT_FALSE(file.isEmpty()) << "could not write the long record";
    } else if (file == QLatin1String("real"))
        file = realWorld("spinlab_WAVE1.CSV");
    else
        file = example(GetParam());
    const ExportRun run = runExport({"--size", "1000x600", "--png", dir.filePath("c.png"), "--svg",
                                     dir.filePath("c.svg"), "--pdf", dir.filePath("c.pdf"), file});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // The trace is reduced to the picture's columns: the size follows the picture, not the
    // samples.
    EXPECT_LT(QFileInfo(dir.filePath("c.svg")).size(), 2 * 1024 * 1024);
    // At only three bytes a sample, the million-sample record would need 3,000,000 bytes, over
    // this limit of 2,097,152.
    EXPECT_LT(QFileInfo(dir.filePath("c.pdf")).size(), 2 * 1024 * 1024);

    // The white background fills whatever the SVG leaves transparent, so that the comparison sees
    // a defined colour there.
    ASSERT_TRUE(runTool(rsvg, {"-w", "1000", "-h", "600", "-b", "white", "-o",
                               dir.filePath("svg.png"), dir.filePath("c.svg")}));
    // The last argument is a name without extension: pdftoppm adds ".png" itself, and -singlefile
    // keeps it from adding a page number, which gives "pdf.png".
    ASSERT_TRUE(runTool(pdftoppm, {"-png", "-singlefile", "-scale-to-x", "1000", "-scale-to-y",
                                   "600", dir.filePath("c.pdf"), dir.filePath("pdf")}));
    const QImage png(dir.filePath("c.png"));
    for (const char* rendered : {"svg.png", "pdf.png"}) {
        SCOPED_TRACE(rendered);
        const QImage picture(dir.filePath(rendered));
        // Must hold before the comparison, which would scale a wrong size away.
        ASSERT_EQ(picture.size(), png.size());
        EXPECT_LT(meanDifference(png, picture), 4.0);
    }
    // And not alike by chance: a picture of another file differs.
    const ExportRun other = runExport(
        {"--size", "1000x600", "--png", dir.filePath("o.png"), example("square_ch2.CSV")});
    ASSERT_EQ(other.exitCode, 0);
    // The same limit from the other side shows that 4.0 is tight enough to tell two different
    // traces apart.
    EXPECT_GT(meanDifference(png, QImage(dir.filePath("o.png"))), 4.0);
}

INSTANTIATE_TEST_SUITE_P(Files, VectorPictures, testing::Values("sine_1khz.CSV", "real", "long"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Named by position because test names can't contain the dot of
                             // "sine_1khz.CSV"; the order here must follow the values above.
                             return std::string(info.index == 0   ? "Sine"
                                                : info.index == 1 ? "RealFile"
                                                                  : "MillionSamples");
                         });

} // namespace
