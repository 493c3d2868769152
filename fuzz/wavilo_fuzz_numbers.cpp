// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary text through the unit and number rules, checking what they promise.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "wavedata/load_error.h"
#include "wavedata/units.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool isNumberChar(char c)
{
    return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

/// "0.00" pattern: optional "-", digits, ".", exactly two digits.
bool looksWritten(std::string_view text)
{
    if (!text.empty() && text.front() == '-')
        text.remove_prefix(1);
    const auto point = text.find('.');
    if (point == 0 || point == std::string_view::npos || text.size() != point + 3)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != point && (text[i] < '0' || text[i] > '9'))
            return false;
    return true;
}

void checkWritten(double value)
{
    if (!std::isfinite(value))
        return;
    const std::string written = wavedata::WriteNumber(value);
    require(looksWritten(written));
    // Rounded to two decimals: never further off than half a hundredth (plus the last bit).
    const double back = wavedata::ReadDouble(written);
    require(std::fabs(back - value) <= 0.005 + std::fabs(value) * 1e-15);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const wavedata::UnitCode unit = wavedata::UnitFromText(text);
    require((unit >= 0 && unit <= 4) || unit == 8 || unit == 9);
    (void)wavedata::UnitText(unit);

    const std::string clean = wavedata::CleanNumber(text);
    require(!clean.empty());
    for (const char c : clean)
        require(isNumberChar(c));

    const double lenient = wavedata::ReadDouble(text, -1.25);
    try {
        const double strict = wavedata::ReadDouble(text);
        // Both readings agree wherever the strict one accepts the text.
        require(std::isnan(strict) ? std::isnan(lenient)
                                   : std::memcmp(&strict, &lenient, sizeof strict) == 0);
        checkWritten(strict);
    } catch (const wavedata::LoadError&) {
        require(lenient == -1.25);
    }
    try {
        (void)wavedata::ReadInt32(text);
    } catch (const wavedata::LoadError&) {
    }

    if (size >= sizeof(double)) {
        double raw;
        std::memcpy(&raw, data, sizeof raw);
        checkWritten(raw);
    }
    return 0;
}
