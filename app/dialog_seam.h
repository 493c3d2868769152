// SPDX-License-Identifier: GPL-3.0-or-later
// Every dialog and message box of the window goes through this one interface, so that the
// tests can answer the dialogs and read the messages instead of a user.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class DialogSeam
{
public:
    virtual ~DialogSeam() = default;

    /// The file the user chose, or an empty text after a cancel. `filter` is a list of
    /// "Name (*.ext)" entries separated by ";;"; `filterIndex` counts them from 1.
    virtual QString openFileName(const QString& title, const QString& initialDir,
                                 const QString& filter, int filterIndex) = 0;
    /// The name the user chose to save under, or an empty text after a cancel.
    virtual QString saveFileName(const QString& title, const QString& proposedName,
                                 const QString& filter) = 0;
    /// The folder the user picked, or an empty text after a cancel.
    virtual QString existingDirectory(const QString& title, const QString& dir) = 0;
    virtual void showError(const QString& message) = 0;
    /// The index of the choice the user took, -1 after a cancel. Without an answer of the
    /// seam's own, a cancel.
    virtual int askChoice(const QString& title, const QString& text, const QStringList& choices)
    {
        Q_UNUSED(title);
        Q_UNUSED(text);
        Q_UNUSED(choices);
        return -1;
    }
    virtual void showInformation(const QString& title, const QString& text) = 0;
    /// Hands the address to the desktop; whether that worked is not looked at.
    virtual void openUrl(const QUrl& url) = 0;
};

/// The real dialogs: Qt's file dialogs, QMessageBox and QDesktopServices.
class QtDialogs final : public DialogSeam
{
public:
    explicit QtDialogs(QWidget* parent);

    QString openFileName(const QString& title, const QString& initialDir, const QString& filter,
                         int filterIndex) override;
    QString saveFileName(const QString& title, const QString& proposedName,
                         const QString& filter) override;
    QString existingDirectory(const QString& title, const QString& dir) override;
    void showError(const QString& message) override;
    int askChoice(const QString& title, const QString& text, const QStringList& choices) override;
    void showInformation(const QString& title, const QString& text) override;
    void openUrl(const QUrl& url) override;

private:
    QPointer<QWidget> m_parent;
};
