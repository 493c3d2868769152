// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/measurement.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace instrument;

namespace {

using Kind = MeasuredValue::Kind;

// Reads a measurement reply in its labelled form, `Vpp=3.280V`, and as a bare number,
// `2.7600e+00`. A label must match the item asked for, so `F=1.000kHz` is unreadable as a
// peak-to-peak value. A question mark means the instrument could not measure, which is kept apart
// from a reply that makes no sense.
TEST(Measurement, BothFormsAndNotMeasurable)
{
    const struct
    {
        MeasureItem item;
        const char* reply;
        Kind kind;
        // Compared only for `Kind::Value`; the zeros in the other rows are fillers.
        double value;
    } cases[] = {
        {MeasureItem::PeakToPeak, "Vpp=3.280V", Kind::Value, 3.28},
        {MeasureItem::Amplitude, "Va=3.200V", Kind::Value, 3.2},
        {MeasureItem::Average, "V=4.800mV", Kind::Value, 4.8e-3},
        {MeasureItem::Max, "Ma=1.640V", Kind::Value, 1.64},
        {MeasureItem::Min, "Mi=-1.640V", Kind::Value, -1.64},
        {MeasureItem::Period, "T=1000.0us", Kind::Value, 1e-3},
        {MeasureItem::Frequency, "F=1.000kHz", Kind::Value, 1000},
        {MeasureItem::Frequency, "F=1.000kHz\r\n", Kind::Value, 1000},
        {MeasureItem::PeakToPeak, "2.7600e+00", Kind::Value, 2.76},
        {MeasureItem::Period, "1.0000e-03", Kind::Value, 1e-3},
        {MeasureItem::Frequency, "1.0000e+03", Kind::Value, 1000},
        {MeasureItem::Frequency, "?", Kind::NotMeasurable, 0},
        {MeasureItem::Frequency, "F=  ?", Kind::NotMeasurable, 0},
        {MeasureItem::PeakToPeak, "Vpp=?", Kind::NotMeasurable, 0},
        {MeasureItem::PeakToPeak, "F=1.000kHz", Kind::Unreadable, 0},
        {MeasureItem::Period, "Vpp=3.280V", Kind::Unreadable, 0},
        {MeasureItem::Max, "", Kind::Unreadable, 0},
        {MeasureItem::Max, "Ma=", Kind::Unreadable, 0},
        {MeasureItem::Max, "Ma=abc", Kind::Unreadable, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const MeasuredValue m = parseMeasurement(c.item, c.reply);
        EXPECT_EQ(m.kind, c.kind);
        // The quantity follows from the item, not the reply, so it must be right even when the
        // reply is unreadable.
        EXPECT_EQ(m.quantity, quantityOf(c.item));
        if (c.kind == Kind::Value) {
            // Relative tolerance, since the values run from 1e-3 to 1000.
            EXPECT_NEAR(m.value, c.value, std::abs(c.value) * 1e-12);
        }
    }
    EXPECT_EQ(quantityOf(MeasureItem::Period), Quantity::Time);
    EXPECT_EQ(quantityOf(MeasureItem::Frequency), Quantity::Frequency);
    EXPECT_EQ(quantityOf(MeasureItem::Average), Quantity::Voltage);
}

} // namespace
