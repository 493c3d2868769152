// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure_controller.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

#include "measure_dock.h"
#include "second_trace.h"
#include "wave_chart.h"
#include "wave_plottable.h"
#include "wavedata/display_state.h"
#include "wavedata/sample_export.h"

namespace {

// Longer than the gap between the steps of a wheel zoom or a drag.
constexpr int timingDelayMs = 150;

} // namespace

MeasureController::MeasureController(WaveChart& chart, const wavedata::DisplayState& state,
                                     MeasureDock& dock, QObject* parent)
    : QObject(parent), m_chart(chart), m_state(state), m_dock(dock)
{
    // The window's own, where the pauses are watched (tests wait for its timers to rest).
    m_timer = new QTimer(parent ? parent : this);
    // Starting a running single-shot timer begins its interval again, so a row of zoom steps less
    // than 150 ms apart leads to one timing pass, after the last of them.
    m_timer->setSingleShot(true);
    m_timer->setInterval(timingDelayMs);
    connect(m_timer, &QTimer::timeout, this, &MeasureController::timingDue);
}

// Marks what was computed from the first record as out of date; the next rangeChanged() and timing
// pass compute it anew. The delays go too, as they depend on both records. The empty stretch 0, 0
// matches no real one, whose end is at least 1, so measureBetweenCursors() cannot take the new
// samples for the old.
void MeasureController::forgetFirst()
{
    m_sumsCurrent = false;
    m_totalTimingCurrent = false;
    m_delaysCurrent = false;
    m_cursorFirst = m_cursorLast = 0;
}

void MeasureController::traceChanged()
{
    forgetFirst();
    // The first's file may be another now.
    if (secondShown())
        showSecondBlock();
    // The range comes before the cursors: measureBetweenCursors() needs m_sumsCurrent, which
    // rangeChanged() sets. In the other order the cursor column would be cleared.
    if (m_active) {
        rangeChanged();
        cursorMoved();
    }
}

void MeasureController::pointsReplaced()
{
    forgetFirst();
    if (m_active) {
        rangeChanged();
        cursorMoved();
    }
}

// Shows the level values at once and leaves the timing to the timer. While the panel is active the
// chart must have a record, as it is dereferenced without a check.
void MeasureController::rangeChanged()
{
    if (!m_active)
        return;
    const wavedata::Record& record = *m_chart.record();
    const wavedata::MinMaxPyramid& pyramid = record.pyramid();
    // Measured once per trace and before the view, which takes over m_totalMeasured when an
    // unordered record is wholly visible.
    if (!m_sumsCurrent) {
        m_sumsCurrent = true;
        m_totalMeasured = wavedata::MeasureLevels(record, 0, record.size());
        m_dock.showValues(MeasureDock::TotalColumn, m_totalMeasured, m_state.timeUnit,
                          m_state.voltUnit);
    }

    // Samples in time order make the visible ones one run of indices. In any other order
    // only a view of all of them is one (a restarting record zoomed out, say).
    const QCPRange range = m_chart.xAxis->range();
    // Both ends of the record's time extent must lie in the range: an extent of 0 to 10 is all
    // visible in -1 to 11, but not in 2 to 11.
    const bool allVisible = !record.empty() && range.lower <= pyramid.xExtent().lo &&
                            pyramid.xExtent().hi <= range.upper;
    const bool contiguous = record.timeAscends() || allVisible;
    // The view is the whole record here, so its values are the total's and need no second
    // measuring.
    if (contiguous && !record.timeAscends()) {
        m_viewFirst = 0;
        m_viewLast = record.size();
        m_dock.showValues(MeasureDock::ViewColumn, m_totalMeasured, m_state.timeUnit,
                          m_state.voltUnit);
    } else if (contiguous) {
        std::tie(m_viewFirst, m_viewLast) = m_chart.visibleSamples();
        const wavedata::Measurements view =
            wavedata::MeasureLevels(record, m_viewFirst, m_viewLast);
        m_dock.showValues(MeasureDock::ViewColumn, view, m_state.timeUnit, m_state.voltUnit);
    } else {
        // Samples in no time order and partly out of view form no single run of indices to
        // measure, so the column shows undefined values rather than those of an earlier range.
        m_dock.clearColumn(MeasureDock::ViewColumn);
    }
    // Tells timingDue() that the view indices belong to this range. It is false for a cleared
    // column, which the pause then leaves cleared.
    m_viewTimingDue = contiguous;
    if (secondShown())
        secondRangeChanged();
    // Started for either trace's range: secondRangeChanged() sets its flag but relies on this
    // start.
    m_timer->start();
}

// The guard before m_second and the chart's second wave are dereferenced: secondRangeChanged(),
// secondAtCursors(), secondTimingDue() and delaysDue() check neither pointer themselves.
bool MeasureController::secondShown() const
{
    return m_second && m_second->isOpen() && m_chart.secondWave() && m_dock.secondBlockShown();
}

void MeasureController::forgetSecond()
{
    m_secondSumsCurrent = false;
    m_secondTotalTimingCurrent = false;
    m_secondViewFirst = m_secondViewLast = 0;
    m_secondViewTimingDue = false;
    m_delaysCurrent = false;
}

// Goes through rangeChanged() rather than secondRangeChanged(), as that checks whether the block
// is shown and starts the timer. The first's total is still current and is not measured again.
void MeasureController::secondPointsReplaced()
{
    forgetSecond();
    if (m_active)
        rangeChanged();
}

void MeasureController::secondChanged()
{
    forgetSecond();
    if (m_second && m_second->isOpen() && m_chart.secondWave()) {
        // The block must stand before rangeChanged() runs, because secondShown() asks the dock for
        // it and would otherwise skip the second's values.
        showSecondBlock();
    } else {
        m_dock.hideSecondBlock();
        m_dock.hideDelays();
    }
    if (m_active) {
        rangeChanged();
        cursorMoved();
    }
}

void MeasureController::showSecondBlock()
{
    m_dock.showSecondBlock(m_chart.wave()->name(), m_chart.wave()->pen().color(),
                           m_chart.secondWave()->name(), m_chart.secondWave()->pen().color());
}

void MeasureController::secondRangeChanged()
{
    const wavedata::Record& record = *m_second->record();
    const wavedata::DisplayState& state = m_second->state();
    if (!m_secondSumsCurrent) {
        m_secondSumsCurrent = true;
        m_secondTotal = wavedata::MeasureLevels(record, 0, record.size());
        m_dock.showValues(MeasureDock::SecondTotalColumn, m_secondTotal, state.timeUnit,
                          state.voltUnit);
    }
    // The chart's range in the second's own time unit, as its hidden axis has it.
    const QCPRange range = m_chart.xAxis->range();
    const double scale = m_chart.secondTimeScale();
    // The scale is the chart's units per unit of the second: at 1000, a chart range of 500 to 1500
    // becomes 0.5 to 1.5. Comparing the record's extent with the unscaled range would pick the
    // wrong samples.
    const double lo = range.lower / scale;
    const double hi = range.upper / scale;
    const wavedata::MinMaxPyramid& pyramid = record.pyramid();
    const bool allVisible =
        !record.empty() && lo <= pyramid.xExtent().lo && pyramid.xExtent().hi <= hi;
    const bool contiguous = record.timeAscends() || allVisible;
    // An ordered record that is wholly visible takes this way too and reuses the total instead of
    // measuring all samples again.
    if (contiguous && (allVisible || !record.timeAscends())) {
        m_secondViewFirst = 0;
        m_secondViewLast = record.size();
        m_dock.showValues(MeasureDock::SecondViewColumn, m_secondTotal, state.timeUnit,
                          state.voltUnit);
    } else if (contiguous) {
        std::tie(m_secondViewFirst, m_secondViewLast) = wavedata::VisibleSamples(record, lo, hi);
        m_dock.showValues(MeasureDock::SecondViewColumn,
                          wavedata::MeasureLevels(record, m_secondViewFirst, m_secondViewLast),
                          state.timeUnit, state.voltUnit);
    } else {
        m_dock.clearColumn(MeasureDock::SecondViewColumn);
    }
    m_secondViewTimingDue = contiguous;
}

// Stops the timer first, or the pending timeout would run a pass again for the same moves. It
// works on what rangeChanged() and cursorMoved() left marked as due.
void MeasureController::timingNow()
{
    m_timer->stop();
    timingDue();
}

void MeasureController::timingDue()
{
    // Without current sums, m_totalMeasured still describes an earlier record, and adding timing
    // to it would mix two traces.
    if (!m_active || !m_sumsCurrent)
        return;
    const wavedata::Record& record = *m_chart.record();
    if (!m_totalTimingCurrent) {
        // Adds the crossing-based values to the levels already in m_totalMeasured, so that a view
        // of the whole record can later show both without a pass of its own.
        wavedata::MeasureTiming(record, 0, record.size(), m_totalMeasured);
        m_totalTimingCurrent = true;
        m_dock.showTiming(MeasureDock::TotalColumn, m_totalMeasured, m_state.timeUnit,
                          m_state.voltUnit);
    }
    // Measures the samples from first up to but not including last. Indices that do not fit the
    // present record are dropped, and the whole record takes the total's values.
    const auto timing = [&](MeasureDock::Column column, std::size_t first, std::size_t last) {
        if (last > record.size() || first > last)
            return;
        if (first == 0 && last == record.size()) {
            m_dock.showTiming(column, m_totalMeasured, m_state.timeUnit, m_state.voltUnit);
            return;
        }
        wavedata::Measurements values = wavedata::MeasureLevels(record, first, last);
        wavedata::MeasureTiming(record, first, last, values);
        m_dock.showTiming(column, values, m_state.timeUnit, m_state.voltUnit);
    };
    // The exchange reads the flag and clears it in one step, so an unchanged view is not measured
    // again when the timer was started for the cursors alone.
    if (std::exchange(m_viewTimingDue, false))
        timing(MeasureDock::ViewColumn, m_viewFirst, m_viewLast);
    if (secondShown() && m_secondSumsCurrent) {
        secondTimingDue();
        delaysDue();
    }
    if (std::exchange(m_cursorTimingDue, false))
        timing(MeasureDock::CursorColumn, m_cursorFirst, m_cursorLast);
}

void MeasureController::secondTimingDue()
{
    const wavedata::Record& record = *m_second->record();
    const wavedata::DisplayState& state = m_second->state();
    if (!m_secondTotalTimingCurrent) {
        wavedata::MeasureTiming(record, 0, record.size(), m_secondTotal);
        m_secondTotalTimingCurrent = true;
        m_dock.showTiming(MeasureDock::SecondTotalColumn, m_secondTotal, state.timeUnit,
                          state.voltUnit);
    }
    // The total above is handled first, since the whole-record case below shows its timing.
    if (!std::exchange(m_secondViewTimingDue, false))
        return;
    const std::size_t first = m_secondViewFirst;
    const std::size_t last = m_secondViewLast;
    if (last > record.size() || first > last)
        return;
    if (first == 0 && last == record.size()) {
        m_dock.showTiming(MeasureDock::SecondViewColumn, m_secondTotal, state.timeUnit,
                          state.voltUnit);
        return;
    }
    wavedata::Measurements values = wavedata::MeasureLevels(record, first, last);
    wavedata::MeasureTiming(record, first, last, values);
    m_dock.showTiming(MeasureDock::SecondViewColumn, values, state.timeUnit, state.voltUnit);
}

void MeasureController::delaysDue()
{
    // Set before measuring, so that a pair without a result is not tried again at each pause.
    // forgetFirst() and forgetSecond() clear it.
    if (std::exchange(m_delaysCurrent, true))
        return;
    // Each record is passed with its own time unit, as the two may differ; the result is shown in
    // the first's.
    const std::optional<wavedata::EdgeDelays> delays =
        wavedata::MeasureEdgeDelays(*m_chart.record(), m_state.timeUnit, *m_second->record(),
                                    m_second->state().timeUnit);
    if (delays && (delays->rising || delays->falling))
        m_dock.showDelays(*delays, m_state.timeUnit);
    else
        m_dock.hideDelays();
}

void MeasureController::cursorMoved()
{
    if (!m_active)
        return;
    const int index = m_chart.crossHairIndex();
    const wavedata::Trace& trace = m_state.trace;
    QString deltaT, inverse, deltaU, voltage;
    std::optional<double> cursorX;
    // A crosshair that is absent or beyond the trace leaves the texts empty, which the dock shows
    // as undefined, and cursorX unset, which empties the second's column too.
    if (index >= 0 && std::size_t(index) < trace.size()) {
        const wavedata::TracePoint cursor = trace[std::size_t(index)];
        cursorX = cursor.x;
        // ΔT as the cursor box shows it.
        deltaT = QString::fromStdString(m_state.cursorDelta) + QLatin1Char(' ') +
                 QString::fromStdString(wavedata::UnitText(m_state.timeUnit));
        // A crosshair on the reference line has no inverse, hence the check for zero. A distance
        // of 2 ms gives 0.5 per ms, shown as 500.0 Hz.
        const double delta = cursor.x - m_state.referenceLine;
        if (delta != 0.0 && std::isfinite(delta))
            inverse = MeasureDock::frequencyText(1.0 / delta, m_state.timeUnit);
        voltage = MeasureDock::valueText(cursor.y, m_state.voltUnit);
        // The voltage step is taken from the sample nearest the reference line, while the time
        // step above counts from the line itself.
        const int reference = m_chart.wave()->nearestIndex(m_state.referenceLine);
        if (reference >= 0)
            deltaU = MeasureDock::valueText(cursor.y - trace[std::size_t(reference)].y,
                                            m_state.voltUnit);
    }
    m_dock.showCursor(MeasureDock::DeltaTRow, deltaT);
    m_dock.showCursor(MeasureDock::InverseDeltaTRow, inverse);
    m_dock.showCursor(MeasureDock::DeltaURow, deltaU);
    m_dock.showCursor(MeasureDock::VoltageRow, voltage);
    if (secondShown()) {
        // Both traces share the cursors' times, so the time rows repeat in the second's column;
        // its voltages are looked up separately.
        m_dock.showCursor(MeasureDock::DeltaTRow, deltaT, MeasureDock::SecondCursorColumn);
        m_dock.showCursor(MeasureDock::InverseDeltaTRow, inverse, MeasureDock::SecondCursorColumn);
        secondAtCursors(cursorX);
    }
    measureBetweenCursors(index);
}

void MeasureController::secondAtCursors(std::optional<double> cursorX)
{
    // The second's samples nearest to the crosshair's and the reference line's times, in its
    // own time unit.
    QString deltaU, voltage;
    const double scale = m_chart.secondTimeScale();
    const WavePlottable& wave = *m_chart.secondWave();
    const wavedata::TraceView points = m_second->record()->points();
    if (cursorX) {
        const int at = wave.nearestIndex(*cursorX / scale);
        const int reference = wave.nearestIndex(m_state.referenceLine / scale);
        const wavedata::UnitCode voltUnit = m_second->state().voltUnit;
        // A value at the crosshair is shown even when no sample is found for the reference line;
        // the step then stays undefined.
        if (at >= 0) {
            const double y = points[std::size_t(at)].y;
            voltage = MeasureDock::valueText(y, voltUnit);
            if (reference >= 0)
                deltaU = MeasureDock::valueText(y - points[std::size_t(reference)].y, voltUnit);
        }
    }
    m_dock.showCursor(MeasureDock::DeltaURow, deltaU, MeasureDock::SecondCursorColumn);
    m_dock.showCursor(MeasureDock::VoltageRow, voltage, MeasureDock::SecondCursorColumn);
}

void MeasureController::measureBetweenCursors(int crossHair)
{
    const wavedata::Record& record = *m_chart.record();
    // Only samples in time order make the stretch between two times one run of indices.
    const int reference = m_chart.wave()->nearestIndex(m_state.referenceLine);
    const bool defined = m_sumsCurrent && record.timeAscends() && crossHair >= 0 &&
                         std::size_t(crossHair) < record.size() && reference >= 0;
    if (!defined) {
        // Resets the remembered stretch, so that the same cursors count as new once they are
        // defined again and refill the cleared column.
        m_cursorFirst = m_cursorLast = 0;
        m_cursorTimingDue = false;
        m_dock.clearColumn(MeasureDock::CursorColumn);
        return;
    }
    // The cursors may stand in either order, and both samples count: crosshair 12 and reference 5
    // give the stretch from 5 up to but not including 13, eight samples.
    const std::size_t first = std::size_t(std::min(crossHair, reference));
    const std::size_t last = std::size_t(std::max(crossHair, reference)) + 1;
    // Every redraw reports the crosshair again: the same stretch needs no new pass.
    if (first == m_cursorFirst && last == m_cursorLast)
        return;
    m_cursorFirst = first;
    m_cursorLast = last;
    m_dock.showValues(MeasureDock::CursorColumn, wavedata::MeasureLevels(record, first, last),
                      m_state.timeUnit, m_state.voltUnit);
    // Set after the early return above, so redraws with unmoved cursors do not put off the timer's
    // pass again and again.
    m_cursorTimingDue = true;
    m_timer->start();
}
