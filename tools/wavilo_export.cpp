// SPDX-License-Identifier: GPL-3.0-or-later
// wavilo-export [--attenuation 1|10|100] [--with FILE [--with-attenuation 1|10|100]] [--json]
// [--png OUT | --png-dir DIR] [--size WxH]
//               [--svg OUT | --svg-dir DIR] [--pdf OUT | --pdf-dir DIR]
//               [--csv OUT | --csv-dir DIR] [--spectrum] [--spectrum-window NAME]
//               [--spectrum-png OUT] FILE...
// wavilo-export --device [--frames N] [--json [OUT|-]] [--png OUT [--size WxH]] [--csv-dir DIR]
// Exit status: 0 when every file was read with data (and drawn, if asked), 1 when any was
// not, 2 for a usage error; with --device 1 when the instrument could not be read.
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "device_export.h"
#include "export_options.h"
#include "export_report.h"
#include "instrument/device.h"
#include "native_name.h"
#include "picture_writer.h"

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
            write(stderr, QStringLiteral("wavilo-export: %1: %2\n")
                              .arg(nativename::shown(result.file), *result.error)
                              .toUtf8());
    }
    std::fflush(stdout);
}

// The value of an environment variable, put back as it was when this goes.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const QByteArray& value)
        : m_name(name),
          m_old(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        qputenv(name, value);
    }
    ~ScopedVariable()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

QtMessageHandler passedOn = nullptr;

void withoutRuntimeFolderWarnings(QtMsgType type, const QMessageLogContext& context,
                                  const QString& message)
{
    if (!message.startsWith(QLatin1String("QStandardPaths:")))
        passedOn(type, context, message);
}

// Only drawing needs the GUI application, and never a display: a thumbnailer's sandbox keeps
// the desktop's DISPLAY without its socket, and a session's own QT_QPA_PLATFORM or theme
// plugin would need one as well.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[], bool drawing)
{
    if (!drawing)
        return std::make_unique<QCoreApplication>(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("QT_QPA_PLATFORMTHEME");
    // Starting, Qt looks for a Flatpak marker in the runtime folder, creating that folder, or
    // else runtime-USER in the temp folder, where it is missing: beside a sandboxed thumbnail.
    // Under /dev/null nothing can be created; the warnings that say so are dropped.
    const ScopedVariable runtime("XDG_RUNTIME_DIR", QByteArrayLiteral("/dev/null"));
    const ScopedVariable temp("TMPDIR", QByteArrayLiteral("/dev/null"));
    passedOn = qInstallMessageHandler(withoutRuntimeFolderWarnings);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(passedOn);
    return app;
}

// A file manager runs the thumbnailer on every file it shows, several at once: it reads only
// regular files, small enough that their points stay within 64 MiB (a sample line of 4 bytes
// becomes a point of 16), and is ended after 10 s, having written nothing.
constexpr off_t thumbnailFileBytes = off_t{16} << 20;
constexpr unsigned thumbnailSeconds = 10;

std::optional<QString> thumbnailRefusal(const QString& file)
{
    struct stat status
    {
    };
    if (::stat(nativename::toNative(file).constData(), &status) != 0)
        return std::nullopt; // the load says what is wrong with it
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("not a regular file, no thumbnail");
    if (status.st_size > thumbnailFileBytes)
        return QStringLiteral("larger than 16 MiB, no thumbnail");
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[])
{
    QCommandLineParser parser;
    const ParsedCommandLine command = parseCommandLine(parser, nativename::arguments(argc, argv));
    switch (command.action) {
    case ParsedCommandLine::Action::ShowHelp: {
        // The help's usage line names the program as the application object has it.
        const QCoreApplication app(argc, argv);
        write(stdout, parser.helpText().toUtf8());
        return 0;
    }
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

    const std::unique_ptr<QCoreApplication> app =
        makeApplication(argc, argv, command.options.wantsDrawing());
    if (command.options.device)
        return exportFromDevice(command.options, instrument::OpenFirstInstrument,
                                {[](const QByteArray& bytes) {
                                     write(stdout, bytes);
                                     std::fflush(stdout);
                                 },
                                 [](const QByteArray& bytes) { write(stderr, bytes); }});
    std::vector<PictureWriter> outputs = PictureWriter::allFor(command.options);
    if (command.options.thumbnail)
        ::alarm(thumbnailSeconds); // its default action ends the process; files appear whole or not
    // Read once: every FILE is paired with it.
    std::shared_ptr<const ExportResult> second;
    if (!command.options.with.isEmpty()) {
        second = std::make_shared<const ExportResult>(
            loadWaveform(command.options.with, command.options.withAttenuation));
        if (second->error && !command.options.json)
            write(stderr, QStringLiteral("wavilo-export: %1: %2\n")
                              .arg(nativename::shown(second->file), *second->error)
                              .toUtf8());
    }
    bool allOk = !second || second->ok();
    for (const QString& file : command.options.files) {
        if (command.options.thumbnail) {
            if (const std::optional<QString> why = thumbnailRefusal(file)) {
                ExportResult refused;
                refused.file = file;
                wavedata::InitDisplayState(refused.state);
                refused.error = *why;
                report(refused, command.options);
                allOk = false;
                continue;
            }
        }
        // One file at a time, so that a large trace is freed before the next is read.
        ExportResult result = loadWaveform(file, command.options.attenuation);
        result.second = second;
        if (command.options.spectrum)
            addSpectrum(result, command.options.spectrumWindow);
        for (PictureWriter& output : outputs)
            output.write(result);
        report(result, command.options);
        allOk = allOk && result.ok();
    }
    return allOk ? 0 : 1;
}
