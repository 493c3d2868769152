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

// Builds traces and plays user input into a chart for the tests. ShownChart fills the display
// state, puts a chart reading it into a window and waits until that window is on screen. The pixel
// helpers turn plot coordinates into widget positions under the current axis ranges, so they must
// be called again after a zoom or pan. Mouse and wheel events are delivered synchronously, so a
// test can check the chart right after the call.
wavedata::Trace sineTrace(std::size_t n, double periods)
{
    wavedata::Trace trace(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double phase =
            2.0 * std::numbers::pi * periods * static_cast<double>(i) / static_cast<double>(n);
        trace.set(i, {static_cast<double>(i), 1000.0 * std::sin(phase)});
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
    // The samples must be in place before the chart is told of them, and the zoom comes last
    // because it works from the new trace.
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
    // Adding 0.0 turns the int into a double, since braces do not allow narrowing.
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
        // With 8 steps over 200 pixels the moves are 25 pixels apart, the last one at the release
        // point.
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

} // namespace charttest
