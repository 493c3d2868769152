// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave_plottable.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {


// Up to this many samples per pixel column the points are drawn as they are.
constexpr double pointsPerColumnLimit = 16.0;

// Far-away coordinates only make the rasteriser's arithmetic overflow.
constexpr double farPixel = 1e9;

bool drawable(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

QPointF clamped(QPointF p)
{
    return {std::clamp(p.x(), -farPixel, farPixel), std::clamp(p.y(), -farPixel, farPixel)};
}

// Collects points for QPainter::drawPolyline: in chunks, so a huge trace needs no huge
// buffer, and broken where a point can't be drawn.
class PolylineWriter
{
public:
    explicit PolylineWriter(QPainter* painter) : m_painter(painter) { m_points.reserve(chunk); }
    PolylineWriter(const PolylineWriter&) = delete;
    PolylineWriter& operator=(const PolylineWriter&) = delete;
    ~PolylineWriter() { flush(); }

    void add(QPointF p)
    {
        if (!drawable(p)) {
            flush();
            m_points.clear();
            return;
        }
        m_points.push_back(clamped(p));
        if (m_points.size() == chunk) {
            flush();
            // The next chunk starts where this one ended, so no segment goes missing.
            const QPointF last = m_points.back();
            m_points.clear();
            m_points.push_back(last);
        }
    }

private:
    static constexpr std::size_t chunk = 16384;

    void flush()
    {
        if (m_points.size() >= 2)
            m_painter->drawPolyline(m_points.data(), static_cast<int>(m_points.size()));
    }

    QPainter* m_painter;
    std::vector<QPointF> m_points;
};

bool hasSign(double v, QCP::SignDomain domain)
{
    switch (domain) {
    case QCP::sdNegative:
        return v < 0;
    case QCP::sdPositive:
        return v > 0;
    case QCP::sdBoth:
        break;
    }
    return true;
}

QCPRange toRange(const MinMaxPyramid::Span& span, bool& found)
{
    found = !span.empty();
    return found ? QCPRange(span.lo, span.hi) : QCPRange();
}

} // namespace

WavePlottable::WavePlottable(const wavedata::Trace& trace, QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPAbstractPlottable(keyAxis, valueAxis), m_trace(trace)
{
    setObjectName(QStringLiteral("Wave"));
    setSelectable(QCP::stNone);
    // Aliased lines draw two to three times faster, which matters at full view of many samples.
    setAntialiased(false);
    setBrush(Qt::NoBrush);
    rebuild();
}

std::span<const wavedata::TracePoint> WavePlottable::points() const
{
    return {m_trace.data(), m_trace.size()};
}

bool WavePlottable::pyramidCurrent() const
{
    return m_pyramid.size() == m_trace.size();
}

void WavePlottable::rebuild()
{
    m_pyramid.build(points());
}

int WavePlottable::nearestIndex(double key) const
{
    const auto pts = points();
    if (pts.empty() || !std::isfinite(key))
        return -1;
    if (pyramidCurrent() && m_pyramid.ascending()) {
        const auto byX = [](const wavedata::TracePoint& p, double k) { return p.x < k; };
        const auto above = std::lower_bound(pts.begin(), pts.end(), key, byX);
        if (above == pts.begin())
            return 0;
        const auto below = above - 1;
        if (above != pts.end() && above->x - key < key - below->x)
            return static_cast<int>(above - pts.begin());
        // The first of equal x values, as a scan from the start would find.
        const auto firstEqual = std::lower_bound(pts.begin(), below, below->x, byX);
        return static_cast<int>(firstEqual - pts.begin());
    }
    int best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const double distance = std::abs(pts[i].x - key);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

double WavePlottable::selectTest(const QPointF&, bool, QVariant*) const
{
    return -1;
}

QCPRange WavePlottable::getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain) const
{
    if (inSignDomain == QCP::sdBoth && pyramidCurrent())
        return toRange(m_pyramid.xExtent(), foundRange);
    MinMaxPyramid::Span span;
    for (const auto& p : points())
        if (hasSign(p.x, inSignDomain))
            span.add(p.x);
    return toRange(span, foundRange);
}

QCPRange WavePlottable::getValueRange(bool& foundRange, QCP::SignDomain inSignDomain,
                                      const QCPRange& inKeyRange) const
{
    const bool allKeys = inKeyRange == QCPRange();
    if (inSignDomain == QCP::sdBoth && allKeys && pyramidCurrent())
        return toRange(m_pyramid.yExtent(), foundRange);
    MinMaxPyramid::Span span;
    for (const auto& p : points())
        if (hasSign(p.y, inSignDomain) && (allKeys || inKeyRange.contains(p.x)))
            span.add(p.y);
    return toRange(span, foundRange);
}

QPointF WavePlottable::pixelOf(const wavedata::TracePoint& p) const
{
    return {keyAxis()->coordToPixel(p.x), valueAxis()->coordToPixel(p.y)};
}

double WavePlottable::pixelColumnOf(double key) const
{
    return std::floor(keyAxis()->coordToPixel(key));
}

void WavePlottable::draw(QCPPainter* painter)
{
    if (!keyAxis() || !valueAxis() || m_trace.empty())
        return;
    applyDefaultAntialiasingHint(painter);
    QPen pen = mPen;
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);

    const std::size_t count = m_trace.size();
    if (!m_pyramidEnabled || !pyramidCurrent() || !m_pyramid.ascending()) {
        drawPoints(painter, 0, count);
        return;
    }

    // The visible samples plus one on each side, whose segments run into view.
    const auto pts = points();
    const QCPRange range = keyAxis()->range();
    const auto byX = [](const wavedata::TracePoint& p, double k) { return p.x < k; };
    const auto toX = [](double k, const wavedata::TracePoint& p) { return k < p.x; };
    std::size_t first = static_cast<std::size_t>(
        std::lower_bound(pts.begin(), pts.end(), range.lower, byX) - pts.begin());
    std::size_t last = static_cast<std::size_t>(
        std::upper_bound(pts.begin() + static_cast<std::ptrdiff_t>(first), pts.end(),
                         range.upper, toX) - pts.begin());
    first = first > 0 ? first - 1 : 0;
    last = std::min(last + 1, count);

    const double width = std::max(1, keyAxis()->axisRect()->width());
    if (static_cast<double>(last - first) <= pointsPerColumnLimit * width)
        drawPoints(painter, first, last);
    else
        drawColumns(painter, first, last);
}

void WavePlottable::drawPoints(QCPPainter* painter, std::size_t first, std::size_t last) const
{
    PolylineWriter out(painter);
    for (std::size_t i = first; i < last; ++i)
        out.add(pixelOf(m_trace[i]));
}

void WavePlottable::drawColumns(QCPPainter* painter, std::size_t first, std::size_t last) const
{
    const auto pts = points();
    const QRect rect = keyAxis()->axisRect()->rect();
    const double leftColumn = rect.left();
    const double rightColumn = rect.left() + rect.width(); // first column past the plot
    const auto columnOf = [this, &pts](std::size_t i) { return pixelColumnOf(pts[i].x); };

    // First index in [from, to) whose column lies beyond `column`. Searched near `from`
    // first, since a column holds about `expected` samples.
    const double expectedPerColumn =
        static_cast<double>(last - first) / std::max(1, rect.width());
    const auto columnEnd = [&](std::size_t from, std::size_t to, double column) {
        const auto inColumn = [&](const wavedata::TracePoint& p) {
            return pixelColumnOf(p.x) <= column;
        };
        const auto begin = pts.begin() + static_cast<std::ptrdiff_t>(from);
        const auto near = static_cast<std::size_t>(2.0 * expectedPerColumn) + 2;
        if (to - from > near && !inColumn(pts[from + near]))
            return static_cast<std::size_t>(
                std::partition_point(begin, begin + static_cast<std::ptrdiff_t>(near), inColumn) -
                pts.begin());
        return static_cast<std::size_t>(
            std::partition_point(begin, pts.begin() + static_cast<std::ptrdiff_t>(to), inColumn) -
            pts.begin());
    };

    // Each column is one vertical stroke over the min/max of its samples: it covers all the
    // segments between them. The segments from column to column are drawn as they are, so
    // the picture keeps its shape where the trace crosses a column border. Separate strokes
    // rather than one polyline through first, min, max and last keep every pixel to one
    // write, which at full view of a dense trace halves the time.
    std::vector<QRect> strokes;
    std::vector<QLineF> links;
    strokes.reserve(static_cast<std::size_t>(rect.width()) + 1);
    links.reserve(static_cast<std::size_t>(rect.width()) + 8);
    const auto link = [&](std::size_t from) {
        const QPointF a = pixelOf(pts[from]);
        const QPointF b = pixelOf(pts[from + 1]);
        if (drawable(a) && drawable(b))
            links.emplace_back(clamped(a), clamped(b));
    };

    std::size_t i = first;
    for (; i < last && columnOf(i) < leftColumn; ++i)
        if (i + 1 < last)
            link(i);
    while (i < last) {
        const double column = columnOf(i);
        if (column >= rightColumn)
            break;
        const std::size_t end = columnEnd(i, last, column);
        const MinMaxPyramid::Span ys = m_pyramid.yRange(pts, i, end);
        if (!ys.empty()) {
            // The rows an aliased vertical line from lo to hi covers.
            const double a = clamped({0, valueAxis()->coordToPixel(ys.lo)}).y();
            const double b = clamped({0, valueAxis()->coordToPixel(ys.hi)}).y();
            const int top = static_cast<int>(std::floor(std::min(a, b)));
            const int bottom = static_cast<int>(std::floor(std::max(a, b)));
            strokes.emplace_back(static_cast<int>(column), top, 1, bottom - top + 1);
        }
        if (end < last)
            link(end - 1);
        i = end;
    }
    for (; i + 1 < last; ++i)
        link(i);

    // A one pixel wide rectangle fills many times faster than the same line is stroked.
    const QColor colour = painter->pen().color();
    for (const QRect& stroke : strokes)
        painter->fillRect(stroke, colour);
    painter->drawLines(links.data(), static_cast<int>(links.size()));
}

void WavePlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    painter->setPen(mPen);
    painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
}
