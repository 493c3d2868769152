// SPDX-License-Identifier: GPL-3.0-or-later
// The live view's place in the window: its action, its strip above the chart, and where its
// frames meet the chart and the panels. What it shows and when is LiveController's.
#include <QAction>
#include <QBoxLayout>
#include <QLabel>

#include "instrument/device.h"
#include "live_controller.h"
#include "measure_controller.h"
#include "measure_dock.h"
#include "second_trace.h"
#include "spectrum_controller.h"
#include "texts.h"
#include "wave_chart.h"
#include "wavilo_main.h"

namespace {

QString text(const char* resource)
{
    return QString::fromUtf8(resource);
}

} // namespace

void Tmain::setupLive()
{
    actDevice->setText(text(texts::capdevice));
    actDevice->setToolTip(text(texts::hntdevice));
    actDevice->setStatusTip(text(texts::hntdevice));
    actDevice->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(actDevice, &QAction::triggered, this, &Tmain::actDeviceExecute);

    m_live = new LiveController(m_state, *m_second, *Chart, *m_dialogs, this);
    m_live->setOpener(instrument::OpenFirstInstrument);
    addAction(m_live->freezeAction());
    // Above the second trace's strip, which a live channel never shows.
    static_cast<QBoxLayout*>(ChartColumn->layout())->insertWidget(0, m_live->strip());

    connect(m_live, &LiveController::opening, this, [this] {
        m_second->close();
        ShowChartMode();
    });
    connect(m_live, &LiveController::firstReplacing, m_spectrum,
            &SpectrumController::releaseSamples);
    connect(m_live, &LiveController::firstReplaced, this, &Tmain::liveFirstReplaced);
    connect(m_live, &LiveController::frameShown, this, &Tmain::liveFrameShown);
    connect(m_live, &LiveController::screenResolution, this, &Tmain::showScreenResolution);
    connect(m_second, &SecondTrace::pointsReplaced, this, &Tmain::liveSecondReplaced);
}

void Tmain::setInstrumentOpener(instrument::Opener opener)
{
    m_live->setOpener(std::move(opener));
}

void Tmain::actDeviceExecute()
{
    if (m_load || m_closed)
        return;
    m_live->start();
}

void Tmain::liveFirstReplaced(const std::shared_ptr<const wavedata::Record>& record,
                              const QString& name, bool fresh)
{
    Chart->setRecord(record);
    if (fresh)
        measureTraceChanged();
    else
        m_measure->pointsReplaced();
    // Another screen: the spectrum is seen whole again, else it keeps its zoom.
    if (fresh) {
        spectrumTraceChanged();
        setCaptionFor(name);
    }
    showDisplayState();
}

void Tmain::liveSecondReplaced()
{
    // The last frame's points are still there: a spectrum reading them stops first.
    m_spectrum->releaseSamples();
    Chart->showSecond(m_second->curve(shownFileName(m_second->fileName()), m_captionName));
    m_measure->secondPointsReplaced();
}

void Tmain::liveFrameShown()
{
    // Frames come faster than the pause the panels wait for after a change; a frame is
    // small enough to be measured and transformed at once, both traces together.
    m_measure->timingNow();
    updateSpectrum();
}

void Tmain::showScreenResolution(bool live)
{
    const QString title = text(texts::capmeasuredock);
    dockMeasure->setWindowTitle(
        live ? title + QStringLiteral(" \u2013 ") + text(texts::rsliveresolution) : title);
    dockMeasure->setToolTip(live ? text(texts::hntliveresolution) : QString());
    lblSpectrumNote->setText(text(texts::rsliveresolution));
    lblSpectrumNote->setToolTip(text(texts::hntliveresolution));
    lblSpectrumNote->setVisible(live);
    m_spectrum->setAlwaysBeside(live);
}
