// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>

#include "wavilo_main.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wavilo"));

    Tmain main(Tmain::commandLineFile(QCoreApplication::arguments()));
    main.restoreSettings();
    main.show();
    return QApplication::exec();
}
