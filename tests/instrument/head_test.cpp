// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/head.h"
#include "instrument/scripted_instrument.h"

#include "json.h"
#include "text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace instrument;

namespace {

// Checks the parser of the instrument's JSON head and its reader of numbers with SI prefixes. The
// tests start from one good fixture text: it is parsed as it stands first, then the table-driven
// cases cut or swap one fragment through `replaced` and look at the single field or error that the
// edit should touch. `replaced` changes the first match only and compares case, so a fragment has
// to be long enough to hit the intended channel. A fragment that is absent fails the test by name
// instead of letting an unedited head pass.
std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(Head, FixtureReadsAsTheInstrumentMeantIt)
{
    const HeadResult r = parseScreenHead(scripted::headFixture());
    // Stops here on a parse error, since the field checks below would only add noise.
    ASSERT_EQ(r.error, HeadError::None);
    const ScreenHead& h = r.head;
    EXPECT_DOUBLE_EQ(h.timebaseSeconds, 500e-6);
    EXPECT_EQ(h.horizontalOffset, 0);
    // An absent optional falls back to 0, which differs from the expected rate, so a missing value
    // fails like a wrong one.
    EXPECT_DOUBLE_EQ(h.sampleRate.value_or(0), 500e3);
    EXPECT_EQ(h.fullScreen, 600);
    EXPECT_EQ(h.dataLength, 600);
    EXPECT_EQ(h.slowMove, -1);
    EXPECT_EQ(h.sampleType, SampleType::Sample);
    EXPECT_DOUBLE_EQ(h.memoryDepth.value_or(0), 4000);
    // Has to hold before `channel(1)` and `channel(2)` are dereferenced below.
    ASSERT_EQ(h.channels.size(), 2u);
    const ChannelSettings& ch1 = *h.channel(1);
    EXPECT_TRUE(ch1.display);
    EXPECT_EQ(ch1.coupling, Coupling::AC);
    EXPECT_DOUBLE_EQ(ch1.probe, 10);
    // The scale is kept apart from the probe factor: 200 mV stays 0.2 here although the probe is
    // 10, and the screen conversion multiplies the two.
    EXPECT_DOUBLE_EQ(ch1.scaleVolts, 0.2);
    EXPECT_DOUBLE_EQ(ch1.offset, 11);
    EXPECT_DOUBLE_EQ(ch1.frequency.value_or(0), 1000);
    const ChannelSettings& ch2 = *h.channel(2);
    EXPECT_EQ(ch2.coupling, Coupling::DC);
    EXPECT_DOUBLE_EQ(ch2.probe, 1);
    EXPECT_DOUBLE_EQ(ch2.scaleVolts, 2);
    EXPECT_DOUBLE_EQ(ch2.offset, -82);
    EXPECT_EQ(h.runStatus, RunStatus::Trig);
    EXPECT_EQ(h.model, "HDS242_1");
    EXPECT_EQ(h.dataType, "SCREEN");
    EXPECT_EQ(h.trigger.mode, "SINGle");
    EXPECT_EQ(h.trigger.type, "Edge");
    EXPECT_EQ(h.trigger.channel, 1);
    EXPECT_DOUBLE_EQ(h.trigger.levelVolts.value_or(0), 0.08);
    EXPECT_EQ(h.trigger.edge, TriggerEdge::Rise);
    EXPECT_EQ(h.trigger.coupling, Coupling::DC);
    EXPECT_EQ(h.trigger.sweep, TriggerSweep::Auto);
}

struct HeadVariant
{
    // Becomes the suffix of the gtest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    std::string name;
    // Literal text, not a pattern; it must occur in the fixture exactly, quotes and case included.
    std::string from;
    std::string to;
    // Gets the whole result, so a row can check either a field of the head or the error with its
    // channel.
    std::function<void(const HeadResult&)> check;
};

// Channel 0 goes with errors that belong to no channel, such as a missing timebase; a fault within
// a channel carries that channel's number.
void expectError(const HeadResult& r, HeadError error, int channel)
{
    EXPECT_EQ(r.error, error);
    EXPECT_EQ(r.channel, channel);
}

// Each row is one edit of the fixture. `"TRIG"` hits the run status and not the `"Trig"` key
// because the search minds case, and `"PROBE":"1X",` can only be channel 2, whose probe is 1. Rows
// that remove a member take one neighbouring comma with it, so the rest stays valid JSON and the
// error comes from the missing member. The micro sign row is an ordinary literal because raw
// strings do not read the `\xC2\xB5` escapes. The picovolt row falls back to 1, so that a missing
// level cannot pass for the expected 0.
const std::vector<HeadVariant> variants = {
    {"rise_short_spelling", R"("RISE")", R"("RISe")",
     [](auto& r) { EXPECT_EQ(r.head.trigger.edge, TriggerEdge::Rise); }},
    {"fall", R"("RISE")", R"("FALL")",
     [](auto& r) { EXPECT_EQ(r.head.trigger.edge, TriggerEdge::Fall); }},
    {"fall_short_spelling", R"("RISE")", R"("FALl")",
     [](auto& r) { EXPECT_EQ(r.head.trigger.edge, TriggerEdge::Fall); }},
    {"auto_short_spelling", R"("AUTO")", R"("AUTo")",
     [](auto& r) { EXPECT_EQ(r.head.trigger.sweep, TriggerSweep::Auto); }},
    {"single_sweep_other_spelling", R"("AUTO")", R"("SINGlE")",
     [](auto& r) { EXPECT_EQ(r.head.trigger.sweep, TriggerSweep::Single); }},
    {"blank_before_unit", R"("2.00V")", R"("2.00 V")",
     [](auto& r) { EXPECT_DOUBLE_EQ(r.head.channel(2)->scaleVolts, 2.0); }},
    {"timebase_blank_before_unit", R"("500us")", R"("500 us")",
     [](auto& r) { EXPECT_DOUBLE_EQ(r.head.timebaseSeconds, 500e-6); }},
    {"timebase_micro_sign", R"("500us")", "\"500\xC2\xB5s\"",
     [](auto& r) { EXPECT_DOUBLE_EQ(r.head.timebaseSeconds, 500e-6); }},
    {"timebase_nanoseconds", R"("500us")", R"("5.0ns")",
     [](auto& r) { EXPECT_DOUBLE_EQ(r.head.timebaseSeconds, 5e-9); }},
    {"timebase_seconds", R"("500us")", R"("1000s")",
     [](auto& r) { EXPECT_DOUBLE_EQ(r.head.timebaseSeconds, 1000); }},
    {"megasamples", R"("500KSa/s")", R"("1MSa/s")",
     [](auto& r) { EXPECT_DOUBLE_EQ(r.head.sampleRate.value_or(0), 1e6); }},
    {"frequence_integer", "1000.00000", "1000",
     [](auto& r) { EXPECT_DOUBLE_EQ(r.head.channel(1)->frequency.value_or(0), 1000); }},
    {"frequence_short_float", "1000.00000", "1000.0",
     [](auto& r) { EXPECT_DOUBLE_EQ(r.head.channel(1)->frequency.value_or(0), 1000); }},
    {"channel_off", R"("DISPLAY":"ON","COUPLING":"DC")", R"("DISPLAY":"OFF","COUPLING":"DC")",
     [](auto& r) {
         // Channel 1 couples AC, so the fragment with `"COUPLING":"DC"` skips it and switches off
         // channel 2 alone.
         EXPECT_TRUE(r.head.channel(1)->display);
         EXPECT_FALSE(r.head.channel(2)->display);
     }},
    {"level_in_picovolts", R"("80.0mV")", R"("0.00pV")",
     [](auto& r) { EXPECT_DOUBLE_EQ(r.head.trigger.levelVolts.value_or(1), 0); }},
    {"level_negative", R"("80.0mV")", R"("-1.20V")",
     [](auto& r) { EXPECT_DOUBLE_EQ(r.head.trigger.levelVolts.value_or(0), -1.2); }},
    {"probe_twenty", R"("10X")", R"("20X")",
     [](auto& r) { EXPECT_DOUBLE_EQ(r.head.channel(1)->probe, 20); }},
    {"offset_as_text", R"("OFFSET":11)", R"("OFFSET":"11")",
     [](auto& r) { EXPECT_DOUBLE_EQ(r.head.channel(1)->offset, 11); }},
    {"peak_mode", R"("SAMPle")", R"("PEAK")",
     [](auto& r) { EXPECT_EQ(r.head.sampleType, SampleType::Peak); }},
    {"ready", R"("TRIG")", R"("READy")",
     [](auto& r) { EXPECT_EQ(r.head.runStatus, RunStatus::Ready); }},
    {"auto", R"("TRIG")", R"("AUTo")",
     [](auto& r) { EXPECT_EQ(r.head.runStatus, RunStatus::Auto); }},
    {"stop", R"("TRIG")", R"("STOP")",
     [](auto& r) { EXPECT_EQ(r.head.runStatus, RunStatus::Stop); }},
    {"scan", R"("TRIG")", R"("SCAN")",
     [](auto& r) { EXPECT_EQ(r.head.runStatus, RunStatus::Scan); }},
    {"end", R"("TRIG")", R"("end")", [](auto& r) { EXPECT_EQ(r.head.runStatus, RunStatus::End); }},
    {"unknown_run_status", R"("TRIG")", R"("WAIT")",
     [](auto& r) { EXPECT_EQ(r.head.runStatus, RunStatus::Unknown); }},
    {"lower_case_keys", R"("TIMEBASE":{"SCALE")", R"("timebase":{"scale")",
     [](auto& r) { EXPECT_DOUBLE_EQ(r.head.timebaseSeconds, 500e-6); }},
    {"unknown_keys", R"("DATATYPE")", R"("NEW":{"A":[1,2,{"B":null}],"C":true},"DATATYPE")",
     [](auto& r) { EXPECT_EQ(r.error, HeadError::None); }},
    {"no_trigger",
     R"(,"Trig":{"Mode":"SINGle","Type":"Edge","Items":{"Channel":"CH1","Level":"80.0mV","Edge":"RISE","Coupling":"DC","Sweep":"AUTO"}})",
     "",
     [](auto& r) {
         EXPECT_EQ(r.error, HeadError::None);
         // Without a trigger object the level is an empty optional, not 0 V, which would be a real
         // level.
         EXPECT_FALSE(r.head.trigger.levelVolts);
     }},
    {"no_sample",
     R"("SAMPLE":{"FULLSCREEN":600,"SLOWMOVE":-1,"DATALEN":600,"SAMPLERATE":"500KSa/s","TYPE":"SAMPle","DEPMEM":"4K"},)",
     "",
     [](auto& r) {
         EXPECT_EQ(r.error, HeadError::None);
         // Absent sample data is likewise no error; whoever uses the rate has to test the optional
         // first.
         EXPECT_FALSE(r.head.sampleRate);
     }},
    {"horizontal_offset", R"("HOFFSET":0)", R"("HOFFSET":-30)",
     [](auto& r) { EXPECT_EQ(r.head.horizontalOffset, -30); }},
    {"no_timebase_scale", R"("SCALE":"500us",)", "",
     [](auto& r) { expectError(r, HeadError::NoTimebaseScale, 0); }},
    {"timebase_in_volts", R"("500us")", R"("500mV")",
     [](auto& r) { expectError(r, HeadError::NoTimebaseScale, 0); }},
    {"no_channel_scale", R"("SCALE":"2.00V",)", "",
     [](auto& r) { expectError(r, HeadError::NoChannelScale, 2); }},
    {"no_channel_offset", R"("OFFSET":11,)", "",
     [](auto& r) { expectError(r, HeadError::NoChannelOffset, 1); }},
    {"no_channel_probe", R"("PROBE":"1X",)", "",
     [](auto& r) { expectError(r, HeadError::NoChannelProbe, 2); }},
    {"no_channels", R"("CHANNEL":[)", R"("CHANNELS":[)",
     [](auto& r) { expectError(r, HeadError::NoChannels, 0); }},
    {"cut_short", R"("Sweep":"AUTO"}}})", R"("Sweep":"AU)",
     [](auto& r) { expectError(r, HeadError::NotJson, 0); }},
};

// Empty, as it only ties the row type to `TEST_P`.
class HeadVariants : public ::testing::TestWithParam<HeadVariant>
{
};

TEST_P(HeadVariants, Read)
{
    const auto& v = GetParam();
    // A fragment that is not found has already recorded a failure inside `replaced`, but the check
    // still runs on the unedited head.
    GetParam().check(parseScreenHead(replaced(scripted::headFixture(), v.from, v.to)));
}

// Names each case after its row, as in `Cases/HeadVariants.Read/fall`, so one row can be picked
// with a gtest filter.
INSTANTIATE_TEST_SUITE_P(Cases, HeadVariants, ::testing::ValuesIn(variants),
                         [](const auto& info) { return info.param.name; });

TEST(Head, BothChannelsOff)
{
    std::string json = replaced(scripted::headFixture(), R"("ON")", R"("OFF")");
    // The first call turned the first `"ON"` into `"OFF"`, so the same search now lands on the
    // second channel.
    json = replaced(json, R"("ON")", R"("OFF")");
    const HeadResult r = parseScreenHead(json);
    ASSERT_EQ(r.error, HeadError::None);
    EXPECT_FALSE(r.head.channel(1)->display);
    EXPECT_FALSE(r.head.channel(2)->display);
}

TEST(Head, PaddingAfterTheObjectButNothingElse)
{
    // The count constructor is needed to get three real NUL bytes; a plain literal would end at
    // the first one when converted.
    EXPECT_EQ(parseScreenHead(scripted::headFixture() + std::string(3, '\0')).error,
              HeadError::None);
    EXPECT_EQ(parseScreenHead(scripted::headFixture() + "x").error, HeadError::NotJson);
    // Valid JSON, yet refused: the top level has to be an object.
    EXPECT_EQ(parseScreenHead(std::string_view("[1,2]")).error, HeadError::NotJson);
    // A hundred nested arrays that never close must come back as an ordinary error too.
    EXPECT_EQ(parseScreenHead(std::string(100, '[')).error, HeadError::NotJson);
}

struct SiCase
{
    const char* text;
    // The unit the caller expects; an empty one stands for a bare number such as `4K`.
    const char* unit;
    // Empty where the text must be refused: a foreign unit, no digits, an unknown prefix, or a
    // value that is not finite.
    std::optional<double> value;
};

TEST(Head, SiNumbers)
{
    const SiCase cases[] = {
        {"200mV", "V", 0.2},
        {"2.00 V", "V", 2.0},
        {"500us", "s", 500e-6},
        {"500KSa/s", "Sa/s", 5e5},
        {"250kSa/s", "Sa/s", 2.5e5},
        {"0.00pV", "V", 0.0},
        {"4.800mV", "V", 4.8e-3},
        {"32.00ns", "s", 32e-9},
        {"1.000kHz", "Hz", 1000.0},
        {"10X", "X", 10.0},
        {"4K", "", 4000.0},
        {"-1.640V", "V", -1.64},
        {"2.7600e+00", "V", 2.76},
        {"+5", "V", 5.0},
        {"5 mV ", "V", 5e-3},
        {"200mA", "V", std::nullopt},
        {"V", "V", std::nullopt},
        {"", "V", std::nullopt},
        {"1e999V", "V", std::nullopt},
        {"nanV", "V", std::nullopt},
        {"2xV", "V", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = detail::parseSi(c.text, c.unit);
        // Both sides must agree on having a value before `*got` is read. A mismatch ends the whole
        // test, so later rows are not tried.
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (c.value) {
            // The tolerance is relative: 5e-16 for 500 us. For an expected 0 it is 0, so that row
            // must match exactly.
            EXPECT_NEAR(*got, *c.value, std::abs(*c.value) * 1e-12);
        }
    }
}

} // namespace
