// SPDX-License-Identifier: GPL-3.0-or-later
// The live view against an instrument that takes 10 ms for every reply, as the HDS200
// family does: the frames per second of the protocol loop alone, and in the real window the
// frames it shows per second and the longest time its event loop was kept from running.
//
//   bench/live/wavilo_bench_live --benchmark_filter=Window
// With usb:1 the window opens the instrument through the real backends; run it under the
// emulated HDS242, which answers each query after 10 ms:
//   tests/instrument/wavilo_emulated_hds --delay-ms 10 -- bench/live/wavilo_bench_live \
//       --benchmark_filter=usb:1
//
// The window is the offscreen one; on a desktop pass QT_QPA_PLATFORM=xcb or wayland.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "instrument/device.h"
#include "instrument/frame.h"
#include "instrument/scripted_instrument.h"
#include "instrument/session.h"
#include "live_controller.h"
#include "settings_store.h"
#include "wave_chart.h"
#include "wavilo_main.h"

namespace {

using namespace std::chrono_literals;
using instrument::scripted::ScriptedInstrument;

constexpr auto replyTime = 10ms;

// A 1 kHz square of 40 counts with a few counts of noise, new with every query, so that
// every value the panels show changes from frame to frame as on a real instrument.
std::vector<std::uint8_t> noisySquare(std::minstd_rand& noise)
{
    std::vector<std::uint8_t> screen;
    std::uniform_int_distribution<int> counts(0, 3);
    for (int c = 0; c < 300; ++c) {
        const int level = c % 50 < 25 ? 32 : -8;
        screen.push_back(
            static_cast<std::uint8_t>(static_cast<std::int8_t>(level + counts(noise))));
        screen.push_back(
            static_cast<std::uint8_t>(static_cast<std::int8_t>(level - counts(noise))));
    }
    return screen;
}

// The scripted instrument with the real instrument's pace: a reply starts 10 ms after its
// query, in real time.
class PacedInstrument : public instrument::Transport
{
public:
    instrument::IoResult write(std::span<const std::uint8_t> command,
                               std::chrono::milliseconds timeout) override
    {
        m_replyAt = std::chrono::steady_clock::now() + replyTime;
        const std::string_view text(reinterpret_cast<const char*>(command.data()), command.size());
        for (int channel : {1, 2}) {
            const instrument::Command screen = instrument::screenCommand(channel);
            if (text.starts_with(instrument::commandInfo(screen).text))
                m_device.setAnswer(screen, instrument::scripted::binaryReply(noisySquare(m_noise)));
        }
        return m_device.write(command, timeout);
    }
    instrument::IoResult read(std::span<std::uint8_t> buffer,
                              std::chrono::milliseconds timeout) override
    {
        // A poll for what is already there does not wait.
        if (timeout.count() > 0)
            std::this_thread::sleep_until(m_replyAt);
        return m_device.read(buffer, timeout);
    }
    instrument::IoResult reopen() override { return m_device.reopen(); }

private:
    ScriptedInstrument m_device;
    std::minstd_rand m_noise{42};
    std::chrono::steady_clock::time_point m_replyAt{};
};

instrument::OpenResult openPaced()
{
    instrument::OpenResult result;
    result.instrument.transport = std::make_unique<PacedInstrument>();
    result.instrument.identity = {"OWON", "HDS242", "2219004", "V3.0.1"};
    return result;
}

// Head, CH1 and CH2 each frame, the instrument's measurements rotating once a second.
void FrameReaderAt10msPerReply(benchmark::State& state)
{
    PacedInstrument device;
    instrument::Session session(device);
    instrument::FrameReader reader(session);
    for (auto _ : state) {
        const instrument::FrameResult result = reader.next();
        if (!result.ok() || result.frame.channels.size() != 2)
            state.SkipWithError("frame failed");
        benchmark::DoNotOptimize(result.frame.channels.data());
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(FrameReaderAt10msPerReply)->UseRealTime()->Unit(benchmark::kMillisecond);

// The real window in live view for `seconds`, with the measurements panel and the spectrum
// shown or not, the paced instrument or (usb) the first one the backends find. A timer due
// every millisecond sees how late the event loop lets it run.
void WindowLiveView(benchmark::State& state)
{
    const bool panels = state.range(0) != 0;
    const auto duration = std::chrono::seconds(state.range(1));
    const instrument::Opener opener =
        state.range(2) != 0 ? instrument::Opener(instrument::OpenFirstInstrument) : openPaced;
    QTemporaryDir settings;
    double shownPerSecond = 0.0;
    double linkRate = 0.0;
    qint64 longestBlockNs = 0;
    for (auto _ : state) {
        Tmain window;
        window.setSettingsStore(
            SettingsStore(settings.filePath(QStringLiteral("wavilo")), settings.path()));
        window.resize(1280, 800);
        window.show();
        if (panels) {
            window.findChild<QAction*>(QStringLiteral("actMeasure"))->trigger();
            window.findChild<QAction*>(QStringLiteral("actSpectrum"))->trigger();
        }
        window.setInstrumentOpener(opener);

        int shown = 0;
        const wavedata::Record* last = nullptr;
        QObject::connect(window.chart(), &QCustomPlot::afterReplot, [&] {
            if (window.chart()->record().get() != last && window.chart()->record()->size() > 0) {
                last = window.chart()->record().get();
                ++shown;
            }
        });
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QElapsedTimer sinceProbe;
        qint64 longest = 0;
        bool firstFrame = false;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            // Measured once frames come: opening the instrument is not the view.
            if (firstFrame)
                longest = std::max(longest, sinceProbe.nsecsElapsed() - 1'000'000);
            sinceProbe.restart();
        });

        window.findChild<QAction*>(QStringLiteral("actDevice"))->trigger();
        QEventLoop waitFirst;
        QTimer::singleShot(5000, &waitFirst, &QEventLoop::quit);
        QObject::connect(window.chart(), &QCustomPlot::afterReplot, &waitFirst, [&] {
            if (shown > 0)
                waitFirst.quit();
        });
        waitFirst.exec();
        if (shown == 0) {
            state.SkipWithError("no frame came");
            break;
        }
        const int shownBefore = shown;
        firstFrame = true;
        sinceProbe.start();
        probe.start();
        QElapsedTimer clock;
        clock.start();
        QEventLoop run;
        QTimer::singleShot(duration, &run, &QEventLoop::quit);
        run.exec();
        probe.stop();
        shownPerSecond = (shown - shownBefore) / (static_cast<double>(clock.nsecsElapsed()) / 1e9);
        linkRate = window.findChild<QLabel*>(QStringLiteral("lblLiveRate"))
                       ->text()
                       .section(QLatin1Char(' '), 0, 0)
                       .toDouble();
        longestBlockNs = longest;
        window.liveView().end();
    }
    state.counters["shown_per_second"] = shownPerSecond;
    state.counters["link_frames_per_second"] = linkRate;
    state.counters["longest_block_ms"] = static_cast<double>(longestBlockNs) / 1e6;
}
BENCHMARK(WindowLiveView)
    ->ArgNames({"panels", "seconds", "usb"})
    ->Args({0, 1, 0})
    ->Args({0, 5, 0})
    ->Args({1, 5, 0})
    ->Args({0, 5, 1})
    ->Args({1, 5, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir runtimeDir;
    qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
