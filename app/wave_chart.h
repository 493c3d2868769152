// SPDX-License-Identifier: GPL-3.0-or-later
// The chart `Chart`: draws the display state's trace through the plottable `Wave`, the
// horizontal line `lnVertPos` and the red reference line `lnHorPos`, and owns the chart
// tools (wheel zoom of the time axis, horizontal drag pan, Shift + left button crosshair).
// It reads the display state; the window's handlers change it.
#pragma once

#include <QSize>
#include <QString>
#include <qcustomplot.h>

#include "wavedata/display_state.h"

class WaveChart : public QCustomPlot
{
    Q_OBJECT

public:
    explicit WaveChart(wavedata::DisplayState& state, QWidget* parent = nullptr);
    ~WaveChart() override;

    /// Takes the axis titles, series colour and line positions from the display state
    /// and redraws (unless redrawing is held).
    void syncFromState();
    /// The trace was replaced: rebuilds what drawing needs and forgets the crosshair.
    void traceChanged();
    /// Both axes to the trace and both lines.
    void zoomFullExtent();
    void holdRedraw();
    void resumeRedraw();

    /// Index of the sample under the crosshair, -1 when none is shown.
    int crossHairIndex() const;

    /// The chart as shown, at its current size and zoom. False when the file can't be written.
    bool savePngFile(const QString& fileName);

    /// A chart of `state` at `size`, zoomed to the full extent, written without a window.
    static bool exportPng(wavedata::DisplayState& state, const QString& fileName, QSize size);

signals:
    /// The crosshair points at sample `index` (after a move, and on every redraw while shown).
    void crossHairMoved(int index);
    /// The left button was released with Shift held; `index` is -1 when no sample was in reach.
    void crossHairReleased(int index);
    /// A button release that no chart tool took; `buttons` includes the released button.
    void chartMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                      Qt::MouseButtons buttons, QPoint pos);
};
