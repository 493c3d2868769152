// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/units.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "numbers.h"
#include "wavedata/load_error.h"

namespace wavedata {

namespace {

// Positions count from 1 in the rules; a find() index of 13 is position 14.
constexpr std::size_t firstCountedIndex = 13;

// Only the first occurrence counts: if the text already occurs before index 13, the result is
// false whatever comes later.
bool foundAfterPosition13(const std::string& text, std::string_view what)
{
    const auto at = text.find(what);
    return at != std::string::npos && at >= firstCountedIndex;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// Looks for unit letters in a line regardless of case. The order of the tests decides the result
// when several match, so they cannot be rearranged freely.
UnitCode UnitFromText(std::string_view line)
{
    std::string lower(line);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');

    UnitCode code = unitUnknown;
    // Provisional, since "ms", "us" and "ns" contain an "s" too. Those return at once, while a
    // plain "s" can still be replaced by a volt unit below.
    if (foundAfterPosition13(lower, "s"))
        code = unitSeconds;
    if (foundAfterPosition13(lower, "ms"))
        return unitMilliseconds;
    if (foundAfterPosition13(lower, "us"))
        return unitMicroseconds;
    if (foundAfterPosition13(lower, "ns"))
        return unitNanoseconds;
    if (foundAfterPosition13(lower, "v"))
        code = unitVolts;
    // Has to follow the test for "v", which a text with "mv" passes as well.
    if (foundAfterPosition13(lower, "mv"))
        code = unitMillivolts;
    return code;
}

std::string UnitText(UnitCode code)
{
    switch (code) {
    case unitSeconds:
        return "s";
    case unitMilliseconds:
        return "ms";
    case unitMicroseconds:
        return "\u00b5s";
    case unitNanoseconds:
        return "ns";
    case unitUnknown:
        return "?";
    case unitSamples:
        return "samples";
    case unitVolts:
        return "V";
    case unitMillivolts:
        return "mV";
    default:
        return {};
    }
}

// Filters characters without checking that the rest forms a number: "1.5 mV" gives "1.5", but
// "1e3" gives "13". A text with nothing to keep gives "0".
std::string CleanNumber(std::string_view text)
{
    std::string kept;
    for (const char c : text)
        if (c == '+' || c == '-' || c == '.' || isDigit(c))
            kept += c;
    if (kept.empty())
        kept.push_back('0');
    return kept;
}

namespace detail {

// Accepts leading spaces and tabs, one sign, then digits up to the end; a trailing blank makes it
// fail. value is written only on success.
bool parseInt32(std::string_view text, std::int32_t& value)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at == text.size())
        return false;
    // One more than the largest int32, let through in the loop so that "-2147483648" can be read.
    // The same digits without a minus are refused after the loop. Stopping above this limit also
    // keeps magnitude far from overflowing 64 bits.
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    std::int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (!isDigit(c))
            return false;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit)
            return false;
    }
    if (negative)
        magnitude = -magnitude;
    else if (magnitude == limit)
        return false;
    value = static_cast<std::int32_t>(magnitude);
    return true;
}

namespace {

bool isBlankOrControl(char c)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
    // would be trimmed as if blank.
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlankOrControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlankOrControl(text.back()))
        text.remove_suffix(1);
    return text;
}

// Plain decimals of up to 15 digits, the instrument's own format. Both the digits and the
// power of ten are exact doubles, so the one rounding of the division gives the correctly
// rounded result, the same as from_chars.
bool parseSimpleDecimal(std::string_view text, double& value)
{
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    std::uint64_t digits = 0;
    std::size_t digitCount = 0;
    std::size_t fractionCount = 0;
    bool point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (isDigit(c)) {
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            ++digitCount;
            if (point)
                ++fractionCount;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Leading zeros count towards the 15 too. digits may have wrapped around on a longer text, but
    // that value is discarded here and the caller goes on to the general path. The limit also
    // keeps the index into powersOfTen at 15 or less.
    if (digitCount == 0 || digitCount > 15)
        return false;
    double result = static_cast<double>(digits);
    if (fractionCount > 0)
        result /= powersOfTen[fractionCount];
    // Negating the double rather than the integer keeps the sign of "-0".
    value = negative ? -result : result;
    return true;
}

// sign? (digits ("." digits?)? | "." digits) ([eE] sign? digits)?
bool matchesNumberGrammar(std::string_view text)
{
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    std::size_t mantissaDigits = 0;
    while (at < text.size() && isDigit(text[at])) {
        ++at;
        ++mantissaDigits;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && isDigit(text[at])) {
            ++at;
            ++mantissaDigits;
        }
    }
    // Turns away texts such as "-" or ".", which have a sign or a point but no digit.
    if (mantissaDigits == 0)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        // An "e" must be followed by a digit, so "1e" and "1e+" are no numbers.
        std::size_t exponentDigits = 0;
        while (at < text.size() && isDigit(text[at])) {
            ++at;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    return at == text.size();
}

// For a text that from_chars finds out of range: true when it is too small rather than too
// large, judged by the decimal position of its first non-zero digit.
bool isUnderflow(std::string_view text)
{
    std::size_t at = 0;
    if (text[at] == '+' || text[at] == '-')
        ++at;
    // Ends as the power of ten of the first non-zero digit: "0.001" gives -3 and "12" gives 1.
    // With the exponent added, "0.001e-400" comes to -403, too small, and "12e400" to 401, too
    // large.
    std::int64_t magnitude = 0;
    bool seenNonZero = false;
    bool point = false;
    for (; at < text.size() && text[at] != 'e' && text[at] != 'E'; ++at) {
        const char c = text[at];
        if (c == '.') {
            point = true;
            continue;
        }
        if (!seenNonZero) {
            if (c != '0') {
                seenNonZero = true;
                if (point)
                    --magnitude;
            } else if (point) {
                --magnitude;
            }
        } else if (!point) {
            ++magnitude;
        }
    }
    std::int64_t exponent = 0;
    if (at < text.size()) {
        ++at;
        bool negative = false;
        if (text[at] == '+' || text[at] == '-') {
            negative = text[at] == '-';
            ++at;
        }
        // Further digits are skipped once the exponent has reached 100000, so a very long one
        // cannot overflow.
        for (; at < text.size(); ++at)
            if (exponent < 100000)
                exponent = exponent * 10 + (text[at] - '0');
        if (negative)
            exponent = -exponent;
    }
    return magnitude + exponent < 0;
}

} // namespace

// Tries the quick decimal path first and leaves exponents and longer numbers to from_chars. A
// number too small for a double becomes zero with its sign kept, while one too large fails. value
// changes only on success.
bool parseDouble(std::string_view text, double& value)
{
    text = trimmed(text);
    if (parseSimpleDecimal(text, value))
        return true;
    // from_chars alone would also take "inf" and "nan". Passing this check means the text is not
    // empty as well, which the calls to front() below rely on.
    if (!matchesNumberGrammar(text))
        return false;
    const bool negative = text.front() == '-';
    // from_chars accepts a leading minus but no plus.
    if (text.front() == '+')
        text.remove_prefix(1);
    double result = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (error == std::errc::result_out_of_range) {
        if (!isUnderflow(text))
            return false;
        result = negative ? -0.0 : 0.0;
    } else if (error != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    value = result;
    return true;
}

} // namespace detail
LoadError LoadError::badToken(LoadFailure failure, std::string_view token)
{
    LoadError error(failure);
    if (token.size() > detail::quotedTokenBytes) {
        // token[cut] is the first byte to be dropped. If it is a continuation byte, its character
        // began earlier and has to go as a whole.
        std::size_t cut = detail::quotedTokenBytes;
        // Never half a UTF-8 character: back up over continuation bytes.
        while (cut > 0 && (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80)
            --cut;
        token = token.substr(0, cut);
        error.tokenCut = true;
    }
    error.token = std::string(token);
    return error;
}

// Returns string literals, so nothing is allocated and the pointer outlives the exception.
const char* LoadError::what() const noexcept
{
    switch (failure) {
    case LoadFailure::CannotOpen:
        return "wavedata::LoadError: cannot open";
    case LoadFailure::TooLarge:
        return "wavedata::LoadError: too large";
    case LoadFailure::InvalidInteger:
        return "wavedata::LoadError: invalid integer";
    case LoadFailure::InvalidFloat:
        return "wavedata::LoadError: invalid float";
    case LoadFailure::RangeCheck:
        return "wavedata::LoadError: range check";
    case LoadFailure::NoSamples:
        return "wavedata::LoadError: no samples";
    case LoadFailure::CannotCreate:
        return "wavedata::LoadError: cannot create";
    case LoadFailure::WriteFailed:
        return "wavedata::LoadError: write failed";
    }
    return "wavedata::LoadError";
}

double ReadDouble(std::string_view text, double fallback)
{
    double value = fallback;
    return detail::parseDouble(text, value) ? value : fallback;
}

double ReadDouble(std::string_view text)
{
    double value = 0.0;
    if (!detail::parseDouble(text, value))
        throw LoadError::badToken(LoadFailure::InvalidFloat, text);
    return value;
}

std::int32_t ReadInt32(std::string_view text)
{
    std::int32_t value = 0;
    if (!detail::parseInt32(text, value))
        throw LoadError::badToken(LoadFailure::InvalidInteger, text);
    return value;
}

// Writes two decimals, rounding halves away from zero on the shortest decimal digits instead of
// the binary value. For 2.345 the digits are "2345" with the point after the first; the third
// decimal, 5, raises "234" to "235", giving "2.35".
std::string WriteNumber(double value)
{
    if (std::isnan(value))
        return "Nan";
    if (std::isinf(value))
        return value < 0 ? "-Inf" : "Inf";

    // Shortest form first, so that 2.345 rounds as the 2.345 it was written as.
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const bool negative = scientific.front() == '-';
    const auto ePos = scientific.find('e');
    std::string digits;
    for (const char c : scientific.substr(0, ePos))
        if (isDigit(c))
            digits += c;
    int exponent = 0;
    // from_chars does not take a plus sign, so one after the "e" is stepped over; a minus is left
    // for it to read.
    std::from_chars(scientific.data() + ePos + (scientific[ePos + 1] == '+' ? 2 : 1),
                    scientific.data() + scientific.size(), exponent);

    // The digits stand for 0.d1d2... x 10^(exponent + 1); lay them out around the point.
    const int integerCount = exponent + 1;
    // Zeros put in front so that at least one digit stands before the point. 0.05 has exponent -2,
    // so integerCount is -1 and lead is 2: kept becomes "005" and point 1, which reads 0.05.
    const std::size_t lead = integerCount < 1 ? static_cast<std::size_t>(1 - integerCount) : 0;
    std::string kept(lead, '0');
    kept += digits;
    std::size_t point = static_cast<std::size_t>(integerCount) + lead;
    // Pads short numbers: 1200 has the digits "12" and point 4, so kept grows to "120000" and
    // gives "1200.00".
    if (kept.size() < point + 2)
        kept.resize(point + 2, '0');
    const bool roundUp = kept.size() > point + 2 && kept[point + 2] >= '5';
    kept.resize(point + 2);
    if (roundUp) {
        std::size_t at = kept.size();
        bool carry = true;
        while (carry && at > 0) {
            --at;
            carry = kept[at] == '9';
            kept[at] = carry ? '0' : static_cast<char>(kept[at] + 1);
        }
        // The carry ran through every digit, so the number gains a place: 9.999 goes from "999" to
        // "000", then to "1000" with point 2, giving "10.00".
        if (carry) {
            kept.insert(kept.begin(), '1');
            ++point;
        }
    }
    // Tested after rounding, so that -0.001 comes out as "0.00" and not "-0.00".
    const bool zero = kept.find_first_not_of('0') == std::string::npos;
    std::string text;
    if (negative && !zero)
        text += '-';
    text.append(kept, 0, point);
    text += '.';
    text.append(kept, point, 2);
    return text;
}

} // namespace wavedata
