// SPDX-License-Identifier: GPL-3.0-or-later
// The measurements panel: level values of the visible range and of the samples between the
// cursors follow every zoom, pan and cursor move at once (range sums and the chart's pyramid,
// a few look-ups); the state levels and crossing-based values, which need a pass over the
// samples, wait until zoom, pan and cursors pause. Hidden, it computes nothing.
#include <QAction>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <tuple>
#include <utility>

#include "measure_dock.h"
#include "texts.h"
#include "wave_chart.h"
#include "wave_plottable.h"
#include "wavilo_main.h"

namespace {

// Longer than the gap between the steps of a wheel zoom or a drag.
constexpr int timingDelayMs = 150;

} // namespace

void Tmain::setupMeasure()
{
    actMeasure->setCheckable(true);
    actMeasure->setText(QString::fromUtf8(texts::capmeasure));
    actMeasure->setToolTip(QString::fromUtf8(texts::hntmeasure));
    actMeasure->setStatusTip(QString::fromUtf8(texts::hntmeasure));
    actMeasure->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(actMeasure, &QAction::toggled, this, &Tmain::actMeasureToggled);

    dockMeasure = new MeasureDock(this);
    addDockWidget(Qt::RightDockWidgetArea, dockMeasure);
    // Hidden until asked for, so that the window starts as it always looked.
    dockMeasure->hide();
    connect(dockMeasure, &MeasureDock::closed, actMeasure,
            [this] { actMeasure->setChecked(false); });

    m_measureTimer = new QTimer(this);
    m_measureTimer->setSingleShot(true);
    m_measureTimer->setInterval(timingDelayMs);
    connect(m_measureTimer, &QTimer::timeout, this, &Tmain::measureTimingDue);

    connect(Chart->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &Tmain::measureRangeChanged);
    connect(Chart, &WaveChart::crossHairMoved, this, &Tmain::updateMeasureCursor);
}

void Tmain::actMeasureToggled(bool on)
{
    if (!dockMeasure->isHidden() == on)
        return;
    // The panel comes beside the chart rather than out of it, and takes its room back.
    const bool resizable =
        isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    const int separator = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    // Taken before showing it, which may already widen the window to its new minimum.
    const int widthBefore = width();
    dockMeasure->setVisible(on);
    // The layout's new minimum now, or a smaller size would still be refused.
    layout()->activate();
    if (resizable) {
        if (on) {
            const int wanted = widthBefore + dockMeasure->sizeHint().width() + separator;
            resize(std::max(widthWithinScreen(wanted), width()), height());
            // What it gave back when the panel goes: the window grew by no more.
            m_measureGrowth = width() - widthBefore;
        } else {
            resize(widthBefore - std::min(m_measureGrowth, dockMeasure->width() + separator),
                   height());
        }
    }
    if (on) {
        measureRangeChanged();
        updateMeasureCursor();
    }
}

int Tmain::widthWithinScreen(int wanted) const
{
    // Beyond the screen's edge the panel's values could not be read: the chart gives room.
    const QScreen* shownOn = screen();
    if (!shownOn)
        return wanted;
    const QRect available = shownOn->availableGeometry();
    const int frame = frameGeometry().width() - width();
    return std::min(wanted, available.right() + 1 - x() - frame);
}

void Tmain::measureTraceChanged()
{
    m_measureSumsCurrent = false;
    m_totalTimingCurrent = false;
    m_cursorFirst = m_cursorLast = 0;
    if (actMeasure->isChecked()) {
        measureRangeChanged();
        updateMeasureCursor();
    }
}

void Tmain::measureRangeChanged()
{
    if (!actMeasure->isChecked())
        return;
    const wavedata::Record& record = *Chart->record();
    const wavedata::MinMaxPyramid& pyramid = record.pyramid();
    if (!m_measureSumsCurrent) {
        m_measureSumsCurrent = true;
        m_totalMeasured = wavedata::MeasureLevels(record, 0, record.size());
        dockMeasure->showValues(MeasureDock::TotalColumn, m_totalMeasured, m_state.timeUnit,
                                m_state.voltUnit);
    }

    // Samples in time order make the visible ones one run of indices. In any other order
    // only a view of all of them is one (a restarting record zoomed out, say).
    const QCPRange range = Chart->xAxis->range();
    const bool allVisible = !record.empty() && range.lower <= pyramid.xExtent().lo &&
                            pyramid.xExtent().hi <= range.upper;
    m_viewContiguous = record.timeAscends() || allVisible;
    if (m_viewContiguous && !record.timeAscends()) {
        m_viewFirst = 0;
        m_viewLast = record.size();
        dockMeasure->showValues(MeasureDock::ViewColumn, m_totalMeasured, m_state.timeUnit,
                                m_state.voltUnit);
    } else if (m_viewContiguous) {
        std::tie(m_viewFirst, m_viewLast) = Chart->visibleSamples();
        const wavedata::Measurements view =
            wavedata::MeasureLevels(record, m_viewFirst, m_viewLast);
        dockMeasure->showValues(MeasureDock::ViewColumn, view, m_state.timeUnit, m_state.voltUnit);
    } else {
        dockMeasure->clearColumn(MeasureDock::ViewColumn);
    }
    m_viewTimingDue = m_viewContiguous;
    m_measureTimer->start();
}

void Tmain::measureTimingDue()
{
    if (!actMeasure->isChecked() || !m_measureSumsCurrent)
        return;
    const wavedata::Record& record = *Chart->record();
    if (!m_totalTimingCurrent) {
        wavedata::MeasureTiming(record, 0, record.size(), m_totalMeasured);
        m_totalTimingCurrent = true;
        dockMeasure->showTiming(MeasureDock::TotalColumn, m_totalMeasured, m_state.timeUnit,
                                m_state.voltUnit);
    }
    const auto timing = [&](MeasureDock::Column column, std::size_t first, std::size_t last) {
        if (last > record.size() || first > last)
            return;
        if (first == 0 && last == record.size()) {
            dockMeasure->showTiming(column, m_totalMeasured, m_state.timeUnit, m_state.voltUnit);
            return;
        }
        wavedata::Measurements values = wavedata::MeasureLevels(record, first, last);
        wavedata::MeasureTiming(record, first, last, values);
        dockMeasure->showTiming(column, values, m_state.timeUnit, m_state.voltUnit);
    };
    if (std::exchange(m_viewTimingDue, false))
        timing(MeasureDock::ViewColumn, m_viewFirst, m_viewLast);
    if (std::exchange(m_cursorTimingDue, false))
        timing(MeasureDock::CursorColumn, m_cursorFirst, m_cursorLast);
}

void Tmain::updateMeasureCursor()
{
    if (!actMeasure || !actMeasure->isChecked())
        return;
    const int index = Chart->crossHairIndex();
    const wavedata::Trace& trace = m_state.trace;
    QString deltaT, inverse, deltaU;
    if (index >= 0 && std::size_t(index) < trace.size()) {
        const wavedata::TracePoint cursor = trace[std::size_t(index)];
        // ΔT as the cursor box shows it.
        deltaT = QString::fromStdString(m_state.cursorDelta) + QLatin1Char(' ') +
                 QString::fromStdString(wavedata::UnitText(m_state.timeUnit));
        const double delta = cursor.x - m_state.referenceLine;
        if (delta != 0.0 && std::isfinite(delta))
            inverse = MeasureDock::frequencyText(1.0 / delta, m_state.timeUnit);
        const int reference = Chart->wave()->nearestIndex(m_state.referenceLine);
        if (reference >= 0)
            deltaU = MeasureDock::valueText(cursor.y - trace[std::size_t(reference)].y,
                                            m_state.voltUnit);
    }
    dockMeasure->showCursor(MeasureDock::DeltaTRow, deltaT);
    dockMeasure->showCursor(MeasureDock::InverseDeltaTRow, inverse);
    dockMeasure->showCursor(MeasureDock::DeltaURow, deltaU);
    measureBetweenCursors(index);
}

void Tmain::measureBetweenCursors(int crossHair)
{
    const wavedata::Record& record = *Chart->record();
    // Only samples in time order make the stretch between two times one run of indices.
    const int reference = Chart->wave()->nearestIndex(m_state.referenceLine);
    const bool defined = m_measureSumsCurrent && record.timeAscends() && crossHair >= 0 &&
                         std::size_t(crossHair) < record.size() && reference >= 0;
    if (!defined) {
        m_cursorFirst = m_cursorLast = 0;
        m_cursorTimingDue = false;
        dockMeasure->clearColumn(MeasureDock::CursorColumn);
        return;
    }
    const std::size_t first = std::size_t(std::min(crossHair, reference));
    const std::size_t last = std::size_t(std::max(crossHair, reference)) + 1;
    // Every redraw reports the crosshair again: the same stretch needs no new pass.
    if (first == m_cursorFirst && last == m_cursorLast)
        return;
    m_cursorFirst = first;
    m_cursorLast = last;
    dockMeasure->showValues(MeasureDock::CursorColumn, wavedata::MeasureLevels(record, first, last),
                            m_state.timeUnit, m_state.voltUnit);
    m_cursorTimingDue = true;
    m_measureTimer->start();
}
