// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum_controller.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QTimer>
#include <QUnhandledException>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <new>

#include "second_trace.h"
#include "spectrum_view.h"
#include "texts.h"
#include "wave_chart.h"
#include "wave_plottable.h"
#include "wavedata/display_state.h"
#include "wavedata/sample_export.h"

namespace {

// Long enough to let a wheel turn or a drag pass, short enough to feel as if it followed.
constexpr int spectrumPauseMs = 150;
// From this length on the transform takes longer than a frame: it runs beside the window.
// The instrument's own records are far shorter and show theirs at once.
constexpr std::size_t spectrumBesideFrom = std::size_t{1} << 16;

constexpr wavedata::SpectrumWindow windowChoices[] = {
    wavedata::SpectrumWindow::Hann,
    wavedata::SpectrumWindow::FlatTop,
    wavedata::SpectrumWindow::Rectangle,
};

bool isOutOfMemory(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const QUnhandledException& e) {
        // What a job beside the window threw, as its future hands it on.
        return e.exception() && isOutOfMemory(e.exception());
    } catch (...) {
    }
    return false;
}

} // namespace

SpectrumController::SpectrumController(WaveChart& chart, const wavedata::DisplayState& state,
                                       QWidget& panel, SpectrumView& view, QLabel& readout,
                                       QObject* parent)
    : QObject(parent), m_chart(chart), m_state(state), m_panel(panel), m_view(view),
      m_readout(readout)
{
    // The window's own, where the pauses are watched (tests wait for its timers to rest).
    m_timer = new QTimer(parent ? parent : this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(spectrumPauseMs);
    connect(m_timer, &QTimer::timeout, this, &SpectrumController::update);
}

void SpectrumController::setWindowChoice(int choice)
{
    m_window = windowChoices[std::clamp(choice, 0, int(std::size(windowChoices)) - 1)];
    update();
}

void SpectrumController::traceChanged()
{
    ++m_generation;
    m_view.resetZoom();
    schedule();
}

void SpectrumController::schedule()
{
    if (!m_panel.isHidden())
        m_timer->start();
}

void SpectrumController::secondChanged()
{
    if (!secondShown()) {
        m_view.clearSecondSpectrum();
        showReadout(m_failure.isEmpty() ? m_view.peakText() : m_failure);
    }
    if (!m_panel.isHidden())
        update();
}

bool SpectrumController::secondShown() const
{
    return m_second && m_second->isOpen() && m_chart.secondWave();
}

void SpectrumController::update()
{
    m_timer->stop();
    if (m_panel.isHidden())
        return;
    const std::uint64_t generation = ++m_generation;
    const wavedata::Record& record = *m_chart.record();
    auto [first, last] = m_chart.visibleSamples();
    // The whole record as wavilo-export reports it; a zoomed range, whose edges are the
    // user's to a sample anyway, at a length the transform does fast, for every zoom step
    // makes a new length.
    if (first != 0 || last != record.size())
        last = first + wavedata::FastSpectrumLength(last - first);
    start(Which::First, m_state, first, last, generation);
    if (!secondShown())
        return;
    // The same time span in the second's own unit, as the chart's hidden axis has it.
    const wavedata::Record& second = *m_second->record();
    const QCPRange range = m_chart.xAxis->range();
    const double scale = m_chart.secondTimeScale();
    auto [from, to] = wavedata::VisibleSamples(second, range.lower / scale, range.upper / scale);
    if (from != 0 || to != second.size())
        to = from + wavedata::FastSpectrumLength(to - from);
    start(Which::Second, m_second->state(), from, to, generation);
}

void SpectrumController::start(Which which, const wavedata::DisplayState& state, std::size_t first,
                               std::size_t last, std::uint64_t generation)
{
    const bool hertz = wavedata::SiScaleOf(state).timeIsSeconds;
    const JobRun run = m_jobRun ? m_jobRun : [](wavedata::SpectrumJob& job) { return job.run(); };
    std::shared_ptr<wavedata::SpectrumJob> job;
    try {
        // A short range is taken now; a long one is read from the trace as the job goes,
        // which releaseSamples() ends before a load replaces the trace.
        job = std::make_shared<wavedata::SpectrumJob>(
            wavedata::TraceSpectrumJob(state, first, last, m_window));
        if (!m_alwaysBeside && last - first < spectrumBesideFrom) {
            show(which, run(*job), hertz);
            return;
        }
    } catch (...) {
        if (which == Which::First)
            showFailure(std::current_exception());
        else
            show(which, wavedata::Spectrum{}, hertz);
        return;
    }
    // A child of the controller: a result that comes after the window has closed goes
    // nowhere.
    auto* watcher = new QFutureWatcher<wavedata::Spectrum>(this);
    connect(
        watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, hertz, which] {
            watcher->deleteLater();
            std::erase_if(m_running, [watcher](const Running& r) { return r.watcher == watcher; });
            if (generation != m_generation)
                return;
            try {
                show(which, watcher->result(), hertz);
            } catch (...) {
                // No spectrum rather than no window.
                if (which == Which::First)
                    showFailure(std::current_exception());
                else
                    show(which, wavedata::Spectrum{}, hertz);
            }
        });
    m_running.push_back({job, watcher});
    watcher->setFuture(QtConcurrent::run([job, run] { return run(*job); }));
}

void SpectrumController::show(Which which, wavedata::Spectrum spectrum, bool hertz)
{
    if (which == Which::First) {
        show(std::move(spectrum), hertz);
        return;
    }
    if (!secondShown())
        return;
    m_view.setSecondSpectrum(std::move(spectrum), hertz, m_chart.secondWave()->pen().color(),
                             m_chart.secondWave()->name());
    const int bin = m_view.crossHairBin();
    if (bin >= 0)
        showReadout(withAveraging(m_view.readoutFor(bin)));
    else
        showReadout(m_failure.isEmpty() ? withAveraging(m_view.peakText()) : m_failure);
}

void SpectrumController::releaseSamples()
{
    for (const Running& r : m_running)
        r.job->stop();
    for (const Running& r : m_running)
        r.watcher->waitForFinished();
    // Their results come all the same and find nothing to do: the trace has changed.
    ++m_generation;
    m_running.clear();
}

void SpectrumController::show(wavedata::Spectrum spectrum, bool hertz)
{
    m_failure.clear();
    m_view.setSpectrum(std::move(spectrum), hertz);
    showReadout(withAveraging(m_view.peakText()));
}

void SpectrumController::showFailure(const std::exception_ptr& failure)
{
    m_view.clearSpectrum();
    m_failure = isOutOfMemory(failure) ? QString::fromUtf8(texts::rsspectrumnomemory) : QString();
    showReadout(m_failure);
}

void SpectrumController::crossHairMoved(int bin)
{
    if (bin < 0 && !m_failure.isEmpty()) {
        showReadout(m_failure);
        return;
    }
    showReadout(withAveraging(bin >= 0 ? m_view.readoutFor(bin) : m_view.peakText()));
}

void SpectrumController::showReadout(const QString& first)
{
    const QString second = m_view.hasSecondSpectrum() ? m_view.secondPeakText() : QString();
    if (second.isEmpty()) {
        m_readout.setText(first);
        return;
    }
    m_readout.setText(first.isEmpty() ? second : first + QLatin1Char('\n') + second);
}

QString SpectrumController::averagingText(const wavedata::Spectrum& spectrum)
{
    if (spectrum.segments <= 1)
        return QString();
    return QString::fromUtf8(texts::rsaveraged)
        .arg(QString::number(spectrum.segments), QString::number(spectrum.segmentLength));
}

QString SpectrumController::withAveraging(const QString& readout) const
{
    const QString averaging = averagingText(m_view.spectrum());
    if (averaging.isEmpty() || readout.isEmpty())
        return readout + averaging;
    return readout + QStringLiteral("   (") + averaging + QLatin1Char(')');
}
