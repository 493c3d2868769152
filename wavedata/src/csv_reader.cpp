// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/csv_reader.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    double PeakValue = 0.0; ///< in the head; the sample threads keep their values to themselves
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
        state.intervalText =
            "Time interval=" + WriteNumber(state.TimeStep) + UnitText(load.CurUnit);
    }
    state.timeCaption = bracketed(texts::rstime, load.CurUnit);
    state.deltaCaption = bracketed(texts::rsdelta, load.CurUnit);
    state.timeAxisTitle = state.timeCaption;
    state.timeUnit = load.CurUnit;
}

void readHeadLine(DisplayState& state, WaveLoadState& load, std::string_view line)
{
    if (contains(line, "index")) {
        state.voltCaption = bracketed(texts::rsvolt, UnitFromText(line));
        state.voltAxisTitle = state.voltCaption;
        state.voltUnit = UnitFromText(line);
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

// Writes past the caches: the trace is far larger than they are and not read again soon, so
// this saves reading each line of memory in before it is overwritten.
void storePoint(TracePoint* point, double x, double y)
{
#if defined(__SSE2__)
    _mm_stream_pd(reinterpret_cast<double*>(point), _mm_set_pd(y, x));
#else
    point->x = x;
    point->y = y;
#endif
}

bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The instrument's own shape, "123,-400.00", read eight bytes at a time from the line's
// start up to its line break. Each number has at most 7 digits before and after the point,
// so the digits and the power of ten are exact doubles and the one rounding of the division
// gives what the general reading gives. Anything else, a line without a break among them,
// is left to that reading. Needs 16 readable bytes after the line's break.
bool readPlainSample(const char* at, const SampleScale& scale, TracePoint* point)
{
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    static constexpr std::int64_t scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    const bool negativeIndex = *at == '-';
    at += negativeIndex;
    std::uint64_t word = load8(at);
    std::uint64_t others = nonDigits(word);
    const int indexDigits = others == 0 ? 0 : digitRun(others);
    if (indexDigits == 0 || at[indexDigits] != ',')
        return false;
    const auto index = static_cast<std::int32_t>(leadingDigits(word, indexDigits));
    at += indexDigits + 1;

    const bool negativeValue = *at == '-';
    at += negativeValue;
    word = load8(at);
    others = nonDigits(word);
    const int integerDigits = others == 0 ? 0 : digitRun(others);
    if (integerDigits == 0)
        return false;
    auto mantissa = static_cast<std::int64_t>(leadingDigits(word, integerDigits));
    at += integerDigits;
    int fractionDigits = 0;
    if (*at == '.') {
        ++at;
        word = load8(at);
        others = nonDigits(word);
        if (others == 0)
            return false;
        fractionDigits = digitRun(others);
        if (fractionDigits > 0)
            mantissa = mantissa * scales[fractionDigits] +
                       static_cast<std::int64_t>(leadingDigits(word, fractionDigits));
        at += fractionDigits;
    }
    if (!isLineBreak(*at))
        return false;
    // The sign goes in as a bit: the signs of the values follow no pattern a branch could
    // predict. Flipping the bit is negation, so "-0.00" stays -0.
    const double value = std::bit_cast<double>(
        std::bit_cast<std::uint64_t>(static_cast<double>(mantissa) / powersOfTen[fractionDigits]) ^
        (std::uint64_t{negativeValue} << 63));
    storePoint(point, (negativeIndex ? -index : index) * scale.timeStep,
               scale.attenuation * (value + scale.vertOffset));
    return true;
}

#if defined(__SSE2__)
// The bits of the 16 bytes `bytes` that equal `c`.
std::uint32_t bytesEqual(__m128i bytes, char c)
{
    return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}

// The same reading for lines whose break lies within their first 16 bytes, which the
// instrument's lines do. All their bytes are classified at once, so the comma, the point and
// the break are found side by side rather than one after the other; the digits and the limits
// on their counts are those of readPlainSample, and so is the result. Whatever this leaves is
// left to readPlainSample. Needs 16 readable bytes after the line's break.
bool readShortSample(const char* at, const SampleScale& scale, TracePoint* point)
{
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    static constexpr std::int64_t scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    constexpr int mostDigits = 7;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i isDigit = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                          _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
    const std::uint32_t others = ~static_cast<std::uint32_t>(_mm_movemask_epi8(isDigit)) & 0xFFFF;
    const std::uint32_t minus = bytesEqual(bytes, '-');
    constexpr std::uint32_t none = 1U << 16;
    const int end = std::countr_zero(bytesEqual(bytes, '\r') | bytesEqual(bytes, '\n') | none);
    const int comma = std::countr_zero(bytesEqual(bytes, ',') | none);
    const int dot = std::countr_zero(bytesEqual(bytes, '.') | none);
    if (end == 16 || comma >= end)
        return false;
    const int indexStart = static_cast<int>(minus & 1);
    const int negativeValue = static_cast<int>((minus >> (comma + 1)) & 1);
    const int integerStart = comma + 1 + negativeValue;
    const bool decimalPoint = dot > comma && dot < end;
    const int integerEnd = decimalPoint ? dot : end;
    // Between the sign and the break only digits, but for the comma and the point.
    const std::uint32_t allowed = std::uint32_t{1} << comma |
                                  std::uint32_t{decimalPoint} << (decimalPoint ? dot : 0) |
                                  (minus & (1U | 1U << (comma + 1)));
    const std::uint32_t inLine = (std::uint32_t{1} << end) - 1;
    const int indexDigits = comma - indexStart;
    const int integerDigits = integerEnd - integerStart;
    const int fractionDigits = decimalPoint ? end - dot - 1 : 0;
    if ((others & inLine & ~allowed) != 0 || indexDigits == 0 || indexDigits > mostDigits ||
        integerDigits <= 0 || integerDigits > mostDigits || fractionDigits > mostDigits)
        return false;

    const auto index =
        static_cast<std::int32_t>(leadingDigits(load8(at + indexStart), indexDigits));
    auto mantissa =
        static_cast<std::int64_t>(leadingDigits(load8(at + integerStart), integerDigits));
    if (fractionDigits > 0)
        mantissa = mantissa * scales[fractionDigits] +
                   static_cast<std::int64_t>(leadingDigits(load8(at + dot + 1), fractionDigits));
    const double value = std::bit_cast<double>(
        std::bit_cast<std::uint64_t>(static_cast<double>(mantissa) / powersOfTen[fractionDigits]) ^
        (static_cast<std::uint64_t>(negativeValue) << 63));
    storePoint(point, (indexStart != 0 ? -index : index) * scale.timeStep,
               scale.attenuation * (value + scale.vertOffset));
    return true;
}
#else
bool readShortSample(const char*, const SampleScale&, TracePoint*)
{
    return false;
}
#endif

SampleFault readSample(std::string_view line, const SampleScale& scale, TracePoint* point)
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
    point->x = index * scale.timeStep;
    point->y = scale.attenuation * (value + scale.vertOffset);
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

template <class Work> void runOnThreads(unsigned threads, Work&& work)
{
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(std::ref(work), t);
    work(0u);
}

/// Lines [begin, end) of one segment of the line index: one thread's share of the samples.
struct Chunk
{
    const LineSegment* segment;
    std::size_t begin;
    std::size_t end;
    std::size_t endStart; ///< where the line after the chunk starts
};

// Calls line(begin, next) with the offsets of each line of the chunk and its successor.
template <class Line> void forEachLine(const Chunk& chunk, std::size_t from, Line&& line)
{
    const LineSegment& segment = *chunk.segment;
    const std::uint32_t* starts = segment.starts.data() - segment.firstLine;
    const std::size_t last = chunk.end - 1;
    for (std::size_t i = from; i < last; ++i)
        if (!line(i, segment.base + starts[i], segment.base + starts[i + 1]))
            return;
    if (from <= last)
        line(last, segment.base + starts[last], chunk.endStart);
}

// Lines of 3 bytes or more in the chunk. The index alone decides for all but the shortest.
std::size_t countSamples(const LineList::Impl& lines, const Chunk& chunk)
{
    std::size_t count = 0;
    forEachLine(chunk, chunk.begin, [&](std::size_t, std::size_t begin, std::size_t next) {
        // 5 bytes with the line break are 3 bytes or more without it.
        if (next - begin >= shortestLine + 2 || lines.slice(begin, next).size() >= shortestLine)
            ++count;
        return true;
    });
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

// The sample rule on the chunk's lines into `out`. Gives up early, without failing, when
// `stop` says that a line before the chunk has failed.
template <class Stop>
ChunkOutcome readChunk(const LineList::Impl& lines, const Chunk& chunk, const SampleScale& scale,
                       TracePoint* out, Stop&& stop)
{
    ChunkOutcome outcome;
    const char* const text = lines.text();
    // The fast reading looks up to 16 bytes past a line's break, which ends before `next`.
    const std::size_t fastEnd = lines.textSize() > 16 ? lines.textSize() - 16 : 0;
    constexpr bool littleEndian = std::endian::native == std::endian::little;
    std::size_t written = 0;
    try {
        forEachLine(chunk, chunk.begin, [&](std::size_t i, std::size_t begin, std::size_t next) {
            if ((i & 4095) == 0 && stop())
                return false;
            if (littleEndian && next <= fastEnd &&
                (readShortSample(text + begin, scale, out + written) ||
                 readPlainSample(text + begin, scale, out + written))) {
                ++written;
                return true;
            }
            const auto line = lines.slice(begin, next);
            if (line.size() < shortestLine)
                return true;
            const SampleFault fault = readSample(line, scale, out + written);
            if (fault != SampleFault::None) {
                outcome.fault = fault;
                outcome.failed = true;
                outcome.line = i;
                return false;
            }
            ++written;
            return true;
        });
    } catch (...) {
        outcome.error = std::current_exception();
        outcome.failed = true;
    }
#if defined(__SSE2__)
    _mm_sfence(); // the streamed points are in memory before the thread reports them
#endif
    outcome.written = written;
    return outcome;
}

/// The lines [first, end) through the sample rule, one thread for each segment of the line
/// index. Each counts its samples, then writes them into its own part of the trace; the
/// first failing line in file order decides the error and keeps the points before it.
void readSamples(DisplayState& state, const WaveLoadState& load, const LineList::Impl& lines,
                 std::size_t first, std::size_t end)
{
    std::vector<Chunk> chunks;
    for (std::size_t k = 0; k < lines.segments.size(); ++k) {
        const LineSegment& segment = lines.segments[k];
        const std::size_t segmentEnd = std::min(end, segment.firstLine + segment.starts.size());
        const std::size_t begin = std::max(first, segment.firstLine);
        if (begin < segmentEnd)
            chunks.push_back({&segment, begin, segmentEnd, lines.start(segmentEnd)});
    }
    if (chunks.empty())
        return;
    const auto threads =
        static_cast<unsigned>(std::min<std::size_t>(chunks.size(), detail::usableCores()));
    auto eachChunk = [&](auto&& work) {
        runOnThreads(threads, [&](unsigned t) {
            for (std::size_t c = t; c < chunks.size(); c += threads)
                work(c);
        });
    };

    std::vector<std::size_t> offsets(chunks.size() + 1, 0);
    eachChunk([&](std::size_t c) { offsets[c + 1] = countSamples(lines, chunks[c]); });
    for (std::size_t c = 0; c < chunks.size(); ++c)
        offsets[c + 1] += offsets[c];

    Trace& trace = state.trace;
    const std::size_t needed = offsets.back();
    if (trace.capacity() < needed || trace.capacity() / 2 > needed) {
        Trace().swap(trace); // free the old points before the new ones are allocated
        trace.reserve(needed);
        detail::adviseHugePages(trace.data(), trace.capacity() * sizeof(TracePoint));
    }
    trace.resize(needed);

    std::vector<ChunkOutcome> outcomes(chunks.size());
    std::atomic<std::size_t> firstFailed{chunks.size()};
    const SampleScale scale{state.TimeStep, static_cast<double>(load.Attenuation), load.VertOffset};
    TracePoint* points = trace.data();
    eachChunk([&](std::size_t c) {
        auto earlierFailed = [&firstFailed, c] {
            return firstFailed.load(std::memory_order_relaxed) < c;
        };
        outcomes[c] = readChunk(lines, chunks[c], scale, points + offsets[c], earlierFailed);
        if (outcomes[c].failed) {
            std::size_t seen = firstFailed.load();
            while (c < seen && !firstFailed.compare_exchange_weak(seen, c)) {
            }
        }
    });

    for (std::size_t c = 0; c < chunks.size(); ++c) {
        const ChunkOutcome& outcome = outcomes[c];
        if (!outcome.failed)
            continue;
        trace.resize(offsets[c] + outcome.written);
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
    state.timeUnit = unitSamples;
    state.voltUnit = unitUnknown;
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
