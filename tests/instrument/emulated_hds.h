// SPDX-License-Identifier: GPL-3.0-or-later
// What the emulated instrument (the USB backend's test and the program wavilo_emulated_hds)
// answers, so that a test can work out what a program should show. Our own values.
//
// *IDN?    OWON,HDS242,0000000,V1.0.0          (--not-ours: OWON,SDS1102,0000000,V1.0.0)
// :MODEL?  HDS242_1                            (--not-ours: SDS1102)
// :DATa:WAVe:SCReen:HEAD?  the head below, framed (4-byte little-endian length first):
//   timebase 500 us/div, HOFFSET 0, 500 KSa/s, SAMPle, 4K, RUNSTATUS TRIG, MODEL HDS242_1
//   CH1: ON, DC, 10X, 100mV, OFFSET 25, FREQUENCE 1000.0   -> 0.04 V a count
//   CH2: ON, DC, 1X, 500mV, OFFSET -50, FREQUENCE 500.0    -> 0.02 V a count
// :DATa:WAVe:SCReen:CH1? / CH2?  600 bytes, framed: per column c = 0..299 the signed
//   (maximum, minimum) pair.
//   CH1, a 1 kHz square (50 columns a period): 75 counts for c % 50 < 25, else -25; the
//     last column of each half (c % 25 == 24) holds the step: maximum 75, minimum -25.
//   CH2, a 500 Hz triangle (100 columns a period): 2 * |c % 100 - 50| - 50 counts, maximum
//     and minimum alike: 50 at c = 0, 100, 200; -50 at c = 50, 150, 250.
// :MEAS:CH<n>:<item>?  the label form of the waveform's values (measurementReply below).
// Anything else gets no reply, as on the firmware.
//
// Volts and seconds by the instrument's formulas,
//   volts = (count - OFFSET) * SCALE * PROBE / 25,  t(c) = (c - 150 + HOFFSET) * 500 us / 25:
//   CH1 high  (75 - 25) * 0.1 * 10 / 25 = +2.0 V,  low (-25 - 25) * 0.04 = -2.0 V
//   CH2       (count + 50) * 0.5 * 1 / 25, from 0 V (count -50) to 2.0 V (count 50)
//   column   0: t = -3.0 ms,  CH1 +2.0 / +2.0 V,  CH2 2.0 V
//   column  24: t = -2.52 ms, CH1 max +2.0 V, min -2.0 V (a step), CH2 (count 2) 1.04 V
//   column  30: t = -2.4 ms,  CH1 -2.0 / -2.0 V,  CH2 (count -10) 0.8 V
//   column  75: t = -1.5 ms,  CH1 -2.0 / -2.0 V,  CH2 (count 0) 1.0 V
//   column 150: t = 0,        CH1 +2.0 / +2.0 V,  CH2 (count -50) 0 V
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace instrument::emulated {

inline constexpr std::string_view identity = "OWON,HDS242,0000000,V1.0.0";
inline constexpr std::string_view modelKey = "HDS242_1";
inline constexpr std::string_view otherIdentity = "OWON,SDS1102,0000000,V1.0.0";
inline constexpr std::string_view otherModelKey = "SDS1102";

inline constexpr std::string_view head =
    R"({"TIMEBASE":{"SCALE":"500us","HOFFSET":0},)"
    R"("SAMPLE":{"FULLSCREEN":600,"SLOWMOVE":-1,"DATALEN":600,"SAMPLERATE":"500KSa/s",)"
    R"("TYPE":"SAMPle","DEPMEM":"4K"},)"
    R"("CHANNEL":[{"NAME":"CH1","DISPLAY":"ON","COUPLING":"DC","PROBE":"10X",)"
    R"("SCALE":"100mV","OFFSET":25,"FREQUENCE":1000.0},)"
    R"({"NAME":"CH2","DISPLAY":"ON","COUPLING":"DC","PROBE":"1X","SCALE":"500mV",)"
    R"("OFFSET":-50,"FREQUENCE":500.0}],)"
    R"("DATATYPE":"SCREEN","RUNSTATUS":"TRIG","IDN":"owon_v1.2","MODEL":"HDS242_1",)"
    R"("Trig":{"Mode":"SINGle","Type":"Edge","Items":{"Channel":"CH1","Level":"0.0mV",)"
    R"("Edge":"RISE","Coupling":"DC","Sweep":"AUTO"}}})";

inline constexpr int columns = 300;

struct Column
{
    int max;
    int min;
};

constexpr Column ch1Column(int c)
{
    if (c % 25 == 24)
        return {75, -25};
    const int count = c % 50 < 25 ? 75 : -25;
    return {count, count};
}

constexpr Column ch2Column(int c)
{
    const int from = c % 100 - 50;
    const int count = 2 * (from < 0 ? -from : from) - 50;
    return {count, count};
}

/// The 600-byte payload of channel 1 or 2.
inline std::vector<std::uint8_t> screen(int channel)
{
    std::vector<std::uint8_t> bytes;
    for (int c = 0; c < columns; ++c) {
        const Column column = channel == 1 ? ch1Column(c) : ch2Column(c);
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(column.max)));
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(column.min)));
    }
    return bytes;
}

/// `:MEAS:CH<n>:<item>?` answered in the label form; empty for an item we do not know.
inline std::string_view measurementReply(int channel, std::string_view item)
{
    struct Row
    {
        std::string_view item, ch1, ch2;
    };
    static constexpr Row rows[] = {
        {"MAX", "Ma=2.000V", "Ma=2.000V"},     {"MIN", "Mi=-2.000V", "Mi=0.000V"},
        {"PKPK", "Vpp=4.000V", "Vpp=2.000V"},  {"VAMP", "Va=4.000V", "Va=2.000V"},
        {"AVERAGE", "V=0.000mV", "V=1.000V"},  {"PERIOD", "T=1.000ms", "T=2.000ms"},
        {"FREQUENCY", "F=1.000kHz", "F=500.0Hz"},
    };
    for (const Row& row : rows)
        if (row.item == item)
            return channel == 1 ? row.ch1 : row.ch2;
    return {};
}

} // namespace instrument::emulated
