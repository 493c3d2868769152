// SPDX-License-Identifier: GPL-3.0-or-later
// The files the user asks for: pictures of a plot as PNG, SVG or PDF, the samples as CSV,
// and the one way they are all written.
#pragma once

#include <QSize>
#include <QString>
#include <cstddef>
#include <functional>

class QCustomPlot;
namespace wavedata {
struct DisplayState;
}
class QIODevice;

enum class PictureFormat
{
    Png,
    Svg,
    Pdf,
};

/// By the file name's extension, in any case; PNG for any other.
PictureFormat pictureFormatFor(const QString& fileName);

/// Writes through `fill` into a temporary file beside `fileName`, which replaces `fileName`
/// only when `fill` returned true and every byte reached the disk; else no file is left.
/// `reason` gets the failure's text. The one place to switch to the core's atomic write.
bool saveAtomically(const QString& fileName, const std::function<bool(QIODevice&, QString&)>& fill,
                    QString* reason);

/// `plot` drawn at `size` as it would be on the screen, with the screen's resolution for its
/// fonts; a vector format keeps lines and text as such.
bool writePlotPicture(QCustomPlot& plot, const QString& fileName, QSize size, PictureFormat format,
                      QString* reason);

/// The points [first, last) of `state`'s trace as "time_s,voltage_V" lines (LF), in seconds
/// and volts, each number in its shortest exact form.
bool writeSampleCsv(const wavedata::DisplayState& state, std::size_t first, std::size_t last,
                    const QString& fileName, QString* reason);
