// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's command line: wavilo [-h|--help] [-v|--version] [--] [DATEI [ZWEITE]].
#pragma once

#include <QString>
#include <QStringList>

struct CommandLine
{
    /// Printed to standard output; the program then ends with exit code 0 without a window.
    QString information;
    /// A usage error for standard error; the program then ends with exit code 2.
    QString error;
    /// Printed to standard error; the window opens all the same.
    QString warning;
    /// The file to open at start, trimmed as the window takes it; empty: none.
    QString file;
    /// A second waveform, shown as the second trace on the first's time axis; empty: none.
    QString secondFile;
};

/// Reads `arguments` as QCoreApplication gives them, with Qt's own options (-platform,
/// -style, ...) still in or already taken out: -h and -v are found either way, so that help
/// and version need no display.
CommandLine ParseCommandLine(const QStringList& arguments);
