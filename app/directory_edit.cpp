// SPDX-License-Identifier: GPL-3.0-or-later
#include "directory_edit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

#include "dialog_seam.h"

// Joins a line edit and a folder button into one widget whose folder is simply the text of the
// line edit. Typing, setText and a picked folder all change that text, and its change signal is
// passed on as the widget's own.
DirectoryEdit::DirectoryEdit(QWidget* parent) : QWidget(parent)
{
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("CopyDirEdit"));
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("CopyDirButton"));
    m_button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    // Reached by Tab but not focused by a click, so the cursor stays in the text field.
    m_button->setFocusPolicy(Qt::TabFocus);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    setFocusProxy(m_edit);

    connect(m_edit, &QLineEdit::textChanged, this, &DirectoryEdit::textChanged);
    connect(m_button, &QToolButton::clicked, this, &DirectoryEdit::pickFolder);
}

QString DirectoryEdit::text() const
{
    return m_edit->text();
}

void DirectoryEdit::setText(const QString& text)
{
    m_edit->setText(text);
}

void DirectoryEdit::setPlaceholderText(const QString& text)
{
    m_edit->setPlaceholderText(text);
}

void DirectoryEdit::pickFolder()
{
    if (!m_dialogs)
        return;
    // The two signals bracket the picker call, and the closing one is sent after a cancel too.
    emit pickerAboutToOpen();
    const QString folder = m_dialogs->existingDirectory(m_dialogTitle, text());
    emit pickerClosed();
    if (!folder.isEmpty())
        setText(folder);
}
