// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/commands.h"

#include <cstdint>
#include <string_view>

namespace instrument {

enum class Quantity : std::uint8_t
{
    Voltage,
    Time,
    Frequency,
};

Quantity quantityOf(MeasureItem item);

struct MeasuredValue
{
    enum class Kind : std::uint8_t
    {
        Value,
        NotMeasurable, ///< the instrument answered "?"
        Unreadable,    ///< neither form, or a unit that does not fit the item
    };
    Kind kind = Kind::Unreadable;
    double value = 0; ///< in V, s or Hz
    Quantity quantity = Quantity::Voltage;
};

/// Reads "Vpp=3.280V", "F=1.000kHz", "T=1000.0us", "F=  ?", "?" and the plain
/// "2.7600e+00" (in the item's SI unit).
MeasuredValue parseMeasurement(MeasureItem item, std::string_view reply);

} // namespace instrument
