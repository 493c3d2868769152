// SPDX-License-Identifier: GPL-3.0-or-later
// The line series `Wave`: draws the display state's trace where it lies, from point to point
// in list order. With x ascending, a redraw costs in proportion to the plot's width: each
// pixel column is drawn as the min/max of its samples, taken from a pyramid built once per
// trace, joined to its neighbours by the real segments between them. With x in any other
// order the list-order polyline is reduced, once per trace, zoom and size, to the pixels it
// covers, and a redraw puts that picture up. An SVG or PDF picture gets the same pixels as
// filled rectangles on its own plot, never an image.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include <qcustomplot.h>

#include "wavedata/display_state.h"
#include "wavedata/record.h"

/// Where x do not ascend: per group of the pyramid's finest level, min and max of x, both NaN
/// for a group holding a value that can't be drawn; empty where x ascend or the trace is too
/// short for groups.
std::vector<wavedata::MinMaxPyramid::Span> xGroupsOf(wavedata::TraceView points,
                                                     bool ascending);

class WavePlottable : public QCPAbstractPlottable
{
    Q_OBJECT

public:
    WavePlottable(QCPAxis* keyAxis, QCPAxis* valueAxis);

    /// The record to draw (never null), or the same again after its picture may have gone.
    void setRecord(std::shared_ptr<const wavedata::Record> record);
    const wavedata::Record& record() const { return *m_record; }
    const wavedata::MinMaxPyramid& pyramid() const { return m_record->pyramid(); }

    /// Index of the sample nearest to `key` by x alone (the first of equals), -1 when none.
    int nearestIndex(double key) const;

    /// Off: every point goes to the painter, the picture the pyramid has to match.
    void setPyramidEnabled(bool enabled) { m_pyramidEnabled = enabled; }
    bool pyramidEnabled() const { return m_pyramidEnabled; }

    double selectTest(const QPointF& pos, bool onlySelectable,
                      QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange,
                         QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    wavedata::TraceView points() const { return m_record->points(); }
    QPointF pixelOf(const wavedata::TracePoint& p) const;
    double pixelColumnOf(double key) const;
    /// Where the screen's clip lets the trace show.
    QRectF clipArea() const;

    void drawPoints(QCPPainter* painter, std::size_t first, std::size_t last) const;
    void drawColumns(QCPPainter* painter, std::size_t first, std::size_t last);
    /// The list-order picture of a trace whose x do not ascend.
    void drawReduced(QCPPainter* painter);

    /// What the reduced picture was made for.
    struct ReducedKey
    {
        const wavedata::Record* data = nullptr;
        std::size_t size = 0;
        QCPRange keyRange;
        QCPRange valueRange;
        QRect plot;
        QRgb colour = 0;
        bool operator==(const ReducedKey& other) const
        {
            return data == other.data && size == other.size && keyRange == other.keyRange &&
                   valueRange == other.valueRange && plot == other.plot && colour == other.colour;
        }
    };

    std::shared_ptr<const wavedata::Record> m_record;
    // With the y groups, a group that stays in one pixel column need not be read point by
    // point (xGroupsOf).
    std::vector<wavedata::MinMaxPyramid::Span> m_xGroups;
    bool m_pyramidEnabled = true;
    QImage m_strokeImage; // kept between frames
    QImage m_reduced;     // the picture of a trace whose x do not ascend
    ReducedKey m_reducedKey;
};
