// SPDX-License-Identifier: GPL-3.0-or-later
// Bad tokens of a sample line and how every failure message quotes them, for the window's
// and wavilo-export's tests alike: bytes that would cut a message or reach a terminal as
// commands are shown as escapes, and the quote keeps to 60 bytes of what is shown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct QuotedToken
{
    const char* name;
    std::string token; // field 1 of a sample line, as the file holds it
    std::string shown; // between the quotes of the message, UTF-8
};

inline std::vector<QuotedToken> quotedTokens()
{
    using namespace std::string_literals;
    const std::string a55(55, 'a');
    const std::string a56(56, 'a');
    const std::string a58(58, 'a');
    const std::string a59(59, 'a');
    std::string nuls30;
    for (int i = 0; i < 30; ++i)
        nuls30 += "\\0";
    std::string dels15;
    for (int i = 0; i < 15; ++i)
        dels15 += "\\x7F";
    return {
        {"plain ASCII", "abc", "abc"},
        {"NUL inside", "80\0mV"s, "80\\0mV"},
        {"ESC sequence", "\x1B[31mrot\x1B[0m", "\\x1B[31mrot\\x1B[0m"},
        {"DEL",
         "1\x7F"
         "2",
         "1\\x7F2"},
        {"tab", "1\t2", "1\\t2"},
        // A backslash of the file is doubled, so that it never reads as an escape.
        {"backslash", "a\\x1B", "a\\\\x1B"},
        {"invalid UTF-8", "\xFF\xC3(\xC0\xAF\xED\xA0\x80", "\\xFF\\xC3(\\xC0\\xAF\\xED\\xA0\\x80"},
        {"C1 control",
         "\xC2\x9B"
         "31m",
         "\\xC2\\x9B31m"},
        {"printable UTF-8", "ü€😀", "ü€😀"},
        {"multi-byte character at the cut", a59 + "üb", a59 + "…"},
        {"multi-byte character at the cut after an escape", "\x1B" + a55 + "übbbb",
         "\\x1B" + a55 + "…"},
        {"escape at the cut",
         a58 + "\x1B"
               "b",
         a58 + "…"},
        {"escape that just fits", a56 + "\x1B", a56 + "\\x1B"},
        {"escapes lengthen a short token past the cut", std::string(31, '\0'), nuls30 + "…"},
        {"long token cut by the core", std::string(70, '\x7F'), dels15 + "…"},
    };
}

/// A file whose second sample line has `token` as its value.
inline std::string fileWithBadValue(const std::string& token)
{
    return "Channel   :,CH1\nh2\nh3\nh4\nh5\nh6\nh7\nh8\nh9\nindex,V\n0,1.0\n1," + token + "\n";
}

/// The message of a load that ends at `shown`'s token.
inline std::string invalidFloatMessage(const std::string& shown)
{
    return "\"" + shown + "\" is an invalid float";
}
