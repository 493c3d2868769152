// SPDX-License-Identifier: GPL-3.0-or-later
// When the spectrum below the chart is computed and what its readout says: it follows the
// chart's visible range once zoom and pan pause; a long range is transformed beside the
// window, and a result for an earlier range or trace is dropped when it comes. A second
// trace's spectrum is computed alike over the same time span of its own samples.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "wavedata/spectrum.h"

class QLabel;
class SecondTrace;
class QTimer;
class QWidget;
class SpectrumView;
class WaveChart;
namespace wavedata {
struct DisplayState;
}

class SpectrumController : public QObject
{
    Q_OBJECT

public:
    /// Reads `chart`'s record and visible range and `state`'s scale; computes only while
    /// `panel` shows; writes into `view` and `readout`. All of them outlive it.
    SpectrumController(WaveChart& chart, const wavedata::DisplayState& state, QWidget& panel,
                       SpectrumView& view, QLabel& readout, QObject* parent = nullptr);

    /// The window of the transforms, by its place in the window list (Hann, flat top,
    /// rectangle); recomputes.
    void setWindowChoice(int choice);
    /// A new trace is shown in full, its spectrum too; one of the old trace may not come.
    void traceChanged();
    /// The second trace (or none) whose spectrum is drawn over the first's; outlives this.
    void setSecond(const SecondTrace* second) { m_second = second; }
    /// Every transform beside the window, however short: live frames come 30 times a second,
    /// and a tone near either end costs a short record a few milliseconds of fitting.
    void setAlwaysBeside(bool on) { m_alwaysBeside = on; }
    /// It opened, was re-read or closed.
    void secondChanged();
    /// A move of the chart: a new spectrum once the moves pause.
    void schedule();
    /// The spectrum of the chart's visible range, now.
    void update();
    /// The readout for the bin under the spectrum's crosshair (-1: the peak).
    void crossHairMoved(int bin);
    /// Before the trace changes or goes: the jobs that read its samples beside the window
    /// stop after their current segment, and this returns once they have.
    void releaseSamples();

    /// "gemittelt über 12 Abschnitte zu 1048576 Punkten" for a spectrum averaged over
    /// segments, empty for a single transform.
    static QString averagingText(const wavedata::Spectrum& spectrum);

    /// For tests: runs in place of a job's run(), on the job's thread; empty: run() itself.
    using JobRun = std::function<wavedata::Spectrum(wavedata::SpectrumJob&)>;
    void setJobRunForTests(JobRun run) { m_jobRun = std::move(run); }

private:
    enum class Which
    {
        First,
        Second
    };
    /// Transforms `state`'s points [first, last): now when short, else beside the window.
    void start(Which which, const wavedata::DisplayState& state, std::size_t first,
               std::size_t last, std::uint64_t generation);
    void show(Which which, wavedata::Spectrum spectrum, bool hertz);
    void show(wavedata::Spectrum spectrum, bool hertz);
    bool secondShown() const;
    /// The readout's first part, then the second's peak on a line of its own.
    void showReadout(const QString& first);
    /// An empty spectrum, and the readout says why when memory ran out.
    void showFailure(const std::exception_ptr& failure);
    /// `readout` with the averaging said after it.
    QString withAveraging(const QString& readout) const;

    WaveChart& m_chart;
    const wavedata::DisplayState& m_state;
    QWidget& m_panel;
    SpectrumView& m_view;
    QLabel& m_readout;
    QTimer* m_timer = nullptr;
    wavedata::SpectrumWindow m_window = wavedata::SpectrumWindow::Hann;
    // Counts the spectra asked for, so that one still computing for an earlier range or
    // trace is not shown when it comes.
    std::uint64_t m_generation = 0;
    // Long ranges are averaged from the trace's own samples beside the window.
    struct Running
    {
        std::shared_ptr<wavedata::SpectrumJob> job;
        QFutureWatcher<wavedata::Spectrum>* watcher;
    };
    std::vector<Running> m_running;
    JobRun m_jobRun;
    bool m_alwaysBeside = false;
    // Why the spectrum is empty, while it is.
    QString m_failure;
    const SecondTrace* m_second = nullptr;
};
