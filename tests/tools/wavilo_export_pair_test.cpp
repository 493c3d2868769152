// SPDX-License-Identifier: GPL-3.0-or-later
// --with: a second trace beside each FILE, its report, the edge delays and the pair's CSV.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "export_run.h"

namespace {

// The real record is 4000 samples 8 ms apart; channel 2 is the same signal delayed by 25 samples.
constexpr int shift = 25;
// In seconds, so the delay to expect is shift * step = 25 * 0.008 = 0.2 s.
constexpr double step = 8e-3;

QString realRecord()
{
    return realWorld("spinlab_WAVE1.CSV");
}

// Splitting text that ends in a newline leaves an empty last item, which is dropped so that the
// size is the number of lines. EXPECT is used because ASSERT can't leave a function that returns a
// value; a file that can't be opened gives an empty list.
QStringList lines(const QString& file)
{
    QFile in(file);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << file.toStdString();
    QStringList all = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    if (!all.isEmpty() && all.back().isEmpty())
        all.removeLast();
    return all;
}

// The real record's head with "CH2", then its values `shift` samples later (the first value
// repeated before), the first `samples` of them.
QString writeChannelTwo(const QTemporaryDir& dir, const QString& name, int samples)
{
    const QStringList record = lines(realRecord());
    const int head = 11; // ten head lines and the column line
    QStringList out;
    // Replaces the name in all head lines, since both the channel line and the column title carry
    // it.
    for (int i = 0; i < head; ++i)
        out << QString(record[i]).replace(QLatin1String("CH1"), QLatin1String("CH2"));
    for (int i = 0; i < samples; ++i) {
        // Samples 0 to 25 all take the record's first value, sample 26 takes its second, and so
        // on. `samples` must not ask for more than the record can supply.
        const QString from = record[head + std::max(0, i - shift)];
        // Writes a fresh index and keeps everything after the first comma, so only the values move
        // and the time axis starts at 0 as in the original.
        out << QStringLiteral("%1,%2").arg(i).arg(from.section(QLatin1Char(','), 1));
    }
    const QString file = dir.filePath(name);
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return file;
}

// Since channel 2 is channel 1 moved by a known 0.2 s, the delays can be checked against a number
// and the extremes against the first report.
TEST(ExportPair, SecondReportAndDelaysOfAKnownShift)
{
    const QTemporaryDir dir;
    const QString second = writeChannelTwo(dir, QStringLiteral("ch2.CSV"), 4000);
    const ExportRun run = runExport({"--json", "--with", second, realRecord()});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    ASSERT_EQ(run.objects.size(), 1u);
    const QJsonObject first = run.objects.front();
    const QJsonObject other = first.value("second").toObject();
    // The same shape as the first's report, without what only a pair has.
    QStringList keys = first.keys();
    keys.removeAll(QStringLiteral("second"));
    keys.removeAll(QStringLiteral("delays"));
    // QJsonObject returns its keys sorted, so the two lists can be compared directly.
    EXPECT_EQ(other.keys(), keys);
    EXPECT_EQ(other.value("file").toString(), second);
    EXPECT_TRUE(other.value("ok").toBool());
    EXPECT_TRUE(other.value("channel").toString().startsWith(QStringLiteral("Kanal 2")));
    EXPECT_TRUE(first.value("channel").toString().startsWith(QStringLiteral("Kanal 1")));
    // A delayed copy keeps its extremes.
    EXPECT_EQ(other.value("measured").toObject().value("max"),
              first.value("measured").toObject().value("max"));

    const QJsonObject delays = first.value("delays").toObject();
    for (const char* direction : {"rising", "falling"}) {
        SCOPED_TRACE(direction);
        const QJsonObject d = delays.value(direction).toObject();
        // A null or missing direction converts to an empty object, whose numbers would all read as
        // 0; stopping here gives a clearer failure and prints what was reported.
        ASSERT_FALSE(d.isEmpty()) << shown(first.value("delays"));
        EXPECT_GE(d.value("count").toInt(), 5);
        // Every edge moved by the shift; the state levels of the copy shift its crossings by
        // far less than a sample.
        for (const char* key : {"mean", "min", "max"})
            EXPECT_NEAR(d.value(key).toDouble(), shift * step, step / 10) << key;
        // All edges are delayed alike, so the spread must stay within a tenth of a sample, 0.8 ms.
        EXPECT_NEAR(d.value("stdDev").toDouble(), 0.0, step / 10);
    }
}

TEST(ExportPair, WithAttenuationScalesOnlyTheSecond)
{
    const QTemporaryDir dir;
    const QString second = writeChannelTwo(dir, QStringLiteral("ch2.CSV"), 4000);
    const ExportRun run =
        runExport({"--json", "--with", second, "--with-attenuation", "100", realRecord()});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    ASSERT_EQ(run.objects.size(), 1u);
    const double firstMax =
        run.objects.front().value("measured").toObject().value("max").toDouble();
    const double secondMax = run.objects.front()
                                 .value("second")
                                 .toObject()
                                 .value("measured")
                                 .toObject()
                                 .value("max")
                                 .toDouble();
    // Both traces have the same maximum before scaling, so a factor applied to both, or to
    // neither, would make the ratio 1 instead of 100. The tolerance is relative to the first
    // value.
    EXPECT_NEAR(secondMax, 100 * firstMax, 1e-9 * std::abs(firstMax));
}

// Cells stay text, so that two columns can be compared digit for digit as well as by number.
struct Row
{
    QString time;
    QString first;
    QString second;
};

std::vector<Row> columns(const QStringList& csv)
{
    std::vector<Row> rows;
    // Skips the header line. value() gives an empty string for a missing cell, so a short line
    // fails the comparison instead of reading out of range.
    for (const QString& line : csv.mid(1)) {
        const QStringList cells = line.split(QLatin1Char(','));
        rows.push_back({cells.value(0), cells.value(1), cells.value(2)});
    }
    return rows;
}

TEST(ExportPair, SameTimesGiveThreeColumns)
{
    const QTemporaryDir dir;
    // As long as the real record and with the same interval, so both traces share one time column.
    const QString second = writeChannelTwo(dir, QStringLiteral("ch2.CSV"), 4000);
    const QString out = dir.filePath(QStringLiteral("pair.csv"));
    const ExportRun run = runExport({"--json", "--csv", out, "--with", second, realRecord()});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    ASSERT_EQ(run.objects.size(), 1u);
    EXPECT_EQ(run.objects.front().value("csv").toString(), out);
    // Both reports name the one shared file.
    EXPECT_EQ(run.objects.front().value("second").toObject().value("csv").toString(), out);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("pair_ch1.csv"))));

    const QStringList csv = lines(out);
    // A header and 4000 samples; it must stop the test, as the loop below indexes rows by sample.
    ASSERT_EQ(csv.size(), 4001);
    EXPECT_EQ(csv.front(), QStringLiteral("time_s,ch1_V,ch2_V"));
    const std::vector<Row> rows = columns(csv);
    // 10X in the head is not applied by default: the values are the file's millivolts / 1000.
    const QStringList record = lines(realRecord());
    for (int i = 0; i < 4000; ++i) {
        // Compared without tolerance, so the file must hold enough digits to give the same double
        // back. Samples are 8000 µs apart: i = 25 gives 0.2 s.
        ASSERT_EQ(rows[i].time.toDouble(), i * 8000.0 / 1e6) << i;
        ASSERT_EQ(rows[i].first.toDouble(), record[11 + i].section(',', 1).toDouble() / 1e3) << i;
        // Compares the text of the cells: equal input values must be written identically in both
        // columns.
        ASSERT_EQ(rows[i].second, rows[std::max(0, i - shift)].first) << i;
    }
}

TEST(ExportPair, DifferentTimesGiveAFileEachNamedByChannel)
{
    const QTemporaryDir dir;
    // With 3000 samples against 4000 the time columns differ in length, so the pair can't share
    // one.
    const QString second = writeChannelTwo(dir, QStringLiteral("ch2.CSV"), 3000);
    const QString out = dir.filePath(QStringLiteral("pair.csv"));
    const ExportRun run = runExport({"--json", "--csv", out, "--with", second, realRecord()});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    ASSERT_EQ(run.objects.size(), 1u);
    const QString one = dir.filePath(QStringLiteral("pair_ch1.csv"));
    const QString two = dir.filePath(QStringLiteral("pair_ch2.csv"));
    // Each report gives the name really written, with the channel inserted before the extension,
    // not the name asked for.
    EXPECT_EQ(run.objects.front().value("csv").toString(), one);
    EXPECT_EQ(run.objects.front().value("second").toObject().value("csv").toString(), two);
    EXPECT_FALSE(QFileInfo::exists(out));

    const QStringList first = lines(one);
    const QStringList other = lines(two);
    ASSERT_EQ(first.size(), 4001);
    ASSERT_EQ(other.size(), 3001);
    EXPECT_EQ(first.front(), QStringLiteral("time_s,voltage_V"));
    EXPECT_EQ(other.front(), QStringLiteral("time_s,voltage_V"));
    for (int i = shift; i < 3000; ++i)
        ASSERT_EQ(other[1 + i].section(',', 1), first[1 + i - shift].section(',', 1)) << i;
}

TEST(ExportPair, EveryFileIsPaired)
{
    const QTemporaryDir dir;
    const QString second = writeChannelTwo(dir, QStringLiteral("ch2.CSV"), 4000);
    const QString csvDir = dir.filePath(QStringLiteral("out"));
    const ExportRun run = runExport(
        {"--json", "--csv-dir", csvDir, "--with", second, realRecord(), example("sine_1khz.CSV")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    ASSERT_EQ(run.objects.size(), 2u);
    // One second file serves all inputs, so it must appear in the report of each.
    for (const QJsonObject& object : run.objects)
        EXPECT_EQ(object.value("second").toObject().value("file").toString(), second);
    // The sine's times are not the record's: one file each, by channel.
    EXPECT_TRUE(QFileInfo::exists(QDir(csvDir).filePath(QStringLiteral("spinlab_WAVE1.csv"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(csvDir).filePath(QStringLiteral("sine_1khz_ch1.csv"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(csvDir).filePath(QStringLiteral("sine_1khz_ch2.csv"))));
}

TEST(ExportPair, MissingSecondFileFailsThePair)
{
    const ExportRun run = runExport({"--json", "--with", missingFile(), realRecord()});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.objects.size(), 1u);
    const QJsonObject other = run.objects.front().value("second").toObject();
    EXPECT_FALSE(other.value("ok").toBool());
    // The error belongs to the nested report of the second file, the one that could not be read.
    EXPECT_TRUE(other.value("error").isString());
    // Null, not left out: a missing key would give an undefined value and fail this check.
    EXPECT_TRUE(run.objects.front().value("delays").isNull());
}

struct UsageRow
{
    const char* name;
    QStringList arguments;
    const char* message;
};

// The pictures show both traces, each in its channel's colour, as the window draws them.
TEST(ExportPair, PicturesDrawBothTraces)
{
    const QTemporaryDir dir;
    const QString second = writeChannelTwo(dir, QStringLiteral("ch2.CSV"), 4000);
    const QString png = dir.filePath(QStringLiteral("both.png"));
    const QString svg = dir.filePath(QStringLiteral("both.svg"));
    const ExportRun run =
        runExport({"--with", second, "--png", png, "--svg", svg, realRecord()}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QImage picture(png);
    ASSERT_FALSE(picture.isNull());
    // Counts exact matches only, with the alpha byte masked off. Pixels blended by anti-aliasing
    // at the edge of a trace do not count.
    const auto pixelsOf = [&](QRgb colour) {
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                count += (picture.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        return count;
    };
    EXPECT_GT(pixelsOf(qRgb(255, 159, 0)), 500); // channel 1
    EXPECT_GT(pixelsOf(qRgb(0, 0, 128)), 500);   // channel 2
    QFile vector(svg);
    ASSERT_TRUE(vector.open(QIODevice::ReadOnly));
    const QByteArray text = vector.readAll();
    // The same colours as the pixels above, in hexadecimal: 255, 159, 0 is ff9f00 and 0, 0, 128 is
    // 000080.
    EXPECT_TRUE(text.contains("#ff9f00")) << "channel 1's colour";
    EXPECT_TRUE(text.contains("#000080")) << "channel 2's colour";
    EXPECT_TRUE(text.contains("ch2.CSV")) << "the legend names the second file";
    EXPECT_TRUE(text.contains("spinlab_WAVE1.CSV")) << "and the first";
}

TEST(ExportPair, UsageErrors)
{
    const QTemporaryDir dir;
    // Shorter than the record on purpose: the row SuffixedCsvName needs different times, so that
    // "o.csv" is split into "o_ch1.csv" and "o_ch2.csv" and the second meets the spectrum
    // picture's name.
    const QString second = writeChannelTwo(dir, QStringLiteral("ch2.CSV"), 3000);
    const QString record = realRecord();
    for (const UsageRow& row : {
             UsageRow{"NoFileName", {"--with=", record}, "--with needs a file name"},
             UsageRow{"NoValue", {record, "--with"}, "Missing value after '--with'"},
             UsageRow{"BadAttenuation",
                      {"--with", second, "--with-attenuation", "3", record},
                      "invalid attenuation '3' for --with: use 1, 10 or 100"},
             UsageRow{"AttenuationAlone",
                      {"--with-attenuation", "10", record},
                      "--with-attenuation needs --with"},
             UsageRow{"SuffixedCsvName",
                      {"--with", second, "--csv", "o.csv", "--spectrum-png", "o_ch2.csv", record},
                      "--csv and --spectrum-png name the same file 'o_ch2.csv'"},
         }) {
        // Names the row in each failure below, since all rows share one test.
        SCOPED_TRACE(row.name);
        const ExportRun run = runExport(row.arguments, dir.path());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(row.message)) << run.err.constData();
        // A refused command line reports only on the error stream.
        EXPECT_TRUE(run.out.isEmpty());
    }
}

} // namespace
