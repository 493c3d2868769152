// SPDX-License-Identifier: GPL-3.0-or-later
// The core hands back codes and parameters; the app's wording gives today's texts for each.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "core_text.h"
#include "test_support.h"
#include "wavedata/csv_reader.h"
#include "wavedata/load_error.h"
#include "wavedata/units.h"

namespace {

using namespace wavedata;
using Kind = FailureReason::Kind;

// One failure and the sentence it must give. The message is a std::string, not a literal, because
// some rows join system error text to it at run time.
struct MessageRow
{
    const char* name;
    LoadError error;
    std::string message;
};

// Builds an error about a text field. Such an error names no file and has no reason, so the
// members are set after construction instead of in the braces that the file errors use. The flag
// tells whether the token is just the beginning of the field; if so, the wording ends it with an
// ellipsis, as in the FloatCut row.
LoadError withToken(LoadFailure failure, std::string token, bool cut)
{
    LoadError error(failure);
    error.token = std::move(token);
    error.tokenCut = cut;
    return error;
}

TEST(CoreTextTest, EveryFailureHasItsMessage)
{
    // The system's wording differs between platforms, so the expected text comes from the same
    // call and not from a literal.
    const std::string noEntry = std::strerror(ENOENT);
    // In the inner braces the second number is the system's error code and the third is the limit
    // that goes into the sentence: {Kind::Silent, 0, 2} ends in "within 2 s", and
    // {Kind::StreamTooLong, 0, 512} gives "more than 512 MiB".
    const MessageRow table[] = {
        {"Open",
         {LoadFailure::CannotOpen, "a.CSV", {Kind::System, ENOENT, 0}},
         "Unable to open file \"a.CSV\": " + noEntry},
        {"Silent",
         {LoadFailure::CannotOpen, "fifo", {Kind::Silent, 0, 2}},
         "Unable to open file \"fifo\": nothing was written into it within 2 s"},
        {"Stream",
         {LoadFailure::TooLarge, "dev", {Kind::StreamTooLong, 0, 512}},
         "\"dev\" is too large: more than 512 MiB from a stream"},
        {"Line",
         {LoadFailure::TooLarge, "l.CSV", {Kind::LineTooLong, 0, 64}},
         "\"l.CSV\" is too large: a line longer than 64 MiB"},
        {"Samples",
         {LoadFailure::TooLarge, "s.CSV", {Kind::TooManySamples, 0, 1000}},
         "\"s.CSV\" is too large: more than 1000 samples, more than fit into memory"},
        {"Integer", withToken(LoadFailure::InvalidInteger, "1x", false),
         "\"1x\" is an invalid integer"},
        {"FloatCut", withToken(LoadFailure::InvalidFloat, "abc", true),
         "\"abc\u2026\" is an invalid float"},
        {"Range", LoadError(LoadFailure::RangeCheck), "Range check error"},
        {"NoSamples", LoadError(LoadFailure::NoSamples), "List index (0) out of bounds"},
        {"Create",
         {LoadFailure::CannotCreate, "d/c.CSV", {Kind::System, EISDIR, 0}},
         "Unable to create file \"d/c.CSV\": " + std::string(std::strerror(EISDIR))},
        {"Write",
         {LoadFailure::WriteFailed, "", {Kind::System, ENOSPC, 0}},
         "Stream write error: " + std::string(std::strerror(ENOSPC))},
        // A parameter is put in once, never read as a pattern itself.
        {"PercentInName",
         {LoadFailure::CannotOpen, "%2%1.CSV", {Kind::System, ENOENT, 0}},
         "Unable to open file \"%2%1.CSV\": " + noEntry},
    };
    // EXPECT, not ASSERT, so that one wrong sentence does not hide the rows after it.
    for (const MessageRow& row : table)
        EXPECT_EQ(coretext::message(row.error), row.message) << row.name;
}

// Each byte shows as itself within a well-formed character that is no control, else as an
// escape of its own: the edges of UTF-8's ranges, by the standard's table of well-formed
// sequences.
TEST(CoreTextTest, VisibleBytesEscapeWhatIsNoPrintableCharacter)
{
    // The Controls row gives its length, since its literal starts with a NUL byte and would
    // otherwise make an empty string. A backslash is doubled, so that it can't be taken for the
    // start of an escape. In a sequence that is cut short every byte is escaped, not just the
    // last: E2 82 at the end gives \xE2\x82, while the "a" before it stays.
    const struct
    {
        const char* name;
        std::string bytes;
        std::string shown;
    } table[] = {
        {"Printable", "a~ !", "a~ !"},
        {"Controls", std::string("\0\x01\x1F\x7F", 4), "\\0\\x01\\x1F\\x7F"},
        {"BackslashAndTab", "\\\t", "\\\\\\t"},
        {"TwoBytes", "\xC2\xA0\xDF\xBF", "\xC2\xA0\xDF\xBF"},
        {"C1", "\xC2\x80\xC2\x9F", "\\xC2\\x80\\xC2\\x9F"},
        {"OverlongTwo", "\xC1\xBF", "\\xC1\\xBF"},
        {"ThreeBytes", "\xE0\xA0\x80\xEF\xBF\xBF", "\xE0\xA0\x80\xEF\xBF\xBF"},
        {"OverlongThree", "\xE0\x9F\xBF", "\\xE0\\x9F\\xBF"},
        {"Surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"LastBeforeSurrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
        {"FourBytes", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"OverlongFour", "\xF0\x8F\xBF\xBF", "\\xF0\\x8F\\xBF\\xBF"},
        {"BeyondU10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"NoLead", "\xF5\x80\xFE\xFF", "\\xF5\\x80\\xFE\\xFF"},
        {"CutShortAtTheEnd", "a\xE2\x82", "a\\xE2\\x82"},
        {"CutShortBeforeASCII", "\xF0\x9F\x98z", "\\xF0\\x9F\\x98z"},
    };
    for (const auto& row : table)
        EXPECT_EQ(coretext::visibleBytes(row.bytes), row.shown) << row.name;
}

// The frequency is kept apart from the channel code and already holds its leading blanks, so the
// wording just puts the two together: "Kanal 1" and "         1Hz".
TEST(CoreTextTest, ChannelAndCaptionsFromTheirCodes)
{
    DisplayState state;
    InitDisplayState(state);
    const std::pair<ChannelCode, std::string> codes[] = {
        {ChannelCode::None, "<---"},
        {ChannelCode::Two, "Kanal 2"},
        {ChannelCode::NoData, "Keine g\u00fcltigen Daten"},
    };
    for (const auto& [code, text] : codes) {
        state.channel.code = code;
        // A frequency left here would be appended to the label and spoil the comparison.
        state.channel.frequency.clear();
        EXPECT_EQ(coretext::channel(state), text);
    }
    state.channel.code = ChannelCode::One;
    state.channel.frequency = "         1Hz";
    EXPECT_EQ(coretext::channel(state), "Kanal 1         1Hz");
    // Three different units in three fields show that each wording function reads its own field.
    // The two fields left unset give the bare words, even though their counterparts, the time
    // caption and the volt axis title, have a unit by now.
    state.timeCaption = unitMicroseconds;
    state.deltaCaption = unitSamples;
    state.voltAxisTitle = unitUnknown;
    EXPECT_EQ(coretext::timeCaption(state), "Zeit [\u00b5s]");
    EXPECT_EQ(coretext::deltaCaption(state), "X-Delta [samples]");
    EXPECT_EQ(coretext::voltAxisTitle(state), "Spannung [?]");
    EXPECT_EQ(coretext::voltCaption(state), "Spannung");
    EXPECT_EQ(coretext::timeAxisTitle(state), "Zeit");
}

// What the reader itself returns: codes and the parameters, not sentences.
TEST(CoreTextTest, ReaderReturnsCodesAndParameters)
{
    DisplayState state;
    InitDisplayState(state);
    // Nine lines and the index line make ten, so that even the row with a single empty line
    // reaches eleven. With fewer lines the reader would report missing data and throw no
    // NoSamples.
    const std::string head = wavetest::crlfText(
        {"Channel   :,CH2", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9", "index,V"});
    // Seventy digits alone would be a valid number; the "z" added in the row makes it invalid. The
    // token then keeps the first 60 characters and is marked as cut.
    const std::string longToken(70, '9');
    // A failure that concerns no particular text leaves the token empty. The line "12345" is long
    // enough to count as a sample but has no comma, hence RangeCheck.
    const struct
    {
        std::string samples;
        LoadFailure failure;
        std::string token;
        bool cut;
    } table[] = {
        {"0,1.0\r\n1x,2.0\r\n", LoadFailure::InvalidInteger, "1x", false},
        {"0,1.0\r\n1,2.0z\r\n", LoadFailure::InvalidFloat, "2.0z", false},
        {"0,1.0\r\n1," + longToken + "z\r\n", LoadFailure::InvalidFloat, longToken.substr(0, 60),
         true},
        {"0,1.0\r\n12345\r\n", LoadFailure::RangeCheck, "", false},
        {"\r\n", LoadFailure::NoSamples, "", false},
    };
    const wavetest::TempDir dir;
    const auto file = dir / "wave.csv";
    for (const auto& row : table) {
        wavetest::writeBytes(file, head + row.samples);
        try {
            ReadCSVFile(state, file, 1);
            // Reached if the load returns without throwing; otherwise such a row would pass
            // unnoticed.
            ADD_FAILURE() << row.samples;
        } catch (const LoadError& error) {
            EXPECT_EQ(error.failure, row.failure) << row.samples;
            EXPECT_EQ(error.token, row.token) << row.samples;
            EXPECT_EQ(error.tokenCut, row.cut) << row.samples;
            // Errors in the content have a default reason; a kind and a system code belong to
            // failures of the file itself.
            EXPECT_EQ(error.reason, FailureReason{}) << row.samples;
        }
        // The head is read before the samples, so the channel is set although the load failed.
        EXPECT_EQ(state.channel.code, ChannelCode::Two);
    }
    try {
        ReadCSVFile(state, "no such file.CSV", 1);
        ADD_FAILURE();
    } catch (const LoadError& error) {
        EXPECT_EQ(error.failure, LoadFailure::CannotOpen);
        // The name comes back exactly as it was passed in, with no directory added.
        EXPECT_EQ(error.file, "no such file.CSV");
        EXPECT_EQ(error.reason, (FailureReason{Kind::System, ENOENT, 0}));
    }
}

} // namespace
