// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/record.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform.h"

namespace wavedata {

namespace {

// Builds a record's two summaries of a trace: the pyramid at construction, the sums at the first
// call of sums(). RangeSums keeps running totals at group borders, so that of() answers for a
// range by subtracting two totals and adding the loose points at both ends. Those points come from
// the view passed in, which must be the one build() got. TimeAscends stands apart and checks the
// order of the times.
constexpr std::size_t groupSize = MinMaxPyramid::groupSize;
constexpr std::size_t parallelFrom = std::size_t{1} << 20;

bool finite(double y)
{
    return std::abs(y) <= std::numeric_limits<double>::max(); // false for NaN and ±inf
}

} // namespace

Record::Record(TraceView points) : m_points(points)
{
    m_pyramid.build(points);
}

const RangeSums& Record::sums() const
{
    // Concurrent first callers wait here for a single build; if it throws, the next call tries
    // again.
    std::call_once(m_sumsBuilt, [this] { m_sums.build(m_points); });
    return m_sums;
}

std::shared_ptr<const Record> Record::Build(TraceView points)
{
    return std::make_shared<const Record>(points);
}

void RangeSums::build(TraceView points)
{
    // Sums are taken relative to the first finite value, so that squares of small swings on a
    // large offset keep their digits. Without a finite value it stays 0.
    m_origin = 0.0;
    for (const double y : points.ys())
        if (finite(y)) {
            m_origin = y;
            break;
        }
    // Rounded down: points past the last full group are in no total, and of() adds them itself.
    const std::size_t groups = points.size() / groupSize;
    m_prefix.assign(groups + 1, Sums{});
    // Each group's sums side by side, then added up in order: the same bits as one thread.
    const unsigned threads =
        points.size() < parallelFrom
            ? 1u
            : static_cast<unsigned>(std::min<std::size_t>(detail::usableCores(), groups));
    detail::runOnThreads(threads, [&](unsigned t) {
        // Ranges meet without gap or overlap: 10 groups on 4 threads split at 0, 2, 5, 7 and 10.
        // Entry 0 stays zero.
        for (std::size_t g = groups * t / threads; g < groups * (t + 1) / threads; ++g)
            m_prefix[g + 1] = rawSums(points, g * groupSize, (g + 1) * groupSize);
    });
    for (std::size_t g = 1; g <= groups; ++g) {
        m_prefix[g].count += m_prefix[g - 1].count;
        m_prefix[g].sum += m_prefix[g - 1].sum;
        m_prefix[g].squares += m_prefix[g - 1].squares;
    }
}

RangeSums::Sums RangeSums::rawSums(TraceView points, std::size_t first, std::size_t last) const
{
    Sums s;
    for (std::size_t i = first; i < last; ++i) {
        const double y = points.y(i);
        if (!finite(y))
            continue;
        const double d = y - m_origin;
        s.count += 1.0;
        s.sum += d;
        s.squares += d * d;
    }
    return s;
}

RangeSums::Sums RangeSums::of(TraceView points, std::size_t first, std::size_t last) const
{
    const std::size_t firstGroup = (first + groupSize - 1) / groupSize;
    const std::size_t lastGroup = last / groupSize;
    // No whole group inside; without this return, head and tail could reach outside the range.
    if (firstGroup >= lastGroup)
        return rawSums(points, first, last);
    const Sums head = rawSums(points, first, firstGroup * groupSize);
    const Sums tail = rawSums(points, lastGroup * groupSize, last);
    const Sums& a = m_prefix[firstGroup];
    const Sums& b = m_prefix[lastGroup];
    Sums s;
    s.count = head.count + (b.count - a.count) + tail.count;
    s.sum = head.sum + (b.sum - a.sum) + tail.sum;
    s.squares = head.squares + (b.squares - a.squares) + tail.squares;
    return s;
}

bool TimeAscends(TraceView p)
{
    return p.withX([&](auto xAt) {
        constexpr std::size_t block = 4096; // without a branch inside, and no pass beyond a miss
        // Compared with itself, the first time passes if finite; equal neighbours pass too, and an
        // empty trace ascends.
        double previous = p.empty() ? 0.0 : xAt(0);
        for (std::size_t first = 0; first < p.size(); first += block) {
            bool ascending = true;
            for (std::size_t i = first; i < std::min(first + block, p.size()); ++i) {
                const double x = xAt(i);
                ascending &= x >= previous && finite(x); // false for NaN
                previous = x;
            }
            if (!ascending)
                return false;
        }
        return true;
    });
}

} // namespace wavedata
