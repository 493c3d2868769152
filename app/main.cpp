// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QFileInfo>

#include <cstdio>

#include "command_line.h"
#include "native_name.h"
#include "qt_translation.h"
#include "settings_store.h"
#include "wavedata/atomic_file.h"
#include "wavilo_main.h"

int main(int argc, char* argv[])
{
    // Help and version are answered before Qt looks for a display.
    const CommandLine early = ParseCommandLine(nativename::arguments(argc, argv));
    if (!early.information.isEmpty()) {
        std::fputs(early.information.toLocal8Bit().constData(), stdout);
        return 0;
    }

    QApplication application(argc, argv);
    installQtTranslation(application);
    QApplication::setApplicationName(QStringLiteral("wavilo"));
    // Lets the desktop match the window to the installed .desktop file and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("de.wavilo.Wavilo"));

    // Qt has taken its own options out of argv by now; the raw bytes are read again
    // because a file name need not be valid UTF-8 (QCoreApplication::arguments() decodes it).
    const CommandLine line = ParseCommandLine(nativename::arguments(argc, argv));
    if (!line.error.isEmpty()) {
        std::fputs(line.error.toLocal8Bit().constData(), stderr);
        return 2;
    }
    if (!line.warning.isEmpty())
        std::fputs(nativename::shown(line.warning).toLocal8Bit().constData(), stderr);

    Tmain main(line.file);
    main.setCommandLineSecondFile(line.secondFile);
    main.watchStopSignals();
    main.restoreSettings();
    // What killed earlier runs left in the folders the window writes to.
    wavedata::removeLeftoverTemporaries(main.displayState().copyFolder);
    wavedata::removeLeftoverTemporaries(
        nativename::toPath(QFileInfo(SettingsStore::forApplication().filePath()).absolutePath()));
    main.show();
    return QApplication::exec();
}
