// SPDX-License-Identifier: GPL-3.0-or-later
// A text field for a folder with a button beside it that opens a folder picker.
#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;
class DialogSeam;

class DirectoryEdit : public QWidget
{
    Q_OBJECT

public:
    explicit DirectoryEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // The folder is the text as typed or picked; both names exist because both are stored.
    QString directory() const { return text(); }
    void setDirectory(const QString& folder) { setText(folder); }

    void setPlaceholderText(const QString& text);
    void setDialogTitle(const QString& title) { m_dialogTitle = title; }
    /// The picker runs through `dialogs`; without one the button does nothing.
    void setDialogs(DialogSeam* dialogs) { m_dialogs = dialogs; }

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* button() const { return m_button; }

public slots:
    /// Opens the folder picker at the current folder; a picked folder replaces the text.
    void pickFolder();

signals:
    void textChanged(const QString& text);
    void pickerAboutToOpen();
    void pickerClosed();

private:
    QLineEdit* m_edit = nullptr;
    QToolButton* m_button = nullptr;
    DialogSeam* m_dialogs = nullptr;
    QString m_dialogTitle;
};
