// SPDX-License-Identifier: GPL-3.0-or-later
#include "export_run.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The directory macro has to be a string literal from the build, since it is joined to "/" before
// QStringLiteral sees it. The name is appended as Latin-1, so names should stay ASCII.
QString example(const char* name)
{
    return QStringLiteral(WAVILO_EXAMPLES_DIR "/") + QLatin1String(name);
}

QString toolData(const char* name)
{
    return QStringLiteral(WAVILO_TOOL_DATA_DIR "/") + QLatin1String(name);
}

QString realWorld(const char* name)
{
    return QStringLiteral(WAVILO_REAL_WORLD_DIR "/") + QLatin1String(name);
}

// Only builds the path and does not check that the file is absent, so nothing may be saved under
// this name.
QString missingFile()
{
    return QStringLiteral(WAVILO_TOOL_DATA_DIR "/no such file.CSV");
}

namespace {

// Common core of the three public runners. With json set, standard output is also parsed, one
// object a line.
ExportRun runProcess(const QString& program, const QStringList& arguments,
                     const QString& workingDirectory, const Environment& environment, bool json)
{
    // Qt warns as root without it; QTemporaryDir makes it private to the owner.
    static const QTemporaryDir runtimeDir;

    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        variables.remove(QLatin1String(name));
    variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    // Applied after the removals above, so a caller can put a display variable back. A null
    // QString removes the variable, while an empty one that is not null sets it to nothing.
    for (const auto& [name, value] : environment) {
        if (value.isNull())
            variables.remove(name);
        else
            variables.insert(name, value);
    }

    QProcess process;
    process.setProcessEnvironment(variables);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    ExportRun run;
    // A generous bound only so that a hanging tool fails the test instead of blocking it.
    if (!process.waitForFinished(120000)) {
        // A program that could not be started also ends up here, because waitForFinished() returns
        // false for it too. The run then counts as crashed, with exitCode still -1 and no output
        // read.
        process.kill();
        process.waitForFinished();
        run.crashed = true;
        return run;
    }
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    if (!json)
        return run;
    // Output that ends in a newline leaves an empty last piece, which is skipped.
    for (const QByteArray& line : run.out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.constData();
        EXPECT_TRUE(document.isObject()) << line.constData();
        // Added even when the checks above failed, as an empty object, so the count of objects
        // stays the count of non-empty lines.
        run.objects.push_back(document.object());
    }
    return run;
}

} // namespace

ExportRun runExport(const QStringList& arguments, const QString& workingDirectory,
                    const Environment& environment)
{
    // Looks for the exact argument "--json"; a joined form such as "--json=x" would leave objects
    // empty.
    return runProcess(QStringLiteral(WAVILO_EXPORT_PATH), arguments, workingDirectory, environment,
                      arguments.contains(QStringLiteral("--json")));
}

ExportRun runExportWrapped(const QStringList& wrapper, const QStringList& arguments,
                           const QString& workingDirectory, const Environment& environment)
{
    // The wrapper must not be empty: its front is the program started.
    return runProcess(wrapper.front(),
                      wrapper.mid(1) + QStringList{QStringLiteral(WAVILO_EXPORT_PATH)} + arguments,
                      workingDirectory, environment, arguments.contains(QStringLiteral("--json")));
}

ExportRun runExportByShell(const QString& script, const QString& workingDirectory)
{
    // The first argument after the script of sh -c becomes $0. Here --json is searched for
    // anywhere in the script's text.
    return runProcess(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), script, QStringLiteral(WAVILO_EXPORT_PATH)},
                      workingDirectory, {}, script.contains(QStringLiteral("--json")));
}

std::string shown(const QJsonValue& value)
{
    if (value.isUndefined())
        return "(missing)";
    // A QJsonDocument holds only an array or an object, so a single value is wrapped: 5 is shown
    // as [5].
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}
