// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the real wavilo-export as a user would and reads what it prints.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <string>
#include <utility>
#include <vector>

QString example(const char* name);
QString toolData(const char* name);
QString realWorld(const char* name);
QString missingFile();

struct ExportRun
{
    bool crashed = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    std::vector<QJsonObject> objects;
};

/// Environment variables for one run: a null value removes the variable.
using Environment = std::vector<std::pair<QString, QString>>;

/// Without a display and with a private XDG_RUNTIME_DIR, so that the tool draws off screen
/// however the tests were started; `environment` then changes that.
ExportRun runExport(const QStringList& arguments, const QString& workingDirectory = {},
                    const Environment& environment = {});

/// The same, started by another program: `wrapper` (its name first) followed by the tool's
/// path and `arguments`, as a sandbox starts what it runs.
ExportRun runExportWrapped(const QStringList& wrapper, const QStringList& arguments,
                           const QString& workingDirectory = {},
                           const Environment& environment = {});

/// The same, started by /bin/sh running `script` with the tool as "$0": for arguments that are
/// bytes a QString does not carry to a process, such as names that are no UTF-8.
ExportRun runExportByShell(const QString& script, const QString& workingDirectory);

/// A JSON value as text, for failure messages.
std::string shown(const QJsonValue& value);
