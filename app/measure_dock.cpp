// SPDX-License-Identifier: GPL-3.0-or-later
#include "measure_dock.h"

#include "wavedata/sample_export.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "texts.h"

namespace {

QString text(const char* resource)
{
    return QString::fromUtf8(resource);
}

// The core's measured values first, in the core's order, then the period statistics and the
// count of samples.
constexpr int fieldRows = int(std::size(wavedata::measuredFields));
// Continues where the core's fields end, so a row below fieldRows is also the index into
// measuredFields. showFields() relies on that.
enum Row
{
    PeriodsRow = fieldRows,
    SamplesRow,
    RowCount
};
// Shown only while the whole record has such samples: an ordinary file's panel keeps its
// height, and the row's coming flags a record with values that are no numbers.
constexpr int nonFiniteRow = [] {
    // Finds the first field that is a count. Without one the result is -1, and the assertion below
    // stops the build before setRowHidden() could get a row that does not exist.
    for (int row = 0; row < fieldRows; ++row)
        if (wavedata::measuredFields[row].quantity == wavedata::Quantity::Count)
            return row;
    return -1;
}();
static_assert(nonFiniteRow >= 0);
// The titles are in the rows' order: one more value needs its title too.
static_assert(std::size(texts::capmeasurerows) == RowCount);

// Gives each cell an item from the start, since a QTableWidget returns null for a cell never set,
// and setCell(), cellsText() and fitHeight()'s callers work on filled tables.
QTableWidget* makeTable(QWidget* parent, const char* name, int rows, const QStringList& columns)
{
    auto* table = new QTableWidget(rows, int(columns.size()), parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setHorizontalHeaderLabels(columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Makes the table emit customContextMenuRequested, which the dock connects to showMenu().
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setWordWrap(false);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < int(columns.size()); ++c) {
            auto* item = new QTableWidgetItem(text(texts::rsundefined));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(r, c, item);
        }
    return table;
}

// Rows sized to their contents lay the whole table out again for every cell that changes,
// which a live view does many times a second. Held while cells are set, they are sized once,
// as they stand at the end.
class HeldRows
{
public:
    explicit HeldRows(std::initializer_list<QTableWidget*> tables)
    {
        for (QTableWidget* table : tables) {
            QHeaderView* rows = table->verticalHeader();
            // showValues() holds the rows and then calls showTiming(), which holds them again. The
            // inner guard finds them Fixed and records nothing, so its end does not release them
            // while the outer one still counts on them. Asking for section 0 needs a table with at
            // least one row.
            if (rows->sectionResizeMode(0) != QHeaderView::ResizeToContents)
                continue; // held by an outer one
            rows->setSectionResizeMode(QHeaderView::Fixed);
            m_held.push_back(rows);
        }
    }
    // A copy would release the rows at its own end, before the original is done.
    HeldRows(const HeldRows&) = delete;
    HeldRows& operator=(const HeldRows&) = delete;
    ~HeldRows()
    {
        for (QHeaderView* rows : m_held)
            rows->setSectionResizeMode(QHeaderView::ResizeToContents);
    }

private:
    std::vector<QHeaderView*> m_held;
};

// Tall enough for every row, so that the panel never scrolls.
void fitHeight(QTableWidget* table)
{
    // The height is fixed to the header, the frame and the rows not hidden, so it must be fitted
    // again whenever a row is hidden or shown or the headings change their number of lines.
    table->resizeRowsToContents();
    int height = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth();
    for (int r = 0; r < table->rowCount(); ++r)
        height += table->isRowHidden(r) ? 0 : table->rowHeight(r);
    table->setFixedHeight(height);
}

// The value at the crosshair is the cursor box's with one trace, so only a second adds it.
constexpr int oneTraceCursorRows = 3;

// The full list serves both forms of the cursor table, as setVerticalHeaderLabels() ignores labels
// beyond the row count.
QStringList cursorNames()
{
    QStringList names;
    for (const char* name : texts::capmeasurecursor)
        names << text(name);
    return names;
}

// Tab-separated lines, the row's caption first. Rows are taken whether hidden or not, so the row
// of non-finite samples is in the copied text even when the panel does not show it.
QString cellsText(const QTableWidget* table, bool headings)
{
    QString out;
    if (headings) {
        // The empty first field stands above the row captions. Two-line headings, as markColumn()
        // makes them, are joined by a space, or one heading would break the line in two.
        QStringList line{QString()};
        for (int c = 0; c < table->columnCount(); ++c)
            line << table->horizontalHeaderItem(c)->text().replace(QLatin1Char('\n'),
                                                                   QLatin1Char(' '));
        out += line.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList line{table->verticalHeaderItem(r)->text()};
        for (int c = 0; c < table->columnCount(); ++c)
            line << table->item(r, c)->text();
        out += line.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

// A missing value and one that is infinite or not a number both show as undefined, so `shown` is
// called with finite numbers alone.
QString orUndefined(const std::optional<double>& value, const auto& shown)
{
    return value && std::isfinite(*value) ? shown(*value) : text(texts::rsundefined);
}

QString percentText(double fraction)
{
    return QString::fromStdString(wavedata::WriteNumber(100 * fraction)) + QStringLiteral(" %");
}

// Asks for the room its values need, where a plain scroll area asks for a fixed guess.
class PanelScroll : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QWidget* content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        // The minimum size counts too, because fitColumns() states the width the columns need as
        // the content's minimum width. The scroll bar's width is added so that its coming does not
        // cover a column.
        const QSize wanted = content->sizeHint().expandedTo(content->minimumSize());
        return {wanted.width() + verticalScrollBar()->sizeHint().width(), wanted.height()};
    }
};

} // namespace

MeasureDock::MeasureDock(QWidget* parent) : QDockWidget(parent)
{
    setObjectName(QStringLiteral("dockMeasure"));
    setWindowTitle(text(texts::capmeasuredock));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("dockMeasureContent"));
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(4, 4, 4, 4);

    // The headings stand in the order of the columns that ViewColumn, TotalColumn and CursorColumn
    // address.
    m_values = makeTable(content, "tblMeasure", RowCount,
                         {text(texts::capmeasureview), text(texts::capmeasuretotal),
                          text(texts::capmeasurecursors)});
    QStringList names;
    for (const char* name : texts::capmeasurerows)
        names << text(name);
    m_values->setVerticalHeaderLabels(names);
    // Hidden until a whole record's values report such samples; see showNonFiniteRow().
    m_values->setRowHidden(nonFiniteRow, true);
    m_cursor = makeTable(content, "tblMeasureCursor", oneTraceCursorRows,
                         {text(texts::capmeasurevalue)});
    m_cursor->setVerticalHeaderLabels(cursorNames());
    QStringList delayColumns;
    for (const char* name : texts::capmeasuredelaycolumns)
        delayColumns << text(name);
    // Two rows, the rising edges' delays above the falling ones', in the order showDelays() writes
    // them.
    m_delay = makeTable(content, "tblMeasureDelay", 2, delayColumns);
    QStringList delayNames;
    for (const char* name : texts::capmeasuredelayrows)
        delayNames << text(name);
    m_delay->setVerticalHeaderLabels(delayNames);
    m_delay->setToolTip(text(texts::hntmeasuredelay));
    m_delay->hide();
    // The tables' captions equally wide, so that their values line up.
    const int captions = std::max({m_values->verticalHeader()->sizeHint().width(),
                                   m_cursor->verticalHeader()->sizeHint().width(),
                                   m_delay->verticalHeader()->sizeHint().width()});
    for (QTableWidget* table : {m_values, m_cursor, m_delay}) {
        table->verticalHeader()->setFixedWidth(captions);
        fitHeight(table);
        rows->addWidget(table);
    }
    rows->addStretch(1);
    // Where the screen has no room for every column (large fonts, a scaled desktop, both
    // traces' blocks), the panel scrolls rather than elide a value or push the window past
    // the screen's edge.
    auto* scroll = new PanelScroll(this);
    scroll->setObjectName(QStringLiteral("dockMeasureScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the dock's width but does not go below its minimum, from where on the
    // area scrolls.
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    setWidget(scroll);
    m_scroll = scroll;
    m_content = content;
    m_captionsWidth = captions;
    // At least as wide as the instrument's longest values ("-10000.00 mV").
    m_baseColumnWidth = m_values->fontMetrics().horizontalAdvance(QStringLiteral("-10000.00 mV")) +
                        4 * m_values->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
    // The width from which fitColumns() grows. The fit below still takes effect if no cell is
    // wider, because the header's minimum section size does not match it yet.
    m_columnWidth = m_baseColumnWidth;
    m_widthsStale = true;
    fitColumns();

    m_copy = new QAction(text(texts::capmeasurecopy), this);
    m_copy->setObjectName(QStringLiteral("actMeasureCopy"));
    m_copy->setShortcut(QKeySequence::Copy);
    // Limits the shortcut to a focus inside the dock, so that copying elsewhere in the window does
    // not reach this action.
    m_copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(m_copy);
    connect(m_copy, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(selectedText()); });
    m_copyAll = new QAction(text(texts::capmeasurecopyall), this);
    m_copyAll->setObjectName(QStringLiteral("actMeasureCopyAll"));
    connect(m_copyAll, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(tableText()); });
    for (QTableWidget* table : {m_values, m_cursor, m_delay})
        connect(table, &QWidget::customContextMenuRequested, this,
                [this, table](const QPoint& pos) { showMenu(table, pos); });
}

void MeasureDock::showMenu(QTableWidget* table, const QPoint& pos)
{
    // A right click on a cell outside the selection copies that cell.
    if (QTableWidgetItem* item = table->itemAt(pos); item && !item->isSelected()) {
        // Replaces the selection by the clicked cell; a click inside the selection keeps it, so
        // that several cells can be copied from the menu.
        table->clearSelection();
        item->setSelected(true);
    }
    // selectedText() gathers from all three tables, so a selection left in another one would be
    // copied along with this one's.
    for (QTableWidget* other : {m_values, m_cursor, m_delay})
        if (other != table)
            other->clearSelection();
    QMenu menu(this);
    // The dock owns both actions; the menu merely shows them, and they outlive it.
    menu.addAction(m_copy);
    menu.addAction(m_copyAll);
    menu.exec(table->viewport()->mapToGlobal(pos));
}

void MeasureDock::closeEvent(QCloseEvent* event)
{
    // The base class decides first, as the signal is sent for an accepted close alone.
    QDockWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void MeasureDock::setCell(QTableWidget* table, int row, int column, const QString& shown)
{
    QTableWidgetItem* item = table->item(row, column);
    // An unchanged text is not set again, which spares a repaint and leaves the column widths
    // valid. Live frames often repeat a value.
    if (item->text() != shown) {
        item->setText(shown);
        m_widthsStale = true;
    }
}

void MeasureDock::fitColumns()
{
    // Measuring the cells is the costly part, so it is left out unless setCell() changed a text or
    // refitColumns() asks for it.
    if (!m_widthsStale)
        return;
    m_widthsStale = false;
    // Only wider, never narrower: the chart beside it would otherwise change its width with
    // every zoom step.
    int widest = m_columnWidth;
    for (const QTableWidget* table : {m_values, m_cursor, m_delay}) {
        // QTableView makes sizeHintForColumn() protected, while it is public in QAbstractItemView;
        // through this pointer the table's own version still runs.
        const auto* view = static_cast<const QAbstractItemView*>(table);
        for (int c = 0; c < table->columnCount(); ++c)
            // A file's name in a header may be long: it elides, its tooltip has it whole.
            widest =
                std::max({widest, view->sizeHintForColumn(c),
                          secondBlockShown() ? 0 : table->horizontalHeader()->sectionSizeHint(c)});
    }
    // An equal width is not enough to stop here: refitColumns() sets the minimum section size to
    // 0, so that the width is applied again for a changed number of columns.
    if (widest == m_columnWidth && m_values->horizontalHeader()->minimumSectionSize() == widest)
        return;
    m_columnWidth = widest;
    const QMargins margins = m_content->layout()->contentsMargins();
    // What the content needs beside the value columns. With captions of 120, a frame of 1 and
    // margins of 4, that is 130 pixels, and three columns of 100 make a minimum width of 430.
    const int besides =
        m_captionsWidth + 2 * m_values->frameWidth() + margins.left() + margins.right();
    m_values->horizontalHeader()->setMinimumSectionSize(widest);
    // The smaller tables get the same minimum, so that no value in them is cut where their own
    // texts are the widest.
    m_cursor->horizontalHeader()->setMinimumSectionSize(widest);
    m_delay->horizontalHeader()->setMinimumSectionSize(widest);
    m_content->setMinimumWidth(besides + m_values->columnCount() * widest);
    keepOneTraceWidth();
}

void MeasureDock::requestFit()
{
    // Once the values of a whole update are in: measuring every cell after each of them
    // took a quarter of the window's time with live frames coming 30 times a second.
    if (std::exchange(m_fitRequested, true))
        return;
    // Runs when control is back in the event loop, after the cells of this update are set. With
    // the dock as its context it is dropped if the dock is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before fitting, so that a later change can ask for the next fit.
        m_fitRequested = false;
        fitColumns();
    });
}

// With one trace the scroll area asks for the content's width, up to the limit: 430 pixels with a
// limit of 400 gives 400, and the rest scrolls. With both blocks the minimum is 0.
void MeasureDock::keepOneTraceWidth()
{
    // One trace's columns fit beside the chart wherever the screen has room for them; only
    // both traces' blocks, or a screen too narrow, need the scroll bar.
    m_scroll->setMinimumWidth(
        secondBlockShown() ? 0 : std::clamp(m_content->minimumWidth(), 1, m_widthLimit));
}

void MeasureDock::setWidthLimit(int pixels)
{
    // At least 1, since std::clamp() in keepOneTraceWidth() requires an upper bound no lower than
    // its lower bound of 1.
    m_widthLimit = std::max(1, pixels);
    keepOneTraceWidth();
}

namespace {

// Past this, fixed notation writes hundreds of digits that no cell can show.
constexpr double largestFixed = 1e9;

QString exponentForm(double v)
{
    // Three decimals: 1500000000 is written as 1.500e+09.
    return QString::number(v, 'e', 3);
}

} // namespace

QString MeasureDock::valueText(double value, wavedata::UnitCode unit)
{
    // The size is judged without the sign, so large negative values change to the exponent form as
    // well.
    const QString number = std::abs(value) >= largestFixed
                               ? exponentForm(value)
                               : QString::fromStdString(wavedata::WriteNumber(value));
    const QString unitText = QString::fromStdString(wavedata::UnitText(unit));
    // A unit without a text adds no trailing space.
    return unitText.isEmpty() ? number : number + QLatin1Char(' ') + unitText;
}

// Turns a frequency per time unit into Hz, kHz or MHz where the unit has a known length in
// seconds. Samples and other units without one keep their own, as "per sample" or "1/unit".
QString MeasureDock::frequencyText(double perTimeUnit, wavedata::UnitCode timeUnit)
{
    const auto fourDigits = [](double v) {
        if (std::abs(v) >= largestFixed)
            return exponentForm(v);
        // The power of ten of the first digit sets the decimals: 47.123 has magnitude 1, so two
        // decimals and 47.12. Zero is taken apart, as its logarithm is infinite. From 10000 on no
        // decimals are left and the whole part is written out.
        const int magnitude = v == 0.0 ? 0 : int(std::floor(std::log10(std::abs(v))));
        const QString shown = QString::number(v, 'f', std::clamp(3 - magnitude, 0, 12));
        // 0.99996 rounds up to the next decade, which needs one decimal less.
        if (magnitude < 3 && std::abs(shown.toDouble()) >= std::pow(10.0, magnitude + 1))
            return QString::number(v, 'f', std::clamp(2 - magnitude, 0, 12));
        return shown;
    };
    const std::optional<double> perSecond = wavedata::UnitsPerSiUnit(timeUnit);
    // Tested before the missing length in seconds, so that samples get their worded unit rather
    // than the "1/" form.
    if (timeUnit == wavedata::unitSamples)
        return fourDigits(perTimeUnit) + QLatin1Char(' ') + text(texts::capmeasurepersample);
    if (!perSecond)
        return fourDigits(perTimeUnit) + QStringLiteral(" 1/") +
               QString::fromStdString(wavedata::UnitText(timeUnit));
    double hertz = perTimeUnit * *perSecond;
    // The multiplication can overflow although the argument was finite.
    if (!std::isfinite(hertz))
        return text(texts::rsundefined);
    // Rounded first, so that 999.96 Hz shows as 1.000 kHz rather than 1000 Hz.
    const auto rounded = [&](double v) { return fourDigits(v).toDouble(); };
    if (std::abs(rounded(hertz)) >= 1e6)
        return fourDigits(hertz / 1e6) + QStringLiteral(" MHz");
    // With 999.96, fourDigits() first gives 1000.0, then 1000 with one decimal less. That passes
    // this test, and 0.99996 is then written as 1.000 kHz.
    if (std::abs(rounded(hertz)) >= 1e3)
        return fourDigits(hertz / 1e3) + QStringLiteral(" kHz");
    return fourDigits(hertz) + QStringLiteral(" Hz");
}

void MeasureDock::showValues(Column column, const wavedata::Measurements& m,
                             wavedata::UnitCode timeUnit, wavedata::UnitCode voltUnit)
{
    // One hold around the whole update; the one in showTiming() nests in it.
    const HeldRows held{m_values};
    showFields(column, m, timeUnit, voltUnit, false);
    // Whether the row of non-finite samples shows depends on the whole records alone, so that it
    // does not come and go with zooming.
    if (column == TotalColumn || column == SecondTotalColumn) {
        (column == TotalColumn ? m_firstNonFinite : m_secondNonFinite) =
            m.nonFinite && *m.nonFinite > 0.0;
        showNonFiniteRow();
    }
    setCell(m_values, SamplesRow, column, QString::number(m.samples));
    // Measurements that have no crossing-based values yet write undefined there, so that old
    // timing does not stand beside new levels until the pause.
    showTiming(column, m, timeUnit, voltUnit);
}

// Writes the half of the fields whose `timing` flag matches and leaves the others' cells alone.
// showValues() asks for the levels, showTiming() for the crossing-based values.
void MeasureDock::showFields(Column column, const wavedata::Measurements& m,
                             wavedata::UnitCode timeUnit, wavedata::UnitCode voltUnit, bool timing)
{
    const auto shown = [&](wavedata::Quantity quantity, double v) {
        switch (quantity) {
        case wavedata::Quantity::Voltage:
            return valueText(v, voltUnit);
        case wavedata::Quantity::Time:
            return valueText(v, timeUnit);
        case wavedata::Quantity::Frequency:
            return frequencyText(v, timeUnit);
        case wavedata::Quantity::Count:
            return QString::number(v, 'f', 0);
        case wavedata::Quantity::Fraction:
            // A fraction leaves the switch for the percent form below, as would a quantity outside
            // the enumerators.
            break;
        }
        return percentText(v);
    };
    for (int row = 0; row < fieldRows; ++row) {
        // The field's `value` is a pointer to a member of Measurements, which lets one loop read
        // all fields.
        const wavedata::MeasuredField& field = wavedata::measuredFields[row];
        if (field.timing == timing)
            setCell(m_values, row, column, orUndefined(m.*field.value, [&](double v) {
                        return shown(field.quantity, v);
                    }));
    }
}

void MeasureDock::clearColumn(Column column)
{
    const HeldRows held{m_values};
    for (int row = 0; row < RowCount; ++row)
        setCell(m_values, row, column, text(texts::rsundefined));
    // The tooltip holds the extremes of the periods and would otherwise outlast the values it
    // belongs to.
    m_values->item(PeriodsRow, column)->setToolTip(QString());
    // A cleared whole record no longer counts as having non-finite samples, so its flag must not
    // keep the row open.
    if (column == TotalColumn || column == SecondTotalColumn) {
        (column == TotalColumn ? m_firstNonFinite : m_secondNonFinite) = false;
        showNonFiniteRow();
    }
    requestFit();
}

void MeasureDock::showNonFiniteRow()
{
    const bool shown = m_firstNonFinite || (secondBlockShown() && m_secondNonFinite);
    // Hidden and wanted hidden, or shown and wanted shown: nothing changes, and the height need
    // not be fitted again. The two flags are opposites, so being unequal means agreement.
    if (m_values->isRowHidden(nonFiniteRow) != shown)
        return;
    m_values->setRowHidden(nonFiniteRow, !shown);
    fitHeight(m_values);
}

void MeasureDock::showTiming(Column column, const wavedata::Measurements& m,
                             wavedata::UnitCode timeUnit, wavedata::UnitCode voltUnit)
{
    const HeldRows held{m_values};
    const auto times = [timeUnit](double v) { return valueText(v, timeUnit); };
    showFields(column, m, timeUnit, voltUnit, true);

    // The count, then the jitter; the extremes on demand.
    const wavedata::Measurements::PeriodStatistics& periods = m.periods;
    QString count = text(texts::rsundefined);
    QString extremes;
    // Without a complete period the cell is undefined and the tooltip empty. With some, the
    // deviation can still be undefined beside the count, as it is checked on its own.
    if (periods.count > 0) {
        count = QString::number(periods.count) + QStringLiteral(", ") +
                text(texts::capmeasuresigma) + QLatin1Char(' ') +
                orUndefined(periods.stdDev, times);
        extremes =
            text(texts::hntmeasureperiods)
                .arg(orUndefined(periods.minimum, times), orUndefined(periods.maximum, times));
    }
    setCell(m_values, PeriodsRow, column, count);
    QTableWidgetItem* item = m_values->item(PeriodsRow, column);
    if (item->toolTip() != extremes)
        item->setToolTip(extremes);
    requestFit();
}

void MeasureDock::showCursor(CursorRow row, const QString& value, CursorTrace column)
{
    // The controller sends the crosshair's voltage also with one trace, when the table has no row
    // for it; such a call is dropped here, before setCell() would dereference a missing item.
    if (row >= m_cursor->rowCount() || column >= m_cursor->columnCount())
        return;
    const HeldRows held{m_cursor};
    setCell(m_cursor, row, column, value.isEmpty() ? text(texts::rsundefined) : value);
    requestFit();
}

namespace {

constexpr int firstBlockColumns = 3;
constexpr int bothBlocksColumns = 5;
// Light enough that black values stay easy to read.
constexpr int tintAlpha = 36;

// Gives a column a heading of two lines, what it shows and whose it is, and tints its cells. The
// cells need their items already, as they are dereferenced.
void markColumn(QTableWidget* table, int column, const QString& heading, const QString& name,
                const QColor& colour)
{
    auto* header = new QTableWidgetItem(heading + QLatin1Char('\n') + name);
    header->setForeground(colour);
    header->setToolTip(name);
    QFont bold = table->horizontalHeader()->font();
    bold.setBold(true);
    header->setFont(bold);
    // The table takes the header item over and deletes the one it replaces, so the function can
    // run again for a new name or colour.
    table->setHorizontalHeaderItem(column, header);
    QColor tint = colour;
    tint.setAlpha(tintAlpha);
    for (int r = 0; r < table->rowCount(); ++r)
        table->item(r, column)->setBackground(tint);
}

} // namespace

bool MeasureDock::secondBlockShown() const
{
    // The column count is the one record of this state; showSecondBlock() and hideSecondBlock()
    // switch it by setting the count.
    return m_values->columnCount() == bothBlocksColumns;
}

void MeasureDock::showSecondBlock(const QString& firstName, const QColor& firstColour,
                                  const QString& secondName, const QColor& secondColour)
{
    // Columns and items are made when the block first comes. A later call, for another file or
    // colour, passes over this and renews the headings and tints, keeping the values.
    if (!secondBlockShown()) {
        m_values->setColumnCount(bothBlocksColumns);
        // setColumnCount() adds columns without items; setCell() and markColumn() need one in each
        // cell.
        for (int r = 0; r < m_values->rowCount(); ++r)
            for (int c = firstBlockColumns; c < bothBlocksColumns; ++c) {
                auto* item = new QTableWidgetItem(text(texts::rsundefined));
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                m_values->setItem(r, c, item);
            }
        m_cursor->setRowCount(oneTraceCursorRows + 1);
        m_cursor->setColumnCount(2);
        m_cursor->setVerticalHeaderLabels(cursorNames());
        // Fills the new row and the new column and keeps the items that hold the first trace's
        // values.
        for (int r = 0; r < m_cursor->rowCount(); ++r)
            for (int c = 0; c < m_cursor->columnCount(); ++c)
                if (!m_cursor->item(r, c)) {
                    auto* item = new QTableWidgetItem(text(texts::rsundefined));
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                    m_cursor->setItem(r, c, item);
                }
        fitHeight(m_cursor);
        m_secondNonFinite = false;
    }
    const QString view = text(texts::capmeasureview);
    const QString total = text(texts::capmeasuretotal);
    markColumn(m_values, ViewColumn, view, firstName, firstColour);
    markColumn(m_values, TotalColumn, total, firstName, firstColour);
    markColumn(m_values, CursorColumn, text(texts::capmeasurecursors), firstName, firstColour);
    markColumn(m_values, SecondViewColumn, view, secondName, secondColour);
    markColumn(m_values, SecondTotalColumn, total, secondName, secondColour);
    const QString value = text(texts::capmeasurevalue);
    markColumn(m_cursor, FirstCursorColumn, value, firstName, firstColour);
    markColumn(m_cursor, SecondCursorColumn, value, secondName, secondColour);
    // The headings now have two lines, so the fixed height must grow by the second.
    fitHeight(m_values);
    refitColumns();
}

void MeasureDock::hideSecondBlock()
{
    if (!secondBlockShown())
        return;
    // Removes the second's columns with their items, and from here on secondBlockShown() is false
    // for the calls below.
    m_values->setColumnCount(firstBlockColumns);
    m_values->setHorizontalHeaderLabels({text(texts::capmeasureview), text(texts::capmeasuretotal),
                                         text(texts::capmeasurecursors)});
    // An invalid variant removes the tint, so the cells take the table's ordinary background
    // again.
    for (int r = 0; r < m_values->rowCount(); ++r)
        for (int c = 0; c < firstBlockColumns; ++c)
            m_values->item(r, c)->setData(Qt::BackgroundRole, QVariant());
    m_cursor->setRowCount(oneTraceCursorRows);
    m_cursor->setColumnCount(1);
    m_cursor->setHorizontalHeaderLabels({text(texts::capmeasurevalue)});
    for (int r = 0; r < m_cursor->rowCount(); ++r)
        m_cursor->item(r, FirstCursorColumn)->setData(Qt::BackgroundRole, QVariant());
    fitHeight(m_cursor);
    m_secondNonFinite = false;
    showNonFiniteRow();
    // Fitted here in any case, since showNonFiniteRow() returns early when its row does not
    // change, while the headings are back to one line.
    fitHeight(m_values);
    refitColumns();
}

void MeasureDock::showDelays(const wavedata::EdgeDelays& delays, wavedata::UnitCode timeUnit)
{
    // The delays come in seconds: 0.002 s times 1000 ms per second shows as 2 ms. For a unit
    // without a length in seconds the factor is 1.
    const double perSecond = wavedata::UnitsPerSiUnit(timeUnit).value_or(1.0);
    const auto times = [&](double seconds) { return valueText(seconds * perSecond, timeUnit); };
    int row = 0;
    for (const std::optional<wavedata::DelayStatistics>& direction :
         {delays.rising, delays.falling}) {
        // A direction without delays keeps a row of undefined cells, which also overwrites what an
        // earlier pair left there.
        QStringList cells(m_delay->columnCount(), text(texts::rsundefined));
        if (direction) {
            // In the order of the table's columns: count, mean, minimum, maximum, deviation.
            cells = {QString::number(direction->count), times(direction->mean),
                     times(direction->minimum), times(direction->maximum),
                     orUndefined(direction->stdDev, times)};
        }
        for (int c = 0; c < cells.size(); ++c)
            setCell(m_delay, row, c, cells[c]);
        ++row;
    }
    // isHidden() tells whether the table itself was hidden, also while the closed dock makes it
    // invisible; isVisible() would mix the two.
    if (m_delay->isHidden()) {
        m_delay->show();
        fitHeight(m_delay);
    }
    requestFit();
}

void MeasureDock::hideDelays()
{
    // The cells keep their texts; tableText() leaves a hidden table out, and showDelays() rewrites
    // both rows.
    m_delay->hide();
}

void MeasureDock::refitColumns()
{
    // The block's own widths: its names' columns gave no width back until now.
    m_columnWidth = m_baseColumnWidth;
    // Makes the comparison in fitColumns() fail, so that the content's minimum width is set anew
    // even if the column width comes out the same.
    m_values->horizontalHeader()->setMinimumSectionSize(0);
    m_widthsStale = true;
    fitColumns();
    keepOneTraceWidth();
}

QString MeasureDock::tableText() const
{
    // The cursor table has its values under the first table's lines without headings of its own;
    // the delays bring theirs, as their columns differ.
    QString out = cellsText(m_values, true) + cellsText(m_cursor, false);
    if (!m_delay->isHidden())
        out += cellsText(m_delay, true);
    return out;
}

QString MeasureDock::selectedText() const
{
    // Row by row in the order shown, table by table from the top.
    QStringList lines;
    for (const QTableWidget* table : {m_values, m_cursor, m_delay}) {
        // Sorted by row and then by column, because selectedItems() promises no order, such as
        // that of the clicks.
        std::map<int, std::map<int, QString>> cells;
        for (const QTableWidgetItem* item : table->selectedItems())
            cells[item->row()][item->column()] = item->text();
        for (const auto& [row, columns] : cells) {
            QStringList line;
            // Cells between two selected ones are not filled in: columns 0 and 2 come out side by
            // side.
            for (const auto& [column, value] : columns)
                line << value;
            lines << line.join(QLatin1Char('\t'));
        }
    }
    // No selection gives an empty text; otherwise the last line ends with a line break too, as in
    // tableText().
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
