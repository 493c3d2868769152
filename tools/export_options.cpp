// SPDX-License-Identifier: GPL-3.0-or-later
#include "export_options.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <vector>

#include "file_output.h"
#include "native_name.h"

namespace {

// Turns a command line into export options or one usage error. parseCommandLine registers the
// options, parses, lets help and version win, and then hands the parser to readExportOptions,
// which runs the readers and checks in a fixed order and stops at the first error. They report
// through an optional string: no value means success, a value is the message for the user. The
// order matters because later steps read what earlier ones stored in the options: the clash check
// needs the output names, the second trace and the FILE list. A run with --device leaves before
// the checks that count or walk the FILEs.
const QString attenuationOption = QStringLiteral("attenuation");
const QString withOption = QStringLiteral("with");
const QString withAttenuationOption = QStringLiteral("with-attenuation");
const QString jsonOption = QStringLiteral("json");
const QString pngOption = QStringLiteral("png");
const QString pngDirOption = QStringLiteral("png-dir");
const QString sizeOption = QStringLiteral("size");
const QString thumbnailOption = QStringLiteral("thumbnail");
const QString svgOption = QStringLiteral("svg");
const QString svgDirOption = QStringLiteral("svg-dir");
const QString pdfOption = QStringLiteral("pdf");
const QString pdfDirOption = QStringLiteral("pdf-dir");
const QString csvOption = QStringLiteral("csv");
const QString csvDirOption = QStringLiteral("csv-dir");
const QString spectrumOption = QStringLiteral("spectrum");
const QString spectrumWindowOption = QStringLiteral("spectrum-window");
const QString spectrumPngOption = QStringLiteral("spectrum-png");
const QString deviceOption = QStringLiteral("device");
const QString framesOption = QStringLiteral("frames");

// Inclusive upper limit of --frames. The error message takes it from here, but the help text in
// addExportOptions spells the number out, so both have to change together.
constexpr int mostFrames = 100000;

// The suffixes a pair's CSV files may get, whatever the channels turn out to be.
const QStringList pairSuffixes{QStringLiteral("_ch1"), QStringLiteral("_ch2"), QStringLiteral("_1"),
                               QStringLiteral("_2")};

// Inclusive lower limit for the width and the height alike. As with largestSide, the help text of
// --size repeats the number as plain text.
constexpr int smallestSide = 16;

// Only the three factors of the viewer's selector; "010" or "1e1" would be a typo.
std::optional<std::int32_t> readFactor(const QString& factor)
{
    // The text is compared, not converted, so an empty value is refused too. A run without the
    // option still passes because the parser supplies the default "1".
    if (factor == QLatin1String("1"))
        return 1;
    if (factor == QLatin1String("10"))
        return 10;
    if (factor == QLatin1String("100"))
        return 100;
    return std::nullopt;
}

constexpr int largestSide = 16384;

// Reads "WxH" in two steps: the pattern settles the form, the conversion and the range settle the
// values. "1400x900" gives 1400 by 900, while "1400X900", "1400x" and "-5x900" fail at the
// pattern.
std::optional<QSize> readSize(const QString& text)
{
    // Static, so the expression is built on the first call only. Digits alone are allowed, which
    // keeps out the signs and spaces that toInt would accept.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]+)x([0-9]+)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Digits can still overflow an int: "99999999999x900" matches the pattern, but toInt then
    // clears the flag and returns 0. The flags tell that case from a real number.
    bool widthOk = false;
    bool heightOk = false;
    const int width = match.captured(1).toInt(&widthOk);
    const int height = match.captured(2).toInt(&heightOk);
    // Both ends count as valid: 16x16384 passes, 15x900 and 16385x900 do not.
    const auto inRange = [](int side) { return side >= smallestSide && side <= largestSide; };
    if (!widthOk || !heightOk || !inRange(width) || !inRange(height))
        return std::nullopt;
    return QSize(width, height);
}

// --NAME OUT or --NAME-dir DIR (when `dirOption` is given), not both, neither empty.
std::optional<QString> readOutput(const QCommandLineParser& parser, const QString& option,
                                  const QString& dirOption, OutputRequest& request)
{
    const bool single = parser.isSet(option);
    // An output without a folder form passes an empty dirOption. Testing that first keeps the
    // parser from being asked about an option that was never defined, for which Qt prints a
    // warning.
    const bool folder = !dirOption.isEmpty() && parser.isSet(dirOption);
    if (single && folder)
        return QStringLiteral("--%1 and --%2 can't be used together").arg(option, dirOption);
    // Without the option this is an empty string, as the output options have no default. From here
    // on an empty name means "not asked for".
    request.file = parser.value(option);
    request.dir = folder ? parser.value(dirOption) : QString();
    // "--png=" sets the option with an empty value. Let through, it would look the same as no
    // option at all and the picture would be dropped silently.
    if (single && request.file.isEmpty())
        return QStringLiteral("--%1 needs a file name").arg(option);
    if (folder && request.dir.isEmpty())
        return QStringLiteral("--%1 needs a folder").arg(dirOption);
    return std::nullopt;
}

// Fills the output requests first and checks --size and --thumbnail afterwards, since both ask the
// options whether anything is to be drawn.
std::optional<QString> readOutputs(const QCommandLineParser& parser, ExportOptions& options)
{
    // The options keep the PNG name and folder as two separate fields, so the request is gathered
    // here and copied over after the loop.
    OutputRequest png;
    // The rows carry pointers, so readOutput writes straight into the caller's options.
    // --spectrum-png has no folder form, hence the empty name.
    for (const auto& [option, dirOption, request] :
         {std::tuple{pngOption, pngDirOption, &png},
          std::tuple{svgOption, svgDirOption, &options.svg},
          std::tuple{pdfOption, pdfDirOption, &options.pdf},
          std::tuple{csvOption, csvDirOption, &options.csv},
          std::tuple{spectrumPngOption, QString(), &options.spectrumPng}}) {
        if (const auto error = readOutput(parser, option, dirOption, *request))
            return error;
    }
    // Has to come before the size and thumbnail checks: until this copy the options know nothing
    // of --png or --png-dir.
    options.png = png.file;
    options.pngDir = png.dir;

    if (parser.isSet(sizeOption)) {
        // A size alone would draw nothing: most likely --png was forgotten.
        if (!options.wantsDrawing())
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
    if (parser.isSet(thumbnailOption)) {
        if (!options.wantsDrawing())
            return QStringLiteral("--thumbnail needs --png or --png-dir");
        options.thumbnail = true;
    }
    return std::nullopt;
}

// A single output name takes one FILE only.
std::optional<QString> checkSingleOutputs(const ExportOptions& options)
{
    // Only the single names are looked at; folder outputs take any number of FILEs. The first
    // offending row in this order supplies the message.
    for (const auto& [option, dirOption, file] :
         {std::tuple{pngOption, pngDirOption, &options.png},
          std::tuple{svgOption, svgDirOption, &options.svg.file},
          std::tuple{pdfOption, pdfDirOption, &options.pdf.file},
          std::tuple{csvOption, csvDirOption, &options.csv.file},
          std::tuple{spectrumPngOption, QString(), &options.spectrumPng.file}}) {
        // The caller has already refused an empty FILE list, so a size other than 1 means two or
        // more here.
        if (file->isEmpty() || options.files.size() == 1)
            continue;
        QString error = QStringLiteral("--%1 takes exactly one FILE, not %2")
                            .arg(option)
                            .arg(options.files.size());
        if (!dirOption.isEmpty())
            error += QStringLiteral("; use --%1 for several").arg(dirOption);
        return error;
    }
    return std::nullopt;
}

// Other spellings of one file (./o, dir/../o, a symbolic or a hard link) are still one file.
bool sameOutput(const QString& a, const QString& b)
{
    // Makes the name absolute before resolving links, so that "out.png" and its full path compare
    // equal. The output may not exist yet, so weakly_canonical is used: it resolves the part that
    // exists and tidies the rest by text. An empty path reports failure.
    const auto resolved = [](const QString& name) {
        std::error_code error;
        const std::filesystem::path absolute =
            std::filesystem::absolute(nativename::toPath(name), error);
        std::filesystem::path path;
        if (!error)
            path = std::filesystem::weakly_canonical(absolute, error);
        return error ? std::filesystem::path() : path;
    };
    const std::filesystem::path first = resolved(a);
    const std::filesystem::path second = resolved(b);
    // If either name can't be resolved, only identical text counts as the same file.
    if (first.empty() || second.empty())
        return a == b;
    std::error_code error;
    // Two hard links have different resolved paths, so equal paths alone would not find them;
    // equivalent asks the file system. When it fails, for instance because neither file exists
    // yet, it returns false and the names count as different.
    return first == second || std::filesystem::equivalent(first, second, error);
}

// Two kinds written to one file would leave only the second, and the run would still succeed.
std::optional<QString> checkDistinctOutputs(const ExportOptions& options)
{
    // One name a run may write, with the option that led to it, kept so that a later clash can
    // name both options.
    struct Output
    {
        QString option;
        QString file;
    };
    std::vector<Output> outputs;
    // Unlike the tables above, the rows hold copies of the requests, since nothing is written
    // back. The extension is used only to build names in a folder.
    for (const auto& [option, dirOption, request, extension] :
         {std::tuple{pngOption, pngDirOption, OutputRequest{options.png, options.pngDir},
                     QStringLiteral(".png")},
          std::tuple{svgOption, svgDirOption, options.svg, QStringLiteral(".svg")},
          std::tuple{pdfOption, pdfDirOption, options.pdf, QStringLiteral(".pdf")},
          std::tuple{csvOption, csvDirOption, options.csv, QStringLiteral(".csv")},
          std::tuple{spectrumPngOption, QString(), options.spectrumPng, QStringLiteral(".png")}}) {
        if (!request.asked())
            continue;
        // The option the user typed, --png or --png-dir, so the message names something found on
        // the command line.
        const QString given = request.file.isEmpty() ? dirOption : option;
        for (const QString& input : options.files) {
            const QString name = outputFileName(request, extension, input);
            // A pair's samples go to this name or, at other times, to one file per trace.
            QStringList files{name};
            // A pair adds four candidate names to the plain one, five for each FILE. A picture
            // name that only a split pair would take is therefore refused as well, before any work
            // is done.
            if (option == csvOption && !options.with.isEmpty())
                for (const QString& suffix : pairSuffixes)
                    files.append(pairFileName(name, suffix));
            for (const QString& file : files) {
                for (const Output& earlier : outputs) {
                    // Only names from different options are compared. The cheap test comes first,
                    // as sameOutput goes to the file system.
                    if (earlier.option == given || !sameOutput(earlier.file, file))
                        continue;
                    // Identical text is shown once. Different spellings, such as "a.png" and
                    // "./a.png", are both shown, or the user could not see why they clash.
                    if (earlier.file == file)
                        return QStringLiteral("--%1 and --%2 name the same file '%3'")
                            .arg(earlier.option, given, nativename::shown(file));
                    return QStringLiteral("--%1 and --%2 name the same file: '%3' and '%4'")
                        .arg(earlier.option, given, nativename::shown(earlier.file),
                             nativename::shown(file));
                }
                outputs.push_back({given, file});
            }
        }
    }
    return std::nullopt;
}

// --with and its factor.
std::optional<QString> readWith(const QCommandLineParser& parser, ExportOptions& options)
{
    // The factor without its file is refused by isSet, not by value: the option has the default
    // "1", so its value is never missing.
    const bool with = parser.isSet(withOption);
    if (parser.isSet(withAttenuationOption) && !with)
        return QStringLiteral("--with-attenuation needs --with");
    // Read even without --with. In that case it can only be the default, since the check above has
    // returned for a factor given alone.
    const QString factor = parser.value(withAttenuationOption);
    const auto withAttenuation = readFactor(factor);
    if (!withAttenuation)
        return QStringLiteral("invalid attenuation '%1' for --with: use 1, 10 or 100").arg(factor);
    options.withAttenuation = *withAttenuation;
    if (!with)
        return std::nullopt;
    options.with = parser.value(withOption);
    if (options.with.isEmpty())
        return QStringLiteral("--with needs a file name");
    return std::nullopt;
}

// --device takes --frames, --json [OUT|-], --png OUT with --size, and --csv-dir DIR for
// the instrument's own files; what only a file has is refused.
std::optional<QString> readDevice(const QCommandLineParser& parser, ExportOptions& options)
{
    // Relies on readOutputs and readExportOptions having stored the PNG name and the json flag
    // already; both are read below.
    options.device = parser.isSet(deviceOption);
    if (!options.device) {
        if (parser.isSet(framesOption))
            return QStringLiteral("--frames needs --device");
        return std::nullopt;
    }
    // isSet ignores defaults, so --attenuation and --spectrum-window are refused only when really
    // typed. Options left off this list are accepted with --device, so a new option that needs a
    // FILE belongs in it.
    for (const QString& option :
         {attenuationOption, withOption, withAttenuationOption, pngDirOption, thumbnailOption,
          svgOption, svgDirOption, pdfOption, pdfDirOption, csvOption, spectrumOption,
          spectrumWindowOption, spectrumPngOption}) {
        if (parser.isSet(option))
            return QStringLiteral("--%1 can't be used with --device").arg(option);
    }
    if (parser.isSet(framesOption)) {
        const QString count = parser.value(framesOption);
        bool ok = false;
        const int frames = count.toInt(&ok);
        // toInt would take "+5" as 5, so a leading plus is refused separately. 1 and 100000 are
        // accepted, 0 and 100001 are not.
        if (!ok || frames < 1 || frames > mostFrames || count.startsWith(QLatin1Char('+')))
            return QStringLiteral("invalid frame count '%1': use a whole number from 1 to %2")
                .arg(count)
                .arg(mostFrames);
        options.frames = frames;
    }
    const QStringList positional = parser.positionalArguments();
    // --json is a flag without a value, so in "--device --json out.json" the name arrives as a
    // positional argument. Without --json such an argument can only be a FILE, which this mode
    // does not read.
    if (!positional.isEmpty() && !options.json)
        return QStringLiteral("--device reads no FILE");
    if (positional.size() > 1)
        return QStringLiteral("--device --json takes one OUT, not %1").arg(positional.size());
    // value(0) gives an empty string when the list is empty, so --json without OUT is no special
    // case.
    options.jsonOut = positional.value(0);
    // checkDistinctOutputs is not reached with --device, so this clash is tested here. "-" is left
    // out because it is not compared as a file name.
    if (!options.jsonOut.isEmpty() && options.jsonOut != QLatin1String("-") &&
        !options.png.isEmpty() && sameOutput(options.jsonOut, options.png))
        return QStringLiteral("--json and --png name the same file '%1'")
            .arg(nativename::shown(options.png));
    return std::nullopt;
}

} // namespace

// A single name wins and is returned unchanged, without the extension being added. Otherwise the
// input's folder is dropped and its base name goes into the request's folder: "data/run.1.csv"
// with folder "out" and ".png" gives "out/run.1.png". checkDistinctOutputs predicts clashes with
// this function, so its names must match those really written.
QString outputFileName(const OutputRequest& request, const QString& extension, const QString& input)
{
    if (!request.file.isEmpty())
        return request.file;
    // Only the last extension goes, as the viewer's save proposes the name.
    return QDir(request.dir).filePath(QFileInfo(input).completeBaseName() + extension);
}

// Must run before the parser parses. The defaults given here are part of the checks: the readers
// validate both factors and the spectrum window even when the user gave none, so dropping a
// default would make an ordinary run fail.
void addExportOptions(QCommandLineParser& parser)
{
    parser.addOption({attenuationOption,
                      QStringLiteral("Multiply every sample and the peak-to-peak value by "
                                     "FACTOR (1, 10 or 100), like the viewer's probe "
                                     "attenuation correction. Default 1."),
                      QStringLiteral("FACTOR"), QStringLiteral("1")});
    parser.addOption(
        {withOption,
         QStringLiteral(
             "Pair each FILE (every one of several) with the second trace in WITH (the other "
             "channel's file, say): the report adds it as \"second\" "
             "with the delays from each FILE's edges to its edges; "
             "--csv writes \"time_s,ch1_V,ch2_V\" when both have the "
             "same times, else OUT_ch1.csv and OUT_ch2.csv (by channel, "
             "_1 and _2 when the channels do not tell). Not with "
             "--png, --svg or --pdf yet."),
         QStringLiteral("WITH")});
    parser.addOption({withAttenuationOption,
                      QStringLiteral("The probe factor of the --with file (1, 10 or 100). "
                                     "Default 1."),
                      QStringLiteral("FACTOR"), QStringLiteral("1")});
    // No value name, so this is a plain flag and the word after it stays a positional argument.
    // readDevice depends on that to find OUT.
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
    parser.addOption(
        {thumbnailOption, QStringLiteral("Draw the chart pictures as thumbnails: trace, grid and "
                                         "ticks without axis text, which small sizes could not "
                                         "show.")});
    parser.addOption(
        {svgOption,
         QStringLiteral("Also draw the chart of the one FILE into the SVG picture OUT, "
                        "reduced to the picture's resolution as on the screen."),
         QStringLiteral("OUT")});
    parser.addOption({svgDirOption,
                      QStringLiteral("Also draw the chart of every FILE into DIR as "
                                     "<base name>.svg."),
                      QStringLiteral("DIR")});
    parser.addOption({pdfOption,
                      QStringLiteral("Also draw the chart of the one FILE into the PDF file OUT, "
                                     "one page of the picture's size."),
                      QStringLiteral("OUT")});
    parser.addOption({pdfDirOption,
                      QStringLiteral("Also draw the chart of every FILE into DIR as "
                                     "<base name>.pdf."),
                      QStringLiteral("DIR")});
    parser.addOption({csvOption,
                      QStringLiteral("Also write the samples of the one FILE to OUT as "
                                     "\"time_s,voltage_V\" lines, in seconds and volts with "
                                     "the probe factor applied."),
                      QStringLiteral("OUT")});
    parser.addOption({csvDirOption,
                      QStringLiteral("Also write the samples of every FILE into DIR as "
                                     "<base name>.csv."),
                      QStringLiteral("DIR")});
    parser.addOption(
        {spectrumOption, QStringLiteral("Add the spectrum of the whole record: window, bin width, "
                                        "frequency and level of the strongest peak.")});
    parser.addOption({spectrumWindowOption,
                      QStringLiteral("Window of the spectrum: hann (default), flattop "
                                     "(amplitude-true) or rectangle."),
                      QStringLiteral("NAME"), QStringLiteral("hann")});
    parser.addOption({spectrumPngOption,
                      QStringLiteral("Also draw the spectrum of the one FILE into the PNG "
                                     "picture OUT, as the viewer shows it."),
                      QStringLiteral("OUT")});
    parser.addOption(
        {deviceOption,
         QStringLiteral("Read from the connected instrument instead of FILEs, as the viewer's "
                        "\"Vom Gerät...\" does: --json [OUT|-] reports each frame, --csv-dir DIR "
                        "saves each channel as the instrument's own file, --png OUT draws the "
                        "last frame.")});
    parser.addOption({framesOption,
                      QStringLiteral("With --device: read N frames (1 to 100000). Default 1."),
                      QStringLiteral("N")});
    // Serves the help text only: the parser does not enforce a count. readExportOptions refuses an
    // empty list, and readDevice takes the same arguments as OUT.
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Waveform files (.CSV) saved by the Owon HDS242."),
                                 QStringLiteral("FILE..."));
}

// Needs a parser that has parsed already. On an error the options are left partly filled, so the
// caller must not use them.
std::optional<QString> readExportOptions(const QCommandLineParser& parser, ExportOptions& options)
{
    const QString factor = parser.value(attenuationOption);
    const auto attenuation = readFactor(factor);
    if (!attenuation)
        return QStringLiteral("invalid attenuation '%1': use 1, 10 or 100").arg(factor);
    options.attenuation = *attenuation;

    options.json = parser.isSet(jsonOption);
    if (const auto error = readOutputs(parser, options))
        return error;
    if (const auto error = readWith(parser, options))
        return error;
    options.spectrum = parser.isSet(spectrumOption);
    const QString windowName = parser.value(spectrumWindowOption);
    // Checked with or without --spectrum; the default "hann" keeps a run without the option valid.
    const auto window = wavedata::SpectrumWindowFromName(windowName.toStdString());
    if (!window)
        return QStringLiteral("invalid spectrum window '%1': use hann, flattop or rectangle")
            .arg(windowName);
    options.spectrumWindow = *window;
    if (const auto error = readDevice(parser, options))
        return error;
    // The FILE list stays empty with --device. Going on would end in "no FILE given", and
    // checkSingleOutputs would refuse --png because the count is not 1.
    if (options.device)
        return std::nullopt;
    options.files = parser.positionalArguments();
    if (options.files.isEmpty())
        return QStringLiteral("no FILE given");
    // Comes before the clash check, so that there a single name belongs to exactly one FILE.
    if (const auto error = checkSingleOutputs(options))
        return error;
    return checkDistinctOutputs(options);
}

// The first element of the arguments must be the program name, as Qt skips it when parsing. The
// parser stays with the caller and is ready afterwards to print the help or version text.
ParsedCommandLine parseCommandLine(QCommandLineParser& parser, const QStringList& arguments)
{
    // Name and version are global to the application; Qt's help and version texts take them from
    // there, so they are set before either can be shown.
    QCoreApplication::setApplicationName(QStringLiteral("wavilo-export"));
    QCoreApplication::setApplicationVersion(QStringLiteral(WAVILO_VERSION));
    parser.setApplicationDescription(
        QStringLiteral("Reads Owon HDS242 waveform files as the wavilo viewer does and prints "
                       "what the viewer would show."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    addExportOptions(parser);

    ParsedCommandLine result;
    // parse reports a failure instead of printing and ending the program as process would, which
    // leaves output and exit status to the caller.
    if (!parser.parse(arguments)) {
        result.action = ParsedCommandLine::Action::UsageError;
        result.error = parser.errorText();
        return result;
    }
    // Tested before the options are read, so --help works without a FILE or next to an invalid
    // value. Qt registers help-all together with help, but the returned option covers only the
    // latter, so it is asked for by name.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        result.action = ParsedCommandLine::Action::ShowHelp;
        return result;
    }
    if (parser.isSet(version)) {
        result.action = ParsedCommandLine::Action::ShowVersion;
        return result;
    }
    // On success the action keeps its initial value; only an error changes it here.
    if (const auto error = readExportOptions(parser, result.options)) {
        result.action = ParsedCommandLine::Action::UsageError;
        result.error = *error;
    }
    return result;
}
