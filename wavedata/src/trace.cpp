// SPDX-License-Identifier: GPL-3.0-or-later
#include "wavedata/trace.h"

#include <algorithm>
#include <cassert>

namespace wavedata {

// Keeps a curve as parallel arrays that readers reach through view(), which equality also uses. An
// ordinary trace stores x and y for each point and grows by push_back, resize and set. A numbered
// trace keeps a first number and a time step instead of x, and grows by append. It stores a number
// per point only from the first append that breaks the run of consecutive numbers.
Trace::Trace(std::initializer_list<TracePoint> points)
    : Trace(std::span<const TracePoint>(points.begin(), points.size()))
{
}

Trace::Trace(std::span<const TracePoint> points)
{
    m_y.reserve(points.size());
    m_x.reserve(points.size());
    for (const TracePoint& p : points)
        push_back(p);
}

Trace::Trace(std::size_t points) : m_y(points, 0.0), m_x(points, 0.0) {}

Trace Trace::Numbered(double timeStep)
{
    Trace trace;
    trace.m_numbered = true;
    trace.m_timeStep = timeStep;
    return trace;
}

TraceView Trace::view() const
{
    // The view holds pointers into the vectors, so growing or destroying the trace can leave it
    // dangling.
    TraceView v;
    v.m_y = m_y.data();
    v.m_size = m_y.size();
    if (!m_numbered)
        v.m_x = m_x.data();
    else if (m_hasNumbers)
        v.m_numbers = m_numbers.data();
    v.m_first = m_first;
    v.m_timeStep = m_timeStep;
    return v;
}

std::size_t Trace::bytesPerPoint() const
{
    if (!m_numbered)
        return sizeof(double) + sizeof(double);
    return !m_hasNumbers ? sizeof(double) : sizeof(double) + sizeof(std::int32_t);
}

// The kind of trace and its time step survive. Dropping m_hasNumbers lets the next append start a
// fresh run from its own first number.
void Trace::clear()
{
    m_y.clear();
    m_x.clear();
    m_numbers.clear();
    m_hasNumbers = false;
    m_first = 0;
}

void Trace::push_back(TracePoint point)
{
    assert(!m_numbered);
    m_x.push_back(point.x);
    m_y.push_back(point.y);
}

void Trace::resize(std::size_t points)
{
    assert(!m_numbered);
    m_x.resize(points, 0.0);
    m_y.resize(points, 0.0);
}

void Trace::set(std::size_t i, TracePoint point)
{
    assert(!m_numbered);
    m_x[i] = point.x;
    m_y[i] = point.y;
}

void Trace::reserve(std::size_t points)
{
    m_y.reserve(points);
    if (!m_numbered)
        m_x.reserve(points);
    else if (m_hasNumbers)
        m_numbers.reserve(points);
}

// Writes out the numbers implied so far, m_first + i. It has to run before new values are added,
// because it takes its length from m_y.
void Trace::storeNumbers()
{
    m_hasNumbers = true;
    m_numbers.reserve(std::max(m_y.capacity(), m_y.size() + 1));
    m_numbers.resize(m_y.size());
    for (std::size_t i = 0; i < m_numbers.size(); ++i)
        m_numbers[i] = static_cast<std::int32_t>(m_first + static_cast<std::int64_t>(i));
}

void Trace::append(std::span<const std::int32_t> numbers, std::span<const double> ys, bool countsUp)
{
    assert(m_numbered && numbers.size() == ys.size());
    if (ys.empty())
        return;
    if (m_y.empty() && !m_hasNumbers)
        m_first = numbers.front();
    // With m_first 5 and three values held, the run goes on only if the new numbers start at 8.
    const bool continues = !m_hasNumbers && countsUp &&
                           numbers.front() == m_first + static_cast<std::int64_t>(m_y.size());
    if (!continues && !m_hasNumbers)
        storeNumbers();
    m_y.insert(m_y.end(), ys.begin(), ys.end());
    if (m_hasNumbers) {
        // Never less room than the values: storage reserved for both stays where it is.
        if (m_numbers.capacity() < m_y.capacity())
            m_numbers.reserve(m_y.capacity());
        m_numbers.insert(m_numbers.end(), numbers.begin(), numbers.end());
    }
}

bool operator==(const Trace& a, const Trace& b)
{
    const TraceView u = a.view();
    const TraceView v = b.view();
    return u.size() == v.size() && std::equal(u.begin(), u.end(), v.begin());
}

bool CountsUpByOne(std::span<const std::int32_t> numbers)
{
    bool up = true;
    // The sum is taken in 64 bits, so a start near the int32 maximum cannot overflow. An empty or
    // single-element span counts as rising.
    for (std::size_t k = 1; k < numbers.size(); ++k)
        up &= numbers[k] == static_cast<std::int64_t>(numbers[0]) + static_cast<std::int64_t>(k);
    return up;
}

} // namespace wavedata
