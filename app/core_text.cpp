// SPDX-License-Identifier: GPL-3.0-or-later
#include "core_text.h"

#include <cstring>
#include <initializer_list>
#include <limits>

#include "texts.h"
#include "wavedata/units.h"

namespace coretext {

namespace {

std::string captioned(const char* word, const wavedata::Caption& unit)
{
    std::string text(word);
    if (unit)
        text += " [" + wavedata::UnitText(*unit) + "]";
    return text;
}

// As many bytes of a token's visible form as the core keeps of the token itself.
constexpr std::size_t quotedTokenBytes = 60;

// The length of the well-formed UTF-8 character at the start of `bytes`, 0 if none starts
// there: no overlong forms, no surrogates, nothing beyond U+10FFFF.
std::size_t utf8Length(std::string_view bytes)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80; // the second byte's range
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

// Appends the visible form of `bytes` to `out`, escape by escape and character by character,
// as long as it stays within `limit` bytes; false if some were left out.
bool appendVisible(std::string& out, std::string_view bytes, std::size_t limit)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::size_t used = 0;
    while (!bytes.empty()) {
        const auto first = static_cast<unsigned char>(bytes.front());
        std::size_t length = utf8Length(bytes);
        // C1 controls are U+0080 to U+009F: C2 80 to C2 9F.
        const bool c1 = length == 2 && first == 0xC2 && static_cast<unsigned char>(bytes[1]) < 0xA0;
        char unit[8];
        std::size_t unitLength = 0;
        if (first == '\\' || first == '\0' || first == '\t') {
            unit[0] = '\\';
            unit[1] = first == '\\' ? '\\' : first == '\t' ? 't' : '0';
            unitLength = 2;
            length = 1;
        } else if (length == 0 || c1 || first < 0x20 || first == 0x7F) {
            // One byte at a time: a C1 control shows as the two bytes it is made of.
            unit[0] = '\\';
            unit[1] = 'x';
            unit[2] = hex[first >> 4];
            unit[3] = hex[first & 0xF];
            unitLength = 4;
            length = 1;
        } else {
            bytes.copy(unit, length);
            unitLength = length;
        }
        if (used + unitLength > limit)
            return false;
        out.append(unit, unitLength);
        used += unitLength;
        bytes.remove_prefix(length);
    }
    return true;
}

// The token in quotes' place: its visible form, cut as the core cuts the token itself.
std::string quotedToken(const wavedata::LoadError& error)
{
    std::string token;
    const bool whole = appendVisible(token, error.token, quotedTokenBytes);
    if (!whole || error.tokenCut)
        token += texts::errtokencut;
    return token;
}

std::string reason(const wavedata::FailureReason& reason)
{
    using Kind = wavedata::FailureReason::Kind;
    const std::string limit = std::to_string(reason.limit);
    switch (reason.kind) {
    case Kind::None:
        break;
    case Kind::System:
        return std::strerror(reason.errorNumber);
    case Kind::Silent:
        return filled(texts::errsilent, {limit});
    case Kind::StreamTooLong:
        return filled(texts::errstreamtoolong, {limit});
    case Kind::LineTooLong:
        return filled(texts::errlinetoolong, {limit});
    case Kind::TooManySamples:
        return filled(texts::errtoomanysamples, {limit});
    }
    return {};
}

} // namespace

std::string filled(const char* pattern, std::initializer_list<std::string> arguments)
{
    // One pass, so that an argument holding "%2" stays as it is.
    std::string text;
    for (const char* at = pattern; *at; ++at) {
        const auto index = static_cast<std::size_t>(at[1] - '1');
        if (at[0] == '%' && at[1] >= '1' && index < arguments.size()) {
            text += arguments.begin()[index];
            ++at;
        } else {
            text += *at;
        }
    }
    return text;
}

std::string channel(const wavedata::DisplayState& state)
{
    std::string text;
    switch (state.channel.code) {
    case wavedata::ChannelCode::None:
        text = texts::capnochannel;
        break;
    case wavedata::ChannelCode::One:
        text = std::string(texts::capchannel) + "1";
        break;
    case wavedata::ChannelCode::Two:
        text = std::string(texts::capchannel) + "2";
        break;
    case wavedata::ChannelCode::NoData:
        text = texts::errnodata;
        break;
    }
    return text + state.channel.frequency;
}

std::string timeCaption(const wavedata::DisplayState& state)
{
    return captioned(texts::rstime, state.timeCaption);
}

std::string voltCaption(const wavedata::DisplayState& state)
{
    return captioned(texts::rsvolt, state.voltCaption);
}

std::string deltaCaption(const wavedata::DisplayState& state)
{
    return captioned(texts::rsdelta, state.deltaCaption);
}

std::string timeAxisTitle(const wavedata::DisplayState& state)
{
    return captioned(texts::rstime, state.timeAxisTitle);
}

std::string voltAxisTitle(const wavedata::DisplayState& state)
{
    return captioned(texts::rsvolt, state.voltAxisTitle);
}

std::string message(const wavedata::LoadError& error)
{
    using wavedata::LoadFailure;
    const std::string token = quotedToken(error);
    switch (error.failure) {
    case LoadFailure::CannotOpen:
        return filled(texts::errcannotopen, {error.file, reason(error.reason)});
    case LoadFailure::TooLarge:
        return filled(texts::errtoolarge, {error.file, reason(error.reason)});
    case LoadFailure::InvalidInteger:
        return filled(texts::errinvalidinteger, {token});
    case LoadFailure::InvalidFloat:
        return filled(texts::errinvalidfloat, {token});
    case LoadFailure::RangeCheck:
        return texts::errrangecheck;
    case LoadFailure::NoSamples:
        return texts::errlistindex;
    case LoadFailure::CannotCreate:
        return filled(texts::errcannotcreate, {error.file, reason(error.reason)});
    case LoadFailure::WriteFailed:
        return filled(texts::errstreamwrite, {reason(error.reason)});
    }
    return error.what();
}

std::string visibleBytes(std::string_view bytes)
{
    std::string visible;
    appendVisible(visible, bytes, std::numeric_limits<std::size_t>::max());
    return visible;
}

} // namespace coretext
