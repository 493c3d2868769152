// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave_file_generator.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace wavebench {

namespace {

// Fixed text that has to agree with the samples made below: 250 samples of 4 us give the 1 ms
// period, and peaks of 25 + 1 steps of 40 mV give 2 x 1040 mV = 2.080 V.
constexpr char head[] = "Channel\t\t\t  :,CH1\r\n"
                        "Frequency\t\t\t  :,F=1.000KHz\r\n"
                        "Period \t\t\t  :,T=1.000ms\r\n"
                        "PK-PK\t\t\t\t  :,Vpp=2.080V\r\n"
                        "Average\t\t\t  :,V=1.250mV\r\n"
                        "Vertical pos\t\t  :,0.00mV\r\n"
                        "Probe attenuation\t  :,1X\r\n"
                        "Voltage per ADC value:,40.00mV\r\n"
                        "Time interval\t\t  :,4.00uS\r\n"
                        "\r\n"
                        "index,CH1_Voltage(mV)\r\n";

/// A small fixed-seed generator, so that every run reads the same bytes.
class Noise
{
public:
    int step()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The difference of two high bits is -1, 0 or 1, with 0 when they are equal; the low bits
        // of such a generator repeat after short periods.
        return static_cast<int>((m_state >> 62) & 1U) - static_cast<int>((m_state >> 61) & 1U);
    }

private:
    std::uint64_t m_state = 42;
};

} // namespace

std::string waveFileBytes(std::size_t samples)
{
    std::string bytes(head);
    // Enough for up to 10,000,000 samples: 7 index digits, a comma, at most 8 characters as in
    // -1040.00, and CR LF make 18.
    bytes.reserve(bytes.size() + samples * 18);
    Noise noise;
    char line[48];
    for (std::size_t i = 0; i < samples; ++i) {
        // 250 samples per period of 1 kHz at 4 us.
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(i % 250) / 250.0;
        const int steps = static_cast<int>(std::lround(25.0 * std::sin(phase))) + noise.step();
        const int centivolts = steps * 4000; // 40 mV per step, in hundredths of a mV
        char* at = std::to_chars(line, line + sizeof line, i).ptr;
        *at++ = ',';
        if (centivolts < 0)
            *at++ = '-';
        // The digits come from the magnitude, as % on a negative int gives negative remainders: -3
        // steps are -12000, written as the sign, 120, the point, 0 and 0.
        const int magnitude = std::abs(centivolts);
        at = std::to_chars(at, line + sizeof line, magnitude / 100).ptr;
        *at++ = '.';
        *at++ = static_cast<char>('0' + magnitude / 10 % 10);
        *at++ = static_cast<char>('0' + magnitude % 10);
        *at++ = '\r';
        *at++ = '\n';
        bytes.append(line, at);
    }
    return bytes;
}

void writeWaveFile(const std::filesystem::path& file, std::size_t samples)
{
    const std::string bytes = waveFileBytes(samples);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so the one check below catches a failed open, write
    // or flush; the destructor would drop a late error silently.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace wavebench
