// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart_test_support.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace charttest {

wavedata::Trace sineTrace(std::size_t n, double periods)
{
    wavedata::Trace trace(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double phase =
            2.0 * std::numbers::pi * periods * static_cast<double>(i) / static_cast<double>(n);
        trace[i] = {static_cast<double>(i), 1000.0 * std::sin(phase)};
    }
    return trace;
}

wavedata::Trace traceOf(const std::vector<std::pair<double, double>>& points)
{
    wavedata::Trace trace;
    for (const auto& [x, y] : points)
        trace.push_back({x, y});
    return trace;
}

ShownChart::ShownChart(QSize size)
{
    wavedata::InitDisplayState(state);
    chart = new WaveChart(state, &host);
    chart->setGeometry(QRect(QPoint(0, 0), size));
    host.resize(size);
    host.show();
    if (!QTest::qWaitForWindowExposed(&host))
        qFatal("chart window not exposed");
}

void ShownChart::load(wavedata::Trace trace)
{
    state.trace = std::move(trace);
    chart->traceChanged();
    chart->zoomFullExtent();
}

QPointF ShownChart::pixelAt(double x, double y) const
{
    return {chart->xAxis->coordToPixel(x), chart->yAxis->coordToPixel(y)};
}

QPointF ShownChart::pixelAtTime(double x) const
{
    return {chart->xAxis->coordToPixel(x), chart->axisRect()->rect().center().y() + 0.0};
}

void sendMouse(QWidget* widget, QEvent::Type type, QPointF pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers keys)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, keys);
    QApplication::sendEvent(widget, &event);
}

void drag(QWidget* widget, QPointF from, QPointF to, Qt::MouseButton button,
          Qt::KeyboardModifiers keys, int steps)
{
    sendMouse(widget, QEvent::MouseButtonPress, from, button, button, keys);
    for (int i = 1; i <= steps; ++i) {
        const QPointF at = from + (to - from) * (static_cast<double>(i) / steps);
        sendMouse(widget, QEvent::MouseMove, at, Qt::NoButton, button, keys);
    }
    sendMouse(widget, QEvent::MouseButtonRelease, to, button, Qt::NoButton, keys);
}

void wheel(QWidget* widget, QPointF pos, int angleY, Qt::KeyboardModifiers keys)
{
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, angleY), Qt::NoButton,
                      keys, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

std::vector<std::pair<int, int>> columnExtents(const QImage& image, QRect area, QColor colour)
{
    const QRgb wanted = colour.rgb();
    std::vector<std::pair<int, int>> extents;
    for (int x = area.left(); x <= area.right(); ++x) {
        std::pair<int, int> extent{-1, -1};
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (image.pixel(x, y) != wanted)
                continue;
            if (extent.first < 0)
                extent.first = y;
            extent.second = y;
        }
        extents.push_back(extent);
    }
    return extents;
}

bool withinOnePixel(const std::vector<std::pair<int, int>>& a,
                    const std::vector<std::pair<int, int>>& b, std::size_t i)
{
    if (a[i].first < 0)
        return true;
    int top = std::numeric_limits<int>::max();
    int bottom = std::numeric_limits<int>::min();
    for (std::size_t j = i > 0 ? i - 1 : 0; j <= std::min(i + 1, b.size() - 1); ++j) {
        if (b[j].first < 0)
            continue;
        top = std::min(top, b[j].first);
        bottom = std::max(bottom, b[j].second);
    }
    return a[i].first >= top - 1 && a[i].second <= bottom + 1;
}

} // namespace charttest
