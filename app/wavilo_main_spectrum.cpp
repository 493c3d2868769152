// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum below the chart, following its zoom and pan, and the export of the samples
// for other programs.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "dialog_seam.h"
#include "file_output.h"
#include "spectrum_view.h"
#include "texts.h"
#include "wave_chart.h"
#include "wavedata/sample_export.h"
#include "wavedata/spectrum.h"
#include "wavilo_main.h"

namespace {

// Long enough to let a wheel turn or a drag pass, short enough to feel as if it followed.
constexpr int spectrumPauseMs = 150;
// From this length on the transform takes longer than a frame: it runs beside the window.
// The instrument's own records are far shorter and show theirs at once.
constexpr std::size_t spectrumBesideFrom = std::size_t{1} << 16;

QString text(const char* resource)
{
    return QString::fromUtf8(resource);
}

// The splitter is where the chart used to be: it shows and hides with the chart, which
// the display modes show and hide.
class ChartVisibilityWatcher : public QObject
{
public:
    ChartVisibilityWatcher(QWidget* chart, std::function<void()> changed)
        : QObject(chart), m_changed(std::move(changed))
    {
        chart->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            m_changed();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_changed;
};

constexpr wavedata::SpectrumWindow windowChoices[] = {
    wavedata::SpectrumWindow::Hann,
    wavedata::SpectrumWindow::FlatTop,
    wavedata::SpectrumWindow::Rectangle,
};

} // namespace

void Tmain::setupSpectrumActions()
{
    actSpectrum = new QAction(this);
    actSpectrum->setObjectName(QStringLiteral("actSpectrum"));
    actSpectrum->setCheckable(true);
    actSpectrum->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    actSpectrum->setText(text(texts::capspectrum));
    actSpectrum->setToolTip(text(texts::hntspectrum));
    actSpectrum->setStatusTip(text(texts::hntspectrum));
    connect(actSpectrum, &QAction::toggled, this, &Tmain::actSpectrumExecute);

    actExportData = new QAction(this);
    actExportData->setObjectName(QStringLiteral("actExportData"));
    actExportData->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    actExportData->setText(text(texts::capexportdata));
    actExportData->setToolTip(text(texts::hntexportdata));
    actExportData->setStatusTip(text(texts::hntexportdata));
    connect(actExportData, &QAction::triggered, this, &Tmain::actExportDataExecute);
}

QWidget* Tmain::setupSpectrum()
{
    ChartSplitter = new QSplitter(Qt::Vertical, Pic);
    ChartSplitter->setObjectName(QStringLiteral("ChartSplitter"));
    ChartSplitter->setChildrenCollapsible(false);
    ChartSplitter->addWidget(Chart);

    SpectrumPanel = new QWidget;
    SpectrumPanel->setObjectName(QStringLiteral("SpectrumPanel"));
    auto* rows = new QVBoxLayout(SpectrumPanel);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 2, 6, 2);
    auto* windowLabel = new QLabel(text(texts::capwindow), SpectrumPanel);
    windowLabel->setObjectName(QStringLiteral("lblSpectrumWindow"));
    cbSpectrumWindow = new QComboBox(SpectrumPanel);
    cbSpectrumWindow->setObjectName(QStringLiteral("cbSpectrumWindow"));
    cbSpectrumWindow->addItems(
        {text(texts::capwindowhann), text(texts::capwindowflattop), text(texts::capwindowrect)});
    cbSpectrumWindow->setToolTip(text(texts::hntwindow));
    cbSpectrumWindow->setAccessibleName(text(texts::capwindow));
    windowLabel->setBuddy(cbSpectrumWindow);
    cbSpectrumLog = new QCheckBox(text(texts::caplogfrequency), SpectrumPanel);
    cbSpectrumLog->setObjectName(QStringLiteral("cbSpectrumLog"));
    cbSpectrumLog->setToolTip(text(texts::hntlogfrequency));
    lblSpectrumCursor = new QLabel(SpectrumPanel);
    lblSpectrumCursor->setObjectName(QStringLiteral("lblSpectrumCursor"));
    lblSpectrumCursor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A narrow window (large fonts, a scaled desktop) wraps the readout rather than cut it.
    lblSpectrumCursor->setWordWrap(true);
    bar->addWidget(windowLabel);
    bar->addWidget(cbSpectrumWindow);
    bar->addSpacing(12);
    bar->addWidget(cbSpectrumLog);
    bar->addSpacing(12);
    bar->addWidget(lblSpectrumCursor, 1);
    rows->addLayout(bar);
    SpectrumChart = new SpectrumView(SpectrumPanel);
    rows->addWidget(SpectrumChart, 1);
    ChartSplitter->addWidget(SpectrumPanel);
    ChartSplitter->setStretchFactor(0, 3);
    ChartSplitter->setStretchFactor(1, 2);
    SpectrumPanel->hide();

    m_spectrumTimer = new QTimer(this);
    m_spectrumTimer->setSingleShot(true);
    m_spectrumTimer->setInterval(spectrumPauseMs);
    connect(m_spectrumTimer, &QTimer::timeout, this, &Tmain::updateSpectrum);
    connect(Chart->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &Tmain::scheduleSpectrum);
    connect(cbSpectrumWindow, &QComboBox::currentIndexChanged, this, &Tmain::updateSpectrum);
    connect(cbSpectrumLog, &QCheckBox::toggled, SpectrumChart, &SpectrumView::setLogFrequency);
    connect(SpectrumChart, &SpectrumView::crossHairMoved, this, [this](int bin) {
        lblSpectrumCursor->setText(bin >= 0 ? SpectrumChart->readoutFor(bin)
                                            : SpectrumChart->peakText());
    });
    new ChartVisibilityWatcher(Chart, [this] { showSpectrumPanel(); });
    return ChartSplitter;
}

void Tmain::showSpectrumPanel()
{
    const bool chartShown = !Chart->isHidden();
    ChartSplitter->setVisible(chartShown);
    const bool wanted = chartShown && actSpectrum->isChecked();
    if (wanted == SpectrumPanel->isVisibleTo(ChartSplitter))
        return;
    SpectrumPanel->setVisible(wanted);
    if (wanted)
        updateSpectrum();
}

void Tmain::actSpectrumExecute(bool /*checked*/)
{
    showSpectrumPanel();
}

void Tmain::spectrumTraceChanged()
{
    // A new trace is shown in full, its spectrum too; one of the old trace may not come.
    ++m_spectrumGeneration;
    SpectrumChart->resetZoom();
    scheduleSpectrum();
}

void Tmain::scheduleSpectrum()
{
    if (SpectrumPanel && !SpectrumPanel->isHidden())
        m_spectrumTimer->start();
}

void Tmain::updateSpectrum()
{
    m_spectrumTimer->stop();
    if (SpectrumPanel->isHidden())
        return;
    auto [first, last] = Chart->visibleSamples();
    // The whole record exactly, as wavilo-export reports it; a zoomed range, whose edges are
    // the user's to a sample anyway, at a length the transform does fast, for every zoom step
    // makes a new length.
    if (first != 0 || last != m_state.trace.size())
        last = first + wavedata::FastSpectrumLength(last - first);
    const int choice = std::max(0, cbSpectrumWindow->currentIndex());
    const bool hertz = wavedata::SiScaleOf(m_state).timeIsSeconds;
    // The samples are taken now: a load may replace the trace while the job runs.
    auto job = std::make_shared<wavedata::SpectrumJob>(
        wavedata::TraceSpectrumJob(m_state, first, last, windowChoices[choice]));
    const std::uint64_t generation = ++m_spectrumGeneration;
    if (last - first < spectrumBesideFrom) {
        showSpectrum(job->run(), hertz);
        return;
    }
    // A child of the window: a result that comes after it has closed goes nowhere.
    auto* watcher = new QFutureWatcher<wavedata::Spectrum>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, hertz] {
        watcher->deleteLater();
        if (generation != m_spectrumGeneration)
            return;
        try {
            showSpectrum(watcher->result(), hertz);
        } catch (...) {
            // Out of memory for the transform: no spectrum rather than no window.
            SpectrumChart->clearSpectrum();
        }
    });
    watcher->setFuture(QtConcurrent::run([job] { return job->run(); }));
}

void Tmain::showSpectrum(wavedata::Spectrum spectrum, bool hertz)
{
    SpectrumChart->setSpectrum(std::move(spectrum), hertz);
    lblSpectrumCursor->setText(SpectrumChart->peakText());
}

void Tmain::actExportDataExecute()
{
    if (m_mode != DisplayMode::Chart || m_state.trace.empty())
        return;
    std::size_t first = 0;
    std::size_t last = m_state.trace.size();
    if (Chart->isZoomed()) {
        const int answer =
            m_dialogs->askChoice(text(texts::capexportrange), text(texts::rsexportrange),
                                 {text(texts::capexportall), text(texts::capexportvisible)});
        if (answer < 0)
            return;
        if (answer == 1) {
            std::tie(first, last) = Chart->visibleSamples();
        }
    }
    const QString chosen = m_dialogs->saveFileName(
        text(texts::capexportdlg), withExtension(currentFile(), QStringLiteral(".csv")),
        text(texts::exportfilter));
    if (chosen.isEmpty())
        return;
    // On a file system that ignores case, "WAVE1.csv" is the waveform file "WAVE1.CSV".
    const QFileInfo target(chosen);
    if (target.exists() &&
        target.canonicalFilePath() == QFileInfo(currentFile()).canonicalFilePath()) {
        m_dialogs->showError(
            QStringLiteral("Unable to create file \"%1\": it is the waveform file itself")
                .arg(chosen));
        return;
    }
    QString reason;
    if (!writeSampleCsv(m_state, first, last, chosen, &reason))
        m_dialogs->showError(
            QStringLiteral("Unable to create file \"%1\": %2").arg(chosen, reason));
}
