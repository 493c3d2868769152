// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <qcustomplot.h>

// The crosshair snaps to a point within this many pixels of the pointer.
inline constexpr double grabRadiusPixels = 20.0;

// What the time chart and the spectrum share: white, tick labels drawn afresh and with "."
// under any locale, the axes' fonts, and wheel zoom and drag on the horizontal axis only.
void setChartLook(QCustomPlot& plot);

// A dashed vertical crosshair, hidden, on a buffered layer of its own, so that moving it
// redraws that layer and never the trace.
QCPItemStraightLine* addCrossHair(QCustomPlot& plot, const QString& name);
