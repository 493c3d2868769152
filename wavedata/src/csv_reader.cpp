// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/csv_reader.h"

#include <algorithm>
#include <atomic>
#include <exception>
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

// The instrument's own shape, "123,-400.00": digits, a comma, a plain decimal of at most 15
// digits. Both the digits and the power of ten are exact doubles, so the one rounding of the
// division gives what the general reading gives. Anything else is left to that reading.
bool readPlainSample(std::string_view line, const SampleScale& scale, TracePoint& point)
{
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* at = line.data();
    const char* const end = at + line.size();
    auto digit = [](char c) { return static_cast<unsigned>(c - '0'); };

    const bool negativeIndex = at < end && *at == '-';
    at += negativeIndex;
    const char* const indexBegin = at;
    std::int32_t index = 0;
    while (at < end && digit(*at) < 10 && at - indexBegin < 9)
        index = index * 10 + static_cast<std::int32_t>(digit(*at++));
    if (at == indexBegin || at == end || *at != ',')
        return false;
    ++at;

    const bool negativeValue = at < end && *at == '-';
    at += negativeValue;
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    while (at < end && digit(*at) < 10) {
        mantissa = mantissa * 10 + digit(*at++);
        ++digits;
    }
    if (at < end && *at == '.') {
        ++at;
        while (at < end && digit(*at) < 10) {
            mantissa = mantissa * 10 + digit(*at++);
            ++digits;
            ++fraction;
        }
    }
    if (digits == 0 || digits > 15 || (at < end && *at != ','))
        return false;
    double value = static_cast<double>(mantissa) / powersOfTen[fraction];
    if (negativeValue)
        value = -value;
    point.x = (negativeIndex ? -index : index) * scale.timeStep;
    point.y = scale.attenuation * (value + scale.vertOffset);
    return true;
}

SampleFault readSample(std::string_view line, const SampleScale& scale, TracePoint& point)
{
    if (readPlainSample(line, scale, point))
        return SampleFault::None;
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

    std::vector<std::size_t> counts(threads, 0);
    runOnThreads(threads, [&](unsigned t) {
        std::size_t n = 0;
        for (std::size_t i = bounds[t]; i < bounds[t + 1]; ++i)
            if (lines.line(i).size() >= shortestLine)
                ++n;
        counts[t] = n;
    });
    std::vector<std::size_t> offsets(threads + 1, 0);
    for (unsigned t = 0; t < threads; ++t)
        offsets[t + 1] = offsets[t] + counts[t];

    Trace& trace = state.trace;
    if (trace.capacity() < offsets[threads])
        Trace().swap(trace); // free the old points before the new ones are allocated
    trace.resize(offsets[threads]);

    struct Outcome
    {
        std::size_t written = 0;
        bool failed = false;
        std::size_t line = 0;
        SampleFault fault = SampleFault::None;
        std::exception_ptr error;
    };
    std::vector<Outcome> outcomes(threads);
    std::atomic<unsigned> firstFailed{threads};
    const SampleScale scale{state.TimeStep, static_cast<double>(load.Attenuation),
                            load.VertOffset};
    TracePoint* points = trace.data();

    runOnThreads(threads, [&](unsigned t) {
        Outcome& outcome = outcomes[t];
        TracePoint* out = points + offsets[t];
        std::size_t i = bounds[t];
        try {
            for (; i < bounds[t + 1]; ++i) {
                // A failure earlier in the file makes the rest of this chunk moot.
                if ((i & 4095) == 0 && firstFailed.load(std::memory_order_relaxed) < t)
                    return;
                const auto line = lines.line(i);
                if (line.size() < shortestLine)
                    continue;
                const SampleFault fault = readSample(line, scale, out[outcome.written]);
                if (fault != SampleFault::None) {
                    outcome.fault = fault;
                    break;
                }
                ++outcome.written;
            }
        } catch (...) {
            outcome.error = std::current_exception();
        }
        if (outcome.fault != SampleFault::None || outcome.error) {
            outcome.failed = true;
            outcome.line = i;
            unsigned seen = firstFailed.load();
            while (t < seen && !firstFailed.compare_exchange_weak(seen, t)) {
            }
        }
    });

    for (unsigned t = 0; t < threads; ++t) {
        const Outcome& outcome = outcomes[t];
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
