// SPDX-License-Identifier: GPL-3.0-or-later
// The information menu: the instrument's manual, the program's homepage and download, and
// the about box.
#include <QCoreApplication>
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

} // namespace

void Tmain::actManualExecute()
{
    const QString programFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    m_dialogs->openUrl(QUrl::fromLocalFile(programFolder + QString::fromUtf8(texts::manual)));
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
