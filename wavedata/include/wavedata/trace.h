// SPDX-License-Identifier: GPL-3.0-or-later
// The points of a loaded waveform, stored as the file gives them: y as doubles, and x as the
// sample numbers times the time step, exactly as the sample rule computes it. The numbers
// take 32 bits each, or nothing while they count up by one from the first, which the
// instrument's files do; a trace made of arbitrary points keeps its x as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

namespace wavedata {

/// One point of the trace: x in the unit of the time axis, y in that of the voltage axis.
struct TracePoint
{
    double x;
    double y;
    // Only to a variable: a point a trace computes is a copy, and a change to it is lost.
    TracePoint& operator=(const TracePoint&) & = default;
    friend bool operator==(const TracePoint&, const TracePoint&) = default;
};

/// Leaves new elements uninitialised, so that a large buffer is first touched by the thread
/// that fills it rather than zeroed before.
template <class T> struct DefaultInitAllocator : std::allocator<T>
{
    template <class U> struct rebind
    {
        using other = DefaultInitAllocator<U>;
    };
    using std::allocator<T>::allocator;
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

/// A stretch of a trace, read in place; valid while the trace is unchanged.
class TraceView
{
public:
    class iterator;

    TraceView() = default;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    double y(std::size_t i) const { return m_y[i]; }
    double x(std::size_t i) const
    {
        if (m_x)
            return m_x[i];
        const std::int64_t number =
            m_numbers ? m_numbers[i] : m_first + static_cast<std::int64_t>(i);
        return static_cast<double>(number) * m_timeStep;
    }
    TracePoint operator[](std::size_t i) const { return {x(i), y(i)}; }
    TracePoint front() const { return (*this)[0]; }
    TracePoint back() const { return (*this)[m_size - 1]; }
    /// The y of every point, side by side.
    std::span<const double> ys() const { return {m_y, m_size}; }
    /// Whether x is the position's sample number times the time step, with the numbers
    /// counting up by one from `firstNumber()`: then x(i) needs no memory.
    bool countsUp() const { return !m_x && !m_numbers; }
    std::int64_t firstNumber() const { return m_first; }
    double timeStep() const { return m_timeStep; }

    /// Calls f(xAt) with xAt(i) giving x(i), made for the way x is stored, so that a loop
    /// over many points tests that once.
    template <class F> decltype(auto) withX(F&& f) const
    {
        if (m_x)
            return f([x = m_x](std::size_t i) { return x[i]; });
        if (m_numbers)
            return f([n = m_numbers, step = m_timeStep](std::size_t i) {
                return static_cast<double>(n[i]) * step;
            });
        return f([first = m_first, step = m_timeStep](std::size_t i) {
            return static_cast<double>(first + static_cast<std::int64_t>(i)) * step;
        });
    }

    TraceView subspan(std::size_t offset, std::size_t count = std::dynamic_extent) const
    {
        TraceView part = *this;
        part.m_size = count == std::dynamic_extent ? m_size - offset : count;
        part.m_y += offset;
        if (m_x)
            part.m_x += offset;
        else if (m_numbers)
            part.m_numbers += offset;
        else
            part.m_first += static_cast<std::int64_t>(offset);
        return part;
    }

    iterator begin() const;
    iterator end() const;

private:
    friend class Trace;
    const double* m_y = nullptr;
    const double* m_x = nullptr;
    const std::int32_t* m_numbers = nullptr;
    std::int64_t m_first = 0;
    double m_timeStep = 1.0;
    std::size_t m_size = 0;
};

/// Gives points by value: they are computed, not stored. Holds a copy of its view, so that
/// it stays valid after the view it came from, as long as the trace is unchanged.
class TraceView::iterator
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = TracePoint;
    using difference_type = std::ptrdiff_t;
    using reference = TracePoint;
    using pointer = void;

    iterator() = default;
    iterator(const TraceView& view, std::size_t at) : m_view(view), m_at(at) {}
    TracePoint operator*() const { return m_view[m_at]; }
    TracePoint operator[](difference_type n) const
    {
        return m_view[static_cast<std::size_t>(static_cast<difference_type>(m_at) + n)];
    }
    iterator& operator++() { return ++m_at, *this; }
    iterator operator++(int) { return {m_view, m_at++}; }
    iterator& operator--() { return --m_at, *this; }
    iterator operator--(int) { return {m_view, m_at--}; }
    iterator& operator+=(difference_type n)
    {
        m_at = static_cast<std::size_t>(static_cast<difference_type>(m_at) + n);
        return *this;
    }
    iterator& operator-=(difference_type n) { return *this += -n; }
    friend iterator operator+(iterator i, difference_type n) { return i += n; }
    friend iterator operator+(difference_type n, iterator i) { return i += n; }
    friend iterator operator-(iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b)
    {
        return static_cast<difference_type>(a.m_at) - static_cast<difference_type>(b.m_at);
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.m_at == b.m_at; }
    friend auto operator<=>(const iterator& a, const iterator& b) { return a.m_at <=> b.m_at; }

private:
    TraceView m_view;
    std::size_t m_at = 0;
};

inline TraceView::iterator TraceView::begin() const
{
    return {*this, 0};
}

inline TraceView::iterator TraceView::end() const
{
    return {*this, m_size};
}

/// An owned trace. Made of points (tests, generated waveforms), it stores them as given;
/// made by the reader, of sample numbers and values.
class Trace
{
public:
    template <class T> using Storage = std::vector<T, DefaultInitAllocator<T>>;

    Trace() = default;
    Trace(std::initializer_list<TracePoint> points);
    explicit Trace(std::span<const TracePoint> points);
    /// As many points at (0, 0), as given: for a trace that is made rather than read.
    explicit Trace(std::size_t points);
    /// Points whose x are sample numbers times `timeStep`, appended with append().
    static Trace Numbered(double timeStep);

    TraceView view() const;
    operator TraceView() const { return view(); }

    std::size_t size() const { return m_y.size(); }
    bool empty() const { return m_y.empty(); }
    double x(std::size_t i) const { return view().x(i); }
    double y(std::size_t i) const { return m_y[i]; }
    TracePoint operator[](std::size_t i) const { return view()[i]; }
    TracePoint front() const { return (*this)[0]; }
    TracePoint back() const { return (*this)[size() - 1]; }
    std::span<const double> ys() const { return m_y; }
    TraceView::iterator begin() const { return view().begin(); }
    TraceView::iterator end() const { return view().end(); }
    bool numbered() const { return m_numbered; }
    /// Bytes stored for each point: 8 while the sample numbers count up by one, 12 with
    /// numbers, 16 for points as given.
    std::size_t bytesPerPoint() const;

    void clear();
    /// A point as given; these three only for a trace that is not numbered.
    void push_back(TracePoint point);
    void resize(std::size_t points);
    void set(std::size_t i, TracePoint point);
    void setY(std::size_t i, double y) { m_y[i] = y; }

    /// Appends points of a numbered trace; `countsUp` says that numbers[k] is numbers[0] + k
    /// throughout, which the caller found while it wrote them.
    void append(std::span<const std::int32_t> numbers, std::span<const double> ys, bool countsUp);
    /// Room for `points` points, as address space: pages are touched as they are filled.
    void reserve(std::size_t points);
    std::size_t capacity() const { return m_y.capacity(); }
    /// The values' storage, for touching its capacity ahead of use.
    double* valuesStorage() { return m_y.data(); }
    /// The numbers' storage likewise, or nothing while they count up.
    std::int32_t* numbersStorage() { return m_hasNumbers ? m_numbers.data() : nullptr; }

    friend bool operator==(const Trace& a, const Trace& b);

private:
    void storeNumbers();

    Storage<double> m_y;
    Storage<double> m_x;             // points as given
    Storage<std::int32_t> m_numbers; // once the sample numbers stop counting up by one
    std::int64_t m_first = 0;        // the first sample number while they count up
    double m_timeStep = 1.0;
    bool m_numbered = false;
    bool m_hasNumbers = false;
};

/// Whether numbers[k] is numbers[0] + k throughout.
bool CountsUpByOne(std::span<const std::int32_t> numbers);

} // namespace wavedata
