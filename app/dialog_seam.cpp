// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog_seam.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include "native_name.h"
#include "texts.h"

QtDialogs::QtDialogs(QWidget* parent) : m_parent(parent) {}

QString QtDialogs::openFileName(const QString& title, const QString& initialDir,
                                const QString& filter, int filterIndex)
{
    const QStringList filters = filter.split(QStringLiteral(";;"));
    QString selected = filters.value(filterIndex - 1);
    // By URL: a desktop's dialog hands over the name's own bytes there.
    return nativename::fromLocalUrl(QFileDialog::getOpenFileUrl(
        m_parent, title, QUrl::fromLocalFile(initialDir), filter, &selected));
}

QString QtDialogs::saveFileName(const QString& title, const QString& proposedName,
                                const QString& filter)
{
    QString selected;
    // By URL, as the open dialog: the chosen name keeps its own bytes.
    QString name = nativename::fromLocalUrl(QFileDialog::getSaveFileUrl(
        m_parent, title, QUrl::fromLocalFile(proposedName), filter, &selected));
    // A name without an extension takes the one of the chosen filter, "Name (*.ext)".
    static const QRegularExpression extension(QStringLiteral("\\(\\*(\\.[A-Za-z0-9]+)\\)"));
    const QRegularExpressionMatch match = extension.match(selected);
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty() && match.hasMatch())
        name += match.captured(1);
    return name;
}

int QtDialogs::askChoice(const QString& title, const QString& text, const QStringList& choices)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Cancel, m_parent);
    QList<QAbstractButton*> buttons;
    for (const QString& choice : choices)
        buttons.append(box.addButton(choice, QMessageBox::AcceptRole));
    if (!buttons.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    box.exec();
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

QString QtDialogs::existingDirectory(const QString& title, const QString& dir)
{
    // Qt's own dialog and the desktops' dialogs leave hidden folders out by default.
    return nativename::fromLocalUrl(QFileDialog::getExistingDirectoryUrl(
        m_parent, title, QUrl::fromLocalFile(dir), QFileDialog::ShowDirsOnly));
}

void QtDialogs::showError(const QString& message)
{
    QMessageBox::critical(m_parent, QString::fromUtf8(texts::captitle), message);
}

void QtDialogs::showInformation(const QString& title, const QString& text)
{
    QMessageBox::information(m_parent, title, text);
}

void QtDialogs::openUrl(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}
