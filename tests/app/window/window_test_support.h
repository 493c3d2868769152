// SPDX-License-Identifier: GPL-3.0-or-later
// A dialog seam that answers for the user and records what the window asked, and the
// window under test with it.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>
#include <memory>

#include "dialog_seam.h"
#include "settings_store.h"
#include "wavilo_main.h"

class FakeDialogs : public DialogSeam
{
public:
    struct OpenCall
    {
        QString title;
        QString initialDir;
        QString filter;
        int filterIndex = 0;
    };
    struct SaveCall
    {
        QString title;
        QString proposedName;
        QString filter;
    };

    QString openFileName(const QString& title, const QString& initialDir, const QString& filter,
                         int filterIndex) override;
    QString saveFileName(const QString& title, const QString& proposedName,
                         const QString& filter) override;
    QString existingDirectory(const QString& title, const QString& dir) override;
    void showError(const QString& message) override;
    int askChoice(const QString& title, const QString& text, const QStringList& choices) override;
    void showInformation(const QString& title, const QString& text) override;
    void openUrl(const QUrl& url) override;

    // Answers; empty means the user cancelled.
    QString openAnswer;
    QString saveAnswer;
    QString directoryAnswer;
    /// The index answered to askChoice; -1 cancels.
    int choiceAnswer = -1;
    /// Runs while the folder picker is "open".
    std::function<void()> whileDirectoryOpen;

    QList<OpenCall> openCalls;
    QList<SaveCall> saveCalls;
    QStringList directoryCalls; // the folder each picker started at
    QStringList errors;
    QList<QStringList> choiceCalls; // title, text, then the choices
    QList<QUrl> urls;
};

/// A shown Tmain with a fake seam, its settings kept in a folder of its own.
class WindowUnderTest
{
public:
    /// Makes the window, given the command line's file and the seam; empty: a plain Tmain.
    using Maker = std::function<std::unique_ptr<Tmain>(const QString&, DialogSeam*)>;

    explicit WindowUnderTest(const QString& commandLineFile = QString(), bool show = true,
                             const Maker& make = {});
    ~WindowUnderTest();

    Tmain& operator*() const { return *m_window; }
    Tmain* operator->() const { return m_window.get(); }
    Tmain* get() const { return m_window.get(); }

    FakeDialogs dialogs;

    template <class T = QWidget> T* child(const char* name) const
    {
        return m_window->findChild<T*>(QString::fromLatin1(name));
    }
    QString labelText(const char* name) const;
    QAction* action(const char* name) const;
    /// Shows the window and waits until it can be drawn into.
    void show();
    /// Where the window stores its settings.
    SettingsStore settingsStore() const;

private:
    QTemporaryDir m_settingsFolder;
    std::unique_ptr<Tmain> m_window;
};

QString realWorldFile();
QString testDataFile(const QString& name);
QString windowDataFile(const QString& name);

/// Copies `source` into `folder` under `name` and returns the new path.
QString copyTo(const QString& source, const QDir& folder, const QString& name);
/// Writes `bytes` as file `name` into `folder` and returns the path.
QString writeFile(const QDir& folder, const QString& name, const QByteArray& bytes);
/// The instrument's head lines, as its own files have them (the probe line when
/// `attenuationLine`), then `count` samples of `value(i)` in `voltUnit`.
QByteArray waveformFile(const char* channel, const char* interval, const char* voltUnit,
                        bool attenuationLine, int count, const std::function<int(int)>& value);
/// Places the crosshair on the sample nearest to time `x`, as a Shift press does; its index.
int placeCrossHair(WindowUnderTest& window, double x);
/// The application's font for one test, as the desktop's settings would give it.
class ApplicationFont
{
public:
    explicit ApplicationFont(double pointSize) : m_before(QApplication::font())
    {
        QFont font = m_before;
        font.setPointSizeF(pointSize);
        QApplication::setFont(font);
    }
    ~ApplicationFont() { QApplication::setFont(m_before); }
    ApplicationFont(const ApplicationFont&) = delete;
    ApplicationFont& operator=(const ApplicationFont&) = delete;

private:
    QFont m_before;
};

/// A small screen capture as BMP.
QString writeCapture(const QDir& folder, const QString& name, QSize size);

/// The same picture, compared pixel by pixel at a small size.
bool sameIcon(const QIcon& a, const QIcon& b);
