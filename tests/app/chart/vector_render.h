// SPDX-License-Identifier: GPL-3.0-or-later
// SVG and PDF pictures read back as a viewer shows them: rendered by rsvg-convert and
// pdftoppm, and what they embed listed by pdfimages.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <utility>
#include <vector>

namespace vectortest {

/// Per pixel column of `area`: the first and last row exactly `colour`, {-1, -1} when none.
std::vector<std::pair<int, int>> columnExtents(const QImage& image, QRect area, QColor colour);
/// Column `i` of `a` lies inside columns i-1..i+1 of `b` widened by `slack` rows; an empty
/// column of `a` always does.
bool columnInside(const std::vector<std::pair<int, int>>& a,
                  const std::vector<std::pair<int, int>>& b, std::size_t i, int slack);

/// `file` (.svg or .pdf) rendered at `size` pixels on white; null when the tool failed, with
/// the reason in `failure`.
QImage rendered(const QString& file, QSize size, QString* failure);

/// The raster images a picture embeds: the <image> elements of an SVG, the lines of
/// `pdfimages -list` past its header for a PDF. {"failed: ..."} when it couldn't be read.
QStringList embeddedImages(const QString& file);

/// Pixels exactly of `colour`.
int pixelsOf(const QImage& image, QColor colour);
/// Pixels of `colour` laid over white at half strength or more with no other colour mixed
/// in, as a smoothed thin line of it gives; a colour shifted by lossy compression gives none.
int pureTintPixels(const QImage& image, QColor colour);

/// The plot of a chart picture inside its axes and their ticks, found from the black axis
/// lines of the aliased `png`: where a smoothed rendering mixes the trace with them, no
/// colour can be told apart.
QRect plotInterior(const QImage& png);

/// Where the trace of `png` (an aliased picture, the trace exactly `colour`) and of
/// `vector` (its rendered SVG or PDF, smoothed edges) disagree inside `area`: per column,
/// the rows the trace covers in one must lie within those of the other, the neighbouring
/// columns and `slack` rows included, both ways. Empty when they agree, else the first
/// columns that don't, as text.
QString traceDisagreement(const QImage& png, const QImage& vector, QRect area, QColor colour,
                          int slack = 2);

/// `vector` (.svg or .pdf) read back against `png`, the PNG of the same chart: the same
/// size, no embedded image, the trace in `colour` and where the PNG has it. Filled columns
/// (`filled`) show the colour exactly; a line drawn point by point, smoothed by the
/// renderer, only over white. Empty when all holds, else what does not.
QString pictureProblems(const QString& vector, const QString& png, QColor colour, bool filled);

} // namespace vectortest
