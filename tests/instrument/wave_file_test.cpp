// SPDX-License-Identifier: GPL-3.0-or-later
// A live frame saved as the instrument's own waveform file and read back by the viewer's
// reader: the volts of the screen's counts, written out, and the head lines as the readouts
// show them.
#include "../live_fixture.h"
#include "instrument/frame.h"
#include "instrument/scripted_instrument.h"
#include "instrument/session.h"
#include "instrument/wave_file.h"
#include "wavedata/csv_reader.h"
#include "wavedata/display_state.h"
#include "wavedata/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <clocale>
#include <string>
#include <vector>

using namespace instrument;
using namespace instrument::scripted;
using namespace livefixture;

namespace {

struct MeasuredReplies
{
    std::string peakToPeak = "Vpp=3.280V";
    std::string average = "V=4.800mV";
    std::string period = "T=1000.0us";
    std::string frequency = "F=1.000kHz";
};

struct WaveFileCase
{
    std::string name;
    HeadSpec head;
    int channel;
    bool envelope;
    std::function<int(int)> high; // counts of column c
    std::function<int(int)> low;  // the same as high for a 300-byte screen
    MeasuredReplies replies;
    // What the counts mean, written out: volts = (count - OFFSET) * SCALE * PROBE / 25.
    double offset;
    double scaleMillivolts;
    double probe;
    // Time between samples in the unit the reader chooses, and that unit.
    double timeStep;
    wavedata::UnitCode timeUnit;
    // The readouts as the viewer's head rules make them of the file.
    wavedata::ChannelCode channelCode;
    std::string channelFrequency;
    std::string frequencyText;
    std::string periodText;
    std::string peakText;
    std::string averageText;
    std::string voltPerStepText;
    std::string intervalText;
    std::string attenuationText;
};

void PrintTo(const WaveFileCase& c, std::ostream* os)
{
    *os << c.name;
}

int square(int c)
{
    return c % 50 < 25 ? 32 : -8;
}

std::vector<WaveFileCase> cases()
{
    std::vector<WaveFileCase> rows;
    {
        WaveFileCase c;
        c.name = "ch1_envelope_10x";
        c.head.ch1 = {true, "AC", "10X", "200mV", 11, "1000.00000"};
        c.channel = 1;
        c.envelope = true;
        c.high = [](int col) { return square(col) + col % 3; };
        c.low = [](int col) { return square(col) - 1 - col % 2; };
        c.offset = 11;
        c.scaleMillivolts = 200;
        c.probe = 10;
        c.timeStep = 10; // 500 us / 25 columns, halved for max and min
        c.timeUnit = wavedata::unitMicroseconds;
        c.channelCode = wavedata::ChannelCode::One;
        c.channelFrequency = "         1.000KHz";
        c.frequencyText = "F=1.000KHz";
        c.periodText = "T=1.000ms";
        c.peakText = "Vpp=3.28V";
        c.averageText = "AvgV=4.800mV";
        c.voltPerStepText = "ADC value=80.00mV";
        c.intervalText = "Time interval=10.00\u00b5s";
        c.attenuationText = "Probe attenuation=10X";
        rows.push_back(c);
    }
    {
        // Nothing measurable: frequency and period "?", peak-to-peak and average of the
        // screen, the columns' values 40, 41, 42 counts above OFFSET -82 at 80 mV a count.
        WaveFileCase c;
        c.name = "ch2_single_unmeasurable";
        c.head.ch2 = {true, "DC", "1X", "2.00V", -82, "0.0"};
        c.channel = 2;
        c.envelope = false;
        c.high = [](int col) { return -42 + col % 3; };
        c.low = c.high;
        c.replies = {"Vpp=  ?", "V=  ?", "T=  ?", "F=  ?"};
        c.offset = -82;
        c.scaleMillivolts = 2000;
        c.probe = 1;
        c.timeStep = 20; // a whole column
        c.timeUnit = wavedata::unitMicroseconds;
        c.channelCode = wavedata::ChannelCode::Two;
        c.frequencyText = "F=  ?";
        c.periodText = "T=  ?";
        c.peakText = "Vpp=160.00mV";   // (42 - 40) * 80 mV
        c.averageText = "AvgV=3.280V"; // 41 * 80 mV, the columns' mean
        c.voltPerStepText = "ADC value=80.00mV";
        c.intervalText = "Time interval=20.00\u00b5s";
        c.attenuationText = "Probe attenuation=1X";
        rows.push_back(c);
    }
    {
        // 5 ns/div: a tenth of a nanosecond between max and min, which microseconds with
        // two decimals would lose.
        WaveFileCase c;
        c.name = "fast_timebase";
        c.head.timebase = "5.0ns";
        c.head.ch1 = {true, "DC", "1X", "10mV", -5, "25000000.0"};
        c.head.ch2.display = false;
        c.channel = 1;
        c.envelope = true;
        c.high = [](int col) { return col % 100 - 50; };
        c.low = [](int col) { return col % 100 - 52; };
        c.replies.period = "T=40.00ns";
        c.replies.peakToPeak = "Vpp=40.00mV";
        c.offset = -5;
        c.scaleMillivolts = 10;
        c.probe = 1;
        c.timeStep = 0.1;
        c.timeUnit = wavedata::unitNanoseconds;
        c.channelCode = wavedata::ChannelCode::One;
        c.channelFrequency = "         25.00MHz";
        c.frequencyText = "F=25.00MHz";
        c.periodText = "T=40.00ns";
        c.peakText = "Vpp=40.00mV";
        c.averageText = "AvgV=4.800mV";
        c.voltPerStepText = "ADC value=0.40mV";
        c.intervalText = "Time interval=0.10ns";
        c.attenuationText = "Probe attenuation=1X";
        rows.push_back(c);
    }
    {
        // 1 s/div: 20 ms between max and min, written 20000.00uS and read as 20 ms.
        WaveFileCase c;
        c.name = "slow_timebase";
        c.head.timebase = "1.0s";
        c.head.ch1 = {true, "DC", "100X", "5.00V", 0, "0.5"};
        c.channel = 1;
        c.envelope = true;
        c.high = [](int col) { return col % 2 == 0 ? 3 : 2; };
        c.low = [](int col) { return col % 2 == 0 ? -3 : -2; };
        c.replies.period = "T=  ?";
        c.offset = 0;
        c.scaleMillivolts = 5000;
        c.probe = 100;
        c.timeStep = 20;
        c.timeUnit = wavedata::unitMilliseconds;
        c.channelCode = wavedata::ChannelCode::One;
        c.channelFrequency = "         500.0mHz";
        c.frequencyText = "F=500.0mHz";
        c.periodText = "T=2.000s"; // from the head's frequency
        c.peakText = "Vpp=3.28V";
        c.averageText = "AvgV=4.800mV";
        c.voltPerStepText = "ADC value=20000.00mV";
        c.intervalText = "Time interval=20.00ms";
        c.attenuationText = "Probe attenuation=100X";
        rows.push_back(c);
    }
    return rows;
}

class WaveFile : public ::testing::TestWithParam<WaveFileCase>
{
};

// The frame as the live view reads it: the head, the screens, every measurement.
ChannelFrame capturedChannel(const WaveFileCase& c)
{
    ScriptedInstrument device;
    device.setAnswer(Command::ScreenHead, binaryReply(headJson(c.head)));
    const auto screen = c.envelope ? envelopeScreen(c.high, c.low) : singleScreen(c.high);
    device.setAnswer(screenCommand(c.channel), binaryReply(screen));
    const MeasuredReplies& r = c.replies;
    device.setAnswer(measureCommand(c.channel, MeasureItem::PeakToPeak), textReply(r.peakToPeak));
    device.setAnswer(measureCommand(c.channel, MeasureItem::Average), textReply(r.average));
    device.setAnswer(measureCommand(c.channel, MeasureItem::Period), textReply(r.period));
    device.setAnswer(measureCommand(c.channel, MeasureItem::Frequency), textReply(r.frequency));
    Session session(device, device.clock());
    FrameReader reader(session, {std::chrono::milliseconds(0)}, device.clock());
    FrameResult result = reader.next();
    EXPECT_TRUE(result.ok());
    for (ChannelFrame& channel : result.frame.channels)
        if (channel.screen.settings.number == c.channel)
            return channel;
    ADD_FAILURE() << "channel " << c.channel << " not in the frame";
    return {};
}

TEST_P(WaveFile, ReadsBackAsTheInstrumentWroteIt)
{
    const WaveFileCase& c = GetParam();
    const std::string text = waveFileText(capturedChannel(c));

    wavedata::DisplayState state;
    wavedata::InitDisplayState(state);
    wavedata::ReadCSVText(state, text, 1);

    ASSERT_TRUE(state.waveformLoaded);
    EXPECT_EQ(state.voltUnit, wavedata::unitMillivolts);
    EXPECT_EQ(state.timeUnit, c.timeUnit);
    EXPECT_NEAR(state.TimeStep, c.timeStep, c.timeStep * 1e-12);
    const std::size_t perColumn = c.envelope ? 2 : 1;
    ASSERT_EQ(state.trace.size(), 300 * perColumn);
    const double millivoltsPerCount = c.scaleMillivolts * c.probe / 25.0;
    const std::vector<int> written = c.envelope ? envelopeOrder(c.high, c.low) : std::vector<int>{};
    for (std::size_t k = 0; k < state.trace.size(); ++k) {
        const int column = static_cast<int>(k / perColumn);
        const int count = c.envelope ? written[k] : c.high(column);
        const double expected = (count - c.offset) * millivoltsPerCount;
        ASSERT_NEAR(state.trace.y(k), expected, 1e-9) << "sample " << k;
        ASSERT_NEAR(state.trace.x(k), static_cast<double>(k) * c.timeStep, 1e-9) << "sample " << k;
    }

    EXPECT_EQ(state.channel.code, c.channelCode);
    EXPECT_EQ(state.channel.frequency, c.channelFrequency);
    EXPECT_EQ(state.frequencyText, c.frequencyText);
    EXPECT_EQ(state.periodText, c.periodText);
    EXPECT_EQ(state.peakText, c.peakText);
    EXPECT_EQ(state.averageText, c.averageText);
    EXPECT_EQ(state.verticalText, "Vpos=0.00mV");
    EXPECT_EQ(state.voltPerStepText, c.voltPerStepText);
    EXPECT_EQ(state.intervalText, c.intervalText);
    EXPECT_EQ(state.attenuationText, c.attenuationText);
    EXPECT_EQ(state.horizontalLine, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, WaveFile, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

void expectInstrumentsHeadLines()
{
    HeadSpec head;
    head.ch1 = {true, "AC", "10X", "200mV", 11, "1000.0"};
    WaveFileCase c = cases().front();
    c.head = head;
    const std::string text = waveFileText(capturedChannel(c));
    const std::string start = "Channel\t\t\t  :,CH1\r\n"
                              "Frequency\t\t\t  :,F=1.000KHz\r\n"
                              "Period \t\t\t  :,T=1.000ms\r\n"
                              "PK-PK\t\t\t\t  :,Vpp=3.280V\r\n"
                              "Average\t\t\t  :,V=4.800mV\r\n"
                              "Vertical pos\t\t  :,0.00mV\r\n"
                              "Probe attenuation\t  :,10X\r\n"
                              "Voltage per ADC value:,80.00mV\r\n"
                              "Time interval\t\t  :,10.00uS\r\n"
                              "\r\n"
                              "index,CH1_Voltage(mV)\r\n";
    ASSERT_GE(text.size(), start.size());
    EXPECT_EQ(text.substr(0, start.size()), start);
    // Column 0: high 32 + 0 and low 32 - 1 counts, 80 mV a count above OFFSET 11.
    const std::string firstColumn = "0,1680.00\r\n1,1600.00\r\n";
    EXPECT_EQ(text.substr(start.size(), firstColumn.size()), firstColumn);
    EXPECT_TRUE(text.ends_with("\r\n"));
}

// The lines the instrument's own files have, byte for byte where nothing depends on the
// frame; with a point under a locale of the decimal comma too.
TEST(WaveFileText, HeadLinesAsTheInstrumentWritesThem)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    struct Restore
    {
        std::string locale;
        ~Restore() { std::setlocale(LC_ALL, locale.c_str()); }
    } restore{previous ? previous : "C"};
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr)
            << "the locale is missing: scripts/deps.sh generates de_DE.UTF-8";
        expectInstrumentsHeadLines();
    }
}

// Readout numbers: four significant digits with the prefix that keeps 1 to 999.9 before the
// point, of volts only V and mV, which the viewer's reader tells apart.
TEST(WaveFileText, MeasurementsInTheInstrumentsNotation)
{
    const struct
    {
        const char* reply;
        const char* line;
    } rows[] = {
        {"Vpp=0.9999V", "PK-PK\t\t\t\t  :,Vpp=999.9mV"},
        {"Vpp=0.99999V", "PK-PK\t\t\t\t  :,Vpp=1.000V"},
        {"Vpp=9.9996V", "PK-PK\t\t\t\t  :,Vpp=10.00V"},
        {"Vpp=1234.4V", "PK-PK\t\t\t\t  :,Vpp=1234V"},
        {"Vpp=0.5mV", "PK-PK\t\t\t\t  :,Vpp=0.500mV"},
        {"Vpp=0V", "PK-PK\t\t\t\t  :,Vpp=0.000V"},
        {"Vpp=-514.7mV", "PK-PK\t\t\t\t  :,Vpp=-514.7mV"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reply);
        WaveFileCase c = cases().front();
        c.replies.peakToPeak = row.reply;
        const std::string text = waveFileText(capturedChannel(c));
        EXPECT_NE(text.find(std::string(row.line) + "\r\n"), std::string::npos)
            << text.substr(0, 200);
    }
}

} // namespace
