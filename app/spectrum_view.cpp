// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum_view.h"

#include <algorithm>
#include <cmath>

#include "chart_look.h"
#include "texts.h"
#include "wave_plottable.h"
#include "wavedata/sample_export.h"

namespace {

// A level axis from the strongest bin down this far shows the noise floor of an 8-bit
// instrument with room to spare; lower bins are cut at the bottom.
constexpr double levelDepth = 120.0;
constexpr double levelHeadroom = 10.0;

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

SpectrumView::SpectrumView(QWidget* parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("SpectrumChart"));
    setChartLook(*this);
    yAxis->setLabel(QString::fromUtf8(texts::rslevel) + QStringLiteral(" [dBV]"));

    m_plot = new WavePlottable(m_points, xAxis, yAxis);
    m_plot->setObjectName(QStringLiteral("SpectrumLevels"));
    m_plot->setPen(QPen(QColor(0, 96, 160)));

    m_peak = new QCPItemTracer(this);
    m_peak->setObjectName(QStringLiteral("SpectrumPeak"));
    m_peak->setStyle(QCPItemTracer::tsCircle);
    m_peak->setSize(9);
    m_peak->setPen(QPen(Qt::red, 1.5));
    m_peakLabel = new QCPItemText(this);
    m_peakLabel->setObjectName(QStringLiteral("SpectrumPeakText"));
    m_peakLabel->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    m_peakLabel->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_peakLabel->position->setCoords(0.99, 0.02);
    m_peakLabel->setColor(Qt::red);
    m_peakLabel->setFont(xAxis->tickLabelFont());

    m_crossHair = addCrossHair(*this, QStringLiteral("SpectrumCrossHair"));
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &SpectrumView::frequencyRangeChanged);

    setMouseTracking(true);
    clearSpectrum();
}

SpectrumView::~SpectrumView() = default;

double SpectrumView::displayFrequency(std::size_t bin) const
{
    return static_cast<double>(bin) * m_spectrum.binWidth / m_frequencyDivisor;
}

double SpectrumView::highestShown() const
{
    const std::size_t bins = m_spectrum.levels.size();
    return bins > 1 ? displayFrequency(bins - 1) : 1.0;
}

void SpectrumView::showFrequencies(const QCPRange& range)
{
    m_settingRange = true;
    xAxis->setRange(range);
    m_settingRange = false;
}

void SpectrumView::frequencyRangeChanged(const QCPRange& range)
{
    if (m_settingRange)
        return;
    // Within the spectrum: a pan stops at either end, a zoom out ends at all of it.
    const double highest = highestShown();
    QCPRange shown = range;
    if (shown.size() >= highest) {
        shown = QCPRange(0.0, highest);
    } else if (shown.lower < 0.0) {
        shown = QCPRange(0.0, shown.size());
    } else if (shown.upper > highest) {
        shown = QCPRange(highest - shown.size(), highest);
    }
    if (shown != range)
        showFrequencies(shown);
    if (shown.size() >= highest)
        m_zoom.reset();
    else
        m_zoom = QCPRange(shown.lower * m_frequencyDivisor, shown.upper * m_frequencyDivisor);
}

void SpectrumView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QCustomPlot::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    resetZoom();
    replot();
}

void SpectrumView::resetZoom()
{
    m_zoom.reset();
    showFrequencies(QCPRange(0.0, highestShown()));
}

void SpectrumView::clearSpectrum()
{
    setSpectrum(wavedata::Spectrum{}, true);
}

void SpectrumView::setSpectrum(wavedata::Spectrum spectrum, bool hertz)
{
    m_spectrum = std::move(spectrum);
    const std::size_t bins = m_spectrum.levels.size();
    const double highest = bins > 1 ? static_cast<double>(bins - 1) * m_spectrum.binWidth : 0.0;
    if (hertz) {
        const wavedata::FrequencyUnit unit = wavedata::FrequencyUnitFor(highest);
        m_frequencyDivisor = unit.divisor;
        m_frequencyUnit =
            QString::fromUtf8(unit.name.data(), static_cast<qsizetype>(unit.name.size()));
    } else {
        m_frequencyDivisor = 1.0;
        m_frequencyUnit = QString::fromUtf8(texts::rspersample);
    }
    xAxis->setLabel(QString::fromUtf8(texts::rsfrequency) + QStringLiteral(" [") + m_frequencyUnit +
                    QLatin1Char(']'));

    m_points.resize(bins);
    double strongest = wavedata::spectrumFloor;
    for (std::size_t k = 0; k < bins; ++k) {
        m_points[k] = {displayFrequency(k), m_spectrum.levels[k]};
        strongest = std::max(strongest, m_spectrum.levels[k]);
    }
    m_plot->rebuild();

    if (bins > 1) {
        const double highest = displayFrequency(bins - 1);
        QCPRange shown(0.0, highest);
        // The user's zoom holds while it lies in the new spectrum.
        if (m_zoom) {
            const QCPRange zoom(m_zoom->lower / m_frequencyDivisor,
                                std::min(m_zoom->upper / m_frequencyDivisor, highest));
            if (zoom.upper > zoom.lower)
                shown = zoom;
            else
                m_zoom.reset();
        }
        showFrequencies(shown);
        const double weakest =
            *std::min_element(m_spectrum.levels.begin(), m_spectrum.levels.end());
        yAxis->setRange(std::max(weakest, strongest - levelDepth) - 1.0, strongest + levelHeadroom);
    } else {
        showFrequencies(QCPRange(0.0, 1.0));
        yAxis->setRange(-100.0, 0.0);
    }

    m_peak->setVisible(m_spectrum.hasPeak);
    m_peakLabel->setVisible(m_spectrum.hasPeak);
    if (m_spectrum.hasPeak) {
        m_peak->position->setCoords(m_spectrum.peakFrequency / m_frequencyDivisor,
                                    m_spectrum.peakLevel);
        m_peakLabel->setText(peakText());
    }
    m_crossHairBin = -1;
    m_crossHair->setVisible(false);
    replot();
}

QString SpectrumView::readoutFor(int bin) const
{
    if (bin < 0 || static_cast<std::size_t>(bin) >= m_spectrum.levels.size())
        return QString();
    return QStringLiteral("f = %1 %2   L = %3 dBV")
        .arg(number(displayFrequency(static_cast<std::size_t>(bin)), 3), m_frequencyUnit,
             number(m_spectrum.levels[static_cast<std::size_t>(bin)], 2));
}

QString SpectrumView::peakText() const
{
    if (!m_spectrum.hasPeak)
        return QString();
    return QStringLiteral("%1: %2 %3, %4 dBV")
        .arg(QString::fromUtf8(texts::rspeak),
             number(m_spectrum.peakFrequency / m_frequencyDivisor, 3), m_frequencyUnit,
             number(m_spectrum.peakLevel, 2));
}

void SpectrumView::showCrossHair(int bin)
{
    if (bin == m_crossHairBin)
        return;
    m_crossHairBin = bin;
    m_crossHair->setVisible(bin >= 0);
    if (bin >= 0) {
        const double x = displayFrequency(static_cast<std::size_t>(bin));
        m_crossHair->point1->setCoords(x, 0.0);
        m_crossHair->point2->setCoords(x, 1.0);
    }
    m_crossHair->layer()->replot();
    emit crossHairMoved(bin);
}

void SpectrumView::mouseMoveEvent(QMouseEvent* event)
{
    QCustomPlot::mouseMoveEvent(event);
    const QPointF pos = event->position();
    int bin = -1;
    if (axisRect()->rect().contains(pos.toPoint()) && !m_points.empty()) {
        const int found = m_plot->nearestIndex(xAxis->pixelToCoord(pos.x()));
        if (found >= 0 &&
            std::abs(xAxis->coordToPixel(m_points[static_cast<std::size_t>(found)].x) - pos.x()) <=
                grabRadiusPixels)
            bin = found;
    }
    showCrossHair(bin);
}

void SpectrumView::leaveEvent(QEvent* event)
{
    QCustomPlot::leaveEvent(event);
    showCrossHair(-1);
}

bool SpectrumView::exportPicture(const wavedata::DisplayState& state,
                                 wavedata::SpectrumWindow window, const QString& fileName,
                                 QSize size, PictureFormat format, QString* reason)
{
    SpectrumView view;
    view.resize(size);
    view.setSpectrum(wavedata::TraceSpectrum(state, 0, state.trace.size(), window),
                     wavedata::SiScaleOf(state).timeIsSeconds);
    return writePlotPicture(view, fileName, size, format, reason);
}
