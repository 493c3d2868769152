// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/device.h"

#include "instrument/session.h"
#include "text.h"

#include <algorithm>

namespace instrument {

namespace {

// Higher is more telling: what says most about a device that is there, and what the user
// can act on, wins over a route that found nothing.
int weight(OpenFailure failure)
{
    switch (failure) {
    case OpenFailure::None:
    case OpenFailure::NotFound:
        return 0;
    case OpenFailure::Other:
        return 1;
    case OpenFailure::NoAnswer:
        return 2;
    case OpenFailure::Busy:
        return 3;
    case OpenFailure::NoPermission:
        return 4;
    case OpenFailure::NotOurs:
        return 5;
    }
    return 0;
}

OpenResult failed(OpenFailure failure, std::string route)
{
    OpenResult result;
    result.failure = failure;
    result.instrument.route = std::move(route);
    return result;
}

// `:MODEL?` is optional: a unit that does not know it still identified itself. The Session
// re-syncs afterwards so that a late reply does not start the caller's first query.
std::string askModel(Session& session)
{
    const Reply reply = session.query(Command::Model);
    if (reply.ok() && parseModelKey(reply.text()))
        return std::string(detail::trim(reply.text()));
    session.recover();
    return {};
}

// Asks the opened device who it is; keeps it when it is one of ours.
OpenResult identify(OpenResult opened)
{
    OpenedInstrument& device = opened.instrument;
    Session session(*device.transport);
    const Reply reply = session.query(Command::Identify);
    if (reply.status == QueryStatus::Timeout)
        return failed(OpenFailure::NoAnswer, device.route);
    if (reply.status == QueryStatus::Disconnected)
        return failed(OpenFailure::NotFound, device.route);
    if (!reply.ok()) {
        OpenResult result = failed(OpenFailure::Other, device.route);
        result.code = reply.transportCode;
        return result;
    }
    const auto identity = parseIdentity(reply.text());
    if (!identity || !isHds200Model(identity->model)) {
        // Named in the message: which product of the maker's answered on these IDs.
        OpenResult other = failed(OpenFailure::NotOurs, device.route);
        if (identity)
            other.instrument.identity = *identity;
        return other;
    }
    device.identity = *identity;
    device.modelKey = askModel(session);
    if (session.state() != LinkState::Ready)
        return failed(OpenFailure::NoAnswer, device.route);
    return opened;
}

} // namespace

OpenResult OpenFirstInstrumentVia(std::span<const RouteOpener> routes)
{
    OpenResult best = failed(OpenFailure::NotFound, {});
    for (const RouteOpener& route : routes) {
        OpenResult result = route();
        if (result.failure == OpenFailure::None)
            result = result.instrument.transport ? identify(std::move(result))
                                                 : failed(OpenFailure::Other, {});
        if (result.failure == OpenFailure::None)
            return result;
        if (weight(result.failure) > weight(best.failure))
            best = std::move(result);
    }
    return best;
}

IoResult reopenResult(OpenFailure failure, int code)
{
    switch (failure) {
    case OpenFailure::None:
        return {IoStatus::Data, 0, 0};
    case OpenFailure::NotFound:
        return {IoStatus::Disconnected, 0, code};
    default:
        return {IoStatus::Error, 0, code};
    }
}

} // namespace instrument
