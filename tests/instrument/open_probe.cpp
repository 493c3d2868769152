// SPDX-License-Identifier: GPL-3.0-or-later
// instrument_open_probe [FRAMES]: opens the instrument as the programs do and reads FRAMES
// screens (head, CH1, CH2; 1 unless given), printing what it got, for the emulator's tests:
//   open: <failure> <route> <model> <model key>
//   frame <n>: ok ch1[0] <max> <min> ch1[24] <max> <min> ch2[30] <volts>   or   frame <n>: <status>
//   recover: <link state>                                                  after a failed frame
#include "instrument/device.h"
#include "instrument/head.h"
#include "instrument/screen.h"
#include "instrument/session.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace instrument;

namespace {

// Turns each step of a session with the instrument into one line of text. `main` opens the device,
// prints the outcome and runs `frame` over a single `Session` until the count is reached or a
// frame fails; after a failure it tries one recovery and stops. The exit code is 0 on every return
// path, so a caller has to read the printed lines to tell success from failure.
const char* nameOf(OpenFailure failure)
{
    switch (failure) {
    case OpenFailure::None:
        return "None";
    case OpenFailure::NotFound:
        return "NotFound";
    case OpenFailure::NoPermission:
        return "NoPermission";
    case OpenFailure::Busy:
        return "Busy";
    case OpenFailure::NoAnswer:
        return "NoAnswer";
    case OpenFailure::NotOurs:
        return "NotOurs";
    case OpenFailure::Other:
        return "Other";
    }
    // Reached only by a value outside the enumerators listed above.
    return "?";
}

const char* nameOf(QueryStatus status)
{
    switch (status) {
    case QueryStatus::Ok:
        return "Ok";
    case QueryStatus::NotReady:
        return "NotReady";
    case QueryStatus::Timeout:
        return "Timeout";
    case QueryStatus::Disconnected:
        return "Disconnected";
    case QueryStatus::TransportError:
        return "TransportError";
    case QueryStatus::LengthTooLarge:
        return "LengthTooLarge";
    case QueryStatus::LineTooLong:
        return "LineTooLong";
    case QueryStatus::UnsolicitedData:
        return "UnsolicitedData";
    }
    return "?";
}

const char* nameOf(LinkState state)
{
    switch (state) {
    case LinkState::Ready:
        return "Ready";
    case LinkState::Desynchronised:
        return "Desynchronised";
    case LinkState::MustReopen:
        return "MustReopen";
    case LinkState::MustReplug:
        return "MustReplug";
    }
    return "?";
}

// Prints one frame; false when a query failed.
bool frame(Session& session, int n)
{
    Reply replies[3];
    // The order is used below: reply 0 is the head, which decoding needs, and replies 1 and 2 are
    // the channels of the same number.
    const Command commands[] = {Command::ScreenHead, Command::ScreenCh1, Command::ScreenCh2};
    for (int i = 0; i < 3; ++i) {
        replies[i] = session.query(commands[i]);
        if (!replies[i].ok()) {
            std::printf("frame %d: %s\n", n, nameOf(replies[i].status));
            // The remaining commands are not sent once one has failed.
            return false;
        }
    }
    const HeadResult head = parseScreenHead(replies[0].bytes);
    const ScreenResult ch1 = decodeScreen(head.head, 1, replies[1].bytes);
    const ScreenResult ch2 = decodeScreen(head.head, 2, replies[2].bytes);
    // All three results must be good before any column is indexed.
    if (head.error != HeadError::None || ch1.error != ScreenError::None ||
        ch2.error != ScreenError::None) {
        std::printf("frame %d: undecodable\n", n);
        // A frame that arrived but could not be decoded also ends the run and leads to a recovery
        // in `main`.
        return false;
    }
    const ScreenFrame& one = ch1.frame;
    std::printf("frame %d: ok ch1[0] %g %g ch1[24] %g %g ch2[30] %g\n", n, one.maxVolts[0],
                one.minVolts[0], one.maxVolts[24], one.minVolts[24], ch2.frame.maxVolts[30]);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // `atoi` gives 0 for text that is no number, and then only the `open:` line is printed.
    const int frames = argc > 1 ? std::atoi(argv[1]) : 1;
    OpenResult opened = OpenFirstInstrument();
    // A reference into `opened`, which therefore has to outlive both this name and the session.
    const OpenedInstrument& device = opened.instrument;
    // Printed before the failure check, so a failed open still reports its reason and whatever
    // route is known.
    std::printf("open: %s %s %s %s\n", nameOf(opened.failure), device.route.c_str(),
                device.identity.model.c_str(), device.modelKey.c_str());
    if (opened.failure != OpenFailure::None)
        return 0;
    Session session(*device.transport);
    for (int n = 1; n <= frames; ++n)
        if (!frame(session, n)) {
            // Prints the link state after the recovery; no further frame is tried, even if that
            // state is `Ready`.
            std::printf("recover: %s\n", nameOf(session.recover()));
            break;
        }
    return 0;
}
