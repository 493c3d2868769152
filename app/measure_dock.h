// SPDX-License-Identifier: GPL-3.0-or-later
// The panel `dockMeasure` "Messwerte": the measurements of the visible range, of the whole
// record and of the samples between the two cursors side by side, and the cursor pair below
// them; while a second trace is shown, a block of its visible range and whole record beside
// them, each block headed by its file and tinted in its trace's colour, and the delays from the
// first's edges to the second's below. It only shows what it
// is given; the window decides when values are computed.
#pragma once

#include <QDockWidget>
#include <QString>

#include "wavedata/measure.h"
#include "wavedata/trace_pair.h"
#include "wavedata/units.h"

class QAction;
class QColor;
class QTableWidget;

class MeasureDock : public QDockWidget
{
    Q_OBJECT

public:
    enum Column
    {
        ViewColumn = 0,
        TotalColumn = 1,
        CursorColumn = 2,
        SecondViewColumn = 3,
        SecondTotalColumn = 4
    };
    enum CursorRow
    {
        DeltaTRow = 0,
        InverseDeltaTRow = 1,
        DeltaURow = 2,
        /// The value at the crosshair; a row only with a second trace, which has no box.
        VoltageRow = 3
    };
    enum CursorTrace
    {
        FirstCursorColumn = 0,
        SecondCursorColumn = 1
    };

    explicit MeasureDock(QWidget* parent = nullptr);

    /// `values` into one column, in the axes' units; empty values show as "—".
    void showValues(Column column, const wavedata::Measurements& values,
                    wavedata::UnitCode timeUnit, wavedata::UnitCode voltUnit);
    /// Every row of `column` to "—": there is no such range.
    void clearColumn(Column column);
    /// Only the rows that MeasureTiming fills (state levels and the crossing-based ones).
    void showTiming(Column column, const wavedata::Measurements& values,
                    wavedata::UnitCode timeUnit, wavedata::UnitCode voltUnit);
    void showCursor(CursorRow row, const QString& value,
                    CursorTrace column = FirstCursorColumn);

    /// The second trace's block beside the first's: the headers name each block's file and
    /// wear its colour. Shown again, it only renames and recolours.
    void showSecondBlock(const QString& firstName, const QColor& firstColour,
                         const QString& secondName, const QColor& secondColour);
    /// Back to the one trace's columns, exactly as before.
    void hideSecondBlock();
    bool secondBlockShown() const;

    /// The delays from the first trace's edges to the second's, in `timeUnit` (a unit of
    /// time): a table of its own below the values, shown while there are some.
    void showDelays(const wavedata::EdgeDelays& delays, wavedata::UnitCode timeUnit);
    void hideDelays();

    /// The widest the panel may insist on (the room the screen leaves beside the chart);
    /// values it has no room for are scrolled to.
    void setWidthLimit(int pixels);

    /// Every table with its headings, one row a line, cells separated by tabs.
    QString tableText() const;
    /// The selected cells as tab-separated text, rows by lines.
    QString selectedText() const;

    QTableWidget* valuesTable() const { return m_values; }
    QTableWidget* cursorTable() const { return m_cursor; }
    QTableWidget* delayTable() const { return m_delay; }

    /// Hz, kHz or MHz with four significant digits; per time unit when it is no time.
    static QString frequencyText(double perTimeUnit, wavedata::UnitCode timeUnit);
    /// A value with two decimals and its unit, as the axes have it.
    static QString valueText(double value, wavedata::UnitCode unit);

signals:
    /// The user closed the panel with its own button.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showMenu(QTableWidget* table, const QPoint& pos);
    void setCell(QTableWidget* table, int row, int column, const QString& text);
    /// The core's measured values of `column` that are (`timing`) or are not timing values.
    void showFields(Column column, const wavedata::Measurements& values,
                    wavedata::UnitCode timeUnit, wavedata::UnitCode voltUnit, bool timing);
    /// The row of samples that are no finite number, which only such a record shows.
    void showNonFiniteRow();
    /// Every column as wide as the widest value of any, so that no cell is ever elided.
    void fitColumns();
    /// fitColumns() once the events of this update have run.
    void requestFit();
    /// fitColumns() from the narrowest width again, after the columns changed.
    void refitColumns();
    void keepOneTraceWidth();

    QWidget* m_scroll = nullptr;
    int m_widthLimit = QWIDGETSIZE_MAX;
    QWidget* m_content = nullptr;
    int m_captionsWidth = 0;
    int m_columnWidth = 0;
    int m_baseColumnWidth = 0;
    bool m_widthsStale = false;
    bool m_fitRequested = false;
    bool m_firstNonFinite = false;
    bool m_secondNonFinite = false;
    QTableWidget* m_values = nullptr;
    QTableWidget* m_cursor = nullptr;
    QTableWidget* m_delay = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_copyAll = nullptr;
};
