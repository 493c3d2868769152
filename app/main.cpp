// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include <cstdio>

#include "command_line.h"
#include "qt_translation.h"
#include "wavilo_main.h"

namespace {

QStringList rawArguments(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char* argv[])
{
    // Help and version are answered before Qt looks for a display.
    const CommandLine early = ParseCommandLine(rawArguments(argc, argv));
    if (!early.information.isEmpty()) {
        std::fputs(early.information.toLocal8Bit().constData(), stdout);
        return 0;
    }

    QApplication application(argc, argv);
    installQtTranslation(application);
    QApplication::setApplicationName(QStringLiteral("wavilo"));
    // Lets the desktop match the window to the installed .desktop file and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("de.wavilo.Wavilo"));

    // Qt has taken its own options out by now.
    const CommandLine line = ParseCommandLine(QCoreApplication::arguments());
    if (!line.error.isEmpty()) {
        std::fputs(line.error.toLocal8Bit().constData(), stderr);
        return 2;
    }
    if (!line.warning.isEmpty())
        std::fputs(line.warning.toLocal8Bit().constData(), stderr);

    Tmain main(line.file);
    main.restoreSettings();
    main.show();
    return QApplication::exec();
}
