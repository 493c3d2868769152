// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"
#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"
#include "wavedata/load_error.h"
#include "wavedata/units.h"

namespace {

using namespace wavedata;
using wavetest::changedItems;
using wavetest::crlfText;
using wavetest::loadText;

// UTF-8 bytes written as escapes. The second escape ends at the "l", which is no hexadecimal
// digit; a letter from a to f in its place would be taken into the escape.
const std::string noData = "Keine g\xC3\xBCltigen Daten";
const std::string micro = "\xC2\xB5";

// Gives each test a state of its own, so that nothing is carried over from another load unless the
// test loads twice on purpose.
DisplayState startedState()
{
    DisplayState state;
    InitDisplayState(state);
    return state;
}

// A waveform file: the head lines, padding to 11 lines and more, the index line, the samples.
std::string waveFile(const std::vector<std::string>& head,
                     const std::vector<std::string>& samples = {"0,1.0", "1,2.0"},
                     const std::string& indexLine = "index,V")
{
    std::vector<std::string> lines = head;
    // Ten lines before the index line make it the eleventh, the fewest lines with which the reader
    // looks for samples. A longer head is not padded and just moves the index line down.
    while (lines.size() < 10)
        lines.emplace_back();
    // Whatever follows this line is a sample to the reader, even if it contains a keyword.
    lines.push_back(indexLine);
    lines.insert(lines.end(), samples.begin(), samples.end());
    return crlfText(lines);
}

using Check = std::pair<std::function<std::string(const DisplayState&)>, std::string>;

// Head lines and the readouts they must lead to. A check's first part may be a wording function or
// a pointer to a member of DisplayState: std::function calls both with the state and gets the
// text.
struct HeadRow
{
    std::string name;
    // These lines come first in the file and in this order, which matters where a later line adds
    // to or replaces what an earlier one set.
    std::vector<std::string> head;
    std::vector<Check> texts;
    // The factor passed to the load, not the one a "Probe attenuation" line in the file names.
    std::int32_t attenuation = 1;
};

// googletest finds this overload through the argument's type and prints the row's name instead of
// its raw bytes.
void PrintTo(const HeadRow& row, std::ostream* out)
{
    *out << row.name;
}

class HeadRuleTest : public testing::TestWithParam<HeadRow>
{
};

// An empty message means that the load threw nothing. ASSERT stops here on a failure, as the
// readouts of a broken load would just add noise.
TEST_P(HeadRuleTest, SetsReadouts)
{
    DisplayState state = startedState();
    ASSERT_EQ(loadText(state, waveFile(GetParam().head), GetParam().attenuation), "");
    for (const auto& [item, text] : GetParam().texts)
        EXPECT_EQ(item(state), text);
}

// The gap between channel and frequency. The parentheses matter: with braces this would be a text
// of two characters, the one with code 9 and a blank.
const std::string nineBlanks(9, ' ');

// Positions count from 1. CH1 counts from position 11 on: in "Channel ,CH1" it stands at 10 and is
// ignored, in "Channel  ,CH1" at 11 and is taken. If both names stand late enough, CH1 wins. A
// peak is in volts if the line's first "v", in either case, comes after position 13; in
// "PK-PK,Vpp=2.08V" it is the one of "Vpp" at 7, hence "?". An "mV" counts regardless of that. The
// peak number is multiplied by the factor, 2.08 with 10 giving 20.80, while average and vertical
// position stay as written.
INSTANTIATE_TEST_SUITE_P(
    Rules, HeadRuleTest,
    testing::Values(
        HeadRow{"ChannelCh1AtPosition9", {"Channel,CH1"}, {{&coretext::channel, "<---"}}},
        HeadRow{"ChannelCh1AtPosition10", {"Channel ,CH1"}, {{&coretext::channel, "<---"}}},
        HeadRow{"ChannelCh1AtPosition12", {"Channel   ,CH1"}, {{&coretext::channel, "Kanal 1"}}},
        HeadRow{"ChannelCh1AtPosition11", {"Channel  ,CH1"}, {{&coretext::channel, "Kanal 1"}}},
        HeadRow{"ChannelCh2", {"Channel :,CH2"}, {{&coretext::channel, "Kanal 2"}}},
        HeadRow{"ChannelEarlyCh1LateCh2",
                {"x,,,CH1,,,,,,,CH2 Channel"},
                {{&coretext::channel, "Kanal 2"}}},
        HeadRow{"ChannelLateCh1BeatsCh2", {"Channel :,CH2,CH1"}, {{&coretext::channel, "Kanal 1"}}},
        HeadRow{"ChannelNeedsNoComma", {"Channel    CH1"}, {{&coretext::channel, "Kanal 1"}}},
        HeadRow{"ChannelRealHead", {"Channel\t\t\t  :,CH1"}, {{&coretext::channel, "Kanal 1"}}},
        HeadRow{"FrequencyExtendsChannel",
                {"Channel   ,CH1", "Frequency,F=1.000KHz"},
                {{&DisplayState::frequencyText, "F=1.000KHz"},
                 {&coretext::channel, "Kanal 1" + nineBlanks + "1.000KHz"}}},
        HeadRow{"FrequencyBeforeChannelExtendsArrow",
                {"Frequency,F=50Hz"},
                {{&coretext::channel, "<---" + nineBlanks + "50Hz"}}},
        HeadRow{"FrequencyRemovesOnlyFirstF",
                {"Frequency,F=F=1"},
                {{&coretext::channel, "<---" + nineBlanks + "F=1"}}},
        HeadRow{"FrequencyUnknown",
                {"Channel   ,CH1", "Frequency,?"},
                {{&DisplayState::frequencyText, "?"}, {&coretext::channel, "Kanal 1"}}},
        HeadRow{"FrequencyTwice",
                {"Frequency,F=1Hz", "Frequency,F=2Hz"},
                {{&DisplayState::frequencyText, "F=2Hz"},
                 {&coretext::channel, "<---" + nineBlanks + "1Hz" + nineBlanks + "2Hz"}}},
        HeadRow{"ChannelAfterFrequencyReplaces",
                {"Frequency,F=1Hz", "Channel   ,CH2"},
                {{&coretext::channel, "Kanal 2"}}},
        HeadRow{"PeriodMicro",
                {"Period,T=250.0us us"},
                {{&DisplayState::periodText, "T=250.0" + micro + "s us"}}},
        HeadRow{"PeriodCaseSensitive", {"Period,T=1uS"}, {{&DisplayState::periodText, "T=1uS"}}},
        HeadRow{
            "PeriodUnknown", {"Period \t\t\t  :,T=  ?"}, {{&DisplayState::periodText, "T=  ?"}}},
        HeadRow{"PeakShortLineNoUnit",
                {"PK-PK,Vpp=2.08V"},
                {{&DisplayState::peakText, "Vpp=2.08?"}},
                1},
        HeadRow{"PeakTimesAttenuation",
                {"PK-PK,Vpp=2.08V"},
                {{&DisplayState::peakText, "Vpp=20.80?"}},
                10},
        HeadRow{"PeakVoltsAfterPosition13",
                {"PK-PK\t\t\t\t  :,Vpp=2.000V"},
                {{&DisplayState::peakText, "Vpp=200.00V"}},
                100},
        HeadRow{"PeakMillivolts",
                {"PK-PK         :,Vpp=520mV"},
                {{&DisplayState::peakText, "Vpp=520.00mV"}}},
        HeadRow{"PeakCleanedExponentIsDigits",
                {"PK-PK,Vpp=-2.5e3V"},
                {{&DisplayState::peakText, "Vpp=-2.53?"}}},
        HeadRow{"PeakNoNumberIsZero", {"PK-PK,?"}, {{&DisplayState::peakText, "Vpp=0.00?"}}},
        HeadRow{"AverageAsWritten",
                {"Average,V=-514.7mV"},
                {{&DisplayState::averageText, "AvgV=-514.7mV"}},
                10},
        HeadRow{"AverageEmptyField", {"Average,"}, {{&DisplayState::averageText, "Avg"}}},
        HeadRow{"FieldEndsAtSecondComma", {"Average,a,b"}, {{&DisplayState::averageText, "Avga"}}},
        HeadRow{"VerticalAsWritten",
                {"Vertical pos,0.50V"},
                {{&DisplayState::verticalText, "Vpos=0.50V"}},
                10},
        HeadRow{"VoltPerStep",
                {"Voltage per ADC value:,200.00mV"},
                {{&DisplayState::voltPerStepText, "ADC value=200.00mV"}}},
        HeadRow{"Attenuation",
                {"Probe attenuation\t  :,10X"},
                {{&DisplayState::attenuationText, "Probe attenuation=10X"}}},
        HeadRow{"KeywordsAreCaseSensitive",
                {"frequency,5", "AVERAGE,5", "period,5"},
                {{&DisplayState::frequencyText, "Frequency"},
                 {&DisplayState::averageText, "Average"},
                 {&DisplayState::periodText, "Period"}}},
        HeadRow{"FirstKeywordInTableOrderDecides",
                {"Period Frequency,5"},
                {{&DisplayState::frequencyText, "5"}, {&DisplayState::periodText, "Period"}}},
        HeadRow{
            "AverageBeforeVerticalPos",
            {"Vertical pos Average,5"},
            {{&DisplayState::averageText, "Avg5"}, {&DisplayState::verticalText, "Vertical pos"}}},
        HeadRow{"KeywordAnywhereInLine", {"my Average:,7"}, {{&DisplayState::averageText, "Avg7"}}},
        HeadRow{"UnknownLinesIgnored", {"Model,HDS242", "x"}, {{&coretext::channel, "<---"}}}),
    [](const testing::TestParamInfo<HeadRow>& info) { return info.param.name; });

// The unit follows the same position rule as the peak. In "index,CH2_Voltage(V)" the first "v" is
// that of "Voltage" at position 11, so the later one is hidden and the unit is "?". In "index
// ,V" it stands at 16 and gives volts. These plain tests can share the name HeadRuleTest with the
// fixture, because the parameterised ones are registered with the prefix "Rules/".
TEST(HeadRuleTest, IndexCaptionFromTheWholeLine)
{
    const std::vector<std::pair<std::string, std::string>> table{
        {"index,CH1_Voltage(mV)", "Spannung [mV]"},
        {"index,CH2_Voltage(V)", "Spannung [?]"},
        {"index,V", "Spannung [?]"},
        {"index         ,V", "Spannung [V]"},
        // "index" wins over every other keyword in the same line.
        {"index,Frequency,Vpp", "Spannung [V]"}};
    for (const auto& [line, caption] : table) {
        DisplayState state = startedState();
        // One sample is needed, as a file with none ends in an error.
        ASSERT_EQ(loadText(state, waveFile({}, {"0,1"}, line)), "") << line;
        EXPECT_EQ(coretext::voltCaption(state), caption) << line;
        EXPECT_EQ(coretext::voltAxisTitle(state), caption) << line;
        // The readout still has its starting text, so the Frequency keyword in the last row had no
        // effect.
        EXPECT_EQ(state.frequencyText, "Frequency") << line;
    }
}

// A line that names a channel sets the colour; a line that names none, or names it too early,
// leaves the colour that was there.
TEST(HeadRuleTest, SeriesColourFollowsTheChannel)
{
    const struct
    {
        std::string line;
        Rgb before;
        Rgb after;
    } table[] = {
        {"Channel   ,CH1", channel2Colour, channel1Colour},
        {"Channel   ,CH2", channel1Colour, channel2Colour},
        {"Channel,CH1", channel2Colour, channel2Colour}, // CH1 at position 9 keeps the colour
        {"Model,HDS242", channel2Colour, channel2Colour},
    };
    for (const auto& row : table) {
        DisplayState state = startedState();
        // Set by hand to a colour that differs from the expected one in the first two rows, so
        // that a load that does nothing can't pass them.
        state.seriesColour = row.before;
        ASSERT_EQ(loadText(state, waveFile({row.line})), "");
        EXPECT_EQ(state.seriesColour, row.after) << row.line;
    }
}

// Both files go into the same state: the first shows that the selector stays off without the line,
// the second that the line alone turns it on.
TEST(HeadRuleTest, AttenuationLineEnablesSelector)
{
    DisplayState state = startedState();
    ASSERT_EQ(loadText(state, waveFile({"Average,1"})), "");
    EXPECT_FALSE(state.attenuationSelectable);
    ASSERT_EQ(loadText(state, waveFile({"Probe attenuation,1X"})), "");
    EXPECT_TRUE(state.attenuationSelectable);
}

// A "Time interval" line and everything that is derived from it: the step, its text and the unit
// in three captions.
struct IntervalRow
{
    std::string name;
    std::string line;
    // The step in the unit that is shown, so after any conversion. It is compared exactly, which
    // is why a row writes 99.01 / 1000 and not a rounded decimal.
    double timeStep;
    // Has two decimals and may therefore look rounded next to the step: 0.09901 ms shows as
    // "0.10ms".
    std::string intervalText;
    std::string unit; ///< in the time caption, the delta caption and the axis title
};

void PrintTo(const IntervalRow& row, std::ostream* out)
{
    *out << row.name;
}

class TimeIntervalTest : public testing::TestWithParam<IntervalRow>
{
};

TEST_P(TimeIntervalTest, StepTextAndCaptions)
{
    const auto& row = GetParam();
    DisplayState state = startedState();
    // The sample has the number 3, because at number 0 any step would give x = 0 and the check at
    // the end would prove nothing.
    ASSERT_EQ(loadText(state, waveFile({row.line}, {"3,1.0"})), "");
    EXPECT_EQ(state.TimeStep, row.timeStep);
    EXPECT_EQ(state.intervalText, row.intervalText);
    EXPECT_EQ(coretext::timeCaption(state), "Zeit [" + row.unit + "]");
    EXPECT_EQ(coretext::deltaCaption(state), "X-Delta [" + row.unit + "]");
    EXPECT_EQ(coretext::timeAxisTitle(state), "Zeit [" + row.unit + "]");
    // Guards the access to the first point below.
    ASSERT_EQ(state.trace.size(), 1u);
    EXPECT_EQ(state.trace[0].x, 3 * row.timeStep);
}

// A number above 99 is divided by 1000 once and takes the next larger unit: 400 us becomes 0.4 ms,
// and 250000 us becomes 250 ms, not 0.25 s. At exactly 99 it stays, and so do seconds, which have
// no larger unit here. An unknown unit with 500 ends as 0.5 ns. A zero, also a negative one or a
// text without digits, means one step per sample with the unit "samples". A text such as "1.2.3",
// which has digits but is no number, counts as 1.
INSTANTIATE_TEST_SUITE_P(
    Lines, TimeIntervalTest,
    testing::Values(
        IntervalRow{"ZeroIsSamples", "Time interval,0.00uS", 1.0, "Time interval=1 sample",
                    "samples"},
        IntervalRow{"NoDigitIsSamples", "Time interval,?", 1.0, "Time interval=1 sample",
                    "samples"},
        IntervalRow{"NegativeZeroIsSamples", "Time interval,-0.0uS", 1.0, "Time interval=1 sample",
                    "samples"},
        IntervalRow{"MicroToMilli", "Time interval,400.00uS", 0.4, "Time interval=0.40ms", "ms"},
        IntervalRow{"Ninety9StaysMicro", "Time interval,99.00uS", 99.0,
                    "Time interval=99.00" + micro + "s", micro + "s"},
        IntervalRow{"JustAbove99", "Time interval,99.01uS", 99.01 / 1000, "Time interval=0.10ms",
                    "ms"},
        IntervalRow{"LowersOnce", "Time interval,250000uS", 250.0, "Time interval=250.00ms", "ms"},
        IntervalRow{"UnknownBecomesNanoseconds", "Time interval,500.00xx", 0.5,
                    "Time interval=0.50ns", "ns"},
        IntervalRow{"NanoToMicro", "Time interval,120ns", 0.12, "Time interval=0.12" + micro + "s",
                    micro + "s"},
        IntervalRow{"SecondsStay", "Time interval,8000.00S", 8000.0, "Time interval=8000.00s", "s"},
        IntervalRow{"RealHead", "Time interval\t\t  :,8000.00uS", 8.0, "Time interval=8.00ms",
                    "ms"},
        // The keyword's own "v" at position 11 hides a later "v", but not an "mv"...
        IntervalRow{"OwnVHidesVolts", "Time interval,200V", 0.2, "Time interval=0.20ns", "ns"},
        IntervalRow{"MillivoltsNotHidden", "Time interval,500mV", 0.5, "Time interval=0.50V", "V"},
        // ...and a "v" before the keyword counts.
        IntervalRow{"VoltsBecomeEmpty", "abcdefghijklmnv,200,Time interval", 0.2,
                    "Time interval=0.20", ""},
        IntervalRow{"MillivoltsBecomeVolts", "abcdefghijklmnmv,500,Time interval", 0.5,
                    "Time interval=0.50V", "V"},
        IntervalRow{"NotANumberIsOne", "Time interval,1.2.3us", 1.0,
                    "Time interval=1.00" + micro + "s", micro + "s"},
        IntervalRow{"NegativeStep", "Time interval,-4.00uS", -4.0,
                    "Time interval=-4.00" + micro + "s", micro + "s"}),
    [](const testing::TestParamInfo<IntervalRow>& info) { return info.param.name; });

// Shows which items each load resets and which ones survive from the file before when the new file
// has no interval line.
TEST(TimeIntervalTest, WithoutIntervalLine)
{
    DisplayState state = startedState();
    ASSERT_EQ(loadText(state, waveFile({"Time interval,400.00uS"})), "");
    // Makes sure that there is an old unit to keep; without it the last two checks would have
    // nothing to show.
    ASSERT_EQ(coretext::deltaCaption(state), "X-Delta [ms]");
    // The next file has none: sample n at x = n, caption reset, delta and axis title kept.
    ASSERT_EQ(loadText(state, waveFile({"Average,1"}, {"5,1.0", "9,2.0"})), "");
    // With a step of 1 the sample's own number is its x, so 5 and 9 keep the gap between them.
    EXPECT_EQ(state.TimeStep, 1.0);
    EXPECT_EQ(state.trace[0].x, 5.0);
    EXPECT_EQ(state.trace[1].x, 9.0);
    EXPECT_EQ(coretext::timeCaption(state), "Zeit");
    EXPECT_EQ(state.intervalText, "Time interval");
    EXPECT_EQ(coretext::deltaCaption(state), "X-Delta [ms]");
    EXPECT_EQ(coretext::timeAxisTitle(state), "Zeit [ms]");
}

// Sample lines after a fixed head, the points they must give and the error, if one is expected.
struct SampleRow
{
    std::string name;
    std::vector<std::string> samples;
    // In a row with an error these are the points from before the bad line, as they stay in the
    // trace.
    std::vector<TracePoint> points; ///< with time step 2, vertical position 0.5, factor 10
    std::string message;            ///< empty: loads
};

void PrintTo(const SampleRow& row, std::ostream* out)
{
    *out << row.name;
}

class SampleRuleTest : public testing::TestWithParam<SampleRow>
{
};

// The head makes every part of the calculation visible: x = number * 2 and y = 10 * (value + 0.5).
// The sample "1,2.0" thus becomes (2, 25), which shows that the vertical position is added before
// the factor is applied.
TEST_P(SampleRuleTest, PointsAndFailures)
{
    const auto& row = GetParam();
    DisplayState state = startedState();
    const auto message =
        loadText(state, waveFile({"Vertical pos,0.5", "Time interval,2s"}, row.samples), 10);
    // EXPECT, so that the points kept after a failed load are still compared.
    EXPECT_EQ(message, row.message);
    // The sizes must match before the loop may index both lists.
    ASSERT_EQ(state.trace.size(), row.points.size());
    for (std::size_t i = 0; i < row.points.size(); ++i) {
        EXPECT_EQ(state.trace[i].x, row.points[i].x) << "point " << i;
        EXPECT_EQ(state.trace[i].y, row.points[i].y) << "point " << i;
    }
}

// Lines of fewer than three characters are skipped: "12" is ignored, while "123" counts as a
// sample and fails for want of a comma. The number is checked before the value, so "x,y" complains
// about "x". Blanks may stand before the number but not after it, and on both sides of the value.
// Numbers must fit into 32 signed bits: 2147483648 is one too many, while -2147483648 is accepted,
// and its x of -4294967296 shows that the product is not limited to 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Lines, SampleRuleTest,
    testing::Values(
        SampleRow{"Plain", {"0,1.0", "1,2.0"}, {{0, 15.0}, {2, 25.0}}, ""},
        SampleRow{"Decimals",
                  {"0,1.04", "1,-0.96"},
                  {{0, 10 * (1.04 + 0.5)}, {2, 10 * (-0.96 + 0.5)}},
                  ""},
        SampleRow{"XFromNumberNotPosition",
                  {"7,1", "-3,1", "7,0"},
                  {{14, 15.0}, {-6, 15.0}, {14, 5.0}},
                  ""},
        SampleRow{"ThreeCharacters", {"1,2"}, {{2, 25.0}}, ""},
        SampleRow{"ShortLinesSkipped", {"", "12", "1,2", "  ", "x"}, {{2, 25.0}}, ""},
        SampleRow{"FurtherFieldsIgnored", {"1,2,garbage,,"}, {{2, 25.0}}, ""},
        SampleRow{"BlanksAllowed", {" 1, 2.5 ", "\t2,\t-1.5"}, {{2, 30.0}, {4, -10.0}}, ""},
        SampleRow{"SignsAndExponent",
                  {"+2,+1.5E-1", "-1,-5e-1"},
                  {{4, 10 * (1.5E-1 + 0.5)}, {-2, 0.0}},
                  ""},
        SampleRow{"KeywordLineIsASample",
                  {"0,1", "Frequency,5"},
                  {{0, 15.0}},
                  "\"Frequency\" is an invalid integer"},
        SampleRow{
            "BlankAfterIndex", {"0,1", "5 ,1", "6,1"}, {{0, 15.0}}, "\"5 \" is an invalid integer"},
        SampleRow{"BadInBothFieldsIsInteger", {"x,y"}, {}, "\"x\" is an invalid integer"},
        SampleRow{"NoSecondField", {"0,1", "123"}, {{0, 15.0}}, "Range check error"},
        SampleRow{"EmptySecondField", {"0,1", "12,"}, {{0, 15.0}}, "\"\" is an invalid float"},
        SampleRow{
            "BadValue", {"0,1", "1,1.0V", "2,1"}, {{0, 15.0}}, "\"1.0V\" is an invalid float"},
        SampleRow{"ValueWithBlanksInMessage", {"1, inf "}, {}, "\" inf \" is an invalid float"},
        SampleRow{"CommaDecimal", {"1,2;5"}, {}, "\"2;5\" is an invalid float"},
        SampleRow{"IndexOutOfRange", {"2147483648,1"}, {}, "\"2147483648\" is an invalid integer"},
        SampleRow{"IndexAtTheEdge", {"-2147483648,0"}, {{-4294967296.0, 5.0}}, ""}),
    [](const testing::TestParamInfo<SampleRow>& info) { return info.param.name; });

// The first point is 10 * (1.0 + 0.5) = 15, and the volt cursor shows that same point with two
// decimals. The horizontal line gets the bare 0.5.
TEST(SampleRuleTest, VerticalPositionAndAttenuation)
{
    DisplayState state = startedState();
    ASSERT_EQ(loadText(state, waveFile({"Vertical pos,0.5"}, {"0,1.0"}), 10), "");
    EXPECT_EQ(state.trace[0].y, 15.0);
    EXPECT_EQ(state.horizontalLine, 0.5); // as read, not multiplied
    EXPECT_EQ(state.cursorVolt, "15.00");
}

// 1e308 still fits into a double; it is the factor 100 that takes it past the largest value. The
// result is an infinity of the same sign and no load error, and the volt cursor shows the first
// point as "Inf".
TEST(SampleRuleTest, HugeValuesAreInfinite)
{
    DisplayState state = startedState();
    ASSERT_EQ(loadText(state, waveFile({}, {"0,1e308", "1,-1e308"}), 100), "");
    EXPECT_TRUE(std::isinf(state.trace[0].y));
    EXPECT_EQ(state.cursorVolt, "Inf");
    EXPECT_EQ(state.trace[1].y, -std::numeric_limits<double>::infinity());
}

// Follows one complete file through the whole state: head readouts, captions, cursors, flags,
// trace and the calls to the view.
TEST(ReaderTest, GoodFileEveryItem)
{
    DisplayState state = startedState();
    // This and the reference line get values that a load must undo; with the starting values the
    // checks for false and 0.0 below could pass without any reset.
    state.copyPanelVisible = true;
    state.referenceLine = 12.0;
    wavetest::RecordingView view;
    const auto message = wavetest::loadMessage(
        [&] { ReadCSVFile(state, wavetest::testData("small_ch2.csv"), 1, view); });
    ASSERT_EQ(message, "");
    // A full load has to tell the view about the new trace as well, in the recorded order of
    // calls.
    EXPECT_EQ(view.calls, wavetest::callsWithTraceUpdate);
    EXPECT_EQ(coretext::channel(state), "Kanal 2" + nineBlanks + "1.000KHz");
    EXPECT_EQ(state.frequencyText, "F=1.000KHz");
    EXPECT_EQ(state.periodText, "T=1.000ms");
    EXPECT_EQ(state.peakText, "Vpp=2.08?");
    EXPECT_EQ(state.averageText, "AvgV=1.04V");
    EXPECT_EQ(state.verticalText, "Vpos=0.50V");
    EXPECT_EQ(state.voltPerStepText, "ADC value=40.00mV");
    EXPECT_EQ(state.intervalText, "Time interval=4.00" + micro + "s");
    EXPECT_EQ(state.attenuationText, "Probe attenuation=1X");
    EXPECT_EQ(coretext::timeCaption(state), "Zeit [" + micro + "s]");
    EXPECT_EQ(coretext::deltaCaption(state), "X-Delta [" + micro + "s]");
    EXPECT_EQ(coretext::timeAxisTitle(state), "Zeit [" + micro + "s]");
    EXPECT_EQ(coretext::voltCaption(state), "Spannung [?]");
    EXPECT_EQ(coretext::voltAxisTitle(state), "Spannung [?]");
    EXPECT_EQ(state.cursorTime, "0.00");
    // The first sample's 1.0 plus the vertical position of 0.5.
    EXPECT_EQ(state.cursorVolt, "1.50");
    EXPECT_EQ(state.cursorDelta, "");
    EXPECT_TRUE(state.attenuationSelectable);
    EXPECT_FALSE(state.copyPanelVisible);
    EXPECT_EQ(state.TimeStep, 4.0);
    // Written as numbers and not as the named constant, so that a change of the constant is
    // noticed here.
    EXPECT_EQ(state.seriesColour, (Rgb{0, 0, 128}));
    EXPECT_EQ(state.horizontalLine, 0.5);
    EXPECT_EQ(state.referenceLine, 0.0);
    EXPECT_TRUE(state.savingEnabled);
    // The x values are number * 4, the step from the file. The y values are written as sums, so
    // that they round exactly as the reader's own addition does.
    const std::vector<std::pair<double, double>> points{
        {0.0, 1.0 + 0.5}, {4.0, 1.04 + 0.5}, {8.0, 0.96 + 0.5}, {12.0, -0.5 + 0.5}};
    ASSERT_EQ(state.trace.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(state.trace[i].x, points[i].first);
        EXPECT_EQ(state.trace[i].y, points[i].second);
    }
}

// A second load must start from clean readouts. The channel is the item most at risk, since a
// frequency is added to its text: without the reset it would show "1.000KHz" twice.
TEST(ReaderTest, SameFileTwiceSameState)
{
    DisplayState once = startedState();
    ASSERT_EQ(loadText(once, wavetest::readBytes(wavetest::testData("small_ch2.csv"))), "");
    DisplayState twice = once;
    ASSERT_EQ(loadText(twice, wavetest::readBytes(wavetest::testData("small_ch2.csv"))), "");
    EXPECT_TRUE(changedItems(once, twice).empty());
}

// The same content with a byte order mark or in either UTF-16 byte order must give the same state
// as the plain file, item by item.
TEST(ReaderTest, EncodingsReadAlike)
{
    DisplayState plain = startedState();
    ASSERT_EQ(loadText(plain, wavetest::readBytes(wavetest::testData("small_ch2.csv"))), "");
    for (const char* name : {"small_lf.csv", "utf8_bom.csv", "utf16le.csv", "utf16be.csv"}) {
        DisplayState state = startedState();
        const auto message =
            wavetest::loadMessage([&] { ReadCSVFile(state, wavetest::testData(name), 1); });
        ASSERT_EQ(message, "") << name;
        // This file can't be compared as a whole, since it gives three points instead of four; its
        // check is the count.
        if (std::string(name) == "small_lf.csv") {
            ASSERT_EQ(state.trace.size(), 3u); // its short lines are skipped
            continue;
        }
        EXPECT_TRUE(changedItems(plain, state).empty()) << name;
    }
}

// A state that a good load left, with the window's own items set as well.
DisplayState afterGoodLoad()
{
    DisplayState state = startedState();
    // EXPECT, because ASSERT returns without a value and so can't be used in a function that
    // returns one.
    EXPECT_EQ(loadText(state, wavetest::readBytes(wavetest::testData("small_ch2.csv"))), "");
    // These three values differ from what a load leaves (false, 0.0 and an empty text), so that a
    // reset of them shows up as a change.
    state.copyPanelVisible = true;
    state.referenceLine = 3.0;
    state.cursorDelta = "1.00";
    return state;
}

// A load on top of a good one that gives no usable waveform. The message may still be empty: a
// file that is too short or has no index line is reported through the channel text, not by an
// exception.
struct FailureRow
{
    std::string name;
    std::string text;
    std::string message;
    // The list must be complete, as an item that changes without being named here fails the test
    // too.
    std::vector<std::string> changed; ///< items that differ from the state before the load
    // Looks at particular values after the load; may be null if the list of changes says enough.
    std::function<void(const DisplayState&)> check;
    // False for files of fewer than eleven lines, which leave the trace as it was.
    bool traceUpdate = true;
};

void PrintTo(const FailureRow& row, std::ostream* out)
{
    *out << row.name;
}

class FailureTest : public testing::TestWithParam<FailureRow>
{
};

// Compares the state after the load with a copy from before it, so that both a missing and an
// unexpected change are found.
TEST_P(FailureTest, LeavesTheDescribedState)
{
    const auto& row = GetParam();
    const DisplayState before = afterGoodLoad();
    DisplayState state = before;
    wavetest::RecordingView view;
    const auto message = loadText(state, row.text, 1, "wave.csv", view);
    EXPECT_EQ(message, row.message);
    // The row's list goes through sortedItems, as plus() appends its additions at the end without
    // regard to order.
    EXPECT_EQ(changedItems(before, state), wavetest::sortedItems(row.changed));
    EXPECT_EQ(view.calls,
              row.traceUpdate ? wavetest::callsWithTraceUpdate : wavetest::callsWithoutTraceUpdate);
    // Calling an empty std::function would throw, so rows without a check are skipped.
    if (row.check)
        row.check(state);
}

// What a reset load changes in every case, before its particular outcome.
const std::vector<std::string> resetItems{
    "channel",         "frequencyText",         "periodText",       "peakText",
    "averageText",     "verticalText",          "voltPerStepText",  "intervalText",
    "attenuationText", "timeCaption",           "cursorTime",       "cursorVolt",
    "cursorDelta",     "attenuationSelectable", "copyPanelVisible", "TimeStep",
    "horizontalLine",  "referenceLine",         "waveformLoaded",   "timeUnit"};

// Takes its first list by value, so that resetItems stays as it is for the other rows. Duplicates
// are not removed; an item must not be named in both lists.
std::vector<std::string> plus(std::vector<std::string> items, std::vector<std::string> more)
{
    items.insert(items.end(), more.begin(), more.end());
    return items;
}

// The rows go from the earliest end of a load to the latest. Fewer than eleven lines change three
// items and leave readouts and trace alone. From eleven lines on, the readouts are reset and the
// trace is emptied before the head is read, so a later failure leaves a mixture: what was reset,
// plus what the lines before the failure have set.
INSTANTIATE_TEST_SUITE_P(
    Paths, FailureTest,
    testing::Values(
        FailureRow{"FiveLines",
                   crlfText({"Channel   ,CH1", "a", "b", "index,V", "0,1"}),
                   "",
                   {"channel", "copyPanelVisible", "waveformLoaded"},
                   [](const DisplayState& s) { EXPECT_EQ(coretext::channel(s), noData); },
                   false},
        FailureRow{"TenLines",
                   crlfText({"Channel   ,CH1", "", "", "", "", "", "", "", "index,V", "0,1"}),
                   "",
                   {"channel", "copyPanelVisible", "waveformLoaded"},
                   [](const DisplayState& s) { EXPECT_EQ(coretext::channel(s), noData); },
                   false},
        FailureRow{
            "EmptyFile", "", "", {"channel", "copyPanelVisible", "waveformLoaded"}, nullptr, false},
        FailureRow{"NoIndexLine",
                   crlfText({"Channel   ,CH1", "Average,V=2V", "", "", "", "", "", "", "", "",
                             "Index,V", "0,1"}),
                   "", plus(resetItems, {"voltCaption", "trace", "seriesColour"}),
                   [](const DisplayState& s) {
                       // The missing index line replaces "Kanal 1", which the first line had set.
                       // "Index" with a capital is no keyword, so the whole file was read as head.
                       EXPECT_EQ(coretext::channel(s), noData);
                       EXPECT_EQ(s.averageText, "AvgV=2V");
                       EXPECT_TRUE(s.trace.empty());
                       // Still true from the good load before; a load that finds no index line
                       // does not take it back.
                       EXPECT_TRUE(s.savingEnabled);
                       EXPECT_EQ(s.TimeStep, 1.0);
                   }},
        FailureRow{"HeadLineWithoutComma",
                   waveFile({"Channel   ,CH1", "Average,V=2V", "Time interval,400uS",
                             "Period T=5ms", "Frequency,F=9Hz"}),
                   "Range check error",
                   plus(resetItems,
                        {"voltCaption", "deltaCaption", "trace", "seriesColour", "timeAxisTitle"}),
                   [](const DisplayState& s) {
                       // The failing line is "Period T=5ms", which has a keyword but no comma. The
                       // three lines before it have taken effect, the Frequency line after it has
                       // not.
                       EXPECT_EQ(coretext::channel(s), "Kanal 1");
                       EXPECT_EQ(s.averageText, "AvgV=2V");
                       // 400 us, converted to 0.4 ms.
                       EXPECT_EQ(s.TimeStep, 0.4);
                       EXPECT_EQ(s.frequencyText, "Frequency");
                       // Reset to the bare word, since the index line that would give it a unit
                       // was never reached.
                       EXPECT_EQ(coretext::voltCaption(s), "Spannung");
                       EXPECT_TRUE(s.trace.empty());
                   }},
        FailureRow{"BadSample", waveFile({"Vertical pos,0.5"}, {"0,1", "1,2", "2,x", "3,4"}),
                   "\"x\" is an invalid float", plus(resetItems, {"trace"}),
                   [](const DisplayState& s) {
                       // The two samples before the bad one stay; the good one after it is not
                       // read.
                       ASSERT_EQ(s.trace.size(), 2u);
                       // The value 2 plus the vertical position of 0.5.
                       EXPECT_EQ(s.trace[1].y, 2.5);
                       // The cursors are filled from the first point after all samples have been
                       // read, so they stay empty here although that point exists.
                       EXPECT_EQ(s.cursorTime, "");
                       EXPECT_EQ(s.cursorVolt, "");
                       // The head says 0.5, but the line is moved after the samples and not while
                       // the head is read.
                       EXPECT_EQ(s.horizontalLine, 0.0);
                       EXPECT_TRUE(s.savingEnabled); // kept from the load before
                       // The index line had been read by then. The text equals the one from the
                       // load before, so the caption is missing from the list of changes.
                       EXPECT_EQ(coretext::voltCaption(s), "Spannung [?]");
                   }},
        FailureRow{"IndexWithoutSamples",
                   crlfText({"Vertical pos,0.25", "", "", "", "", "", "", "", "", "", "index,V"}),
                   "List index (0) out of bounds", plus(resetItems, {"trace"}),
                   [](const DisplayState& s) {
                       EXPECT_TRUE(s.trace.empty());
                       EXPECT_TRUE(s.savingEnabled);
                       // Already set, unlike after a bad sample. The order is therefore samples,
                       // horizontal line, cursors, and it is the access to the first point for the
                       // cursors that fails.
                       EXPECT_EQ(s.horizontalLine, 0.25);
                       EXPECT_EQ(s.cursorTime, "");
                       // Back to the starting text, as this head has no Channel line.
                       EXPECT_EQ(coretext::channel(s), "<---");
                   }},
        FailureRow{"IndexFollowedByShortLinesOnly",
                   crlfText({"",   "", "",   "", "",   "", "",   "", "",   "", "index,V", "",
                             "ab", "", "12", "", "ab", "", "12", "", "ab", "", "12",      ""}),
                   "List index (0) out of bounds", plus(resetItems, {"trace"}), nullptr}),
    [](const testing::TestParamInfo<FailureRow>& info) { return info.param.name; });

// The counterpart to the BadSample row: saving starts out disabled, and a failed load does not
// enable it. Together they show that such a load leaves the flag as it finds it.
TEST(FailureTest, BadSampleKeepsSavingDisabled)
{
    DisplayState state = startedState();
    ASSERT_EQ(loadText(state, waveFile({}, {"0,1", "x,1"})), "\"x\" is an invalid integer");
    EXPECT_FALSE(state.savingEnabled);
    EXPECT_EQ(state.trace.size(), 1u);
}

// The file is opened before anything is reset, so a wrong name costs the user none of the
// readouts. Just the copy panel is hidden, which happens even before the opening.
TEST(FailureTest, MissingFileChangesOnlyTheCopyPanel)
{
    const DisplayState before = afterGoodLoad();
    DisplayState state = before;
    wavetest::RecordingView view;
    wavetest::TempDir dir;
    const auto missing = dir / "missing.csv";
    const auto message = wavetest::loadMessage([&] { ReadCSVFile(state, missing, 1, view); });
    // The end of the sentence is the C library's own text for ENOENT, here written out; it holds
    // where the library words it this way.
    EXPECT_EQ(message,
              "Unable to open file \"" + missing.string() + "\": No such file or directory");
    EXPECT_EQ(changedItems(before, state), std::vector<std::string>{"copyPanelVisible"});
    EXPECT_EQ(view.calls, wavetest::callsWithoutTraceUpdate);
}

// Two files without usable data, with different effects: too few lines are noticed before the
// trace is cleared, a missing index line not until after that.
TEST(FailureTest, ShortFileAfterGoodOneKeepsTheTrace)
{
    DisplayState state = afterGoodLoad();
    // A copy, because the loads below change the state's own trace.
    const auto trace = state.trace;
    ASSERT_EQ(
        wavetest::loadMessage([&] { ReadCSVFile(state, wavetest::testData("five_lines.csv"), 1); }),
        "");
    EXPECT_EQ(coretext::channel(state), noData);
    EXPECT_EQ(state.trace.size(), trace.size());
    ASSERT_EQ(
        wavetest::loadMessage([&] { ReadCSVFile(state, wavetest::testData("no_index.csv"), 1); }),
        "");
    EXPECT_EQ(coretext::channel(state), noData);
    EXPECT_TRUE(state.trace.empty());
}

// The instrument's own files, with what the rules give for their heads.
struct RealFile
{
    // Looked up in the real world directory, with upper and lower case as on the disk.
    std::string name;
    std::int32_t attenuation;
    std::string peakText;
    // The first point's voltage with two decimals, after the factor.
    std::string cursorVolt;
    std::size_t points;
    // Checked along with the count, so that an error that builds up over the samples would show.
    // With 4000 samples numbered from 0 the last x is 3999 * 8.0 = 31992.
    TracePoint last;
};

// A reminder for whoever adds a recording: a CSV file in the directory fails here until it is
// named in the list. A listed file that is absent is not noticed here but by the test that loads
// it.
TEST(RealWorldTest, EveryFileHasExpectations)
{
    // Kept by hand; a name belongs here once a test below checks its readouts.
    const std::vector<std::string> known{"spinlab_WAVE1.CSV"};
    for (const auto& entry : std::filesystem::directory_iterator(wavetest::realWorldDir())) {
        const auto name = entry.path().filename().string();
        if (entry.path().extension() == ".CSV" || entry.path().extension() == ".csv") {
            EXPECT_NE(std::find(known.begin(), known.end(), name), known.end())
                << name << " has no expected readouts yet";
        }
    }
}

// Loads the same recording with three factors. Peak, volt cursor and points grow with the factor;
// the other readouts must be the same each time.
TEST(RealWorldTest, SpinlabWave1)
{
    const RealFile table[] = {
        {"spinlab_WAVE1.CSV", 1, "Vpp=2.00V", "800.00", 4000, {3999 * 8.0, -400.0}},
        {"spinlab_WAVE1.CSV", 10, "Vpp=20.00V", "8000.00", 4000, {3999 * 8.0, -4000.0}},
        {"spinlab_WAVE1.CSV", 100, "Vpp=200.00V", "80000.00", 4000, {3999 * 8.0, -40000.0}},
    };
    for (const auto& row : table) {
        // Adds file and factor to every failure in this round, as the three rows share one name.
        SCOPED_TRACE(row.name + " x" + std::to_string(row.attenuation));
        DisplayState state = startedState();
        wavetest::RecordingView view;
        ASSERT_EQ(wavetest::loadMessage([&] {
                      ReadCSVFile(state, wavetest::realWorldDir() / row.name, row.attenuation,
                                  view);
                  }),
                  "");
        EXPECT_EQ(view.calls, wavetest::callsWithTraceUpdate);
        // No frequency follows, because the file's own is unknown ("?").
        EXPECT_EQ(coretext::channel(state), "Kanal 1");
        EXPECT_EQ(state.seriesColour, channel1Colour);
        EXPECT_EQ(state.frequencyText, "F=  ?");
        EXPECT_EQ(state.periodText, "T=  ?");
        // The PK-PK line's first "v" stands at position 14, so its unit is volts.
        EXPECT_EQ(state.peakText, row.peakText);
        // As written in the file for every factor, unlike the peak above it.
        EXPECT_EQ(state.averageText, "AvgV=-514.7mV");
        EXPECT_EQ(state.verticalText, "Vpos=0.00mV");
        EXPECT_EQ(state.voltPerStepText, "ADC value=200.00mV");
        // The file's own text. It stays 10X whatever factor was passed in, and the calculation
        // does not use it.
        EXPECT_EQ(state.attenuationText, "Probe attenuation=10X");
        EXPECT_TRUE(state.attenuationSelectable);
        EXPECT_EQ(state.intervalText, "Time interval=8.00ms");
        EXPECT_EQ(state.TimeStep, 8.0);
        EXPECT_EQ(coretext::timeCaption(state), "Zeit [ms]");
        EXPECT_EQ(coretext::deltaCaption(state), "X-Delta [ms]");
        EXPECT_EQ(coretext::timeAxisTitle(state), "Zeit [ms]");
        EXPECT_EQ(coretext::voltCaption(state), "Spannung [mV]");
        EXPECT_EQ(coretext::voltAxisTitle(state), "Spannung [mV]");
        EXPECT_EQ(state.cursorTime, "0.00");
        EXPECT_EQ(state.cursorVolt, row.cursorVolt);
        EXPECT_EQ(state.horizontalLine, 0.0);
        EXPECT_TRUE(state.savingEnabled);
        // ASSERT, because back() on an empty trace would be undefined.
        ASSERT_EQ(state.trace.size(), row.points);
        EXPECT_EQ(state.trace.back().x, row.last.x);
        EXPECT_EQ(state.trace.back().y, row.last.y);
    }
}

} // namespace

namespace {

// Samples are read eight bytes at a time where the text goes on after the line, and one
// character at a time at the very end; both readings must agree with ReadDouble/ReadInt32.
TEST(SampleShapesTest, SameValueMidFileAndAtTheEnd)
{
    // Runs of seven and eight digits stand on both sides of the point: with the point, seven fill
    // eight bytes and eight go beyond them. The last two values have more digits than a double can
    // hold, so both ways of reading must also round alike. The others cover signs, a missing digit
    // before or after the point, an exponent and blanks.
    const std::vector<std::string> values{"800.00",
                                          "-400.00",
                                          "0",
                                          "-0.00",
                                          "7",
                                          "1234567.1234567",
                                          "12345678.5",
                                          "1.12345678",
                                          "00000001.5",
                                          "1.",
                                          ".5",
                                          "-.5",
                                          "+1.5",
                                          "1e3",
                                          " 1.5",
                                          "1.5 ",
                                          "0.1",
                                          "9999999.9999999",
                                          "0.30000000000000004",
                                          "123456789012345678"};
    // Signs, leading zeros, seven and eight digits and a leading blank. A blank after the number
    // is left out, because the reader refuses it.
    const std::vector<std::string> indexes{"0",        "-0",       "7",  "0000001", "1234567",
                                           "-1234567", "12345678", "+5", " 9"};
    // Nine indexes, twenty values and seven layouts make 1260 loads, each into a fresh state.
    for (const auto& index : indexes) {
        for (const auto& value : values) {
            const std::string sample = index + "," + value;
            // The expected point comes from the general reading functions and uses the reader's
            // order of operations, value plus position and then the factor, so that an exact
            // comparison is fair.
            const double x = ReadInt32(index) * 2.0;
            const double y = 10 * (ReadDouble(value) + 0.25);
            // Eleven lines with plain line feeds, the last of them the index line. The samples may
            // follow with other line endings, so some of the texts mix two kinds.
            std::string head;
            for (const auto& line : {"Vertical pos,0.25", "Time interval,2s", "", "", "", "", "",
                                     "", "", "", "index,V"})
                head += std::string(line) + "\n";
            // The sample first and last, after each line ending.
            for (const std::string& text :
                 {head + sample + "\n1,1\n2,2\n", head + "1,1\n" + sample,
                  head + "1,1\n" + sample + "\r\n", head + sample + "\r\n1,1\r\n2,2\r\n",
                  head + sample + "\r1,1\r2,2\r", head + "1,1\r" + sample + "\r",
                  head + "1,1\r" + sample}) {
                DisplayState state = startedState();
                ASSERT_EQ(loadText(state, text, 10), "") << sample;
                // Finds out whether the tested sample was put first or second. This also works if
                // the sample contains "1,1" itself, as "0000001,1.5" does: the match then lies
                // behind the sample's own start, and index 0 is still right.
                const auto& point = state.trace[text.find(sample) < text.find("1,1") ? 0 : 1];
                EXPECT_EQ(point.x, x) << sample;
                EXPECT_EQ(point.y, y) << sample;
            }
        }
    }
}

} // namespace
