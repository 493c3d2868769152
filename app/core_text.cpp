// SPDX-License-Identifier: GPL-3.0-or-later
#include "core_text.h"

#include <cstring>
#include <initializer_list>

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

// Puts the arguments in place of %1, %2, ... in one pass, so that an argument holding "%2"
// stays as it is.
std::string filled(const char* pattern, std::initializer_list<std::string> arguments)
{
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
    const std::string token = error.token + (error.tokenCut ? texts::errtokencut : "");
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

} // namespace coretext
