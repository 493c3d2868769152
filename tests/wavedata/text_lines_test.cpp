// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "line_list.h"
#include "test_support.h"
#include "wavedata/csv_reader.h"
#include "wavedata/load_error.h"

namespace {

using namespace wavedata;
using wavetest::LineList;
using wavetest::TempDir;

// Checks how raw bytes become lines: which bytes end a line, which encoding is reported, and that
// UTF-16 input comes out as UTF-8. Small hand-written rows fix the rules. Random and very large
// texts are then compared with referenceSplit, a simple splitter that serves as the expected
// result, so a change of the rules has to be made in both the rows and that function. The last
// test covers paths that can't be read at all and the message they give.
std::vector<std::string> allLines(const LineList& lines)
{
    std::vector<std::string> result;
    for (std::size_t i = 0; i < lines.size(); ++i)
        result.emplace_back(lines[i]);
    return result;
}

// Splits the plain way, byte by byte, to check the word-at-a-time index against.
std::vector<std::string> referenceSplit(const std::string& text)
{
    std::vector<std::string> lines;
    std::string current;
    // Set by a byte of a line and cleared by a break, so "a\n" gives one line and no empty one
    // after it.
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(current);
            current.clear();
            open = false;
            // Takes the LF together with its CR. In "a\r\r\nb" the first CR ends "a", the second
            // ends an empty line and swallows the LF, and "b" remains: three lines.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            current += c;
            open = true;
        }
    }
    if (open)
        lines.push_back(current);
    return lines;
}

// The expected lines are in UTF-8 whatever the encoding of the input bytes.
struct SplitRow
{
    std::string name;
    std::string bytes;
    std::vector<std::string> lines;
    // Rows whose bytes start with no byte order mark can leave this out.
    TextEncoding encoding = TextEncoding::Plain;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const SplitRow& row, std::ostream* out)
{
    *out << row.name;
}

class LineSplitTest : public testing::TestWithParam<SplitRow>
{
};

TEST_P(LineSplitTest, LinesAndEncoding)
{
    const auto lines = LineList::FromBytes(GetParam().bytes);
    EXPECT_EQ(allLines(lines), GetParam().lines);
    EXPECT_EQ(lines.encoding(), GetParam().encoding);
}

// The mark, then the low byte of each unit first: U+20AC becomes AC 20. Units are written one by
// one without pairing, so a lone surrogate reaches the reader as given.
std::string utf16le(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// The same with the high byte first: U+20AC becomes 20 AC.
std::string utf16be(std::u16string_view text)
{
    std::string bytes = "\xFE\xFF";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

using Lines = std::vector<std::string>;

// Names may hold only letters, digits and underscores, as they become part of the test names. In
// "0123456\r\n" the CR is byte 7 and the LF byte 8, so the pair straddles two 8-byte words. Some
// literals are cut in two because a hex escape would otherwise take a following "a" or "b" as
// another digit. The NUL row passes its length, or the string would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Texts, LineSplitTest,
    testing::Values(
        SplitRow{"CrLf", "a\r\nbc\r\n", Lines{"a", "bc"}},
        SplitRow{"LfAlone", "a\nbc\n", Lines{"a", "bc"}},
        SplitRow{"CrAlone", "a\rbc\r", Lines{"a", "bc"}},
        SplitRow{"Mixed", "a\r\nb\nc\rd", Lines{"a", "b", "c", "d"}},
        SplitRow{"NoFinalBreak", "a\r\nlast", Lines{"a", "last"}},
        SplitRow{"LoneCrAtEnd", "a\nb\r", Lines{"a", "b"}},
        SplitRow{"CrThenCrLf", "a\r\r\nb", Lines{"a", "", "b"}},
        SplitRow{"LfThenCr", "a\n\rb", Lines{"a", "", "b"}},
        SplitRow{"EmptyLines", "\r\n\n\r", Lines{"", "", ""}}, SplitRow{"Empty", "", Lines{}},
        SplitRow{"OneBreak", "\n", Lines{""}},
        SplitRow{"BreaksAcrossWords", "0123456\r\n0123456\r\r\n01234567\n",
                 Lines{"0123456", "0123456", "", "01234567"}},
        SplitRow{"CrLfAcrossWord", "0123456\r\nx", Lines{"0123456", "x"}},
        SplitRow{"Utf8Mark",
                 "\xEF\xBB\xBF"
                 "a\r\nb",
                 Lines{"a", "b"}, TextEncoding::Utf8Bom},
        SplitRow{"Utf8MarkOnly", "\xEF\xBB\xBF", Lines{}, TextEncoding::Utf8Bom},
        SplitRow{"Utf8MarkNotAtStart", "a\xEF\xBB\xBF", Lines{"a\xEF\xBB\xBF"}},
        SplitRow{"InvalidUtf8Kept", "\xFF\xC0z\r\n\x80", Lines{"\xFF\xC0z", "\x80"}},
        SplitRow{"NulKept", std::string("a\0b\n", 4), Lines{std::string("a\0b", 3)}},
        SplitRow{"Utf16LE", utf16le(u"ab\r\nc\rd\n"), Lines{"ab", "c", "d"}, TextEncoding::Utf16LE},
        SplitRow{"Utf16BE", utf16be(u"ab\r\nc"), Lines{"ab", "c"}, TextEncoding::Utf16BE},
        SplitRow{"Utf16BeyondAscii", utf16le(u"\u00b5s \u20ac \U0001F50C"),
                 Lines{"\xC2\xB5s \xE2\x82\xAC \xF0\x9F\x94\x8C"}, TextEncoding::Utf16LE},
        SplitRow{"Utf16LoneHighSurrogate",
                 utf16le(u"a\xD800"
                         "b"),
                 Lines{"a\xEF\xBF\xBD"
                       "b"},
                 TextEncoding::Utf16LE},
        SplitRow{"Utf16LoneLowSurrogate", utf16be(u"a\xDC00"), Lines{"a\xEF\xBF\xBD"},
                 TextEncoding::Utf16BE},
        SplitRow{"Utf16HighSurrogateAtEnd", utf16le(u"a\xD83D"), Lines{"a\xEF\xBF\xBD"},
                 TextEncoding::Utf16LE},
        SplitRow{"Utf16OddLastByte", utf16le(u"a\n") + "x", Lines{"a", "\xEF\xBF\xBD"},
                 TextEncoding::Utf16LE},
        SplitRow{"Utf16MarkOnly", "\xFF\xFE", Lines{}, TextEncoding::Utf16LE}),
    [](const testing::TestParamInfo<SplitRow>& info) { return info.param.name; });

TEST(LineListTest, DefaultAndMovedFromAreEmpty)
{
    LineList empty;
    EXPECT_EQ(empty.size(), 0u);
    auto lines = LineList::FromBytes("a\nb\n");
    // The text of a line is read after the move as well as the count, so the new list must still
    // reach the bytes behind its lines.
    LineList moved = std::move(lines);
    EXPECT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[1], "b");
}

TEST(LineListTest, RandomBreaksMatchTheReference)
{
    // A fixed seed makes a failure repeatable.
    std::mt19937 random(42);
    // Four of the seven characters are breaks, so runs of them are frequent. Lengths go from 0 to
    // 69, which takes in texts just past one 64-byte block.
    const std::string alphabet = "ab\r\n\r\n,";
    for (int round = 0; round < 200; ++round) {
        std::string text(random() % 70, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        EXPECT_EQ(allLines(LineList::FromBytes(text)), referenceSplit(text))
            << testing::PrintToString(text);
    }
}

// A CR LF split across the 64-byte blocks of the scan, deep in a large text, is one break.
TEST(LineListTest, BlockBordersSplitNoLineBreak)
{
    // 24 MiB, so the two borders below lie at 8 MiB and 16 MiB, both multiples of 64.
    constexpr std::size_t size = std::size_t{24} << 20;
    std::mt19937 random(7);
    std::string text(size, 'x');
    for (std::size_t i = 0; i < size; i += 1 + random() % 24)
        text[i] = "\r\n,"[random() % 3];
    // Comes after the random fill, which could otherwise overwrite the pair. The CR is the last
    // byte of one block and the LF the first of the next.
    for (const std::size_t border : {size / 3, size / 3 * 2}) {
        text[border - 1] = '\r';
        text[border] = '\n';
    }
    text[size / 3 * 2 + 1000] = '\r'; // and a CR right before a word border
    // A CR as the very last byte has no byte behind it to check for an LF.
    text[size - 1] = '\r';
    EXPECT_EQ(allLines(LineList::FromBytes(text)), referenceSplit(text));
}

TEST(UnreadableFileTest, GivesTheSystemsReason)
{
    TempDir dir;
    // The reasons are the system's own English texts. A folder has to fail with the same opening
    // words as a missing file.
    const struct
    {
        std::filesystem::path path;
        std::string reason;
    } table[] = {
        {dir / "missing.csv", "No such file or directory"},
        {dir.path(), "Is a directory"},
        {dir / "missing" / "deeper.csv", "No such file or directory"},
    };
    for (const auto& row : table) {
        // A new state for each row, so that no row depends on the load before it.
        DisplayState state;
        InitDisplayState(state);
        const auto message = wavetest::loadMessage([&] { ReadCSVFile(state, row.path, 1); });
        EXPECT_EQ(message, "Unable to open file \"" + row.path.string() + "\": " + row.reason);
    }
}

} // namespace
