// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_output.h"

#include <QDir>
#include <QPageSize>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <qcustomplot.h>

#include <algorithm>
#include <span>
#include <string>

#include "atomic_save.h"
#include "texts.h"

// Writes a plot as PNG, SVG or PDF and sample points as CSV, in each case by handing
// saveAtomically a callback that streams the content and returns false to give up the file. The
// picture format follows the ending of the name, with PNG for whatever is neither SVG nor PDF. For
// two sample columns, samplePairNames tells whether their times agree, so that one file can hold
// both, or derives a separate name for each.
PictureFormat pictureFormatFor(const QString& fileName)
{
    if (fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        return PictureFormat::Svg;
    if (fileName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return PictureFormat::Pdf;
    return PictureFormat::Png;
}

namespace {

bool paintVector(QCustomPlot& plot, QPaintDevice& device, QSize size)
{
    QCPPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setMode(QCPPainter::pmVectorized);
    // Modes are flags that add up, so this call keeps the vector mode set above.
    painter.setMode(QCPPainter::pmNoCaching);
    plot.toPainter(&painter, size.width(), size.height());
    // Ending the painter completes the device's output, so its result decides, not the drawing
    // alone.
    return painter.end();
}

} // namespace

bool writePlotPicture(QCustomPlot& plot, const QString& fileName, QSize size, PictureFormat format,
                      QString* reason)
{
    // A width or height of zero or less is turned away before a file is begun; toPixmap would take
    // a zero as the widget's current size.
    if (size.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("Invalid picture size");
        return false;
    }
    // Shared by SVG and PDF so that one painter unit is one plot pixel. At 96 dpi a picture of 960
    // by 480 pixels becomes a PDF page of 720 by 360 points, which is 10 by 5 inches and again 960
    // by 480 units.
    const int dpi = plot.logicalDpiX();
    return saveAtomically(
        fileName,
        [&](QIODevice& out, QString& failure) {
            // The format is taken as given, without a look at the file name. A case returns on
            // success; leaving the switch means failure.
            switch (format) {
            case PictureFormat::Png: {
                const QPixmap picture = plot.toPixmap(size.width(), size.height());
                if (!picture.isNull() && picture.save(&out, "PNG"))
                    return true;
                break;
            }
            case PictureFormat::Svg: {
                QSvgGenerator svg;
                svg.setOutputDevice(&out);
                svg.setResolution(dpi);
                svg.setSize(size);
                // The view box equals the size, so drawing coordinates map one to one.
                svg.setViewBox(QRect(QPoint(0, 0), size));
                svg.setTitle(QStringLiteral("wavilo"));
                if (paintVector(plot, svg, size))
                    return true;
                break;
            }
            case PictureFormat::Pdf: {
                QPdfWriter pdf(&out);
                pdf.setCreator(QStringLiteral("wavilo"));
                pdf.setResolution(dpi);
                // The page is the picture: its size in points at the screen's resolution.
                pdf.setPageSize(QPageSize(QSizeF(size) * 72.0 / dpi, QPageSize::Point));
                // Without margins the plot's origin is the corner of the page.
                pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
                if (paintVector(plot, pdf, size))
                    return true;
                break;
            }
            }
            // A general text, which saveAtomically replaces when the system reported a write
            // error.
            if (failure.isEmpty())
                failure = QStringLiteral("Picture encoding failed");
            return false;
        },
        reason);
}

bool writeSampleCsv(wavedata::TraceView points, const wavedata::SiScale& scale,
                    const QString& fileName, QString* reason)
{
    return saveAtomically(
        fileName,
        [&](QIODevice& out, QString&) {
            // In pieces, so that ten million samples never sit in memory as text.
            constexpr std::size_t pointsPerPiece = 1 << 16;
            // The header waits in the buffer and goes out together with the first points.
            std::string piece = wavedata::SampleCsvHeader(scale);
            // 150000 points go out in three pieces of 65536, 65536 and 18928.
            for (std::size_t i = 0; i < points.size(); i += pointsPerPiece) {
                wavedata::AppendSampleCsv(
                    piece, points.subspan(i, std::min(pointsPerPiece, points.size() - i)), scale);
                if (out.write(piece.data(), static_cast<qint64>(piece.size())) !=
                    static_cast<qint64>(piece.size()))
                    return false;
                piece.clear();
            }
            // Text is left here only when there were no points; the file then holds just the
            // header.
            return piece.empty() || out.write(piece.data(), static_cast<qint64>(piece.size())) ==
                                        static_cast<qint64>(piece.size());
        },
        reason);
}

SampleColumn sampleColumnOf(const wavedata::DisplayState& state)
{
    return {state.trace, wavedata::SiScaleOf(state), state.channel.code};
}

bool writeSampleCsvPair(const SampleColumn& first, const SampleColumn& second,
                        const QString& fileName, QString* reason)
{
    const wavedata::TraceView x = first.points;
    const wavedata::TraceView y = second.points;
    return saveAtomically(
        fileName,
        [&](QIODevice& out, QString&) {
            constexpr std::size_t pointsPerPiece = 1 << 16;
            std::string piece = wavedata::SampleCsvHeaderPair(first.scale, first.channel,
                                                              second.scale, second.channel);
            // Rows pair the points by index and end with the shorter column.
            const std::size_t points = std::min(x.size(), y.size());
            // The end is tested after the write, so the body runs once even without points and the
            // header still gets out. With exactly 65536 points the first round already returns,
            // and no empty piece follows.
            for (std::size_t i = 0;; i += pointsPerPiece) {
                const std::size_t n = i < points ? std::min(pointsPerPiece, points - i) : 0;
                wavedata::AppendSampleCsvPair(piece, x.subspan(i, n), first.scale,
                                              y.subspan(i, n), second.scale);
                if (out.write(piece.data(), static_cast<qint64>(piece.size())) !=
                    static_cast<qint64>(piece.size()))
                    return false;
                piece.clear();
                if (i + n >= points)
                    return true;
            }
        },
        reason);
}

SamplePairNames samplePairNames(const SampleColumn& first, const SampleColumn& second,
                                const QString& fileName)
{
    // With equal times both names are the same single file, and the leading flag says so.
    if (wavedata::SameTimes(first.points, first.scale, second.points, second.scale))
        return {true, fileName, fileName};
    const auto [firstSuffix, secondSuffix] = wavedata::PairFileSuffixes(first.channel, second.channel);
    return {false, pairFileName(fileName, QString::fromStdString(firstSuffix)),
            pairFileName(fileName, QString::fromStdString(secondSuffix))};
}

// Puts the suffix before the extension: "plot.csv" with "_1" becomes "plot_1.csv".
QString pairFileName(const QString& name, const QString& suffix)
{
    // The result is -1 for a name without a folder, which makes the test below work for bare names
    // too.
    const qsizetype slash =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QDir::separator()));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // In "/tmp/a.b/plot" the last dot is at 6 and the last slash at 8, so the dot belongs to the
    // folder and the suffix goes to the end.
    if (dot <= slash + 1) // no extension, or a name that only starts with a dot
        return name + suffix;
    return name.left(dot) + suffix + name.mid(dot);
}

QString unableToCreateText(const QString& shownName, const QString& reason)
{
    // Both arguments are filled in by one call, so a "%2" inside the file name is not taken for a
    // placeholder.
    return QString::fromUtf8(texts::errcannotcreate).arg(shownName, reason);
}
