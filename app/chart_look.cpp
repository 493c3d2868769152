// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart_look.h"

#include <QLocale>

namespace {

constexpr double wheelZoomFactor = 1.1;

} // namespace

void setChartLook(QCustomPlot& plot)
{
    plot.setBackground(Qt::white);
    // Tick labels drawn afresh rather than from a cache, so that a saved picture is the
    // one on the screen to the pixel; it costs a fraction of a millisecond per redraw.
    plot.setPlottingHint(QCP::phCacheLabels, false);
    // Tick labels write numbers with ".", as every other number of the window, whatever
    // the desktop's language; a picture is then the same under any locale.
    plot.setLocale(QLocale::c());

    QFont tickFont = plot.font();
    tickFont.setPointSizeF(9.0);
    QFont titleFont = plot.font();
    titleFont.setPointSizeF(10.0);
    for (QCPAxis* axis : {plot.xAxis, plot.yAxis}) {
        axis->setTickLabelFont(tickFont);
        axis->setLabelFont(titleFont);
    }

    plot.setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot.axisRect()->setRangeDrag(Qt::Horizontal);
    plot.axisRect()->setRangeZoom(Qt::Horizontal);
    // Explicit, since QCustomPlot's default of 0.85 zooms the other way round.
    plot.axisRect()->setRangeZoomFactor(wheelZoomFactor, 1.0);
}

QCPItemStraightLine* addCrossHair(QCustomPlot& plot, const QString& name)
{
    QCPLayer* layer = plot.layer(QStringLiteral("overlay"));
    layer->setMode(QCPLayer::lmBuffered);
    auto* line = new QCPItemStraightLine(&plot);
    line->setObjectName(name);
    line->setLayer(layer);
    line->setPen(QPen(Qt::black, 1, Qt::DashLine));
    line->setAntialiased(false);
    line->point1->setTypeY(QCPItemPosition::ptAxisRectRatio);
    line->point2->setTypeY(QCPItemPosition::ptAxisRectRatio);
    line->setVisible(false);
    return line;
}
