// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/csv_reader.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "simd.h"

#include "copy_writer.h"
#include "line_index.h"
#include "numbers.h"
#include "platform.h"
#include "stream_reader.h"
#include "wavedata/load_error.h"
#include "wavedata/units.h"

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
        if (m_zoom)
            m_view.zoomFullExtent();
        m_view.resumeRedraw();
    }

    /// A cancelled load leaves the view as it was.
    void skipZoom() { m_zoom = false; }

    void beginTraceUpdate()
    {
        m_view.beginTraceUpdate();
        m_traceUpdate = true;
    }

private:
    ViewOperations& m_view;
    bool m_traceUpdate = false;
    bool m_zoom = true;
};

constexpr std::size_t shortestLine = 3;

bool contains(std::string_view text, std::string_view what)
{
    return text.find(what) != std::string_view::npos;
}

std::string_view field1(std::string_view line)
{
    const auto comma = line.find(',');
    if (comma == std::string_view::npos)
        throw LoadError(LoadFailure::RangeCheck);
    const auto rest = line.substr(comma + 1);
    return rest.substr(0, rest.find(','));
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
    state.timeCaption = load.CurUnit;
    state.deltaCaption = load.CurUnit;
    state.timeAxisTitle = load.CurUnit;
    state.timeUnit = load.CurUnit;
}

void readHeadLine(DisplayState& state, WaveLoadState& load, std::string_view line)
{
    if (contains(line, "index")) {
        state.voltCaption = UnitFromText(line);
        state.voltAxisTitle = state.voltCaption;
        state.voltUnit = UnitFromText(line);
        load.DataFound = true;
    } else if (contains(line, "Channel")) {
        // Position greater than 10, counted from 1.
        constexpr std::size_t firstCounted = 10;
        const auto ch1 = line.find("CH1");
        const auto ch2 = line.find("CH2");
        if (ch1 != std::string_view::npos && ch1 >= firstCounted) {
            state.channel = {ChannelCode::One, {}};
            state.seriesColour = channel1Colour;
        } else if (ch2 != std::string_view::npos && ch2 >= firstCounted) {
            state.channel = {ChannelCode::Two, {}};
            state.seriesColour = channel2Colour;
        }
    } else if (contains(line, "Frequency")) {
        const auto value = field1(line);
        state.frequencyText = value;
        if (!contains(state.frequencyText, "?")) {
            std::string shown(value);
            if (const auto at = shown.find("F="); at != std::string::npos)
                shown.erase(at, 2);
            state.channel.frequency += std::string(9, ' ') + shown;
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

/// What the sample rule needs, fixed for the whole sample part. The time step is the trace's:
/// a point keeps its sample number, and x is that times the step.
struct SampleScale
{
    double attenuation;
    double vertOffset;
};

/// Where the sample rule puts a line's point.
struct SampleSlot
{
    std::int32_t* number;
    double* value;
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

// The value of the first `count` (0 to 8) digits of `word`, eight at a time.
std::uint64_t leadingDigits(std::uint64_t word, int count)
{
    if (count == 0)
        return 0;             // a shift by 64 would be undefined
    word <<= 8 * (8 - count); // the digits to the top, zeros in front of them
    word = ((word & 0x0F0F0F0F0F0F0F0FULL) * 2561) >> 8;
    word = ((word & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
    return ((word & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32;
}

int digitRun(std::uint64_t nonDigitBits)
{
    return std::countr_zero(nonDigitBits) >> 3;
}

void storePoint(SampleSlot slot, std::int32_t number, double value)
{
    *slot.number = number;
    *slot.value = value;
}

bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The instrument's own shape, "123,-400.00", read eight bytes at a time from the line's
// start up to its line break. The sample number has at most 9 digits and the value at most
// 7 before and after the point, so the digits and the power of ten are exact doubles and the
// one rounding of the division gives what the general reading gives. Anything else, a line without
// a break among them, is left to that reading (-1). Needs 32 readable bytes from the line's start.
// Gives the line's length without its break.
int readPlainSample(const char* const line, const SampleScale& scale, SampleSlot point)
{
    using detail::powersOfTen;
    const char* at = line;
    const bool negativeIndex = *at == '-';
    at += negativeIndex;
    std::uint64_t word = load8(at);
    std::uint64_t others = nonDigits(word);
    int indexDigits = 0;
    std::uint64_t indexValue = 0;
    if (others != 0) {
        indexDigits = digitRun(others);
        if (indexDigits == 0)
            return -1;
        indexValue = leadingDigits(word, indexDigits);
    } else {
        // Sample numbers from 10,000,000 on: eight digits, then up to one more. Nine digits
        // stay below 2^31, so the value is the general reading's.
        const std::uint64_t rest = load8(at + 8);
        const int more = digitRun(nonDigits(rest) | (std::uint64_t{1} << 63));
        if (more > 1)
            return -1;
        indexDigits = 8 + more;
        indexValue = leadingDigits(word, 8);
        if (more == 1)
            indexValue = indexValue * 10 + leadingDigits(rest, 1);
    }
    if (indexDigits == 0 || at[indexDigits] != ',')
        return -1;
    const auto index = static_cast<std::int32_t>(indexValue);
    at += indexDigits + 1;

    const bool negativeValue = *at == '-';
    at += negativeValue;
    word = load8(at);
    others = nonDigits(word);
    const int integerDigits = others == 0 ? 0 : digitRun(others);
    if (integerDigits == 0)
        return -1;
    auto mantissa = static_cast<std::int64_t>(leadingDigits(word, integerDigits));
    at += integerDigits;
    int fractionDigits = 0;
    if (*at == '.') {
        ++at;
        word = load8(at);
        others = nonDigits(word);
        if (others == 0)
            return -1;
        fractionDigits = digitRun(others);
        if (fractionDigits > 0)
            mantissa = mantissa * static_cast<std::int64_t>(powersOfTen[fractionDigits]) +
                       static_cast<std::int64_t>(leadingDigits(word, fractionDigits));
        at += fractionDigits;
    }
    if (!isLineBreak(*at))
        return -1;
    // The sign goes in as a bit: the signs of the values follow no pattern a branch could
    // predict. Flipping the bit is negation, so "-0.00" stays -0.
    const double value = std::bit_cast<double>(
        std::bit_cast<std::uint64_t>(static_cast<double>(mantissa) / powersOfTen[fractionDigits]) ^
        (std::uint64_t{negativeValue} << 63));
    storePoint(point, negativeIndex ? -index : index,
               scale.attenuation * (value + scale.vertOffset));
    return static_cast<int>(at - line);
}

#if WAVEDATA_SSE2
// The bits of the 16 bytes `bytes` that equal `c`.
std::uint32_t bytesEqual(__m128i bytes, char c)
{
    return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
}

// The same reading for lines whose break lies within their first 16 bytes, which the
// instrument's lines do. All their bytes are classified at once, so the comma, the point and
// the break are found side by side rather than one after the other; the digits and the limits
// on their counts are those of readPlainSample, and so is the result. Whatever this leaves is
// left to readPlainSample; the same needs and result.
int readShortSample(const char* at, const SampleScale& scale, SampleSlot point)
{
    using detail::powersOfTen;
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
        return -1;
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
        return -1;

    const auto index =
        static_cast<std::int32_t>(leadingDigits(load8(at + indexStart), indexDigits));
    auto mantissa =
        static_cast<std::int64_t>(leadingDigits(load8(at + integerStart), integerDigits));
    if (fractionDigits > 0)
        mantissa = mantissa * static_cast<std::int64_t>(powersOfTen[fractionDigits]) +
                   static_cast<std::int64_t>(leadingDigits(load8(at + dot + 1), fractionDigits));
    const double value = std::bit_cast<double>(
        std::bit_cast<std::uint64_t>(static_cast<double>(mantissa) / powersOfTen[fractionDigits]) ^
        (static_cast<std::uint64_t>(negativeValue) << 63));
    storePoint(point, indexStart != 0 ? -index : index,
               scale.attenuation * (value + scale.vertOffset));
    return end;
}
#else
int readShortSample(const char*, const SampleScale&, SampleSlot)
{
    return -1;
}
#endif

SampleFault readSample(std::string_view line, const SampleScale& scale, SampleSlot point)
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
    storePoint(point, index, scale.attenuation * (value + scale.vertOffset));
    return SampleFault::None;
}

[[noreturn]] void throwSampleFault(SampleFault fault, std::string_view line)
{
    const auto comma = line.find(',');
    switch (fault) {
    case SampleFault::Integer:
        throw LoadError::badToken(LoadFailure::InvalidInteger, line.substr(0, comma));
    case SampleFault::Float: {
        const auto rest = line.substr(comma + 1);
        throw LoadError::badToken(LoadFailure::InvalidFloat, rest.substr(0, rest.find(',')));
    }
    case SampleFault::RangeCheck:
    case SampleFault::None:
        break;
    }
    throw LoadError(LoadFailure::RangeCheck);
}

// The line break that ends the line at `at`: its first CR or LF, or `end`.
const char* findBreak(const char* at, const char* end)
{
#if WAVEDATA_SSE2
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - at >= 16; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const int found =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (found != 0)
            return at + std::countr_zero(static_cast<unsigned>(found));
    }
#endif
    while (at < end && !isLineBreak(*at))
        ++at;
    return at;
}

// Where the next line starts after the break at `at`: CR LF is one break.
const char* afterBreak(const char* at, const char* end)
{
    return *at == '\r' && at + 1 < end && at[1] == '\n' ? at + 2 : at + 1;
}

// Calls line(text) for each line of [at, end), which ends with a break or the input.
template <class Line> const char* forEachLine(const char* at, const char* end, Line&& line)
{
    while (at < end) {
        const char* const stop = findBreak(at, end);
        if (!line(std::string_view(at, static_cast<std::size_t>(stop - at))))
            return stop < end ? afterBreak(stop, end) : end;
        at = stop < end ? afterBreak(stop, end) : end;
    }
    return end;
}

/// How far one thread got with its share of the lines.
struct PieceOutcome
{
    std::size_t written = 0;
    bool countsUp = true; ///< the sample numbers written count up by one
    bool failed = false;
    SampleFault fault = SampleFault::None;
    std::string_view line; ///< the failing line
};

/// A thread's points of a piece: sample numbers and values.
struct PointBuffer
{
    Trace::Storage<std::int32_t> numbers;
    Trace::Storage<double> values;

    std::size_t size() const { return values.size(); }
    void resize(std::size_t points)
    {
        numbers.resize(points);
        values.resize(points);
    }
    std::size_t held() const
    {
        return numbers.capacity() * sizeof(std::int32_t) + values.capacity() * sizeof(double);
    }
    SampleSlot at(std::size_t k) { return {numbers.data() + k, values.data() + k}; }
    std::span<const std::int32_t> numbersOf(const PieceOutcome& outcome) const
    {
        return {numbers.data(), outcome.written};
    }
    std::span<const double> valuesOf(const PieceOutcome& outcome) const
    {
        return {values.data(), outcome.written};
    }
};

// The sample rule on the lines of [begin, end) of `text` (`size` bytes) into `out`. The line
// starts are found first, 64 bytes at a time, so that no line waits for the one before it
// to be read; `lines` is the thread's own storage for them. The fast readings only where 32
// bytes of the text follow the line's start.
PieceOutcome readPiece(const char* text, std::size_t size, std::size_t begin, std::size_t end,
                       LineSegment& lines, const SampleScale& scale, PointBuffer& out, bool fast)
{
    PieceOutcome outcome;
    lines.base = begin;
    lines.starts.clear();
    lines.starts.push_back(0);
    detail::appendLineStarts(text, size, begin, end, lines);
    if (lines.starts.back() != end - begin)
        lines.starts.push_back(static_cast<std::uint32_t>(end - begin));
    const std::uint32_t* starts = lines.starts.data();
    const std::size_t count = lines.starts.size() - 1;
    const char* const base = text + begin;
    const std::size_t fastEnd = size >= 32 ? size - 32 - begin : 0;
    constexpr bool littleEndian = std::endian::native == std::endian::little;
    std::size_t written = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t from = starts[i];
        const char* const at = base + from;
        if (littleEndian && fast && size >= 32 + begin && from <= fastEnd &&
            (readShortSample(at, scale, out.at(written)) >= 0 ||
             readPlainSample(at, scale, out.at(written)) >= 0)) {
            ++written;
            continue;
        }
        std::size_t length = starts[i + 1] - from;
        if (length > 0 && at[length - 1] == '\n')
            --length;
        if (length > 0 && at[length - 1] == '\r')
            --length;
        const std::string_view line(at, length);
        if (line.size() < shortestLine)
            continue;
        const SampleFault fault = readSample(line, scale, out.at(written));
        if (fault != SampleFault::None) {
            outcome.failed = true;
            outcome.fault = fault;
            outcome.line = line;
            break;
        }
        ++written;
    }
    outcome.written = written;
    // Found while the numbers are in the cache: numbers that count up by one need no storage.
    outcome.countsUp = CountsUpByOne(out.numbersOf(outcome));
    return outcome;
}

/// Bytes as if from a file: a real one, or bytes in memory for tests and the fuzz targets.
class Source
{
public:
    virtual ~Source() = default;
    /// Up to `room` bytes, 0 at the end.
    virtual std::size_t read(char* into, std::size_t room,
                             const std::function<void()>& waiting) = 0;
    /// Bytes expected in all; 0 when unknown.
    virtual std::uint64_t total() const = 0;
    /// Whether readAt() works: a regular file, or bytes in memory.
    virtual bool positional() const { return false; }
    /// Up to `size` bytes from `offset` on, fewer only at the end; any thread may call it.
    virtual std::size_t readAt(char*, std::size_t, std::uint64_t) const { return 0; }
};

class FileSource final : public Source
{
public:
    explicit FileSource(const std::filesystem::path& fileName) : m_file(fileName) {}
    std::size_t read(char* into, std::size_t room, const std::function<void()>& waiting) override
    {
        return m_file.read(into, room, waiting);
    }
    std::uint64_t total() const override { return m_file.regular() ? m_file.size() : 0; }
    bool positional() const override { return m_file.regular(); }
    std::size_t readAt(char* into, std::size_t size, std::uint64_t offset) const override
    {
        return m_file.readAt(into, size, offset);
    }

private:
    detail::InputFile m_file;
};

class MemorySource final : public Source
{
public:
    MemorySource(std::string_view bytes, std::uint64_t seed)
        : m_all(bytes), m_bytes(bytes), m_total(bytes.size())
    {
        // Seeding the engine costs more than a small load under the fuzzer's instrumentation.
        if (seed != 0)
            m_random.emplace(seed);
    }
    std::size_t read(char* into, std::size_t room, const std::function<void()>&) override
    {
        std::size_t size = std::min(room, m_bytes.size());
        if (m_random && size > 1)
            size = 1 + (*m_random)() % size;
        std::memcpy(into, m_bytes.data(), size);
        m_bytes.remove_prefix(size);
        return size;
    }
    std::uint64_t total() const override { return m_total; }
    bool positional() const override { return true; }
    std::size_t readAt(char* into, std::size_t size, std::uint64_t offset) const override
    {
        if (offset >= m_all.size())
            return 0;
        size = std::min<std::size_t>(size, m_all.size() - offset);
        std::memcpy(into, m_all.data() + offset, size);
        return size;
    }

private:
    std::string_view m_all;
    std::string_view m_bytes;
    std::uint64_t m_total;
    std::optional<std::mt19937_64> m_random; ///< only for reads in random pieces
};

/// A limit that the input went beyond; the load ends as if it could not be read.
struct LimitFailure
{
    FailureReason reason;
};

constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
/// What a pipe or device may give: about 1.2e8 of the instrument's lines. A file has its
/// size to check against the budget before anything is read; a stream has not, and one that
/// never ends would otherwise hold the budget for a minute before its message.
constexpr std::uint64_t mostFromStream = std::uint64_t{2} << 30;
/// A trace's point where the sample numbers do not count up: a number and a value.
constexpr std::uint64_t mostBytesPerPoint = sizeof(std::int32_t) + sizeof(double);

/// Reserved storage of the trace that points will fill, to be touched ahead of them by
/// threads that have nothing else to do, rather than by the one appending them.
struct TraceStorage
{
    double* values = nullptr;
    std::int32_t* numbers = nullptr;
    std::size_t points = 0;

    void touch() const
    {
        if (points == 0)
            return;
        detail::prefault(values, points * sizeof(double));
        if (numbers)
            detail::prefault(numbers, points * sizeof(std::int32_t));
    }
    /// Part k of n.
    TraceStorage part(std::size_t k, std::size_t n) const
    {
        const std::size_t first = points * k / n;
        const std::size_t last = points * (k + 1) / n;
        return {values + first, numbers ? numbers + first : nullptr, last - first};
    }
};

/// A thread's working memory for a piece of the file: its bytes, line starts and points.
struct Scratch
{
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    PointBuffer points;
    LineSegment lines;

    std::size_t held() const
    {
        return capacity + points.held() + lines.starts.capacity() * sizeof(std::uint32_t);
    }

    /// Room for `size` bytes, keeping the first `keep`.
    char* room(std::size_t size, std::size_t keep)
    {
        if (capacity < size) {
            const std::size_t grown = std::max(size, capacity * 2);
            auto bigger = std::make_unique_for_overwrite<char[]>(grown);
            if (keep > 0)
                std::memcpy(bigger.get(), bytes.get(), keep);
            bytes = std::move(bigger);
            capacity = grown;
        }
        return bytes.get();
    }
};

/// Scratch kept from one load for the next in the same process, so that repeated loads
/// (and a fuzzer's millions) do not map fresh memory each time. What a huge line grew is
/// given back to the system.
class ScratchPool
{
public:
    static ScratchPool& instance()
    {
        static ScratchPool pool;
        return pool;
    }

    std::unique_ptr<Scratch> take()
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                std::unique_ptr<Scratch> scratch = std::move(m_free.back());
                m_free.pop_back();
                return scratch;
            }
        }
        return std::make_unique<Scratch>();
    }

    void give(std::unique_ptr<Scratch> scratch)
    {
        constexpr std::size_t mostHeld = 8 * mebibyte;
        constexpr std::size_t mostKept = 16;
        if (!scratch || scratch->held() > mostHeld)
            return;
        const std::lock_guard lock(m_mutex);
        if (m_free.size() < mostKept)
            m_free.push_back(std::move(scratch));
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Scratch>> m_free;
};

/// A Scratch of the pool for as long as it lives.
class ScratchLease
{
public:
    ScratchLease() : m_scratch(ScratchPool::instance().take()) {}
    ScratchLease(ScratchLease&&) noexcept = default;
    ScratchLease& operator=(ScratchLease&&) noexcept = default;
    ~ScratchLease() { ScratchPool::instance().give(std::move(m_scratch)); }
    Scratch* operator->() const { return m_scratch.get(); }
    Scratch& operator*() const { return *m_scratch; }

private:
    std::unique_ptr<Scratch> m_scratch;
};

/// One load: reads the source a chunk at a time into `work`, a copy of the window's state
/// that the caller moves into place when the load finishes or fails as the rules say.
/// While a team of threads reads the samples of one chunk, this thread reads the next and
/// appends the points of the one before to the trace, in file order.
class Load
{
public:
    Load(DisplayState& work, Source& source, const std::filesystem::path& fileName,
         std::int32_t attenuation, LoadScope& scope, ViewOperations& view,
         const detail::ReadTuning& tuning, std::optional<TextEncoding> decoded)
        : m_work(work), m_source(source), m_fileName(fileName), m_scope(scope), m_view(view),
          m_tuning(tuning), m_decoded(decoded)
    {
        m_load.Attenuation = attenuation;
        const std::uint64_t budget =
            tuning.memoryBudget != 0 ? tuning.memoryBudget : detail::memoryBudget();
        m_maxSamples = std::max<std::uint64_t>(budget / mostBytesPerPoint, 1);
        m_maxLine = std::clamp<std::uint64_t>(budget / 4, 1, std::uint64_t{1} << 30);
        m_maxStream = std::min(budget, mostFromStream);
    }

    /// Whether the trace was cleared: from there on the load's trace replaces the old one.
    bool traceCleared() const { return m_traceCleared; }

    void run()
    {
        readAll();
        finish();
    }

private:
    /// The text of one chunk: complete lines, then the start of the line being cut.
    struct TextBuffer
    {
        ScratchLease scratch;
    };

    /// Samples being read by the team: one piece of the chunk for each thread.
    struct Job
    {
        bool active = false;
        unsigned pieces = 0;
        unsigned set = 0; ///< which of the two sets of point buffers
        std::vector<const char*> bounds;
        std::vector<PieceOutcome> outcomes;
    };

    LimitFailure lineTooLong() const
    {
        return LimitFailure{{FailureReason::Kind::LineTooLong, 0, m_maxLine / mebibyte}};
    }
    LimitFailure tooManySamples() const
    {
        return LimitFailure{{FailureReason::Kind::TooManySamples, 0, m_maxSamples}};
    }

    char* text() { return m_buffers[m_current].scratch->bytes.get(); }

    void checkProgress()
    {
        if (!m_view.progress(m_done, m_source.total()))
            throw LoadCancelled{};
    }

    void ensureRoom(std::size_t room)
    {
        Scratch& buffer = *m_buffers[m_current].scratch;
        if (buffer.capacity - m_used >= room)
            return;
        buffer.room(std::max(buffer.capacity * 2, m_used + room), m_used);
    }

    // Reads the next bytes and turns them into text after m_used; false at the end.
    bool readMore()
    {
        const std::function<void()> waiting = [this] { checkProgress(); };
        const std::size_t chunk = m_tuning.chunkBytes;
        if (!m_decoder) {
            ensureRoom(chunk);
            const std::size_t got = m_source.read(text() + m_used, chunk, waiting);
            m_done += got;
            m_used += got;
            if (got != 0 && m_used < TextDecoder::markBytes)
                return true;
            m_decoder.emplace();
            std::size_t skip = 0;
            if (m_decoded) {
                m_encoding = *m_decoded;
            } else {
                skip = m_decoder->decide(text(), m_used);
                m_encoding = m_decoder->encoding();
            }
            const std::size_t head = m_used;
            if (m_decoder->utf16()) {
                const std::string raw(text() + skip, head - skip);
                m_used = 0;
                ensureRoom(TextDecoder::textRoom(raw.size()));
                m_used = m_decoder->decodeUtf16(raw.data(), raw.size(), got == 0, text());
            } else if (skip > 0) {
                std::memmove(text(), text() + skip, head - skip);
                m_used = head - skip;
            }
            return got != 0;
        }
        std::size_t got = 0;
        if (m_decoder->utf16()) {
            char* const raw = m_raw->room(chunk, 0);
            got = m_source.read(raw, chunk, waiting);
            ensureRoom(TextDecoder::textRoom(got));
            m_used += m_decoder->decodeUtf16(raw, got, got == 0, text() + m_used);
        } else {
            ensureRoom(chunk);
            got = m_source.read(text() + m_used, chunk, waiting);
            m_used += got;
        }
        m_done += got;
        return got != 0;
    }

    void readAll()
    {
        bool more = true;
        std::size_t searched = 0; // bytes of the text known to hold no line break
        while (more) {
            more = readMore();
            if (m_source.total() == 0 && m_done > m_maxStream)
                throw LimitFailure{{FailureReason::Kind::StreamTooLong, 0, m_maxStream / mebibyte}};
            checkProgress();
            char* const bytes = text();
            // The complete lines: up to the last break, but a CR at the very end may yet be
            // half of a CR LF.
            std::size_t cut = m_used;
            if (more) {
                cut = 0;
                std::size_t at = m_used;
                if (at > 0 && bytes[at - 1] == '\r')
                    --at;
                for (; at > searched; --at)
                    if (isLineBreak(bytes[at - 1])) {
                        cut = at;
                        break;
                    }
                if (cut == 0) {
                    searched = m_used > 0 && bytes[m_used - 1] == '\r' ? m_used - 1 : m_used;
                    if (m_used > m_maxLine)
                        throw lineTooLong();
                    continue;
                }
            }
            if (!m_started) {
                // A file of 10 lines or fewer has no data: know that before any line counts.
                forEachLine(bytes + m_counted, bytes + cut, [&](std::string_view) {
                    ++m_lineCount;
                    return m_lineCount <= 10;
                });
                m_counted = cut;
                if (m_lineCount <= 10) {
                    if (more) {
                        searched = cut;
                        continue;
                    }
                    m_work.channel = {ChannelCode::NoData, {}};
                    m_work.waveformLoaded = false;
                    m_noData = true;
                    return;
                }
                start();
            }
            if (const auto from = process(bytes, bytes + cut)) {
                readSamplesAt(*from);
                return;
            }
            // The cut line goes to the front of the other buffer: the team may still be
            // reading samples from this one.
            const std::size_t carry = m_used - cut;
            m_current ^= 1;
            m_used = 0;
            ensureRoom(carry + m_tuning.chunkBytes);
            std::memcpy(text(), bytes + cut, carry);
            m_used = carry;
            searched = carry > 0 && text()[carry - 1] == '\r' ? carry - 1 : carry;
        }
        finishJob();
    }

    void start()
    {
        m_started = true;
        m_load.VertOffset = 0.0;
        m_work.horizontalLine = 0.0;
        m_work.referenceLine = 0.0;
        m_load.DataFound = false;
        ClearReadouts(m_work);
        m_work.TimeStep = 1.0;
        m_work.timeUnit = unitSamples;
        m_work.voltUnit = unitUnknown;
        m_work.trace = Trace::Numbered(1.0);
        m_traceCleared = true;
        m_scope.beginTraceUpdate();
        if (m_work.copySwitch && !contains(m_fileName.filename().string(), copyNamePrefix))
            m_copy.emplace(m_work, m_encoding);
    }

    // The lines of [begin, end) go to the copy, through the head rules until the index line
    // and through the sample rule after it.
    // The sample part may instead be read from the file by the team, each thread its own
    // pieces: then this gives where in the file it starts, and only the head goes to the copy.
    std::optional<std::uint64_t> process(const char* begin, const char* end)
    {
        const char* at = begin;
        if (!m_load.DataFound)
            at = forEachLine(at, end, [&](std::string_view line) {
                if (line.size() >= shortestLine)
                    readHeadLine(m_work, m_load, line);
                return !m_load.DataFound;
            });
        const bool byPieces = m_load.DataFound && m_source.positional() &&
                              !(m_decoder && m_decoder->utf16()) && reserveTrace();
        if (m_copy && m_copy->active())
            forEachLine(begin, byPieces ? at : end, [&](std::string_view line) {
                m_copy->addLine(line);
                return true;
            });
        if (byPieces)
            return m_done - (m_used - static_cast<std::size_t>(at - text()));
        if (m_load.DataFound && at < end)
            startJob(at, end);
        return std::nullopt;
    }

    // Room for the most points the file can give; whether it was had.
    bool reserveTrace()
    {
        const std::uint64_t bound = m_source.total() / 4 + 2;
        const std::uint64_t most = std::min(bound, m_maxSamples);
        if (!m_reserved) {
            m_reserved = true;
            // The head is read: its time step is the trace's.
            m_work.trace = Trace::Numbered(m_work.TimeStep);
            // Every sample line takes 4 bytes at least, so this holds all a file can give;
            // pages that stay unused cost address space only.
            try {
                if (m_source.total() != 0)
                    m_work.trace.reserve(static_cast<std::size_t>(most));
            } catch (const std::bad_alloc&) {
            }
            detail::adviseHugePages(m_work.trace.valuesStorage(),
                                    m_work.trace.capacity() * sizeof(double));
        }
        return m_source.total() != 0 && m_work.trace.capacity() >= most;
    }

    /// What one thread made of a piece of the sample part, for its turn at the trace.
    struct PieceRead
    {
        std::size_t begin = 0; ///< its lines in the thread's bytes
        std::size_t end = 0;
        bool endsFile = false; ///< the file ended early, or shrank, within it
        bool tooLong = false;  ///< a line from `end` on is longer than allowed
        PieceOutcome outcome;
        std::exception_ptr error;
    };

    static constexpr std::uint64_t stopBit = std::uint64_t{1} << 63;

    // The sample part [from, size at opening), in pieces that the threads take in turn: each
    // reads its piece into its own bytes and its points into its own buffer, then waits for
    // the pieces before it and appends its points to the trace. This thread is one of them,
    // and reports the progress between its pieces.
    void readSamplesAt(std::uint64_t from)
    {
        const std::uint64_t total = m_source.total();
        const std::uint64_t pieceBytes =
            std::clamp<std::uint64_t>(m_tuning.chunkBytes, 1, m_maxLine);
        m_pieceStarts.clear();
        std::optional<std::mt19937_64> random;
        if (m_tuning.pieceSeed != 0)
            random.emplace(m_tuning.pieceSeed);
        for (std::uint64_t at = from; at < total;) {
            m_pieceStarts.push_back(at);
            const std::uint64_t step = random ? 1 + (*random)() % pieceBytes : pieceBytes;
            at = std::min(total, at + step);
        }
        const std::size_t pieces = m_pieceStarts.size();
        m_pieceStarts.push_back(total);
        m_passBegin = from;
        m_scale = SampleScale{static_cast<double>(m_load.Attenuation), m_load.VertOffset};
        m_prefaulted = m_work.trace.size();

        const unsigned members =
            static_cast<unsigned>(std::clamp<std::size_t>(pieces, 1, detail::usableCores()));
        std::vector<ScratchLease> scratch(members);
        if (members > 1 && (!m_team || m_team->size() != members - 1))
            m_team.emplace(members - 1);
        std::exception_ptr callerError;
        if (members > 1)
            m_team->start([this, &scratch](unsigned slot) { takePieces(*scratch[slot], false); });
        try {
            takePieces(*scratch[members - 1], true);
        } catch (...) {
            stopPieces();
            callerError = std::current_exception();
        }
        if (members > 1)
            m_team->wait();
        if (callerError)
            std::rethrow_exception(callerError);
        if (m_pieceError)
            std::rethrow_exception(m_pieceError);
        if (m_pieceLimit)
            throw *m_pieceLimit;
        reportPieces();
        if (m_pieceFailed) {
            m_copy.reset();
            throwSampleFault(m_pieceFault, m_pieceLine);
        }
    }

    void stopPieces()
    {
        m_turn.fetch_or(stopBit);
        m_turn.notify_all();
    }

    // One progress report for each piece in the trace since the last.
    void reportPieces()
    {
        const std::uint64_t stitched = m_turn.load() & ~stopBit;
        for (; m_reported < stitched; ++m_reported) {
            m_done = m_pieceStarts[m_reported + 1];
            checkProgress();
        }
    }

    void takePieces(Scratch& mine, bool caller)
    {
        for (;;) {
            if (caller)
                reportPieces();
            if ((m_turn.load() & stopBit) != 0)
                return;
            const std::size_t k = m_nextPiece.fetch_add(1);
            if (k + 1 >= m_pieceStarts.size())
                return;
            const PieceRead piece = readPieceAt(k, mine);
            std::uint64_t turn = m_turn.load();
            while (turn != k && (turn & stopBit) == 0) {
                m_turn.wait(turn);
                turn = m_turn.load();
            }
            if (turn != k)
                return;
            TraceStorage ahead;
            bool more = false;
            try {
                more = appendPiece(piece, mine, ahead);
            } catch (...) {
                m_pieceError = std::current_exception();
            }
            if (more) {
                m_turn.fetch_add(1);
                m_turn.notify_all();
            } else {
                stopPieces();
            }
            ahead.touch();
            if (!more)
                return;
        }
    }

    // Reads piece `k`: the lines that start in it, the last one to its end.
    PieceRead readPieceAt(std::size_t k, Scratch& mine)
    {
        PieceRead piece;
        try {
            const std::uint64_t start = m_pieceStarts[k];
            const std::uint64_t stop = m_pieceStarts[k + 1];
            // The byte before tells whether a line starts at the piece's first.
            const std::uint64_t first = start > m_passBegin ? start - 1 : start;
            const auto own = static_cast<std::size_t>(stop - first);
            constexpr std::size_t slack = 64;
            char* bytes = mine.room(own + slack, 0);
            std::size_t have = m_source.readAt(bytes, own, first);
            std::size_t begin = 0;
            if (first < start) {
                const std::size_t ownEnd = std::min(have, own);
                const char* const at = findBreak(bytes, bytes + ownEnd);
                begin = at < bytes + ownEnd
                            ? static_cast<std::size_t>(afterBreak(at, bytes + have) - bytes)
                            : ownEnd;
            }
            std::size_t end = have;
            if (have < own) {
                piece.endsFile = true;
            } else if (begin < own) {
                // The last line that starts here ends after its break, wherever that is.
                std::size_t searched = own - 1;
                for (;;) {
                    const char* const at = findBreak(bytes + searched, bytes + have);
                    if (at < bytes + have && (*at == '\n' || at + 1 < bytes + have)) {
                        end = static_cast<std::size_t>(afterBreak(at, bytes + have) - bytes);
                        break;
                    }
                    if (at < bytes + have)
                        searched = static_cast<std::size_t>(at - bytes); // a CR at the end
                    else
                        searched = have;
                    if (have - own > m_maxLine) {
                        piece.tooLong = true;
                        std::size_t last = own - 1;
                        while (last > begin && !isLineBreak(bytes[last - 1]))
                            --last;
                        end = last;
                        break;
                    }
                    // What has been looked ahead, doubled: a short line costs one small read.
                    const std::size_t more = std::max<std::size_t>(have - own, 4096);
                    bytes = mine.room(have + more + slack, have);
                    const std::size_t got = m_source.readAt(bytes + have, more, first + have);
                    have += got;
                    if (got < more) {
                        end = have;
                        if (first + have < m_source.total())
                            piece.endsFile = true;
                        if (got == 0)
                            break;
                    }
                }
                end = std::min(end, have);
            } else {
                end = begin;
            }
            piece.begin = std::min(begin, end);
            piece.end = end;
            const std::size_t most = (piece.end - piece.begin) / 4 + 2;
            if (mine.points.size() < most)
                mine.points.resize(most);
            piece.outcome = readPiece(bytes, have, piece.begin, piece.end, mine.lines, m_scale,
                                      mine.points, m_tuning.fastPaths);
        } catch (...) {
            piece.error = std::current_exception();
        }
        return piece;
    }

    // In the piece's turn: its lines to the copy and its points to the trace; false when the
    // load ends with it. `ahead` gets part of the trace that later pieces will fill, for the
    // thread to touch after its turn.
    bool appendPiece(const PieceRead& piece, Scratch& mine, TraceStorage& ahead)
    {
        if (piece.error) {
            m_pieceError = piece.error;
            return false;
        }
        const char* const bytes = mine.bytes.get();
        if (m_copy && m_copy->active())
            forEachLine(bytes + piece.begin, bytes + piece.end, [&](std::string_view line) {
                m_copy->addLine(line);
                return true;
            });
        Trace& trace = m_work.trace;
        const std::size_t written = piece.outcome.written;
        if (trace.size() + written > m_maxSamples) {
            m_pieceLimit = tooManySamples();
            return false;
        }
        const std::size_t size = trace.size();
        if (m_prefaulted < size + written) {
            storageOf(std::max(m_prefaulted, size), size + written).touch();
            m_prefaulted = size + written;
        }
        const std::size_t target = std::min(trace.capacity(), size + written * 4 + 4096);
        if (target > m_prefaulted) {
            ahead = storageOf(m_prefaulted, target);
            m_prefaulted = target;
        }
        trace.append(mine.points.numbersOf(piece.outcome), mine.points.valuesOf(piece.outcome),
                     piece.outcome.countsUp);
        if (piece.outcome.failed) {
            m_pieceFailed = true;
            m_pieceFault = piece.outcome.fault;
            m_pieceLine = std::string(piece.outcome.line);
            return false;
        }
        if (piece.tooLong) {
            m_pieceLimit = lineTooLong();
            return false;
        }
        return !piece.endsFile;
    }

    // The trace's storage for points [first, last), within its capacity; taken by the
    // thread whose turn it is, since appending may move where the numbers are.
    TraceStorage storageOf(std::size_t first, std::size_t last)
    {
        Trace& trace = m_work.trace;
        last = std::min(last, trace.capacity());
        if (last <= first)
            return {};
        std::int32_t* const numbers = trace.numbersStorage();
        return {trace.valuesStorage() + first, numbers ? numbers + first : nullptr, last - first};
    }

    void startJob(const char* begin, const char* end)
    {
        reserveTrace();
        waitJob();
        Job previous = std::move(m_job);

        const std::size_t bytes = static_cast<std::size_t>(end - begin);
        const unsigned cores = detail::usableCores();
        const unsigned pieces = static_cast<unsigned>(
            std::clamp<std::size_t>(bytes / (std::size_t{256} << 10), 1, 4 * cores));
        if (pieces > 1 && !m_team) {
            // This thread is one of the readers of samples too, between its other work, so
            // that no more threads want to run than there are cores.
            m_team.emplace(cores - 1);
        }
        if (m_lineStarts.size() < cores)
            m_lineStarts.resize(cores);
        Job& job = m_job;
        job = Job{};
        job.pieces = pieces;
        job.set = previous.active ? previous.set ^ 1 : 0;
        job.bounds.assign(pieces + 1, end);
        job.bounds[0] = begin;
        for (unsigned k = 1; k < pieces; ++k) {
            const char* from = std::max(job.bounds[k - 1], begin + bytes / pieces * k);
            const char* stop = findBreak(from, end);
            job.bounds[k] = stop < end ? afterBreak(stop, end) : end;
        }
        job.outcomes.assign(pieces, PieceOutcome{});
        std::vector<PointBuffer>& points = m_points[job.set];
        if (points.size() < pieces)
            points.resize(pieces);
        for (unsigned k = 0; k < pieces; ++k) {
            const auto most = static_cast<std::size_t>(job.bounds[k + 1] - job.bounds[k]) / 4 + 2;
            if (points[k].size() < most)
                points[k].resize(most);
        }
        const SampleScale scale{static_cast<double>(m_load.Attenuation), m_load.VertOffset};
        const bool fast = m_tuning.fastPaths;
        const char* const text = this->text();
        const auto size = static_cast<std::size_t>(end - text);
        // The part of the trace that this job's points will take, as the chunks so far
        // suggest: the readers touch it first, side by side, rather than this thread alone
        // while it appends them.
        std::size_t pending = m_work.trace.size();
        for (unsigned k = 0; previous.active && k < previous.pieces; ++k)
            pending += previous.outcomes[k].written;
        const std::size_t expected = std::min(
            static_cast<std::size_t>(static_cast<double>(bytes) / m_bytesPerPoint * 1.05) + 64,
            m_work.trace.capacity() > pending ? m_work.trace.capacity() - pending : 0);
        const TraceStorage ahead = storageOf(pending, pending + expected);
        job.active = true;
        m_jobDone = false;
        m_nextJobPiece.store(0);
        // More pieces than threads, taken in turn, so that a thread kept from its core
        // holds up no other.
        m_readPieces = [this, &job, &points, scale, text, size, fast, ahead,
                        expected](unsigned slot) {
            for (unsigned piece; (piece = m_nextJobPiece.fetch_add(1)) < job.pieces;) {
                ahead.part(piece, job.pieces).touch();
                job.outcomes[piece] =
                    readPiece(text, size, static_cast<std::size_t>(job.bounds[piece] - text),
                              static_cast<std::size_t>(job.bounds[piece + 1] - text),
                              m_lineStarts[slot], scale, points[piece], fast);
            }
        };
        if (m_team && m_team->size() > 0)
            m_team->start(m_readPieces);
        if (previous.active)
            appendPoints(previous);
    }

    // Takes this thread's part in the job, then waits for the team to finish it.
    void waitJob()
    {
        if (!m_job.active || m_jobDone)
            return;
        m_readPieces(static_cast<unsigned>(m_lineStarts.size() - 1));
        if (m_team && m_team->size() > 0)
            m_team->wait();
        m_jobDone = true;
    }

    void finishJob()
    {
        if (!m_job.active)
            return;
        waitJob();
        Job last = std::move(m_job);
        m_job = Job{};
        appendPoints(last);
    }

    // The points of a finished job, in file order; its first failing line ends the load.
    void appendPoints(const Job& job)
    {
        Trace& trace = m_work.trace;
        for (unsigned k = 0; k < job.pieces; ++k) {
            const PieceOutcome& outcome = job.outcomes[k];
            if (trace.size() + outcome.written > m_maxSamples)
                throw tooManySamples();
            m_bytesSeen += static_cast<double>(job.bounds[k + 1] - job.bounds[k]);
            m_pointsSeen += static_cast<double>(outcome.written);
            m_bytesPerPoint = std::max(m_bytesSeen / std::max(m_pointsSeen, 1.0), 4.0);
            const PointBuffer& points = m_points[job.set][k];
            growTrace(trace.size() + outcome.written);
            trace.append(points.numbersOf(outcome), points.valuesOf(outcome), outcome.countsUp);
            if (outcome.failed) {
                m_copy.reset();
                throwSampleFault(outcome.fault, outcome.line);
            }
        }
    }

    // Room for `points` points where the trace grows as it is read: doubling, but never
    // beyond the budget's points, so that the last doubling cannot take twice the budget.
    void growTrace(std::size_t points)
    {
        Trace& trace = m_work.trace;
        if (points <= trace.capacity())
            return;
        const std::size_t most = static_cast<std::size_t>(m_maxSamples);
        trace.reserve(std::max(points, std::min(2 * trace.capacity(), most)));
    }

    void finish()
    {
        if (m_noData)
            return;
        if (!m_load.DataFound) {
            m_work.channel = {ChannelCode::NoData, {}};
            m_work.waveformLoaded = false;
            return;
        }
        m_work.horizontalLine = m_load.VertOffset;
        m_work.savingEnabled = true;
        if (m_work.trace.empty())
            throw LoadError(LoadFailure::NoSamples);
        m_work.cursorTime = WriteNumber(m_work.trace.front().x);
        m_work.cursorVolt = WriteNumber(m_work.trace.front().y);
        m_work.waveformLoaded = true;
        if (m_copy)
            m_copy->commit(std::chrono::system_clock::now());
    }

    DisplayState& m_work;
    Source& m_source;
    const std::filesystem::path& m_fileName;
    LoadScope& m_scope;
    ViewOperations& m_view;
    const detail::ReadTuning& m_tuning;
    std::optional<TextEncoding> m_decoded;
    WaveLoadState m_load;

    TextBuffer m_buffers[2];
    unsigned m_current = 0;
    std::size_t m_used = 0;
    ScratchLease m_raw; ///< UTF-16 bytes before decoding
    std::optional<TextDecoder> m_decoder;
    TextEncoding m_encoding = TextEncoding::Plain;
    std::uint64_t m_done = 0;

    bool m_started = false;
    bool m_noData = false;
    bool m_traceCleared = false;
    bool m_reserved = false;
    std::size_t m_counted = 0;
    std::size_t m_lineCount = 0;
    std::vector<PointBuffer> m_points[2];
    std::vector<LineSegment> m_lineStarts; ///< one for each thread of the team
    double m_bytesSeen = 0.0;
    double m_pointsSeen = 0.0;
    double m_bytesPerPoint = 4.0; ///< no sample line is shorter
    std::optional<detail::CopyWriter> m_copy;

    std::uint64_t m_maxSamples;
    std::uint64_t m_maxLine;
    std::uint64_t m_maxStream;

    // The sample part read by pieces.
    std::vector<std::uint64_t> m_pieceStarts; ///< file offsets, and the end
    std::uint64_t m_passBegin = 0;
    SampleScale m_scale{1.0, 0.0};
    std::atomic<std::size_t> m_nextPiece{0};
    std::atomic<std::uint64_t> m_turn{0}; ///< pieces in the trace, and stopBit
    std::uint64_t m_reported = 0;
    std::size_t m_prefaulted = 0; ///< the trace is touched up to here; in a turn only
    std::exception_ptr m_pieceError;
    std::optional<LimitFailure> m_pieceLimit;
    bool m_pieceFailed = false;
    SampleFault m_pieceFault = SampleFault::None;
    std::string m_pieceLine;

    Job m_job;
    std::atomic<unsigned> m_nextJobPiece{0};
    bool m_jobDone = false;
    std::function<void(unsigned)> m_readPieces; ///< the job's work for the thread in a slot
    // Last, so that it is gone, its work finished, before the buffers it reads.
    std::optional<detail::ThreadTeam> m_team;
};

// Everything of `state` but its trace, which may be large and which the load replaces anyway.
DisplayState copyWithoutTrace(DisplayState& state)
{
    Trace kept = std::move(state.trace);
    state.trace = Trace();
    struct Restore
    {
        DisplayState& state;
        Trace& kept;
        ~Restore() { state.trace = std::move(kept); }
    } restore{state, kept};
    return state;
}

void readWaveform(DisplayState& state, const std::function<std::unique_ptr<Source>()>& open,
                  const std::filesystem::path& fileName, std::int32_t attenuation,
                  ViewOperations& view, const detail::ReadTuning& tuning,
                  std::optional<TextEncoding> decoded)
{
    DisplayState work = copyWithoutTrace(state);
    work.copyPanelVisible = false;
    {
        LoadScope scope(view);
        std::optional<Load> load;
        // The rules' own outcomes, success or failure, go into the window's state; a failure
        // to read leaves it as a file that cannot be opened does; a cancel leaves it alone.
        auto commit = [&] {
            if (!load || !load->traceCleared())
                work.trace = std::move(state.trace);
            state = std::move(work);
        };
        auto unreadable = [&](FailureReason reason) {
            state.copyPanelVisible = false;
            return LoadError(LoadFailure::CannotOpen, fileName.string(), reason);
        };
        try {
            const std::unique_ptr<Source> source = open();
            load.emplace(work, *source, fileName, attenuation, scope, view, tuning, decoded);
            load->run();
            commit();
        } catch (const LoadCancelled&) {
            scope.skipZoom();
            throw;
        } catch (const detail::InputFailure& failure) {
            throw unreadable(failure.reason);
        } catch (const LimitFailure& failure) {
            state.copyPanelVisible = false;
            throw LoadError(LoadFailure::TooLarge, fileName.string(), failure.reason);
        } catch (const std::bad_alloc&) {
            throw unreadable({FailureReason::Kind::System, ENOMEM, 0});
        } catch (const LoadError&) {
            commit();
            throw;
        }
    }
}

} // namespace

namespace detail {

void ReadCSVFile(DisplayState& state, const std::filesystem::path& fileName,
                 std::int32_t attenuation, ViewOperations& view, const ReadTuning& tuning)
{
    readWaveform(
        state, [&] { return std::unique_ptr<Source>(std::make_unique<FileSource>(fileName)); },
        fileName, attenuation, view, tuning, std::nullopt);
}

void ReadCSVBytes(DisplayState& state, std::string_view bytes,
                  const std::filesystem::path& fileName, std::int32_t attenuation,
                  ViewOperations& view, const ReadTuning& tuning)
{
    readWaveform(
        state,
        [&] {
            return std::unique_ptr<Source>(std::make_unique<MemorySource>(bytes, tuning.pieceSeed));
        },
        fileName, attenuation, view, tuning, std::nullopt);
}

} // namespace detail

void ReadCSVFile(DisplayState& state, const std::filesystem::path& fileName,
                 std::int32_t attenuation, ViewOperations& view)
{
    detail::ReadCSVFile(state, fileName, attenuation, view, detail::ReadTuning{});
}

void ReadCSVFile(DisplayState& state, const std::filesystem::path& fileName,
                 std::int32_t attenuation)
{
    ViewOperations noView;
    ReadCSVFile(state, fileName, attenuation, noView);
}

void ReadCSVText(DisplayState& state, std::string_view text, std::int32_t attenuation)
{
    const bool copySwitch = std::exchange(state.copySwitch, false);
    struct Restore
    {
        DisplayState& state;
        bool copySwitch;
        ~Restore() { state.copySwitch = copySwitch; }
    } restore{state, copySwitch};
    ViewOperations noView;
    detail::ReadCSVBytes(state, text, {}, attenuation, noView, detail::ReadTuning{});
}

void SetLoadThreadLimit(unsigned limit)
{
    detail::setThreadLimit(limit);
}

} // namespace wavedata
