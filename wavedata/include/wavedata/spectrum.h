// SPDX-License-Identifier: GPL-3.0-or-later
// The magnitude spectrum of equally spaced samples, by FFTW's real-to-complex transform.
#pragma once

#include <atomic>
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

/// A range of more points than this is not transformed at once: its spectrum is the mean of
/// the power of segments of this many points (Welch's method), each in the chosen window,
/// their starts spread evenly over the range so that every point counts and neighbours
/// overlap by at least half a segment. Memory beyond the samples taken and time a point stay
/// bounded at any length, and the bins are as fine as 1 / (this x interval). A power of two:
/// the transform's fastest length.
inline constexpr std::size_t spectrumSegmentLength = std::size_t{1} << 20;

struct Spectrum
{
    SpectrumWindow window = SpectrumWindow::Hann;
    /// Frequency from one bin to the next: 1 / (samples x interval).
    double binWidth = 0.0;
    /// Bin k, at k x binWidth, in dB re 1 (dBV for volts): the RMS of a sine at that
    /// frequency, the mean at bin 0; at exactly half the sampling rate the RMS of the samples
    /// (a cosine there has an RMS that its phase sets). Empty for fewer than two samples.
    /// Averaged over segments, the mean of their power.
    std::vector<double> levels;
    /// Segments whose power was averaged: 1 for a single transform of every point, 0 for no
    /// spectrum.
    std::size_t segments = 0;
    /// Points in each transform.
    std::size_t segmentLength = 0;

    /// The strongest local maximum above the bins that the mean leaks into, if it stands
    /// clearly out of the rest: at least 10 log10(log2(1000 B)) dB, and never less than 10 dB,
    /// above the median level of the B bins above those the mean leaks into (13.4 dB for
    /// 2048 bins, 14.6 dB for 2^19). Noise spreads its power over the bins as an exponential
    /// distribution, of which a bin exceeds t times the median with probability 2^-t: noise
    /// alone, in any bin of a single transform, reaches the margin in fewer than one spectrum
    /// in a thousand; an average over segments varies less and reaches it more rarely still.
    /// A spike in zeros, noise, a flat spectrum have none.
    bool hasPeak = false;
    std::size_t peakBin = 0;
    /// Interpolated between bins by the window's own shape, and the level corrected for
    /// the tone lying between them: the RMS of the sine. Within the window's main lobe and a
    /// bin of 0 Hz or half the sampling rate a tone overlaps its own mirror image (at -f, or
    /// fs - f), and how they add depends on its phase, which levels alone do not hold: there
    /// amplitude, phase and frequency of a real cosine (and the mean, near 0 Hz) are fitted
    /// to the complex bins by the window's exact transform, from a quarter bin up. A tone at
    /// exactly half the sampling rate reads the RMS of its samples, which its phase sets.
    /// Averaged spectra, whose segments' phases differ, are read from their levels only.
    double peakFrequency = 0.0;
    double peakLevel = 0.0;
};

/// A spectrum in two steps: run() does the transforms, on any thread. A range of at most
/// spectrumSegmentLength samples is taken into the transform's own buffer when the job is
/// made, so that the caller may change them afterwards. A longer one is averaged over segments
/// read from the caller's samples as run() goes, which spares a copy of the whole range
/// (800 MB at 1e8 samples): its samples must stay as they are until run() has returned, which
/// stop() shortens to one segment's transform.
class SpectrumJob
{
public:
    SpectrumJob(std::span<const double> samples, double interval, SpectrumWindow window);
    SpectrumJob(TraceView points, double valueScale, double interval, SpectrumWindow window);
    SpectrumJob(SpectrumJob&&) noexcept;
    SpectrumJob& operator=(SpectrumJob&&) noexcept;
    ~SpectrumJob();

    /// The spectrum of the samples taken; once (a second call gives an empty one).
    Spectrum run();
    /// From any thread: a run() under way ends after its current segment, and one not yet
    /// begun at once, both with an empty spectrum.
    void stop();

    struct Input;

private:
    std::unique_ptr<Input> m_input;
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
};

/// Spectrum of `samples`, `interval` apart (seconds give Hz), any count. Plans are made once
/// per length and kept; safe to call from several threads.
Spectrum ComputeSpectrum(std::span<const double> samples, double interval, SpectrumWindow window);
/// The same over the y of `points`, each multiplied by `valueScale` (to volts, say),
/// without a copy of the samples.
Spectrum ComputeSpectrum(TraceView points, double valueScale, double interval,
                         SpectrumWindow window);

/// The spectrum of the trace's points [first, last) in volts over seconds (units.h codes
/// of the state's axes), taking the points as `TimeStep` apart. A range of at most
/// spectrumSegmentLength points is shortened to FastSpectrumLength at its end: a length with a
/// large prime factor takes the transform ten times as long and more than twice the memory,
/// while dropping at most 1.6 % of the points keeps every bin a bin of the window's own
/// shape, so levels, their scale and the peak's interpolation stay exact. Padding with zeros
/// instead would change the bin width and stretch the window's response over the bins, which
/// the interpolation and the level scale would then have to undo. Longer ranges are averaged
/// over segments of a fast length anyway.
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
