// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "test_support.h"
#include "wavedata/display_state.h"

namespace {

using namespace wavedata;

// Pins down the two resets of a DisplayState: InitDisplayState gives the state a window opens
// with, and ClearReadouts puts back the readouts but keeps the chart, the delta caption and the
// copy settings. The second test starts from a state with its items moved off their start values,
// compares it before and after clearing, then holds the result against a freshly initialised one.
TEST(DisplayStateTest, WindowStartState)
{
    DisplayState state;
    // One point and a folder name go in first, so the empty checks at the end show that
    // InitDisplayState removes old content and does not just rely on a new object being empty.
    state.trace.push_back({1.0, 2.0});
    state.copyFolder = "left over";
    InitDisplayState(state);

    // The channel and the captions are stored as codes, so they are checked through the text
    // coretext makes of them; the other readouts hold their text directly.
    EXPECT_EQ(coretext::channel(state), "<---");
    EXPECT_EQ(state.frequencyText, "Frequency");
    EXPECT_EQ(state.periodText, "Period");
    EXPECT_EQ(state.peakText, "PK-PK");
    EXPECT_EQ(state.averageText, "Average");
    EXPECT_EQ(state.verticalText, "Vertical pos");
    EXPECT_EQ(state.voltPerStepText, "Voltage per ADC value");
    EXPECT_EQ(state.intervalText, "Time interval");
    EXPECT_EQ(state.attenuationText, "Probe attenuation");
    EXPECT_EQ(coretext::timeCaption(state), "Zeit");
    EXPECT_EQ(coretext::voltCaption(state), "Spannung");
    EXPECT_EQ(coretext::deltaCaption(state), "X-Delta");
    EXPECT_EQ(coretext::voltAxisTitle(state), "Spannung");
    EXPECT_EQ(coretext::timeAxisTitle(state), "Zeit");
    // The parentheses are needed: the preprocessor would split the braced list at its commas into
    // extra macro arguments.
    EXPECT_EQ(state.seriesColour, (Rgb{255, 159, 0}));
    EXPECT_TRUE(state.trace.empty());
    EXPECT_EQ(state.TimeStep, 0.0);
    EXPECT_FALSE(state.savingEnabled);
    EXPECT_FALSE(state.attenuationSelectable);
    EXPECT_FALSE(state.copyPanelVisible);
    EXPECT_FALSE(state.copySwitch);
    EXPECT_TRUE(state.copyFolder.empty());
}

// Every item the reader or the window may have set, set to something else.
DisplayState everythingSet()
{
    // Built from std::string: GCC 12 warns falsely (-Wrestrict) on short literals here.
    using std::string;
    // A value equal to the start value would hide a reset, as before and after would then match.
    // That is why the flags are true here and TimeStep is 4.0, not 0.0.
    DisplayState state;
    state.channel = {ChannelCode::One, string(9, ' ') + "1Hz"};
    state.frequencyText = string("F=1Hz");
    state.periodText = string("T=1s");
    state.peakText = string("Vpp=1.00V");
    state.averageText = string("AvgV=1V");
    state.verticalText = string("Vpos=1V");
    state.voltPerStepText = string("ADC value=1mV");
    state.intervalText = string("Time interval=1.00ms");
    state.attenuationText = string("Probe attenuation=10X");
    state.timeCaption = unitMilliseconds;
    state.voltCaption = unitVolts;
    state.deltaCaption = unitMilliseconds;
    state.cursorTime = string("1.00");
    state.cursorVolt = string("2.00");
    state.cursorDelta = string("3.00");
    state.attenuationSelectable = true;
    state.copyPanelVisible = true;
    state.TimeStep = 4.0;
    state.trace = {{1.0, 2.0}, {3.0, 4.0}};
    state.seriesColour = channel2Colour;
    state.voltAxisTitle = unitMillivolts;
    state.timeAxisTitle = unitMilliseconds;
    state.horizontalLine = 0.5;
    state.referenceLine = 8.0;
    state.savingEnabled = true;
    state.copySwitch = true;
    state.copyFolder = "/copies";
    return state;
}

TEST(DisplayStateTest, ClearReadoutsLeavesChartDeltaAndCopySettings)
{
    const DisplayState before = everythingSet();
    DisplayState state = before;
    ClearReadouts(state);

    // The list works both ways: a readout that was not cleared is missing from the result, and a
    // kept item that was touched, such as trace, turns up as an extra name.
    EXPECT_EQ(wavetest::changedItems(before, state),
              wavetest::sortedItems({"channel", "frequencyText", "periodText", "peakText",
                                     "averageText", "verticalText", "voltPerStepText",
                                     "intervalText", "attenuationText", "timeCaption",
                                     "voltCaption", "cursorTime", "cursorVolt", "cursorDelta",
                                     "attenuationSelectable", "copyPanelVisible", "TimeStep"}));
    // The check above proves only that the readouts changed, not what they became. Copying the ten
    // kept items into a started state leaves the cleared ones as the only possible difference.
    DisplayState started;
    InitDisplayState(started);
    started.deltaCaption = state.deltaCaption;
    started.trace = state.trace;
    started.seriesColour = state.seriesColour;
    started.voltAxisTitle = state.voltAxisTitle;
    started.timeAxisTitle = state.timeAxisTitle;
    started.horizontalLine = state.horizontalLine;
    started.referenceLine = state.referenceLine;
    started.savingEnabled = state.savingEnabled;
    started.copySwitch = state.copySwitch;
    started.copyFolder = state.copyFolder;
    EXPECT_TRUE(wavetest::changedItems(started, state).empty())
        << "cleared readouts differ from those of a started window";
}

} // namespace
