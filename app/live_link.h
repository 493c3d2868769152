// SPDX-License-Identifier: GPL-3.0-or-later
// The link to the instrument in a thread of its own: the opener, every query and the
// recovery of a link that lost step block there, never the window's thread, which gets each
// finished frame by a queued signal. While the window has not taken a frame, the next ones
// are read (their rate counts) but not handed on, so a busy window never falls behind.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "instrument/device.h"
#include "instrument/frame.h"
#include "live_frames.h"

class QThread;

/// A finished frame, as the window's thread takes it over.
struct LiveFrame
{
    instrument::Frame frame;
    std::vector<LiveChannel> channels;
    /// Frames read from the instrument per second, over the last second.
    double framesPerSecond = 0.0;
    std::chrono::system_clock::time_point capturedAt;
};
using LiveFramePtr = std::shared_ptr<LiveFrame>;
Q_DECLARE_METATYPE(LiveFramePtr)

struct LiveOptions
{
    /// The window shows only the readouts' four of the instrument's measurements.
    instrument::FrameReader::Options reader{std::chrono::milliseconds(2000), true};
    /// Frames no closer than this: the screen redraws about 60 times a second, and an
    /// instrument asked faster only repeats its frame.
    std::chrono::milliseconds minFramePeriod{16};
    /// Between attempts to reopen an instrument whose cable is to be re-plugged.
    std::chrono::milliseconds replugRetry{500};
};

class LiveWorker;

class LiveLink : public QObject
{
    Q_OBJECT

public:
    LiveLink(instrument::Opener opener, LiveOptions options, QObject* parent = nullptr);
    /// Asks the thread to end and returns at once; the thread closes the instrument and goes
    /// by itself.
    ~LiveLink() override;

    /// Starts the thread, which opens the instrument and reads frames until stop().
    void start();
    /// As the destructor: returns at once.
    void stop();
    /// Waits up to `limit` for the thread to have closed the instrument; true when it has.
    bool waitStopped(std::chrono::milliseconds limit);
    /// The thread, while it runs; a new link waits for the last one's to end.
    QThread* thread() const { return m_thread; }

signals:
    /// The instrument answered as one of ours: its model and firmware.
    void opened(const QString& device);
    /// No instrument: why, in the user's words. The thread has ended.
    void openFailed(const QString& message);
    void frameReady(LiveFramePtr frame);
    /// Recovery failed: the user is to re-plug the cable; the thread keeps trying.
    void linkLost(const QString& message);
    /// Frames come again after a loss or after frames that did not read.
    void linkBack();
    /// A frame whose head or screen did not read; the next ones are tried.
    void frameUnreadable(const QString& message);

private:
    void takeFrame(LiveFramePtr frame);

    QPointer<QThread> m_thread;
    LiveWorker* m_worker = nullptr; // in the thread from start() on, never touched after
    std::vector<QMetaObject::Connection> m_connections;
    std::shared_ptr<std::atomic<int>> m_inFlight;
};
