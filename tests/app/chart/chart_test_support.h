// SPDX-License-Identifier: GPL-3.0-or-later
// What the chart tests share: traces, a chart in a shown window, mouse and wheel input.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstddef>
#include <utility>
#include <vector>

#include "wave_chart.h"
#include "wavedata/display_state.h"

namespace charttest {

/// `periods` periods of a sine of amplitude 1000 over x = 0 .. n-1.
wavedata::Trace sineTrace(std::size_t n, double periods);
wavedata::Trace traceOf(const std::vector<std::pair<double, double>>& points);

/// A WaveChart the way the window holds it: a child of a shown widget, 800×500 by default.
class ShownChart
{
public:
    explicit ShownChart(QSize size = {800, 500});
    ShownChart(const ShownChart&) = delete;
    ShownChart& operator=(const ShownChart&) = delete;

    /// What the window does at the end of a load.
    void load(wavedata::Trace trace);
    /// The widget position of plot coordinates.
    QPointF pixelAt(double x, double y) const;
    /// A point in the middle of the plotting area at time `x`.
    QPointF pixelAtTime(double x) const;

    wavedata::DisplayState state; // outlives the chart, as in the window
    QWidget host;
    WaveChart* chart;
};

void sendMouse(QWidget* widget, QEvent::Type type, QPointF pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers keys);
/// Press at `from`, moves in steps carrying the button, release at `to`.
void drag(QWidget* widget, QPointF from, QPointF to, Qt::MouseButton button,
          Qt::KeyboardModifiers keys, int steps = 8);
void wheel(QWidget* widget, QPointF pos, int angleY, Qt::KeyboardModifiers keys);

} // namespace charttest
