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

#include "spectrum_view.h"
#include "texts.h"
#include "wave_chart.h"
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

void SpectrumController::update()
{
    m_timer->stop();
    if (m_panel.isHidden())
        return;
    const wavedata::Record& record = *m_chart.record();
    auto [first, last] = m_chart.visibleSamples();
    // The whole record as wavilo-export reports it; a zoomed range, whose edges are the
    // user's to a sample anyway, at a length the transform does fast, for every zoom step
    // makes a new length.
    if (first != 0 || last != record.size())
        last = first + wavedata::FastSpectrumLength(last - first);
    const bool hertz = wavedata::SiScaleOf(m_state).timeIsSeconds;
    const std::uint64_t generation = ++m_generation;
    const JobRun run = m_jobRun ? m_jobRun : [](wavedata::SpectrumJob& job) { return job.run(); };
    std::shared_ptr<wavedata::SpectrumJob> job;
    try {
        // A short range is taken now; a long one is read from the trace as the job goes,
        // which releaseSamples() ends before a load replaces the trace.
        job = std::make_shared<wavedata::SpectrumJob>(
            wavedata::TraceSpectrumJob(m_state, first, last, m_window));
        if (last - first < spectrumBesideFrom) {
            show(run(*job), hertz);
            return;
        }
    } catch (...) {
        showFailure(std::current_exception());
        return;
    }
    // A child of the controller: a result that comes after the window has closed goes
    // nowhere.
    auto* watcher = new QFutureWatcher<wavedata::Spectrum>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, hertz] {
        watcher->deleteLater();
        std::erase_if(m_running, [watcher](const Running& r) { return r.watcher == watcher; });
        if (generation != m_generation)
            return;
        try {
            show(watcher->result(), hertz);
        } catch (...) {
            // No spectrum rather than no window.
            showFailure(std::current_exception());
        }
    });
    m_running.push_back({job, watcher});
    watcher->setFuture(QtConcurrent::run([job, run] { return run(*job); }));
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
    m_readout.setText(withAveraging(m_view.peakText()));
}

void SpectrumController::showFailure(const std::exception_ptr& failure)
{
    m_view.clearSpectrum();
    m_failure = isOutOfMemory(failure) ? QString::fromUtf8(texts::rsspectrumnomemory) : QString();
    m_readout.setText(m_failure);
}

void SpectrumController::crossHairMoved(int bin)
{
    if (bin < 0 && !m_failure.isEmpty()) {
        m_readout.setText(m_failure);
        return;
    }
    m_readout.setText(withAveraging(bin >= 0 ? m_view.readoutFor(bin) : m_view.peakText()));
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
