// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum plot `SpectrumChart`: levels in dBV over frequency, drawn by the trace's own
// plottable (min/max columns), the strongest peak marked, and a crosshair under the
// pointer whose frequency and level it reports. The wheel zooms the frequency axis and a
// drag pans it, within the spectrum; a double click shows all of it again. The zoom holds,
// in hertz, while the spectrum follows the chart. The frequency axis is linear or
// logarithmic; the logarithmic one leaves out the 0 Hz bin, which has no place on it.
// A second trace's spectrum may be drawn over it in that trace's colour, its peak marked too.
#pragma once

#include <QSize>
#include <QString>
#include <optional>
#include <qcustomplot.h>

#include "file_output.h"
#include "wavedata/display_state.h"
#include "wavedata/spectrum.h"

class WavePlottable;

class SpectrumView : public QCustomPlot
{
    Q_OBJECT

public:
    explicit SpectrumView(QWidget* parent = nullptr);
    ~SpectrumView() override;

    /// Shows `spectrum`, with frequencies in Hz when `hertz` (the time axis had seconds),
    /// else per sample.
    void setSpectrum(wavedata::Spectrum spectrum, bool hertz);
    void clearSpectrum();
    /// All frequencies again, from now on: after a double click, and for a new trace.
    void resetZoom();
    const wavedata::Spectrum& spectrum() const { return m_spectrum; }

    /// A second spectrum over the first, in `colour`, named `name` in its peak's text; drawn
    /// only while its frequencies are of the first's kind (`hertz` alike).
    void setSecondSpectrum(wavedata::Spectrum spectrum, bool hertz, const QColor& colour,
                           const QString& name);
    /// Back to the one spectrum.
    void clearSecondSpectrum();
    bool hasSecondSpectrum() const { return m_hasSecond; }
    const wavedata::Spectrum& secondSpectrum() const { return m_second; }
    WavePlottable* secondPlot() const { return m_secondPlot; }
    /// "B.CSV – Maximum: …" for the second's peak, empty without one.
    QString secondPeakText() const;

    /// Shows all frequencies on the new scale.
    void setLogFrequency(bool logarithmic);
    bool logFrequency() const { return m_logFrequency; }

    /// Bin under the crosshair, -1 when none is shown.
    int crossHairBin() const { return m_crossHairBin; }
    /// The readout of bin `bin`: "f = 1.000 kHz   L = -3.01 dBV".
    QString readoutFor(int bin) const;
    /// The peak's text, empty without a peak.
    QString peakText() const;

    /// The spectrum of all of `state`'s trace at `size`, written without a window.
    static bool exportPicture(const wavedata::DisplayState& state, wavedata::SpectrumWindow window,
                              const QString& fileName, QSize size, PictureFormat format,
                              QString* reason = nullptr);

signals:
    /// The crosshair moved to `bin` (-1: it left the plot).
    void crossHairMoved(int bin);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void showCrossHair(int bin);
    double displayFrequency(std::size_t bin) const;
    std::size_t firstBin() const { return m_logFrequency ? 1 : 0; }
    /// All of the spectrum on the current scale, in the axis' unit.
    QCPRange allFrequencies() const;
    /// `range` moved or cut into the spectrum; `whole` says whether that is all of it.
    QCPRange withinSpectrum(const QCPRange& range, bool& whole) const;
    /// Fills the plot from the spectrum on the current scale.
    void showPoints();
    void frequencyRangeChanged(const QCPRange& range);
    void showFrequencies(const QCPRange& range);
    /// The second spectrum is drawn on this axis: shown, and of the first's kind.
    bool secondDrawn() const;
    double secondFrequency(std::size_t bin) const;
    void showSecondPoints();

    wavedata::Spectrum m_spectrum;
    wavedata::Trace m_points; // (frequency in the axis' unit, level) per bin from firstBin()
    double m_frequencyDivisor = 1.0;
    QString m_frequencyUnit;
    WavePlottable* m_plot = nullptr;
    QCPItemTracer* m_peak = nullptr;
    QCPItemText* m_peakLabel = nullptr;
    QCPItemStraightLine* m_crossHair = nullptr;
    int m_crossHairBin = -1;
    bool m_hertz = true;
    wavedata::Spectrum m_second;
    bool m_hasSecond = false;
    bool m_secondHertz = true;
    QString m_secondName;
    wavedata::Trace m_secondPoints;
    WavePlottable* m_secondPlot = nullptr;
    QCPItemTracer* m_secondPeak = nullptr;
    QCPItemText* m_secondPeakLabel = nullptr;
    /// The user's frequency zoom in Hz (or per sample); none while all is shown.
    std::optional<QCPRange> m_zoom;
    bool m_settingRange = false;
    bool m_logFrequency = false;
    QSharedPointer<QCPAxisTicker> m_linearTicker;
    QSharedPointer<QCPAxisTicker> m_decadeTicker;
};
