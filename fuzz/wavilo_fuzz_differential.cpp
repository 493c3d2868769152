// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes read two ways: with the fast readings in chunks of a random size and
// random pieces from the source, and with the general rule alone in one chunk. Any difference
// in the state, to the last bit of a sample, or in the failure fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "stream_reader.h"
#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"
#include "wavedata/load_error.h"

namespace {

struct Outcome
{
    wavedata::DisplayState state;
    std::optional<wavedata::LoadError> error;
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
        outcome.error = error;
    }
    return outcome;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The numbers to the last bit (NaN equal to itself, -0 not to 0), every other item through
// the state's own comparison, which cannot miss one.
bool same(const Outcome& a, const Outcome& b)
{
    const auto& s = a.state;
    const auto& t = b.state;
    if (a.error != b.error || s.trace.size() != t.trace.size())
        return false;
    for (std::size_t i = 0; i < s.trace.size(); ++i)
        if (!sameBits(s.trace.x(i), t.trace.x(i)) || !sameBits(s.trace.y(i), t.trace.y(i)))
            return false;
    if (!sameBits(s.TimeStep, t.TimeStep) || !sameBits(s.horizontalLine, t.horizontalLine) ||
        !sameBits(s.referenceLine, t.referenceLine))
        return false;
    auto withoutNumbers = [](const wavedata::DisplayState& state) {
        wavedata::DisplayState rest = state;
        rest.trace.clear();
        rest.TimeStep = rest.horizontalLine = rest.referenceLine = 0.0;
        return rest;
    };
    return withoutNumbers(s) == withoutNumbers(t);
}

} // namespace

// A team of a few threads meets every order of pieces that a larger one does; a member per
// core of a large machine only waits its turn, and cost a third of the runs.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    wavedata::SetLoadThreadLimit(3);
    return 0;
}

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
    if (!same(fast, slow))
        std::abort();
    return 0;
}
