// SPDX-License-Identifier: GPL-3.0-or-later
// The window's stored properties in an XML file named after the program. A portable
// program keeps the file beside itself; an installed one, whose folder it must not write,
// in the user's configuration folder.
#pragma once

#include <QString>
#include <functional>

struct StoredSettings
{
    enum class WindowState
    {
        Normal,
        Minimized,
        Maximized,
    };

    bool cbCopyChecked = false;
    QString copyDirDirectory;
    QString copyDirText;
    int height = 490;
    QString openDialogInitialDir;
    QString saveDialogInitialDir;
    int width = 702;
    WindowState windowState = WindowState::Normal;
    int top = 0;
    int left = 0;
    /// The spectrum below the chart; off until the user turns it on.
    bool actSpectrumChecked = false;
    /// Its frequency axis; linear, also for files from before the choice.
    bool cbSpectrumLogChecked = false;
    bool measureVisible = false;

    friend bool operator==(const StoredSettings&, const StoredSettings&) = default;
};

class SettingsStore
{
public:
    using FolderCheck = std::function<bool(const QString& folder)>;

    /// `programPath` names the program whose settings these are; `fallbackFolder` is used
    /// when `programFolderWritable` says no to the program's folder.
    SettingsStore(const QString& programPath, const QString& fallbackFolder,
                  FolderCheck programFolderWritable = &SettingsStore::isPortableFolder);

    /// The settings of this program: its own path and AppConfigLocation.
    static SettingsStore forApplication();

    /// Program 'somewhere/viewer.exe' gives 'viewer.xml'.
    static QString fileNameFor(const QString& programPath);

    /// Writable, and not a system folder that only a package manager should fill.
    static bool isPortableFolder(const QString& folder);

    QString filePath() const { return m_filePath; }

    /// The stored values over `startValues`: properties missing from the file, or not
    /// readable there, keep their start value. A missing or damaged file gives
    /// `startValues` as they are.
    StoredSettings read(const StoredSettings& startValues) const;

    /// Replaces the file as a whole or not at all. False when it could not be written.
    bool write(const StoredSettings& values) const;

private:
    QString m_filePath;
};
