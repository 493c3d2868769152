// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument the live view's tests open: the scripted instrument, with switches the test's
// thread may turn while the link's thread reads (unplugged, a new screen per query), and
// counters the test waits on.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "instrument/device.h"
#include "instrument/scripted_instrument.h"

struct InstrumentControls
{
    std::atomic<bool> plugged{true};
    std::atomic<int> ch1Queries{0};
    std::atomic<bool> closed{false};
};

struct TestScreens
{
    std::string head;
    std::vector<std::uint8_t> ch1;
    std::vector<std::uint8_t> ch2;
    /// When set, CH1's n-th query gets this screen instead: every frame differs.
    std::function<std::vector<std::uint8_t>(int n)> varyingCh1;
};

class TestInstrument : public instrument::Transport
{
public:
    TestInstrument(const TestScreens& screens, std::shared_ptr<InstrumentControls> controls);
    ~TestInstrument() override;

    instrument::IoResult write(std::span<const std::uint8_t> command,
                               std::chrono::milliseconds timeout) override;
    instrument::IoResult read(std::span<std::uint8_t> buffer,
                              std::chrono::milliseconds timeout) override;
    instrument::IoResult reopen() override;

private:
    instrument::scripted::ScriptedInstrument m_device;
    std::function<std::vector<std::uint8_t>(int)> m_varyingCh1;
    std::shared_ptr<InstrumentControls> m_controls;
};

/// Opens a TestInstrument that names itself "OWON,HDS242,2219004,V3.0.1".
instrument::Opener openerOf(TestScreens screens, std::shared_ptr<InstrumentControls> controls);

/// An opener that waits for the test to say what it finds.
instrument::Opener waitingOpener(std::shared_future<instrument::OpenResult> answer);
