// SPDX-License-Identifier: GPL-3.0-or-later
// The progress of one waveform load: keeps the window's events flowing between the reader's
// chunks, shows a dialog with the share of bytes read and "Abbrechen" once the load has
// taken longer than a moment, and tells the reader when the user cancelled.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>

class QProgressDialog;
class QWidget;

class LoadProgress
{
public:
    /// Loads that end sooner show no dialog.
    static constexpr std::chrono::milliseconds dialogDelay{300};

    /// `shownName` is the file's name as the dialog shows it.
    LoadProgress(QWidget* window, const QString& shownName,
                 std::chrono::milliseconds delay = dialogDelay);
    ~LoadProgress();
    LoadProgress(const LoadProgress&) = delete;
    LoadProgress& operator=(const LoadProgress&) = delete;

    /// `done` of `total` bytes (0: unknown); false once the load is to stop.
    bool update(std::uint64_t done, std::uint64_t total);
    /// The next update stops the load.
    void cancel() { m_cancelled = true; }
    bool cancelled() const { return m_cancelled; }

private:
    QWidget* m_window;
    QString m_shownName;
    std::chrono::milliseconds m_delay;
    QElapsedTimer m_clock;
    QPointer<QProgressDialog> m_dialog;
    bool m_cancelled = false;
};
