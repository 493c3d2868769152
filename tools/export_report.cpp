// SPDX-License-Identifier: GPL-3.0-or-later
#include "export_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "core_text.h"
#include "native_name.h"
#include "texts.h"
#include "wavedata/csv_reader.h"
#include "wavedata/load_error.h"
#include "wavedata/measure.h"
#include "wavedata/trace_pair.h"
#include "wavedata/units.h"

namespace {

// Loads one waveform into an ExportResult and prints that result as a JSON object or as an
// indented text block. loadWaveform fills the state, the error and the record; addSpectrum can
// then attach a spectrum, and has to come after the load because it asks ok(). toJson and
// readableBlock only read the result. Both draw on the same helpers for range, measurements and
// delays, so their figures agree. A second trace is printed by recursion, followed by the edge
// delays between the two records.
QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// Every channel is padded with zeros to two hex digits, so the text keeps its seven characters: r
// 10, g 0, b 255 gives "#0a00ff".
QString colourName(wavedata::Rgb colour)
{
    return QStringLiteral("#%1%2%3")
        .arg(colour.r, 2, 16, QLatin1Char('0'))
        .arg(colour.g, 2, 16, QLatin1Char('0'))
        .arg(colour.b, 2, 16, QLatin1Char('0'));
}

// An empty trace has no front or back to read, so it gives null. Otherwise the point is an array
// [x, y], in which a coordinate that is not finite becomes null by itself.
QJsonValue jsonPoint(const wavedata::Trace& trace, bool last)
{
    if (trace.empty())
        return QJsonValue::Null;
    const wavedata::TracePoint& point = last ? trace.back() : trace.front();
    return QJsonArray{jsonNumber(point.x), jsonNumber(point.y)};
}

struct YRange
{
    double min;
    double max;
};

// Nullopt only for an empty trace. The range is in the trace's own units, not in SI units like the
// measurements.
std::optional<YRange> yRange(const ExportResult& result)
{
    const wavedata::Trace& trace = result.state.trace;
    if (trace.empty())
        return std::nullopt;
    // The pyramid's extent leaves out what is no finite number, which this range keeps.
    if (result.record && result.record->pyramid().allFinite()) {
        // With only finite samples the extent equals what the loop below would find, so the pass
        // over all samples is saved.
        const wavedata::MinMaxPyramid::Span& extent = result.record->pyramid().yExtent();
        return YRange{extent.lo, extent.hi};
    }
    // Starting from the first sample instead of zero keeps the range right for a trace wholly on
    // one side of zero: 2, 5, 3 gives 2 to 5. An infinite sample makes its bound infinite, which
    // the JSON report shows as null.
    YRange range{trace.front().y, trace.front().y};
    for (const double y : trace.ys()) {
        range.min = std::min(range.min, y);
        range.max = std::max(range.max, y);
    }
    return range;
}

// The measured values in SI units, in the order of their keys.
struct MeasuredValue
{
    // Borrowed, not copied: the keys come from literals or from wavedata::measuredFields.
    const char* key;
    // Empty when there is no such measurement; both reports then keep the key and show null.
    std::optional<double> value;
    // An empty string for a plain number. It must not be a null pointer, since readableLine looks
    // at its first character.
    const char* unit;
};

// Measures in the units of the trace, then converts with the time and volt units of the state. The
// record built by loadWaveform is reused when there is one; otherwise a temporary record is built
// from the trace just for this call.
wavedata::Measurements siMeasurements(const ExportResult& result)
{
    const wavedata::DisplayState& s = result.state;
    const wavedata::Measurements m = result.record ? wavedata::Measure(*result.record)
                                                   : wavedata::Measure(wavedata::Record(s.trace));
    return wavedata::InSiUnits(m, s.timeUnit, s.voltUnit);
}

// Fractions and counts carry no unit and leave the switch for the empty string. Without a default
// case, a compiler can warn when a new Quantity is not handled.
const char* siUnit(wavedata::Quantity quantity)
{
    switch (quantity) {
    case wavedata::Quantity::Voltage:
        return "V";
    case wavedata::Quantity::Time:
        return "s";
    case wavedata::Quantity::Frequency:
        return "Hz";
    case wavedata::Quantity::Fraction:
    case wavedata::Quantity::Count:
        break;
    }
    return "";
}

// The table wavedata::measuredFields decides which values are reported and in which order, so a
// field added there shows up in both reports without a change here.
std::vector<MeasuredValue> measuredValues(const wavedata::Measurements& m)
{
    std::vector<MeasuredValue> values;
    // field.value is a pointer to a member of Measurements, and m.*field.value reads that member
    // from m.
    for (const wavedata::MeasuredField& field : wavedata::measuredFields)
        values.push_back({field.key, m.*field.value, siUnit(field.quantity)});
    return values;
}

// The keys of `periods` beside its count.
std::vector<MeasuredValue> periodValues(const wavedata::Measurements::PeriodStatistics& p)
{
    // The unit is fixed to seconds, so the statistics must already have been through
    // siMeasurements.
    return {
        {"min", p.minimum, "s"},
        {"max", p.maximum, "s"},
        {"stdDev", p.stdDev, "s"},
    };
}

// Null has two causes here: no value at all, or a value that jsonNumber turns away as not finite.
QJsonValue jsonValue(const MeasuredValue& v)
{
    return v.value ? jsonNumber(*v.value) : QJsonValue(QJsonValue::Null);
}

// Follows the same null rule as jsonValue. A value is given with up to ten significant digits and
// its unit, if it has one: 0.001 with "s" ends the line in "0.001 s".
QString readableLine(const QString& key, const MeasuredValue& v)
{
    QString shown = QStringLiteral("null");
    if (v.value && std::isfinite(*v.value))
        shown = QString::number(*v.value, 'g', 10) +
                (*v.unit ? QLatin1Char(' ') + QLatin1String(v.unit) : QString());
    return QStringLiteral("  measured %1: %2\n").arg(key, shown);
}

// A bin width of zero or less means that there is no spectrum to report, and gives null in place
// of the object. Without a peak the object stays, with both peak keys null.
QJsonValue spectrumJson(const ExportResult& result)
{
    if (!result.spectrum || result.spectrum->binWidth <= 0.0)
        return QJsonValue::Null;
    const wavedata::Spectrum& spectrum = *result.spectrum;
    const std::string_view name = wavedata::SpectrumWindowName(spectrum.window);
    // The length is passed along because a string_view need not end in a null character.
    return QJsonObject{
        {"window", QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()))},
        {"binWidth", jsonNumber(spectrum.binWidth)},
        {"peakFrequency", spectrum.hasPeak ? jsonNumber(spectrum.peakFrequency) : QJsonValue::Null},
        {"peakLevel", spectrum.hasPeak ? jsonNumber(spectrum.peakLevel) : QJsonValue::Null},
    };
}

// Needs a record on both sides. Each record goes with its own time unit, as the two files may be
// scaled differently.
std::optional<wavedata::EdgeDelays> delaysOf(const ExportResult& result)
{
    if (!result.second || !result.record || !result.second->record)
        return std::nullopt;
    return wavedata::MeasureEdgeDelays(*result.record, result.state.timeUnit,
                                       *result.second->record, result.second->state.timeUnit);
}

// The outer null means no statistics for this edge direction; stdDev can be null on its own while
// the other figures are present.
QJsonValue delayJson(const std::optional<wavedata::DelayStatistics>& d)
{
    if (!d)
        return QJsonValue::Null;
    return QJsonObject{
        {"count", static_cast<qint64>(d->count)},
        {"mean", jsonNumber(d->mean)},
        {"min", jsonNumber(d->minimum)},
        {"max", jsonNumber(d->maximum)},
        {"stdDev", d->stdDev ? jsonNumber(*d->stdDev) : QJsonValue::Null},
    };
}

// Each return path ends the line itself, so readableBlock can simply append the results.
QString delayLine(const char* direction, const std::optional<wavedata::DelayStatistics>& d)
{
    QString line = QStringLiteral("  delays %1: ").arg(QLatin1String(direction));
    if (!d)
        return line + QStringLiteral("null\n");
    const auto seconds = [](double v) {
        return QString::number(v, 'g', 10) + QStringLiteral(" s");
    };
    return line + QStringLiteral("count %1, mean %2, min %3, max %4, stdDev %5\n")
                      .arg(d->count)
                      .arg(seconds(d->mean), seconds(d->minimum), seconds(d->maximum),
                           d->stdDev ? seconds(*d->stdDev) : QStringLiteral("null"));
}

} // namespace

void addSpectrum(ExportResult& result, wavedata::SpectrumWindow window)
{
    wavedata::Spectrum spectrum;
    // Set before the check so that a failed load still carries the chosen window. The result gets
    // a spectrum either way, which keeps the key "spectrum" in the report.
    spectrum.window = window;
    if (result.ok())
        spectrum = wavedata::TraceSpectrum(result.state, 0, result.state.trace.size(), window);
    spectrum.levels = {};
    result.spectrum = std::move(spectrum);
}

// The answer can change during a run: a writer that fails sets error, and from then on the result
// counts as failed for the writers that follow.
bool ExportResult::ok() const
{
    return !error && state.waveformLoaded;
}

ExportResult loadWaveform(const QString& file, std::int32_t attenuation)
{
    ExportResult result;
    result.file = file;
    // Both reports print the state even after a failed load, so it is initialised before the read
    // can throw.
    wavedata::InitDisplayState(result.state);
    try {
        wavedata::ReadCSVFile(result.state, nativename::toPath(file), attenuation);
    } catch (const wavedata::LoadError& e) {
        // The first matching handler wins, so this one stands before the general one to get the
        // message text from coretext.
        result.error = QString::fromStdString(coretext::message(e));
    } catch (const std::exception& e) {
        // Not one of the reader's own failures (out of memory, say); still only this file's.
        result.error = QString::fromStdString(e.what());
    }
    // The points keep their place when the result is moved out.
    result.record = wavedata::Record::Build(result.state.trace);
    return result;
}

QJsonValue jsonNumber(double value)
{
    if (!std::isfinite(value))
        return QJsonValue::Null;
    return value;
}

// A failed file gets the same basic keys as a good one. The keys for files, spectrum, second trace
// and delays are added only when the result carries them.
QJsonObject toJson(const ExportResult& result)
{
    const wavedata::DisplayState& s = result.state;
    const auto range = yRange(result);
    // QJsonObject sorts its keys, so the order of this list does not set the order in the output.
    QJsonObject object{
        {"file", nativename::shown(result.file)},
        {"ok", result.ok()},
        {"error", result.error ? QJsonValue(*result.error) : QJsonValue::Null},
        {"channel", text(coretext::channel(s))},
        {"frequency", text(s.frequencyText)},
        {"period", text(s.periodText)},
        {"peak", text(s.peakText)},
        {"average", text(s.averageText)},
        {"vertical", text(s.verticalText)},
        {"voltPerStep", text(s.voltPerStepText)},
        {"interval", text(s.intervalText)},
        {"attenuation", text(s.attenuationText)},
        {"timeCaption", text(coretext::timeCaption(s))},
        {"voltCaption", text(coretext::voltCaption(s))},
        {"deltaCaption", text(coretext::deltaCaption(s))},
        {"cursorTime", text(s.cursorTime)},
        {"cursorVolt", text(s.cursorVolt)},
        {"cursorDelta", text(s.cursorDelta)},
        {"attenuationSelectable", s.attenuationSelectable},
        {"timeStep", jsonNumber(s.TimeStep)},
        {"seriesColour", colourName(s.seriesColour)},
        {"timeAxisTitle", text(coretext::timeAxisTitle(s))},
        {"voltAxisTitle", text(coretext::voltAxisTitle(s))},
        {"horizontalLine", jsonNumber(s.horizontalLine)},
        {"referenceLine", jsonNumber(s.referenceLine)},
        {"savingEnabled", s.savingEnabled},
        {"samples", static_cast<qint64>(s.trace.size())},
        {"first", jsonPoint(s.trace, false)},
        {"last", jsonPoint(s.trace, true)},
        {"yMin", range ? jsonNumber(range->min) : QJsonValue::Null},
        {"yMax", range ? jsonNumber(range->max) : QJsonValue::Null},
    };
    const wavedata::Measurements m = siMeasurements(result);
    QJsonObject measured{{"samples", static_cast<qint64>(s.trace.size())}};
    for (const MeasuredValue& v : measuredValues(m))
        measured.insert(QLatin1String(v.key), jsonValue(v));
    QJsonObject periods{{"count", static_cast<qint64>(m.periods.count)}};
    for (const MeasuredValue& v : periodValues(m.periods))
        periods.insert(QLatin1String(v.key), jsonValue(v));
    // Inserting stores a copy as it is at that moment, so periods has to be filled before it goes
    // into measured, and measured before it goes into object.
    measured.insert(QLatin1String("periods"), periods);
    object.insert(QLatin1String("measured"), measured);
    // A missing key means that no picture was asked for; null means that one was asked for but not
    // written. The outputs below follow the same rule.
    if (result.pngAsked)
        object.insert(QLatin1String("png"), result.png.isEmpty()
                                                ? QJsonValue(QJsonValue::Null)
                                                : QJsonValue(nativename::shown(result.png)));
    for (const auto& [key, file] : result.outputs)
        object.insert(key, file.isEmpty() ? QJsonValue(QJsonValue::Null)
                                          : QJsonValue(nativename::shown(file)));
    if (result.spectrum)
        object.insert(QLatin1String("spectrum"), spectrumJson(result));
    if (result.second) {
        // The second trace is shared by all pairs and is const, so the files written for this pair
        // are kept in the first result and merged into the second's object here.
        QJsonObject second = toJson(*result.second);
        for (const auto& [key, file] : result.secondOutputs)
            second.insert(key, file.isEmpty() ? QJsonValue(QJsonValue::Null)
                                              : QJsonValue(nativename::shown(file)));
        object.insert(QLatin1String("second"), second);
        const auto delays = delaysOf(result);
        // The whole value is null when either record is missing; otherwise each direction can
        // still be null by itself.
        object.insert(QLatin1String("delays"),
                      delays ? QJsonValue(QJsonObject{{"rising", delayJson(delays->rising)},
                                                      {"falling", delayJson(delays->falling)}})
                             : QJsonValue(QJsonValue::Null));
    }
    return object;
}

QByteArray jsonLine(const ExportResult& result)
{
    // Compact output holds no line breaks, and those inside strings are escaped, so the added one
    // ends exactly one report.
    return QJsonDocument(toJson(result)).toJson(QJsonDocument::Compact) + '\n';
}

// The block ends with an empty line, that is with two line breaks. The recursive call for the
// second trace relies on this ending.
QString readableBlock(const ExportResult& result)
{
    const wavedata::DisplayState& s = result.state;
    QString block = nativename::shown(result.file) + QLatin1Char('\n');
    // Held in a named variable because the loop below takes its address.
    const std::string channel = coretext::channel(s);
    for (const std::string* readout :
         {&channel, &s.frequencyText, &s.periodText, &s.peakText, &s.averageText, &s.verticalText,
          &s.voltPerStepText, &s.intervalText, &s.attenuationText})
        block += QLatin1String("  ") + text(*readout) + QLatin1Char('\n');

    // The line is left open here; the extent may follow on it, and the next part brings its own
    // leading line break.
    block += QStringLiteral("  %1 samples").arg(s.trace.size());
    if (!s.trace.empty()) {
        // The trace is not empty here, so yRange returns a value and range can be dereferenced
        // without a check.
        const auto range = yRange(result);
        // One arg call fills all six markers in a single pass, so a percent sign in an axis title
        // is not taken for a marker.
        block += QStringLiteral(", %1 %2 to %3, %4 %5 to %6")
                     .arg(text(coretext::timeAxisTitle(s)),
                          text(wavedata::WriteNumber(s.trace.front().x)),
                          text(wavedata::WriteNumber(s.trace.back().x)),
                          text(coretext::voltAxisTitle(s)), text(wavedata::WriteNumber(range->min)),
                          text(wavedata::WriteNumber(range->max)));
    }
    if (result.spectrum && result.spectrum->binWidth > 0.0) {
        const wavedata::Spectrum& spectrum = *result.spectrum;
        const std::string_view name = wavedata::SpectrumWindowName(spectrum.window);
        block += QStringLiteral("\n  spectrum (%1): bin width %2 Hz")
                     .arg(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())))
                     .arg(spectrum.binWidth, 0, 'g', 6);
        if (spectrum.hasPeak)
            block += QStringLiteral(", peak %1 Hz at %2 dBV")
                         .arg(spectrum.peakFrequency, 0, 'g', 8)
                         .arg(spectrum.peakLevel, 0, 'f', 2);
    }
    block += QStringLiteral("\n  measured samples: %1\n").arg(s.trace.size());
    const wavedata::Measurements m = siMeasurements(result);
    for (const MeasuredValue& v : measuredValues(m))
        block += readableLine(QLatin1String(v.key), v);
    block += QStringLiteral("  measured periods.count: %1\n").arg(m.periods.count);
    for (const MeasuredValue& v : periodValues(m.periods))
        block += readableLine(QStringLiteral("periods.") + QLatin1String(v.key), v);
    if (result.second) {
        // The second's own block, indented under the first's.
        QString second = readableBlock(*result.second);
        // Drops the break of the closing empty line. A second block "b\n  x\n\n" becomes "b\n
        // x\n", and the replacement below turns it into "b\n    x\n  ", with two spaces left over
        // at the end.
        second.chop(1);
        block +=
            QStringLiteral("  with ") + second.replace(QLatin1Char('\n'), QStringLiteral("\n  "));
        // Removes those two left-over spaces, so that the delay lines start with their own indent.
        block.chop(2);
        const auto delays = delaysOf(result);
        block += delayLine("rising", delays ? delays->rising : std::nullopt);
        block += delayLine("falling", delays ? delays->falling : std::nullopt);
    }
    // Gives the empty line that separates this block from the next.
    block += QLatin1Char('\n');
    return block;
}
