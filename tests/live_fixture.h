// SPDX-License-Identifier: GPL-3.0-or-later
// Heads and screens of our own making for the live-view tests: the JSON head as the
// instrument sends it, and screen payloads built from known counts.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace livefixture {

/// A saved live frame's file name: the copies' time stamp, then the channel (captured).
inline constexpr char savedFrameName[] = R"(^HDS242_wave_\d{8}_\d{6}_\d{3}_CH([12])\.CSV$)";

struct ChannelSpec
{
    bool display = true;
    const char* coupling = "DC";
    const char* probe = "1X";
    const char* scale = "1.00V";
    int offset = 0;
    const char* frequency = "0.0";
};

struct HeadSpec
{
    const char* timebase = "500us";
    int hoffset = 0;
    const char* runStatus = "TRIG";
    ChannelSpec ch1;
    ChannelSpec ch2;
};

inline std::string channelJson(const char* name, const ChannelSpec& c)
{
    return std::string(R"({"NAME":")") + name + R"(","DISPLAY":")" + (c.display ? "ON" : "OFF") +
           R"(","COUPLING":")" + c.coupling + R"(","PROBE":")" + c.probe + R"(","SCALE":")" +
           c.scale + R"(","OFFSET":)" + std::to_string(c.offset) + R"(,"FREQUENCE":)" +
           c.frequency + "}";
}

inline std::string headJson(const HeadSpec& h)
{
    return std::string(R"({"TIMEBASE":{"SCALE":")") + h.timebase + R"(","HOFFSET":)" +
           std::to_string(h.hoffset) +
           R"(},"SAMPLE":{"FULLSCREEN":600,"SLOWMOVE":-1,"DATALEN":600,"SAMPLERATE":"500KSa/s",)"
           R"("TYPE":"SAMPle","DEPMEM":"4K"},"CHANNEL":[)" +
           channelJson("CH1", h.ch1) + "," + channelJson("CH2", h.ch2) +
           R"(],"DATATYPE":"SCREEN","RUNSTATUS":")" + h.runStatus +
           R"(","IDN":"owon_v1.2","MODEL":"HDS242_1","Trig":{"Mode":"SINGle","Type":"Edge",)"
           R"("Items":{"Channel":"CH1","Level":"80.0mV","Edge":"RISE","Coupling":"DC",)"
           R"("Sweep":"AUTO"}}})";
}

inline std::uint8_t byteOf(int count)
{
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(count));
}

/// 600 bytes: column c holds (high(c), low(c)).
inline std::vector<std::uint8_t> envelopeScreen(const std::function<int(int)>& high,
                                                const std::function<int(int)>& low)
{
    std::vector<std::uint8_t> bytes;
    for (int c = 0; c < 300; ++c) {
        bytes.push_back(byteOf(high(c)));
        bytes.push_back(byteOf(low(c)));
    }
    return bytes;
}

/// The counts of an envelope as a saved frame writes them: per column the extreme nearer the
/// last one written first, the first column's maximum first.
inline std::vector<int> envelopeOrder(const std::function<int(int)>& high,
                                      const std::function<int(int)>& low)
{
    std::vector<int> counts;
    int last = high(0);
    for (int c = 0; c < 300; ++c) {
        const bool lowFirst = std::abs(last - low(c)) < std::abs(last - high(c));
        counts.push_back(lowFirst ? low(c) : high(c));
        last = lowFirst ? high(c) : low(c);
        counts.push_back(last);
    }
    return counts;
}

/// 300 bytes: one value per column.
inline std::vector<std::uint8_t> singleScreen(const std::function<int(int)>& value)
{
    std::vector<std::uint8_t> bytes;
    for (int c = 0; c < 300; ++c)
        bytes.push_back(byteOf(value(c)));
    return bytes;
}

} // namespace livefixture
