// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/measure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "crossings.h"
#include "simd.h"
#include "wavedata/sample_export.h"

namespace wavedata {

namespace {

constexpr double largest = std::numeric_limits<double>::max();
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr std::size_t histogramClasses = 4096;
constexpr std::size_t groupSize = MinMaxPyramid::groupSize;

bool finite(double y)
{
    return std::abs(y) <= largest; // false for NaN and ±inf
}

double firstFinite(TraceView points)
{
    for (const double y : points.ys())
        if (finite(y))
            return y;
    return 0.0;
}

bool finiteValue(const std::optional<double>& v)
{
    return !v || finite(*v);
}

// What overflowed, or came from what overflowed, is no value.
void forgetNonFinite(Measurements& m)
{
    for (const MeasuredField& field : measuredFields)
        if (!finiteValue(m.*field.value))
            (m.*field.value).reset();
    for (std::optional<double>* v : {&m.periods.minimum, &m.periods.maximum, &m.periods.stdDev})
        if (!finiteValue(*v))
            v->reset();
}

// `sum` and `squares` are of y - origin over the `count` finite samples of `samples`.
void setLevels(Measurements& m, double count, double sum, double squares, double origin, double lo,
               double hi)
{
    m.nonFinite = static_cast<double>(m.samples) - count;
    if (*m.nonFinite > 0.0 || !(count > 0.0) || !(lo <= hi))
        return;
    const double shift = sum / count;
    // Checked before the clamp, which would make 0 of NaN (inf - inf).
    const double variance = squares / count - shift * shift;
    const double mean = origin + shift;
    m.minimum = lo;
    m.maximum = hi;
    m.peakToPeak = hi - lo;
    m.mean = mean;
    if (finite(variance)) {
        const double spread = std::max(0.0, variance);
        m.acRms = std::sqrt(spread);
        m.rms = std::sqrt(mean * mean + spread);
    }
    forgetNonFinite(m);
}

struct Crossing
{
    double x;
    std::size_t before; // the last sample on the old side of the mid level
    std::size_t after;  // the first one past it
    bool rising;
};

// Where the line from sample a to sample b passes `level`.
double crossingAt(TraceView p, std::size_t a, std::size_t b, double level)
{
    const double dy = p[b].y - p[a].y;
    if (dy == 0.0)
        return p[a].x;
    return p[a].x + (level - p[a].y) / dy * (p[b].x - p[a].x);
}

// The extremes of the finite samples of each group of the record's pyramid, so that the
// searches for the edges' levels step over whole groups that cannot hold them.
struct GroupExtremes
{
    std::span<const MinMaxPyramid::Span> groups;
    // No sample is infinite (NaN allowed): then a group that the extremes rule out holds no
    // sample a search could stop at, wherever in it the search is; an infinite one, left out
    // of the extremes, stops a search that reads it.
    bool noInfinity = false;
    // Every sample is a finite number: the histogram then needs no slot for the others.
    bool allFinite = false;

    explicit GroupExtremes(const MinMaxPyramid& pyramid)
        : groups(pyramid.yGroups()), noInfinity(pyramid.noInfinity()),
          allFinite(pyramid.allFinite())
    {
    }
    std::size_t size() const { return groups.size(); }

    // No sample of `group` at or above `level` (`above`), or at or below it.
    bool rulesOut(std::size_t group, double level, bool above) const
    {
        return above ? groups[group].hi < level : groups[group].lo > level;
    }
};

// The first finite sample after j, or j itself if there is none up to `limit`.
std::size_t finiteAfter(TraceView p, std::size_t j, std::size_t limit)
{
    for (std::size_t k = j + 1; k <= limit; ++k)
        if (finite(p[k].y))
            return k;
    return j;
}

std::size_t finiteBefore(TraceView p, std::size_t j, std::size_t limit)
{
    for (std::size_t k = j; k-- > limit;)
        if (finite(p[k].y))
            return k;
    return j;
}

// From `from` down to `lowest`, the first sample at or below `level` (at or above, `above`).
// Groups that the extremes rule out are stepped over: whole ones always, and where the record
// has no infinite sample also the one the search starts in, which saves reading the samples
// from the crossing to the group's start (long out of the cache when the edges are timed).
std::optional<std::size_t> searchBack(TraceView p, const GroupExtremes& g, std::size_t from,
                                      std::size_t lowest, double level, bool above)
{
    std::size_t j = from + 1; // the next sample to read is j - 1
    while (j > lowest) {
        const std::size_t group = (j - 1) / groupSize;
        const std::size_t start = group * groupSize;
        const bool whole = j == start + groupSize && start >= lowest;
        if ((whole || g.noInfinity) && g.rulesOut(group, level, above)) {
            j = start;
            continue;
        }
        for (const std::size_t stop = std::max(start, lowest); j > stop; --j) {
            const double y = p[j - 1].y;
            if (above ? y >= level : y <= level)
                return j - 1;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> searchForward(TraceView p, const GroupExtremes& g, std::size_t from,
                                         std::size_t highest, double level, bool above)
{
    std::size_t j = from;
    while (j <= highest) {
        const std::size_t group = j / groupSize;
        const std::size_t end = (group + 1) * groupSize;
        const bool whole = j == group * groupSize && end - 1 <= highest;
        if ((whole || g.noInfinity) && group < g.size() && g.rulesOut(group, level, above)) {
            j = end;
            continue;
        }
        for (const std::size_t stop = std::min(end, highest + 1); j < stop; ++j) {
            const double y = p[j].y;
            if (above ? y >= level : y <= level)
                return j;
        }
    }
    return std::nullopt;
}

// The 10 %-90 % time of the edge at `c`, when it reaches both levels between the samples
// `lowest` and `highest` (its neighbouring crossings).
std::optional<double> edgeDuration(TraceView p, const GroupExtremes& groups, const Crossing& c,
                                   std::size_t lowest, std::size_t highest, double level10,
                                   double level90)
{
    const bool rising = c.rising;
    // Backwards to the level the edge starts from, forwards to the one it ends at.
    const double startLevel = rising ? level10 : level90;
    const double endLevel = rising ? level90 : level10;
    const auto start = searchBack(p, groups, c.before, lowest, startLevel, !rising);
    if (!start)
        return std::nullopt;
    const auto end = searchForward(p, groups, c.after, highest, endLevel, rising);
    if (!end)
        return std::nullopt;
    const double t0 = crossingAt(p, *start, finiteAfter(p, *start, c.after), startLevel);
    const double t1 = crossingAt(p, finiteBefore(p, *end, c.before), *end, endLevel);
    return t1 - t0;
}

// Asks the memory for what edgeDuration will read of the edge at `c`: the first group each
// way from its crossing that the extremes do not rule out (and the samples from the crossing
// to the end of its group, where the search reads those). The edges are timed after the
// whole record has been read, so without this each would wait on the memory several times,
// one edge after the other. Inlined: as a function of its own the compiler takes it for one
// without effects, since prefetches change nothing it can see, and drops its calls.
[[gnu::always_inline]] inline void prefetchEdge(TraceView p, const GroupExtremes& g,
                                                const Crossing& c, std::size_t lowest,
                                                std::size_t highest, double level10, double level90)
{
    const auto fetch = [&](std::size_t first, std::size_t last) { // samples [first, last]
        const char* from = reinterpret_cast<const char*>(p.ys().data() + first);
        const char* to = reinterpret_cast<const char*>(p.ys().data() + last);
        for (const char* at = from; at < to; at += 64)
            __builtin_prefetch(at);
        __builtin_prefetch(to);
    };
    const double startLevel = c.rising ? level10 : level90;
    const double endLevel = c.rising ? level90 : level10;
    std::size_t group = c.before / groupSize;
    if (!g.noInfinity) {
        fetch(std::max(group * groupSize, lowest), c.before);
        --group; // whole groups from here on
    }
    for (; group + 1 > 0 && group * groupSize >= lowest; --group) {
        if (!g.rulesOut(group, startLevel, !c.rising)) {
            fetch(group * groupSize, std::min(group * groupSize + groupSize - 1, c.before));
            break;
        }
    }
    group = c.after / groupSize;
    if (!g.noInfinity) {
        fetch(c.after, std::min(group * groupSize + groupSize - 1, highest));
        ++group;
    }
    for (; group < g.size() && group * groupSize <= highest; ++group) {
        if (!g.rulesOut(group, endLevel, c.rising)) {
            fetch(std::max(group * groupSize, c.after),
                  std::min(group * groupSize + groupSize - 1, highest));
            break;
        }
    }
}

// The mean over the complete edges of one direction, added in order.
struct EdgeSums
{
    double total = 0.0;
    std::size_t edges = 0;
    void add(std::optional<double> duration)
    {
        if (!duration)
            return;
        total += *duration;
        ++edges;
    }
    std::optional<double> mean() const
    {
        if (edges == 0)
            return std::nullopt;
        return total / static_cast<double>(edges);
    }
};

} // namespace

namespace {

// Class counts over [lo, hi], in prefix form, and a value of each class's samples: the state
// levels are the mean of a window of classes, exact for the instrument's stepped values, of
// which a class holds at most one (a class is a 4096th of the range, finer than 8-bit steps).
struct Histogram
{
    std::vector<std::uint64_t> count = std::vector<std::uint64_t>(histogramClasses + 1);
    std::vector<double> sum = std::vector<double>(histogramClasses + 1);
    double lo = 0.0;
    double width = 1.0;

    std::uint64_t samples(std::size_t first, std::size_t last) const
    {
        return count[last] - count[first];
    }
    double mean(std::size_t first, std::size_t last) const
    {
        return (sum[last] - sum[first]) / static_cast<double>(samples(first, last));
    }
    // The first class whose centre is at or above `y`, within [1, classes - 1].
    std::size_t split(double y) const
    {
        const double c = std::ceil((y - lo) / width - 0.5);
        return static_cast<std::size_t>(
            std::clamp(std::isfinite(c) ? c : 1.0, 1.0, double(histogramClasses - 1)));
    }
};

// Counts samples into the classes of [lo, hi], in as many calls as the caller likes (the
// level pass hands over each group while it is in the cache); the same samples in one call or
// many give the same histogram.
class HistogramCounter
{
public:
    HistogramCounter(double lo, double hi)
        : m_lanes(4 * histogramClasses + 1), m_values(4 * histogramClasses + 1), m_lo(lo), m_hi(hi),
          m_scale(static_cast<double>(histogramClasses) / (hi - lo))
    {
    }

    // Every call but the last starts at a multiple of four samples from the first call's.
    void add(TraceView p, bool allFinite)
    {
        std::size_t i = 0;
#if WAVEDATA_SSE2
        const __m128d loV = _mm_set1_pd(m_lo);
        const __m128d scaleV = _mm_set1_pd(m_scale);
        const __m128d topV = _mm_set1_pd(topClass);
        const __m128d zeroV = _mm_setzero_pd();
        const __m128i laneOffsets =
            _mm_setr_epi32(0, histogramClasses, 2 * histogramClasses, 3 * histogramClasses);
        const auto classOf = [&](__m128d y) {
            return _mm_cvttpd_epi32(
                _mm_min_pd(_mm_max_pd(_mm_mul_pd(_mm_sub_pd(y, loV), scaleV), zeroV), topV));
        };
        const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
        const __m128d largestV = _mm_set1_pd(largest);
        for (; i + 4 <= p.size(); i += 4) {
            const double* at = p.ys().data() + i;
            const __m128d y01 = _mm_loadu_pd(at);
            const __m128d y23 = _mm_loadu_pd(at + 2);
            const __m128i at4 =
                _mm_add_epi32(_mm_unpacklo_epi64(classOf(y01), classOf(y23)), laneOffsets);
            alignas(16) std::uint32_t slots[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(slots), at4);
            if (!allFinite) {
                // What is no number goes to its own slot; max and min made its class 0.
                const int ok = _mm_movemask_pd(_mm_cmple_pd(_mm_and_pd(y01, absMask), largestV)) |
                               _mm_movemask_pd(_mm_cmple_pd(_mm_and_pd(y23, absMask), largestV))
                                   << 2;
                for (int k = 0; k < 4; ++k)
                    slots[k] = (ok >> k) & 1 ? slots[k] : noNumber;
            }
            for (int k = 0; k < 4; ++k) {
                ++m_lanes[slots[k]];
                m_values[slots[k]] = at[k];
            }
        }
#endif
        (void)allFinite;
        for (; i + 4 <= p.size(); i += 4) {
            count(0, p[i].y);
            count(1, p[i + 1].y);
            count(2, p[i + 2].y);
            count(3, p[i + 3].y);
        }
        for (; i < p.size(); ++i)
            count(0, p[i].y);
    }

    Histogram histogram() const
    {
        Histogram h;
        h.lo = m_lo;
        h.width = (m_hi - m_lo) / static_cast<double>(histogramClasses);
        for (std::size_t c = 0; c < histogramClasses; ++c) {
            std::uint64_t n = 0;
            double s = 0.0;
            for (std::size_t lane = 0; lane < 4; ++lane) {
                const std::uint32_t k = m_lanes[lane * histogramClasses + c];
                n += k;
                s += k > 0 ? static_cast<double>(k) * m_values[lane * histogramClasses + c] : 0.0;
            }
            h.count[c + 1] = h.count[c] + n;
            h.sum[c + 1] = h.sum[c] + s;
        }
        return h;
    }

private:
    // Four lanes by index, since runs of equal stepped values would otherwise wait on the
    // same counter's last increment; the slot after them takes what is no number. A class's
    // value is stored, not summed: a store waits on nothing.
    static constexpr std::size_t noNumber = 4 * histogramClasses;
    static constexpr double topClass = histogramClasses - 1;

    void count(std::size_t lane, double y)
    {
        const bool ok = finite(y);
        // Clamped while a double, and signed: the conversion then needs no branches.
        const double c = std::clamp(ok ? (y - m_lo) * m_scale : 0.0, 0.0, topClass);
        const std::size_t at =
            ok ? lane * histogramClasses + static_cast<std::uint32_t>(static_cast<std::int32_t>(c))
               : noNumber;
        ++m_lanes[at];
        m_values[at] = y;
    }

    std::vector<std::uint32_t> m_lanes;
    std::vector<double> m_values;
    double m_lo;
    double m_hi;
    double m_scale;
};

Histogram histogramOf(TraceView p, double lo, double hi, bool allFinite)
{
    HistogramCounter counter(lo, hi);
    counter.add(p, allFinite);
    return counter.histogram();
}

// The level values in one pass. Four independent lanes, so that the additions and
// comparisons overlap instead of waiting on each other.
Measurements levelsPass(TraceView points, HistogramCounter* histogram = nullptr)
{
    Measurements m;
    m.samples = points.size();
    const double origin = firstFinite(points);
    double c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    double q0 = 0, q1 = 0, q2 = 0, q3 = 0;
    double lo = infinity, hi = -infinity;
    const std::size_t n = points.size();
    const std::size_t groupCount = (n + groupSize - 1) / groupSize;
    const auto add = [origin](double y, double& c, double& s, double& q, double& l, double& h) {
        const bool ok = finite(y);
        const double d = ok ? y - origin : 0.0;
        c += ok ? 1.0 : 0.0;
        s += d;
        q += d * d;
        l = std::min(l, ok ? y : infinity);
        h = std::max(h, ok ? y : -infinity);
    };
#if WAVEDATA_SSE2
    // Two samples a vector, the lanes as below (samples i, i+1 in one vector, i+2, i+3 in
    // the other), so that both ways add in the same order and give the same bits.
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d largestV = _mm_set1_pd(largest);
    const __m128d originV = _mm_set1_pd(origin);
    const __m128d oneV = _mm_set1_pd(1.0);
    const __m128d infV = _mm_set1_pd(infinity);
    const __m128d negInfV = _mm_set1_pd(-infinity);
    __m128d cA = _mm_setzero_pd(), cB = cA, sA = cA, sB = cA, qA = cA, qB = cA;
    const auto step = [&](__m128d y, __m128d& c, __m128d& s, __m128d& q, __m128d& l, __m128d& h) {
        const __m128d ok = _mm_cmple_pd(_mm_and_pd(y, absMask), largestV);
        const __m128d d = _mm_and_pd(ok, _mm_sub_pd(y, originV));
        c = _mm_add_pd(c, _mm_and_pd(ok, oneV));
        s = _mm_add_pd(s, d);
        q = _mm_add_pd(q, _mm_mul_pd(d, d));
        l = _mm_min_pd(l, _mm_or_pd(_mm_and_pd(ok, y), _mm_andnot_pd(ok, infV)));
        h = _mm_max_pd(h, _mm_or_pd(_mm_and_pd(ok, y), _mm_andnot_pd(ok, negInfV)));
    };
    const double* const ys = points.ys().data();
    const std::size_t quadEnd = n - n % 4; // groups hold whole quads; the rest comes last
    for (std::size_t g = 0; g < groupCount; ++g) {
        const std::size_t first = g * groupSize;
        const std::size_t last = std::min(first + groupSize, quadEnd);
        __m128d lA = infV, lB = infV, hA = negInfV, hB = negInfV;
        for (std::size_t i = first; i < last; i += 4) {
            const double* at = ys + i;
            step(_mm_loadu_pd(at), cA, sA, qA, lA, hA);
            step(_mm_loadu_pd(at + 2), cB, sB, qB, lB, hB);
        }
        const __m128d l = _mm_min_pd(lA, lB), h = _mm_max_pd(hA, hB);
        const double gLo = std::min(_mm_cvtsd_f64(l), _mm_cvtsd_f64(_mm_unpackhi_pd(l, l)));
        const double gHi = std::max(_mm_cvtsd_f64(h), _mm_cvtsd_f64(_mm_unpackhi_pd(h, h)));
        lo = std::min(lo, gLo);
        hi = std::max(hi, gHi);
        if (histogram && last > first)
            histogram->add(points.subspan(first, last - first), false);
    }
    const auto low = [](__m128d v) { return _mm_cvtsd_f64(v); };
    const auto high = [](__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); };
    c0 = low(cA), c1 = high(cA), c2 = low(cB), c3 = high(cB);
    s0 = low(sA), s1 = high(sA), s2 = low(sB), s3 = high(sB);
    q0 = low(qA), q1 = high(qA), q2 = low(qB), q3 = high(qB);
    if (quadEnd < n) {
        double l0 = infinity, h0 = -infinity;
        for (std::size_t i = quadEnd; i < n; ++i)
            add(points[i].y, c0, s0, q0, l0, h0);
        lo = std::min(lo, l0);
        hi = std::max(hi, h0);
        if (histogram)
            histogram->add(points.subspan(quadEnd), false);
    }
#else
    for (std::size_t g = 0; g < groupCount; ++g) {
        const std::size_t first = g * groupSize;
        const std::size_t last = std::min(first + groupSize, n);
        double l0 = infinity, l1 = infinity, l2 = infinity, l3 = infinity;
        double h0 = -infinity, h1 = -infinity, h2 = -infinity, h3 = -infinity;
        std::size_t i = first;
        for (; i + 4 <= last; i += 4) {
            add(points[i].y, c0, s0, q0, l0, h0);
            add(points[i + 1].y, c1, s1, q1, l1, h1);
            add(points[i + 2].y, c2, s2, q2, l2, h2);
            add(points[i + 3].y, c3, s3, q3, l3, h3);
        }
        for (; i < last; ++i)
            add(points[i].y, c0, s0, q0, l0, h0);
        const double gLo = std::min(std::min(l0, l1), std::min(l2, l3));
        const double gHi = std::max(std::max(h0, h1), std::max(h2, h3));
        lo = std::min(lo, gLo);
        hi = std::max(hi, gHi);
        if (histogram)
            histogram->add(points.subspan(first, last - first), false);
    }
#endif
    const double finiteCount = (c0 + c1) + (c2 + c3);
    setLevels(m, finiteCount, (s0 + s1) + (s2 + s3), (q0 + q1) + (q2 + q3), origin, lo, hi);
    return m;
}

// The crossings of the mid level in order, each to `onCrossing`.
template <class OnCrossing>
void findCrossings(TraceView p, const GroupExtremes& groups, std::size_t begin, std::size_t end,
                   double mid, double upper, double lower, OnCrossing&& onCrossing)
{
    enum class Side
    {
        Unknown,
        Low,
        High
    } side = Side::Unknown;
    // The last pass of the mid level in each direction, a crossing once the band is left.
    Crossing up{0.0, 0, 0, true};
    Crossing down{0.0, 0, 0, false};
    bool havePrevious = false;
    std::size_t previous = 0;
    bool previousKnown = false;
    double previousY = std::numeric_limits<double>::quiet_NaN();
    // Groups of the whole record: those at the range's ends hold samples outside it, whose
    // extremes still rule out what they rule out inside.
    for (std::size_t g = begin / groupSize; g * groupSize < end; ++g) {
        const std::size_t first = std::max(g * groupSize, begin);
        const std::size_t last = std::min(g * groupSize + groupSize, end);
        const double gLo = groups.groups[g].lo;
        const double gHi = groups.groups[g].hi;
        if (!(gLo <= gHi))
            continue;
        // A group wholly on the side the signal is on, as was the sample before it, passes
        // the mid level nowhere: most groups of a record.
        // Its last sample is not read (that would touch every group's memory): any value on
        // the same side stands in for it, and its index is looked up when a pass needs it.
        if (havePrevious && ((side == Side::High && gLo > mid && previousY > mid) ||
                             (side == Side::Low && gHi < mid && previousY < mid))) {
            previousKnown = false;
            previousY = side == Side::High ? gLo : gHi;
            continue;
        }
        // The sample before the group, looked up now: what a pass of the mid level in it
        // would need, and the same as when looked up at that pass (no finite sample between).
        if (havePrevious && !previousKnown) {
            previous = finiteBefore(p, first, begin);
            previousKnown = true;
        }
        for (std::size_t i = first; i < last; ++i) {
            const double y = p[i].y;
            if (!finite(y))
                continue;
            // Passes of the mid level come and go with the noise around it, where a branch
            // would be guessed wrong half the time: selected instead. Before the first finite
            // sample previousY is NaN, which passes nothing.
            const bool passUp = previousY <= mid && y > mid;
            const bool passDown = previousY >= mid && y < mid;
            up.before = passUp ? previous : up.before;
            up.after = passUp ? i : up.after;
            down.before = passDown ? previous : down.before;
            down.after = passDown ? i : down.after;
            previous = i;
            previousY = y;
            havePrevious = true;
            if ((y > upper) & (side != Side::High)) {
                if (side == Side::Low) {
                    up.x = crossingAt(p, up.before, up.after, mid);
                    onCrossing(up);
                }
                side = Side::High;
            } else if ((y < lower) & (side != Side::Low)) {
                if (side == Side::High) {
                    down.x = crossingAt(p, down.before, down.after, mid);
                    onCrossing(down);
                }
                side = Side::Low;
            }
        }
    }
}

// The mean of the samples in the window of `modeWindow` classes within [first, last) that
// holds the most of them.
constexpr std::size_t modeWindow = 9;
double modeOf(const Histogram& h, std::size_t first, std::size_t last)
{
    std::size_t bestFirst = first, bestLast = std::min(last, first + modeWindow);
    std::uint64_t best = h.samples(bestFirst, bestLast);
    for (std::size_t a = first; a + modeWindow <= last; ++a) {
        const std::uint64_t n = h.samples(a, a + modeWindow);
        if (n > best) {
            best = n;
            bestFirst = a;
            bestLast = a + modeWindow;
        }
    }
    return h.mean(bestFirst, bestLast);
}

struct States
{
    double top;
    double base;
    bool distinct; // false: the extremes stand in for them
};

// Top and base, or maximum and minimum where the samples do not dwell in two states.
States stateLevels(const Histogram& h, double lo, double hi)
{
    constexpr std::size_t classes = histogramClasses;
    // The two-means threshold: the split moves to halfway between its parts' means until it
    // stays; a single spike weighs one sample in its part's mean.
    std::size_t split = h.split(h.mean(0, classes));
    double lowMean = lo, highMean = hi;
    for (int round = 0; round < 100; ++round) {
        if (h.samples(0, split) == 0 || h.samples(split, classes) == 0)
            break;
        lowMean = h.mean(0, split);
        highMean = h.mean(split, classes);
        const std::size_t next = h.split((lowMean + highMean) / 2);
        if (next == split)
            break;
        split = next;
    }
    // Two states leave the middle third between the parts' means nearly empty: crossed only
    // on the edges. A sine spends 14 % of its samples there, a triangle or a ramp 17 %, a
    // noisy line 21 %; these fall back to the extremes.
    const double third = (highMean - lowMean) / 3;
    const std::uint64_t middle = h.samples(h.split(lowMean + third), h.split(highMean - third));
    const std::uint64_t total = h.samples(0, classes);
    if (h.samples(0, split) == 0 || h.samples(split, classes) == 0 || !(third > 0.0) ||
        10 * middle >= total)
        return {hi, lo, false};
    return {modeOf(h, split, classes), modeOf(h, 0, split), true};
}

// How far beyond its states the signal goes around the edge at `c`, as a fraction of the
// amplitude: after the edge beyond the state it moves to, before it beyond the one it leaves.
struct Aberrations
{
    double overshoot;
    double preshoot;
};

Aberrations aberrationsOf(TraceView p, const Crossing& c, double duration, std::size_t lowest,
                          std::size_t highest, const States& s)
{
    const double reach = 3.0 * duration;
    const bool rising = c.rising;
    double after = rising ? -infinity : infinity;
    for (std::size_t k = c.after; k <= highest && (k == c.after || p[k].x <= c.x + reach); ++k)
        if (finite(p[k].y))
            after = rising ? std::max(after, p[k].y) : std::min(after, p[k].y);
    double before = rising ? infinity : -infinity;
    for (std::size_t k = c.before + 1; k-- > lowest && (k == c.before || p[k].x >= c.x - reach);)
        if (finite(p[k].y))
            before = rising ? std::min(before, p[k].y) : std::max(before, p[k].y);
    const double amplitude = s.top - s.base;
    const double over = rising ? after - s.top : s.base - after;
    const double pre = rising ? s.base - before : before - s.top;
    return {std::max(0.0, over / amplitude), std::max(0.0, pre / amplitude)};
}

using detail::Statistics;

std::optional<double> positiveFinite(std::optional<double> v)
{
    return v && *v > 0.0 && std::isfinite(*v) ? v : std::nullopt;
}

// The levels the crossings are found at.
struct CrossingLevels
{
    States states;
    double mid;
    double upper;
    double lower;
};

// Sets the state levels of `m`, which holds the level values of points [begin, end) of the
// record `p`, and gives the levels of its crossings where there are any to find. `ascends`:
// whether their time values ascend. `histogram`: of the samples [begin, end) over
// [minimum, maximum], when the caller has it.
std::optional<CrossingLevels> crossingLevels(TraceView p, std::size_t begin, std::size_t end,
                                             Measurements& m, const GroupExtremes& groups,
                                             bool ascends, const Histogram* histogram)
{
    if (!m.minimum || !m.maximum)
        return std::nullopt;
    if (!(*m.maximum > *m.minimum)) {
        m.top = m.base = *m.minimum;
        m.amplitude = 0.0;
        return std::nullopt;
    }
    // The histogram's classes over a span that overflows are no numbers.
    if (!finite(*m.maximum - *m.minimum))
        return std::nullopt;
    const States states =
        stateLevels(histogram ? *histogram
                              : histogramOf(p.subspan(begin, end - begin), *m.minimum, *m.maximum,
                                            groups.allFinite),
                    *m.minimum, *m.maximum);
    m.top = states.top;
    m.base = states.base;
    m.amplitude = states.top - states.base;
    forgetNonFinite(m);
    if (!m.top || !m.base || !m.amplitude) {
        m.top = m.base = m.amplitude = std::nullopt;
        return std::nullopt;
    }
    if (!ascends || !(*m.amplitude > 0.0))
        return std::nullopt;
    const double amplitude = *m.amplitude;
    return CrossingLevels{states, states.base + amplitude / 2, states.base + 0.6 * amplitude,
                          states.base + 0.4 * amplitude};
}

// Of points [begin, end) of the record `p`, as crossingLevels.
void timing(TraceView p, std::size_t begin, std::size_t end, Measurements& m,
            const GroupExtremes& groups, bool ascends, const Histogram* histogram = nullptr)
{
    const Measurements::PeriodStatistics noPeriods;
    m.periods = noPeriods;
    for (std::optional<double>* v :
         {&m.frequency, &m.period, &m.dutyCycle, &m.riseTime, &m.fallTime, &m.top, &m.base,
          &m.amplitude, &m.positiveWidth, &m.negativeWidth, &m.overshoot, &m.preshoot})
        v->reset();
    const std::optional<CrossingLevels> levels =
        crossingLevels(p, begin, end, m, groups, ascends, histogram);
    if (!levels)
        return;
    const States& states = levels->states;
    const double amplitude = *m.amplitude;
    const double mid = levels->mid;
    const double upper = levels->upper;
    const double lower = levels->lower;
    const double level10 = states.base + 0.1 * amplitude;
    const double level90 = states.base + 0.9 * amplitude;

    // The edges are timed once their neighbours are known, up to a bound of kept crossings,
    // past which they are found a second time instead.
    constexpr std::size_t keptCrossings = std::size_t{1} << 18;
    std::vector<Crossing> crossings;
    bool allKept = true;
    struct Direction
    {
        double last = 0.0;
        std::size_t crossings = 0;
        Statistics periods;
    } directions[2]; // falling, rising
    Statistics positive, negative;
    std::optional<Crossing> previous;
    findCrossings(p, groups, begin, end, mid, upper, lower, [&](const Crossing& c) {
        Direction& d = directions[c.rising];
        if (d.crossings++ > 0)
            d.periods.add(c.x - d.last);
        d.last = c.x;
        if (previous)
            (previous->rising ? positive : negative).add(c.x - previous->x);
        previous = c;
        if (crossings.size() < keptCrossings)
            crossings.push_back(c);
        else
            allKept = false;
    });

    const Statistics& periods = directions[1].crossings >= directions[0].crossings
                                    ? directions[1].periods
                                    : directions[0].periods;
    m.period = positiveFinite(periods.meanValue());
    if (m.period) {
        m.frequency = 1.0 / *m.period;
        m.periods.count = periods.count;
        m.periods.minimum = periods.lo;
        m.periods.maximum = periods.hi;
        if (periods.count >= 2)
            m.periods.stdDev =
                std::sqrt(std::max(0.0, periods.squares / static_cast<double>(periods.count - 1)));
    }
    m.positiveWidth = positiveFinite(positive.meanValue());
    m.negativeWidth = positiveFinite(negative.meanValue());
    if (m.positiveWidth && m.period && finite(*m.positiveWidth / *m.period))
        m.dutyCycle = std::clamp(*m.positiveWidth / *m.period, 0.0, 1.0);

    EdgeSums rise, fall, over, pre;
    const auto edge = [&](const Crossing& c, std::size_t lowest, std::size_t highest) {
        const std::optional<double> duration =
            edgeDuration(p, groups, c, lowest, highest, level10, level90);
        (c.rising ? rise : fall).add(duration);
        // Without states there is nothing to shoot beyond.
        if (!duration || !states.distinct)
            return;
        const Aberrations a = aberrationsOf(p, c, *duration, lowest, highest, states);
        over.add(a.overshoot);
        pre.add(a.preshoot);
    };
    if (allKept) {
        const auto lowestOf = [&](std::size_t k) { return k > 0 ? crossings[k - 1].after : begin; };
        const auto highestOf = [&](std::size_t k) {
            return k + 1 < crossings.size() ? crossings[k + 1].before : end - 1;
        };
        constexpr std::size_t ahead = 32; // edges in flight, so that their waits overlap
        for (std::size_t k = 0; k < std::min(ahead, crossings.size()); ++k)
            prefetchEdge(p, groups, crossings[k], lowestOf(k), highestOf(k), level10, level90);
        for (std::size_t k = 0; k < crossings.size(); ++k) {
            if (k + ahead < crossings.size())
                prefetchEdge(p, groups, crossings[k + ahead], lowestOf(k + ahead),
                             highestOf(k + ahead), level10, level90);
            edge(crossings[k], lowestOf(k), highestOf(k));
        }
    } else {
        // Each crossing once its neighbours are known.
        std::optional<Crossing> before;
        std::optional<Crossing> current;
        findCrossings(p, groups, begin, end, mid, upper, lower, [&](const Crossing& next) {
            if (current)
                edge(*current, before ? before->after : begin, next.before);
            before = current;
            current = next;
        });
        if (current)
            edge(*current, before ? before->after : begin, end - 1);
    }
    m.riseTime = rise.mean();
    m.fallTime = fall.mean();
    m.overshoot = over.mean();
    m.preshoot = pre.mean();
    forgetNonFinite(m);
}

} // namespace

Measurements Measure(const Record& record)
{
    return Measure(record, 0, record.size());
}

Measurements Measure(const Record& record, std::size_t first, std::size_t last)
{
    last = std::min(last, record.size());
    first = std::min(first, last);
    const TraceView range = record.points().subspan(first, last - first);
    const bool ascends = record.timeAscends() || TimeAscends(range);
    // The pyramid knows the range's extremes, so the histogram is counted in the level pass,
    // each group while it is in the cache, rather than in a pass of its own.
    const MinMaxPyramid::Span extremes = record.pyramid().yRange(record.points(), first, last);
    // Classes over a span that overflows would be no numbers, nor their indices: no histogram.
    if (!(extremes.hi > extremes.lo) || !finite(extremes.hi - extremes.lo)) {
        Measurements m = levelsPass(range);
        timing(record.points(), first, last, m, GroupExtremes(record.pyramid()), ascends);
        return m;
    }
    HistogramCounter counter(extremes.lo, extremes.hi);
    Measurements m = levelsPass(range, &counter);
    const Histogram histogram = counter.histogram();
    const bool sameExtremes = m.minimum == extremes.lo && m.maximum == extremes.hi;
    timing(record.points(), first, last, m, GroupExtremes(record.pyramid()), ascends,
           sameExtremes ? &histogram : nullptr);
    return m;
}

Measurements MeasureLevels(const Record& record, std::size_t first, std::size_t last)
{
    Measurements m;
    last = std::min(last, record.size());
    first = std::min(first, last);
    m.samples = last - first;
    const RangeSums::Sums s = record.sums().of(record.points(), first, last);
    const MinMaxPyramid::Span span = record.pyramid().yRange(record.points(), first, last);
    setLevels(m, s.count, s.sum, s.squares, record.sums().origin(), span.lo, span.hi);
    // Prefix sums that overflowed earlier in the record give inf - inf for any range after it:
    // then the range's own sums decide.
    if (*m.nonFinite == 0.0 && m.minimum && !(finite(s.sum) && finite(s.squares)))
        return levelsPass(record.points().subspan(first, last - first));
    return m;
}

void MeasureTiming(const Record& record, std::size_t first, std::size_t last, Measurements& levels)
{
    last = std::min(last, record.size());
    first = std::min(first, last);
    const bool ascends =
        record.timeAscends() || TimeAscends(record.points().subspan(first, last - first));
    timing(record.points(), first, last, levels, GroupExtremes(record.pyramid()), ascends);
}

namespace detail {

std::vector<EdgeTime> RecordCrossings(const Record& record)
{
    std::vector<EdgeTime> edges;
    const TraceView points = record.points();
    // The extremes from the record's index: no pass over the samples for them.
    Measurements m = MeasureLevels(record, 0, record.size());
    const GroupExtremes groups(record.pyramid());
    const std::optional<CrossingLevels> levels =
        crossingLevels(points, 0, points.size(), m, groups, record.timeAscends(), nullptr);
    if (!levels)
        return edges;
    findCrossings(points, groups, 0, points.size(), levels->mid, levels->upper, levels->lower,
                  [&](const Crossing& c) {
                      edges.push_back({c.x, c.rising});
                  });
    return edges;
}

} // namespace detail

Measurements InSiUnits(const Measurements& values, UnitCode timeUnit, UnitCode voltUnit)
{
    const std::optional<double> seconds = UnitsPerSiUnit(timeUnit);
    const std::optional<double> volts = UnitsPerSiUnit(voltUnit);
    const auto divided = [](std::optional<double> value, std::optional<double> divisor) {
        return value && divisor ? std::optional<double>(*value / *divisor) : std::nullopt;
    };
    Measurements si = values;
    for (const MeasuredField& field : measuredFields) {
        std::optional<double>& v = si.*field.value;
        switch (field.quantity) {
        case Quantity::Voltage:
            v = divided(v, volts);
            break;
        case Quantity::Time:
            v = divided(v, seconds);
            break;
        case Quantity::Frequency:
            v = v && seconds ? std::optional<double>(*v * *seconds) : std::nullopt;
            break;
        case Quantity::Fraction:
        case Quantity::Count:
            break;
        }
    }
    for (std::optional<double>* v : {&si.periods.minimum, &si.periods.maximum, &si.periods.stdDev})
        *v = divided(*v, seconds);
    // A kilovolt or kilosecond unit multiplies, which can overflow.
    forgetNonFinite(si);
    return si;
}

} // namespace wavedata
