// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace instrument;

namespace {

// Holds the command table against a second, hand-kept list and against rules that its rows must
// keep. The first test goes from the list to the table and compares spelling and reply kind, the
// second walks the table itself, and the third checks the helpers that turn a channel and an item
// into a command. A command added to the table needs a row in the list too, or the size check
// fails.
struct Expected
{
    Command command;
    const char* text;
    ReplyKind reply;
};

// Written out from the instrument's command set, not from the table.
const Expected expected[] = {
    {Command::Identify, "*IDN?", ReplyKind::Text},
    {Command::Model, ":MODEL?", ReplyKind::Text},
    {Command::ScreenHead, ":DATa:WAVe:SCReen:HEAD?", ReplyKind::Binary},
    {Command::ScreenCh1, ":DATa:WAVe:SCReen:CH1?", ReplyKind::Binary},
    {Command::ScreenCh2, ":DATa:WAVe:SCReen:CH2?", ReplyKind::Binary},
    {Command::MeasureCh1Max, ":MEAS:CH1:MAX?", ReplyKind::Text},
    {Command::MeasureCh1Min, ":MEAS:CH1:MIN?", ReplyKind::Text},
    {Command::MeasureCh1PeakToPeak, ":MEAS:CH1:PKPK?", ReplyKind::Text},
    {Command::MeasureCh1Amplitude, ":MEAS:CH1:VAMP?", ReplyKind::Text},
    {Command::MeasureCh1Average, ":MEAS:CH1:AVERage?", ReplyKind::Text},
    {Command::MeasureCh1Period, ":MEAS:CH1:PERiod?", ReplyKind::Text},
    {Command::MeasureCh1Frequency, ":MEAS:CH1:FREQuency?", ReplyKind::Text},
    {Command::MeasureCh2Max, ":MEAS:CH2:MAX?", ReplyKind::Text},
    {Command::MeasureCh2Min, ":MEAS:CH2:MIN?", ReplyKind::Text},
    {Command::MeasureCh2PeakToPeak, ":MEAS:CH2:PKPK?", ReplyKind::Text},
    {Command::MeasureCh2Amplitude, ":MEAS:CH2:VAMP?", ReplyKind::Text},
    {Command::MeasureCh2Average, ":MEAS:CH2:AVERage?", ReplyKind::Text},
    {Command::MeasureCh2Period, ":MEAS:CH2:PERiod?", ReplyKind::Text},
    {Command::MeasureCh2Frequency, ":MEAS:CH2:FREQuency?", ReplyKind::Text},
};

TEST(CommandTable, EveryCommandAsTheInstrumentSpellsIt)
{
    // The loop below follows the expected rows and would not notice an extra one in the table, so
    // the counts are compared first.
    ASSERT_EQ(commandTable().size(), std::size(expected));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.text);
        // Tests the lookup itself: a row out of place would come back carrying another command.
        EXPECT_EQ(commandInfo(e.command).command, e.command);
        EXPECT_EQ(commandInfo(e.command).text, e.text);
        EXPECT_EQ(commandInfo(e.command).reply, e.reply);
    }
}

TEST(CommandTable, OnlyQueriesThatFitOnePacketWithATimeout)
{
    std::set<std::string> seen;
    for (const auto& row : commandTable()) {
        SCOPED_TRACE(std::string(row.text));
        EXPECT_TRUE(row.text.ends_with('?'));
        EXPECT_EQ(row.text.find_first_of(" ;\n\r"), std::string_view::npos);
        // With one byte added the text must stay below 64, so 62 characters is the longest that
        // passes.
        EXPECT_LT(row.text.size() + 1, 64u);
        EXPECT_GE(row.timeout.count(), 1000);
        // insert() reports false for a text already seen, which catches two commands sharing one
        // spelling.
        EXPECT_TRUE(seen.insert(std::string(row.text)).second);
        EXPECT_EQ(row.text.find("RST"), std::string_view::npos);
        EXPECT_EQ(row.text.find("AUT"), std::string_view::npos);
    }
}

TEST(CommandTable, ChannelAndItemPickTheirRow)
{
    // Channels count from 1.
    EXPECT_EQ(screenCommand(1), Command::ScreenCh1);
    EXPECT_EQ(screenCommand(2), Command::ScreenCh2);
    EXPECT_EQ(commandInfo(measureCommand(1, MeasureItem::PeakToPeak)).text, ":MEAS:CH1:PKPK?");
    EXPECT_EQ(commandInfo(measureCommand(2, MeasureItem::Max)).text, ":MEAS:CH2:MAX?");
    EXPECT_EQ(commandInfo(measureCommand(2, MeasureItem::Frequency)).text, ":MEAS:CH2:FREQuency?");
}

} // namespace
