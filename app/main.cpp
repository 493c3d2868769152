// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include "native_name.h"
#include "wavilo_main.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wavilo"));
    // Lets the desktop match the window to the installed .desktop file and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("de.wavilo.Wavilo"));

    // The raw arguments: a file name need not be valid UTF-8.
    Tmain main(Tmain::commandLineFile(nativename::arguments(argc, argv)));
    main.watchStopSignals();
    main.restoreSettings();
    main.show();
    return QApplication::exec();
}
