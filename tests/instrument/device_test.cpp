// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/device.h"
#include "instrument/scripted_instrument.h"
#include "instrument/session.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace instrument;
using namespace instrument::scripted;

namespace {

// What one route gives: a failure, or a scripted instrument set up by `setUp`.
struct Route
{
    OpenFailure failure = OpenFailure::None;
    std::string route;
    // Does nothing by default, so a route that leaves it out still holds a callable function;
    // calling an empty std::function would throw.
    std::function<void(ScriptedInstrument&)> setUp = [](ScriptedInstrument&) {};
};

// Wraps a route as the callable that OpenFirstInstrumentVia takes. The route is copied into it,
// but the counter is held by reference and must outlive the opener. Each call builds a new
// scripted instrument, and only for a route without a failure.
RouteOpener opener(const Route& r, int& opened)
{
    return [r, &opened] {
        OpenResult result;
        result.failure = r.failure;
        result.instrument.route = r.route;
        if (r.failure == OpenFailure::None) {
            auto device = std::make_unique<ScriptedInstrument>();
            r.setUp(*device);
            result.instrument.transport = std::move(device);
        }
        // Counted for failed routes too, so the total shows how far down the list the search went.
        ++opened;
        return result;
    };
}

// The route itself opens, but *IDN? gets no reply; the cases expect this to end as NoAnswer.
void silent(ScriptedInstrument& device)
{
    device.script(Command::Identify, ScriptedReply::swallowed());
}

// A well-formed identity from the same maker with a model that must be refused.
void anotherProduct(ScriptedInstrument& device)
{
    device.setAnswer(Command::Identify, textReply("OWON,SDS1102,1830001,V3.0.0"));
}

// The maker's field before the first comma is empty, so acceptance cannot hang on the maker's
// name.
void rebranded(ScriptedInstrument& device)
{
    device.setAnswer(Command::Identify, textReply(",HO52S,2301,V8.0.1"));
    device.setAnswer(Command::Model, textReply("HO52S_1"));
}

// The identity is still answered: the model stays known while the model key comes out empty.
void noModel(ScriptedInstrument& device)
{
    device.script(Command::Model, ScriptedReply::swallowed());
}

// One row of the table below: the routes offered in order, and what must come back. The model is
// also filled for NotOurs, where it names the product that answered.
struct OpenCase
{
    const char* name;
    std::vector<Route> routes;
    OpenFailure failure;
    std::string route; // of the result, opened or failed
    std::string model; // the identity's, when opened
    std::string modelKey;
    int opened;        // routes tried
};

TEST(OpenFirstInstrument, PicksTheFirstOfOursOrTheMostTellingFailure)
{
    using enum OpenFailure;
    // The first route that proves to be ours wins and ends the search. If none does, the failures
    // rank NotOurs, NoPermission, Busy, NoAnswer, Other, NotFound. The pairs named "beats" mostly
    // put the weaker failure first, so keeping the first failure would not pass;
    // permission_beats_not_found has the stronger one first, so keeping the last would not pass
    // either.
    const OpenCase cases[] = {
        {"no_routes", {}, NotFound, "", "", "", 0},
        {"usb_answers", {{None, "usb 1-4"}, {None, "/dev/ttyUSB0"}}, None, "usb 1-4", "HDS242",
         "HDS242_1", 1},
        {"tty_when_usb_finds_nothing", {{NotFound, ""}, {None, "/dev/ttyUSB0"}}, None,
         "/dev/ttyUSB0", "HDS242", "HDS242_1", 2},
        {"tty_when_usb_is_denied", {{NoPermission, "usb 1-4"}, {None, "/dev/ttyUSB0"}}, None,
         "/dev/ttyUSB0", "HDS242", "HDS242_1", 2},
        {"rebrand_is_ours", {{None, "usb 1-4", rebranded}}, None, "usb 1-4", "HO52S", "HO52S_1",
         1},
        {"model_unanswered_still_opens", {{None, "usb 1-4", noModel}}, None, "usb 1-4", "HDS242",
         "", 1},
        {"permission_beats_not_found", {{NoPermission, "usb 1-4"}, {NotFound, ""}}, NoPermission,
         "usb 1-4", "", "", 2},
        {"permission_beats_not_found_in_any_order",
         {{NotFound, ""}, {NoPermission, "/dev/ttyUSB0"}}, NoPermission, "/dev/ttyUSB0", "", "", 2},
        {"silent_is_no_answer", {{None, "usb 1-4", silent}, {NotFound, ""}}, NoAnswer, "usb 1-4",
         "", "", 2},
        {"another_product_is_not_ours", {{None, "usb 1-4", anotherProduct}, {NotFound, ""}},
         NotOurs, "usb 1-4", "SDS1102", "", 2},
        {"not_ours_then_ours", {{None, "usb 1-4", anotherProduct}, {None, "/dev/ttyUSB1"}}, None,
         "/dev/ttyUSB1", "HDS242", "HDS242_1", 2},
        {"not_ours_beats_permission", {{NoPermission, "usb 1-4"}, {None, "/dev/ttyUSB0", anotherProduct}},
         NotOurs, "/dev/ttyUSB0", "SDS1102", "", 2},
        {"permission_beats_busy", {{Busy, "usb 1-4"}, {NoPermission, "/dev/ttyUSB0"}}, NoPermission,
         "/dev/ttyUSB0", "", "", 2},
        {"busy_beats_no_answer", {{None, "usb 1-4", silent}, {Busy, "/dev/ttyUSB0"}}, Busy,
         "/dev/ttyUSB0", "", "", 2},
        {"no_answer_beats_other", {{Other, "usb 1-4"}, {None, "/dev/ttyUSB0", silent}}, NoAnswer,
         "/dev/ttyUSB0", "", "", 2},
        {"other_beats_not_found", {{NotFound, ""}, {Other, "/dev/ttyUSB0"}}, Other, "/dev/ttyUSB0",
         "", "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int opened = 0;
        std::vector<RouteOpener> routes;
        for (const Route& r : c.routes)
            routes.push_back(opener(r, opened));
        const OpenResult result = OpenFirstInstrumentVia(routes);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.instrument.route, c.route);
        EXPECT_EQ(opened, c.opened);
        // A failed result must not carry a transport, even where a route did open and the
        // instrument was then turned down.
        EXPECT_EQ(result.instrument.transport != nullptr, c.failure == None);
        EXPECT_EQ(result.instrument.identity.model, c.model);
        EXPECT_EQ(result.instrument.modelKey, c.modelKey);
    }
}

TEST(OpenFirstInstrument, HandsOverALinkInStep)
{
    // The :MODEL? reply comes late, after its query timed out: the opener re-syncs, so the
    // caller's first query gets its own reply and not the late model key.
    std::vector<RouteOpener> routes{[] {
        auto device = std::make_unique<ScriptedInstrument>();
        // The answer is right but arrives after 1500 ms, so it is still on its way when the query
        // gives up.
        device->script(Command::Model, ScriptedReply(textReply("HDS242_1"), {},
                                                     std::chrono::milliseconds{1500}));
        OpenResult result;
        result.instrument.route = "usb 1-4";
        result.instrument.transport = std::move(device);
        return result;
    }};
    OpenResult result = OpenFirstInstrumentVia(routes);
    ASSERT_EQ(result.failure, OpenFailure::None);
    // The cast holds because the opener above created this type. The result keeps ownership, so it
    // has to outlive both this reference and the session.
    auto& device = static_cast<ScriptedInstrument&>(*result.instrument.transport);
    EXPECT_EQ(result.instrument.modelKey, "");
    // The late key was read and dropped; left in place, it would be taken for the reply to the
    // next query.
    EXPECT_EQ(device.pendingBytes(), 0u);
    Session session(device, device.clock());
    const Reply reply = session.query(Command::Identify);
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply.text(), "OWON,HDS242,2219004,V3.0.1");
}

} // namespace
