// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "wavedata/display_state.h"

namespace wavedata {

/// What a load asks of the window. Without a window, these do nothing.
class ViewOperations
{
public:
    virtual ~ViewOperations() = default;
    virtual void showBusyCursor() {}
    virtual void removeBusyCursor() {}
    virtual void holdRedraw() {}
    virtual void resumeRedraw() {}
    /// Points added between begin and end are drawn once, at the end.
    virtual void beginTraceUpdate() {}
    virtual void endTraceUpdate() {}
    virtual void zoomFullExtent() {}
    /// Called from the loading thread between chunks (at least every ~50 ms while bytes come
    /// in): `done` of `total` bytes read, `total` 0 when unknown. Returning false cancels.
    virtual bool progress(std::uint64_t /*done*/, std::uint64_t /*total*/) { return true; }
};

/// Reads a waveform file into `state`: readouts, axis titles, series colour, both chart
/// lines, `TimeStep` and the trace, with the samples multiplied by `attenuation`
/// (1, 10 or 100). Writes a copy when the copy switch is on. Throws LoadError, a code
/// with its parameters; the view operations are balanced on every path. Throws
/// LoadCancelled when `view.progress` returned false: `state` is then as before the call
/// and no copy is written.
void ReadCSVFile(DisplayState& state, const std::filesystem::path& fileName,
                 std::int32_t attenuation, ViewOperations& view);
void ReadCSVFile(DisplayState& state, const std::filesystem::path& fileName,
                 std::int32_t attenuation);

/// ReadCSVFile on the text of a waveform file held in memory (a frame read from the
/// instrument). It is no file that was opened, so no copy is ever written of it, whatever
/// the copy switch says; the switch and the folder stay as they were.
void ReadCSVText(DisplayState& state, std::string_view text, std::int32_t attenuation);

} // namespace wavedata
