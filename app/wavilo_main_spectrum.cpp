// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum below the chart, following its zoom and pan, and the export of the samples
// for other programs.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

#include "dialog_seam.h"
#include "second_trace.h"
#include "file_output.h"
#include "spectrum_controller.h"
#include "spectrum_view.h"
#include "texts.h"
#include "wave_chart.h"
#include "wavedata/sample_export.h"
#include "wavedata/spectrum.h"
#include "wavilo_main.h"

namespace {

// Builds the spectrum panel under the chart, decides when it shows, and writes the samples to CSV
// files. The check state of the spectrum action and the chart's own shown or hidden state both
// feed showSpectrumPanel, which works out the panel's visibility from the two, so the actions and
// the widgets must both exist before it runs. Calculation and readout are left to the controller,
// which is wired here to the chart's x axis and the panel's controls. An export settles the sample
// ranges, then the file name, then checks the targets, and only then writes.
QString text(const char* resource)
{
    return QString::fromUtf8(resource);
}

// The splitter is where the chart used to be: it shows and hides with the chart, which
// the display modes show and hide.
class ChartVisibilityWatcher : public QObject
{
public:
    // The chart is the parent, so the watcher is destroyed along with it and needs no other owner.
    ChartVisibilityWatcher(QWidget* chart, std::function<void()> changed)
        : QObject(chart), m_changed(std::move(changed))
    {
        chart->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // These two events follow the chart's own show and hide calls even while a parent is
        // hidden. A plain Show event would not come then, and a splitter hidden by the callback
        // could not be brought back by showing the chart.
        if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            m_changed();
        // The base class returns false, so the chart still receives the event.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_changed;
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
    // toggled also fires when code changes the check state, not just on a click, so the panel
    // follows the action either way.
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
    ChartSplitter->addWidget(ChartColumn);

    // Made without a parent; adding it to the splitter below hands over ownership.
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
    // The order matters: the index goes straight to the controller's setWindowChoice, with 0 for
    // Hann, 1 for flat top and 2 for rectangular.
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
    lblSpectrumNote = new QLabel(SpectrumPanel);
    lblSpectrumNote->setObjectName(QStringLiteral("lblSpectrumNote"));
    lblSpectrumNote->hide();
    bar->addWidget(windowLabel);
    bar->addWidget(cbSpectrumWindow);
    bar->addSpacing(12);
    bar->addWidget(cbSpectrumLog);
    bar->addSpacing(12);
    bar->addWidget(lblSpectrumNote);
    bar->addStretch(1);
    rows->addLayout(bar);
    // On a line of its own: with two traces it is two lines long, and beside the controls it
    // would squeeze them in a narrow window.
    lblSpectrumCursor->setContentsMargins(6, 0, 6, 2);
    rows->addWidget(lblSpectrumCursor);
    SpectrumChart = new SpectrumView(SpectrumPanel);
    rows->addWidget(SpectrumChart, 1);
    ChartSplitter->addWidget(SpectrumPanel);
    ChartSplitter->setStretchFactor(0, 3);
    ChartSplitter->setStretchFactor(1, 2);
    // An explicit hide keeps the panel from appearing along with the splitter, and matches the
    // action, which starts unchecked.
    SpectrumPanel->hide();

    // The chart and the panel's widgets are passed as references, so they have to be created
    // before this point.
    m_spectrum = new SpectrumController(*Chart, m_state, *SpectrumPanel, *SpectrumChart,
                                        *lblSpectrumCursor, this);
    connect(Chart->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), m_spectrum,
            &SpectrumController::schedule);
    connect(cbSpectrumWindow, &QComboBox::currentIndexChanged, m_spectrum,
            &SpectrumController::setWindowChoice);
    connect(cbSpectrumLog, &QCheckBox::toggled, SpectrumChart, &SpectrumView::setLogFrequency);
    connect(SpectrumChart, &SpectrumView::crossHairMoved, m_spectrum,
            &SpectrumController::crossHairMoved);
    new ChartVisibilityWatcher(Chart, [this] { showSpectrumPanel(); });
    return ChartSplitter;
}

// Can be called at any time and repeatedly: it derives the state afresh from the chart and the
// action. Hiding the chart hides the panel too but leaves the action checked, so the panel returns
// with the chart.
void Tmain::showSpectrumPanel()
{
    // isHidden reports the chart's own flag. isVisible would also be false while the splitter or
    // the window is hidden, and the splitter would then stay hidden.
    const bool chartShown = !Chart->isHidden();
    ChartSplitter->setVisible(chartShown);
    const bool wanted = chartShown && actSpectrum->isChecked();
    // Visibility is asked relative to the splitter, so the answer holds before the window is
    // shown. An unchanged state ends here without a new calculation.
    if (wanted == SpectrumPanel->isVisibleTo(ChartSplitter))
        return;
    SpectrumPanel->setVisible(wanted);
    if (wanted)
        updateSpectrum();
}

// The argument is not needed, as showSpectrumPanel reads the action itself.
void Tmain::actSpectrumExecute(bool /*checked*/)
{
    showSpectrumPanel();
}

void Tmain::spectrumTraceChanged()
{
    m_spectrum->traceChanged();
}

void Tmain::updateSpectrum()
{
    m_spectrum->update();
}

void Tmain::actExportDataExecute()
{
    const wavedata::Record& record = *Chart->record();
    if (m_mode != DisplayMode::Chart || record.empty())
        return;
    const bool withSecond = Chart->secondWave() != nullptr;
    // Ranges are half open: the first sample and the one past the last.
    auto range = std::pair<std::size_t, std::size_t>{0, record.size()};
    auto secondRange =
        withSecond ? std::pair<std::size_t, std::size_t>{0, m_second->record()->size()} : range;
    if (Chart->isZoomed()) {
        const int answer =
            m_dialogs->askChoice(text(texts::capexportrange), text(texts::rsexportrange),
                                 {text(texts::capexportall), text(texts::capexportvisible)});
        // A negative answer means the question was cancelled. Otherwise it is the position in the
        // list of choices: 0 keeps the full ranges set above, 1 takes the visible ones.
        if (answer < 0)
            return;
        if (answer == 1) {
            range = Chart->visibleSamples();
            secondRange = Chart->secondVisibleSamples();
        }
    }
    const QString chosen = m_dialogs->saveFileName(
        text(texts::capexportdlg), withExtension(currentFile(), QStringLiteral(".csv")),
        text(texts::exportfilter));
    if (chosen.isEmpty())
        return;
    const auto part = [](const wavedata::DisplayState& state,
                         std::pair<std::size_t, std::size_t> samples) {
        SampleColumn column = sampleColumnOf(state);
        // subspan takes an offset and a count, so a range of 100 to 250 becomes 150 points from
        // 100. It is a view, not a copy, so the trace must stay in place until the writing is
        // done.
        column.points = column.points.subspan(samples.first, samples.second - samples.first);
        return column;
    };
    const SampleColumn first = part(m_state, range);
    if (!withSecond) {
        if (!refuseWaveformTarget(chosen))
            writeSamplesReporting(chosen, [&](QString& reason) {
                return writeSampleCsv(first.points, first.scale, chosen, &reason);
            });
        return;
    }
    const SampleColumn second = part(m_second->state(), secondRange);
    const auto [together, firstName, secondName] = samplePairNames(first, second, chosen);
    // Both names are checked before either is written, so that a pair is written whole.
    if (refuseWaveformTarget(firstName) || (!together && refuseWaveformTarget(secondName)))
        return;
    if (together) {
        writeSamplesReporting(chosen, [&](QString& reason) {
            return writeSampleCsvPair(first, second, chosen, &reason);
        });
        return;
    }
    // The second file is tried only if the first succeeded, so a failure brings up one message,
    // not two.
    if (writeSamplesReporting(firstName, [&](QString& reason) {
            return writeSampleCsv(first.points, first.scale, firstName, &reason);
        }))
        writeSamplesReporting(secondName, [&](QString& reason) {
            return writeSampleCsv(second.points, second.scale, secondName, &reason);
        });
}

// Returns true, after telling the user, when the name leads to a waveform file that is open now,
// the first or the second.
bool Tmain::refuseWaveformTarget(const QString& fileName)
{
    // On a file system that ignores case, "WAVE1.csv" is the waveform file "WAVE1.CSV".
    const QFileInfo target(fileName);
    // A missing file has an empty canonical path, which would equal that of a current file that is
    // itself missing. Leaving early avoids such a false match.
    if (!target.exists())
        return false;
    // The canonical path resolves symbolic links and relative parts, so another route to the same
    // file is recognised too.
    const QString canonical = target.canonicalFilePath();
    const bool own = canonical == QFileInfo(currentFile()).canonicalFilePath() ||
                     (m_second->isOpen() &&
                      canonical == QFileInfo(m_second->fileName()).canonicalFilePath());
    if (own)
        m_dialogs->showError(
            unableToCreateText(fileName, QStringLiteral("it is the waveform file itself")));
    return own;
}

// The callback fills in the reason when it fails; the result lets the caller decide whether to go
// on to a further file.
bool Tmain::writeSamplesReporting(const QString& fileName,
                                  const std::function<bool(QString&)>& write)
{
    QString reason;
    if (write(reason))
        return true;
    m_dialogs->showError(unableToCreateText(fileName, reason));
    return false;
}
