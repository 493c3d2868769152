// SPDX-License-Identifier: GPL-3.0-or-later
#include "export_options.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

const QString attenuationOption = QStringLiteral("attenuation");
const QString jsonOption = QStringLiteral("json");
const QString pngOption = QStringLiteral("png");
const QString pngDirOption = QStringLiteral("png-dir");
const QString sizeOption = QStringLiteral("size");

constexpr int smallestSide = 16;
constexpr int largestSide = 16384;

std::optional<QSize> readSize(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+)x([0-9]+)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    bool widthOk = false;
    bool heightOk = false;
    const int width = match.captured(1).toInt(&widthOk);
    const int height = match.captured(2).toInt(&heightOk);
    const auto inRange = [](int side) { return side >= smallestSide && side <= largestSide; };
    if (!widthOk || !heightOk || !inRange(width) || !inRange(height))
        return std::nullopt;
    return QSize(width, height);
}

std::optional<QString> readPngOptions(const QCommandLineParser& parser, ExportOptions& options)
{
    const bool png = parser.isSet(pngOption);
    const bool pngDir = parser.isSet(pngDirOption);
    if (png && pngDir)
        return QStringLiteral("--png and --png-dir can't be used together");
    options.png = parser.value(pngOption);
    options.pngDir = parser.value(pngDirOption);
    if (png && options.png.isEmpty())
        return QStringLiteral("--png needs a file name");
    if (pngDir && options.pngDir.isEmpty())
        return QStringLiteral("--png-dir needs a folder");

    if (parser.isSet(sizeOption)) {
        // A size alone would draw nothing: most likely --png was forgotten.
        if (!png && !pngDir)
            return QStringLiteral("--size needs --png or --png-dir");
        const QString text = parser.value(sizeOption);
        const auto size = readSize(text);
        if (!size)
            return QStringLiteral("invalid size '%1': use WxH, each a whole number from %2 to %3")
                .arg(text)
                .arg(smallestSide)
                .arg(largestSide);
        options.size = *size;
    }
    return std::nullopt;
}

} // namespace

void addExportOptions(QCommandLineParser& parser)
{
    parser.addOption({attenuationOption,
                      QStringLiteral("Multiply every sample and the peak-to-peak value by "
                                     "FACTOR (1, 10 or 100), like the viewer's probe "
                                     "attenuation correction. Default 1."),
                      QStringLiteral("FACTOR"), QStringLiteral("1")});
    parser.addOption({jsonOption, QStringLiteral("Write one JSON object per file and line.")});
    parser.addOption({pngOption,
                      QStringLiteral("Also draw the chart of the one FILE, zoomed to all its "
                                     "samples, into the PNG picture OUT."),
                      QStringLiteral("OUT")});
    parser.addOption({pngDirOption,
                      QStringLiteral("Also draw the chart of every FILE into DIR as "
                                     "<base name>.png; DIR is created if missing."),
                      QStringLiteral("DIR")});
    parser.addOption({sizeOption,
                      QStringLiteral("Width and height of the pictures in pixels, 16 to 16384 "
                                     "each. Default 1400x900."),
                      QStringLiteral("WxH")});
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
    if (const auto error = readPngOptions(parser, options))
        return error;
    options.files = parser.positionalArguments();
    if (options.files.isEmpty())
        return QStringLiteral("no FILE given");
    if (!options.png.isEmpty() && options.files.size() != 1)
        return QStringLiteral("--png takes exactly one FILE, not %1; use --png-dir for several")
            .arg(options.files.size());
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
