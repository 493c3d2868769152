// SPDX-License-Identifier: GPL-3.0-or-later
// The measurements panel's place in the window: its action, its dock and the room it takes;
// what it shows and when is MeasureController's.
#include <QAction>
#include <QLayout>
#include <QScreen>
#include <QStyle>

#include <algorithm>

#include "measure_controller.h"
#include "measure_dock.h"
#include "second_trace.h"
#include "spectrum_controller.h"
#include "texts.h"
#include "wave_chart.h"
#include "wavilo_main.h"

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

    m_measure = new MeasureController(*Chart, m_state, *dockMeasure, this);
    connect(Chart->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), m_measure,
            &MeasureController::rangeChanged);
    connect(Chart, &WaveChart::crossHairMoved, this, &Tmain::updateMeasureCursor);
}

void Tmain::setupSecondPanels()
{
    m_measure->setSecond(m_second);
    m_spectrum->setSecond(m_second);
    // A spectrum beside the window reads the second's samples: it stops before they go.
    connect(m_second, &SecondTrace::aboutToChange, m_spectrum, &SpectrumController::releaseSamples);
    // After the window's own handler, which shows it on the chart.
    connect(m_second, &SecondTrace::changed, m_measure, &MeasureController::secondChanged);
    connect(m_second, &SecondTrace::changed, this, &Tmain::fitMeasurePanel);
    connect(m_second, &SecondTrace::changed, m_spectrum, &SpectrumController::secondChanged);
}

void Tmain::actMeasureToggled(bool on)
{
    m_measure->setActive(on);
    if (!dockMeasure->isHidden() == on)
        return;
    // The panel comes beside the chart rather than out of it, and takes its room back.
    const bool resizable =
        isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    const int separator = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    // Taken before showing it, which may already widen the window to its new minimum.
    const int widthBefore = width();
    if (on)
        dockMeasure->setWidthLimit(roomBesideChart());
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
        m_measure->rangeChanged();
        m_measure->cursorMoved();
    }
}

void Tmain::fitMeasurePanel()
{
    if (dockMeasure->isHidden())
        return;
    dockMeasure->setWidthLimit(roomBesideChart());
    layout()->activate();
    const int missing = dockMeasure->sizeHint().width() - dockMeasure->width();
    if (missing <= 0)
        return;
    const int widthBefore = width();
    if (isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        resize(std::max(widthWithinScreen(widthBefore + missing), widthBefore), height());
        m_measureGrowth += width() - widthBefore;
    }
    // At most half the window: the chart keeps its room, the panel scrolls to the rest.
    resizeDocks({dockMeasure}, {std::min(dockMeasure->sizeHint().width(), width() / 2)},
                Qt::Horizontal);
}

int Tmain::roomBesideChart() const
{
    const QScreen* shownOn = screen();
    if (!shownOn)
        return QWIDGETSIZE_MAX;
    const int frame = frameGeometry().width() - width();
    const int separator = style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, this);
    // The window's narrowest without the panel: what it takes now, less the panel's share.
    int withoutPanel = minimumSizeHint().width();
    if (!dockMeasure->isHidden())
        withoutPanel -= dockMeasure->minimumSizeHint().width() + separator;
    return shownOn->availableGeometry().width() - frame - separator - withoutPanel;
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
    m_measure->traceChanged();
}

void Tmain::updateMeasureCursor()
{
    // The display state may be shown before the panel exists.
    if (m_measure)
        m_measure->cursorMoved();
}
