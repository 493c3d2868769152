// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of wavilo-export. New options go into ExportOptions, addExportOptions
// and readExportOptions, and nowhere else.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

struct ExportOptions
{
    std::int32_t attenuation = 1;
    bool json = false;
    QStringList files;
};

/// What the command line asks for: a run, or help / version text and an exit.
struct ParsedCommandLine
{
    enum class Action
    {
        Run,
        ShowHelp,
        ShowVersion,
        UsageError,
    };
    Action action = Action::Run;
    ExportOptions options;
    /// For UsageError: the message for stderr, without the program name.
    QString error;
};

void addExportOptions(QCommandLineParser& parser);

/// Reads the options that `parser` found. Nullopt on success, else the usage error.
std::optional<QString> readExportOptions(const QCommandLineParser& parser, ExportOptions& options);

/// Sets up the application's name and version, parses `arguments` (argv as Qt sees it).
ParsedCommandLine parseCommandLine(QCommandLineParser& parser, const QStringList& arguments);
