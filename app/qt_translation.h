// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCoreApplication;
class QTranslator;

/// Installs Qt's own German texts (file dialogs, folder picker, standard buttons) into
/// `application`, whatever the desktop's language: the window speaks German throughout.
/// The translator belongs to `application`; null when Qt's translation is not installed.
QTranslator* installQtTranslation(QCoreApplication& application);
