// SPDX-License-Identifier: GPL-3.0-or-later
// wavilo-export [--attenuation 1|10|100] [--json] FILE...
// Exit status: 0 when every file was read with data, 1 when any was not, 2 for a usage error.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "export_options.h"
#include "export_report.h"

namespace {

void write(std::FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

int usageError(const QString& message)
{
    write(stderr, QStringLiteral("wavilo-export: %1\nTry 'wavilo-export --help' for more "
                                 "information.\n")
                      .arg(message)
                      .toUtf8());
    return 2;
}

void report(const ExportResult& result, const ExportOptions& options)
{
    if (options.json) {
        write(stdout, jsonLine(result));
    } else {
        // A file that could not be read at all would only repeat the defaults.
        if (!result.error || !result.state.trace.empty())
            write(stdout, readableBlock(result).toUtf8());
        if (result.error)
            write(
                stderr,
                QStringLiteral("wavilo-export: %1: %2\n").arg(result.file, *result.error).toUtf8());
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const ParsedCommandLine command = parseCommandLine(parser, app.arguments());
    switch (command.action) {
    case ParsedCommandLine::Action::ShowHelp:
        write(stdout, parser.helpText().toUtf8());
        return 0;
    case ParsedCommandLine::Action::ShowVersion:
        write(stdout, (QCoreApplication::applicationName() + QLatin1Char(' ') +
                       QCoreApplication::applicationVersion() + QLatin1Char('\n'))
                          .toUtf8());
        return 0;
    case ParsedCommandLine::Action::UsageError:
        return usageError(command.error);
    case ParsedCommandLine::Action::Run:
        break;
    }

    bool allOk = true;
    for (const QString& file : command.options.files) {
        // One file at a time, so that a large trace is freed before the next is read.
        const ExportResult result = loadWaveform(file, command.options.attenuation);
        report(result, command.options);
        allOk = allOk && result.ok();
    }
    return allOk ? 0 : 1;
}
