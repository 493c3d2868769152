// SPDX-License-Identifier: GPL-3.0-or-later
// The information menu: the instrument's manual, the program's homepage and download, and
// the about box.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "build_config.h"
#include "dialog_seam.h"
#include "texts.h"
#include "wavilo_main.h"

namespace {

QString homepage()
{
    return QString::fromUtf8(buildconfig::homepage);
}

/// Beside the program as ever; an installed program also finds it in its documentation
/// folder. When neither has it, the desktop is handed the name beside the program and says
/// that it is missing.
QString manualFile()
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    const QString name = QString::fromUtf8(texts::manual);
    const QString beside = programFolder.filePath(name);
    const QString installed = QDir::cleanPath(
        programFolder.filePath(QString::fromUtf8(buildconfig::docFromProgram) + u'/' + name));
    return !QFileInfo::exists(beside) && QFileInfo::exists(installed) ? installed : beside;
}

} // namespace

void Tmain::actManualExecute()
{
    m_dialogs->openUrl(QUrl::fromLocalFile(manualFile()));
}

void Tmain::actDownloadExecute()
{
    m_dialogs->openUrl(QUrl(homepage() + QString::fromUtf8(texts::downurl)));
}

void Tmain::actHomepageExecute()
{
    m_dialogs->openUrl(QUrl(homepage()));
}

void Tmain::actAboutExecute()
{
    const QString lineBreak = QStringLiteral("\r\n");
    const QString text = QString::fromUtf8(texts::rsaction) + QLatin1Char(' ') +
                         QString::fromUtf8(texts::captitle) + lineBreak + lineBreak +
                         QString::fromUtf8(buildconfig::author) + lineBreak + homepage() +
                         lineBreak + QString::fromUtf8(buildconfig::contact);
    m_dialogs->showInformation(QString::fromUtf8(texts::captitle), text);
}
