// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/trace_pair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "wavedata/record.h"

namespace {

using wavedata::Trace;

// A square of `count` samples `step` apart from `start`, in µs: high while (t - phase) mod
// period lies below duty × period. An edge at a sample's time lies halfway to the sample
// before (the 50 % level between two samples of the two states), so it is at edge - step / 2.
struct Square
{
    double start = 0.0;
    double step = 1.0;
    int count = 1000;
    double phase = 10.0;
    double period = 100.0;
    double duty = 0.5;
    double low = 0.0;
    double high = 1.0;
    double unitsPerMicrosecond = 1.0; // 1e-3 for a trace in ms
    std::function<double(double t, double y)> change = nullptr;

    Trace trace() const
    {
        Trace t;
        for (int i = 0; i < count; ++i) {
            const double time = start + i * step;
            const double into = std::fmod(std::fmod(time - phase, period) + period, period);
            double y = into < duty * period ? high : low;
            if (change)
                y = change(time, y);
            t.push_back({time * unitsPerMicrosecond, y});
        }
        return t;
    }
};

struct Expected
{
    std::size_t count;
    std::vector<double> delays; // µs, for mean, extremes and standard deviation
};

struct DelayRow
{
    std::string name;
    Square first;
    Square second;
    wavedata::UnitCode secondUnit;
    std::optional<Expected> rising;
    std::optional<Expected> falling;
};

std::ostream& operator<<(std::ostream& out, const DelayRow& row)
{
    return out << row.name;
}

std::vector<double> repeated(double v, std::size_t n)
{
    return std::vector<double>(n, v);
}

Square shifted(double phase)
{
    Square s;
    s.phase = phase;
    return s;
}

std::vector<DelayRow> delayRows()
{
    const Square a;
    std::vector<DelayRow> rows;
    // a: rising at 9.5 + 100k, falling at 59.5 + 100k µs, k = 0..9.
    rows.push_back({"ShiftedByThirty", a, shifted(40), wavedata::unitMicroseconds,
                    Expected{10, repeated(30, 10)}, Expected{10, repeated(30, 10)}});
    {
        // Edges at 39 + 100k: half a step of 2 µs before 40.
        Square b = shifted(40);
        b.step = 2.0;
        b.count = 500;
        rows.push_back({"SlowerSamples", a, b, wavedata::unitMicroseconds,
                        Expected{10, repeated(29.5, 10)}, Expected{10, repeated(29.5, 10)}});
    }
    {
        // From 300 µs: rising at 339.5 + 100k, k = 0..6; a's first three wait for the first.
        Square b = shifted(40);
        b.start = 300.0;
        b.count = 700;
        std::vector<double> d{330, 230, 130};
        for (int k = 0; k < 7; ++k)
            d.push_back(30);
        rows.push_back(
            {"LaterStart", a, b, wavedata::unitMicroseconds, Expected{10, d}, Expected{10, d}});
    }
    // 130 µs and 30 µs are the same square: the next edge is 30 µs on.
    rows.push_back({"ShiftPastAPeriodTakesTheNextEdge", a, shifted(140), wavedata::unitMicroseconds,
                    Expected{10, repeated(30, 10)}, Expected{10, repeated(30, 10)}});
    {
        Square b = shifted(40);
        b.unitsPerMicrosecond = 1e-3;
        rows.push_back({"SecondInMilliseconds", a, b, wavedata::unitMilliseconds,
                        Expected{10, repeated(30, 10)}, Expected{10, repeated(30, 10)}});
    }
    {
        // High from 40 to 70: falling 10 µs after a's.
        Square b = shifted(40);
        b.duty = 0.3;
        b.low = -1.0;
        b.high = 5.0;
        rows.push_back({"OwnLevelsAndDuty", a, b, wavedata::unitMicroseconds,
                        Expected{10, repeated(30, 10)}, Expected{10, repeated(10, 10)}});
    }
    {
        // Ends at 499 µs: a's edges past its last have no delay.
        Square b = shifted(40);
        b.count = 500;
        rows.push_back({"SecondEndsEarly", a, b, wavedata::unitMicroseconds,
                        Expected{5, repeated(30, 5)}, Expected{5, repeated(30, 5)}});
    }
    {
        // One rising edge at 499.5 µs, no falling one.
        Square b = shifted(500);
        b.period = 2000.0;
        rows.push_back({"OnlyRisingInSecond", a, b, wavedata::unitMicroseconds,
                        Expected{5, {490, 390, 290, 190, 90}}, std::nullopt});
    }
    {
        // Spikes into the hysteresis band are no edges.
        Square b = shifted(40);
        b.change = [](double t, double y) { return std::fmod(t, 100.0) == 20.0 ? 0.58 : y; };
        rows.push_back({"SpikesInTheBandAreNoEdges", a, b, wavedata::unitMicroseconds,
                        Expected{10, repeated(30, 10)}, Expected{10, repeated(30, 10)}});
    }
    return rows;
}

class EdgeDelays : public testing::TestWithParam<DelayRow>
{
};

void expectStatistics(const std::optional<wavedata::DelayStatistics>& got,
                      const std::optional<Expected>& want, const char* direction)
{
    SCOPED_TRACE(direction);
    ASSERT_EQ(got.has_value(), want.has_value());
    if (!want)
        return;
    ASSERT_EQ(want->count, want->delays.size());
    EXPECT_EQ(got->count, want->count);
    // In seconds; the definitions: mean, extremes, root of the squared deviations over n - 1.
    const std::vector<double>& d = want->delays;
    double sum = 0.0, lo = d.front(), hi = d.front();
    for (const double v : d) {
        sum += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const double mean = sum / static_cast<double>(d.size());
    double squares = 0.0;
    for (const double v : d)
        squares += (v - mean) * (v - mean);
    constexpr double tolerance = 1e-12; // s: the rounding of µs and ms values to seconds
    EXPECT_NEAR(got->mean, mean * 1e-6, tolerance);
    EXPECT_NEAR(got->minimum, lo * 1e-6, tolerance);
    EXPECT_NEAR(got->maximum, hi * 1e-6, tolerance);
    if (d.size() < 2) {
        EXPECT_FALSE(got->stdDev);
    } else {
        ASSERT_TRUE(got->stdDev);
        EXPECT_NEAR(*got->stdDev, std::sqrt(squares / static_cast<double>(d.size() - 1)) * 1e-6,
                    tolerance);
    }
}

TEST_P(EdgeDelays, MatchTheDefinition)
{
    const DelayRow& row = GetParam();
    const Trace first = row.first.trace();
    const Trace second = row.second.trace();
    const auto delays =
        wavedata::MeasureEdgeDelays(wavedata::Record(first), wavedata::unitMicroseconds,
                                    wavedata::Record(second), row.secondUnit);
    ASSERT_TRUE(delays);
    expectStatistics(delays->rising, row.rising, "rising");
    expectStatistics(delays->falling, row.falling, "falling");
}

INSTANTIATE_TEST_SUITE_P(Table, EdgeDelays, testing::ValuesIn(delayRows()),
                         [](const testing::TestParamInfo<DelayRow>& info) {
                             return info.param.name;
                         });

struct UndefinedRow
{
    const char* name;
    Trace first;
    wavedata::UnitCode firstUnit;
    Trace second;
    wavedata::UnitCode secondUnit;
};

TEST(EdgeDelaysUndefined, WithoutEdgesAscendingTimesOrSeconds)
{
    const Trace square = Square{}.trace();
    Square flatSquare;
    flatSquare.high = flatSquare.low;
    const Trace flat = flatSquare.trace();
    Trace backwards = square;
    backwards.set(500, {10.0, backwards.y(500)});
    Trace notANumber = square;
    notANumber.setY(3, std::numeric_limits<double>::quiet_NaN());
    for (const UndefinedRow& row : {
             UndefinedRow{"FlatSecond", square, wavedata::unitMicroseconds, flat,
                          wavedata::unitMicroseconds},
             UndefinedRow{"FlatFirst", flat, wavedata::unitMicroseconds, square,
                          wavedata::unitMicroseconds},
             UndefinedRow{"EmptySecond", square, wavedata::unitMicroseconds, Trace{},
                          wavedata::unitMicroseconds},
             UndefinedRow{"SecondInSamples", square, wavedata::unitMicroseconds, square,
                          wavedata::unitSamples},
             UndefinedRow{"FirstInVolts", square, wavedata::unitVolts, square,
                          wavedata::unitMicroseconds},
             UndefinedRow{"TimeRunsBack", square, wavedata::unitMicroseconds, backwards,
                          wavedata::unitMicroseconds},
             UndefinedRow{"NotANumber", notANumber, wavedata::unitMicroseconds, square,
                          wavedata::unitMicroseconds},
         }) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(wavedata::MeasureEdgeDelays(wavedata::Record(row.first), row.firstUnit,
                                                 wavedata::Record(row.second), row.secondUnit));
    }
}

} // namespace
