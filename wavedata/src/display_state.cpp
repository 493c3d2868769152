// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/display_state.h"

namespace wavedata {

// Returns the texts to bare labels and empties captions and cursor texts, but leaves the series
// colour, both line positions and savingEnabled as they were; resetting those too takes
// InitDisplayState.
void ClearReadouts(DisplayState& state)
{
    state.channel = {};
    state.frequencyText = "Frequency";
    state.periodText = "Period";
    state.peakText = "PK-PK";
    state.averageText = "Average";
    state.verticalText = "Vertical pos";
    state.voltPerStepText = "Voltage per ADC value";
    state.intervalText = "Time interval";
    state.attenuationText = "Probe attenuation";
    state.timeCaption.reset();
    state.voltCaption.reset();
    state.cursorTime.clear();
    state.cursorVolt.clear();
    state.cursorDelta.clear();
    state.attenuationSelectable = false;
    state.waveformLoaded = false;
    state.copyPanelVisible = false;
    state.TimeStep = 0.0;
}

void InitDisplayState(DisplayState& state)
{
    // Has to come first: it replaces the whole object, so a colour or label set before it would be
    // lost.
    state = DisplayState{};
    state.seriesColour = channel1Colour;
    ClearReadouts(state);
    state.horizontalLine = 0.0;
    state.referenceLine = 0.0;
    state.savingEnabled = false;
}

} // namespace wavedata
