// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/csv_reader.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "line_index.h"
#include "numbers.h"
#include "platform.h"
#include "texts.h"
#include "wavedata/load_error.h"
#include "wavedata/text_lines.h"
#include "wavedata/units.h"
#include "wavedata/wave_copy.h"

namespace wavedata {

namespace {

/// The working variables of one load.
struct WaveLoadState
{
    std::int32_t Attenuation = 1;
    bool DataFound = false;
    double VertOffset = 0.0;
    double PeakValue = 0.0;
    std::int32_t SampleIndex = 0;
    UnitCode CurUnit = unitUnknown;
};

/// The end of the protected block runs whatever way a load ends.
class LoadScope
{
public:
    explicit LoadScope(ViewOperations& view) : m_view(view)
    {
        m_view.showBusyCursor();
        m_view.holdRedraw();
    }
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;
    ~LoadScope()
    {
        if (m_traceUpdate)
            m_view.endTraceUpdate();
        m_view.removeBusyCursor();
        m_view.zoomFullExtent();
        m_view.resumeRedraw();
    }

    void beginTraceUpdate()
    {
        m_view.beginTraceUpdate();
        m_traceUpdate = true;
    }

private:
    ViewOperations& m_view;
    bool m_traceUpdate = false;
};

constexpr std::size_t shortestLine = 3;
constexpr char rangeCheckError[] = "Range check error";

bool contains(std::string_view text, std::string_view what)
{
    return text.find(what) != std::string_view::npos;
}

std::string_view field1(std::string_view line)
{
    const auto comma = line.find(',');
    if (comma == std::string_view::npos)
        throw LoadError(rangeCheckError);
    const auto rest = line.substr(comma + 1);
    return rest.substr(0, rest.find(','));
}

std::string bracketed(const char* caption, UnitCode unit)
{
    return std::string(caption) + " [" + UnitText(unit) + "]";
}

void readTimeInterval(DisplayState& state, WaveLoadState& load, std::string_view line)
{
    state.TimeStep = ReadDouble(CleanNumber(field1(line)), 1.0);
    load.CurUnit = UnitFromText(line);
    if (state.TimeStep == 0.0) {
        load.CurUnit = unitSamples;
        state.TimeStep = 1.0;
        state.intervalText = "Time interval=1 sample";
    } else {
        if (load.CurUnit > 0 && state.TimeStep > 99.0) {
            load.CurUnit -= 1;
            state.TimeStep /= 1000;
        }
        state.intervalText = "Time interval=" + WriteNumber(state.TimeStep) + UnitText(load.CurUnit);
    }
    state.timeCaption = bracketed(texts::rstime, load.CurUnit);
    state.deltaCaption = bracketed(texts::rsdelta, load.CurUnit);
    state.timeAxisTitle = state.timeCaption;
}

void readHeadLine(DisplayState& state, WaveLoadState& load, std::string_view line)
{
    if (contains(line, "index")) {
        state.voltCaption = bracketed(texts::rsvolt, UnitFromText(line));
        state.voltAxisTitle = state.voltCaption;
        load.DataFound = true;
    } else if (contains(line, "Channel")) {
        // Position greater than 10, counted from 1.
        constexpr std::size_t firstCounted = 10;
        const auto ch1 = line.find("CH1");
        const auto ch2 = line.find("CH2");
        if (ch1 != std::string_view::npos && ch1 >= firstCounted) {
            state.channelText = std::string(texts::capchannel) + "1";
            state.seriesColour = channel1Colour;
        } else if (ch2 != std::string_view::npos && ch2 >= firstCounted) {
            state.channelText = std::string(texts::capchannel) + "2";
            state.seriesColour = channel2Colour;
        }
    } else if (contains(line, "Frequency")) {
        const auto value = field1(line);
        state.frequencyText = value;
        if (!contains(state.frequencyText, "?")) {
            std::string shown(value);
            if (const auto at = shown.find("F="); at != std::string::npos)
                shown.erase(at, 2);
            state.channelText += std::string(9, ' ') + shown;
        }
    } else if (contains(line, "Period")) {
        std::string shown(field1(line));
        if (const auto at = shown.find("us"); at != std::string::npos)
            shown.replace(at, 2, "\u00b5s");
        state.periodText = shown;
    } else if (contains(line, "PK-PK")) {
        const auto value = field1(line);
        load.PeakValue = load.Attenuation * ReadDouble(CleanNumber(value), 0.0);
        load.CurUnit = UnitFromText(line);
        state.peakText = "Vpp=" + WriteNumber(load.PeakValue) + UnitText(load.CurUnit);
    } else if (contains(line, "Average")) {
        state.averageText = "Avg" + std::string(field1(line));
    } else if (contains(line, "Vertical pos")) {
        const auto value = field1(line);
        state.verticalText = "Vpos=" + std::string(value);
        load.VertOffset = ReadDouble(CleanNumber(value), 0.0);
    } else if (contains(line, "Voltage per ADC value")) {
        state.voltPerStepText = "ADC value=" + std::string(field1(line));
    } else if (contains(line, "Time interval")) {
        readTimeInterval(state, load, line);
    } else if (contains(line, "Probe attenuation")) {
        state.attenuationText = "Probe attenuation=" + std::string(field1(line));
        state.attenuationSelectable = true;
    }
}

enum class SampleFault
{
    None,
    Integer,
    RangeCheck,
    Float,
};

/// What the sample rule needs, fixed for the whole sample part.
struct SampleScale
{
    double timeStep;
    double attenuation;
    double vertOffset;
};

std::uint64_t load8(const char* at)
{
    std::uint64_t word;
    std::memcpy(&word, at, 8);
    return word;
}

// Bits set in each byte of `word` that is no ASCII digit, none in the digits. A carry out of
// a byte from 0xFA up only reaches bytes after that non-digit.
std::uint64_t nonDigits(std::uint64_t word)
{
    constexpr std::uint64_t high = 0xF0F0F0F0F0F0F0F0ULL;
    constexpr std::uint64_t zeros = 0x3030303030303030ULL;
    return ((word & high) ^ zeros) | (((word + 0x0606060606060606ULL) & high) ^ zeros);
}

// The value of the first `count` (1 to 8) digits of `word`, eight at a time.
std::uint64_t leadingDigits(std::uint64_t word, int count)
{
    word <<= 8 * (8 - count); // the digits to the top, zeros in front of them
    word = ((word & 0x0F0F0F0F0F0F0F0FULL) * 2561) >> 8;
    word = ((word & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
    return ((word & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32;
}

int digitRun(std::uint64_t nonDigitBits)
{
    return std::countr_zero(nonDigitBits) >> 3;
}

// The instrument's own shape, "123,-400.00", read eight bytes at a time. Each number has at
// most 7 digits before and after the point, so the digits and the power of ten are exact
// doubles and the one rounding of the division gives what the general reading gives.
// Anything else is left to that reading. Needs 8 readable bytes after the line.
bool readPlainSample(const char* at, const char* lineEnd, const SampleScale& scale,
                     TracePoint& point)
{
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    static constexpr std::uint64_t scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000,
                                               10000000};
    const bool negativeIndex = *at == '-';
    at += negativeIndex;
    std::uint64_t word = load8(at);
    std::uint64_t others = nonDigits(word);
    const int indexDigits = others == 0 ? 0 : digitRun(others);
    if (indexDigits == 0 || at[indexDigits] != ',')
        return false;
    const auto index = static_cast<std::int32_t>(leadingDigits(word, indexDigits));
    at += indexDigits + 1;

    const bool negativeValue = at < lineEnd && *at == '-';
    at += negativeValue;
    word = load8(at);
    others = nonDigits(word);
    const int integerDigits = others == 0 ? 0 : digitRun(others);
    if (integerDigits == 0)
        return false;
    std::uint64_t mantissa = leadingDigits(word, integerDigits);
    at += integerDigits;
    int fractionDigits = 0;
    if (at < lineEnd && *at == '.') {
        ++at;
        word = load8(at);
        others = nonDigits(word);
        if (others == 0)
            return false;
        fractionDigits = digitRun(others);
        if (fractionDigits > 0)
            mantissa = mantissa * scales[fractionDigits] + leadingDigits(word, fractionDigits);
        at += fractionDigits;
    }
    if (at != lineEnd)
        return false;
    double value = static_cast<double>(mantissa) / powersOfTen[fractionDigits];
    if (negativeValue)
        value = -value;
    point.x = (negativeIndex ? -index : index) * scale.timeStep;
    point.y = scale.attenuation * (value + scale.vertOffset);
    return true;
}

SampleFault readSample(std::string_view line, const SampleScale& scale, TracePoint& point)
{
    const auto comma = line.find(',');
    std::int32_t index = 0;
    if (!detail::parseInt32(line.substr(0, comma), index))
        return SampleFault::Integer;
    if (comma == std::string_view::npos)
        return SampleFault::RangeCheck;
    const auto rest = line.substr(comma + 1);
    double value = 0.0;
    if (!detail::parseDouble(rest.substr(0, rest.find(',')), value))
        return SampleFault::Float;
    point.x = index * scale.timeStep;
    point.y = scale.attenuation * (value + scale.vertOffset);
    return SampleFault::None;
}

[[noreturn]] void throwSampleFault(SampleFault fault, std::string_view line)
{
    const auto comma = line.find(',');
    switch (fault) {
    case SampleFault::Integer:
        throw LoadError(detail::invalidIntegerMessage(line.substr(0, comma)));
    case SampleFault::Float: {
        const auto rest = line.substr(comma + 1);
        throw LoadError(detail::invalidFloatMessage(rest.substr(0, rest.find(','))));
    }
    case SampleFault::RangeCheck:
    case SampleFault::None:
        break;
    }
    throw LoadError(rangeCheckError);
}

// Enough lines per thread that starting it pays off.
constexpr std::size_t linesPerThread = 1 << 16;
constexpr unsigned maxThreads = 64;

template <class Work>
void runOnThreads(unsigned threads, Work&& work)
{
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(std::ref(work), t);
    work(0u);
}

// Lines of 3 bytes or more among [begin, end). The index alone decides for all but the
// shortest, so the text is hardly touched.
std::size_t countSamples(const LineList::Impl& lines, std::size_t begin, std::size_t end)
{
    std::size_t count = 0;
    for (std::size_t i = begin; i < end; ++i) {
        // 5 bytes with the line break are 3 bytes or more without it.
        if (lines.start(i + 1) - lines.start(i) >= shortestLine + 2)
            ++count;
        else if (lines.line(i).size() >= shortestLine)
            ++count;
    }
    return count;
}

/// How far one thread got with its lines.
struct ChunkOutcome
{
    std::size_t written = 0;
    bool failed = false;
    std::size_t line = 0; ///< the failing line
    SampleFault fault = SampleFault::None;
    std::exception_ptr error;
};

// The sample rule on lines [begin, end) into `out`. Stops early, without failing, when
// `stop` says a line before this chunk has failed.
ChunkOutcome readChunk(const LineList::Impl& lines, std::size_t begin, std::size_t end,
                       const SampleScale& scale, TracePoint* out,
                       const std::function<bool()>& stop)
{
    ChunkOutcome outcome;
    const char* const textEnd = lines.text() + lines.textSize();
    constexpr bool littleEndian = std::endian::native == std::endian::little;
    std::size_t written = 0;
    std::size_t i = begin;
    try {
        for (; i < end; ++i) {
            if ((i & 4095) == 0 && stop())
                break;
            const auto line = lines.line(i);
            if (line.size() < shortestLine)
                continue;
            const char* const lineEnd = line.data() + line.size();
            if (littleEndian && lineEnd + 8 <= textEnd &&
                readPlainSample(line.data(), lineEnd, scale, out[written])) {
                ++written;
                continue;
            }
            const SampleFault fault = readSample(line, scale, out[written]);
            if (fault != SampleFault::None) {
                outcome.fault = fault;
                outcome.failed = true;
                break;
            }
            ++written;
        }
    } catch (...) {
        outcome.error = std::current_exception();
        outcome.failed = true;
    }
    outcome.written = written;
    outcome.line = i;
    return outcome;
}

/// The lines [first, end) through the sample rule, split over threads by line ranges. Each
/// thread counts its samples, then writes them into its own part of the trace; the first
/// failing line in file order decides the error and keeps the points before it.
void readSamples(DisplayState& state, const WaveLoadState& load, const LineList::Impl& lines,
                 std::size_t first, std::size_t end)
{
    const std::size_t lineCount = end - first;
    const unsigned threads = static_cast<unsigned>(std::clamp<std::size_t>(
        lineCount / linesPerThread, 1, std::min(detail::usableCores(), maxThreads)));
    std::vector<std::size_t> bounds(threads + 1);
    for (unsigned t = 0; t < threads; ++t)
        bounds[t] = first + lineCount / threads * t;
    bounds[threads] = end;

    std::vector<std::size_t> offsets(threads + 1, 0);
    runOnThreads(threads, [&](unsigned t) {
        offsets[t + 1] = countSamples(lines, bounds[t], bounds[t + 1]);
    });
    for (unsigned t = 0; t < threads; ++t)
        offsets[t + 1] += offsets[t];

    Trace& trace = state.trace;
    if (trace.capacity() < offsets[threads]) {
        Trace().swap(trace); // free the old points before the new ones are allocated
        trace.reserve(offsets[threads]);
        detail::adviseHugePages(trace.data(), trace.capacity() * sizeof(TracePoint));
    }
    trace.resize(offsets[threads]);

    std::vector<ChunkOutcome> outcomes(threads);
    std::atomic<unsigned> firstFailed{threads};
    const SampleScale scale{state.TimeStep, static_cast<double>(load.Attenuation),
                            load.VertOffset};
    TracePoint* points = trace.data();
    runOnThreads(threads, [&](unsigned t) {
        const std::function<bool()> stop = [&firstFailed, t] {
            return firstFailed.load(std::memory_order_relaxed) < t;
        };
        outcomes[t] = readChunk(lines, bounds[t], bounds[t + 1], scale, points + offsets[t], stop);
        if (outcomes[t].failed) {
            unsigned seen = firstFailed.load();
            while (t < seen && !firstFailed.compare_exchange_weak(seen, t)) {
            }
        }
    });

    for (unsigned t = 0; t < threads; ++t) {
        const ChunkOutcome& outcome = outcomes[t];
        if (!outcome.failed)
            continue;
        trace.resize(offsets[t] + outcome.written);
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        throwSampleFault(outcome.fault, lines.line(outcome.line));
    }
}

void readLoadedLines(DisplayState& state, const LineList& lineList,
                     const std::filesystem::path& fileName, std::int32_t attenuation,
                     LoadScope& scope)
{
    const LineList::Impl& lines = LineListAccess::impl(lineList);
    if (lines.count <= 10) {
        state.channelText = texts::errnodata;
        return;
    }

    WaveLoadState load;
    load.Attenuation = attenuation;
    load.VertOffset = 0.0;
    state.horizontalLine = 0.0;
    state.referenceLine = 0.0;
    load.DataFound = false;
    ClearReadouts(state);
    state.TimeStep = 1.0;
    state.trace.clear();
    scope.beginTraceUpdate();

    std::size_t i = 0;
    for (; i < lines.count && !load.DataFound; ++i) {
        const auto line = lines.line(i);
        if (line.size() >= shortestLine)
            readHeadLine(state, load, line);
    }
    if (load.DataFound)
        readSamples(state, load, lines, i, lines.count);

    if (!load.DataFound) {
        state.channelText = texts::errnodata;
        return;
    }
    state.horizontalLine = load.VertOffset;
    state.savingEnabled = true;
    if (state.trace.empty())
        throw LoadError("List index (0) out of bounds");
    state.cursorTime = WriteNumber(state.trace.front().x);
    state.cursorVolt = WriteNumber(state.trace.front().y);
    if (state.copySwitch && !contains(fileName.filename().string(), copyNamePrefix))
        SaveWaveformCopy(state, lineList);
}

} // namespace

void ReadCSVFile(DisplayState& state, const std::filesystem::path& fileName,
                 std::int32_t attenuation, ViewOperations& view)
{
    state.copyPanelVisible = false;
    LoadScope scope(view);
    const LineList lines = LineList::ReadFile(fileName);
    readLoadedLines(state, lines, fileName, attenuation, scope);
}

void ReadCSVFile(DisplayState& state, const std::filesystem::path& fileName,
                 std::int32_t attenuation)
{
    ViewOperations noView;
    ReadCSVFile(state, fileName, attenuation, noView);
}

void SetLoadThreadLimit(unsigned limit)
{
    detail::setThreadLimit(limit);
}

void ReadCSVLines(DisplayState& state, const LineList& lines, const std::filesystem::path& fileName,
                  std::int32_t attenuation, ViewOperations& view)
{
    state.copyPanelVisible = false;
    LoadScope scope(view);
    readLoadedLines(state, lines, fileName, attenuation, scope);
}

} // namespace wavedata
