// SPDX-License-Identifier: GPL-3.0-or-later
#include "load_progress.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include "texts.h"

namespace {

constexpr int steps = 1000;

} // namespace

LoadProgress::LoadProgress(QWidget* window, const QString& shownName,
                           std::chrono::milliseconds delay)
    : m_window(window), m_shownName(shownName), m_delay(delay)
{
    m_clock.start();
}

LoadProgress::~LoadProgress()
{
    delete m_dialog.data();
}

bool LoadProgress::update(std::uint64_t done, std::uint64_t total)
{
    if (!m_dialog && !m_cancelled && m_clock.elapsed() >= m_delay.count()) {
        m_dialog = new QProgressDialog(QString::fromUtf8(texts::caploading).arg(m_shownName),
                                       QString::fromUtf8(texts::capcancel), 0, steps, m_window);
        m_dialog->setObjectName(QStringLiteral("LoadProgress"));
        m_dialog->setWindowTitle(QString::fromUtf8(texts::captitle));
        // Modal to the window alone: while it shows, nothing there can start another load.
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        QObject::connect(m_dialog, &QProgressDialog::canceled, m_dialog, [this] { cancel(); });
        // Escape rejects the dialog without that signal.
        QObject::connect(m_dialog, &QDialog::rejected, m_dialog, [this] { cancel(); });
        m_dialog->show();
    }
    if (m_dialog) {
        if (total == 0) {
            m_dialog->setRange(0, 0); // a pipe: only that it goes on
        } else {
            const auto share = static_cast<double>(std::min(done, total)) /
                               static_cast<double>(total);
            m_dialog->setValue(static_cast<int>(share * steps));
        }
    }
    // Before the dialog shows, the window repaints and serves its timers, but a click or a
    // key must not start anything in the middle of the load.
    QCoreApplication::processEvents(m_dialog ? QEventLoop::AllEvents
                                             : QEventLoop::ExcludeUserInputEvents);
    if (m_dialog && m_dialog->wasCanceled())
        m_cancelled = true;
    return !m_cancelled;
}
