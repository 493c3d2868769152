// SPDX-License-Identifier: GPL-3.0-or-later
// SIGTERM, SIGINT and SIGHUP as a Qt signal: the handler only writes a byte into a pipe,
// whose other end the event loop watches, so the window closes from the event loop as if
// the user had chosen "Beenden".
#pragma once

#include <QObject>

class QSocketNotifier;

class SignalWatch : public QObject
{
    Q_OBJECT

public:
    /// One at a time; a second one takes the signals over.
    explicit SignalWatch(QObject* parent = nullptr);
    ~SignalWatch() override;

signals:
    /// In the event loop, once per signal that arrived.
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};
