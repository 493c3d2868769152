// SPDX-License-Identifier: GPL-3.0-or-later
#include "wave_chart.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>

#include "atomic_save.h"
#include "chart_look.h"
#include "core_text.h"
#include "wave_plottable.h"
#include "wavedata/sample_export.h"

namespace {

constexpr double voltMarginRatio = 0.05;

// QCustomPlot refuses ranges beyond 1e250 (QCPRange::maxRange); this leaves room for the
// margin on the voltage axis.
constexpr double largestCoordinate = 1e248;

Qt::KeyboardModifiers keysOf(const QInputEvent* event)
{
    return event->modifiers() &
           (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// A range QCustomPlot accepts, also for a single value or none at all.
QCPRange saneRange(wavedata::MinMaxPyramid::Span span)
{
    if (span.empty())
        return {-1.0, 1.0};
    double lo = std::clamp(span.lo, -largestCoordinate, largestCoordinate);
    double hi = std::clamp(span.hi, -largestCoordinate, largestCoordinate);
    if (!(hi - lo > std::max(std::abs(lo), std::abs(hi)) * 1e-12)) {
        lo -= 1.0;
        hi += 1.0;
    }
    return {lo, hi};
}

// Voltages further apart than this, in range or place, each get an axis of their own.
constexpr double sharedAxisRatio = 10.0;

QCPRange withVoltMargin(QCPRange volts)
{
    const double margin = volts.size() * voltMarginRatio;
    return QCPRange(volts.lower - margin, volts.upper + margin);
}

QColor colourOf(wavedata::Rgb c)
{
    return QColor(c.r, c.g, c.b);
}

} // namespace

WaveChart::WaveChart(wavedata::DisplayState& state, QWidget* parent)
    : QCustomPlot(parent), m_state(state)
{
    setObjectName(QStringLiteral("Chart"));
    setChartLook(*this);

    m_record = std::make_shared<const wavedata::Record>();
    m_wave = new WavePlottable(xAxis, yAxis);

    m_lnVertPos = new QCPItemStraightLine(this);
    m_lnVertPos->setObjectName(QStringLiteral("lnVertPos"));
    m_lnHorPos = new QCPItemStraightLine(this);
    m_lnHorPos->setObjectName(QStringLiteral("lnHorPos"));
    m_lnHorPos->setPen(QPen(Qt::red));
    for (QCPItemStraightLine* line : {m_lnVertPos, m_lnHorPos})
        line->setAntialiased(false);
    // The second point of each line lies across the plot in axis rect units, so the line
    // keeps a direction on any axis range (two plot coordinates a unit apart may fall on
    // the same pixel).
    m_lnVertPos->point1->setTypeX(QCPItemPosition::ptAxisRectRatio);
    m_lnVertPos->point2->setTypeX(QCPItemPosition::ptAxisRectRatio);
    m_lnHorPos->point1->setTypeY(QCPItemPosition::ptAxisRectRatio);
    m_lnHorPos->point2->setTypeY(QCPItemPosition::ptAxisRectRatio);
    m_crossHair = addCrossHair(*this, QStringLiteral("CrossHair"));

    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &WaveChart::limitTimeRange);

    // A second curve's own time axis stays hidden and shows the bottom one's span in the
    // second's unit, so its points are drawn as they are, without a scaled copy.
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange& range) {
                xAxis2->setRange(range.lower / m_secondTimeScale, range.upper / m_secondTimeScale);
            });
    yAxis2->setTickLabelFont(yAxis->tickLabelFont());
    yAxis2->setLabelFont(yAxis->labelFont());
    QFont legendFont = font();
    legendFont.setPointSizeF(8.0);
    legend->setFont(legendFont);
    legend->setBrush(QColor(255, 255, 255, 230));
    legend->setVisible(false);
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    connect(this, &QCustomPlot::afterReplot, this, &WaveChart::emitCrossHairOnRedraw);

    applyState();
    setAxesToFullExtent();
    m_zoomed = false;
}

WaveChart::~WaveChart() = default;

void WaveChart::applyState()
{
    yAxis->setLabel(QString::fromStdString(coretext::voltAxisTitle(m_state)));
    xAxis->setLabel(QString::fromStdString(coretext::timeAxisTitle(m_state)));
    const wavedata::Rgb c = m_state.seriesColour;
    m_wave->setPen(QPen(QColor(c.r, c.g, c.b)));

    m_horizontalLine = m_state.horizontalLine;
    m_lnVertPos->point1->setCoords(0.0, m_horizontalLine);
    m_lnVertPos->point2->setCoords(1.0, m_horizontalLine);
    m_referenceLine = m_state.referenceLine;
    placeVerticalLine(m_lnHorPos, m_referenceLine);
    placeSecond();
}

void WaveChart::showSecond(SecondCurve curve)
{
    if (!m_second) {
        m_second = new WavePlottable(xAxis2, yAxis);
        m_second->setObjectName(QStringLiteral("SecondWave"));
    }
    m_secondCurve = std::move(curve);
    m_second->setRecord(m_secondCurve.record);
    m_second->setName(m_secondCurve.name);
    m_wave->setName(m_secondCurve.firstName);
    for (WavePlottable* wave : {m_wave, m_second}) {
        if (!legend->hasItemWithPlottable(wave))
            wave->addToLegend();
    }
    legend->setVisible(true);
    applyState();
    if (!m_zoomed) {
        setAxesToFullExtent();
        m_zoomed = false;
    }
    replot();
}

void WaveChart::hideSecond()
{
    if (!m_second)
        return;
    removePlottable(m_second);
    m_second = nullptr;
    m_secondCurve = SecondCurve();
    m_secondTimeScale = 1.0;
    legend->setVisible(false);
    yAxis2->setVisible(false);
    xAxis2->setRange(xAxis->range());
    if (!m_zoomed) {
        setAxesToFullExtent();
        m_zoomed = false;
    }
    replot();
}

void WaveChart::setFirstName(const QString& name)
{
    m_secondCurve.firstName = name;
    m_wave->setName(name);
}

bool WaveChart::secondHasOwnAxis() const
{
    return m_second && m_second->valueAxis() == yAxis2;
}

void WaveChart::placeSecond()
{
    if (!m_second)
        return;
    const std::optional<double> first = wavedata::UnitsPerSiUnit(m_state.timeUnit);
    const std::optional<double> second = wavedata::UnitsPerSiUnit(m_secondCurve.timeUnit);
    m_secondTimeScale = first && second ? *first / *second : 1.0;
    const QCPRange time = xAxis->range();
    xAxis2->setRange(time.lower / m_secondTimeScale, time.upper / m_secondTimeScale);

    // Same colour as the first (both of one channel): a third one, readable on white.
    const wavedata::Rgb colour =
        m_secondCurve.colour == m_state.seriesColour ? sameChannelColour : m_secondCurve.colour;
    m_second->setPen(QPen(colourOf(colour)));
    // The right axis in the second's colour says whose it is.
    yAxis2->setLabelColor(colourOf(colour));
    yAxis2->setTickLabelColor(colourOf(colour));
    yAxis2->setBasePen(QPen(colourOf(colour)));
    yAxis2->setTickPen(QPen(colourOf(colour)));
    yAxis2->setSubTickPen(QPen(colourOf(colour)));

    // One axis while both fill a fair share of it; else the second's on the right.
    const QCPRange own = saneRange(m_wave->pyramid().yExtent());
    const QCPRange other = saneRange(m_second->pyramid().yExtent());
    QCPRange both = own;
    both.expand(other);
    const bool apart = m_secondCurve.voltUnit != m_state.voltUnit ||
                       both.size() > sharedAxisRatio * own.size() ||
                       both.size() > sharedAxisRatio * other.size();
    m_second->setValueAxis(apart ? yAxis2 : yAxis);
    yAxis2->setVisible(apart);
    yAxis2->setLabel(m_secondCurve.voltTitle);
    // The right axis always spans the whole second curve.
    yAxis2->setRange(withVoltMargin(other));
}

QCPRange WaveChart::secondTimeExtent() const
{
    const wavedata::MinMaxPyramid::Span span = m_second->pyramid().xExtent();
    if (span.empty())
        return QCPRange();
    return QCPRange(span.lo * m_secondTimeScale, span.hi * m_secondTimeScale);
}

void WaveChart::placeVerticalLine(QCPItemStraightLine* line, double x)
{
    line->point1->setCoords(x, 0.0);
    line->point2->setCoords(x, 1.0);
}

QCPRange WaveChart::fullTimeExtent() const
{
    wavedata::MinMaxPyramid::Span span = m_wave->pyramid().xExtent();
    span.add(m_referenceLine);
    if (m_second && !m_second->pyramid().xExtent().empty()) {
        const QCPRange second = secondTimeExtent();
        span.add(second.lower);
        span.add(second.upper);
    }
    return saneRange(span);
}

QCPRange WaveChart::fullVoltExtent() const
{
    wavedata::MinMaxPyramid::Span span = m_wave->pyramid().yExtent();
    span.add(m_horizontalLine);
    if (m_second && m_second->valueAxis() == yAxis && !m_second->pyramid().yExtent().empty()) {
        const wavedata::MinMaxPyramid::Span second = m_second->pyramid().yExtent();
        span.add(second.lo);
        span.add(second.hi);
    }
    return saneRange(span);
}

void WaveChart::setAxesToFullExtent()
{
    yAxis->setRange(withVoltMargin(fullVoltExtent()));
    xAxis->setRange(fullTimeExtent());
}

void WaveChart::limitTimeRange(const QCPRange& range)
{
    // Every change of the time axis passes here, the re-set below included. Only the drag
    // pan stops at the right: the wheel keeps the time under the pointer in place, also
    // beyond the end.
    m_zoomed = true;
    if (m_tool != Tool::Pan)
        return;
    if (range.upper > m_panLimit)
        xAxis->setRange(range.lower - (range.upper - m_panLimit), m_panLimit);
}

void WaveChart::syncFromState()
{
    applyState();
    if (!m_zoomed) {
        setAxesToFullExtent();
        m_zoomed = false;
    }
    replot();
}

void WaveChart::traceChanged()
{
    setRecord(wavedata::Record::Build(m_state.trace));
}

void WaveChart::setRecord(std::shared_ptr<const wavedata::Record> record)
{
    m_record = std::move(record);
    m_wave->setRecord(m_record);
    // A redraw must not report an index of the previous trace, nor overwrite the first-point
    // readouts that the load wrote.
    m_crossHairIndex = -1;
    m_pressIndex = -1;
    m_crossHair->setVisible(false);
    applyState();
    replot();
}

std::pair<std::size_t, std::size_t> WaveChart::visibleSamples() const
{
    const QCPRange range = xAxis->range();
    return wavedata::VisibleSamples(*m_record, range.lower, range.upper);
}

std::pair<std::size_t, std::size_t> WaveChart::secondVisibleSamples() const
{
    if (!m_secondCurve.record)
        return {0, 0};
    const QCPRange range = xAxis2->range();
    return wavedata::VisibleSamples(*m_secondCurve.record, range.lower, range.upper);
}

void WaveChart::zoomFullExtent()
{
    applyState();
    setAxesToFullExtent();
    m_zoomed = false;
    replot();
}

void WaveChart::holdRedraw()
{
    // replot() is not virtual, and QCustomPlot replots from its own event handlers too; it
    // drops every replot while it believes one is running, so that flag is the one place
    // that holds them all.
    if (m_holdDepth++ == 0)
        mReplotting = true;
}

void WaveChart::resumeRedraw()
{
    if (m_holdDepth == 0)
        return;
    if (--m_holdDepth == 0) {
        mReplotting = false;
        replot();
    }
}

int WaveChart::crossHairIndex() const
{
    return m_crossHairIndex;
}

void WaveChart::emitCrossHairOnRedraw()
{
    if (m_crossHairIndex >= 0 && static_cast<std::size_t>(m_crossHairIndex) < m_state.trace.size())
        emit crossHairMoved(m_crossHairIndex);
}

void WaveChart::crossHairSearch(QPointF pos)
{
    if (!axisRect()->rect().contains(pos.toPoint()))
        return;
    const int index = m_wave->nearestIndex(xAxis->pixelToCoord(pos.x()));
    if (index < 0)
        return;
    const double x = m_state.trace[static_cast<std::size_t>(index)].x;
    if (!(std::abs(xAxis->coordToPixel(x) - pos.x()) <= grabRadiusPixels))
        return;
    m_pressIndex = index;
    m_crossHairIndex = index;
    placeVerticalLine(m_crossHair, x);
    m_crossHair->setVisible(true);
    if (m_holdDepth == 0)
        m_crossHair->layer()->replot();
    emit crossHairMoved(index);
}

void WaveChart::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (m_tool != Tool::None || event->buttons() != event->button())
        return;
    const Qt::KeyboardModifiers keys = keysOf(event);
    if (event->button() == Qt::LeftButton && keys == Qt::NoModifier) {
        m_tool = Tool::Pan;
        // A view the wheel took past the end stays where it is rather than jumping back;
        // the pan just takes it no further.
        m_panLimit = std::max(fullTimeExtent().upper, xAxis->range().upper);
        QCustomPlot::mousePressEvent(event);
    } else if (event->button() == Qt::LeftButton && keys == Qt::ShiftModifier) {
        m_tool = Tool::CrossHair;
        m_pressIndex = -1;
        crossHairSearch(event->position());
    }
}

void WaveChart::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is a press like the first.
    mousePressEvent(event);
}

void WaveChart::mouseMoveEvent(QMouseEvent* event)
{
    switch (m_tool) {
    case Tool::Pan:
        QCustomPlot::mouseMoveEvent(event);
        break;
    case Tool::CrossHair:
        if (keysOf(event) == Qt::ShiftModifier)
            crossHairSearch(event->position());
        event->accept();
        break;
    case Tool::None:
        QCustomPlot::mouseMoveEvent(event);
        break;
    }
}

void WaveChart::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (m_tool != Tool::None && event->button() == Qt::LeftButton) {
        const Tool tool = m_tool;
        m_tool = Tool::None;
        if (tool == Tool::Pan)
            QCustomPlot::mouseReleaseEvent(event);
        else if (keysOf(event).testFlag(Qt::ShiftModifier))
            emit crossHairReleased(m_pressIndex);
        return;
    }
    emit chartMouseUp(event->button(), keysOf(event), event->buttons() | event->button(),
                      event->position().toPoint());
}

void WaveChart::wheelEvent(QWheelEvent* event)
{
    if (keysOf(event) != Qt::NoModifier || event->buttons() != Qt::NoButton) {
        event->ignore();
        return;
    }
    QCustomPlot::wheelEvent(event);
}

QImage WaveChart::picture(QSize size, double pixelRatio)
{
    // Drawn the way the screen's buffers are, on device pixels: hairlines stay one pixel
    // thin, where toPixmap's scaling would widen every pen.
    QPixmap shown((QSizeF(size) * pixelRatio).toSize());
    if (shown.isNull())
        return QImage();
    shown.setDevicePixelRatio(pixelRatio);
    shown.fill(mBackgroundBrush.color());
    QCPPainter painter(&shown);
    if (!painter.isActive())
        return QImage();
    const QRect oldViewport = viewport();
    setViewport(QRect(QPoint(0, 0), size));
    painter.setMode(QCPPainter::pmNoCaching);
    draw(&painter);
    setViewport(oldViewport);
    painter.end();

    QImage image = shown.toImage();
    image.setDevicePixelRatio(1.0);
    // The resolution keeps the size on paper: the picture has more pixels, not more chart.
    image.setDotsPerMeterX(qRound(image.dotsPerMeterX() * pixelRatio));
    image.setDotsPerMeterY(qRound(image.dotsPerMeterY() * pixelRatio));
    return image;
}

bool WaveChart::writePng(const QString& fileName, QSize size, double pixelRatio, QString* reason)
{
    const QImage shown = picture(size, pixelRatio);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (shown.isNull() || !shown.save(&buffer, "PNG")) {
        if (reason)
            *reason = QStringLiteral("PNG encoding failed");
        return false;
    }
    return saveAtomically(fileName, png, reason);
}

bool WaveChart::savePngFile(const QString& fileName, QString* reason)
{
    // In the screen's device pixels, so that a scaled desktop saves every pixel it shows.
    return writePng(fileName, size(), devicePixelRatioF(), reason);
}

SecondCurve secondCurveOf(const wavedata::DisplayState& state,
                          std::shared_ptr<const wavedata::Record> record, const QString& name,
                          const QString& firstName)
{
    SecondCurve curve;
    curve.record = std::move(record);
    curve.colour = state.seriesColour;
    curve.timeUnit = state.timeUnit;
    curve.voltUnit = state.voltUnit;
    curve.voltTitle = QString::fromStdString(coretext::voltAxisTitle(state));
    curve.name = name;
    curve.firstName = firstName;
    return curve;
}

bool WaveChart::exportPng(wavedata::DisplayState& state, const QString& fileName, QSize size,
                          QString* reason, PictureFormat format, ChartText text,
                          std::shared_ptr<const wavedata::Record> record, const SecondCurve* second)
{
    if (size.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("Invalid picture size");
        return false;
    }
    WaveChart chart(state);
    chart.resize(size);
    // Only the picture is wanted: no replot into the hidden widget's buffers.
    chart.holdRedraw();
    chart.syncFromState();
    if (record)
        chart.setRecord(std::move(record));
    else
        chart.traceChanged();
    if (second)
        chart.showSecond(*second);
    chart.zoomFullExtent();
    // A thumbnail's text can't be read and would crowd out the trace: only lines there.
    if (text == ChartText::None) {
        for (QCPAxis* axis : {chart.xAxis, chart.yAxis, chart.yAxis2}) {
            axis->setLabel(QString());
            axis->setTickLabels(false);
        }
        // No room kept for the text either.
        chart.axisRect()->setAutoMargins(QCP::msNone);
        chart.axisRect()->setMargins(QMargins(1, 1, 1, 1));
    }
    if (format != PictureFormat::Png)
        return writePlotPicture(chart, fileName, size, format, reason);
    return chart.writePng(fileName, size, 1.0, reason);
}
