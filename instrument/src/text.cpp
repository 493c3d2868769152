// SPDX-License-Identifier: GPL-3.0-or-later
#include "text.h"

#include <charconv>
#include <cmath>

namespace instrument::detail {

namespace {

// Reads numbers with units out of instrument text without depending on the locale. parseSi leads:
// it trims, lets from_chars take the number, then compares what is left with the unit, first as it
// stands and then with one prefix taken off by prefixFactor. All functions work on views into the
// caller's text, so nothing is allocated and what trim returns lives no longer than that text.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Takes the prefix off the front of `rest` and returns its factor; without a match `rest` stays as
// it was. Case counts here, unlike in the unit: 'm' is 1e-3, 'M' is 1e6.
std::optional<double> prefixFactor(std::string_view& rest)
{
    // The micro sign and the Greek mu both occur in instrument texts.
    for (std::string_view micro : {"\xC2\xB5", "\xCE\xBC"}) {
        if (rest.starts_with(micro)) {
            rest.remove_prefix(micro.size());
            return 1e-6;
        }
    }
    double factor = 0;
    switch (rest.empty() ? '\0' : rest.front()) {
    case 'p':
        factor = 1e-12;
        break;
    case 'n':
        factor = 1e-9;
        break;
    case 'u':
        factor = 1e-6;
        break;
    case 'm':
        factor = 1e-3;
        break;
    case 'k':
    case 'K':
        factor = 1e3;
        break;
    case 'M':
        factor = 1e6;
        break;
    case 'G':
        factor = 1e9;
        break;
    default:
        return std::nullopt;
    }
    rest.remove_prefix(1);
    return factor;
}

} // namespace

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<double> parseSi(std::string_view text, std::string_view unit)
{
    text = trim(text);
    // from_chars takes a minus sign but no plus.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", which isfinite turns away.
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    std::string_view rest = trim(text.substr(static_cast<std::size_t>(end - text.data())));
    if (rest.empty() || equalsNoCase(rest, unit))
        return value;
    const auto factor = prefixFactor(rest);
    if (!factor || !equalsNoCase(rest, unit))
        return std::nullopt;
    // "200mV" arrives here as 200 and 1e-3 and gives 0.2. A finite number can still overflow, as
    // 1e308 with 'G' does.
    const double scaled = value * *factor;
    if (!std::isfinite(scaled))
        return std::nullopt;
    return scaled;
}

} // namespace instrument::detail
