// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "export_run.h"
#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"
#include "wavedata/measure.h"

namespace {

// The form in which the tool writes "first" and "last": an array of time and voltage, in the units
// of the two axis captions.
QJsonArray point(double x, double y)
{
    return QJsonArray{x, y};
}

// JSON has no number for infinity, so a sample whose voltage overflowed keeps its time and has
// null as its voltage.
QJsonArray pointWithoutY(double x)
{
    return QJsonArray{x, QJsonValue::Null};
}

using Expected = std::vector<std::pair<const char*, QJsonValue>>;

// One input with its probe factor and what the JSON object must say about it.
struct FileCase
{
    // Ends up in the test's name: unique in the table, letters and digits alone.
    const char* name;
    QString file;
    const char* attenuation;
    int exitCode;
    /// The start of the error message; nullopt when the error must be null.
    std::optional<QString> errorStart;
    // Just the keys listed here are compared, so a row can name the few that matter to it. That no
    // key is lost or added is checked apart, against jsonKeys().
    Expected values;
};

// Lets GoogleTest show the row's name in a failure instead of the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const FileCase& row)
{
    return out << row.name;
}

// Stands in the "channel" text of a file that is rejected as a whole.
const QString errnodata = QString::fromUtf8("Keine gültigen Daten");

// Builds the table anew on each call; the test instantiation, allCaseFiles() and the checks on the
// number of objects all use it, so a new row joins those tests too.
std::vector<FileCase> fileCases()
{
    // The last point's time is 3999 steps after the first: 3999 * 4 = 15996 for the sine, 3999 * 8
    // = 31992 for the real record. A factor of 10 scales the voltages: -40 becomes -400 and 2.00V
    // becomes 20.00V. FiveLinesRejected fails with a null error, because its message is in
    // "channel", while the bad sample has an error text and keeps the three points read before it.
    return {
        {"SineOnChannel1",
         example("sine_1khz.CSV"),
         "1",
         0,
         std::nullopt,
         {{"ok", true},
          {"channel", "Kanal 1         1.000KHz"},
          {"frequency", "F=1.000KHz"},
          {"period", "T=1.000ms"},
          {"peak", "Vpp=2.00V"},
          {"average", "AvgV=0.000mV"},
          {"vertical", "Vpos=0.00mV"},
          {"voltPerStep", "ADC value=40.00mV"},
          {"interval", QString::fromUtf8("Time interval=4.00µs")},
          {"attenuation", "Probe attenuation=1X"},
          {"timeCaption", QString::fromUtf8("Zeit [µs]")},
          {"voltCaption", "Spannung [mV]"},
          {"deltaCaption", QString::fromUtf8("X-Delta [µs]")},
          {"cursorTime", "0.00"},
          {"cursorVolt", "0.00"},
          {"cursorDelta", ""},
          {"attenuationSelectable", true},
          {"timeStep", 4.0},
          {"seriesColour", "#ff9f00"},
          {"timeAxisTitle", QString::fromUtf8("Zeit [µs]")},
          {"voltAxisTitle", "Spannung [mV]"},
          {"horizontalLine", 0.0},
          {"referenceLine", 0.0},
          {"savingEnabled", true},
          {"samples", 4000},
          {"first", point(0, 0)},
          {"last", point(15996, -40)},
          {"yMin", -1000.0},
          {"yMax", 1000.0}}},
        {"SineTimesTen",
         example("sine_1khz.CSV"),
         "10",
         0,
         std::nullopt,
         {{"ok", true},
          {"peak", "Vpp=20.00V"},
          {"average", "AvgV=0.000mV"},
          {"last", point(15996, -400)},
          {"yMin", -10000.0},
          {"yMax", 10000.0}}},
        {"SquareOnChannel2WithOffset",
         example("square_ch2.CSV"),
         "1",
         0,
         std::nullopt,
         {{"ok", true},
          {"channel", "Kanal 2         250.0Hz"},
          {"seriesColour", "#000080"},
          {"vertical", "Vpos=-1600.00mV"},
          {"horizontalLine", -1600.0},
          {"timeStep", 10.0},
          {"first", point(0, 0)},
          {"last", point(39990, -1600)},
          {"yMin", -1600.0},
          {"yMax", 1600.0}}},
        // 100 us becomes 0.1 ms; 3999 * 0.1 is not 399.9 in binary, so this checks that
        // the printed numbers read back to the very same doubles.
        {"TenTimesProbeInMilliseconds",
         example("probe_10x.CSV"),
         "1",
         0,
         std::nullopt,
         {{"ok", true},
          {"attenuation", "Probe attenuation=10X"},
          {"attenuationSelectable", true},
          {"peak", "Vpp=68.00V"},
          {"interval", "Time interval=0.10ms"},
          {"timeCaption", "Zeit [ms]"},
          {"timeStep", 0.1},
          {"last", point(3999 * 0.1, -1200)},
          {"yMax", 34000.0}}},
        {"RealInstrumentFile",
         realWorld("spinlab_WAVE1.CSV"),
         "1",
         0,
         std::nullopt,
         {{"ok", true},
          {"channel", "Kanal 1"},
          {"frequency", "F=  ?"},
          {"period", "T=  ?"},
          {"peak", "Vpp=2.00V"},
          {"average", "AvgV=-514.7mV"},
          {"interval", "Time interval=8.00ms"},
          {"attenuation", "Probe attenuation=10X"},
          {"timeStep", 8.0},
          {"samples", 4000},
          {"first", point(0, 800)},
          {"last", point(31992, -400)},
          {"yMin", -6000.0},
          {"yMax", 1600.0}}},
        {"MissingFile",
         missingFile(),
         "1",
         1,
         QStringLiteral("Unable to open file \"%1\": ").arg(missingFile()),
         {{"ok", false},
          {"channel", "<---"},
          {"timeCaption", "Zeit"},
          {"timeStep", 0.0},
          {"savingEnabled", false},
          {"samples", 0},
          {"first", QJsonValue::Null},
          {"last", QJsonValue::Null},
          {"yMin", QJsonValue::Null},
          {"yMax", QJsonValue::Null}}},
        {"FiveLinesRejected",
         toolData("short_5_lines.CSV"),
         "1",
         1,
         std::nullopt,
         {{"ok", false},
          {"channel", errnodata},
          {"frequency", "Frequency"},
          {"savingEnabled", false},
          {"samples", 0},
          {"first", QJsonValue::Null}}},
        {"BadSampleKeepsPointsBefore",
         toolData("bad_sample.CSV"),
         "1",
         1,
         QStringLiteral("\"abc\" is an invalid float"),
         {{"ok", false},
          {"channel", "Kanal 1         1.000KHz"},
          {"samples", 3},
          {"last", point(8, 80)},
          {"cursorTime", ""},
          {"savingEnabled", false}}},
        {"OverflowingSamplesBecomeNull",
         toolData("huge_values.CSV"),
         "100",
         0,
         std::nullopt,
         {{"ok", true},
          {"samples", 3},
          {"first", pointWithoutY(0)},
          {"last", point(8, 4000)},
          {"yMin", QJsonValue::Null},
          {"yMax", QJsonValue::Null}}},
    };
}

class ExportFile : public testing::TestWithParam<FileCase>
{
};

// Runs one row with --json and compares status, error and the listed values. A failed file must
// still print its object, so the count is one in each case.
TEST_P(ExportFile, PrintsTheDisplayState)
{
    const FileCase& row = GetParam();
    const ExportRun run = runExport({QStringLiteral("--json"), QStringLiteral("--attenuation"),
                                     QLatin1String(row.attenuation), row.file});
    ASSERT_FALSE(run.crashed) << run.err.constData();
    EXPECT_EQ(run.exitCode, row.exitCode) << run.err.constData();
    // Has to hold before front() is called, which is undefined on an empty vector.
    ASSERT_EQ(run.objects.size(), 1u) << run.out.constData();
    const QJsonObject& object = run.objects.front();

    EXPECT_EQ(object.value("file").toString(), row.file);
    // An absent key would give an undefined value, for which isNull() is false. So "error" must be
    // present even when there is nothing to report.
    const QJsonValue error = object.value("error");
    if (row.errorStart) {
        EXPECT_TRUE(error.toString().startsWith(*row.errorStart)) << shown(error);
    } else {
        EXPECT_TRUE(error.isNull()) << shown(error);
    }
    // A value differs as well when its type does: the text "0.00" is not the number 0.
    for (const auto& [key, expected] : row.values)
        EXPECT_EQ(object.value(QLatin1String(key)), expected)
            << key << ": " << shown(object.value(QLatin1String(key))) << " instead of "
            << shown(expected);
}

INSTANTIATE_TEST_SUITE_P(Files, ExportFile, testing::ValuesIn(fileCases()),
                         [](const testing::TestParamInfo<FileCase>& info) {
                             return std::string(info.param.name);
                         });

// The full set of 32 keys of an object printed without pictures. The tests compare for equality,
// so a key added to the output, or taken from it, has to be changed here too.
QSet<QString> jsonKeys()
{
    return {"file",
            "ok",
            "error",
            "channel",
            "frequency",
            "period",
            "peak",
            "average",
            "vertical",
            "voltPerStep",
            "interval",
            "attenuation",
            "timeCaption",
            "voltCaption",
            "deltaCaption",
            "cursorTime",
            "cursorVolt",
            "cursorDelta",
            "attenuationSelectable",
            "timeStep",
            "seriesColour",
            "timeAxisTitle",
            "voltAxisTitle",
            "horizontalLine",
            "referenceLine",
            "savingEnabled",
            "samples",
            "first",
            "last",
            "yMin",
            "yMax",
            "measured"};
}

// Keeps the table's order and its duplicates: the sine is listed twice, so nine rows give nine
// inputs and the tool must print nine objects.
QStringList allCaseFiles()
{
    QStringList files;
    for (const FileCase& row : fileCases())
        files << row.file;
    return files;
}

// As a set, since the order of the keys has no meaning in JSON.
QSet<QString> keysOf(const QJsonObject& object)
{
    // The list is kept in a variable because both iterators must belong to the same one; two calls
    // of keys() would give iterators into two temporary lists.
    const QStringList found = object.keys();
    return {found.begin(), found.end()};
}

// One run over the whole table, so that files that load, fail or overflow must all print the same
// keys.
TEST(ExportJson, EveryObjectHasExactlyTheKeys)
{
    const ExportRun run = runExport(QStringList{QStringLiteral("--json")} + allCaseFiles());
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.objects.size(), fileCases().size());
    for (const QJsonObject& object : run.objects)
        EXPECT_EQ(keysOf(object), jsonKeys()) << object.value("file").toString().toStdString();
}

// The same files twice over (one input is listed by two cases): the picture is written
// once per name, and a file that failed to load has none.
TEST(ExportJson, WithPicturesEveryObjectAlsoHasPng)
{
    const QTemporaryDir dir;
    const QString pictures = dir.filePath(QStringLiteral("pictures"));
    const ExportRun run =
        runExport(QStringList{QStringLiteral("--json"), QStringLiteral("--png-dir"), pictures} +
                  allCaseFiles());
    ASSERT_FALSE(run.crashed) << run.err.constData();
    ASSERT_EQ(run.objects.size(), fileCases().size());
    // The 32 common keys and "png", which a run with pictures must add to the failed files as
    // well.
    QSet<QString> expected = jsonKeys();
    expected.insert(QStringLiteral("png"));
    for (const QJsonObject& object : run.objects) {
        const std::string file = object.value("file").toString().toStdString();
        EXPECT_EQ(keysOf(object), expected) << file;
        const QJsonValue png = object.value("png");
        // Loaded files must name a picture that exists; the others hold null, not an empty text
        // and not an absent key.
        if (object.value("ok").toBool()) {
            EXPECT_TRUE(png.isString()) << file << ": " << shown(png);
            EXPECT_TRUE(QFileInfo::exists(png.toString())) << file << ": " << shown(png);
        } else {
            EXPECT_TRUE(png.isNull()) << file << ": " << shown(png);
        }
    }
}

// The good file stands between two failures: the first shows that reading goes on, the second that
// nothing is carried over.
TEST(ExportJson, KeepsReadingAfterAFailedFileAndKeepsTheOrder)
{
    const QString good = example("square_ch2.CSV");
    const ExportRun run = runExport({QStringLiteral("--json"), missingFile(), good, missingFile()});
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.objects.size(), 3u);
    EXPECT_EQ(run.objects[0].value("file").toString(), missingFile());
    EXPECT_EQ(run.objects[1].value("file").toString(), good);
    EXPECT_TRUE(run.objects[1].value("ok").toBool());
    // Each file starts from a fresh state: nothing of the good file shows in the next one.
    EXPECT_EQ(run.objects[2].value("samples"), QJsonValue(0));
    // The good file is on channel 2, whose colour is "#000080". If the state were reused, that
    // colour would still be there instead of the initial one.
    EXPECT_EQ(run.objects[2].value("seriesColour"), QJsonValue("#ff9f00"));
}

// The keys numpy computed beside the real record.
const QSet<QString> referenceKeys{"samples", "min",       "max",      "peakToPeak",
                                  "mean",    "rms",       "acRms",    "frequency",
                                  "period",  "dutyCycle", "riseTime", "fallTime"};
// The reference keys and nine more, 21 in all. It is built from referenceKeys, which therefore has
// to be defined above it: objects in one source file are initialised from top to bottom.
const QSet<QString> measuredKeys =
    referenceKeys + QSet<QString>{"top",           "base",     "amplitude",
                                  "overshoot",     "preshoot", "positiveWidth",
                                  "negativeWidth", "periods",  "nonFinite"};
// The keys of the object inside "measured" that describes the spread of the single periods.
const QSet<QString> periodsKeys{"count", "min", "max", "stdDev"};

// What the core measures of the same file, in SI units: the numbers the tool must write.
wavedata::Measurements coreMeasured(const QString& file, std::int32_t attenuation)
{
    // Follows the order the core needs: set up the state, read the file into it, measure the trace
    // and convert last. The conversion takes its units from the state, which holds them once the
    // file is read.
    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    wavedata::ReadCSVFile(state, std::filesystem::path(file.toStdString()), attenuation);
    return wavedata::InSiUnits(wavedata::Measure(wavedata::Record(state.trace)), state.timeUnit,
                               state.voltUnit);
}

// Every optional value with its key, its unit and its place in the JSON and the text.
struct CoreValue
{
    const char* key; // "periods.min" for one inside periods
    // Empty where the core could not determine the value; the tool must then write null in the
    // JSON and the word null in the text.
    std::optional<double> value;
    // Empty for ratios and counts, which are printed without a unit and without a space after the
    // number.
    const char* unit;
};

// 22 rows: 19 of the 21 measured keys and three from inside "periods". The two keys left out are
// "samples" and "periods" itself, and the number of periods is compared separately, as it is not
// optional. A new measured key needs a row here to have its value checked.
std::vector<CoreValue> coreValues(const wavedata::Measurements& m)
{
    return {{"min", m.minimum, "V"},
            {"max", m.maximum, "V"},
            {"peakToPeak", m.peakToPeak, "V"},
            {"mean", m.mean, "V"},
            {"rms", m.rms, "V"},
            {"acRms", m.acRms, "V"},
            {"top", m.top, "V"},
            {"base", m.base, "V"},
            {"amplitude", m.amplitude, "V"},
            {"frequency", m.frequency, "Hz"},
            {"period", m.period, "s"},
            {"dutyCycle", m.dutyCycle, ""},
            {"positiveWidth", m.positiveWidth, "s"},
            {"negativeWidth", m.negativeWidth, "s"},
            {"riseTime", m.riseTime, "s"},
            {"fallTime", m.fallTime, "s"},
            {"overshoot", m.overshoot, ""},
            {"preshoot", m.preshoot, ""},
            {"nonFinite", m.nonFinite, ""},
            {"periods.min", m.periods.minimum, "s"},
            {"periods.max", m.periods.maximum, "s"},
            {"periods.stdDev", m.periods.stdDev, "s"}};
}

// Finds a value by the key used in CoreValue. "periods." has 8 characters, so "periods.min" is
// looked up as "min" in the inner object. A key that is absent gives an undefined value, which is
// neither a number nor null and fails both checks of the caller.
QJsonValue measuredValue(const QJsonObject& measured, const QString& key)
{
    if (key.startsWith(QLatin1String("periods.")))
        return measured.value("periods").toObject().value(key.mid(8));
    return measured.value(key);
}

// The real record against the values numpy computed beside it; SI units, and the 10X probe
// as the samples already hold it.
TEST(ExportJson, MeasuredHoldsTheRealRecordsValuesInSiUnits)
{
    const ExportRun run = runExport({QStringLiteral("--json"), realWorld("spinlab_WAVE1.CSV")});
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.objects.size(), 1u);
    const QJsonObject measured = run.objects[0].value("measured").toObject();
    EXPECT_EQ(keysOf(measured), measuredKeys);
    EXPECT_EQ(keysOf(measured.value("periods").toObject()), periodsKeys);
    QFile file(realWorld("spinlab_WAVE1.measured.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject reference = QJsonDocument::fromJson(file.readAll()).object();
    // Goes through the keys the reference file has; the others are covered by the comparison with
    // the core.
    for (const QString& key : referenceKeys) {
        const double want = reference.value(key).toDouble();
        ASSERT_TRUE(measured.value(key).isDouble()) << key.toStdString();
        // The edge times rest on percentiles the program takes from a histogram.
        const double tolerance = key.endsWith("Time") ? 1e-3 : 1e-9;
        // Relative to the reference above 1 and absolute below it: 4000 samples may differ by
        // 4e-6, a value of 0.5 by 1e-9. Without the lower bound of 1 a reference of 0 would allow
        // no difference at all.
        EXPECT_NEAR(measured.value(key).toDouble(), want, tolerance * std::max(1.0, std::abs(want)))
            << key.toStdString();
    }
}

// Every measured key, in the JSON and in the text, is the core's value of the same samples
// converted to SI units, exactly (the JSON's numbers read back to the same double), or null
// where the core has none: the real record at each probe factor, and a record whose time
// axis counts samples, where nothing that is a time or a frequency has an SI value.
TEST(ExportJson, MeasuredIsTheCoresValueOrNull)
{
    // The factor is kept as a number because it goes to the core as one and to the tool as text.
    const std::pair<QString, std::int32_t> files[] = {
        {realWorld("spinlab_WAVE1.CSV"), 1},
        {realWorld("spinlab_WAVE1.CSV"), 100},
        {toolData("square_no_interval.CSV"), 1},
    };
    for (const auto& [file, attenuation] : files) {
        // Adds file and factor to the failures inside the loop, which would otherwise look alike
        // for the two runs of the same record.
        SCOPED_TRACE(file.toStdString() + " at " + std::to_string(attenuation));
        const QString factor = QString::number(attenuation);
        // Two runs with the same input and factor, one for each form of output, so that both can
        // be held against one result of the core.
        const ExportRun json = runExport({"--json", "--attenuation", factor, file});
        const ExportRun readable = runExport({"--attenuation", factor, file});
        ASSERT_FALSE(json.crashed || readable.crashed);
        ASSERT_EQ(json.objects.size(), 1u);
        const QJsonObject measured = json.objects[0].value("measured").toObject();
        EXPECT_EQ(keysOf(measured), measuredKeys);
        const QJsonObject periods = measured.value("periods").toObject();
        EXPECT_EQ(keysOf(periods), periodsKeys);
        const wavedata::Measurements want = coreMeasured(file, attenuation);
        const QString text = QString::fromUtf8(readable.out);

        EXPECT_EQ(periods.value("count"), QJsonValue(qint64(want.periods.count)));
        // The leading blanks and the line break pin the whole line: without the break, a count of
        // 1 would also be found in a line that says 12.
        EXPECT_TRUE(
            text.contains(QStringLiteral("  measured periods.count: %1\n").arg(want.periods.count)))
            << readable.out.constData();
        for (const CoreValue& v : coreValues(want)) {
            const QJsonValue got = measuredValue(measured, QLatin1String(v.key));
            QString line = QStringLiteral("  measured %1: ").arg(QLatin1String(v.key));
            if (v.value) {
                ASSERT_TRUE(got.isDouble()) << v.key;
                // Compared without a tolerance on purpose: a number printed with too few digits
                // would read back as another double.
                EXPECT_EQ(got.toDouble(), *v.value) << v.key;
                // The text has ten significant digits where the JSON has the full number. A period
                // of one millisecond gives "0.001 s", a duty cycle of one half just "0.5".
                line += QString::number(*v.value, 'g', 10) +
                        (*v.unit ? QStringLiteral(" ") + QLatin1String(v.unit) : QString());
            } else {
                EXPECT_TRUE(got.isNull()) << v.key;
                line += QStringLiteral("null");
            }
            EXPECT_TRUE(text.contains(line + QLatin1Char('\n'))) << line.toStdString();
        }
    }
    // On the axis of sample numbers the levels are volts, the times are not seconds.
    const ExportRun onSamples = runExport({"--json", toolData("square_no_interval.CSV")});
    ASSERT_EQ(onSamples.objects.size(), 1u);
    const QJsonObject samples = onSamples.objects[0].value("measured").toObject();
    EXPECT_TRUE(samples.value("max").isDouble());
    for (const char* key : {"frequency", "period", "positiveWidth", "riseTime"})
        EXPECT_TRUE(samples.value(key).isNull()) << key;
    EXPECT_TRUE(samples.value("periods").toObject().value("stdDev").isNull());
}

// A record without samples measures nothing, and says so with null rather than a number.
TEST(ExportJson, MeasuredIsNullWhereUndefined)
{
    // The file is rejected before it yields a sample, yet its object still has the complete
    // "measured" part.
    const ExportRun run = runExport({QStringLiteral("--json"), toolData("short_5_lines.CSV")});
    ASSERT_FALSE(run.crashed);
    ASSERT_EQ(run.objects.size(), 1u);
    const QJsonObject measured = run.objects[0].value("measured").toObject();
    EXPECT_EQ(keysOf(measured), measuredKeys);
    EXPECT_EQ(measured.value("samples"), QJsonValue(0));
    // None of no samples is a non-finite one: a count, never null.
    EXPECT_EQ(measured.value("nonFinite"), QJsonValue(0));
    // Of the 21 keys, two are counts and one is an object; the remaining 18 must be null.
    for (const QString& key : measuredKeys) {
        if (key != "samples" && key != "periods" && key != "nonFinite") {
            EXPECT_TRUE(measured.value(key).isNull()) << key.toStdString();
        }
    }
    // The count of periods is 0, a known number, while smallest, largest and deviation of no
    // periods do not exist.
    const QJsonObject periods = measured.value("periods").toObject();
    EXPECT_EQ(periods.value("count"), QJsonValue(0));
    for (const char* key : {"min", "max", "stdDev"})
        EXPECT_TRUE(periods.value(key).isNull()) << key;
}

// 1.5e307 mV, -1.5e307 mV and 40 mV: at the probe factor 100 the reader's products overflow
// to infinities, which are counted and leave every value null; at 1 the squares overflow,
// which leaves RMS and AC RMS null rather than 0.
TEST(ExportJson, HugeValuesAreCountedOrNullNeverANumber)
{
    // At factor 100 the two huge samples become 1.5e309 and -1.5e309, beyond the largest double of
    // about 1.8e308, while 40 mV becomes a finite 4000 mV. That makes two samples that are not
    // finite.
    const struct
    {
        const char* factor;
        double nonFinite;
        bool allNull;
    } rows[] = {{"100", 2, true}, {"1", 0, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.factor);
        const ExportRun run =
            runExport({"--json", "--attenuation", row.factor, toolData("huge_values.CSV")});
        ASSERT_FALSE(run.crashed);
        ASSERT_EQ(run.objects.size(), 1u);
        const QJsonObject measured = run.objects[0].value("measured").toObject();
        EXPECT_EQ(measured.value("samples"), QJsonValue(3));
        EXPECT_EQ(measured.value("nonFinite"), QJsonValue(row.nonFinite));
        if (row.allNull) {
            for (const QString& key : measuredKeys) {
                if (key != "samples" && key != "periods" && key != "nonFinite") {
                    EXPECT_TRUE(measured.value(key).isNull()) << key.toStdString();
                }
            }
            // The checks below belong to factor 1, where the samples themselves are finite.
            continue;
        }
        // 1.5e304 V and 3e304 V fit a double; their squares do not.
        EXPECT_EQ(measured.value("max"), QJsonValue(1.5e304));
        // From 1.5e307 mV to -1.5e307 mV is 3e307 mV, which is 3e304 V. The difference still fits
        // a double, so it must be given.
        EXPECT_EQ(measured.value("peakToPeak"), QJsonValue(3e304));
        // A square of 1.5e304 would be near 2e608, far beyond a double. The mean of the squares
        // can't be had, so null is expected.
        EXPECT_TRUE(measured.value("rms").isNull());
        EXPECT_TRUE(measured.value("acRms").isNull());
    }
}

// Without --json the same record is printed as text: first the readouts, then one line with the
// number of samples and both ranges, then the measured values.
TEST(ExportReadable, ShowsTheReadoutsAndTheExtent)
{
    const ExportRun run = runExport({example("sine_1khz.CSV")});
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0);
    // The tool writes UTF-8, and the micro sign takes two bytes there, so the bytes are decoded
    // before they are compared with text.
    const QString out = QString::fromUtf8(run.out);
    EXPECT_TRUE(out.contains("  Kanal 1         1.000KHz\n")) << run.out.constData();
    EXPECT_TRUE(out.contains(QString::fromUtf8("  Time interval=4.00µs\n"))) << run.out.constData();
    EXPECT_TRUE(out.contains(QString::fromUtf8(
        "  4000 samples, Zeit [µs] 0.00 to 15996.00, Spannung [mV] -1000.00 to 1000.00\n")))
        << run.out.constData();
    // The measured values follow, in SI units: a 1 kHz sine of 1 V amplitude.
    for (const char* line : {"  measured samples: 4000\n", "  measured max: 1 V\n",
                             "  measured peakToPeak: 2 V\n", "  measured frequency: 1000 Hz\n",
                             "  measured period: 0.001 s\n", "  measured dutyCycle: 0.5\n"})
        EXPECT_TRUE(out.contains(QLatin1String(line))) << line << run.out.constData();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.constData();
}

// Errors go to standard error with the program's and the file's name in front, readouts to
// standard output. The file after the failed one is still read.
TEST(ExportReadable, NamesTheFileThatFailed)
{
    const ExportRun run = runExport({missingFile(), example("sine_1khz.CSV")});
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(run.err).startsWith(
        QStringLiteral("wavilo-export: %1: Unable to open file").arg(missingFile())))
        << run.err.constData();
    // The failed file must not show up among the readouts, where a script would take it for a
    // result.
    EXPECT_FALSE(QString::fromUtf8(run.out).contains(missingFile())) << run.out.constData();
    EXPECT_TRUE(run.out.contains("4000 samples")) << run.out.constData();
}

// Names are the system's bytes: a waveform whose name is no UTF-8 opens, its picture in a
// folder whose name is none either keeps the bytes of both, and what is printed shows each
// stray byte as U+FFFD.
TEST(ExportNames, NameThatIsNoUtf8OpensAndNamesItsPicture)
{
    const QTemporaryDir dir;
    // The copy gets a plain name first, because a QString can't carry the stray byte; the shell
    // gives the file its real name afterwards.
    ASSERT_TRUE(QFile::copy(example("sine_1khz.CSV"), dir.filePath(QStringLiteral("sine.CSV"))));
    // The shell's printf writes the bytes from octal: 337 is DF and 377 is FF, neither of them
    // valid UTF-8 where it stands. exec replaces the shell with the tool, so status and output are
    // the tool's own.
    const ExportRun run =
        runExportByShell(QStringLiteral("mv sine.CSV \"$(printf 'Me\\337wert.CSV')\" && "
                                        "exec \"$0\" --json --png-dir \"$(printf 'Bilder\\377')\" "
                                        "\"$(printf 'Me\\337wert.CSV')\""),
                         dir.path());
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    ASSERT_EQ(run.objects.size(), 1u);
    EXPECT_EQ(run.objects[0].value("samples"), QJsonValue(4000));
    // The output is JSON and must be valid UTF-8, so the byte DF appears as the replacement
    // character here, although the file was opened by its real name.
    EXPECT_EQ(run.objects[0].value("file"), QJsonValue(QStringLiteral("Me\uFFFDwert.CSV")));
    EXPECT_EQ(run.objects[0].value("png"),
              QJsonValue(QStringLiteral("Bilder\uFFFD/Me\uFFFDwert.png")));
    // The path is put together as bytes, since the real names have no QString form. The escape DF
    // ends where it should because the w after it is no hexadecimal digit.
    const QByteArray picture = QFile::encodeName(dir.path()) + "/Bilder\xFF/Me\xDFwert.png";
    // On POSIX systems std::filesystem passes a std::string on as it is, byte for byte, which
    // QFileInfo with its QString could not do here.
    EXPECT_TRUE(std::filesystem::is_regular_file(picture.toStdString())) << picture.constData();
}

// A command line the tool must refuse before it touches any file.
struct UsageCase
{
    const char* name;
    QStringList arguments;
    // A part of the message that is enough to tell which rule was broken; the wording around it is
    // free.
    const char* message;
};

std::ostream& operator<<(std::ostream& out, const UsageCase& row)
{
    return out << row.name;
}

class ExportUsage : public testing::TestWithParam<UsageCase>
{
};

// Status 2 marks a wrong command line and 1 a file that failed, so a script can tell the two
// apart.
TEST_P(ExportUsage, FailsWithStatusTwoAndReadsAndWritesNothing)
{
    const UsageCase& row = GetParam();
    // Picture names in the rows are relative: a usage error must leave this folder empty.
    const QTemporaryDir dir;
    // The second argument is the folder the tool runs in, so a name such as "out.png" would end up
    // there.
    const ExportRun run = runExport(row.arguments, dir.path());
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 2);
    // Standard output stays empty, so a usage error can't be mistaken for a result by a program
    // that reads it.
    EXPECT_TRUE(run.out.isEmpty()) << run.out.constData();
    EXPECT_TRUE(run.err.contains(row.message)) << run.err.constData();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
        << row.name;
}

// Rows for --size alone. Each names a picture and an existing input, so the size is the one thing
// wrong with the command line.
std::vector<UsageCase> sizeCases()
{
    const QString sine = example("sine_1khz.CSV");
    std::vector<UsageCase> rows;
    // 15 and 16385 lie just outside the range of 16 to 16384, in width and in height. 4294967312
    // is 2 to the power of 32 plus 16: cut down to 32 bits it would be 16, a size that is
    // accepted, so the row shows that the number is not cut. The value is joined to the option
    // with an equals sign, so that "-1400x900" is not taken for an option and the empty size still
    // counts as a value.
    for (const auto& [name, size] :
         std::vector<std::pair<const char*, const char*>>{{"SizeZeroWide", "0x900"},
                                                          {"SizeBelowSixteenWide", "15x900"},
                                                          {"SizeBelowSixteenHigh", "1400x15"},
                                                          {"SizeAboveLargestWide", "16385x900"},
                                                          {"SizeAboveLargestHigh", "1400x16385"},
                                                          {"SizeBeyondInt", "4294967312x900"},
                                                          {"SizeWithoutHeight", "1400x"},
                                                          {"SizeOneNumber", "1400"},
                                                          {"SizeWithSign", "+1400x900"},
                                                          {"SizeNegative", "-1400x900"},
                                                          {"SizeFraction", "1400.5x900"},
                                                          {"SizeCapitalX", "1400X900"},
                                                          {"SizeThreeNumbers", "1400x900x2"},
                                                          {"SizeWithSpace", "1400 x900"},
                                                          {"SizeEmpty", ""}})
        rows.push_back({name,
                        {"--png", "out.png", QStringLiteral("--size=") + QLatin1String(size), sine},
                        "invalid size"});
    return rows;
}

// "--png-everything" begins like a real option and must still be unknown. The factor "010" is 10
// as a number, so the option's text is what counts. "--png=" gives an empty value, which is an
// error of its own and not the same as leaving the option out.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ExportUsage,
    testing::Values(
        UsageCase{"UnknownOption", {"--png-everything", example("sine_1khz.CSV")}, "Unknown"},
        UsageCase{"NoFile", {"--json"}, "no FILE given"},
        UsageCase{"NoArgumentsAtAll", {}, "no FILE given"},
        UsageCase{"AttenuationFive",
                  {"--attenuation", "5", example("sine_1khz.CSV")},
                  "invalid attenuation '5'"},
        UsageCase{"AttenuationWithLeadingZero",
                  {"--attenuation=010", example("sine_1khz.CSV")},
                  "invalid attenuation '010'"},
        UsageCase{"AttenuationWithoutValue", {"--attenuation"}, "Missing value"},
        UsageCase{"PngWithTwoFiles",
                  {"--png", "out.png", example("sine_1khz.CSV"), example("square_ch2.CSV")},
                  "--png takes exactly one FILE, not 2"},
        UsageCase{"PngWithoutFile", {"--png", "out.png"}, "no FILE given"},
        UsageCase{"PngAndPngDir",
                  {"--png", "out.png", "--png-dir", "pictures", example("sine_1khz.CSV")},
                  "--png and --png-dir can't be used together"},
        UsageCase{"PngWithEmptyName", {"--png=", example("sine_1khz.CSV")}, "--png needs"},
        UsageCase{
            "PngDirWithEmptyName", {"--png-dir=", example("sine_1khz.CSV")}, "--png-dir needs"},
        UsageCase{"SizeWithoutPicture",
                  {"--size", "640x480", example("sine_1khz.CSV")},
                  "--size needs --png or --png-dir"}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// A second table for the same test; its own prefix, Size, keeps the names apart from those under
// CommandLine.
INSTANTIATE_TEST_SUITE_P(Size, ExportUsage, testing::ValuesIn(sizeCases()),
                         [](const testing::TestParamInfo<UsageCase>& info) {
                             return std::string(info.param.name);
                         });

// Help and version need no input file: they end with status 0, though a command line without a
// FILE is otherwise a usage error.
TEST(ExportCommandLine, HelpAndVersionSucceed)
{
    const ExportRun help = runExport({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("--attenuation <FACTOR>")) << help.out.constData();
    // The options are looked for together with their placeholders, so the help has to show what
    // each one takes.
    for (const char* option : {"--json", "--png <OUT>", "--png-dir <DIR>", "--size <WxH>"})
        EXPECT_TRUE(help.out.contains(option)) << option << " in " << help.out.constData();

    const ExportRun version = runExport({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("wavilo-export ")) << version.out.constData();
}

} // namespace

// The application object comes first, so that it exists when InitGoogleTest builds the parameter
// tables and when the tests run. It keeps a reference to argc, which is why argc has to outlive
// it.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// A file manager runs the thumbnailer on every file it shows: what is no regular file, or too
// large to stay within its memory, gets no thumbnail, a message and a failing status, and
// nothing is written.
TEST(ExportThumbnail, RefusesWhatIsNoSmallRegularFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("stream.CSV");
    // Nobody writes to this pipe, so opening it for reading would wait forever. The tool has to
    // find out what the name stands for before it opens it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = dir.filePath("device.CSV");
    // A link to a device that never ends. The link itself is small, so the check has to look at
    // what it points to.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString large = dir.filePath("large.CSV");
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 16777217 bytes, one more than the limit of 16 MiB, so the row fails if the limit is off
        // by even that byte in the upward direction.
        ASSERT_TRUE(file.resize(qint64{16} * 1024 * 1024 + 1)); // sparse: nothing to write
    }
    const struct
    {
        QString file;
        const char* message;
    } rows[] = {
        {fifo, "not a regular file"},
        {device, "not a regular file"},
        {large, "larger than 16 MiB"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file.toStdString());
        // Not created here. If the tool makes the folder before it refuses the input, that is
        // accepted, as long as the folder stays empty.
        QDir out(dir.filePath("out"));
        const ExportRun run =
            runExport({"--thumbnail", "--size", "256x256", "--png-dir", out.path(), row.file});
        ASSERT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(row.message)) << run.err.constData();
        // Hidden and System widen the listing to names with a leading dot and to entries that are
        // neither file nor folder, so a temporary file left behind would be noticed.
        EXPECT_TRUE(!out.exists() || out.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                 QDir::Hidden | QDir::System));
    }
    // The real record at the size file managers ask for.
    const QString png = dir.filePath("thumb.png");
    // Shows that the refusals above are due to the inputs: with the same option and size an
    // ordinary record does get its thumbnail.
    const ExportRun real = runExport(
        {"--thumbnail", "--size", "256x256", "--png", png, realWorld("spinlab_WAVE1.CSV")});
    ASSERT_EQ(real.exitCode, 0) << real.err.constData();
    EXPECT_TRUE(QFileInfo(png).isFile());
}
