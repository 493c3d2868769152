// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <regex>
#include <string>

#include "test_support.h"
#include "wavedata/record.h"
#include "wavedata/spectrum.h"

namespace {

using wavedata::Measurements;
using wavedata::Trace;

// Values at the times 0, 1, 2, …
Trace traceOfValues(const std::vector<double>& ys)
{
    Trace trace;
    for (std::size_t i = 0; i < ys.size(); ++i)
        trace.push_back({double(i), ys[i]});
    return trace;
}

enum class Variant
{
    Clean,
    Noise, // seeded Gaussian noise of 1 % of peak-to-peak
    Steps, // rounded to multiples of 1/40 of peak-to-peak, as the instrument's ADC values
};

struct Expected
{
    std::optional<double> minimum, maximum, mean, rms, acRms, period, dutyCycle, riseTime, fallTime;
};

struct SignalCase
{
    std::string name;
    std::size_t samples;
    double dt;
    std::function<double(double)> signal;
    double peakToPeak; // of the clean signal, for the noise and the steps
    Expected expected;
    bool timing = true; // crossings of pure noise are not checked
};

// Failure messages name the row rather than dumping its bytes.
void PrintTo(const SignalCase& c, std::ostream* out)
{
    *out << c.name;
}

// Periodic trapezoid: from `low` rising linearly over `edge` to `high`, staying there until
// duty × period after the rise began, then falling over `edge`.
std::function<double(double)> trapezoid(double period, double duty, double edge, double low,
                                        double high)
{
    return [=](double t) {
        const double u = std::fmod(t, period);
        const double on = duty * period;
        if (u < edge)
            return low + (high - low) * u / edge;
        if (u < on)
            return high;
        if (u < on + edge)
            return high - (high - low) * (u - on) / edge;
        return low;
    };
}

double trapezoidRms(double period, double duty, double edge, double low, double high)
{
    const double on = duty * period;
    const double ramps = 2 * edge * (high * high + high * low + low * low) / 3;
    return std::sqrt((high * high * (on - edge) + low * low * (period - on - edge) + ramps) /
                     period);
}

Trace generate(const SignalCase& c, Variant variant)
{
    std::mt19937 random(20240220);
    std::normal_distribution<double> noise(0.0, 0.01 * c.peakToPeak);
    const double step = c.peakToPeak / 40;
    Trace trace(c.samples);
    for (std::size_t i = 0; i < c.samples; ++i) {
        const double t = static_cast<double>(i) * c.dt;
        double y = c.signal(t);
        if (variant == Variant::Noise)
            y += noise(random);
        if (variant == Variant::Steps)
            y = std::round(y / step) * step;
        trace.set(i, {t, y});
    }
    return trace;
}

// A sine has no two states: its levels are the extremes, and 10 % to 90 % of them lie at
// ±0.8 of the amplitude.
double sineRiseTime(double frequency)
{
    return 2 * std::asin(0.8) / (2 * std::numbers::pi * frequency);
}

std::vector<SignalCase> signalCases()
{
    constexpr double A = 2000.0; // mV
    constexpr double offset = 500.0;
    const double sineRise = sineRiseTime(1.0); // 1 kHz in ms
    std::vector<SignalCase> cases;
    cases.push_back({"sine_1kHz",
                     10000,
                     0.001,
                     [=](double t) { return offset + A * std::sin(2 * std::numbers::pi * t); },
                     2 * A,
                     {offset - A, offset + A, offset, std::sqrt(offset * offset + A * A / 2),
                      A / std::sqrt(2.0), 1.0, 0.5, sineRise, sineRise}});
    for (const double duty : {0.2, 0.5, 0.75}) {
        constexpr double period = 100.0, edge = 10.0, low = -500.0, high = 1000.0;
        cases.push_back(
            {"trapezoid_duty_" + std::to_string(int(duty * 100)),
             2000,
             1.0,
             trapezoid(period, duty, edge, low, high),
             high - low,
             {low, high, low + (high - low) * duty, trapezoidRms(period, duty, edge, low, high),
              std::nullopt, period, duty, 0.8 * edge, 0.8 * edge}});
    }
    // Square edges fall between two samples: 10 % to 90 % is 0.8 of a sample step.
    cases.push_back(
        {"square_duty_30",
         3000,
         1.0,
         trapezoid(100.0, 0.3, 1e-9, 0.0, 5000.0),
         5000.0,
         {0.0, 5000.0, 1500.0, std::sqrt(0.3) * 5000.0, std::nullopt, 100.0, 0.3, 0.8, 0.8}});
    // A ramp over 10 s has no states: 10 % to 90 % of its extremes.
    cases.push_back({"ramp",
                     10001,
                     0.001,
                     [](double t) { return -1000.0 + 200.0 * t; },
                     2000.0,
                     {-1000.0, 1000.0, 0.0, 1000.0 / std::sqrt(3.0), 1000.0 / std::sqrt(3.0),
                      std::nullopt, std::nullopt, 0.8 * 10.0, std::nullopt}});
    cases.push_back({"single_falling_edge",
                     4000,
                     1.0,
                     [](double t) {
                         return t < 2000 ? 3300.0 : t < 2020 ? 3300.0 - 165.0 * (t - 2000) : 0.0;
                     },
                     3300.0,
                     {0.0, 3300.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, 0.8 * 20}});
    SignalCase flat{"flat",
                    1000,
                    1.0,
                    [](double) { return -250.0; },
                    100.0,
                    {-250.0, -250.0, -250.0, 250.0, 0.0, std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt}};
    cases.push_back(flat);
    return cases;
}

// Allowed deviations per variant: level values relative to peak-to-peak, times relative.
struct Tolerance
{
    double extreme; // minimum, maximum
    double level;   // mean, RMS, AC RMS
    double period;
    double duty;
    double edge;
};

Tolerance toleranceFor(Variant v)
{
    switch (v) {
    case Variant::Clean:
        return {1e-9, 2e-3, 1e-6, 1e-3, 0.01};
    case Variant::Noise: // the extremes of 1e4 noisy samples lie up to ~4.5 σ out
        return {0.05, 5e-3, 2e-3, 0.01, 0.10};
    case Variant::Steps: // half a step is 1.25 % of peak-to-peak
        return {0.0126, 0.01, 2e-3, 0.02, 0.10};
    }
    return {};
}

void expectNear(const char* what, std::optional<double> got, std::optional<double> want,
                double tolerance)
{
    SCOPED_TRACE(what);
    if (!want) {
        EXPECT_FALSE(got.has_value()) << "got " << got.value_or(0);
        return;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_NEAR(*got, *want, tolerance);
}

class GeneratedSignals : public testing::TestWithParam<std::tuple<SignalCase, Variant>>
{
};

TEST_P(GeneratedSignals, MatchKnownAnswers)
{
    const auto& [c, variant] = GetParam();
    const Trace trace = generate(c, variant);
    const Measurements m = wavedata::Measure(wavedata::Record(trace));
    const Tolerance tol = toleranceFor(variant);
    const double pp = c.peakToPeak;
    const Expected& e = c.expected;
    EXPECT_EQ(m.samples, c.samples);

    const bool flatWithNoise = c.name == "flat" && variant == Variant::Noise;
    if (!flatWithNoise) {
        expectNear("minimum", m.minimum, e.minimum, tol.extreme * pp);
        expectNear("maximum", m.maximum, e.maximum, tol.extreme * pp);
        if (e.minimum && e.maximum)
            expectNear("peakToPeak", m.peakToPeak, *e.maximum - *e.minimum, 2 * tol.extreme * pp);
    }
    if (e.mean)
        expectNear("mean", m.mean, e.mean, tol.level * pp);
    if (e.rms && !flatWithNoise)
        expectNear("rms", m.rms, e.rms, tol.level * pp);
    if (e.acRms && !flatWithNoise)
        expectNear("acRms", m.acRms, e.acRms, tol.level * pp);
    if (flatWithNoise) {
        expectNear("acRms of noise", m.acRms, 0.01 * pp, 0.001 * pp);
        return;
    }
    if (!c.timing)
        return;
    expectNear("period", m.period, e.period, tol.period * e.period.value_or(0));
    if (e.period)
        expectNear("frequency", m.frequency, 1 / *e.period, tol.period / *e.period);
    else
        EXPECT_FALSE(m.frequency.has_value());
    expectNear("dutyCycle", m.dutyCycle, e.dutyCycle, tol.duty);
    expectNear("riseTime", m.riseTime, e.riseTime, tol.edge * e.riseTime.value_or(0));
    expectNear("fallTime", m.fallTime, e.fallTime, tol.edge * e.fallTime.value_or(0));
}

std::string caseName(const testing::TestParamInfo<std::tuple<SignalCase, Variant>>& info)
{
    static const char* const variants[] = {"clean", "noise", "steps"};
    return std::get<0>(info.param).name + "_" + variants[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Table, GeneratedSignals,
                         testing::Combine(testing::ValuesIn(signalCases()),
                                          testing::Values(Variant::Clean, Variant::Noise,
                                                          Variant::Steps)),
                         caseName);

TEST(Measure, UndefinedWhereTheSamplesDefineNothing)
{
    const Trace empty;
    const Measurements none = wavedata::Measure(wavedata::Record(empty));
    EXPECT_EQ(none.samples, 0u);
    EXPECT_FALSE(none.minimum || none.mean || none.rms || none.frequency || none.riseTime);

    // One crossing of each direction: no complete period, so no frequency and no duty cycle,
    // yet both edges are timed.
    Trace pulse;
    for (int i = 0; i < 300; ++i)
        pulse.push_back({double(i), i >= 100 && i < 200 ? 1.0 : 0.0});
    const Measurements m = wavedata::Measure(wavedata::Record(pulse));
    EXPECT_FALSE(m.period || m.frequency || m.dutyCycle);
    ASSERT_TRUE(m.riseTime && m.fallTime);
    EXPECT_NEAR(*m.riseTime, 0.8, 1.0 / 4096);
    EXPECT_NEAR(*m.fallTime, 0.8, 1.0 / 4096);

    // Samples that are no numbers count as samples but measure nothing.
    const Trace nans{{0, std::nan("")}, {1, std::nan("")}};
    const Measurements n = wavedata::Measure(wavedata::Record(nans));
    EXPECT_EQ(n.samples, 2u);
    EXPECT_FALSE(n.minimum || n.mean);
}

TEST(Measure, NoiseInsideTheBandGivesNoExtraCrossings)
{
    // A slow square wave with a burst of chatter around the mid level at each edge.
    Trace trace;
    for (int i = 0; i < 4000; ++i) {
        const int u = i % 1000;
        double y = u < 500 ? 1000.0 : 0.0;
        if (u >= 495 && u < 505)
            y = 500.0 + ((i & 1) ? 40.0 : -40.0); // ±4 % of peak-to-peak
        trace.push_back({double(i), y});
    }
    const Measurements m = wavedata::Measure(wavedata::Record(trace));
    ASSERT_TRUE(m.period && m.dutyCycle);
    EXPECT_NEAR(*m.period, 1000.0, 1.0);
    EXPECT_NEAR(*m.dutyCycle, 0.5, 0.01);
}

TEST(Measure, IndexRangeMeasuresOnlyThatRange)
{
    Trace trace;
    for (int i = 0; i < 1000; ++i)
        trace.push_back({double(i), i < 500 ? 1.0 : 3.0});
    const Measurements m = wavedata::Measure(wavedata::Record(trace), 500, 800);
    EXPECT_EQ(m.samples, 300u);
    EXPECT_EQ(m.minimum, 3.0);
    EXPECT_EQ(m.mean, 3.0);
    EXPECT_EQ(wavedata::Measure(wavedata::Record(trace), 900, 5000).samples, 100u);
    EXPECT_EQ(wavedata::Measure(wavedata::Record(trace), 2000, 10).samples, 0u);
}

// A record with more crossings than are kept for the edges (a few hundred thousand) times
// them by a second search, with the values of a short one of the same shape.
TEST(Measure, ManyCrossingsGiveTheValuesOfFew)
{
    // Three low, three high samples: a crossing every three samples, edges of one step.
    const auto square = [](std::size_t n) {
        Trace trace;
        for (std::size_t i = 0; i < n; ++i)
            trace.push_back({double(i), (i / 3) % 2 == 1 ? 1000.0 : 0.0});
        return trace;
    };
    const Measurements few = wavedata::Measure(wavedata::Record(square(6000)));
    const Measurements many =
        wavedata::Measure(wavedata::Record(square(1'800'000))); // 600,000 crossings
    ASSERT_TRUE(few.period && few.dutyCycle && few.riseTime && few.fallTime);
    for (const Measurements& m : {few, many}) {
        ASSERT_TRUE(m.period && m.dutyCycle && m.riseTime && m.fallTime);
        EXPECT_DOUBLE_EQ(*m.period, 6.0);
        EXPECT_DOUBLE_EQ(*m.dutyCycle, 0.5);
    }
    EXPECT_NEAR(*many.riseTime, *few.riseTime, 1e-9);
    EXPECT_NEAR(*many.fallTime, *few.fallTime, 1e-9);
    EXPECT_NEAR(*few.riseTime, 0.8, 1.0 / 4096);
}

// The viewer draws a trace in list order, whatever order its time values have; durations
// between crossings exist only where that order ascends. The levels never depend on it.
TEST(Measure, TimingNeedsAscendingTimeValues)
{
    // The values 800,800,800,800,-1000 over and over, as files that froze the chart had them.
    const auto pattern = [](std::size_t i) { return i % 5 == 4 ? -1000.0 : 800.0; };
    constexpr std::size_t n = 2000;
    struct Order
    {
        const char* name;
        std::function<double(std::size_t)> x;
        bool timed;
    };
    const Order orders[] = {
        {"ascending", [](std::size_t i) { return double(i); }, true},
        {"each time twice", [](std::size_t i) { return double(i / 2); }, true},
        {"restarting every 200", [](std::size_t i) { return double(i % 200); }, false},
        {"descending", [](std::size_t i) { return double(n - i); }, false},
        {"one jump back", [](std::size_t i) { return double(i == 1000 ? 3 : i); }, false},
    };
    const Measurements reference = [&] {
        Trace trace;
        for (std::size_t i = 0; i < n; ++i)
            trace.push_back({double(i), pattern(i)});
        return wavedata::Measure(wavedata::Record(trace));
    }();
    ASSERT_TRUE(reference.period);
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        Trace trace;
        for (std::size_t i = 0; i < n; ++i)
            trace.push_back({order.x(i), pattern(i)});
        const wavedata::Record record(trace);
        Measurements split = wavedata::MeasureLevels(record, 0, trace.size());
        wavedata::MeasureTiming(record, 0, trace.size(), split);
        for (const Measurements& m : {wavedata::Measure(record), split}) {
            EXPECT_EQ(m.minimum, reference.minimum);
            EXPECT_EQ(m.maximum, reference.maximum);
            EXPECT_EQ(m.mean, reference.mean);
            EXPECT_EQ(m.rms, reference.rms);
            EXPECT_EQ(m.period.has_value(), order.timed);
            EXPECT_EQ(m.frequency.has_value(), order.timed);
            EXPECT_EQ(m.dutyCycle.has_value(), order.timed);
            EXPECT_EQ(m.riseTime.has_value(), order.timed);
            EXPECT_EQ(m.fallTime.has_value(), order.timed);
        }
    }
}

// The range sums and the pyramid give the values a full pass over the range gives.
TEST(Record, LevelsOfAnyRangeAsAPassOverIt)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 30.0);
    Trace trace;
    for (int i = 0; i < 5000; ++i)
        trace.push_back({i * 0.01, 5000.0 + 100 * std::sin(i * 0.05) + noise(random)});
    const wavedata::Record record(trace);
    std::uniform_int_distribution<std::size_t> index(0, trace.size());
    for (int round = 0; round < 300; ++round) {
        std::size_t first = index(random), last = index(random);
        if (first > last)
            std::swap(first, last);
        SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(last));
        const Measurements fast = wavedata::MeasureLevels(record, first, last);
        const Measurements full = wavedata::Measure(record, first, last);
        EXPECT_EQ(fast.samples, full.samples);
        EXPECT_EQ(fast.minimum, full.minimum);
        EXPECT_EQ(fast.maximum, full.maximum);
        if (!full.mean) {
            EXPECT_FALSE(fast.mean.has_value());
            continue;
        }
        EXPECT_NEAR(*fast.mean, *full.mean, 1e-7);
        EXPECT_NEAR(*fast.rms, *full.rms, 1e-7);
        EXPECT_NEAR(*fast.acRms, *full.acRms, 1e-5);
    }
}

TEST(Measure, SiUnitsFollowTheAxes)
{
    Measurements m;
    m.minimum = -6000.0;
    m.period = 8.0;
    m.frequency = 0.125;
    m.dutyCycle = 0.25;
    m.samples = 3;
    struct Row
    {
        wavedata::UnitCode time, volt;
        std::optional<double> minimum, period, frequency;
    };
    const Row rows[] = {
        {wavedata::unitMilliseconds, wavedata::unitMillivolts, -6.0, 8e-3, 125.0},
        {wavedata::unitMicroseconds, wavedata::unitVolts, -6000.0, 8e-6, 125000.0},
        {wavedata::unitNanoseconds, wavedata::unitVolts, -6000.0, 8e-9, 1.25e8},
        {wavedata::unitSeconds, wavedata::unitUnknown, std::nullopt, 8.0, 0.125},
        {wavedata::unitSamples, wavedata::unitMillivolts, -6.0, std::nullopt, std::nullopt},
    };
    for (const Row& r : rows) {
        const Measurements si = wavedata::InSiUnits(m, r.time, r.volt);
        ASSERT_EQ(si.minimum.has_value(), r.minimum.has_value());
        if (r.minimum) {
            EXPECT_DOUBLE_EQ(*si.minimum, *r.minimum);
        }
        ASSERT_EQ(si.period.has_value(), r.period.has_value());
        if (r.period) {
            EXPECT_DOUBLE_EQ(*si.period, *r.period);
            EXPECT_DOUBLE_EQ(*si.frequency, *r.frequency);
        }
        EXPECT_EQ(si.dutyCycle, 0.25);
        EXPECT_EQ(si.samples, 3u);
    }
}

// The values numpy computed for the real record (spinlab_WAVE1.measured.json beside it).
TEST(Measure, RealInstrumentFileAsComputedWithNumpy)
{
    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    wavedata::ReadCSVFile(state, wavetest::realWorldDir() / "spinlab_WAVE1.CSV", 1);
    const std::string json =
        wavetest::readBytes(wavetest::realWorldDir() / "spinlab_WAVE1.measured.json");
    const auto value = [&json](const std::string& key) {
        const std::regex pattern("\"" + key + "\": ([-0-9.eE+]+)");
        std::smatch match;
        EXPECT_TRUE(std::regex_search(json, match, pattern)) << key;
        return std::stod(match[1]);
    };
    const Measurements m = wavedata::InSiUnits(wavedata::Measure(wavedata::Record(state.trace)),
                                               state.timeUnit, state.voltUnit);
    EXPECT_EQ(double(m.samples), value("samples"));
    EXPECT_EQ(double(m.periods.count), value("periodCount"));
    const std::pair<const char*, std::optional<double>> values[] = {
        {"min", m.minimum},
        {"max", m.maximum},
        {"peakToPeak", m.peakToPeak},
        {"mean", m.mean},
        {"rms", m.rms},
        {"acRms", m.acRms},
        {"top", m.top},
        {"base", m.base},
        {"amplitude", m.amplitude},
        {"period", m.period},
        {"frequency", m.frequency},
        {"positiveWidth", m.positiveWidth},
        {"negativeWidth", m.negativeWidth},
        {"dutyCycle", m.dutyCycle},
        {"riseTime", m.riseTime},
        {"fallTime", m.fallTime},
        {"overshoot", m.overshoot},
        {"preshoot", m.preshoot},
        {"periodMin", m.periods.minimum},
        {"periodMax", m.periods.maximum},
        {"periodStdDev", m.periods.stdDev},
    };
    for (const auto& [key, got] : values) {
        ASSERT_TRUE(got.has_value()) << key;
        EXPECT_NEAR(*got, value(key), 1e-9 * std::max(1.0, std::abs(value(key)))) << key;
    }
}

// What a user sees of the record: 11 periods of about 2.8 s, high about half of each, edges of
// a few 8 ms samples; the spectrum of the same samples puts its peak at the same frequency.
TEST(Measure, RealInstrumentFileAgreesWithItsSpectrum)
{
    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    wavedata::ReadCSVFile(state, wavetest::realWorldDir() / "spinlab_WAVE1.CSV", 1);
    const Measurements m = wavedata::InSiUnits(wavedata::Measure(wavedata::Record(state.trace)),
                                               state.timeUnit, state.voltUnit);
    const wavedata::Spectrum spectrum =
        wavedata::TraceSpectrum(state, 0, state.trace.size(), wavedata::SpectrumWindow::Hann);
    ASSERT_TRUE(spectrum.hasPeak);
    ASSERT_TRUE(m.frequency && m.dutyCycle && m.riseTime && m.fallTime);
    EXPECT_NEAR(*m.frequency, spectrum.peakFrequency, 0.03 * spectrum.peakFrequency);
    EXPECT_GE(*m.dutyCycle, 0.45);
    EXPECT_LE(*m.dutyCycle, 0.62);
    EXPECT_LT(*m.riseTime, 0.1);
    EXPECT_LT(*m.fallTime, 0.1);
}

// Shapes whose state levels and timing follow from their definition.
struct PulseCase
{
    std::string name;
    Trace trace;
    double top, base, levelTolerance;
    std::optional<double> period, dutyCycle, riseTime, fallTime, overshoot, preshoot;
    double timeTolerance;    // relative
    std::size_t periodCount; // complete periods of the counted direction
    std::optional<double> periodStdDev;
};

void PrintTo(const PulseCase& c, std::ostream* out)
{
    *out << c.name;
}

// A square of `period` samples, high for the first `high` of them, at `low`/`hi` with
// `extra(i)` added.
Trace square(std::size_t samples, std::size_t period, std::size_t high, double low, double hi,
             const std::function<double(std::size_t)>& extra)
{
    Trace trace(samples);
    for (std::size_t i = 0; i < samples; ++i)
        trace.set(i, {double(i), (i % period < high ? hi : low) + extra(i)});
    return trace;
}

// The step response of a second-order system (damping ζ, natural frequency 1), from 0 to 1 at
// t = 0: its first peak overshoots by exp(-ζπ/√(1-ζ²)).
double stepResponse(double t, double zeta)
{
    if (t < 0)
        return 0.0;
    const double wd = std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * t) * (std::cos(wd * t) + zeta / wd * std::sin(wd * t));
}

// Where the rising response first reaches `level`, by bisection on its monotone first rise.
double stepReaches(double level, double zeta)
{
    double a = 0.0, b = std::numbers::pi / std::sqrt(1 - zeta * zeta);
    for (int i = 0; i < 200; ++i)
        (stepResponse((a + b) / 2, zeta) < level ? a : b) = (a + b) / 2;
    return (a + b) / 2;
}

std::vector<PulseCase> pulseCases()
{
    std::vector<PulseCase> cases;
    const auto none = [](std::size_t) { return 0.0; };
    // Edges between two samples: 10 % to 90 % is 0.8 of a sample step.
    {
        // A one-sample spike out of each state every 50 samples: three times the amplitude up
        // from the high one, down from the low one. Halfway between the extremes would lie in
        // the low state, and a percentile band would take the spikes for edges.
        const auto spikes = [](std::size_t i) {
            return i % 100 == 20 ? 3000.0 : i % 100 == 70 ? -3000.0 : 0.0;
        };
        cases.push_back({"square_with_spikes", square(10000, 100, 40, 0.0, 1000.0, spikes), 1000.0,
                         0.0, 1e-9, 100.0, 0.4, 0.8, 0.8, 0.0, 0.0, 1e-9, 99, 0.0});
    }
    {
        std::mt19937 random(11);
        std::normal_distribution<double> noise(0.0, 20.0); // 2 % of the amplitude
        std::vector<double> n(20000);
        for (double& v : n)
            v = noise(random);
        cases.push_back(
            {"noisy_square",
             square(20000, 200, 100, -500.0, 500.0, [n](std::size_t i) { return n[i]; }), 500.0,
             -500.0, 5.0, 200.0, 0.5, std::nullopt, std::nullopt, 0.0, 0.0, 0.01, 99,
             std::nullopt});
    }
    {
        // The low state slopes by 60 % of the amplitude over each low half, as the instrument's
        // record does; the high one is flat.
        Trace trace = square(8000, 400, 200, 0.0, 2000.0, none);
        for (std::size_t i = 0; i < trace.size(); ++i)
            if (i % 400 >= 200)
                trace.setY(i, -600.0 + 1200.0 * double(i % 400 - 200) / 200.0);
        cases.push_back({"square_sloped_low_state", trace, 2000.0, 0.0, 600.0, 400.0, 0.5,
                         std::nullopt, std::nullopt, 0.0, 0.0, 0.01, 19, 0.0});
    }
    {
        // One step with ringing, sampled finely: 10 % to 90 % and the overshoot as the
        // response defines them; nothing before it.
        constexpr double zeta = 0.3, dt = 0.01;
        Trace trace(6000);
        for (std::size_t i = 0; i < trace.size(); ++i) {
            const double t = double(i) * dt - 10.0;
            trace.set(i, {double(i) * dt, 1000.0 * stepResponse(t, zeta)});
        }
        const double overshoot = std::exp(-zeta * std::numbers::pi / std::sqrt(1 - zeta * zeta));
        cases.push_back({"step_with_ringing", trace, 1000.0, 0.0, 1.0, std::nullopt, std::nullopt,
                         stepReaches(0.9, zeta) - stepReaches(0.1, zeta), std::nullopt, overshoot,
                         0.0, 0.01, 0, std::nullopt});
    }
    {
        // No states: the extremes stand in, and nothing shoots beyond them.
        Trace trace(4000);
        for (std::size_t i = 0; i < trace.size(); ++i) {
            const double u = double(i % 200) / 200.0;
            trace.set(i, {double(i), u < 0.5 ? 2000.0 * u : 2000.0 * (1 - u)});
        }
        cases.push_back({"triangle", trace, 1000.0, 0.0, 1e-9, 200.0, 0.5, 0.8 * 100.0, 0.8 * 100.0,
                         std::nullopt, std::nullopt, 0.01, 19, 0.0});
    }
    {
        Trace trace(10000);
        for (std::size_t i = 0; i < trace.size(); ++i)
            trace.set(i, {double(i), 700.0 * std::sin(2 * std::numbers::pi * double(i) / 500.0)});
        const double rise = 2 * std::asin(0.8) / (2 * std::numbers::pi) * 500.0;
        cases.push_back({"sine", trace, 700.0, -700.0, 1e-6, 500.0, 0.5, rise, rise, std::nullopt,
                         std::nullopt, 0.01, 19, 0.0});
    }
    return cases;
}

class PulseShapes : public testing::TestWithParam<PulseCase>
{
};

TEST_P(PulseShapes, StateLevelsAndTiming)
{
    const PulseCase& c = GetParam();
    const Measurements m = wavedata::Measure(wavedata::Record(c.trace));
    expectNear("top", m.top, c.top, c.levelTolerance);
    expectNear("base", m.base, c.base, c.levelTolerance);
    expectNear("amplitude", m.amplitude, c.top - c.base, 2 * c.levelTolerance);
    const auto relative = [&](const char* what, std::optional<double> got,
                              std::optional<double> want) {
        expectNear(what, got, want, c.timeTolerance * std::abs(want.value_or(0)) + 1e-9);
    };
    relative("period", m.period, c.period);
    expectNear("dutyCycle", m.dutyCycle, c.dutyCycle, 0.01);
    if (c.riseTime || !c.period)
        relative("riseTime", m.riseTime, c.riseTime);
    if (c.fallTime || !c.period)
        relative("fallTime", m.fallTime, c.fallTime);
    // Noise of 2 % of the amplitude shoots a little beyond a state.
    expectNear("overshoot", m.overshoot, c.overshoot, 0.03);
    expectNear("preshoot", m.preshoot, c.preshoot, 0.03);
    EXPECT_EQ(m.periods.count, c.periodCount);
    if (c.periodStdDev)
        expectNear("periods.stdDev", m.periods.stdDev, c.periodStdDev, 1e-9);
    if (c.period) {
        relative("periods.minimum", m.periods.minimum, c.period);
        relative("periods.maximum", m.periods.maximum, c.period);
        ASSERT_TRUE(m.positiveWidth && m.negativeWidth);
        relative("positiveWidth", m.positiveWidth, *c.dutyCycle * *c.period);
        relative("negativeWidth", m.negativeWidth, (1 - *c.dutyCycle) * *c.period);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PulseShapes, testing::ValuesIn(pulseCases()),
                         [](const testing::TestParamInfo<PulseCase>& info) {
                             return info.param.name;
                         });

// A zoomed range with one spike keeps the edges' levels, so its rise time stays that of the
// The whole record's values count the histogram in the level pass, group by group; the panel's
// deferred values count it in one go. Both give the same bits, for ranges of any length and
// start, samples that are no numbers among them.
TEST(Measure, OnePassAndTwoPassesAgree)
{
    std::vector<PulseCase> cases = pulseCases();
    // Infinite samples leave the pyramid's extremes unlike the level values', which the level
    // pass then does without the histogram: only gaps that are no numbers test the one pass.
    // A spike at the start puts the minimum's class where a gap would land if it were counted.
    Trace gaps = square(5000, 100, 50, -1.0, 2.0, [](std::size_t i) {
        return i == 1 ? -4.0 : i % 97 == 3 ? std::nan("") : 0.0;
    });
    cases.push_back({"gaps", gaps, 0, 0, 0, {}, {}, {}, {}, {}, {}, 0, 0, {}});
    for (const PulseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const wavedata::Record record(c.trace);
        for (const auto& [first, last] : {std::pair<std::size_t, std::size_t>{0, c.trace.size()},
                                          {13, c.trace.size() - 6},
                                          {1, c.trace.size()}}) {
            const Measurements one = wavedata::Measure(record, first, last);
            Measurements two = wavedata::MeasureLevels(record, first, last);
            wavedata::MeasureTiming(record, first, last, two);
            for (const wavedata::MeasuredField& field : wavedata::measuredFields) {
                if (!field.timing)
                    continue;
                SCOPED_TRACE(field.key);
                EXPECT_EQ(one.*field.value, two.*field.value);
            }
            EXPECT_EQ(one.periods.count, two.periods.count);
            EXPECT_EQ(one.periods.stdDev, two.periods.stdDev);
        }
    }
}

// range without the spike.
TEST(Measure, OneSpikeInARangeKeepsItsRiseTime)
{
    Trace trace(3000);
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const std::size_t u = i % 300;
        const double y = u < 10 ? 100.0 * double(u) : u < 150 ? 1000.0 : 0.0;
        trace.set(i, {double(i) * 1e-3, y});
    }
    const Measurements clean = wavedata::Measure(wavedata::Record(trace), 250, 2200);
    trace.setY(1400, -6000.0);
    const Measurements spiked = wavedata::Measure(wavedata::Record(trace), 250, 2200);
    ASSERT_TRUE(clean.riseTime && spiked.riseTime);
    EXPECT_NEAR(*clean.riseTime, 0.008, 1e-12);
    EXPECT_NEAR(*spiked.riseTime, *clean.riseTime, 1e-12);
    EXPECT_EQ(spiked.top, 1000.0);
    EXPECT_EQ(spiked.base, 0.0);
}

} // namespace

namespace {

// Mean, RMS and AC RMS by their definitions, in long double, whose range holds the squares of
// any double: the reference for what a double can hold.
struct LongLevels
{
    long double mean, rms, acRms;
};

LongLevels longLevels(const std::vector<double>& ys)
{
    long double sum = 0, squares = 0;
    for (const double y : ys)
        sum += y;
    const long double mean = sum / ys.size();
    for (const double y : ys) {
        squares += static_cast<long double>(y) * y;
    }
    long double deviations = 0;
    for (const double y : ys)
        deviations += (y - mean) * (y - mean);
    return {mean, std::sqrt(squares / ys.size()), std::sqrt(deviations / ys.size())};
}

// A value a double cannot hold is no value; one it can hold is the definition's, to the
// double's precision of the values' magnitude.
void expectValueOrNothing(const std::optional<double>& got, long double want, double magnitude,
                          const char* name)
{
    SCOPED_TRACE(name);
    if (!(std::fabs(want) <= std::numeric_limits<double>::max())) {
        EXPECT_FALSE(got.has_value()) << *got;
        return;
    }
    // Sums of squares overflow long before their root does: then empty too.
    if (got) {
        EXPECT_NEAR(*got, static_cast<double>(want), 1e-12 * magnitude);
    }
}

} // namespace

// Values whose arithmetic overflows are empty, never 0 or inf; what overflows nowhere keeps its
// value. Level values by Measure and by MeasureLevels alike.
TEST(Measure, OverflowingArithmeticLeavesTheValueEmpty)
{
    constexpr double big = std::numeric_limits<double>::max();
    struct Row
    {
        const char* name;
        std::vector<double> ys;
        bool rmsDefined;
        bool acRmsDefined;
    };
    const Row rows[] = {
        {"zero and two huge", {0.0, 1e200, 1e200}, false, false},
        {"opposite extremes", {big, -big, 40.0}, false, false},
        // The deviations from the first sample are 0; its square is not.
        {"the largest thrice", {big, big, big}, false, true},
        {"squares fit", {1e150, -1e150, 3e150}, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Trace trace = traceOfValues(row.ys);
        const wavedata::Record record(trace);
        const LongLevels want = longLevels(row.ys);
        const double lo = *std::min_element(row.ys.begin(), row.ys.end());
        const double hi = *std::max_element(row.ys.begin(), row.ys.end());
        const double magnitude = std::max(std::fabs(lo), std::fabs(hi));
        for (const Measurements& m :
             {wavedata::Measure(record), wavedata::MeasureLevels(record, 0, record.size())}) {
            EXPECT_EQ(m.nonFinite, 0.0);
            EXPECT_EQ(m.minimum, lo);
            EXPECT_EQ(m.maximum, hi);
            expectValueOrNothing(m.peakToPeak, static_cast<long double>(hi) - lo, magnitude,
                                 "peakToPeak");
            expectValueOrNothing(m.mean, want.mean, magnitude, "mean");
            expectValueOrNothing(m.rms, want.rms, magnitude, "rms");
            expectValueOrNothing(m.acRms, want.acRms, magnitude, "acRms");
            EXPECT_EQ(m.rms.has_value(), row.rmsDefined);
            EXPECT_EQ(m.acRms.has_value(), row.acRmsDefined);
            for (const wavedata::MeasuredField& field : wavedata::measuredFields)
                if (m.*field.value) {
                    EXPECT_TRUE(std::isfinite(*(m.*field.value))) << field.key;
                }
        }
    }
    // A peak-to-peak past the largest double spans no histogram: no state levels either.
    Trace extremes;
    for (int i = 0; i < 400; ++i)
        extremes.push_back({double(i), (i / 50) % 2 ? big : -big});
    const Measurements e = wavedata::Measure(wavedata::Record(extremes));
    EXPECT_FALSE(e.peakToPeak || e.top || e.base || e.amplitude || e.frequency);
}

// Sums kept for the whole record overflow in one place and give inf - inf for every range
// after it: the range's own values decide there.
TEST(Measure, RangeAfterAnOverflowKeepsItsLevels)
{
    constexpr std::size_t group = wavedata::MinMaxPyramid::groupSize;
    Trace trace;
    std::vector<double> tail;
    for (std::size_t i = 0; i < 4 * group; ++i) {
        const double y = i < group ? 1e200 : std::sin(0.1 * double(i));
        trace.push_back({double(i), y});
        if (i >= 2 * group)
            tail.push_back(y);
    }
    const wavedata::Record record(trace);
    const LongLevels want = longLevels(tail);
    const Measurements m = wavedata::MeasureLevels(record, 2 * group, 4 * group);
    ASSERT_TRUE(m.mean && m.rms && m.acRms);
    EXPECT_NEAR(*m.mean, static_cast<double>(want.mean), 1e-12);
    EXPECT_NEAR(*m.rms, static_cast<double>(want.rms), 1e-12);
    EXPECT_NEAR(*m.acRms, static_cast<double>(want.acRms), 1e-12);
}

// Time values whose differences or inverses overflow give no period, frequency or edge time.
TEST(Measure, TimingThatOverflowsIsEmpty)
{
    constexpr double big = std::numeric_limits<double>::max();
    struct Row
    {
        const char* name;
        double x0, dx;
    };
    // A square wave of 20 samples a period: its period 20 dx, its frequency 1 / (20 dx).
    const Row rows[] = {
        {"periods past the largest double", -0.9 * big, 0.9 * big / 20},
        {"frequency past the largest double", 0.0, 1e-322},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Trace trace;
        for (int i = 0; i < 45; ++i)
            trace.push_back({row.x0 + i * row.dx, (i / 10) % 2 ? 1.0 : 0.0});
        const Measurements m = wavedata::Measure(wavedata::Record(trace));
        EXPECT_TRUE(m.amplitude.has_value());
        const long double period = 20.0L * row.dx;
        for (const wavedata::MeasuredField& field : wavedata::measuredFields)
            if (m.*field.value) {
                EXPECT_TRUE(std::isfinite(*(m.*field.value))) << field.key;
            }
        if (period * 0.5L > big) { // half periods overflow too
            EXPECT_FALSE(m.period || m.frequency || m.positiveWidth);
        }
        if (1.0L / period > big) {
            EXPECT_FALSE(m.frequency.has_value());
        }
        if (m.frequency) {
            EXPECT_NEAR(*m.frequency, static_cast<double>(1.0L / period), 1e-9 / double(period));
        }
    }
    // In SI units: a frequency per microsecond that hertz cannot hold.
    Measurements perMicrosecond;
    perMicrosecond.frequency = 1e305;
    perMicrosecond.mean = 1.0;
    const Measurements si =
        wavedata::InSiUnits(perMicrosecond, wavedata::unitMicroseconds, wavedata::unitMillivolts);
    EXPECT_FALSE(si.frequency.has_value());
    EXPECT_EQ(si.mean, 1e-3);
}

// Samples that are no finite number are counted, and with any of them in a range no value but
// the counts is given: not the values of the finite ones alone.
TEST(Measure, NonFiniteSamplesAreCountedAndLeaveEveryValueEmpty)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Row
    {
        const char* name;
        std::vector<double> ys;
        std::size_t first, last;
        double nonFinite;
    };
    std::vector<double> square;
    for (int i = 0; i < 400; ++i)
        square.push_back(i == 210 ? inf : (i / 50) % 2 ? 1.0 : 0.0);
    const Row rows[] = {
        {"+inf, 0, -inf", {inf, 0.0, -inf}, 0, 3, 2},
        {"NaN among numbers", {1.0, nan, 2.0, 3.0}, 0, 4, 1},
        {"all NaN", {nan, nan}, 0, 2, 2},
        {"one inf in a square wave", square, 0, 400, 1},
        {"a range without it", square, 0, 200, 0},
        {"empty range", square, 5, 5, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Trace trace = traceOfValues(row.ys);
        const wavedata::Record record(trace);
        Measurements twoPasses = wavedata::MeasureLevels(record, row.first, row.last);
        wavedata::MeasureTiming(record, row.first, row.last, twoPasses);
        for (const Measurements& m : {wavedata::Measure(record, row.first, row.last), twoPasses}) {
            EXPECT_EQ(m.samples, row.last - row.first);
            EXPECT_EQ(m.nonFinite, row.nonFinite);
            const bool ordinary = row.nonFinite == 0 && row.last > row.first;
            for (const wavedata::MeasuredField& field : wavedata::measuredFields) {
                if (field.quantity == wavedata::Quantity::Count)
                    continue;
                if (!ordinary) {
                    EXPECT_FALSE((m.*field.value).has_value()) << field.key;
                }
            }
            if (ordinary) {
                EXPECT_EQ(m.minimum, 0.0);
                EXPECT_EQ(m.maximum, 1.0);
                EXPECT_EQ(m.mean, 0.5);
                EXPECT_TRUE(m.period && std::abs(*m.period - 100.0) < 1e-9);
            }
            EXPECT_EQ(m.periods.count, ordinary ? m.periods.count : 0u);
        }
    }
}
