// SPDX-License-Identifier: GPL-3.0-or-later
// The chart `Chart`: draws the display state's trace through the plottable `Wave`, the
// horizontal line `lnVertPos` and the red reference line `lnHorPos`, and owns the chart
// tools (wheel zoom of the time axis, horizontal drag pan, Shift + left button crosshair).
// It reads the display state; the window's handlers change it.
#pragma once

#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>
#include <cstddef>
#include <memory>
#include <qcustomplot.h>
#include <utility>

#include "file_output.h"
#include "wavedata/display_state.h"
#include "wavedata/record.h"

class WavePlottable;

/// A second waveform drawn on the same time axis as the display state's trace.
struct SecondCurve
{
    /// Its points stay where the caller keeps them while the chart shows them.
    std::shared_ptr<const wavedata::Record> record;
    wavedata::Rgb colour;
    /// Its units as its own display state names them.
    wavedata::UnitCode timeUnit = wavedata::unitSamples;
    wavedata::UnitCode voltUnit = wavedata::unitUnknown;
    /// The title of its own voltage axis, when it gets one.
    QString voltTitle;
    /// The legend's entries: its file and the first trace's.
    QString name;
    QString firstName;
};

/// The curve of a second trace read into `state`, indexed by `record`; `name` as the legend
/// shows it, `firstName` the first's.
SecondCurve secondCurveOf(const wavedata::DisplayState& state,
                          std::shared_ptr<const wavedata::Record> record, const QString& name,
                          const QString& firstName);

/// Colour of a second curve of the same colour as the first.
inline constexpr wavedata::Rgb sameChannelColour{0, 128, 0};

/// The axis titles and tick labels of a picture: as on the screen, or none for a thumbnail.
enum class ChartText
{
    Shown,
    None,
};

class WaveChart : public QCustomPlot
{
    Q_OBJECT

public:
    explicit WaveChart(wavedata::DisplayState& state, QWidget* parent = nullptr);
    ~WaveChart() override;

    /// Takes the axis titles, series colour and line positions from the display state
    /// and redraws (unless redrawing is held). While not zoomed, the axes follow the full
    /// extent, so a reference line beyond the samples widens the time axis.
    void syncFromState();
    /// The trace was replaced by the one `record` indexes: draws that and forgets the
    /// crosshair.
    void setRecord(std::shared_ptr<const wavedata::Record> record);
    /// The same for a record of the display state's trace, built here (pictures, tests).
    void traceChanged();
    /// What the chart draws; its points are the display state's trace.
    const std::shared_ptr<const wavedata::Record>& record() const { return m_record; }
    /// Both axes to the trace and both lines (takes the display state first).
    void zoomFullExtent();
    void holdRedraw();
    void resumeRedraw();

    /// Index of the sample under the crosshair, -1 when none is shown.
    int crossHairIndex() const;

    /// The time axis was zoomed or panned since the last zoomFullExtent().
    bool isZoomed() const { return m_zoomed; }
    /// The full extent: all samples and the reference line on x, the horizontal line on y.
    QCPRange fullTimeExtent() const;
    QCPRange fullVoltExtent() const;

    WavePlottable* wave() const { return m_wave; }

    /// Draws `curve` as well, on the same time axis (converted into the first trace's time
    /// unit), with a legend naming both; replaces a second curve shown before.
    void showSecond(SecondCurve curve);
    /// Back to the one trace; the chart no longer reads the second's points.
    void hideSecond();
    WavePlottable* secondWave() const { return m_second; }
    /// The legend's entry of the first trace, while a second is shown.
    void setFirstName(const QString& name);
    /// The second curve's x times this gives the first's time unit; 1 where either has none.
    double secondTimeScale() const { return m_secondTimeScale; }
    /// The second curve is drawn against the right axis.
    bool secondHasOwnAxis() const;
    /// Indices [first, last) of the samples in the time axis' range when their times ascend,
    /// else all of them.
    std::pair<std::size_t, std::size_t> visibleSamples() const;
    /// The same for the second curve's record, in its own time unit; all of it while none
    /// is shown.
    std::pair<std::size_t, std::size_t> secondVisibleSamples() const;

    /// The chart as shown, at its current size and zoom, in the screen's device pixels.
    /// False when the file can't be written; `reason` then gets the system's reason. A
    /// failure leaves no file behind.
    bool savePngFile(const QString& fileName, QString* reason = nullptr);

    /// A chart of `state` at `size`, zoomed to the full extent, written without a window;
    /// SVG and PDF keep the lines and texts as such. `record`: the trace's, when the caller
    /// has it already.
    static bool exportPng(wavedata::DisplayState& state, const QString& fileName, QSize size,
                          QString* reason = nullptr, PictureFormat format = PictureFormat::Png,
                          ChartText text = ChartText::Shown,
                          std::shared_ptr<const wavedata::Record> record = nullptr,
                          const SecondCurve* second = nullptr);

signals:
    /// The crosshair points at sample `index` (after a move, and on every redraw while shown).
    void crossHairMoved(int index);
    /// The left button was released with Shift held; `index` is -1 when no sample was in reach.
    void crossHairReleased(int index);
    /// A button release that no chart tool took; `buttons` includes the released button.
    void chartMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                      Qt::MouseButtons buttons, QPoint pos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    enum class Tool
    {
        None,
        Pan,
        CrossHair
    };

    void applyState();
    /// The second curve's colour, time scale and voltage axis, after either trace changed.
    void placeSecond();
    QCPRange secondTimeExtent() const;
    static void placeVerticalLine(QCPItemStraightLine* line, double x);
    void setAxesToFullExtent();
    void limitTimeRange(const QCPRange& range);
    void crossHairSearch(QPointF pos);
    void emitCrossHairOnRedraw();
    /// The chart drawn at `size` (device-independent pixels) times `pixelRatio`.
    QImage picture(QSize size, double pixelRatio);
    bool writePng(const QString& fileName, QSize size, double pixelRatio, QString* reason);

    wavedata::DisplayState& m_state;
    std::shared_ptr<const wavedata::Record> m_record;
    WavePlottable* m_wave = nullptr;
    WavePlottable* m_second = nullptr; // on the hidden top axis, which follows the bottom one
    SecondCurve m_secondCurve;
    double m_secondTimeScale = 1.0;
    QCPItemStraightLine* m_lnVertPos = nullptr;
    QCPItemStraightLine* m_lnHorPos = nullptr;
    QCPItemStraightLine* m_crossHair = nullptr;
    double m_horizontalLine = 0.0;
    double m_referenceLine = 0.0;
    double m_panLimit = 0.0; // the right edge the current drag pan may reach
    int m_crossHairIndex = -1;
    int m_pressIndex = -1; // sample found during the current crosshair press
    Tool m_tool = Tool::None;
    int m_holdDepth = 0;
    bool m_zoomed = false;
};
