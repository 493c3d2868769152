// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_instrument.h"

#include <string_view>
#include <utility>

using namespace instrument;
using namespace instrument::scripted;

// Wraps the scripted instrument: each transport call first looks at the shared switches and only
// then goes on to m_device. The fixed replies are set once here, and the function for varying
// screens is copied, so the screens need not outlive the constructor.
TestInstrument::TestInstrument(const TestScreens& screens,
                               std::shared_ptr<InstrumentControls> controls)
    : m_varyingCh1(screens.varyingCh1), m_controls(std::move(controls))
{
    m_device.setAnswer(Command::ScreenHead, binaryReply(screens.head));
    m_device.setAnswer(Command::ScreenCh1, binaryReply(screens.ch1));
    m_device.setAnswer(Command::ScreenCh2, binaryReply(screens.ch2));
    // CH2 measures nothing, whenever its turn in the rotation comes.
    m_device.setAnswer(measureCommand(2, MeasureItem::Frequency), textReply("F=  ?"));
    m_device.setAnswer(measureCommand(2, MeasureItem::Period), textReply("T=  ?"));
}

// The test shares the controls and can still read this flag when the transport is gone.
TestInstrument::~TestInstrument()
{
    m_controls->closed = true;
}

IoResult TestInstrument::write(std::span<const std::uint8_t> command,
                               std::chrono::milliseconds timeout)
{
    if (!m_controls->plugged)
        return {IoStatus::Disconnected, 0, 0};
    const std::string_view text(reinterpret_cast<const char*>(command.data()), command.size());
    // Comparing only the beginning lets bytes after the command text, such as a line end, pass.
    if (text.starts_with(commandInfo(Command::ScreenCh1).text)) {
        // The first query gets n = 1. Queries sent while unplugged are not counted, as the return
        // above comes first.
        const int n = ++m_controls->ch1Queries;
        // The reply must be replaced before the command is passed on, so that the n-th query is
        // answered with the n-th screen.
        if (m_varyingCh1)
            m_device.setAnswer(Command::ScreenCh1, binaryReply(m_varyingCh1(n)));
    }
    return m_device.write(command, timeout);
}

IoResult TestInstrument::read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout)
{
    // Tested again here, because the test may unplug between a write and its read.
    if (!m_controls->plugged)
        return {IoStatus::Disconnected, 0, 0};
    return m_device.read(buffer, timeout);
}

IoResult TestInstrument::reopen()
{
    // While unplugged this reports Error, not Disconnected as write and read do. Once plugged is
    // true again, the same object goes on working.
    if (!m_controls->plugged)
        return {IoStatus::Error, 0, -4};
    return m_device.reopen();
}

Opener openerOf(TestScreens screens, std::shared_ptr<InstrumentControls> controls)
{
    // Each call builds a new instrument on the same controls, so ch1Queries counts on across
    // openings and closed stays true from an earlier one unless the test clears it.
    return [screens = std::move(screens), controls = std::move(controls)] {
        OpenResult result;
        result.instrument.transport = std::make_unique<TestInstrument>(screens, controls);
        result.instrument.identity = {"OWON", "HDS242", "2219004", "V3.0.1"};
        result.instrument.modelKey = "HDS242_1";
        result.instrument.route = "usb 1-4";
        return result;
    };
}

Opener waitingOpener(std::shared_future<OpenResult> answer)
{
    return [answer = std::move(answer)] {
        OpenResult result;
        // A test that failed before it answered must not take the program down.
        if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            result.failure = OpenFailure::NotFound;
            return result;
        }
        // A shared future gives only a const reference, so the transport cannot be moved out.
        // Failure, code and identity are copied; the other fields keep their defaults.
        const OpenResult& given = answer.get();
        result.failure = given.failure;
        result.code = given.code;
        result.instrument.identity = given.instrument.identity;
        return result;
    };
}
