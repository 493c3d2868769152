// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_export.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "atomic_save.h"
#include "export_report.h"
#include "file_output.h"
#include "instrument/frame.h"
#include "instrument/session.h"
#include "live_frames.h"
#include "live_text.h"
#include "native_name.h"
#include "picture_writer.h"
#include "wavedata/wave_file_name.h"

namespace {

using instrument::MeasureItem;

// A frame that fails is read again after the link recovered, this often at most.
constexpr int attemptsPerFrame = 3;

// The keys of the instrument's measurements, in the order of MeasureItem.
constexpr std::array<const char*, instrument::measureItemCount> measuredKeys = {
    "max", "min", "peakToPeak", "amplitude", "average", "period", "frequency",
};

QString qtext(const std::string& text)
{
    return QString::fromStdString(text);
}

// Keys for the "failure" field of the JSON output. None shares the key of NotFound; run() turns a
// None without a transport into NotFound anyway. There is no default label, so a compiler that
// warns about unhandled enumerators can point at a new one.
const char* failureKey(instrument::OpenFailure failure)
{
    using instrument::OpenFailure;
    switch (failure) {
    case OpenFailure::NotFound:
    case OpenFailure::None:
        break;
    case OpenFailure::NoPermission:
        return "noPermission";
    case OpenFailure::Busy:
        return "busy";
    case OpenFailure::NoAnswer:
        return "noAnswer";
    case OpenFailure::NotOurs:
        return "notOurs";
    case OpenFailure::Other:
        return "other";
    }
    return "notFound";
}

QJsonValue optionalNumber(const std::optional<double>& value)
{
    return value ? jsonNumber(*value) : QJsonValue(QJsonValue::Null);
}

// Returns null for an unknown coupling, which nameOrNull turns into a JSON null, so a reader of
// the output can tell "not known" from a name.
const char* couplingName(instrument::Coupling coupling)
{
    switch (coupling) {
    case instrument::Coupling::AC:
        return "AC";
    case instrument::Coupling::DC:
        return "DC";
    case instrument::Coupling::GND:
        return "GND";
    case instrument::Coupling::Unknown:
        break;
    }
    return nullptr;
}

QJsonValue nameOrNull(const char* name)
{
    return name ? QJsonValue(QString::fromLatin1(name)) : QJsonValue(QJsonValue::Null);
}

QJsonObject headJson(const instrument::ScreenHead& head)
{
    QJsonArray channels;
    for (const instrument::ChannelSettings& c : head.channels)
        channels.append(QJsonObject{
            {"channel", c.number},
            {"display", c.display},
            {"coupling", nameOrNull(couplingName(c.coupling))},
            {"probe", jsonNumber(c.probe)},
            {"scale", jsonNumber(c.scaleVolts)},
            {"offset", jsonNumber(c.offset)},
            {"frequency", optionalNumber(c.frequency)},
        });
    const instrument::TriggerSettings& t = head.trigger;
    // An edge or a sweep outside the named ones stays null, and channel 0 below is written as null
    // too, not as a number.
    const char* edge = t.edge == instrument::TriggerEdge::Rise   ? "RISE"
                       : t.edge == instrument::TriggerEdge::Fall ? "FALL"
                                                                 : nullptr;
    const char* sweep = t.sweep == instrument::TriggerSweep::Auto     ? "AUTO"
                        : t.sweep == instrument::TriggerSweep::Normal ? "NORMAL"
                        : t.sweep == instrument::TriggerSweep::Single ? "SINGLE"
                                                                      : nullptr;
    return QJsonObject{
        {"timebase", jsonNumber(head.timebaseSeconds)},
        {"horizontalOffset", jsonNumber(head.horizontalOffset)},
        {"sampleRate", optionalNumber(head.sampleRate)},
        {"memoryDepth", optionalNumber(head.memoryDepth)},
        {"runStatus", qtext(livetext::runStatus(head.runStatus))},
        {"model", qtext(head.model)},
        {"channels", channels},
        {"trigger",
         QJsonObject{
             {"mode", qtext(t.mode)},
             {"type", qtext(t.type)},
             {"channel", t.channel == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(t.channel)},
             {"level", optionalNumber(t.levelVolts)},
             {"edge", nameOrNull(edge)},
             {"coupling", nameOrNull(couplingName(t.coupling))},
             {"sweep", nameOrNull(sweep)},
         }},
    };
}

// The instrument's own values in V, s and Hz; null where it measured nothing.
std::vector<std::pair<QString, QJsonValue>>
instrumentValues(const instrument::ChannelMeasurements& measured)
{
    std::vector<std::pair<QString, QJsonValue>> values;
    // One index serves both arrays, so measuredKeys has to keep the order of MeasureItem; a key
    // moved there would label another quantity without any error.
    for (std::size_t i = 0; i < measuredKeys.size(); ++i) {
        const auto& value = measured[i];
        // A number counts only when there is an entry and its kind is Value; an entry of another
        // kind gives null like no entry at all.
        const bool known = value && value->kind == instrument::MeasuredValue::Kind::Value;
        values.emplace_back(QLatin1String(measuredKeys[i]),
                            known ? jsonNumber(value->value) : QJsonValue(QJsonValue::Null));
    }
    return values;
}

const char* siUnitOf(MeasureItem item)
{
    switch (instrument::quantityOf(item)) {
    case instrument::Quantity::Time:
        return "s";
    case instrument::Quantity::Frequency:
        return "Hz";
    case instrument::Quantity::Voltage:
        break;
    }
    return "V";
}

// One channel as the window shows it, and its files.
struct DeviceChannel
{
    int number = 0;
    // Shared because drawLast hangs the second channel on the first for the picture while this
    // list still holds it.
    std::shared_ptr<ExportResult> shown;
    std::string fileText;
    // Empty until saveFiles has written the channel's file; the readable report leaves out the
    // path line when it still is.
    QString csv;
    instrument::ChannelMeasurements measured;
};

// run() opens the instrument, then takes each frame through readFrame, channelsOf, saveFiles, for
// the last frame drawLast, and report. The first failure ends the run through fail(), so later
// frames are not tried. Both ways out pass through finish(), which is where a JSON file gets
// written.
class DeviceRun
{
public:
    // Only references are kept: both arguments must outlive the run. exportFromDevice runs and
    // drops the object within one call.
    DeviceRun(const ExportOptions& options, const ExportStreams& streams)
        : m_options(options), m_streams(streams)
    {
    }

    int run(const instrument::Opener& opener);

private:
    /// The frame, or why there is none after the link's recovery.
    std::optional<instrument::Frame> readFrame(instrument::FrameReader& reader,
                                               instrument::Session& session, QString& failure,
                                               const char*& key);
    std::vector<DeviceChannel> channelsOf(const instrument::Frame& frame);
    bool saveFiles(std::vector<DeviceChannel>& channels, QString& failure);
    bool drawLast(std::vector<DeviceChannel>& channels, QString& png, QString& failure);
    void report(int number, const instrument::Frame& frame,
                const std::vector<DeviceChannel>& channels, const QString& png);
    int fail(std::optional<int> frame, const QString& message, const char* key);
    void writeJson(const QJsonObject& object);
    int finish(int status);
    // A lone "-" names the output stream, as an empty name does.
    bool jsonToFile() const
    {
        return !m_options.jsonOut.isEmpty() && m_options.jsonOut != QLatin1String("-");
    }

    const ExportOptions& m_options;
    const ExportStreams& m_streams;
    instrument::OpenedInstrument m_device;
    QByteArray m_jsonLines; // for a JSON file, written whole at the end
    std::chrono::system_clock::time_point m_lastStamp{};
};

int DeviceRun::run(const instrument::Opener& opener)
{
    instrument::OpenResult opened = opener();
    // An opener may report no failure and still bring no transport; that is treated as NotFound,
    // so the session below has a transport to work with.
    if (opened.failure != instrument::OpenFailure::None || !opened.instrument.transport) {
        if (opened.failure == instrument::OpenFailure::None)
            opened.failure = instrument::OpenFailure::NotFound;
        return fail(std::nullopt, qtext(livetext::openFailure(opened)), failureKey(opened.failure));
    }
    m_device = std::move(opened.instrument);
    // The session works on the transport held by m_device. That member outlives both locals here
    // and must not be replaced while they are in use.
    instrument::Session session(*m_device.transport);
    // Every measurement in every frame: no rate to keep up here.
    instrument::FrameReader reader(session, {std::chrono::milliseconds(0)});
    // Frames count from 1, so the last one is number == frames, and the picture is drawn for that
    // one alone. With a count below 1 the loop is skipped and the run ends with 0.
    for (int number = 1; number <= m_options.frames; ++number) {
        QString failure;
        const char* key = nullptr;
        const std::optional<instrument::Frame> frame = readFrame(reader, session, failure, key);
        if (!frame)
            return fail(number, failure, key);
        std::vector<DeviceChannel> channels = channelsOf(*frame);
        QString png;
        // The files go first and the picture after them, and report() comes last, so a frame is
        // reported only when everything it names has been written. Files saved before a failure
        // stay on disk.
        if (!saveFiles(channels, failure) ||
            (number == m_options.frames && !drawLast(channels, png, failure)))
            return fail(number, failure, "cannotWrite");
        report(number, *frame, channels, png);
    }
    return finish(0);
}

std::optional<instrument::Frame> DeviceRun::readFrame(instrument::FrameReader& reader,
                                                      instrument::Session& session,
                                                      QString& failure, const char*& key)
{
    for (int attempt = 0; attempt < attemptsPerFrame; ++attempt) {
        instrument::FrameResult result = reader.next();
        if (result.ok())
            return std::move(result.frame);
        // An error of kind Query calls for a recovery of the link before the next try, and the run
        // gives up at once if that does not bring it back to Ready. Other errors are tried again
        // directly.
        if (result.error == instrument::FrameError::Query &&
            instrument::recoverLink(session) != instrument::LinkState::Ready) {
            failure = qtext(livetext::captureLinkLost());
            key = "linkLost";
            return std::nullopt;
        }
        // Overwritten by each failed try, so the caller gets the last reason. With a Query error,
        // a good recovery and then two unreadable frames, the key is "unreadable".
        failure =
            qtext(result.error == instrument::FrameError::Query ? livetext::captureLinkLost()
                                                                : livetext::unreadableFrame());
        key = result.error == instrument::FrameError::Query ? "linkLost" : "unreadable";
    }
    return std::nullopt;
}

std::vector<DeviceChannel> DeviceRun::channelsOf(const instrument::Frame& frame)
{
    std::vector<LiveChannel> live = liveChannels(frame);
    std::vector<DeviceChannel> channels;
    // live[i] and frame.channels[i] are taken as the same channel, so liveChannels must keep the
    // frame's order and count.
    for (std::size_t i = 0; i < live.size(); ++i) {
        DeviceChannel channel;
        channel.number = live[i].number;
        channel.fileText = std::move(live[i].fileText);
        channel.measured = frame.channels[i].measured;
        channel.shown = std::make_shared<ExportResult>();
        channel.shown->file = qtext(livetext::traceName(channel.number));
        // The record reads the points where the move leaves them.
        channel.shown->state = std::move(live[i].state);
        channel.shown->record = std::move(live[i].record);
        channels.push_back(std::move(channel));
    }
    return channels;
}

bool DeviceRun::saveFiles(std::vector<DeviceChannel>& channels, QString& failure)
{
    if (m_options.csv.dir.isEmpty())
        return true;
    const std::filesystem::path folder = nativename::toPath(m_options.csv.dir);
    std::error_code error;
    // A folder that is there already is no error; the error_code form gives a failure back as text
    // instead of throwing.
    std::filesystem::create_directories(folder, error);
    if (error) {
        failure = QStringLiteral("can't create the folder \"%1\": %2")
                      .arg(nativename::shown(m_options.csv.dir), qtext(error.message()));
        return false;
    }
    // Named by the moment as "Speichern" names them; frames read within one millisecond
    // still get names of their own.
    using namespace std::chrono;
    auto stamp = floor<milliseconds>(system_clock::now());
    // If the clock gives the last stamp again, or an earlier one after it was set back, the stamp
    // becomes the last plus 1 ms: 042 twice gives 042 and 043. Without this the second frame would
    // get the file names of the first. The channels of one frame share the stamp and differ in the
    // tag.
    if (stamp <= m_lastStamp)
        stamp = floor<milliseconds>(m_lastStamp) + milliseconds(1);
    m_lastStamp = stamp;
    for (DeviceChannel& channel : channels) {
        const std::filesystem::path path =
            wavedata::WaveFileName(folder, stamp, "_CH" + std::to_string(channel.number));
        const QString name = nativename::fromNative(QByteArray::fromStdString(path.native()));
        QString reason;
        if (!saveAtomically(name, QByteArray::fromStdString(channel.fileText), &reason)) {
            failure = unableToCreateText(nativename::shown(name), reason);
            return false;
        }
        // Set after the save, so a path in csv stands for a file that was written.
        channel.csv = name;
    }
    return true;
}

bool DeviceRun::drawLast(std::vector<DeviceChannel>& channels, QString& png, QString& failure)
{
    // A frame without channels is no failure; `png` stays empty and report() writes null for it.
    if (m_options.png.isEmpty() || channels.empty())
        return true;
    ExportResult& first = *channels.front().shown;
    // The picture gets at most the first two channels, the second through the first's result.
    if (channels.size() > 1)
        first.second = channels[1].shown;
    PictureWriter(m_options).write(first);
    // Undone before both returns below: report() passes the same result on, and there each channel
    // has to stand alone.
    first.second.reset();
    if (first.error) {
        failure = *first.error;
        first.error.reset();
        return false;
    }
    png = first.png;
    // The picture belongs to the frame, and report() names it itself, so the channel's result no
    // longer counts as one that asked for it.
    first.pngAsked = false;
    return true;
}

void DeviceRun::report(int number, const instrument::Frame& frame,
                       const std::vector<DeviceChannel>& channels, const QString& png)
{
    const QString device = qtext(livetext::device(m_device));
    if (!m_options.json) {
        QString text = QStringLiteral("frame %1: %2, %3, %4 s/div\n")
                           .arg(number)
                           .arg(device, qtext(livetext::runStatus(frame.head.runStatus)))
                           .arg(frame.head.timebaseSeconds, 0, 'g', 6);
        for (const DeviceChannel& channel : channels) {
            QString block = readableBlock(*channel.shown);
            // Cuts the block's closing character so that the instrument's values join the block; a
            // newline goes back on behind them.
            block.chop(1);
            for (std::size_t i = 0; i < measuredKeys.size(); ++i) {
                const auto& value = channel.measured[i];
                const bool known = value && value->kind == instrument::MeasuredValue::Kind::Value;
                block +=
                    QStringLiteral("  instrument %1: %2\n")
                        .arg(QLatin1String(measuredKeys[i]),
                             known ? QString::number(value->value, 'g', 10) + QLatin1Char(' ') +
                                         QLatin1String(siUnitOf(MeasureItem(i)))
                                   : QStringLiteral("null"));
            }
            if (!channel.csv.isEmpty())
                block += QStringLiteral("  csv: %1\n").arg(nativename::shown(channel.csv));
            text += block + QLatin1Char('\n');
        }
        if (!png.isEmpty())
            text += QStringLiteral("png: %1\n").arg(nativename::shown(png));
        m_streams.out(text.toUtf8());
        return;
    }
    QJsonArray shown;
    QJsonObject measured;
    for (const DeviceChannel& channel : channels) {
        QJsonObject object = toJson(*channel.shown);
        object.insert(QLatin1String("number"), channel.number);
        if (!m_options.csv.dir.isEmpty())
            object.insert(QLatin1String("csv"), nativename::shown(channel.csv));
        shown.append(object);
        QJsonObject values;
        for (const auto& [key, value] : instrumentValues(channel.measured))
            values.insert(key, value);
        measured.insert(QStringLiteral("CH%1").arg(channel.number), values);
    }
    const instrument::Identity& id = m_device.identity;
    // Has the same frame, ok, error and failure keys as the object from fail(), so a reader can
    // look at ok in each line before the rest.
    QJsonObject object{
        {"frame", number},
        {"ok", true},
        {"error", QJsonValue::Null},
        {"failure", QJsonValue::Null},
        {"device", QJsonObject{{"maker", qtext(id.maker)},
                               {"model", qtext(id.model)},
                               {"serial", qtext(id.serial)},
                               {"firmware", qtext(id.firmware)},
                               {"modelKey", qtext(m_device.modelKey)},
                               {"route", qtext(m_device.route)}}},
        {"head", headJson(frame.head)},
        {"channels", shown},
        {"instrumentMeasured", measured},
    };
    // Null here means that a picture was asked for but the last frame had no channel to draw.
    if (!m_options.png.isEmpty() && number == m_options.frames)
        object.insert(QLatin1String("png"), png.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                          : QJsonValue(nativename::shown(png)));
    writeJson(object);
}

int DeviceRun::fail(std::optional<int> frame, const QString& message, const char* key)
{
    // `frame` is empty when the opening failed, before the first frame. The message goes to the
    // error stream with JSON too, and finish(1) still saves the lines collected so far, so frames
    // reported earlier are not dropped.
    if (m_options.json)
        writeJson(QJsonObject{
            {"frame", frame ? QJsonValue(*frame) : QJsonValue(QJsonValue::Null)},
            {"ok", false},
            {"error", message},
            {"failure", QString::fromLatin1(key)},
        });
    m_streams.err(QStringLiteral("wavilo-export: device: %1\n").arg(message).toUtf8());
    return finish(1);
}

void DeviceRun::writeJson(const QJsonObject& object)
{
    // Compact JSON has no line breaks of its own, so each object fills one line and the output can
    // be read line by line.
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    if (jsonToFile())
        m_jsonLines += line;
    else
        m_streams.out(line);
}

// A JSON file is saved once, whole; if that fails the result is 1 even after a run without errors.
// Text output and JSON on the output stream have left already, so there is nothing to do for them.
int DeviceRun::finish(int status)
{
    if (!m_options.json || !jsonToFile())
        return status;
    QString reason;
    if (!saveAtomically(m_options.jsonOut, m_jsonLines, &reason)) {
        m_streams.err(QStringLiteral("wavilo-export: device: %1\n")
                          .arg(unableToCreateText(nativename::shown(m_options.jsonOut), reason))
                          .toUtf8());
        return 1;
    }
    return status;
}

} // namespace

int exportFromDevice(const ExportOptions& options, const instrument::Opener& opener,
                     const ExportStreams& streams)
{
    return DeviceRun(options, streams).run(opener);
}
