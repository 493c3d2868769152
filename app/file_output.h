// SPDX-License-Identifier: GPL-3.0-or-later
// The files the user asks for: pictures of a plot as PNG, SVG or PDF, the samples as CSV,
// all written through saveAtomically.
#pragma once

#include <QSize>
#include <QString>
#include <span>

#include "wavedata/display_state.h"
#include "wavedata/sample_export.h"

class QCustomPlot;

enum class PictureFormat
{
    Png,
    Svg,
    Pdf,
};

/// By the file name's extension, in any case; PNG for any other.
PictureFormat pictureFormatFor(const QString& fileName);

/// `plot` drawn at `size` as it would be on the screen, with the screen's resolution for its
/// fonts; a vector format keeps lines and text as such.
bool writePlotPicture(QCustomPlot& plot, const QString& fileName, QSize size, PictureFormat format,
                      QString* reason);

/// `points` as "time_s,voltage_V" lines (LF), in seconds and volts by `scale`, each number in
/// its shortest exact form.
bool writeSampleCsv(wavedata::TraceView points, const wavedata::SiScale& scale,
                    const QString& fileName, QString* reason);

/// One trace's samples as the CSV writers take them.
struct SampleColumn
{
    wavedata::TraceView points;
    wavedata::SiScale scale;
    wavedata::ChannelCode channel = wavedata::ChannelCode::None;
};

/// The whole of `state`'s trace.
SampleColumn sampleColumnOf(const wavedata::DisplayState& state);

/// Two traces of the same times as "time_s,ch1_V,ch2_V" lines (the columns named by their
/// channels), in pieces as writeSampleCsv writes one.
bool writeSampleCsvPair(const SampleColumn& first, const SampleColumn& second,
                        const QString& fileName, QString* reason);

/// Where two traces' samples go for the name the user gave: that one file when they have the
/// same times, otherwise a file each, named with the suffix of its channel or position.
struct SamplePairNames
{
    bool together = false;
    QString first;
    QString second;
};
SamplePairNames samplePairNames(const SampleColumn& first, const SampleColumn& second,
                                const QString& fileName);

/// `name` with `suffix` before its extension: "a/b.csv", "_ch1" → "a/b_ch1.csv".
QString pairFileName(const QString& name, const QString& suffix);

/// The message of a file that could not be written: `shownName` as the user knows it, and
/// why.
QString unableToCreateText(const QString& shownName, const QString& reason);
