// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_text.h"

#include "core_text.h"
#include "texts.h"

namespace livetext {

// Failures with nothing to add return their fixed text; NotOurs and Other fill a value into
// theirs. None gives an empty string, so an empty result means there is no failure to report.
std::string openFailure(const instrument::OpenResult& result)
{
    using instrument::OpenFailure;
    switch (result.failure) {
    case OpenFailure::None:
        return {};
    case OpenFailure::NotFound:
        return texts::errlivenotfound;
    case OpenFailure::NoPermission:
        return texts::errlivepermission;
    case OpenFailure::Busy:
        return texts::errlivebusy;
    case OpenFailure::NoAnswer:
        return texts::errlivenoanswer;
    case OpenFailure::NotOurs: {
        // The model brings its own leading space and brackets: "X1" fills in " (X1)", an empty
        // model fills in nothing and leaves no empty brackets.
        const std::string& model = result.instrument.identity.model;
        return coretext::filled(texts::errlivenotours, {model.empty() ? "" : " (" + model + ")"});
    }
    // Leaves the switch for the return below it, which also serves a value outside the
    // enumerators.
    case OpenFailure::Other:
        break;
    }
    return coretext::filled(texts::errliveother, {std::to_string(result.code)});
}

std::string linkLost()
{
    return texts::errlivelost;
}

std::string captureLinkLost()
{
    return texts::errlivelostcapture;
}

std::string unreadableFrame()
{
    return texts::errliveunreadable;
}

std::string runStatus(instrument::RunStatus status)
{
    using instrument::RunStatus;
    switch (status) {
    case RunStatus::Trig:
        return "TRIG";
    case RunStatus::Ready:
        return "READY";
    case RunStatus::Auto:
        return "AUTO";
    case RunStatus::Stop:
        return "STOP";
    case RunStatus::Scan:
        return "SCAN";
    case RunStatus::End:
        return "END";
    case RunStatus::Unknown:
        break;
    }
    return "?";
}

std::string device(const instrument::OpenedInstrument& opened)
{
    const instrument::Identity& identity = opened.identity;
    // The key stands in for a model the instrument did not name. If both are empty, the firmware
    // stands alone, without a leading space.
    std::string text = identity.model.empty() ? opened.modelKey : identity.model;
    if (!identity.firmware.empty())
        text += (text.empty() ? "" : " ") + identity.firmware;
    return text;
}

std::string traceName(int channel)
{
    return coretext::filled(texts::rslivetrace, {std::to_string(channel)});
}

} // namespace livetext
