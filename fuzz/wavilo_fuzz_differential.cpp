// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes read three ways: with the fast readings in chunks of a random size and
// random pieces from the source, with the general rule alone in one chunk, and from lines in
// memory. Any difference in the state, to the last bit of a sample, or in the message fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "stream_reader.h"
#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"
#include "wavedata/load_error.h"
#include "wavedata/text_lines.h"

namespace {

struct Outcome
{
    wavedata::DisplayState state;
    std::string message;
};

template <class Load> Outcome outcomeOf(Load&& load)
{
    Outcome outcome;
    wavedata::InitDisplayState(outcome.state);
    outcome.state.copySwitch = false; // never write files while fuzzing
    wavedata::ViewOperations view;
    try {
        load(outcome.state, view);
    } catch (const wavedata::LoadError& error) {
        outcome.message = error.what();
    }
    return outcome;
}

bool sameTrace(const wavedata::Trace& a, const wavedata::Trace& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

bool same(const Outcome& a, const Outcome& b)
{
    const auto& s = a.state;
    const auto& t = b.state;
    return a.message == b.message && s.channelText == t.channelText &&
           s.frequencyText == t.frequencyText && s.periodText == t.periodText &&
           s.peakText == t.peakText && s.averageText == t.averageText &&
           s.verticalText == t.verticalText && s.voltPerStepText == t.voltPerStepText &&
           s.intervalText == t.intervalText && s.attenuationText == t.attenuationText &&
           s.timeCaption == t.timeCaption && s.voltCaption == t.voltCaption &&
           s.deltaCaption == t.deltaCaption && s.cursorTime == t.cursorTime &&
           s.cursorVolt == t.cursorVolt && s.attenuationSelectable == t.attenuationSelectable &&
           s.waveformLoaded == t.waveformLoaded &&
           std::memcmp(&s.TimeStep, &t.TimeStep, sizeof s.TimeStep) == 0 &&
           s.seriesColour == t.seriesColour && s.voltAxisTitle == t.voltAxisTitle &&
           s.timeAxisTitle == t.timeAxisTitle &&
           std::memcmp(&s.horizontalLine, &t.horizontalLine, sizeof s.horizontalLine) == 0 &&
           s.savingEnabled == t.savingEnabled && sameTrace(s.trace, t.trace);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    constexpr std::int32_t factors[] = {1, 10, 100};
    const std::int32_t attenuation = factors[data[0] % 3];
    wavedata::detail::ReadTuning chunked;
    chunked.chunkBytes = 1 + data[1] % 97;
    chunked.pieceSeed = data[2] + 1u;
    const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
    wavedata::detail::ReadTuning general;
    general.fastPaths = false;

    const Outcome fast = outcomeOf([&](auto& state, auto& view) {
        wavedata::detail::ReadCSVBytes(state, bytes, "fuzz.CSV", attenuation, view, chunked);
    });
    const Outcome slow = outcomeOf([&](auto& state, auto& view) {
        wavedata::detail::ReadCSVBytes(state, bytes, "fuzz.CSV", attenuation, view, general);
    });
    const Outcome fromLines = outcomeOf([&](auto& state, auto& view) {
        wavedata::ReadCSVLines(state, wavedata::LineList::FromBytes(bytes), "fuzz.CSV",
                               attenuation, view);
    });
    if (!same(fast, slow) || !same(slow, fromLines))
        std::abort();
    return 0;
}
