// SPDX-License-Identifier: GPL-3.0-or-later
// The files the user asks for: pictures of a plot as PNG, SVG or PDF, the samples as CSV,
// all written through saveAtomically.
#pragma once

#include <QSize>
#include <QString>
#include <cstddef>

class QCustomPlot;
namespace wavedata {
struct DisplayState;
}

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

/// The points [first, last) of `state`'s trace as "time_s,voltage_V" lines (LF), in seconds
/// and volts, each number in its shortest exact form.
bool writeSampleCsv(const wavedata::DisplayState& state, std::size_t first, std::size_t last,
                    const QString& fileName, QString* reason);
