// SPDX-License-Identifier: GPL-3.0-or-later
// What the measurements panel shows and when it is computed: level values of the visible
// range and of the samples between the cursors follow every zoom, pan and cursor move at once
// (range sums and the chart's pyramid, a few look-ups); the state levels and crossing-based
// values, which need a pass over the samples, wait until zoom, pan and cursors pause. While
// the panel is hidden it computes nothing. A second trace's whole record and visible range
// follow the same paths, its range in its own time unit; the delays between the two whole
// records wait for a pause as the crossing-based values do.
#pragma once

#include <QObject>

#include <cstddef>
#include <optional>

#include "wavedata/measure.h"

class MeasureDock;
class SecondTrace;
class QTimer;
class WaveChart;
namespace wavedata {
struct DisplayState;
}

class MeasureController : public QObject
{
    Q_OBJECT

public:
    /// Reads `chart`'s record and `state`'s units and lines, writes into `dock`; all three
    /// outlive it.
    MeasureController(WaveChart& chart, const wavedata::DisplayState& state, MeasureDock& dock,
                      QObject* parent = nullptr);

    /// Whether the panel is asked for; only then are values computed.
    void setActive(bool on) { m_active = on; }
    bool active() const { return m_active; }

    /// A new trace: the whole record's values and the range sums are out of date.
    void traceChanged();
    /// The same source's new points (a live frame): the values are out of date, the names
    /// that head the blocks are not.
    void pointsReplaced();
    /// The second trace (or none) whose block the panel shows beside the first's; it
    /// outlives this.
    void setSecond(const SecondTrace* second) { m_second = second; }
    /// The second trace opened, was re-read or closed: its block comes, changes or goes.
    void secondChanged();
    /// The second's new points of the same source, as pointsReplaced().
    void secondPointsReplaced();

    /// The visible range's level values at once, its crossing-based ones after the redraw.
    void rangeChanged();
    /// The crossing-based values now rather than once the moves pause: for a trace that is
    /// replaced faster than any pause comes (the live view's frames), and short.
    void timingNow();
    /// The cursor pair and the samples between the cursors.
    void cursorMoved();

private:
    void forgetFirst();
    void forgetSecond();
    void timingDue();
    /// The values of the samples from the crosshair to the reference line, both included.
    void measureBetweenCursors(int crossHair);
    /// The second's block header: the files' names and the chart's colours.
    void showSecondBlock();
    void secondRangeChanged();
    void secondTimingDue();
    /// The second's value at the crosshair's time and its step from the reference line's.
    void secondAtCursors(std::optional<double> cursorX);
    /// The delays between the two whole records, once per pair of traces.
    void delaysDue();
    bool secondShown() const;

    WaveChart& m_chart;
    const wavedata::DisplayState& m_state;
    MeasureDock& m_dock;
    QTimer* m_timer = nullptr; // the crossing-based values, once zoom and pan pause
    bool m_active = false;
    bool m_sumsCurrent = false;
    bool m_totalTimingCurrent = false;
    wavedata::Measurements m_totalMeasured;
    std::size_t m_viewFirst = 0; // the visible samples [m_viewFirst, m_viewLast)
    std::size_t m_viewLast = 0;
    bool m_viewTimingDue = false;
    std::size_t m_cursorFirst = 0; // the samples between the cursors [m_cursorFirst, m_cursorLast)
    std::size_t m_cursorLast = 0;
    bool m_cursorTimingDue = false;

    const SecondTrace* m_second = nullptr;
    bool m_secondSumsCurrent = false;
    bool m_secondTotalTimingCurrent = false;
    wavedata::Measurements m_secondTotal;
    std::size_t m_secondViewFirst = 0;
    std::size_t m_secondViewLast = 0;
    bool m_secondViewTimingDue = false;
    bool m_delaysCurrent = false;
};
