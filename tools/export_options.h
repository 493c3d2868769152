// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of wavilo-export. New options go into ExportOptions, addExportOptions
// and readExportOptions, and nowhere else.
#pragma once

#include <QCommandLineParser>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "wavedata/spectrum.h"

/// One kind of file written per input: a name for the one FILE, or a folder for several.
struct OutputRequest
{
    QString file;
    QString dir;
    bool asked() const { return !file.isEmpty() || !dir.isEmpty(); }
};

struct ExportOptions
{
    std::int32_t attenuation = 1;
    /// --with: a second trace paired with every FILE, read with --with-attenuation.
    QString with;
    std::int32_t withAttenuation = 1;
    bool json = false;
    /// --png: the picture of the one FILE.
    QString png;
    /// --png-dir: the folder for one picture per FILE.
    QString pngDir;
    QSize size{1400, 900};
    /// --thumbnail: the chart pictures without axis text, for a file manager's small sizes.
    bool thumbnail = false;
    QStringList files;
    /// --svg / --svg-dir, --pdf / --pdf-dir: the chart as vector pictures.
    OutputRequest svg;
    OutputRequest pdf;
    /// --csv / --csv-dir: the samples in seconds and volts.
    OutputRequest csv;
    /// --spectrum-png: the spectrum of the whole record as the window draws it.
    OutputRequest spectrumPng;
    /// --spectrum: the key "spectrum" in the report; --spectrum-window.
    bool spectrum = false;
    wavedata::SpectrumWindow spectrumWindow = wavedata::SpectrumWindow::Hann;
    /// --device: frames read from the instrument instead of FILEs; --frames.
    bool device = false;
    int frames = 1;
    /// --device --json OUT: where the report goes, "-" or empty for stdout.
    QString jsonOut;

    bool wantsPng() const { return !png.isEmpty() || !pngDir.isEmpty(); }
    /// Any picture: these need the GUI application.
    bool wantsDrawing() const
    {
        return wantsPng() || svg.asked() || pdf.asked() || spectrumPng.asked();
    }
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


/// Where a kind's file for `input` goes: the single name, or DIR/<base name><extension>.
QString outputFileName(const OutputRequest& request, const QString& extension,
                       const QString& input);

void addExportOptions(QCommandLineParser& parser);

/// Reads the options that `parser` found. Nullopt on success, else the usage error.
std::optional<QString> readExportOptions(const QCommandLineParser& parser, ExportOptions& options);

/// Sets up the application's name and version, parses `arguments` (argv as Qt sees it).
/// Needs no application object, so that main can choose the kind it creates by the result.
ParsedCommandLine parseCommandLine(QCommandLineParser& parser, const QStringList& arguments);
