// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/commands.h"

#include <array>

namespace instrument {

namespace {

using namespace std::chrono_literals;
using enum Command;

// Every query answers within about 50 ms; 1 s is the sources' budget. Autoset, the one slow
// command, is never sent. The measurements use the three-letter keyword, which old and new
// firmware both know (old firmware spells the long form differently).
constexpr std::array table{
    CommandInfo{Identify, "*IDN?", ReplyKind::Text, 1000ms},
    CommandInfo{Model, ":MODEL?", ReplyKind::Text, 1000ms},
    CommandInfo{ScreenHead, ":DATa:WAVe:SCReen:HEAD?", ReplyKind::Binary, 1000ms},
    CommandInfo{ScreenCh1, ":DATa:WAVe:SCReen:CH1?", ReplyKind::Binary, 1000ms},
    CommandInfo{ScreenCh2, ":DATa:WAVe:SCReen:CH2?", ReplyKind::Binary, 1000ms},
    CommandInfo{MeasureCh1Max, ":MEAS:CH1:MAX?", ReplyKind::Text, 1000ms},
    CommandInfo{MeasureCh1Min, ":MEAS:CH1:MIN?", ReplyKind::Text, 1000ms},
    CommandInfo{MeasureCh1PeakToPeak, ":MEAS:CH1:PKPK?", ReplyKind::Text, 1000ms},
    CommandInfo{MeasureCh1Amplitude, ":MEAS:CH1:VAMP?", ReplyKind::Text, 1000ms},
    CommandInfo{MeasureCh1Average, ":MEAS:CH1:AVERage?", ReplyKind::Text, 1000ms},
    CommandInfo{MeasureCh1Period, ":MEAS:CH1:PERiod?", ReplyKind::Text, 1000ms},
    CommandInfo{MeasureCh1Frequency, ":MEAS:CH1:FREQuency?", ReplyKind::Text, 1000ms},
    CommandInfo{MeasureCh2Max, ":MEAS:CH2:MAX?", ReplyKind::Text, 1000ms},
    CommandInfo{MeasureCh2Min, ":MEAS:CH2:MIN?", ReplyKind::Text, 1000ms},
    CommandInfo{MeasureCh2PeakToPeak, ":MEAS:CH2:PKPK?", ReplyKind::Text, 1000ms},
    CommandInfo{MeasureCh2Amplitude, ":MEAS:CH2:VAMP?", ReplyKind::Text, 1000ms},
    CommandInfo{MeasureCh2Average, ":MEAS:CH2:AVERage?", ReplyKind::Text, 1000ms},
    CommandInfo{MeasureCh2Period, ":MEAS:CH2:PERiod?", ReplyKind::Text, 1000ms},
    CommandInfo{MeasureCh2Frequency, ":MEAS:CH2:FREQuency?", ReplyKind::Text, 1000ms},
};

constexpr bool tableIsSafe()
{
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& row = table[i];
        // In enum order, a query (set commands get no reply and may hang the firmware), and
        // with its LF in one 64-byte packet.
        if (static_cast<std::size_t>(row.command) != i || !row.text.ends_with('?') ||
            row.text.size() + 1 > 64)
            return false;
    }
    return true;
}
static_assert(tableIsSafe());
static_assert(table.size() == static_cast<std::size_t>(MeasureCh2Frequency) + 1);

} // namespace

std::span<const CommandInfo> commandTable()
{
    return table;
}

const CommandInfo& commandInfo(Command command)
{
    const auto index = static_cast<std::size_t>(command);
    return index < table.size() ? table[index] : table[0];
}

Command screenCommand(int channel)
{
    return channel == 2 ? ScreenCh2 : ScreenCh1;
}

Command measureCommand(int channel, MeasureItem item)
{
    const int first = static_cast<int>(channel == 2 ? MeasureCh2Max : MeasureCh1Max);
    return static_cast<Command>(first + static_cast<int>(item));
}

} // namespace instrument
