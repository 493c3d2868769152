// SPDX-License-Identifier: GPL-3.0-or-later
#include "live_link.h"

#include <QThread>
#include <QTimer>

#include <deque>
#include <utility>

#include "instrument/session.h"
#include "live_text.h"

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// Frames per second over the last second of completion times.
class RateMeter
{
public:
    using Clock = std::chrono::steady_clock;

    // The rate is the number of intervals, not of frames, over the time they span: completions at
    // 0, 0.25, 0.5, 0.75 and 1 s are five entries and give 4 / 1 s = 4. At 1.25 s the entry at 0
    // is more than a second old and goes.
    double add(Clock::time_point done)
    {
        m_done.push_back(done);
        // The time just added is zero seconds old and never dropped, so front() has an element to
        // read.
        while (done - m_done.front() > std::chrono::seconds(1))
            m_done.pop_front();
        if (m_done.size() < 2)
            return 0.0;
        const std::chrono::duration<double> span = done - m_done.front();
        return span.count() > 0.0 ? static_cast<double>(m_done.size() - 1) / span.count() : 0.0;
    }

private:
    std::deque<Clock::time_point> m_done;
};

} // namespace

/// Lives in the link's thread: opens the instrument, then one frame a step, each step queued
/// on the thread's event loop so that a stop ends it between two frames.
class LiveWorker : public QObject
{
    Q_OBJECT

public:
    // Runs in the thread that makes the link and only stores its arguments. The instrument is
    // opened in begin(), once the worker's own thread has started.
    LiveWorker(instrument::Opener opener, LiveOptions options,
               std::shared_ptr<std::atomic<int>> inFlight)
        : m_opener(std::move(opener)), m_options(options), m_inFlight(std::move(inFlight))
    {
    }

    void begin()
    {
        instrument::OpenResult result = m_opener();
        // A result that reports no failure but brings no transport is treated as not found, so the
        // code below can rely on having one.
        if (result.failure != instrument::OpenFailure::None || !result.instrument.transport) {
            if (result.failure == instrument::OpenFailure::None)
                result.failure = instrument::OpenFailure::NotFound;
            emit openFailed(fromUtf8(livetext::openFailure(result)));
            // Ends the event loop. No step has been scheduled, and the thread's finished signal
            // then disposes of the worker and the thread.
            QThread::currentThread()->quit();
            return;
        }
        m_transport = std::move(result.instrument.transport);
        m_session = std::make_unique<instrument::Session>(*m_transport);
        m_reader = std::make_unique<instrument::FrameReader>(*m_session, m_options.reader);
        emit opened(fromUtf8(livetext::device(result.instrument)));
        step();
    }

signals:
    void opened(const QString& device);
    void openFailed(const QString& message);
    void frameReady(LiveFramePtr frame);
    void linkLost(const QString& message);
    void linkBack();
    void frameUnreadable(const QString& message);

private:
    void step()
    {
        // Returning without scheduling another step is what ends the chain.
        if (QThread::currentThread()->isInterruptionRequested())
            return;
        const auto started = RateMeter::Clock::now();
        // Recovery is tried only when the session is not ready. While it fails, the message goes
        // out once, m_lost holds back repeats, and a new attempt follows after each replugRetry.
        if (m_session->state() != instrument::LinkState::Ready &&
            instrument::recoverLink(*m_session) != instrument::LinkState::Ready) {
            if (!std::exchange(m_lost, true))
                emit linkLost(fromUtf8(livetext::linkLost()));
            schedule(m_options.replugRetry);
            return;
        }
        instrument::FrameResult result = m_reader->next();
        if (result.error == instrument::FrameError::Query) {
            // Recovered at the next step, at once.
            schedule(std::chrono::milliseconds(0));
            return;
        }
        if (!result.ok()) {
            // Reported once per run of unreadable frames; the flag is cleared by the next good
            // one. Reading goes on at the normal pace.
            if (!std::exchange(m_unreadable, true))
                emit frameUnreadable(fromUtf8(livetext::unreadableFrame()));
        } else {
            const bool wasLost = std::exchange(m_lost, false);
            // The exchange stands on the left so that it runs in either case. With wasLost first,
            // a true value would skip it and leave m_unreadable set, which would silence the next
            // such message.
            if (std::exchange(m_unreadable, false) || wasLost)
                emit linkBack();
            // Counts each good frame read, also those not passed on below, so it is the
            // instrument's rate and not the window's.
            const double rate = m_rate.add(RateMeter::Clock::now());
            // The window still has one: it gets the next that comes after it took that.
            if (m_inFlight->load() == 0) {
                // At most one frame is on its way to the window, so a slow window skips frames
                // instead of piling them up. The worker adds to the count and takeFrame() takes
                // away.
                auto frame = std::make_shared<LiveFrame>();
                frame->capturedAt = std::chrono::system_clock::now();
                // Has to be done before the move on the next line, which empties result.frame.
                frame->channels = liveChannels(result.frame);
                frame->frame = std::move(result.frame);
                frame->framesPerSecond = rate;
                ++*m_inFlight;
                emit frameReady(std::move(frame));
            }
        }
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
            RateMeter::Clock::now() - started);
        // The time already spent is part of the period: with a period of 100 ms, a step of 30 ms
        // waits 70 and one of 130 ms waits 0.
        schedule(std::max(std::chrono::milliseconds(0), m_options.minFramePeriod - spent));
    }

    void schedule(std::chrono::milliseconds after)
    {
        // Even a delay of 0 goes through the event loop, which gives quit() its chance between two
        // steps.
        QTimer::singleShot(after, this, &LiveWorker::step);
    }

    instrument::Opener m_opener;
    LiveOptions m_options;
    std::shared_ptr<std::atomic<int>> m_inFlight;
    // The order of these three matters: the session is built on the transport and the reader on
    // the session, and members are destroyed from the last to the first.
    std::unique_ptr<instrument::Transport> m_transport;
    std::unique_ptr<instrument::Session> m_session;
    std::unique_ptr<instrument::FrameReader> m_reader;
    RateMeter m_rate;
    bool m_lost = false;
    bool m_unreadable = false;
};

LiveLink::LiveLink(instrument::Opener opener, LiveOptions options, QObject* parent)
    : QObject(parent), m_inFlight(std::make_shared<std::atomic<int>>(0))
{
    // The signals cross from one thread to the other, and a queued signal needs its argument types
    // known to Qt.
    qRegisterMetaType<LiveFramePtr>();
    // Without a parent, because the thread may outlast this object: the link can be deleted while
    // the instrument is still being closed. The count of frames is shared for the same reason.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("LiveLink"));
    m_worker = new LiveWorker(std::move(opener), options, m_inFlight);
    m_worker->moveToThread(m_thread);
    // Both go in their own time: the worker, with the instrument, in its thread as it ends,
    // the thread object once it has ended.
    connect(m_thread, &QThread::started, m_worker, &LiveWorker::begin);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);

    // Kept, so that stop() can cut them without touching the worker, which may be going
    // in its thread at that moment.
    m_connections = {
        connect(m_worker, &LiveWorker::opened, this, &LiveLink::opened),
        connect(m_worker, &LiveWorker::openFailed, this, &LiveLink::openFailed),
        connect(m_worker, &LiveWorker::frameReady, this, &LiveLink::takeFrame),
        connect(m_worker, &LiveWorker::linkLost, this, &LiveLink::linkLost),
        connect(m_worker, &LiveWorker::linkBack, this, &LiveLink::linkBack),
        connect(m_worker, &LiveWorker::frameUnreadable, this, &LiveLink::frameUnreadable),
    };
}

LiveLink::~LiveLink()
{
    // Asks only and does not wait; whoever needs the instrument released calls waitStopped().
    stop();
    // A thread that never started has no event loop to end it.
    if (m_thread && !m_thread->isRunning() && !m_thread->isFinished()) {
        delete m_worker;
        delete m_thread.data();
    }
}

void LiveLink::start()
{
    if (m_thread && !m_thread->isRunning())
        m_thread->start();
}

void LiveLink::stop()
{
    // Cut first, so that nothing the worker emits while it winds down is passed on. Calling stop()
    // again is harmless.
    for (const QMetaObject::Connection& connection : m_connections)
        disconnect(connection);
    if (m_thread) {
        // A step in progress runs to its end. The interruption keeps a following step from
        // starting work, and quit() ends the loop.
        m_thread->requestInterruption();
        m_thread->quit();
    }
}

bool LiveLink::waitStopped(std::chrono::milliseconds limit)
{
    // True when the thread has ended or its object is already gone, false when the limit ran out
    // first.
    return !m_thread || m_thread->wait(QDeadlineTimer(limit.count()));
}

void LiveLink::takeFrame(LiveFramePtr frame)
{
    // Lowered before the frame is passed on, so the worker can prepare the next one while the
    // window is still drawing this one.
    --*m_inFlight;
    emit frameReady(std::move(frame));
}

#include "live_link.moc"
