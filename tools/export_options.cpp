// SPDX-License-Identifier: GPL-3.0-or-later
#include "export_options.h"

#include <QCoreApplication>

namespace {

const QString attenuationOption = QStringLiteral("attenuation");
const QString jsonOption = QStringLiteral("json");

} // namespace

void addExportOptions(QCommandLineParser& parser)
{
    parser.addOption({attenuationOption,
                      QStringLiteral("Multiply every sample and the peak-to-peak value by "
                                     "FACTOR (1, 10 or 100), like the viewer's probe "
                                     "attenuation correction. Default 1."),
                      QStringLiteral("FACTOR"), QStringLiteral("1")});
    parser.addOption({jsonOption, QStringLiteral("Write one JSON object per file and line.")});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Waveform files (.CSV) saved by the Owon HDS242."),
                                 QStringLiteral("FILE..."));
}

std::optional<QString> readExportOptions(const QCommandLineParser& parser, ExportOptions& options)
{
    // Only the three factors of the viewer's selector; "010" or "1e1" would be a typo.
    const QString factor = parser.value(attenuationOption);
    if (factor == QLatin1String("1"))
        options.attenuation = 1;
    else if (factor == QLatin1String("10"))
        options.attenuation = 10;
    else if (factor == QLatin1String("100"))
        options.attenuation = 100;
    else
        return QStringLiteral("invalid attenuation '%1': use 1, 10 or 100").arg(factor);

    options.json = parser.isSet(jsonOption);
    options.files = parser.positionalArguments();
    if (options.files.isEmpty())
        return QStringLiteral("no FILE given");
    return std::nullopt;
}

ParsedCommandLine parseCommandLine(QCommandLineParser& parser, const QStringList& arguments)
{
    QCoreApplication::setApplicationName(QStringLiteral("wavilo-export"));
    QCoreApplication::setApplicationVersion(QStringLiteral(WAVILO_VERSION));
    parser.setApplicationDescription(
        QStringLiteral("Reads Owon HDS242 waveform files as the wavilo viewer does and prints "
                       "what the viewer would show."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    addExportOptions(parser);

    ParsedCommandLine result;
    if (!parser.parse(arguments)) {
        result.action = ParsedCommandLine::Action::UsageError;
        result.error = parser.errorText();
        return result;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        result.action = ParsedCommandLine::Action::ShowHelp;
        return result;
    }
    if (parser.isSet(version)) {
        result.action = ParsedCommandLine::Action::ShowVersion;
        return result;
    }
    if (const auto error = readExportOptions(parser, result.options)) {
        result.action = ParsedCommandLine::Action::UsageError;
        result.error = *error;
    }
    return result;
}
