// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "core_text.h"
#include "wavedata/load_error.h"
#include "wavedata/units.h"

namespace {

using namespace wavedata;

// GoogleTest appends this text to the test's name, so the names in one table must differ from each
// other and hold just letters, digits or underscores; a duplicate or a blank stops the program
// when the tests are registered.
template <class Row> std::string rowName(const testing::TestParamInfo<Row>& info)
{
    return info.param.name;
}

struct UnitRow
{
    std::string name;
    std::string line;
    UnitCode expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of UnitRow. Without it a failing row would be printed as the raw bytes of the struct, which hold
// pointers and change from run to run.
void PrintTo(const UnitRow& row, std::ostream* out)
{
    *out << row.name;
}

class UnitFromTextTest : public testing::TestWithParam<UnitRow>
{
};

// The first place where a unit's letters stand decides, and it counts from position 14 on. In
// "index,ch1_voltage(mv)" the first "v" is at 11 and is passed over, but the first "mv" is at 19,
// so the result is millivolts. In "pk-pk,vpp=2.080v" the "v" at 7 hides the one at the end, and
// nothing is found. When several units qualify, ms goes before us, us before ns, ns before mv, mv
// before v and v before s.
TEST_P(UnitFromTextTest, FindsUnitAfterPosition13)
{
    EXPECT_EQ(UnitFromText(GetParam().line), GetParam().expected) << GetParam().line;
}

// Positions count from 1; "Time interval" fills positions 1 to 13.
INSTANTIATE_TEST_SUITE_P(
    Lines, UnitFromTextTest,
    testing::Values(
        UnitRow{"Microseconds", "time interval,4.00us", unitMicroseconds},
        UnitRow{"UpperCaseIsLowered", "Time interval,400.00uS", unitMicroseconds},
        UnitRow{"MillivoltsAfterFirstV", "index,ch1_voltage(mv)", unitMillivolts},
        UnitRow{"FirstVAt7HidesTheRest", "pk-pk,vpp=2.080v", unitUnknown},
        UnitRow{"Empty", "", unitUnknown},
        UnitRow{"SecondsOnly", "time interval,4.00s", unitSeconds},
        UnitRow{"Milliseconds", "time interval,4.00ms", unitMilliseconds},
        UnitRow{"Nanoseconds", "time interval,4.00ns", unitNanoseconds},
        // The first "s" at position 14 counts, at 13 it does not.
        UnitRow{"SAtPosition14", "0123456789abcs", unitSeconds},
        UnitRow{"SAtPosition13", "0123456789abs", unitUnknown},
        UnitRow{"EarlySHidesLaterS", "s123456789abcds", unitUnknown},
        UnitRow{"EarlyMsHidesLaterMs", "ms23456789abc,ms", unitUnknown},
        UnitRow{"MsWinsOverUs", "0123456789abc,ms,us", unitMilliseconds},
        UnitRow{"UsWinsOverNs", "0123456789abc,ns,us", unitMicroseconds},
        UnitRow{"TimeUnitWinsOverVolts", "0123456789abc,mv,ns", unitNanoseconds},
        UnitRow{"SecondsWithEarlyV", "v123456789abc,4.00s", unitSeconds},
        UnitRow{"SecondsThenVolts", "0123456789abc,s,v", unitVolts},
        UnitRow{"Volts", "pk-pk\t\t\t\t  :,vpp=2.000v", unitVolts},
        UnitRow{"VoltsAndMillivolts", "0123456789abc,v,mv", unitMillivolts},
        UnitRow{"MillivoltsOnly", "0123456789abc,mv", unitMillivolts},
        UnitRow{"VAtPosition14", "0123456789abcv", unitVolts},
        UnitRow{"VAtPosition13", "0123456789abv", unitUnknown},
        UnitRow{"EarlyMvHidesLaterMv", "mv23456789abc,v,mv", unitUnknown},
        UnitRow{"EarlyVDoesNotHideMv", "v123456789abc,mv", unitMillivolts},
        UnitRow{"UnitsOnlyInFirst13", "s ms us ns v", unitUnknown},
        UnitRow{"PositionsCountBytes", "\xc2\xb5\xc2\xb5\xc2\xb5\xc2\xb5\xc2\xb5\xc2\xb5\xc2\xb5s",
                unitSeconds},
        UnitRow{"RealTimeInterval", "time interval\t\t  :,8000.00us", unitMicroseconds}),
    rowName<UnitRow>);

TEST(UnitTextTest, WritesEveryCode)
{
    // Codes 6, 7, 10, 12 and -1 must give an empty string and not an error. The text of code 2
    // starts with the micro sign in UTF-8, which takes two bytes.
    const std::vector<std::pair<UnitCode, std::string>> table{
        {0, "s"}, {1, "ms"}, {2, "\xc2\xb5s"}, {3, "ns"}, {4, "?"}, {5, "samples"}, {6, ""},
        {7, ""},  {8, "V"},  {9, "mV"},        {10, ""},  {12, ""}, {-1, ""}};
    for (const auto& [code, text] : table)
        EXPECT_EQ(UnitText(code), text) << "code " << code;
}

TEST(CleanNumberTest, KeepsSignsPointsAndDigits)
{
    // What is not a sign, a point or a digit drops out and the rest closes up: "Vpp=-2.5e3V"
    // becomes "-2.53" and "1,5" becomes "15". When nothing is left the result is "0". The result
    // need not be a number: "1.2.3" passes unchanged here, while ReadDouble refuses it.
    const std::vector<std::pair<std::string, std::string>> table{{"F=1.000KHz", "1.000"},
                                                                 {"Vpp=-2.5e3V", "-2.53"},
                                                                 {"?", "0"},
                                                                 {"", "0"},
                                                                 {"abc", "0"},
                                                                 {"1.2.3", "1.2.3"},
                                                                 {"+5", "+5"},
                                                                 {" 4 2 ", "42"},
                                                                 {"0.00mV", "0.00"},
                                                                 {"1,5", "15"},
                                                                 {"\xc2\xb5", "0"}};
    for (const auto& [text, clean] : table)
        EXPECT_EQ(CleanNumber(text), clean) << text;
}

// One text for both ReadDouble tests; an empty `value` means that the strict form must throw and
// the form with a default must return that default.
struct DoubleRow
{
    std::string name;
    std::string text;
    std::optional<double> value; ///< none: not a number
};

void PrintTo(const DoubleRow& row, std::ostream* out)
{
    *out << row.name;
}

class ReadDoubleTest : public testing::TestWithParam<DoubleRow>
{
};

TEST_P(ReadDoubleTest, StrictReadingAndMessage)
{
    const auto& row = GetParam();
    if (row.value) {
        // Exact comparison, with no tolerance: the reading must be the same double that the
        // compiler makes of the literal in the row.
        EXPECT_EQ(ReadDouble(row.text), *row.value);
        // -0.0 equals 0.0 in the comparison above, so the sign needs a check of its own; it
        // matters for "-0" and for "-0.0000001e-400", which underflows to a negative zero.
        EXPECT_EQ(std::signbit(ReadDouble(row.text)), std::signbit(*row.value));
    } else {
        try {
            ReadDouble(row.text);
            ADD_FAILURE() << "no error for " << row.text;
        } catch (const LoadError& error) {
            EXPECT_EQ(coretext::message(error), "\"" + row.text + "\" is an invalid float");
        }
    }
}

TEST_P(ReadDoubleTest, DefaultWhenNoNumber)
{
    const auto& row = GetParam();
    // No row reads as -7.25, so this result can only come from the default.
    EXPECT_EQ(ReadDouble(row.text, -7.25), row.value.value_or(-7.25));
}

// Blanks and control characters at either end are dropped, a non-breaking space is not. A value
// too large is an error, one too small becomes zero: "123456789012345678901234567890e290" is about
// 1.2e319, above the limit of about 1.8e308, though its exponent alone would fit. Some literals
// are cut in two because a hex escape takes in every hex digit that follows it.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadDoubleTest,
    testing::Values(
        DoubleRow{"Plain", "1.5", 1.5}, DoubleRow{"BlanksAround", " 1.5 ", 1.5},
        DoubleRow{"TabsAndControlsAround",
                  "\t\r\x01"
                  "2.25\n\x1f",
                  2.25},
        DoubleRow{"Exponent", "1.5E-3", 1.5e-3}, DoubleRow{"LowerExponent", "2e+2", 200.0},
        DoubleRow{"LeadingPlus", "+2", 2.0}, DoubleRow{"Negative", "-400.00", -400.0},
        DoubleRow{"NegativeZero", "-0", -0.0}, DoubleRow{"PointFirst", ".5", 0.5},
        DoubleRow{"PointLast", "5.", 5.0},
        DoubleRow{"ManyDigits", "3.14159265358979323846", 3.14159265358979323846},
        DoubleRow{"Large", "1e308", 1e308}, DoubleRow{"Subnormal", "4.9e-324", 4.9e-324},
        DoubleRow{"UnderflowIsZero", "1e-400", 0.0},
        DoubleRow{"NegativeUnderflow", "-0.0000001e-400", -0.0},
        DoubleRow{"Overflow", "1e400", std::nullopt},
        DoubleRow{"LongOverflow", "123456789012345678901234567890e290", std::nullopt},
        DoubleRow{"Empty", "", std::nullopt}, DoubleRow{"Blank", "  ", std::nullopt},
        DoubleRow{"Inf", "inf", std::nullopt}, DoubleRow{"Nan", "nan", std::nullopt},
        DoubleRow{"Infinity", "-Infinity", std::nullopt}, DoubleRow{"Hex", "0x10", std::nullopt},
        DoubleRow{"CommaDecimal", "1,5", std::nullopt},
        DoubleRow{"TwoPoints", "1.2.3", std::nullopt}, DoubleRow{"OnlyPoint", ".", std::nullopt},
        DoubleRow{"OnlySign", "-", std::nullopt}, DoubleRow{"TwoSigns", "+-1", std::nullopt},
        DoubleRow{"ExponentWithoutDigits", "1e", std::nullopt},
        DoubleRow{"ExponentWithoutMantissa", "e5", std::nullopt},
        DoubleRow{"Unit", "1.5V", std::nullopt}, DoubleRow{"InnerBlank", "1 5", std::nullopt},
        DoubleRow{"NonBreakingSpaceIsNoBlank",
                  "\xc2\xa0"
                  "1",
                  std::nullopt}),
    rowName<DoubleRow>);

TEST(ReadDoubleLocaleTest, PointWhateverTheLocale)
{
    // A locale with a decimal comma must not change the reading or the writing.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The destructor puts the old locale back on each way out, also when an ASSERT below returns
    // early; the locale belongs to the whole process, so later tests would inherit it otherwise.
    // The name is copied into a string because the next setlocale call may overwrite the buffer
    // behind `previous`.
    struct Restore
    {
        std::string locale;
        ~Restore() { std::setlocale(LC_ALL, locale.c_str()); }
    } restore{previous ? previous : "C"};
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the locale de_DE.UTF-8 is missing: scripts/deps.sh generates it";
    // Proves that the comma is in force; with a point here the lines below would pass without
    // testing anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    EXPECT_EQ(ReadDouble("1.5"), 1.5);
    EXPECT_EQ(ReadDouble("1,5", 0.0), 0.0);
    EXPECT_EQ(WriteNumber(1.5), "1.50");
}

struct IntRow
{
    std::string name;
    std::string text;
    std::optional<std::int32_t> value;
    std::string shown = {}; // the text in the message, when it is not the text itself
};

void PrintTo(const IntRow& row, std::ostream* out)
{
    *out << row.name;
}

class ReadInt32Test : public testing::TestWithParam<IntRow>
{
};

TEST_P(ReadInt32Test, StrictReadingAndMessage)
{
    const auto& row = GetParam();
    if (row.value) {
        EXPECT_EQ(ReadInt32(row.text), *row.value);
    } else {
        try {
            ReadInt32(row.text);
            ADD_FAILURE() << "no error for " << row.text;
        } catch (const LoadError& error) {
            // An empty `shown` falls back to the text, which also suits the row whose text is
            // empty. The carriage return row differs: its message must spell the character out as
            // \x0D, four visible characters before the 5.
            EXPECT_EQ(coretext::message(error), "\"" + (row.shown.empty() ? row.text : row.shown) +
                                                    "\" is an invalid integer");
        }
    }
}

// Stricter than ReadDouble: a blank or a tab may come before the number, but a blank after it is
// refused, and so is a carriage return in front. The smallest value comes from numeric_limits
// since 2147483648, taken without its minus, does not fit a 32-bit int.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadInt32Test,
    testing::Values(
        IntRow{"Plain", "42", 42}, IntRow{"BlankBefore", " 5", 5}, IntRow{"TabBefore", "\t5", 5},
        IntRow{"BlankAfter", "5 ", std::nullopt},
        IntRow{"CarriageReturnBefore", "\r5", std::nullopt, "\\x0D5"},
        IntRow{"LeadingPlus", "+2", 2}, IntRow{"Negative", "-17", -17},
        IntRow{"LeadingZeros", "0000000000007", 7}, IntRow{"Largest", "2147483647", 2147483647},
        IntRow{"Smallest", "-2147483648", std::numeric_limits<std::int32_t>::min()},
        IntRow{"AboveRange", "2147483648", std::nullopt},
        IntRow{"BelowRange", "-2147483649", std::nullopt},
        IntRow{"FarAboveRange", "99999999999999999999", std::nullopt},
        IntRow{"Empty", "", std::nullopt}, IntRow{"OnlySign", "-", std::nullopt},
        IntRow{"BlankAfterSign", "- 5", std::nullopt}, IntRow{"Fraction", "1.0", std::nullopt},
        IntRow{"Exponent", "1e3", std::nullopt}, IntRow{"Hex", "0x10", std::nullopt},
        IntRow{"PascalHex", "$10", std::nullopt}, IntRow{"Word", "index", std::nullopt}),
    rowName<IntRow>);

struct WriteRow
{
    std::string name;
    double value;
    std::string text;
};

void PrintTo(const WriteRow& row, std::ostream* out)
{
    *out << row.name;
}

class WriteNumberTest : public testing::TestWithParam<WriteRow>
{
};

TEST_P(WriteNumberTest, TwoDecimals)
{
    // 1.005 is stored a little below its decimal form, so rounding the stored value would give
    // 1.00; the row wants 1.01, which needs the shortest decimal text as the starting point. A
    // value that rounds to zero loses its minus: -0.001 gives "0.00", while -0.005 still gives
    // "-0.01".
    EXPECT_EQ(WriteNumber(GetParam().value), GetParam().text);
}

// Halves round away from zero on the shortest decimal form of the value.
INSTANTIATE_TEST_SUITE_P(
    Values, WriteNumberTest,
    testing::Values(WriteRow{"Zero", 0.0, "0.00"}, WriteRow{"NegativeZero", -0.0, "0.00"},
                    WriteRow{"Integer", 800.0, "800.00"}, WriteRow{"Negative", -400.0, "-400.00"},
                    WriteRow{"HalfUp", 2.345, "2.35"}, WriteRow{"EighthUp", 0.125, "0.13"},
                    WriteRow{"NegativeEighth", -0.125, "-0.13"},
                    WriteRow{"JustBelowHalf", 2.3449999, "2.34"},
                    WriteRow{"OneAndHalfHundredth", 1.005, "1.01"}, WriteRow{"Half", 0.005, "0.01"},
                    WriteRow{"BelowHalf", 0.0049, "0.00"},
                    WriteRow{"SmallNegativeIsZero", -0.001, "0.00"},
                    WriteRow{"NegativeHalfHundredth", -0.005, "-0.01"},
                    WriteRow{"Tiny", 1e-300, "0.00"}, WriteRow{"CarryIntoInteger", 9.995, "10.00"},
                    WriteRow{"CarryEverywhere", 999.999, "1000.00"},
                    WriteRow{"OneDecimal", 0.4, "0.40"}, WriteRow{"Hundredths", 0.05, "0.05"},
                    WriteRow{"NoThousandsSeparator", 1234567.891, "1234567.89"},
                    WriteRow{"Large", 1e20, "100000000000000000000.00"},
                    WriteRow{"LargeExact", 123456789012345678.0, "123456789012345680.00"},
                    WriteRow{"Infinity", std::numeric_limits<double>::infinity(), "Inf"},
                    WriteRow{"NegativeInfinity", -std::numeric_limits<double>::infinity(), "-Inf"},
                    WriteRow{"NotANumber", std::numeric_limits<double>::quiet_NaN(), "Nan"}),
    rowName<WriteRow>);

TEST(WriteNumberTest, LargestDoubleHasAllDigits)
{
    const std::string text = WriteNumber(std::numeric_limits<double>::max());
    // The largest double is about 1.797693e308 and so has 309 digits before the point; the point
    // and two decimals add 3.
    EXPECT_EQ(text.size(), 309u + 3u);
    EXPECT_EQ(text.substr(0, 6), "179769");
    EXPECT_EQ(text.substr(text.size() - 3), ".00");
}

} // namespace
