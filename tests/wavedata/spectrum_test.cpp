// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "wavedata/sample_export.h"
#include "wavedata/spectrum.h"

namespace {

using wavedata::SpectrumWindow;

struct Tone
{
    double frequency; // Hz
    double rms;       // V
    double phase = 0.3;
};

std::vector<double> samplesOf(std::size_t n, double interval, double mean,
                              const std::vector<Tone>& tones)
{
    std::vector<double> samples(n, mean);
    for (std::size_t i = 0; i < n; ++i)
        for (const Tone& tone : tones)
            samples[i] +=
                tone.rms * std::numbers::sqrt2 *
                std::sin(2 * std::numbers::pi * tone.frequency * interval * i + tone.phase);
    return samples;
}

double dbv(double rms)
{
    return 20 * std::log10(rms);
}

struct ToneRow
{
    const char* name;
    SpectrumWindow window;
    std::size_t n;
    double interval;
    double mean;
    std::vector<Tone> tones;
    double peakFrequency;
    double frequencyTolerance; // Hz
    double peakLevel;          // dBV
    double levelTolerance;     // dB
};

class SpectrumTones : public testing::TestWithParam<ToneRow>
{
};

TEST_P(SpectrumTones, PeakFrequencyAndLevel)
{
    const ToneRow& row = GetParam();
    const auto spectrum = wavedata::ComputeSpectrum(
        samplesOf(row.n, row.interval, row.mean, row.tones), row.interval, row.window);
    ASSERT_EQ(spectrum.levels.size(), row.n / 2 + 1);
    EXPECT_DOUBLE_EQ(spectrum.binWidth, 1.0 / (row.n * row.interval));
    ASSERT_TRUE(spectrum.hasPeak);
    EXPECT_NEAR(spectrum.peakFrequency, row.peakFrequency, row.frequencyTolerance);
    EXPECT_NEAR(spectrum.peakLevel, row.peakLevel, row.levelTolerance);
}

// 1 MS/s unless said otherwise. 1000 Hz in 4000 samples lies on bin 4; 1030 Hz and 1012.5 Hz
// between bins, the last one half-way, where a bin alone is worst.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, SpectrumTones,
    testing::Values(
        ToneRow{"FlatTop1VrmsOnBin", SpectrumWindow::FlatTop, 4000, 1e-5, 0.0, {{1000, 1.0}}, 1000, 0.5, 0.0, 0.1},
        ToneRow{"FlatTop1VrmsHalfBin", SpectrumWindow::FlatTop, 4000, 1e-5, 0.0, {{1012.5, 1.0}}, 1012.5, 0.5, 0.0, 0.1},
        ToneRow{"HannHalfBinCorrected", SpectrumWindow::Hann, 4000, 1e-5, 0.0, {{1012.5, 1.0}}, 1012.5, 0.05, 0.0, 0.05},
        ToneRow{"HannBetweenBins", SpectrumWindow::Hann, 10007, 1e-6, 0.0, {{50321.0, 0.25}}, 50321.0, 1.0, dbv(0.25), 0.05},
        ToneRow{"RectangleOnBin", SpectrumWindow::Rectangle, 1000, 1e-3, 0.0, {{50.0, 2.0}}, 50.0, 1e-6, dbv(2.0), 1e-6},
        ToneRow{"RectangleBetweenBins", SpectrumWindow::Rectangle, 1000, 1e-3, 0.0, {{50.3, 2.0}}, 50.3, 0.05, dbv(2.0), 0.1},
        ToneRow{"HannOnLargeMean", SpectrumWindow::Hann, 4000, 8e-3, -0.5, {{3.0, 0.05}}, 3.0, 0.01, dbv(0.05), 0.05},
        ToneRow{"TwoTonesStrongerWins", SpectrumWindow::Hann, 8192, 1e-6, 0.0, {{10000, 0.1}, {30000, 0.7}}, 30000, 1.0, dbv(0.7), 0.05},
        ToneRow{"OddPrimeLength", SpectrumWindow::FlatTop, 99991, 1e-6, 0.2, {{12345.0, 0.5}}, 12345.0, 1.0, dbv(0.5), 0.1}),
    [](const testing::TestParamInfo<ToneRow>& info) { return std::string(info.param.name); });
// clang-format on

// Every bin against the transform by its definition, in long double: even lengths go through
// the half-length complex transform, odd ones through the real one.
TEST(Spectrum, EveryBinAsTheDefinitionGivesIt)
{
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0.1, 1.0);
    for (const std::size_t n : {2u, 3u, 4u, 6u, 7u, 10u, 256u, 999u, 1000u, 1026u}) {
        SCOPED_TRACE(n);
        std::vector<double> samples(n);
        for (double& sample : samples)
            sample = noise(random);
        const auto spectrum = wavedata::ComputeSpectrum(samples, 1.0, SpectrumWindow::Rectangle);
        ASSERT_EQ(spectrum.levels.size(), n / 2 + 1);
        for (std::size_t k = 0; k <= n / 2; ++k) {
            std::complex<long double> sum = 0;
            for (std::size_t i = 0; i < n; ++i)
                sum += static_cast<long double>(samples[i]) *
                       std::polar(1.0L, -2 * std::numbers::pi_v<long double> *
                                            static_cast<long double>((k * i) % n) / n);
            // A bin that is its own mirror holds all of its power; the others half of it.
            const bool ownMirror = k == 0 || 2 * k == n;
            const double rms =
                static_cast<double>(std::abs(sum)) / n * (ownMirror ? 1 : std::numbers::sqrt2);
            EXPECT_NEAR(spectrum.levels[k], dbv(rms), 1e-7) << "bin " << k;
        }
    }
}

TEST(Spectrum, TwoTonesBothShowAtTheirLevels)
{
    const std::size_t n = 8192;
    const double interval = 1e-6;
    const auto spectrum =
        wavedata::ComputeSpectrum(samplesOf(n, interval, 0.0, {{10000, 0.1}, {30000, 0.7}}),
                                  interval, SpectrumWindow::FlatTop);
    const auto levelAt = [&](double frequency) {
        const auto bin = static_cast<std::size_t>(std::lround(frequency / spectrum.binWidth));
        double best = wavedata::spectrumFloor;
        for (std::size_t k = bin - 1; k <= bin + 1; ++k)
            best = std::max(best, spectrum.levels[k]);
        return best;
    };
    EXPECT_NEAR(levelAt(10000), dbv(0.1), 0.1);
    EXPECT_NEAR(levelAt(30000), dbv(0.7), 0.1);
    // Half-way between them: only the window's sidelobes.
    EXPECT_LT(levelAt(20000), dbv(0.1) - 60);
}

TEST(Spectrum, DcOnlyHasItsMeanInBinZeroAndNoPeak)
{
    for (const SpectrumWindow window :
         {SpectrumWindow::Hann, SpectrumWindow::FlatTop, SpectrumWindow::Rectangle}) {
        SCOPED_TRACE(std::string(wavedata::SpectrumWindowName(window)));
        const std::vector<double> samples(1000, -0.5);
        const auto spectrum = wavedata::ComputeSpectrum(samples, 1e-3, window);
        EXPECT_NEAR(spectrum.levels[0], dbv(0.5), 1e-9);
        EXPECT_FALSE(spectrum.hasPeak);
    }
}

TEST(Spectrum, ToneAtHalfTheSamplingRateLiesInTheLastBinAlone)
{
    // +-1 V in turn: 1 V RMS, all of it in the last bin of an even length.
    std::vector<double> samples(1000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = i % 2 ? -1.0 : 1.0;
    const auto spectrum = wavedata::ComputeSpectrum(samples, 1e-3, SpectrumWindow::Rectangle);
    EXPECT_NEAR(spectrum.levels.back(), 0.0, 1e-9);
    EXPECT_LT(spectrum.levels[250], -200.0);
}

TEST(Spectrum, FastLengthOfAZoomedRange)
{
    // count, length: kept below 65536; else the nearest 2^a 3^b 5^c 7^d at or below.
    for (const auto& [count, length] :
         std::vector<std::pair<std::size_t, std::size_t>>{{0, 0},
                                                          {1, 1},
                                                          {65521, 65521},
                                                          {65537, 65536},
                                                          {1000003, 1000000},
                                                          {999983, 995328},
                                                          {9999991, 9953280},
                                                          {2 * 3 * 5 * 7 * 11 * 13 * 17, 510300}}) {
        EXPECT_EQ(wavedata::FastSpectrumLength(count), length) << count;
    }
}

TEST(Spectrum, TooFewSamplesGiveNoSpectrum)
{
    for (const std::size_t n : {0u, 1u}) {
        const std::vector<double> samples(n, 1.0);
        const auto spectrum = wavedata::ComputeSpectrum(samples, 1e-3, SpectrumWindow::Hann);
        EXPECT_TRUE(spectrum.levels.empty());
        EXPECT_FALSE(spectrum.hasPeak);
    }
}

TEST(Spectrum, AllZerosReadAsTheFloorNotInfinity)
{
    const std::vector<double> samples(64, 0.0);
    const auto spectrum = wavedata::ComputeSpectrum(samples, 1.0, SpectrumWindow::Hann);
    for (const double level : spectrum.levels)
        EXPECT_EQ(level, wavedata::spectrumFloor);
    EXPECT_FALSE(spectrum.hasPeak);
}

struct GainRow
{
    SpectrumWindow window;
    double coherentGain;
    double halfBinLossDb; // response half-way between two bins
    double halfBinTolerance;
};

TEST(Spectrum, WindowGains)
{
    for (const GainRow& row : {GainRow{SpectrumWindow::Rectangle, 1.0, -3.92, 0.01},
                               GainRow{SpectrumWindow::Hann, 0.5, -1.42, 0.01},
                               GainRow{SpectrumWindow::FlatTop, 0.21557895, 0.0, 0.02}}) {
        SCOPED_TRACE(std::string(wavedata::SpectrumWindowName(row.window)));
        EXPECT_DOUBLE_EQ(wavedata::CoherentGain(row.window), row.coherentGain);
        EXPECT_DOUBLE_EQ(wavedata::WindowResponse(row.window, 0.0), 1.0);
        EXPECT_NEAR(dbv(std::abs(wavedata::WindowResponse(row.window, 0.5))), row.halfBinLossDb,
                    row.halfBinTolerance);
    }
}

TEST(Spectrum, PlansAreReusedWithTheSameResult)
{
    const auto samples = samplesOf(4096, 1e-6, 0.1, {{12345, 0.3}});
    const auto first = wavedata::ComputeSpectrum(samples, 1e-6, SpectrumWindow::Hann);
    // Another length in between, then the first again.
    wavedata::ComputeSpectrum(samplesOf(3000, 1e-6, 0.0, {{1000, 1}}), 1e-6,
                              SpectrumWindow::FlatTop);
    const auto again = wavedata::ComputeSpectrum(samples, 1e-6, SpectrumWindow::Hann);
    EXPECT_EQ(first.levels, again.levels);
    EXPECT_EQ(first.peakFrequency, again.peakFrequency);
}

// More lengths than the plan cache keeps: old plans go while others are made and used.
TEST(Spectrum, ManyLengthsFromSeveralThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (std::size_t n = 100 + t; n < 130; ++n) {
                const auto spectrum = wavedata::ComputeSpectrum(
                    samplesOf(n, 1e-3, 0.0, {{100.0, 1.0}}), 1e-3, SpectrumWindow::FlatTop);
                EXPECT_NEAR(spectrum.peakLevel, 0.0, 0.1) << n;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
}

TEST(Spectrum, WindowNamesRoundTrip)
{
    for (const SpectrumWindow window :
         {SpectrumWindow::Hann, SpectrumWindow::FlatTop, SpectrumWindow::Rectangle})
        EXPECT_EQ(wavedata::SpectrumWindowFromName(wavedata::SpectrumWindowName(window)), window);
    EXPECT_FALSE(wavedata::SpectrumWindowFromName("Hann"));
}

// The trace is in the axes' units; the spectrum must see volts over seconds.
TEST(Spectrum, TraceInMillivoltsAndMicrosecondsReadsInVoltsAndHertz)
{
    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    state.timeUnit = wavedata::unitMicroseconds;
    state.voltUnit = wavedata::unitMillivolts;
    state.TimeStep = 0.5; // 2 MS/s
    const auto volts = samplesOf(20000, 0.5e-6, 0.0, {{25000, 1.0}});
    for (std::size_t i = 0; i < volts.size(); ++i)
        state.trace.push_back({i * state.TimeStep, volts[i] * 1000});
    const auto spectrum =
        wavedata::TraceSpectrum(state, 0, state.trace.size(), SpectrumWindow::FlatTop);
    ASSERT_TRUE(spectrum.hasPeak);
    EXPECT_NEAR(spectrum.peakFrequency, 25000, 1);
    EXPECT_NEAR(spectrum.peakLevel, 0.0, 0.1);
}

TEST(Spectrum, RealFileHasAPeakAboveDc)
{
    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    wavedata::ReadCSVFile(state, wavetest::realWorldDir() / "spinlab_WAVE1.CSV", 1);
    EXPECT_EQ(state.timeUnit, wavedata::unitMilliseconds);
    EXPECT_EQ(state.voltUnit, wavedata::unitMillivolts);
    const auto spectrum =
        wavedata::TraceSpectrum(state, 0, state.trace.size(), SpectrumWindow::Hann);
    EXPECT_DOUBLE_EQ(spectrum.binWidth, 1.0 / (state.trace.size() * 8e-3));
    ASSERT_TRUE(spectrum.hasPeak);
    EXPECT_GT(spectrum.peakFrequency, spectrum.binWidth);
    EXPECT_LT(spectrum.peakFrequency, 62.5);
}

} // namespace

namespace {

constexpr SpectrumWindow allWindows[] = {SpectrumWindow::Hann, SpectrumWindow::FlatTop,
                                         SpectrumWindow::Rectangle};

// The periodic cosine-sum windows by their definition, w[i] = sum (-1)^m a_m cos(2 pi m i / n).
std::vector<double> windowWeights(SpectrumWindow window, std::size_t n)
{
    std::vector<double> a{1.0};
    if (window == SpectrumWindow::Hann)
        a = {0.5, 0.5};
    else if (window == SpectrumWindow::FlatTop)
        a = {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368};
    std::vector<double> w(n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t m = 0; m < a.size(); ++m)
            w[i] += (m % 2 ? -1.0 : 1.0) * a[m] *
                    std::cos(2 * std::numbers::pi * static_cast<double>(m * i) / n);
    return w;
}

struct EdgeRow
{
    SpectrumWindow window;
    std::size_t n;
    double bin;   // the tone's frequency in bins
    double phase; // of the sine
};

} // namespace

// Tones near 0 Hz and near half the sampling rate: their level is the RMS of the sine, A / sqrt 2,
// their frequency the sine's, for any phase. Near the edges a tone's mirror image (at -f, or at
// fs - f) lies close by; the rows keep it out of the window's main lobe, where levels alone
// cannot tell the two apart.
TEST(Spectrum, TonesNearTheEdgesReadRight)
{
    std::vector<EdgeRow> rows;
    const std::size_t n = 4096;
    const double m = n / 2.0;
    for (const double phase : {0.0, 0.7, 1.9, 2.6}) {
        for (const double bin : {5.0, 5.5, 6.3, 8.0, m - 3.0, m - 3.5, m - 4.25, m - 6.0})
            rows.push_back({SpectrumWindow::FlatTop, n, bin, phase});
        for (const double bin : {2.0, 2.5, 3.3, m - 2.0, m - 2.5, m - 3.3})
            rows.push_back({SpectrumWindow::Hann, n, bin, phase});
        for (const double bin : {1.0, 2.0, m - 1.0, m - 2.0})
            rows.push_back({SpectrumWindow::Rectangle, n, bin, phase});
        // An odd length: half the sampling rate lies half-way between two bins.
        for (const double bin : {1018.0, 1017.5})
            rows.push_back({SpectrumWindow::Hann, 2041, bin, phase});
    }
    for (const EdgeRow& row : rows) {
        const std::string name(wavedata::SpectrumWindowName(row.window));
        SCOPED_TRACE(name + " n " + std::to_string(row.n) + " bin " + std::to_string(row.bin) +
                     " phase " + std::to_string(row.phase));
        const double rms = 0.5;
        std::vector<double> samples(row.n);
        for (std::size_t i = 0; i < row.n; ++i)
            samples[i] = rms * std::numbers::sqrt2 *
                         std::sin(2 * std::numbers::pi * row.bin * i / row.n + row.phase);
        const auto spectrum = wavedata::ComputeSpectrum(samples, 1.0, row.window);
        ASSERT_TRUE(spectrum.hasPeak);
        EXPECT_NEAR(spectrum.peakFrequency * row.n, row.bin, 0.05);
        const double onBin = row.bin == std::round(row.bin) ? 1e-6 : 0.0;
        const double tolerance = onBin > 0                               ? onBin
                                 : row.window == SpectrumWindow::FlatTop ? 0.1
                                                                         : 0.2;
        EXPECT_NEAR(spectrum.peakLevel, dbv(rms), tolerance);
    }
}

// Exactly at half the sampling rate the samples are A cos(phase) (-1)^i: the level is their RMS,
// A |cos(phase)|, in every window.
TEST(Spectrum, CosineAtHalfTheSamplingRateReadsTheRmsOfItsSamples)
{
    for (const SpectrumWindow window : allWindows) {
        for (const double phase : {0.0, 0.5, 2.0}) {
            SCOPED_TRACE(std::string(wavedata::SpectrumWindowName(window)) + " phase " +
                         std::to_string(phase));
            const std::size_t n = 4096;
            const double amplitude = std::numbers::sqrt2;
            std::vector<double> samples(n);
            double square = 0;
            for (std::size_t i = 0; i < n; ++i) {
                samples[i] = amplitude * std::cos(std::numbers::pi * i + phase);
                square += samples[i] * samples[i];
            }
            const auto spectrum = wavedata::ComputeSpectrum(samples, 1e-3, window);
            ASSERT_TRUE(spectrum.hasPeak);
            EXPECT_EQ(spectrum.peakBin, n / 2);
            EXPECT_NEAR(spectrum.peakFrequency, 500.0, 1e-9);
            EXPECT_NEAR(spectrum.peakLevel, dbv(std::sqrt(square / n)), 1e-6);
        }
    }
}

namespace {

std::vector<double> whiteNoise(std::size_t n, unsigned seed, double sigma)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    std::vector<double> samples(n);
    for (double& sample : samples)
        sample = noise(random);
    return samples;
}

} // namespace

// A peak only where one stands out: a spike in zeros has a flat spectrum, noise a ragged one,
// neither a peak; a sine a user sees in the noise has one, at its bin.
TEST(Spectrum, PeakOnlyWhereOneStandsOut)
{
    const std::size_t n = 4096;
    for (const SpectrumWindow window : allWindows) {
        SCOPED_TRACE(std::string(wavedata::SpectrumWindowName(window)));
        for (const std::size_t at : {0u, 1u, 2047u, 4095u}) {
            std::vector<double> spike(n, 0.0);
            spike[at] = 3.0;
            EXPECT_FALSE(wavedata::ComputeSpectrum(spike, 1e-3, window).hasPeak) << "spike " << at;
        }
        for (unsigned seed = 1; seed <= 20; ++seed)
            EXPECT_FALSE(wavedata::ComputeSpectrum(whiteNoise(n, seed, 1.0), 1e-3, window).hasPeak)
                << "noise " << seed;
        // 0.3 V RMS in noise of 1 V RMS: plain to see in the spectrum, not in the samples.
        for (unsigned seed = 1; seed <= 5; ++seed) {
            auto samples = whiteNoise(n, seed, 1.0);
            const double bin = 700.3;
            for (std::size_t i = 0; i < n; ++i)
                samples[i] +=
                    0.3 * std::numbers::sqrt2 * std::sin(2 * std::numbers::pi * bin * i / n + 0.4);
            const auto spectrum = wavedata::ComputeSpectrum(samples, 1.0, window);
            ASSERT_TRUE(spectrum.hasPeak) << "sine " << seed;
            // The flat-top's top is flat over a bin either way: in noise its strongest bin
            // and its interpolation wander by that much.
            const double spread = window == SpectrumWindow::FlatTop ? 0.7 : 0.2;
            EXPECT_NEAR(static_cast<double>(spectrum.peakBin), bin, spread + 0.3);
            EXPECT_NEAR(spectrum.peakFrequency * n, bin, spread);
        }
    }
    // Averaged over segments: noise still has none.
    const auto averaged =
        wavedata::ComputeSpectrum(whiteNoise(3'000'000, 7, 1.0), 1e-6, SpectrumWindow::Hann);
    EXPECT_GT(averaged.segments, 1u);
    EXPECT_FALSE(averaged.hasPeak);
}

// Longer ranges than a segment: the mean of the segments' power. A sine on a bin of the
// segment reads its RMS in every segment, so in the mean too; noise of variance s^2 puts
// E|X_k|^2 = s^2 sum w^2 into each bin, whose level is then 2 s^2 sum w^2 / (sum w)^2.
TEST(Spectrum, LongRangesAverageSegmentsOnTheSameScale)
{
    const std::size_t length = wavedata::spectrumSegmentLength;
    const double interval = 1e-6;
    const double segmentFs = 1.0 / (length * interval);
    for (const std::size_t n : {length, length + 1, 3 * length + 12345}) {
        // Segments 50 % apart or closer, from the first sample to the last.
        const std::size_t segments =
            n <= length ? 1 : (n - length + length / 2 - 1) / (length / 2) + 1;
        for (const SpectrumWindow window : allWindows) {
            SCOPED_TRACE(std::string(wavedata::SpectrumWindowName(window)) + " n " +
                         std::to_string(n));
            const double rms = 0.7;
            const double bin = 40000.0;
            const auto samples = samplesOf(n, interval, 0.0, {{bin * segmentFs, rms, 1.1}});
            const auto spectrum = wavedata::ComputeSpectrum(samples, interval, window);
            EXPECT_EQ(spectrum.segments, segments);
            EXPECT_EQ(spectrum.segmentLength, length);
            ASSERT_EQ(spectrum.levels.size(), length / 2 + 1);
            EXPECT_DOUBLE_EQ(spectrum.binWidth, segmentFs);
            EXPECT_NEAR(spectrum.levels[40000], dbv(rms), 1e-6);
            ASSERT_TRUE(spectrum.hasPeak);
            EXPECT_EQ(spectrum.peakBin, 40000u);
            EXPECT_NEAR(spectrum.peakFrequency, bin * segmentFs, 1e-6 * segmentFs);
            EXPECT_NEAR(spectrum.peakLevel, dbv(rms), 1e-6);
        }
    }
    // Between bins of the segment, the interpolation holds on the mean as on one transform.
    const auto between = wavedata::ComputeSpectrum(
        samplesOf(2'500'000, interval, 0.0, {{12345.25 * segmentFs, 1.0}}), interval,
        SpectrumWindow::FlatTop);
    ASSERT_TRUE(between.hasPeak);
    EXPECT_NEAR(between.peakFrequency / segmentFs, 12345.25, 0.05);
    EXPECT_NEAR(between.peakLevel, 0.0, 0.1);
    // Noise: the mean level over the bins against the window's noise power.
    const double sigma = 0.5;
    for (const SpectrumWindow window : allWindows) {
        SCOPED_TRACE(std::string(wavedata::SpectrumWindowName(window)));
        const auto spectrum =
            wavedata::ComputeSpectrum(whiteNoise(4 * length, 3, sigma), interval, window);
        const auto w = windowWeights(window, length);
        double sum = 0;
        double squares = 0;
        for (const double weight : w) {
            sum += weight;
            squares += weight * weight;
        }
        double power = 0;
        for (std::size_t k = 10; k + 10 < spectrum.levels.size(); ++k)
            power += std::pow(10.0, spectrum.levels[k] / 10);
        power /= static_cast<double>(spectrum.levels.size() - 20);
        EXPECT_NEAR(power / (2 * sigma * sigma * squares / (sum * sum)), 1.0, 0.01);
    }
}

// A trace range up to a segment long is shortened to a fast length, not padded: the bins stay
// the window's own, so the level scale holds; longer ones are averaged whole.
// A short range is taken when the job is made; a long one is read as the job runs, and a
// stopped job ends with no spectrum, so that the window can let a load replace the trace.
TEST(Spectrum, JobsTakeShortRangesAndReadLongOnes)
{
    const double interval = 1e-6;
    for (const std::size_t n : {std::size_t{4096}, wavedata::spectrumSegmentLength + 4096}) {
        SCOPED_TRACE(n);
        std::vector<double> samples = samplesOf(n, interval, 0.0, {{1000.0 / (n * interval), 1.0}});
        wavedata::SpectrumJob job(samples, interval, SpectrumWindow::Hann);
        std::fill(samples.begin(), samples.end(), 0.0);
        const wavedata::Spectrum spectrum = job.run();
        ASSERT_FALSE(spectrum.levels.empty());
        // Zeros read as the floor; the tone taken at the start stands far above it.
        const bool taken = n <= wavedata::spectrumSegmentLength;
        EXPECT_EQ(spectrum.hasPeak, taken);
    }
    const std::vector<double> samples(3 * wavedata::spectrumSegmentLength, 1.0);
    wavedata::SpectrumJob stopped(samples, interval, SpectrumWindow::Hann);
    stopped.stop();
    const wavedata::Spectrum none = stopped.run();
    EXPECT_TRUE(none.levels.empty());
    EXPECT_EQ(none.segments, 0u);
    // Stopped from another thread while it runs, it ends after at most one more segment.
    wavedata::SpectrumJob running(samples, interval, SpectrumWindow::Hann);
    std::thread stopper([&running] { running.stop(); });
    const wavedata::Spectrum cut = running.run();
    stopper.join();
    EXPECT_TRUE(cut.levels.empty() || cut.segments == 5u);
}

TEST(Spectrum, TraceRangeOfAPrimeLengthIsShortenedToAFastOne)
{
    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    state.timeUnit = wavedata::unitSeconds;
    state.voltUnit = wavedata::unitVolts;
    state.TimeStep = 1e-6;
    const std::size_t n = 999983; // prime
    const auto volts = samplesOf(n, 1e-6, 0.0, {{12345.0, 1.0}});
    for (std::size_t i = 0; i < n; ++i)
        state.trace.push_back({i * state.TimeStep, volts[i]});
    for (const SpectrumWindow window : allWindows) {
        SCOPED_TRACE(std::string(wavedata::SpectrumWindowName(window)));
        const auto spectrum = wavedata::TraceSpectrum(state, 0, n, window);
        EXPECT_EQ(spectrum.segments, 1u);
        EXPECT_EQ(spectrum.segmentLength, 995328u); // 2^12 3^5, 0.47 % shorter
        EXPECT_DOUBLE_EQ(spectrum.binWidth, 1.0 / (995328 * 1e-6));
        ASSERT_TRUE(spectrum.hasPeak);
        EXPECT_NEAR(spectrum.peakFrequency, 12345.0, 0.05 * spectrum.binWidth);
        EXPECT_NEAR(spectrum.peakLevel, 0.0, window == SpectrumWindow::FlatTop ? 0.1 : 0.2);
    }
}

namespace {

struct MirrorRow
{
    SpectrumWindow window;
    std::size_t n;
    double bin;   // the cosine's frequency in bins
    double phase; // of the cosine
    double mean;
};

} // namespace

// Within a main lobe of 0 Hz or half the sampling rate a tone's mirror image (at -f, at fs - f)
// shares its lobe and adds to it as the phase says. A cosine of amplitude 1 reads its RMS,
// 1 / sqrt 2 (-3.0103 dBV), in every window to 0.1 dB and 0.1 bin; at exactly half the sampling
// rate its samples are cos(phase) (-1)^j, whose RMS |cos(phase)| it reads (0 dBV for
// cos(pi j)). Even, odd and smooth odd lengths, a mean beside the tones near 0 Hz.
TEST(Spectrum, TonesBesideTheirMirrorImageReadRight)
{
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> anyPhase(0.0, 2 * std::numbers::pi);
    std::vector<MirrorRow> rows;
    for (const SpectrumWindow window : allWindows) {
        for (const std::size_t n : {4096u, 4095u, 3375u}) {
            const double half = n / 2.0;
            std::vector<double> phases{0.0};
            for (int i = 0; i < 3; ++i)
                phases.push_back(anyPhase(random));
            for (const double phase : phases) {
                for (const double k : {0.5, 1.0, 1.5, 2.0, 3.0}) {
                    for (const double mean : {0.0, 0.5})
                        rows.push_back({window, n, k, phase, mean});
                    rows.push_back({window, n, half - k, phase, 0.0});
                }
                rows.push_back({window, n, half, phase, 0.0});
            }
        }
    }
    for (const MirrorRow& row : rows) {
        SCOPED_TRACE(std::string(wavedata::SpectrumWindowName(row.window)) + " n " +
                     std::to_string(row.n) + " bin " + std::to_string(row.bin) + " phase " +
                     std::to_string(row.phase) + " mean " + std::to_string(row.mean));
        std::vector<double> samples(row.n);
        for (std::size_t i = 0; i < row.n; ++i)
            samples[i] =
                row.mean + std::cos(2 * std::numbers::pi * row.bin * i / row.n + row.phase);
        const bool atHalf = 2 * row.bin == row.n;
        const double expected = atHalf ? dbv(std::abs(std::cos(row.phase))) : -3.0103;
        const auto spectrum = wavedata::ComputeSpectrum(samples, 1.0, row.window);
        ASSERT_TRUE(spectrum.hasPeak);
        EXPECT_NEAR(spectrum.peakFrequency * row.n, row.bin, 0.1);
        EXPECT_NEAR(spectrum.peakLevel, expected, 0.1);
        EXPECT_LT(spectrum.peakBin, spectrum.levels.size());
    }
}

// Half the sampling rate is a bin of an even length only, and its own mirror there: cos(pi j)
// puts all of its RMS, 1, into it, not half. An odd length ends half a bin below it.
TEST(Spectrum, HalfTheSamplingRateIsALastBinOfEvenLengthsOnly)
{
    for (const SpectrumWindow window : allWindows) {
        for (const std::size_t n : {4096u, 4095u}) {
            SCOPED_TRACE(std::string(wavedata::SpectrumWindowName(window)) + " n " +
                         std::to_string(n));
            std::vector<double> samples(n);
            for (std::size_t i = 0; i < n; ++i)
                samples[i] = i % 2 ? -1.0 : 1.0;
            const auto spectrum = wavedata::ComputeSpectrum(samples, 1.0 / n, window);
            ASSERT_EQ(spectrum.levels.size(), n / 2 + 1);
            EXPECT_LT(static_cast<double>(spectrum.levels.size() - 1) * spectrum.binWidth,
                      n / 2.0 + 1e-9);
            if (n % 2 == 0) {
                EXPECT_NEAR(spectrum.levels.back(), 0.0, 1e-9);
            }
            ASSERT_TRUE(spectrum.hasPeak);
            EXPECT_NEAR(spectrum.peakFrequency, n / 2.0, 1e-6);
            EXPECT_NEAR(spectrum.peakLevel, 0.0, 1e-6);
        }
    }
}
