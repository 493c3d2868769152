// SPDX-License-Identifier: GPL-3.0-or-later
#include "vector_render.h"

#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace vectortest {

namespace {

// Empty on success, else what went wrong.
QString run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    // Standard error goes into the failure text, while standard output reaches `output` only after
    // a clean exit.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return program + QStringLiteral(" did not start: ") + process.errorString();
    // Returning here destroys `process`, and QProcess kills a program that is still running, so a
    // hung tool costs a minute at most.
    if (!process.waitForFinished(60000))
        return program + QStringLiteral(" did not finish");
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(" failed: ") +
               QString::fromLocal8Bit(process.readAllStandardError());
    if (output)
        *output = process.readAllStandardOutput();
    return {};
}

bool isPdf(const QString& file)
{
    // The extension alone decides; callers treat every other name as SVG.
    return file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

// `colour` laid over white at some strength, as smoothed edges of a stroke or fill are.
bool tintOf(QRgb pixel, QColor colour, double leastStrength = 1.0 / 3.0,
            double largestResidual = 40.0)
{
    // Distances from white turn the blend into a plain multiple: w = strength * c. Projecting w on
    // c gives the strength, and what is left over is foreign colour. For (255, 159, 0), c is (0,
    // 96, 255); the pixel (255, 207, 127) has w = (0, 48, 128), so strength 0.50 and a residual
    // below 1.
    const double w[3] = {255.0 - qRed(pixel), 255.0 - qGreen(pixel), 255.0 - qBlue(pixel)};
    const double c[3] = {255.0 - colour.red(), 255.0 - colour.green(), 255.0 - colour.blue()};
    const double cc = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
    const double strength = (w[0] * c[0] + w[1] * c[1] + w[2] * c[2]) / cc;
    double residual = 0.0;
    for (int k = 0; k < 3; ++k)
        residual += (w[k] - strength * c[k]) * (w[k] - strength * c[k]);
    // Both limits are needed: mid-grey (128, 128, 128) has strength 0.60 against (255, 159, 0) and
    // is turned down only by its residual of 147. The 1.1 leaves room for rounding at full
    // strength.
    return strength >= leastStrength && strength <= 1.1 && std::sqrt(residual) < largestResidual;
}

using Extents = std::vector<std::pair<int, int>>;

template <typename Test> Extents extentsOf(const QImage& image, QRect area, Test covered)
{
    // Entry 0 belongs to `area.left()`, not to column 0 of the image. Gaps inside a column are
    // lost: rows 5 and 9 covered give {5, 9}.
    Extents extents;
    for (int x = area.left(); x <= area.right(); ++x) {
        std::pair<int, int> extent{-1, -1};
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (!covered(image.pixel(x, y)))
                continue;
            if (extent.first < 0)
                extent.first = y;
            extent.second = y;
        }
        extents.push_back(extent);
    }
    return extents;
}

} // namespace

std::vector<std::pair<int, int>> columnExtents(const QImage& image, QRect area, QColor colour)
{
    const QRgb wanted = colour.rgb();
    return extentsOf(image, area, [wanted](QRgb pixel) { return pixel == wanted; });
}

bool columnInside(const std::vector<std::pair<int, int>>& a,
                  const std::vector<std::pair<int, int>>& b, std::size_t i, int slack)
{
    if (a[i].first < 0)
        return true;
    // These start values are crossed on purpose: if all the neighbours are empty, `top` stays
    // above `bottom` and the result is false.
    int top = std::numeric_limits<int>::max();
    int bottom = std::numeric_limits<int>::min();
    // With b = {10, 20}, {18, 30}, {-1, -1} and i = 1, the range is 10..30, so a slack of 2
    // accepts rows 8 to 32. The bounds drop the missing neighbour at either end.
    for (std::size_t j = i > 0 ? i - 1 : 0; j <= std::min(i + 1, b.size() - 1); ++j) {
        if (b[j].first < 0)
            continue;
        top = std::min(top, b[j].first);
        bottom = std::max(bottom, b[j].second);
    }
    return top <= bottom && a[i].first >= top - slack && a[i].second <= bottom + slack;
}

QImage rendered(const QString& file, QSize size, QString* failure)
{
    const QString out = file + QStringLiteral(".rendered");
    const QString width = QString::number(size.width());
    const QString height = QString::number(size.height());
    // pdftoppm adds ".png" to the name it is given and rsvg-convert takes the name whole, so both
    // leave their picture at `out` + ".png". The white background matters for SVG, because
    // `tintOf` measures from white.
    const QString problem = isPdf(file)
                                ? run(QStringLiteral("pdftoppm"),
                                      {QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                       QStringLiteral("-scale-to-x"), width,
                                       QStringLiteral("-scale-to-y"), height, file, out})
                                : run(QStringLiteral("rsvg-convert"),
                                      {QStringLiteral("-w"), width, QStringLiteral("-h"), height,
                                       QStringLiteral("-b"), QStringLiteral("white"),
                                       QStringLiteral("-o"), out + QStringLiteral(".png"), file});
    if (!problem.isEmpty()) {
        if (failure)
            *failure = problem;
        return {};
    }
    QImage image(out + QStringLiteral(".png"));
    if (image.isNull() && failure)
        *failure = QStringLiteral("no picture from ") + file;
    // RGB32 pixels read back opaque, as `QColor::rgb()` is, so they can be compared with ==. A
    // null image stays null.
    return image.convertToFormat(QImage::Format_RGB32);
}

QStringList embeddedImages(const QString& file)
{
    if (isPdf(file)) {
        QByteArray listing;
        const QString problem =
            run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}, &listing);
        // A failure is returned as an entry, so a caller that expects an empty list can't mistake
        // it for a picture without images.
        if (!problem.isEmpty())
            return {QStringLiteral("failed: ") + problem};
        QStringList lines = QString::fromUtf8(listing).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The column titles and the rule under them.
        if (lines.size() < 2 || !lines[1].startsWith(QLatin1String("----")))
            return {QStringLiteral("failed: unexpected listing: ") + QString::fromUtf8(listing)};
        return lines.mid(2);
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {QStringLiteral("failed: can't read ") + file};
    const QByteArray svg = in.readAll();
    QStringList images;
    // Each entry is an excerpt of at most 80 bytes, enough to recognise the element in a message.
    for (qsizetype at = svg.indexOf("<image"); at >= 0; at = svg.indexOf("<image", at + 1))
        images += QString::fromUtf8(svg.mid(at, 80));
    return images;
}

int pixelsOf(const QImage& image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour.rgb();
    return count;
}

int pureTintPixels(const QImage& image, QColor colour)
{
    // Much stricter than the defaults of `tintOf`: (202, 166, 106) tested for (255, 159, 0) has
    // strength 0.63 but a residual of about 61, far above 6.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += tintOf(image.pixel(x, y), colour, 0.5, 6.0);
    return count;
}

QRect plotInterior(const QImage& png)
{
    const QRgb black = qRgb(0, 0, 0);
    const auto blackIn = [&](int x0, int y0, int dx, int dy, int count) {
        int found = 0;
        for (int k = 0; k < count; ++k)
            found += png.pixel(x0 + k * dx, y0 + k * dy) == black;
        return found;
    };
    // The left axis: the first column black over half the height; the bottom one: the
    // last row black over half the width (a horizontal line of the chart lies above it).
    int left = 0;
    // If no column qualifies, `left` ends at the picture's width and the returned rectangle has a
    // negative width, which `pictureProblems` rejects. The row search below ends at -1 likewise.
    while (left < png.width() && 2 * blackIn(left, 0, 0, 1, png.height()) < png.height())
        ++left;
    int bottom = png.height() - 1;
    while (bottom >= 0 && 2 * blackIn(0, bottom, 1, 0, png.width()) < png.width())
        --bottom;
    // Ticks reach five pixels into the plot.
    constexpr int ticks = 7;
    // Only the left and bottom sides are cut; the area runs on to the picture's top and right
    // edges.
    return QRect(QPoint(left + ticks, 0), QPoint(png.width() - 1, bottom - ticks));
}

QString traceDisagreement(const QImage& png, const QImage& vector, QRect area, QColor colour,
                          int slack)
{
    if (png.size() != vector.size())
        return QStringLiteral("sizes differ");
    const QRgb exact = colour.rgb();
    // A column more on each side, as neighbours of the outer ones.
    const QRect wider = area.adjusted(-1, 0, 1, 0).intersected(png.rect());
    // The aliased PNG is matched exactly, the smoothed rendering by tint, or its edge pixels would
    // be missed.
    const Extents a = extentsOf(png, wider, [exact](QRgb p) { return p == exact; });
    const Extents b = extentsOf(vector, wider, [colour](QRgb p) { return tintOf(p, colour); });
    QStringList columns;
    // A column at the picture's edge has no outer neighbour and is skipped: in a 900 pixel wide
    // picture the last one compared is 898.
    for (int x = std::max(area.left(), wider.left() + 1);
         x <= std::min(area.right(), wider.right() - 1) && columns.size() < 5; ++x) {
        const auto i = static_cast<std::size_t>(x - wider.left());
        // Both directions are needed, since an empty column passes as `a`: a trace missing from
        // one picture shows only when the other one's column is tested.
        if (columnInside(a, b, i, slack) && columnInside(b, a, i, slack))
            continue;
        columns += QStringLiteral("x %1: png %2..%3, vector %4..%5")
                       .arg(x)
                       .arg(a[i].first)
                       .arg(a[i].second)
                       .arg(b[i].first)
                       .arg(b[i].second);
    }
    return columns.join(QStringLiteral("; "));
}

QString pictureProblems(const QString& vector, const QString& png, QColor colour, bool filled)
{
    const QImage expected = QImage(png).convertToFormat(QImage::Format_RGB32);
    if (expected.isNull())
        return QStringLiteral("no PNG");
    QString failure;
    // Rendering at the PNG's size makes pixel coordinates comparable.
    const QImage picture = rendered(vector, expected.size(), &failure);
    if (picture.isNull())
        return failure;
    // This comes before the colour checks because an embedded raster of the trace could satisfy
    // them.
    const QStringList images = embeddedImages(vector);
    if (!images.isEmpty())
        return QStringLiteral("embedded images: ") + images.join(QLatin1Char('|'));
    if (pureTintPixels(picture, colour) == 0 || (filled && pixelsOf(picture, colour) == 0))
        return QStringLiteral("the trace's colour is nowhere");
    if (pixelsOf(expected, colour) == 0)
        return QStringLiteral("the PNG shows no trace");
    const QRect plot = plotInterior(expected);
    // Comparing a misfound, nearly empty area would report agreement. A 900 by 540 picture needs
    // at least 450 by 180 here.
    if (plot.width() < expected.width() / 2 || plot.height() < expected.height() / 3)
        return QStringLiteral("no plot found in the PNG");
    const QString disagreement = traceDisagreement(expected, picture, plot, colour);
    if (!disagreement.isEmpty())
        return QStringLiteral("trace elsewhere: ") + disagreement;
    return {};
}

} // namespace vectortest
