// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include "qt_translation.h"
#include "wavilo_main.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    installQtTranslation(application);
    QApplication::setApplicationName(QStringLiteral("wavilo"));
    // Lets the desktop match the window to the installed .desktop file and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("de.wavilo.Wavilo"));

    Tmain main(Tmain::commandLineFile(QCoreApplication::arguments()));
    main.restoreSettings();
    main.show();
    return QApplication::exec();
}
