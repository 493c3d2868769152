// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave_plottable.h"

#include "wavedata/cores.h"

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

// The core's switch: WAVEDATA_PORTABLE_SCAN builds the portable forms here too.
#if defined(__SSE2__) && !defined(WAVEDATA_PORTABLE_SCAN)
#define WAVILO_PLOT_SSE2 1
#include <emmintrin.h>
#else
#define WAVILO_PLOT_SSE2 0
#endif
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Up to this many samples per pixel column the points are drawn as they are.
constexpr double pointsPerColumnLimit = 4.0;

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

// Pictures written as SVG or PDF take the trace as paths: an image there is stored whole
// (SVG ignores the part asked for) or compressed with loss (PDF), and keeps its pixel size.
bool vectorTarget(const QCPPainter* painter)
{
    if (painter->modes().testFlag(QCPPainter::pmVectorized))
        return true;
    const QPaintEngine* engine = painter->paintEngine();
    if (!engine)
        return false;
    switch (engine->type()) {
    case QPaintEngine::SVG:
    case QPaintEngine::Pdf:
    case QPaintEngine::Picture:
        return true;
    default:
        return false;
    }
}

// Liang-Barsky: the part [t0, t1] of the segment from `a` along `d` that lies within the
// bounds; false when none does.
bool clipSegment(double ax, double ay, double dx, double dy, double left, double right, double top,
                 double bottom, double& t0, double& t1)
{
    t0 = 0.0;
    t1 = 1.0;
    const auto inside = [&](double p, double q) {
        if (p == 0.0)
            return q >= 0.0;
        const double r = q / p;
        if (p < 0.0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    return inside(-dx, ax - left) && inside(dx, right - ax) && inside(-dy, ay - top) &&
           inside(dy, bottom - ay);
}

// Lines for a vector picture, cut to the plot by their geometry: Qt's SVG writer drops the
// painter's clip, which would let a line run over the axes.
class ClippedLines
{
public:
    explicit ClippedLines(QRectF clip) : m_clip(clip) {}

    void add(QPointF a, QPointF b)
    {
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        double t0 = 0.0;
        double t1 = 1.0;
        if (!clipSegment(a.x(), a.y(), dx, dy, m_clip.left(), m_clip.right(), m_clip.top(),
                         m_clip.bottom(), t0, t1)) {
            m_open = false;
            return;
        }
        const QPointF from = t0 > 0.0 ? a + t0 * (b - a) : a;
        const QPointF to = t1 < 1.0 ? a + t1 * (b - a) : b;
        if (!m_open || from != m_end)
            m_path.moveTo(from);
        m_path.lineTo(to);
        m_end = to;
        m_open = true;
    }

    // One path rather than an element per line keeps an SVG a fraction of the size.
    void draw(QPainter* painter) const
    {
        if (!m_path.isEmpty())
            painter->drawPath(m_path);
    }

private:
    QRectF m_clip;
    QPainterPath m_path;
    QPointF m_end;
    bool m_open = false;
};

// Covered pixel runs, a column at a time from left to right, as one filled path of
// rectangles on the pixel grid; a run that continues the same rows of the column before
// widens that one's rectangle, so a flat stretch is a single one.
class PixelRuns
{
public:
    PixelRuns() { m_path.setFillRule(Qt::WindingFill); }

    /// `runs`: top and bottom row of each run in column `column`, in ascending rows.
    void addColumn(int column, std::span<const std::pair<int, int>> runs)
    {
        if (column != m_end)
            closeAll();
        m_next.clear();
        std::size_t o = 0;
        for (const auto& [top, bottom] : runs) {
            while (o < m_open.size() && m_open[o].top < top)
                close(m_open[o++]);
            if (o < m_open.size() && m_open[o].top == top && m_open[o].bottom == bottom)
                m_next.push_back(m_open[o++]);
            else
                m_next.push_back({top, bottom, column});
        }
        for (; o < m_open.size(); ++o)
            close(m_open[o]);
        std::swap(m_open, m_next);
        m_end = column + 1;
    }

    void fill(QPainter* painter, const QColor& colour)
    {
        closeAll();
        if (!m_path.isEmpty())
            painter->fillPath(m_path, colour);
    }

private:
    struct Open
    {
        int top;
        int bottom;
        int left;
    };

    // Up to the column before m_end.
    void close(const Open& run)
    {
        m_path.addRect(run.left, run.top, m_end - run.left, run.bottom - run.top + 1);
    }

    void closeAll()
    {
        for (const Open& run : m_open)
            close(run);
        m_open.clear();
    }

    QPainterPath m_path;
    std::vector<Open> m_open;
    std::vector<Open> m_next;
    int m_end = std::numeric_limits<int>::min(); // the column after the last one added
};

// The vertical strokes of the pixel columns. Filled through the painter they cost about
// 9 ns per pixel (every row of a one pixel wide rectangle is a span of its own), which at
// full view of a dense trace, a million pixels, is the whole frame budget. Written row by
// row into an image and drawn at once they cost about 2 ms whatever their pattern.
class ColumnStrokes
{
public:
    ColumnStrokes(int firstColumn, int endColumn, int topRow, int bottomRow)
        : m_firstColumn(firstColumn), m_topRow(topRow), m_bottomRow(bottomRow),
          m_tops(static_cast<std::size_t>(std::max(0, endColumn - firstColumn)), nothing),
          m_bottoms(m_tops.size(), nothing)
    {
    }

    // The rows that segments running from y `a` to y `b` inside a polyline cover, cut to the
    // plot: the stroker takes the rows whose middle they cross, but at least one.
    void add(int column, double a, double b)
    {
        const auto row = [](double y) {
            return static_cast<int>(std::floor(std::clamp(y, -farPixel, farPixel)));
        };
        const int last = row(std::max(a, b));
        const int top = std::max(std::min(row(std::min(a, b) + 0.5), last), m_topRow);
        const int bottom = std::min(last, m_bottomRow);
        const auto at = static_cast<std::size_t>(column - m_firstColumn);
        if (top > bottom || at >= m_tops.size())
            return;
        m_tops[at] = top;
        m_bottoms[at] = bottom;
        m_usedTop = std::min(m_usedTop, top);
        m_usedBottom = std::max(m_usedBottom, bottom);
    }

    // `image` is scratch space kept between frames.
    void fill(QPainter* painter, const QColor& colour, QImage& image) const
    {
        if (m_usedTop > m_usedBottom)
            return;
        const int width = static_cast<int>(m_tops.size());
        const int height = m_usedBottom - m_usedTop + 1;
        if (image.width() < width || image.height() < height)
            image = QImage(std::max(width, image.width()), std::max(height, image.height()),
                           QImage::Format_ARGB32_Premultiplied);
        const QRgb on = qPremultiply(colour.rgba());
        const int* tops = m_tops.data();
        const int* bottoms = m_bottoms.data();
        uchar* bits = image.bits();
        const qsizetype bytesPerLine = image.bytesPerLine();
        for (int y = m_usedTop; y <= m_usedBottom; ++y) {
            auto* line = reinterpret_cast<QRgb*>(bits + (y - m_usedTop) * bytesPerLine);
            // top <= y <= bottom as one unsigned comparison, without branches, so that
            // the loop vectorises: three times faster than the plain test.
            for (int c = 0; c < width; ++c) {
                const bool covered = static_cast<unsigned>(y - tops[c]) <=
                                     static_cast<unsigned>(bottoms[c] - tops[c]);
                line[c] = on & (0u - static_cast<QRgb>(covered));
            }
        }
        painter->drawImage(QPoint(m_firstColumn, m_usedTop), image, QRect(0, 0, width, height));
    }

    // The same pixels as rectangles, for a vector picture.
    void fillRects(QPainter* painter, const QColor& colour) const
    {
        PixelRuns runs;
        for (std::size_t at = 0; at < m_tops.size(); ++at) {
            if (m_tops[at] == nothing)
                continue;
            const std::pair<int, int> run{m_tops[at], m_bottoms[at]};
            runs.addColumn(m_firstColumn + static_cast<int>(at), {&run, 1});
        }
        runs.fill(painter, colour);
    }

private:
    int m_firstColumn;
    int m_topRow;
    int m_bottomRow;
    // An empty column lies far below every row.
    static constexpr int nothing = std::numeric_limits<int>::max() / 2;
    std::vector<int> m_tops;
    std::vector<int> m_bottoms;
    int m_usedTop = std::numeric_limits<int>::max();
    int m_usedBottom = std::numeric_limits<int>::min();
};

// The pixels a polyline through points in any order covers, column by column: a run of
// points inside one pixel column covers the rows between its extremes (as the column
// strokes do), a segment into the next column is split where it crosses the border, and
// only segments that leap over columns are stepped through as lines (once each, by their
// pixels).
// The work goes in slices to several threads, each with a byte per pixel of its own.
class ListOrderRaster
{
public:
    struct Mapping
    {
        // pixel = (value - origin) * scale + offset, near the view for precision
        double xOrigin, xScale, xOffset, yOrigin, yScale, yOffset;
    };

    // The groups of the trace's pyramid (where it has them for x) let a run skip the
    // points of groups that stay in its column.
    ListOrderRaster(QRect plot, Mapping map, std::span<const wavedata::MinMaxPyramid::Span> xGroups,
                    std::span<const wavedata::MinMaxPyramid::Span> yGroups)
        : m_plot(plot), m_map(map)
    {
        if (xGroups.size() == yGroups.size()) {
            m_xGroups = xGroups;
            m_yGroups = yGroups;
        }
    }

    QImage render(wavedata::TraceView points, QColor colour)
    {
        const std::size_t sliceCount = slicesFor(points);
        const std::vector<unsigned char> cover = coverage(points, sliceCount);
        return picture(cover, sliceCount, colour);
    }

    /// A byte per pixel of the plot, column-major: 1 where the polyline covers it.
    std::vector<unsigned char> coverage(wavedata::TraceView points)
    {
        return coverage(points, slicesFor(points));
    }

private:
    struct Slice
    {
        std::vector<unsigned char> cover; // column-major, a byte per pixel of the plot
        std::vector<QLineF> leaps;
        std::unordered_set<std::uint64_t> leapKeys;
    };

    static std::size_t slicesFor(wavedata::TraceView points)
    {
        // A slice must be worth a thread and its own picture.
        return std::clamp<std::size_t>(points.size() / 500'000, 1,
                                       std::min<unsigned>(wavedata::UsableCores(), 8));
    }

    // On the application's thread pool, as all of the window's side work. Slices go to
    // whoever is free first, this thread included, so a pool busy elsewhere (a spectrum)
    // leaves none waiting; a task that starts late finds none left and touches only the
    // shared count.
    template <typename Job> static void inParallel(std::size_t sliceCount, const Job& job)
    {
        struct Shared
        {
            std::atomic<std::size_t> next{0};
            QSemaphore done;
        };
        const auto shared = std::make_shared<Shared>();
        const std::function<void()> take = [shared, sliceCount, &job] {
            for (std::size_t k; (k = shared->next.fetch_add(1)) < sliceCount;) {
                job(k);
                shared->done.release();
            }
        };
        for (std::size_t k = 1; k < sliceCount; ++k)
            QThreadPool::globalInstance()->start(take);
        take();
        shared->done.acquire(static_cast<int>(sliceCount));
    }

    std::vector<unsigned char> coverage(wavedata::TraceView points, std::size_t sliceCount)
    {
        const std::size_t width = static_cast<std::size_t>(m_plot.width());
        const std::size_t height = static_cast<std::size_t>(m_plot.height());
        std::vector<Slice> slices(sliceCount);
        inParallel(sliceCount, [&](std::size_t k) {
            slices[k].cover.assign(width * height, 0);
            const std::size_t first = points.size() * k / sliceCount;
            const std::size_t last = points.size() * (k + 1) / sliceCount;
            walk(points, first, last, slices[k]);
            rasterLeaps(slices[k]);
        });

        // All slices into the first, a stretch of bytes to each thread: same layout, so the
        // loop runs over whole vectors.
        const std::size_t pixels = width * height;
        inParallel(sliceCount, [&](std::size_t k) {
            unsigned char* into = slices[0].cover.data();
            const std::size_t from = pixels * k / sliceCount;
            const std::size_t to = pixels * (k + 1) / sliceCount;
            for (std::size_t s = 1; s < sliceCount; ++s) {
                const unsigned char* other = slices[s].cover.data();
                for (std::size_t i = from; i < to; ++i)
                    into[i] |= other[i];
            }
        });
        return std::move(slices[0].cover);
    }

    QImage picture(const std::vector<unsigned char>& cover, std::size_t sliceCount,
                   QColor colour) const
    {
        const std::size_t width = static_cast<std::size_t>(m_plot.width());
        const std::size_t height = static_cast<std::size_t>(m_plot.height());
        // A band of rows to each thread; column-major into rows in bands of columns, so
        // that both sides stay in the cache.
        const unsigned char* covered = cover.data();
        QImage image(m_plot.size(), QImage::Format_ARGB32_Premultiplied);
        const QRgb on = qPremultiply(colour.rgba());
        inParallel(sliceCount, [&](std::size_t k) {
            const std::size_t top = height * k / sliceCount;
            const std::size_t bottom = height * (k + 1) / sliceCount;
            constexpr std::size_t band = 64;
            for (std::size_t left = 0; left < width; left += band) {
                const std::size_t right = std::min(width, left + band);
                for (std::size_t row = top; row < bottom; ++row) {
                    auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(row)));
                    for (std::size_t column = left; column < right; ++column)
                        line[column] =
                            on & (0u - static_cast<QRgb>(covered[column * height + row]));
                }
            }
        });
        return image;
    }

    // Segments over several columns, cut to the plot and stepped a pixel at a time along
    // their longer side. The painter's stroker picks its pixels a little differently, by
    // at most one; it costs ten times as much.
    void rasterLeaps(Slice& slice) const
    {
        const double width = m_plot.width();
        const double height = m_plot.height();
        const auto rows = static_cast<std::size_t>(m_plot.height());
        for (const QLineF& leap : slice.leaps) {
            const double x1 = leap.x1() - m_plot.left();
            const double y1 = leap.y1() - m_plot.top();
            const double dx = leap.x2() - leap.x1();
            const double dy = leap.y2() - leap.y1();
            // Against the plot and a pixel around it.
            double t0 = 0.0;
            double t1 = 1.0;
            if (!clipSegment(x1, y1, dx, dy, -1.0, width + 1.0, -1.0, height + 1.0, t0, t1))
                continue;
            const double ax = x1 + t0 * dx;
            const double ay = y1 + t0 * dy;
            const double spanX = (t1 - t0) * dx;
            const double spanY = (t1 - t0) * dy;
            const int steps =
                static_cast<int>(std::ceil(std::max(std::abs(spanX), std::abs(spanY))));
            // A step along the longer side is one pixel: the position advances by adding.
            const double stepX = steps > 0 ? spanX / steps : 0.0;
            const double stepY = steps > 0 ? spanY / steps : 0.0;
            const int columns = m_plot.width();
            const int rowCount = m_plot.height();
            unsigned char* const cover = slice.cover.data();
            double x = ax;
            double y = ay;
            // Past the clipping x and y lie within a pixel of the plot, where truncation is
            // the floor for everything not left of or above it (floor is a call per step).
            for (int step = 0; step <= steps; ++step, x += stepX, y += stepY) {
                const int column = static_cast<int>(x);
                const int row = static_cast<int>(y);
                if (x >= 0.0 && y >= 0.0 && column < columns && row < rowCount)
                    cover[static_cast<std::size_t>(column) * rows + static_cast<std::size_t>(row)] =
                        1;
            }
        }
    }

    static std::uint64_t keyOf(const QLineF& l)
    {
        const auto pixel = [](double v) {
            return static_cast<std::uint64_t>(static_cast<std::int64_t>(std::floor(v)) & 0xFFFF);
        };
        return pixel(l.x1()) | pixel(l.y1()) << 16 | pixel(l.x2()) << 32 | pixel(l.y2()) << 48;
    }

    // Rows a..b of a pixel column, as ColumnStrokes takes them.
    void cover(Slice& slice, double column, double a, double b) const
    {
        const int c = static_cast<int>(column) - m_plot.left();
        if (c < 0 || c >= m_plot.width())
            return;
        const auto row = [](double y) {
            return static_cast<int>(std::floor(std::clamp(y, -farPixel, farPixel)));
        };
        const int last = row(std::max(a, b));
        const int top = std::max(std::min(row(std::min(a, b) + 0.5), last), m_plot.top() - 1);
        const int bottom = std::min(last, m_plot.bottom());
        const int from = std::max(top, m_plot.top()) - m_plot.top();
        const int to = bottom - m_plot.top();
        if (from > to)
            return;
        const auto height = static_cast<std::size_t>(m_plot.height());
        std::fill_n(slice.cover.begin() +
                        static_cast<std::ptrdiff_t>(static_cast<std::size_t>(c) * height +
                                                    static_cast<std::size_t>(from)),
                    to - from + 1, static_cast<unsigned char>(1));
    }

    QPointF pixelOf(const wavedata::TracePoint& point) const
    {
#if WAVILO_PLOT_SSE2
        // The same arithmetic as stayInColumn's, so both paths agree to the bit.
        const __m128d p = toPixel(point);
        return {_mm_cvtsd_f64(p), _mm_cvtsd_f64(_mm_unpackhi_pd(p, p))};
#else
        return {(point.x - m_map.xOrigin) * m_map.xScale + m_map.xOffset,
                (point.y - m_map.yOrigin) * m_map.yScale + m_map.yOffset};
#endif
    }

#if WAVILO_PLOT_SSE2
    __m128d toPixel(const wavedata::TracePoint& point) const
    {
        const __m128d origin = _mm_set_pd(m_map.yOrigin, m_map.xOrigin);
        const __m128d scale = _mm_set_pd(m_map.yScale, m_map.xScale);
        const __m128d offset = _mm_set_pd(m_map.yOffset, m_map.xOffset);
        return _mm_add_pd(_mm_mul_pd(_mm_sub_pd(_mm_set_pd(point.y, point.x), origin), scale),
                          offset);
    }
#endif

    // The first point from `from` on that leaves `column` or lies beyond the far pixels
    // (or is NaN), with the extremes of y before it taken into lo and hi. This is where
    // nearly all the time goes: x and y of a point side by side in one register, four
    // points tested at once.
    std::size_t stayInColumn(wavedata::TraceView points, std::size_t from, std::size_t end,
                             double column, double& lo, double& hi) const
    {
#if WAVILO_PLOT_SSE2
        return points.withX([&](auto xAt) {
            std::size_t i = from;
            const double* const ys = points.ys().data();
            const auto pointAt = [&](std::size_t k) { return wavedata::TracePoint{xAt(k), ys[k]}; };
            // x in [column, column + 1) and y in [-far, far], i.e. below the next double.
            const __m128d low = _mm_set_pd(-farPixel, column);
            const __m128d high = _mm_set_pd(
                std::nextafter(farPixel, std::numeric_limits<double>::infinity()), column + 1.0);
            const auto inside = [&](__m128d p) {
                return _mm_and_pd(_mm_cmpge_pd(p, low), _mm_cmplt_pd(p, high));
            };
            __m128d least = _mm_set1_pd(lo);
            __m128d most = _mm_set1_pd(hi);
            constexpr std::size_t groupSize = wavedata::MinMaxPyramid::groupSize;
            // The pixel of a value is monotonic in it (each step rounds monotonically), so a
            // group's pixels lie between those of its extremes, which are points of it.
            const auto groupInside = [&](std::size_t g) {
                const wavedata::TracePoint lower{m_xGroups[g].lo, m_yGroups[g].lo};
                const wavedata::TracePoint upper{m_xGroups[g].hi, m_yGroups[g].hi};
                const __m128d a = toPixel(lower);
                const __m128d b = toPixel(upper);
                const __m128d small = _mm_min_pd(a, b);
                const __m128d large = _mm_max_pd(a, b);
                if (_mm_movemask_pd(_mm_and_pd(inside(small), inside(large))) != 3)
                    return false;
                least = _mm_min_pd(least, small);
                most = _mm_max_pd(most, large);
                return true;
            };
            // Points up to `stop` while they stay inside, four at a time, then one by one.
            const auto pointsInside = [&](std::size_t stop) {
                for (; i + 4 <= stop; i += 4) {
                    const __m128d a = toPixel(pointAt(i));
                    const __m128d b = toPixel(pointAt(i + 1));
                    const __m128d c = toPixel(pointAt(i + 2));
                    const __m128d d = toPixel(pointAt(i + 3));
                    const __m128d all = _mm_and_pd(_mm_and_pd(inside(a), inside(b)),
                                                   _mm_and_pd(inside(c), inside(d)));
                    if (_mm_movemask_pd(all) != 3)
                        break;
                    least = _mm_min_pd(least, _mm_min_pd(_mm_min_pd(a, b), _mm_min_pd(c, d)));
                    most = _mm_max_pd(most, _mm_max_pd(_mm_max_pd(a, b), _mm_max_pd(c, d)));
                }
                for (; i < stop; ++i) {
                    const __m128d p = toPixel(pointAt(i));
                    if (_mm_movemask_pd(inside(p)) != 3)
                        break;
                    least = _mm_min_pd(least, p);
                    most = _mm_max_pd(most, p);
                }
            };
            if (m_xGroups.empty()) {
                pointsInside(end);
            } else {
                for (;;) {
                    if (i % groupSize == 0) {
                        while (i + groupSize <= end && groupInside(i / groupSize))
                            i += groupSize;
                    }
                    // Up to the next group's start, point by point.
                    const std::size_t stop = std::min(end, (i / groupSize + 1) * groupSize);
                    pointsInside(stop);
                    if (i < stop || i == end)
                        break;
                }
            }
            lo = _mm_cvtsd_f64(_mm_unpackhi_pd(least, least));
            hi = _mm_cvtsd_f64(_mm_unpackhi_pd(most, most));
            return i;
        });
#else
        std::size_t i = from;
        for (; i < end; ++i) {
            const QPointF p = pixelOf(points[i]);
            // Two comparisons, no rounding (false for NaN, which takes the long way).
            if (!(p.x() >= column && p.x() < column + 1.0 && std::abs(p.y()) <= farPixel))
                break;
            lo = std::min(lo, p.y());
            hi = std::max(hi, p.y());
        }
        return i;
#endif
    }

    // Points [first, last) and the segment from the last of them on to the next one.
    void walk(wavedata::TraceView points, std::size_t first, std::size_t last, Slice& slice) const
    {
        const std::size_t end = std::min(last + 1, points.size());
        bool inRun = false;
        bool leapedIn = false; // the run began at the end of a leap
        std::size_t runPoints = 0;
        double runColumn = 0;
        double lo = 0;
        double hi = 0;
        QPointF previous;
        // A lone point between two leaps is the lines' own business.
        const auto flush = [&](bool leapingOut) {
            if (inRun && !(leapedIn && leapingOut && runPoints == 1))
                cover(slice, runColumn, lo, hi);
            inRun = false;
        };
        const auto start = [&](double column, double a, double b, bool leaped) {
            inRun = true;
            leapedIn = leaped;
            runPoints = 1;
            runColumn = column;
            lo = std::min(a, b);
            hi = std::max(a, b);
        };
        for (std::size_t i = first; i < end; ++i) {
            // Most points stay in the run's column.
            if (inRun) {
                const std::size_t stop = stayInColumn(points, i, end, runColumn, lo, hi);
                if (stop > i) {
                    runPoints += stop - i;
                    previous = pixelOf(points[stop - 1]);
                    i = stop;
                    if (i == end)
                        break;
                }
            }
            const QPointF p = pixelOf(points[i]);
            if (!drawable(p)) {
                flush(false);
                continue;
            }
            const QPointF q = clamped(p);
            const double column = std::floor(q.x());
            if (!inRun) {
                start(column, q.y(), q.y(), false);
            } else if (column == runColumn) {
                lo = std::min(lo, q.y());
                hi = std::max(hi, q.y());
                ++runPoints;
            } else if (std::abs(column - runColumn) == 1.0) {
                // Where the segment crosses into the next column.
                const double border = std::max(column, runColumn);
                const double t = (border - previous.x()) / (q.x() - previous.x());
                const double y = previous.y() + t * (q.y() - previous.y());
                lo = std::min(lo, y);
                hi = std::max(hi, y);
                ++runPoints;
                flush(false);
                start(column, y, q.y(), false);
            } else {
                flush(true);
                const QLineF leap(previous, q);
                if (slice.leapKeys.insert(keyOf(leap)).second)
                    slice.leaps.push_back(leap);
                start(column, q.y(), q.y(), true);
            }
            previous = q;
        }
        flush(false);
    }

    QRect m_plot;
    Mapping m_map;
    std::span<const wavedata::MinMaxPyramid::Span> m_xGroups;
    std::span<const wavedata::MinMaxPyramid::Span> m_yGroups;
};

// A column-major byte per pixel of `plot` as rectangles.
void fillCoverage(QPainter* painter, QRect plot, const std::vector<unsigned char>& cover,
                  const QColor& colour)
{
    const auto height = static_cast<std::size_t>(plot.height());
    PixelRuns runs;
    std::vector<std::pair<int, int>> column;
    for (int x = 0; x < plot.width(); ++x) {
        column.clear();
        const unsigned char* covered = cover.data() + static_cast<std::size_t>(x) * height;
        for (std::size_t row = 0; row < height;) {
            if (!covered[row]) {
                ++row;
                continue;
            }
            const std::size_t top = row;
            while (row < height && covered[row])
                ++row;
            column.emplace_back(plot.top() + static_cast<int>(top),
                                plot.top() + static_cast<int>(row) - 1);
        }
        runs.addColumn(plot.left() + x, column);
    }
    runs.fill(painter, colour);
}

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

QCPRange toRange(const wavedata::MinMaxPyramid::Span& span, bool& found)
{
    found = !span.empty();
    return found ? QCPRange(span.lo, span.hi) : QCPRange();
}

} // namespace

WavePlottable::WavePlottable(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPAbstractPlottable(keyAxis, valueAxis), m_record(std::make_shared<const wavedata::Record>())
{
    setObjectName(QStringLiteral("Wave"));
    setSelectable(QCP::stNone);
    // Aliased lines draw two to three times faster, which matters at full view of many samples.
    setAntialiased(false);
    setBrush(Qt::NoBrush);
}

std::vector<wavedata::MinMaxPyramid::Span> xGroupsOf(wavedata::TraceView pts, bool ascending)
{
    std::vector<wavedata::MinMaxPyramid::Span> groups;
    constexpr std::size_t groupSize = wavedata::MinMaxPyramid::groupSize;
    // Too short for groups to pay off: the reduction reads the points.
    if (ascending || pts.size() < 2 * groupSize)
        return groups;
    groups.resize((pts.size() + groupSize - 1) / groupSize);
    constexpr double largest = std::numeric_limits<double>::max();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        double lo = infinity;
        double hi = -infinity;
        bool drawable = true;
        for (std::size_t i = g * groupSize; i < std::min((g + 1) * groupSize, pts.size()); ++i) {
            const double x = pts[i].x;
            const bool finite = std::abs(x) <= largest;
            drawable &= finite && std::abs(pts[i].y) <= largest;
            lo = std::min(lo, finite ? x : infinity);
            hi = std::max(hi, finite ? x : -infinity);
        }
        groups[g] = drawable ? wavedata::MinMaxPyramid::Span{lo, hi}
                             : wavedata::MinMaxPyramid::Span{notANumber, notANumber};
    }
    return groups;
}

void WavePlottable::setRecord(std::shared_ptr<const wavedata::Record> record)
{
    m_record = record ? std::move(record) : std::make_shared<const wavedata::Record>();
    m_xGroups = xGroupsOf(points(), pyramid().ascending());
    m_reduced = QImage();
    m_reducedKey = {};
}

int WavePlottable::nearestIndex(double key) const
{
    const auto pts = points();
    if (pts.empty() || !std::isfinite(key))
        return -1;
    if (pyramid().ascending()) {
        const auto byX = [](const wavedata::TracePoint p, double k) { return p.x < k; };
        const auto above = std::lower_bound(pts.begin(), pts.end(), key, byX);
        if (above == pts.begin())
            return 0;
        const auto below = above - 1;
        if (above != pts.end() && (*above).x - key < key - (*below).x)
            return static_cast<int>(above - pts.begin());
        // The first of equal x values, as a scan from the start would find.
        const auto firstEqual = std::lower_bound(pts.begin(), below, (*below).x, byX);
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
    if (inSignDomain == QCP::sdBoth)
        return toRange(pyramid().xExtent(), foundRange);
    wavedata::MinMaxPyramid::Span span;
    for (const auto& p : points())
        if (hasSign(p.x, inSignDomain))
            span.add(p.x);
    return toRange(span, foundRange);
}

QCPRange WavePlottable::getValueRange(bool& foundRange, QCP::SignDomain inSignDomain,
                                      const QCPRange& inKeyRange) const
{
    const bool allKeys = inKeyRange == QCPRange();
    if (inSignDomain == QCP::sdBoth && allKeys)
        return toRange(pyramid().yExtent(), foundRange);
    wavedata::MinMaxPyramid::Span span;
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
    if (!keyAxis() || !valueAxis() || points().empty())
        return;
    // A picture too small for its margins leaves no plotting area, and nothing to draw.
    if (keyAxis()->axisRect()->width() <= 0 || keyAxis()->axisRect()->height() <= 0)
        return;
    applyDefaultAntialiasingHint(painter);
    QPen pen = mPen;
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);

    const std::size_t count = points().size();
    if (!m_pyramidEnabled) {
        drawPoints(painter, 0, count);
        return;
    }
    if (!pyramid().ascending()) {
        drawReduced(painter);
        return;
    }

    // The visible samples plus one on each side, whose segments run into view.
    const auto pts = points();
    const QCPRange range = keyAxis()->range();
    const auto byX = [](const wavedata::TracePoint& p, double k) { return p.x < k; };
    const auto toX = [](double k, const wavedata::TracePoint& p) { return k < p.x; };
    std::size_t first = static_cast<std::size_t>(
        std::lower_bound(pts.begin(), pts.end(), range.lower, byX) - pts.begin());
    std::size_t last =
        static_cast<std::size_t>(std::upper_bound(pts.begin() + static_cast<std::ptrdiff_t>(first),
                                                  pts.end(), range.upper, toX) -
                                 pts.begin());
    first = first > 0 ? first - 1 : 0;
    last = std::min(last + 1, count);

    const double width = std::max(1, keyAxis()->axisRect()->width());
    if (static_cast<double>(last - first) <= pointsPerColumnLimit * width)
        drawPoints(painter, first, last);
    else
        drawColumns(painter, first, last);
}

QRectF WavePlottable::clipArea() const
{
    // As the layer clips on the screen: the plot a row higher.
    const QRect plot = keyAxis()->axisRect()->rect();
    return {static_cast<double>(plot.left()), plot.top() - 1.0, static_cast<double>(plot.width()),
            static_cast<double>(plot.height())};
}

void WavePlottable::drawPoints(QCPPainter* painter, std::size_t first, std::size_t last) const
{
    if (vectorTarget(painter)) {
        ClippedLines lines(clipArea());
        QPointF previous;
        bool joined = false; // the previous point can be drawn
        for (std::size_t i = first; i < last; ++i) {
            const QPointF p = pixelOf(points()[i]);
            if (!drawable(p)) {
                joined = false;
                continue;
            }
            const QPointF q = clamped(p);
            if (joined)
                lines.add(previous, q);
            previous = q;
            joined = true;
        }
        lines.draw(painter);
        return;
    }
    PolylineWriter out(painter);
    for (std::size_t i = first; i < last; ++i)
        out.add(pixelOf(points()[i]));
}

void WavePlottable::drawColumns(QCPPainter* painter, std::size_t first, std::size_t last)
{
    const auto pts = points();
    const QRect rect = keyAxis()->axisRect()->rect();
    const int leftColumn = rect.left();
    const int rightColumn = rect.left() + rect.width(); // first column past the plot
    const auto columnOf = [this, &pts](std::size_t i) { return pixelColumnOf(pts[i].x); };
    const auto inColumn = [&](std::size_t i, double column) { return columnOf(i) <= column; };

    // First index in (from, to) beyond `column`, where `from` lies in it. Mostly the steps
    // are even, so a guess from the mean step hits after two look-ups; a gallop from the
    // guess handles the rest.
    const double meanStep =
        last - first > 1 ? (pts[last - 1].x - pts[first].x) / static_cast<double>(last - 1 - first)
                         : 0.0;
    const auto columnEnd = [&](std::size_t from, std::size_t to, double column) {
        std::size_t guess = from + 1;
        if (meanStep > 0.0) {
            const double ahead = (keyAxis()->pixelToCoord(column + 1.0) - pts[from].x) / meanStep;
            if (ahead > 1.0)
                guess = from + static_cast<std::size_t>(
                                   std::min(std::ceil(ahead), static_cast<double>(to - from)));
        }
        std::size_t inside = from; // in the column
        std::size_t beyond = to;   // past it, or the end
        if (guess < to && inColumn(guess, column)) {
            inside = guess;
            for (std::size_t step = 1;; step *= 2) {
                if (inside + step >= to)
                    break;
                if (!inColumn(inside + step, column)) {
                    beyond = inside + step;
                    break;
                }
                inside += step;
            }
        } else {
            beyond = std::min(guess, to);
            for (std::size_t step = 1; beyond - inside > 1; step *= 2) {
                const std::size_t probe = beyond - std::min(step, beyond - inside - 1);
                if (inColumn(probe, column)) {
                    inside = probe;
                    break;
                }
                beyond = probe;
            }
        }
        const auto begin = pts.begin();
        return static_cast<std::size_t>(
            std::partition_point(
                begin + static_cast<std::ptrdiff_t>(inside + 1),
                begin + static_cast<std::ptrdiff_t>(beyond),
                [&](const wavedata::TracePoint& p) { return pixelColumnOf(p.x) <= column; }) -
            begin);
    };

    // Each column is one vertical stroke over the min/max of its samples, which covers all
    // the segments between them. The segments from column to column are drawn as they are,
    // so the picture keeps its shape where the trace crosses a column border.
    ColumnStrokes strokes(leftColumn, rightColumn, rect.top() - 1, rect.bottom());
    std::vector<QLineF> links;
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
        const wavedata::MinMaxPyramid::Span ys = pyramid().yRange(pts, i, end);
        if (!ys.empty())
            strokes.add(static_cast<int>(column), valueAxis()->coordToPixel(ys.lo),
                        valueAxis()->coordToPixel(ys.hi));
        if (end < last)
            link(end - 1);
        i = end;
    }
    for (; i + 1 < last; ++i)
        link(i);

    if (!vectorTarget(painter)) {
        strokes.fill(painter, painter->pen().color(), m_strokeImage);
        painter->drawLines(links.data(), static_cast<int>(links.size()));
        return;
    }
    strokes.fillRects(painter, painter->pen().color());
    ClippedLines joins(clipArea());
    for (const QLineF& line : links)
        joins.add(line.p1(), line.p2());
    joins.draw(painter);
}

void WavePlottable::drawReduced(QCPPainter* painter)
{
    const QRect plot = keyAxis()->axisRect()->rect();
    const QColor colour = painter->pen().color();
    const ReducedKey key{m_record.get(), points().size(), keyAxis()->range(), valueAxis()->range(),
                         plot,           colour.rgba()};
    const bool linear = keyAxis()->scaleType() == QCPAxis::stLinear &&
                        valueAxis()->scaleType() == QCPAxis::stLinear;
    // Wider pens cover more than a pixel a point; those and other scales take every point.
    if (!linear || painter->pen().width() > 1) {
        drawPoints(painter, 0, points().size());
        return;
    }
    const auto mapping = [](const QCPAxis* axis) {
        const QCPRange range = axis->range();
        const double from = axis->coordToPixel(range.lower);
        const double scale = (axis->coordToPixel(range.upper) - from) / range.size();
        return std::tuple{range.lower, scale, from};
    };
    const auto [xOrigin, xScale, xOffset] = mapping(keyAxis());
    const auto [yOrigin, yScale, yOffset] = mapping(valueAxis());
    ListOrderRaster raster(plot, {xOrigin, xScale, xOffset, yOrigin, yScale, yOffset}, m_xGroups,
                           pyramid().yGroups());
    if (vectorTarget(painter)) {
        // Made afresh for the picture's own plot, and kept apart from the screen's.
        fillCoverage(painter, plot, raster.coverage(points()), colour);
        return;
    }
    if (!(key == m_reducedKey) || m_reduced.isNull()) {
        m_reduced = raster.render(points(), colour);
        m_reducedKey = key;
    }
    painter->drawImage(plot.topLeft(), m_reduced);
}

void WavePlottable::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const
{
    painter->setPen(mPen);
    painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
}
