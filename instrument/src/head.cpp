// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/head.h"

#include "json.h"
#include "text.h"

#include <cmath>
#include <initializer_list>

namespace instrument {

namespace {

using detail::equalsNoCase;
using detail::JsonValue;

// A value that firmware writes as a number or as text with a unit.
std::optional<double> numberOf(const JsonValue* value, std::string_view unit)
{
    if (!value)
        return std::nullopt;
    if (value->type == JsonValue::Type::Number)
        return value->number;
    if (value->type == JsonValue::Type::String)
        return detail::parseSi(value->text, unit);
    return std::nullopt;
}

std::optional<int> integerOf(const JsonValue* value)
{
    const auto number = numberOf(value, "");
    if (!number || std::abs(*number) > 1e9)
        return std::nullopt;
    return static_cast<int>(std::lround(*number));
}

std::string_view textOf(const JsonValue* value)
{
    return value && value->type == JsonValue::Type::String ? std::string_view(value->text)
                                                           : std::string_view();
}

const JsonValue* path(const JsonValue& root, std::initializer_list<std::string_view> keys)
{
    const JsonValue* at = &root;
    for (auto key : keys)
        if (!(at = at->member(key)))
            return nullptr;
    return at;
}

template <typename Code>
Code wordOf(std::string_view text, std::initializer_list<std::pair<std::string_view, Code>> words)
{
    text = detail::trim(text);
    for (const auto& [word, code] : words)
        if (equalsNoCase(text, word))
            return code;
    return Code{};
}

Coupling couplingOf(std::string_view text)
{
    return wordOf<Coupling>(text,
                            {{"AC", Coupling::AC}, {"DC", Coupling::DC}, {"GND", Coupling::GND}});
}

// "CH1" → 1; anything else 0.
int channelNumberOf(std::string_view text)
{
    return wordOf<int>(text, {{"CH1", 1}, {"CH2", 2}});
}

HeadResult fail(HeadError error, int channel = 0)
{
    HeadResult result;
    result.error = error;
    result.channel = channel;
    return result;
}

} // namespace

const ChannelSettings* ScreenHead::channel(int number) const
{
    for (const auto& c : channels)
        if (c.number == number)
            return &c;
    return nullptr;
}

HeadResult parseScreenHead(std::span<const std::uint8_t> json)
{
    return parseScreenHead(
        std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
}

HeadResult parseScreenHead(std::string_view json)
{
    const auto root = detail::parseJson(json);
    if (!root || root->type != JsonValue::Type::Object)
        return fail(HeadError::NotJson);

    HeadResult result;
    ScreenHead& head = result.head;
    const auto timebase = numberOf(path(*root, {"TIMEBASE", "SCALE"}), "s");
    if (!timebase || *timebase <= 0)
        return fail(HeadError::NoTimebaseScale);
    head.timebaseSeconds = *timebase;
    head.horizontalOffset = numberOf(path(*root, {"TIMEBASE", "HOFFSET"}), "").value_or(0);

    head.sampleRate = numberOf(path(*root, {"SAMPLE", "SAMPLERATE"}), "Sa/s");
    head.fullScreen = integerOf(path(*root, {"SAMPLE", "FULLSCREEN"}));
    head.dataLength = integerOf(path(*root, {"SAMPLE", "DATALEN"}));
    head.slowMove = integerOf(path(*root, {"SAMPLE", "SLOWMOVE"}));
    head.sampleType = wordOf<SampleType>(
        textOf(path(*root, {"SAMPLE", "TYPE"})),
        {{"SAMPle", SampleType::Sample}, {"SAMP", SampleType::Sample}, {"PEAK", SampleType::Peak}});
    head.memoryDepth = numberOf(path(*root, {"SAMPLE", "DEPMEM"}), "");

    const JsonValue* channels = root->member("CHANNEL");
    if (!channels || channels->type != JsonValue::Type::Array || channels->items.empty())
        return fail(HeadError::NoChannels);
    for (std::size_t i = 0; i < channels->items.size(); ++i) {
        const JsonValue& entry = channels->items[i];
        ChannelSettings c;
        c.number = channelNumberOf(textOf(entry.member("NAME")));
        if (c.number == 0)
            c.number = static_cast<int>(i) + 1;
        const auto scale = numberOf(entry.member("SCALE"), "V");
        if (!scale || *scale <= 0)
            return fail(HeadError::NoChannelScale, c.number);
        const auto offset = numberOf(entry.member("OFFSET"), "");
        if (!offset)
            return fail(HeadError::NoChannelOffset, c.number);
        const auto probe = numberOf(entry.member("PROBE"), "X");
        if (!probe || *probe <= 0)
            return fail(HeadError::NoChannelProbe, c.number);
        c.scaleVolts = *scale;
        c.offset = *offset;
        c.probe = *probe;
        c.display = wordOf<bool>(textOf(entry.member("DISPLAY")), {{"ON", true}, {"1", true}});
        c.coupling = couplingOf(textOf(entry.member("COUPLING")));
        c.frequency = numberOf(entry.member("FREQUENCE"), "Hz");
        head.channels.push_back(c);
    }

    head.runStatus =
        wordOf<RunStatus>(textOf(root->member("RUNSTATUS")), {{"TRIG", RunStatus::Trig},
                                                              {"TRIGger", RunStatus::Trig},
                                                              {"READy", RunStatus::Ready},
                                                              {"READ", RunStatus::Ready},
                                                              {"AUTo", RunStatus::Auto},
                                                              {"STOP", RunStatus::Stop},
                                                              {"SCAN", RunStatus::Scan},
                                                              {"end", RunStatus::End}});
    head.model = std::string(textOf(root->member("MODEL")));
    head.dataType = std::string(textOf(root->member("DATATYPE")));

    TriggerSettings& trig = head.trigger;
    trig.mode = std::string(textOf(path(*root, {"Trig", "Mode"})));
    trig.type = std::string(textOf(path(*root, {"Trig", "Type"})));
    trig.channel = channelNumberOf(textOf(path(*root, {"Trig", "Items", "Channel"})));
    trig.levelVolts = numberOf(path(*root, {"Trig", "Items", "Level"}), "V");
    trig.edge = wordOf<TriggerEdge>(textOf(path(*root, {"Trig", "Items", "Edge"})),
                                    {{"RISE", TriggerEdge::Rise}, {"FALL", TriggerEdge::Fall}});
    trig.coupling = couplingOf(textOf(path(*root, {"Trig", "Items", "Coupling"})));
    trig.sweep = wordOf<TriggerSweep>(textOf(path(*root, {"Trig", "Items", "Sweep"})),
                                      {{"AUTO", TriggerSweep::Auto},
                                       {"NORMal", TriggerSweep::Normal},
                                       {"NORM", TriggerSweep::Normal},
                                       {"SINGle", TriggerSweep::Single},
                                       {"SING", TriggerSweep::Single}});
    return result;
}

} // namespace instrument
