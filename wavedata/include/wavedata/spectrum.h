// SPDX-License-Identifier: GPL-3.0-or-later
// The magnitude spectrum of equally spaced samples, by FFTW's real-to-complex transform.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "wavedata/display_state.h"

namespace wavedata {

enum class SpectrumWindow
{
    Hann,
    FlatTop,
    Rectangle,
};

/// "hann", "flattop", "rectangle".
std::string_view SpectrumWindowName(SpectrumWindow window);
std::optional<SpectrumWindow> SpectrumWindowFromName(std::string_view name);

/// Levels below this (a bin of exact zeros) are shown as this, since dB of 0 is -inf.
inline constexpr double spectrumFloor = -400.0;

struct Spectrum
{
    SpectrumWindow window = SpectrumWindow::Hann;
    /// Frequency from one bin to the next: 1 / (samples x interval).
    double binWidth = 0.0;
    /// Bin k, at k x binWidth, in dB re 1 (dBV for volts): the RMS of a sine at that
    /// frequency, the mean at bin 0. Empty for fewer than two samples.
    std::vector<double> levels;

    /// The strongest local maximum above the bins that the mean leaks into.
    bool hasPeak = false;
    std::size_t peakBin = 0;
    /// Interpolated between bins by the window's own shape, and the level corrected for
    /// the tone lying between them.
    double peakFrequency = 0.0;
    double peakLevel = 0.0;
};

/// A spectrum in two steps: the samples are taken into the transform's own buffer when the
/// job is made, so that the caller may change them afterwards; run() then does the rest, on
/// any thread.
class SpectrumJob
{
public:
    SpectrumJob(std::span<const double> samples, double interval, SpectrumWindow window);
    SpectrumJob(std::span<const TracePoint> points, double valueScale, double interval,
                SpectrumWindow window);
    SpectrumJob(SpectrumJob&&) noexcept;
    SpectrumJob& operator=(SpectrumJob&&) noexcept;
    ~SpectrumJob();

    /// The spectrum of the samples taken; once (a second call gives an empty one).
    Spectrum run();

    struct Input;

private:
    std::unique_ptr<Input> m_input;
};

/// Spectrum of `samples`, `interval` apart (seconds give Hz), any count. Plans are made once
/// per length and kept; safe to call from several threads.
Spectrum ComputeSpectrum(std::span<const double> samples, double interval, SpectrumWindow window);
/// The same over the y of `points`, each multiplied by `valueScale` (to volts, say),
/// without a copy of the samples.
Spectrum ComputeSpectrum(std::span<const TracePoint> points, double valueScale, double interval,
                         SpectrumWindow window);

/// The spectrum of the trace's points [first, last) in volts over seconds (units.h codes
/// of the state's axes), taking the points as `TimeStep` apart.
Spectrum TraceSpectrum(const DisplayState& state, std::size_t first, std::size_t last,
                       SpectrumWindow window);
/// The same as a job, to be run later.
SpectrumJob TraceSpectrumJob(const DisplayState& state, std::size_t first, std::size_t last,
                             SpectrumWindow window);

/// For a zoomed range: the largest length up to `count` whose prime factors are 2, 3, 5 and 7
/// only, which the transform does several times faster than a length with a large prime
/// factor, at most 1.6 % below `count`. Below 65536 samples any length is fast enough and
/// `count` is kept.
std::size_t FastSpectrumLength(std::size_t count);

/// Hz, kHz or MHz for a frequency axis that reaches `highest` Hz.
struct FrequencyUnit
{
    double divisor;
    std::string_view name;
};
FrequencyUnit FrequencyUnitFor(double highest);

/// The window's coherent gain (mean of its weights): 0.5 for Hann, 1 for Rechteck.
double CoherentGain(SpectrumWindow window);

/// The window's response at `offset` bins from a tone, relative to the tone's own bin.
double WindowResponse(SpectrumWindow window, double offset);

} // namespace wavedata
