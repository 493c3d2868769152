// SPDX-License-Identifier: GPL-3.0-or-later
// One waveform file read as the viewer reads it, and the two ways of printing it.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "wavedata/display_state.h"
#include "wavedata/record.h"
#include "wavedata/spectrum.h"

struct ExportResult
{
    /// The name as given on the command line.
    QString file;
    wavedata::DisplayState state;
    /// The trace's index, built once after the load for the measurements and every picture;
    /// empty for a file that was not read.
    std::shared_ptr<const wavedata::Record> record;
    /// The failure message of the load, or of writing its picture.
    std::optional<QString> error;
    /// A picture was asked for (--png or --png-dir).
    bool pngAsked = false;
    /// The picture written; empty when none was.
    QString png;
    /// The other files asked for, by their report key ("svg", "pdf", "csv", "spectrumPng"),
    /// each with the file written or empty when none was.
    std::vector<std::pair<QString, QString>> outputs;
    /// --spectrum: the spectrum of the whole record, without its levels.
    std::optional<wavedata::Spectrum> spectrum;
    /// --with: the second trace, read once and paired with every FILE.
    std::shared_ptr<const ExportResult> second;
    /// The files written for the second trace of this pair, as `outputs`.
    std::vector<std::pair<QString, QString>> secondOutputs;

    /// Loaded, and with data: the viewer would show no error box and no "Keine gültigen Daten";
    /// and its picture written, when one was asked for.
    bool ok() const;
};

/// Reads `file` into a display state of its own, as a freshly started window holds it.
ExportResult loadWaveform(const QString& file, std::int32_t attenuation);

/// The spectrum of all the trace, kept without its levels (only the peak is reported).
void addSpectrum(ExportResult& result, wavedata::SpectrumWindow window);

/// A number for JSON: null when it is not finite, since JSON has no such numbers.
QJsonValue jsonNumber(double value);

QJsonObject toJson(const ExportResult& result);
/// The object on one line, ended by a line break.
QByteArray jsonLine(const ExportResult& result);

/// The readouts as the window's panel shows them, then the trace's extent.
QString readableBlock(const ExportResult& result);
