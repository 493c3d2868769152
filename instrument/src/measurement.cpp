// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/measurement.h"

#include "text.h"

namespace instrument {

Quantity quantityOf(MeasureItem item)
{
    switch (item) {
    case MeasureItem::Period:
        return Quantity::Time;
    case MeasureItem::Frequency:
        return Quantity::Frequency;
    default:
        return Quantity::Voltage;
    }
}

MeasuredValue parseMeasurement(MeasureItem item, std::string_view reply)
{
    MeasuredValue result;
    result.quantity = quantityOf(item);
    // The label ("Vpp", "F", ...) differs between firmware and is not needed: the item says
    // what was asked, the unit checks that the reply fits it.
    std::string_view value = detail::trim(reply);
    if (const auto equals = value.find('='); equals != std::string_view::npos)
        value = detail::trim(value.substr(equals + 1));
    if (value.starts_with('?')) {
        result.kind = MeasuredValue::Kind::NotMeasurable;
        return result;
    }
    const std::string_view unit = result.quantity == Quantity::Voltage ? "V"
                                  : result.quantity == Quantity::Time  ? "s"
                                                                       : "Hz";
    if (const auto number = detail::parseSi(value, unit)) {
        result.kind = MeasuredValue::Kind::Value;
        result.value = *number;
    }
    return result;
}

} // namespace instrument
