// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum_view.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chart_look.h"
#include "texts.h"
#include "wave_plottable.h"
#include "wavedata/sample_export.h"

namespace {

// A level axis from the strongest bin down this far shows the noise floor of an 8-bit
// instrument with room to spare; lower bins are cut at the bottom.
constexpr double levelDepth = 120.0;
constexpr double levelHeadroom = 10.0;

// Up to this many decades every 1, 2 and 5 is labelled; wider, only the powers of ten.
constexpr double fineDecades = 4.0;

// QString::number writes a decimal point in every locale, so labels and readouts built with it
// don't follow the user's number format.
QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Ticks at 1, 2 and 5 of each decade, the other whole multiples as sub-ticks. A zoom that
// holds fewer than two of them gets the linear steps, so that it still has numbers.
class DecadeTicker : public QCPAxisTicker
{
public:
    // Takes the place of the base class's whole generation. Candidates are collected per decade
    // first and handed over only when enough of them are labelled. On the early returns the base
    // class fills all three outputs itself.
    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks,
                  QVector<QString>* tickLabels) override
    {
        // The comparisons are negated so that NaN ends up here too. Further down, the logarithm of
        // zero or of an infinite end would be cast to int, which is undefined.
        if (!(range.lower > 0.0) || !(range.upper > range.lower) || !std::isfinite(range.upper)) {
            QCPAxisTicker::generate(range, locale, formatChar, precision, ticks, subTicks,
                                    tickLabels);
            return;
        }
        // 10 to 100000 is exactly four decades and still counts as fine.
        const bool fine = std::log10(range.upper / range.lower) <= fineDecades;
        // For 30 to 4000 the decades run from 1 to 4, so candidates go from 10 to 90000, and those
        // beyond either end are skipped in the loop.
        const int lowest = static_cast<int>(std::floor(std::log10(range.lower)));
        const int highest = static_cast<int>(std::ceil(std::log10(range.upper)));
        QVector<double> major;
        QVector<double> minor;
        for (int decade = lowest; decade <= highest; ++decade) {
            for (int digit = 1; digit <= 9; ++digit) {
                // Divided rather than multiplied by a tenth, so that 0.2 is the double "0.2".
                const double value =
                    decade < 0 ? digit / std::pow(10.0, -decade) : digit * std::pow(10.0, decade);
                if (value < range.lower || value > range.upper)
                    continue;
                // For 30 to 4000 the labelled ticks are 50, 100, 200, 500, 1000 and 2000, while
                // 30, 40, 60 and so on become sub-ticks.
                const bool labelled = digit == 1 || (fine && (digit == 2 || digit == 5));
                (labelled ? major : minor).append(value);
            }
        }
        // A zoom to 210 to 480 holds only 300 and 400, neither of them labelled, so the axis would
        // show no number at all.
        if (major.size() < 2) {
            QCPAxisTicker::generate(range, locale, formatChar, precision, ticks, subTicks,
                                    tickLabels);
            return;
        }
        ticks = major;
        if (subTicks)
            *subTicks = minor;
        if (tickLabels)
            *tickLabels = createLabelVector(ticks, locale, formatChar, precision);
    }
};

} // namespace

SpectrumView::SpectrumView(QWidget* parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("SpectrumChart"));
    setChartLook(*this);
    yAxis->setLabel(QString::fromUtf8(texts::rslevel) + QStringLiteral(" [dBV]"));

    m_plot = new WavePlottable(xAxis, yAxis);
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
    // Ratios of the axis rectangle, not plot coordinates: the text stays in the top right corner
    // while the axes zoom and pan.
    m_peakLabel->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_peakLabel->position->setCoords(0.99, 0.02);
    m_peakLabel->setColor(Qt::red);
    m_peakLabel->setFont(xAxis->tickLabelFont());

    // Made now and hidden: the first's items stay in front of it.
    m_secondPlot = new WavePlottable(xAxis, yAxis);
    m_secondPlot->setObjectName(QStringLiteral("SecondSpectrumLevels"));
    m_secondPlot->setVisible(false);
    m_secondPeak = new QCPItemTracer(this);
    m_secondPeak->setObjectName(QStringLiteral("SecondSpectrumPeak"));
    m_secondPeak->setStyle(QCPItemTracer::tsCircle);
    m_secondPeak->setSize(9);
    m_secondPeak->setVisible(false);
    m_secondPeakLabel = new QCPItemText(this);
    m_secondPeakLabel->setObjectName(QStringLiteral("SecondSpectrumPeakText"));
    m_secondPeakLabel->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    // Under the first's peak text, whatever the font's height.
    m_secondPeakLabel->position->setParentAnchor(m_peakLabel->bottomRight);
    // Pixels, not plot coordinates, since the position now hangs on a parent anchor: two below the
    // first text, with right edges aligned.
    m_secondPeakLabel->position->setCoords(0.0, 2.0);
    m_secondPeakLabel->setFont(xAxis->tickLabelFont());
    m_secondPeakLabel->setVisible(false);
    // The first's curve over the second's.
    addLayer(QStringLiteral("secondSpectrum"), m_plot->layer(), limBelow);
    m_secondPlot->setLayer(QStringLiteral("secondSpectrum"));

    m_crossHair = addCrossHair(*this, QStringLiteral("SpectrumCrossHair"));
    // Both tickers are held here for good, so that setLogFrequency() can swap them without losing
    // the one that is not on the axis.
    m_linearTicker = xAxis->ticker();
    m_decadeTicker = QSharedPointer<QCPAxisTicker>(new DecadeTicker);
    // Zooms and pans by the user arrive through this signal. Ranges set by the view itself send it
    // too and are told apart by m_settingRange.
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &SpectrumView::frequencyRangeChanged);

    setMouseTracking(true);
    // Comes last because it runs through showPoints(), which uses the curves, peak marks, labels
    // and cross hair made above.
    clearSpectrum();
}

SpectrumView::~SpectrumView() = default;

// From bin number to axis coordinate. With a bin width of 50 and a divisor of 1000, bin 3 lies at
// 0.15.
double SpectrumView::displayFrequency(std::size_t bin) const
{
    return static_cast<double>(bin) * m_spectrum.binWidth / m_frequencyDivisor;
}

// The full extent of the frequency axis in displayed units, which limits every zoom and pan. It
// must never be empty, and on a logarithmic axis it must start above zero, so it begins at bin 1
// there.
QCPRange SpectrumView::allFrequencies() const
{
    const std::size_t bins = m_spectrum.levels.size();
    // The second's frequencies too, where they reach further.
    const std::size_t secondBins = secondDrawn() ? m_second.levels.size() : 0;
    const double secondTop = secondBins > 1 ? secondFrequency(secondBins - 1) : 0.0;
    if (!m_logFrequency)
        return QCPRange(0.0, bins > 1 ? std::max(displayFrequency(bins - 1), secondTop) : 1.0);
    if (bins > 2)
        return QCPRange(std::min(displayFrequency(1),
                                 secondBins > 2 ? secondFrequency(1) : displayFrequency(1)),
                        std::max(displayFrequency(bins - 1), secondTop));
    // A single bin beside 0 Hz, or none: a decade on either side.
    const double only = bins == 2 ? displayFrequency(1) : 1.0;
    // A lone bin at 5 gives 0.5 to 50; with no bin beside 0 Hz the axis runs from 0.1 to 10.
    return QCPRange(only / 10.0, only * 10.0);
}

// Gives the range to show for a requested one, and sets `whole` when that is the entire spectrum.
// With 0 to 100 available, a pan to -10 to 30 becomes 0 to 40. On a logarithmic axis from 1 to
// 1000, a request for 0.1 to 10 keeps its ratio of 100 and becomes 1 to 100.
QCPRange SpectrumView::withinSpectrum(const QCPRange& range, bool& whole) const
{
    // A pan keeps the width, on a logarithmic axis the ratio of the ends.
    const QCPRange all = allFrequencies();
    const bool log = m_logFrequency;
    const auto scaled = [log](double f) { return log ? std::log(f) : f; };
    const auto unscaled = [log](double v) { return log ? std::exp(v) : v; };
    // A lower end at or below zero has no logarithm. Infinite width makes such a request count as
    // the whole spectrum.
    const double width = log && !(range.lower > 0.0) ? std::numeric_limits<double>::infinity()
                                                     : scaled(range.upper) - scaled(range.lower);
    // Negated so that a NaN width also ends in the whole spectrum. Past this point the request is
    // narrower than the spectrum, so moving it to one end cannot push it over the other.
    whole = !(width < scaled(all.upper) - scaled(all.lower));
    if (whole)
        return all;
    if (range.lower < all.lower)
        return QCPRange(all.lower, unscaled(scaled(all.lower) + width));
    if (range.upper > all.upper)
        return QCPRange(unscaled(scaled(all.upper) - width), all.upper);
    return range;
}

// The axis reports the new range while setRange() is still running. Without the flag,
// frequencyRangeChanged() would take a range set by the view for a zoom by the user and store it.
void SpectrumView::showFrequencies(const QCPRange& range)
{
    m_settingRange = true;
    xAxis->setRange(range);
    m_settingRange = false;
}

// Corrects the range the user asked for and remembers it as the zoom. The correction goes through
// showFrequencies(), so the signal it causes returns at the first check.
void SpectrumView::frequencyRangeChanged(const QCPRange& range)
{
    if (m_settingRange)
        return;
    // Within the spectrum: a pan stops at either end, a zoom out ends at all of it.
    bool whole = false;
    const QCPRange shown = withinSpectrum(range, whole);
    if (shown != range)
        showFrequencies(shown);
    // The zoom is stored without the unit's divisor so that it outlasts a change of unit: 2 to 5
    // at a divisor of 1000 is kept as 2000 to 5000. No stored zoom means that the next spectrum is
    // shown in full.
    if (whole)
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

// Only sets the range and does not redraw; the caller replots or brings a new spectrum soon after.
void SpectrumView::resetZoom()
{
    m_zoom.reset();
    showFrequencies(allFrequencies());
}

void SpectrumView::setLogFrequency(bool logarithmic)
{
    if (logarithmic == m_logFrequency)
        return;
    // Must go before the scale changes: this sends crossHairMoved(-1), which returns the readout
    // to the peak. showPoints() below hides the cross hair without sending anything.
    showCrossHair(-1);
    m_logFrequency = logarithmic;
    // A linear zoom from 0 Hz has no logarithmic counterpart.
    m_zoom.reset();
    // Switching to a logarithmic scale may make the axis adjust a range that includes zero and
    // report it, which must not be stored as a zoom.
    m_settingRange = true;
    xAxis->setScaleType(logarithmic ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    xAxis->setTicker(logarithmic ? m_decadeTicker : m_linearTicker);
    m_settingRange = false;
    showPoints();
}

// An empty spectrum takes the same path as a full one, so points, axis ranges and cross hair are
// reset together.
void SpectrumView::clearSpectrum()
{
    setSpectrum(wavedata::Spectrum{}, true);
}

void SpectrumView::setSpectrum(wavedata::Spectrum spectrum, bool hertz)
{
    m_spectrum = std::move(spectrum);
    m_hertz = hertz;
    const std::size_t bins = m_spectrum.levels.size();
    const double highest = bins > 1 ? static_cast<double>(bins - 1) * m_spectrum.binWidth : 0.0;
    if (hertz) {
        // The highest bin picks one unit for the whole axis. Stored zoom, peaks and the second
        // spectrum are divided by the same divisor.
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
    showPoints();
}

// Rebuilds everything drawn from the stored spectra, zoom and scale, and ends with a replot.
// Whoever changes one of these calls it afterwards, with the new values already in the members.
void SpectrumView::showPoints()
{
    const std::size_t bins = m_spectrum.levels.size();
    // Limited to the number of bins, since the unsigned subtraction below would wrap around for a
    // spectrum shorter than firstBin().
    const std::size_t first = std::min(firstBin(), bins);
    m_points.resize(bins - first);
    for (std::size_t k = first; k < bins; ++k)
        m_points.set(k - first, {displayFrequency(k), m_spectrum.levels[k]});
    m_plot->setRecord(wavedata::Record::Build(m_points));

    QCPRange shown = allFrequencies();
    if (bins > 1) {
        // The user's zoom holds while it lies in the new spectrum.
        if (m_zoom) {
            // At a divisor of 1000, a zoom of 2000 to 5000 on a spectrum ending at 3000 shows 2 to
            // 3. The stored zoom stays uncut, so a later, longer spectrum shows all of it again.
            // If the spectrum ends at 1500, nothing is left and the zoom is dropped.
            const QCPRange zoom(std::max(m_zoom->lower / m_frequencyDivisor, shown.lower),
                                std::min(m_zoom->upper / m_frequencyDivisor, shown.upper));
            if (zoom.upper > zoom.lower)
                shown = zoom;
            else
                m_zoom.reset();
        }
        // The levels of all bins, 0 Hz too: the level scale stays when the frequency scale
        // changes.
        auto [weakest, strongest] =
            std::minmax_element(m_spectrum.levels.begin(), m_spectrum.levels.end());
        double low = *weakest;
        double high = *strongest;
        // Both curves share the level axis, so it has to span the second's levels as well.
        if (secondDrawn() && !m_second.levels.empty()) {
            const auto [w, s] = std::minmax_element(m_second.levels.begin(), m_second.levels.end());
            low = std::min(low, *w);
            high = std::max(high, *s);
        }
        const double top = std::max(high, wavedata::spectrumFloor);
        // Strongest -20 and weakest -200 give -141 to -10; with the weakest at -60 the axis starts
        // at -61 instead.
        yAxis->setRange(std::max(low, top - levelDepth) - 1.0, top + levelHeadroom);
    } else {
        yAxis->setRange(-100.0, 0.0);
    }
    showFrequencies(shown);

    m_peak->setVisible(m_spectrum.hasPeak);
    m_peakLabel->setVisible(m_spectrum.hasPeak);
    if (m_spectrum.hasPeak) {
        m_peak->position->setCoords(m_spectrum.peakFrequency / m_frequencyDivisor,
                                    m_spectrum.peakLevel);
        m_peakLabel->setText(peakText());
    }
    showSecondPoints();
    // Bin numbers of the former spectrum mean nothing now. No crossHairMoved is sent:
    // SpectrumController writes the readout itself after handing over a spectrum.
    m_crossHairBin = -1;
    m_crossHair->setVisible(false);
    replot();
}

// Hertz and cycles per sample cannot share one axis. A second spectrum in the other unit is kept
// but not drawn, and appears once the first has the same unit.
bool SpectrumView::secondDrawn() const
{
    return m_hasSecond && m_secondHertz == m_hertz;
}

// The second's own bin width, but the first's divisor, so that equal frequencies meet on the axis:
// bin 2 at a width of 50 lies where bin 5 at a width of 20 does.
double SpectrumView::secondFrequency(std::size_t bin) const
{
    return static_cast<double>(bin) * m_second.binWidth / m_frequencyDivisor;
}

void SpectrumView::setSecondSpectrum(wavedata::Spectrum spectrum, bool hertz, const QColor& colour,
                                     const QString& name)
{
    m_second = std::move(spectrum);
    m_hasSecond = true;
    m_secondHertz = hertz;
    m_secondName = name;
    m_secondPlot->setPen(QPen(colour));
    m_secondPlot->setName(name);
    m_secondPeak->setPen(QPen(colour, 1.5));
    m_secondPeakLabel->setColor(colour);
    // Redraws the first spectrum too, because the second can widen both axes.
    showPoints();
}

void SpectrumView::clearSecondSpectrum()
{
    // Without a second there is nothing to redraw, and the cross hair stays where it is.
    if (!m_hasSecond)
        return;
    m_second = wavedata::Spectrum{};
    m_hasSecond = false;
    m_secondName.clear();
    showPoints();
}

// Called by showPoints(), which replots afterwards. When the second is not to be drawn, its bin
// count is taken as zero, so the curve is emptied as well as hidden.
void SpectrumView::showSecondPoints()
{
    const bool drawn = secondDrawn();
    const std::size_t bins = drawn ? m_second.levels.size() : 0;
    const std::size_t first = std::min(firstBin(), bins);
    m_secondPoints.resize(bins - first);
    for (std::size_t k = first; k < bins; ++k)
        m_secondPoints.set(k - first, {secondFrequency(k), m_second.levels[k]});
    m_secondPlot->setRecord(wavedata::Record::Build(m_secondPoints));
    m_secondPlot->setVisible(drawn);
    const bool peak = drawn && m_second.hasPeak;
    m_secondPeak->setVisible(peak);
    m_secondPeakLabel->setVisible(peak);
    if (peak) {
        m_secondPeak->position->setCoords(m_second.peakFrequency / m_frequencyDivisor,
                                          m_second.peakLevel);
        m_secondPeakLabel->setText(secondPeakText());
    }
}

QString SpectrumView::secondPeakText() const
{
    if (!secondDrawn() || !m_second.hasPeak)
        return QString();
    // All values go into one arg() call, which replaces in a single pass: a trace name that itself
    // contains "%2" stays as it is.
    return QStringLiteral("%1 – %2: %3 %4, %5 dBV")
        .arg(m_secondName, QString::fromUtf8(texts::rspeak),
             number(m_second.peakFrequency / m_frequencyDivisor, 3), m_frequencyUnit,
             number(m_second.peakLevel, 2));
}

// `bin` counts from 0 Hz as the levels do, not from the first drawn point. A bin outside the
// spectrum gives an empty text.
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

// Mouse moves within one bin return at once, so listeners hear only of changes. -1 hides the cross
// hair and is sent as well, which lets the readout fall back to the peak.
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
    // The base class goes first: a drag may move the axis here, and the pixel conversions below
    // must use the new range.
    QCustomPlot::mouseMoveEvent(event);
    const QPointF pos = event->position();
    int bin = -1;
    if (axisRect()->rect().contains(pos.toPoint()) && !m_points.empty()) {
        // Nearest in frequency; on a logarithmic axis a neighbour may lie nearer in pixels.
        const int found = m_plot->nearestIndex(xAxis->pixelToCoord(pos.x()));
        int nearest = -1;
        double distance = std::numeric_limits<double>::infinity();
        // On a logarithmic axis with points at 1 and 2, a pointer at 1.45 is nearer to 1 in
        // frequency but nearer to 2 in pixels, and 2 is taken.
        for (const int candidate : {found, found - 1, found + 1}) {
            // A negative `found` rules out all three candidates; otherwise `found + 1` would pass
            // as point 0.
            if (found < 0 || candidate < 0 || candidate >= static_cast<int>(m_points.size()))
                continue;
            const double away = std::abs(
                xAxis->coordToPixel(m_points[static_cast<std::size_t>(candidate)].x) - pos.x());
            if (away < distance) {
                nearest = candidate;
                distance = away;
            }
        }
        // Only the horizontal distance counts, so the pointer need not be near the curve. Points
        // start at firstBin(), which is added to turn the point's index into a bin number.
        if (nearest >= 0 && distance <= grabRadiusPixels)
            bin = nearest + static_cast<int>(firstBin());
    }
    showCrossHair(bin);
}

void SpectrumView::leaveEvent(QEvent* event)
{
    QCustomPlot::leaveEvent(event);
    // No more moves arrive once the pointer is outside, so the cross hair would otherwise stay at
    // its last bin.
    showCrossHair(-1);
}

bool SpectrumView::exportPicture(const wavedata::DisplayState& state,
                                 wavedata::SpectrumWindow window, const QString& fileName,
                                 QSize size, PictureFormat format, QString* reason)
{
    // A view of its own, so the picture shows the whole trace whatever the user has zoomed to, and
    // has no second spectrum or cross hair. The transform runs within this call, which returns
    // only when the picture is written or has failed.
    SpectrumView view;
    view.resize(size);
    view.setSpectrum(wavedata::TraceSpectrum(state, 0, state.trace.size(), window),
                     wavedata::SiScaleOf(state).timeIsSeconds);
    return writePlotPicture(view, fileName, size, format, reason);
}
