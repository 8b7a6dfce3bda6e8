/*
 * Presents a LogView to screen readers as a table whose children are its cells, numbered row by
 * row. The factory function makes the table object for a view, and the table makes cell objects as
 * they are asked for and keeps their ids for reuse. A cell holds just its view, row and column,
 * and fetches text, rectangle and state from the view at each call. Selection is the view's
 * current line, so selecting a row here moves that line.
 */
#include "panes/logviewaccessible.h"

#include "panes/logmodel.h"
#include "panes/logview.h"

#include <QHeaderView>
#include <QWidget>

namespace {

// Child indexes are built with this number, and LogView::announceCurrent uses the same 3, so the
// two must change together.
constexpr int columns = 3;

} // namespace

LogViewAccessible::LogViewAccessible(LogView *view) : QAccessibleWidget(view, QAccessible::Table) {}

LogViewAccessible::~LogViewAccessible()
{
    // The cells were registered by hand in cellAt, so they are deleted by hand through their ids.
    for (QAccessible::Id id : std::as_const(m_cells))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface *LogViewAccessible::create(const QString &className, QObject *object)
{
    // The factory is asked about other classes too and answers null for them. The cast relies on
    // the name matched here.
    if (className == QLatin1String("LogView") && object && object->isWidgetType())
        return new LogViewAccessible(static_cast<LogView *>(object));
    return nullptr;
}

LogView *LogViewAccessible::logView() const
{
    return static_cast<LogView *>(widget());
}

void *LogViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // A reader finds the table functions through this call. The cast must come before the
    // conversion to void *, since with two base classes the table part has its own address.
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::Role LogViewAccessible::role() const
{
    return QAccessible::Table;
}

int LogViewAccessible::childCount() const
{
    // Header titles are not children: 4 lines give 12.
    return rowCount() * columns;
}

QAccessibleInterface *LogViewAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // The reverse of indexOfChild: index 17 is row 5, column 2.
    return cellAt(index / columns, index % columns);
}

int LogViewAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child || child->role() != QAccessible::Cell)
        return -1;
    // Only our own cells are tables' cells of this view.
    const auto *cell = const_cast<QAccessibleInterface *>(child)->tableCellInterface();
    // The table() of a cell leads through its view back to that view's interface, so cells of
    // another log are refused here.
    if (!cell || cell->table() != this)
        return -1;
    return cell->rowIndex() * columns + cell->columnIndex();
}

QAccessibleInterface *LogViewAccessible::childAt(int x, int y) const
{
    const LogView *view = logView();
    // Readers give screen coordinates, while lineAt and cellRect work in the viewport's. A point
    // on the header has a negative y there and finds no cell.
    const QPoint local = view->viewport()->mapFromGlobal(QPoint(x, y));
    const int line = view->lineAt(local);
    if (line < 0)
        return nullptr;
    for (int column = 0; column < columns; ++column)
        if (view->cellRect(line, column).contains(local))
            return cellAt(line, column);
    return nullptr;
}

QAccessibleInterface *LogViewAccessible::cellAt(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columns)
        return nullptr;
    const int key = row * columns + column;
    // The key is a position and not a particular line. When the oldest line is dropped, the same
    // cell object goes on to speak for the line that moved into its row.
    const auto it = m_cells.constFind(key);
    if (it != m_cells.constEnd())
        return QAccessible::accessibleInterface(*it);
    auto *cell = new LogCellAccessible(logView(), row, column);
    // Registering hands the cell to QAccessible, which gives back the id; only that id is kept.
    // The hash is mutable because this happens in a const call.
    m_cells.insert(key, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

QAccessibleInterface *LogViewAccessible::caption() const
{
    return nullptr;
}

QAccessibleInterface *LogViewAccessible::summary() const
{
    return nullptr;
}

QString LogViewAccessible::columnDescription(int column) const
{
    return logView()->model()->headerData(column, Qt::Horizontal).toString();
}

QString LogViewAccessible::rowDescription(int) const
{
    return QString();
}

int LogViewAccessible::columnCount() const
{
    return columns;
}

int LogViewAccessible::rowCount() const
{
    return static_cast<int>(logView()->model()->lineCount());
}

int LogViewAccessible::selectedCellCount() const
{
    // Selection goes by whole rows, so this is 3 or 0.
    return selectedRowCount() * columns;
}

int LogViewAccessible::selectedColumnCount() const
{
    return 0;
}

int LogViewAccessible::selectedRowCount() const
{
    return logView()->currentLine() >= 0 ? 1 : 0;
}

QList<QAccessibleInterface *> LogViewAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    const int line = logView()->currentLine();
    // Collects the current line's cells, making those not yet asked for; no current line leaves
    // the list empty.
    if (line >= 0)
        for (int column = 0; column < columns; ++column)
            if (QAccessibleInterface *cell = cellAt(line, column))
                cells.append(cell);
    return cells;
}

QList<int> LogViewAccessible::selectedColumns() const
{
    return {};
}

QList<int> LogViewAccessible::selectedRows() const
{
    const int line = logView()->currentLine();
    return line >= 0 ? QList<int>{line} : QList<int>{};
}

bool LogViewAccessible::isColumnSelected(int) const
{
    return false;
}

bool LogViewAccessible::isRowSelected(int row) const
{
    // The test for row >= 0 matters: with no current line, currentLine() is -1 and would match a
    // row of -1.
    return row >= 0 && row == logView()->currentLine();
}

bool LogViewAccessible::selectRow(int row)
{
    // Checked here because setCurrentLine would clamp a row past the end and select the last line
    // instead.
    if (row < 0 || row >= rowCount())
        return false;
    logView()->setCurrentLine(row);
    return true;
}

bool LogViewAccessible::selectColumn(int)
{
    return false;
}

bool LogViewAccessible::unselectRow(int row)
{
    // Clears the current line only if it is this row, so unselecting another row leaves the
    // selection alone.
    if (!isRowSelected(row))
        return false;
    logView()->setCurrentLine(-1);
    return true;
}

bool LogViewAccessible::unselectColumn(int)
{
    return false;
}

void LogViewAccessible::modelChange(QAccessibleTableModelChangeEvent *)
{
    // Cells are addressed by row and read the model when asked, so they stay right as lines
    // come and go; cells past the end report themselves invalid.
}

LogCellAccessible::LogCellAccessible(LogView *view, int row, int column)
    : m_view(view), m_row(row), m_column(column)
{
}

bool LogCellAccessible::isValid() const
{
    // The QPointer turns null when the view is destroyed, and the row can lie past the end once
    // the log has become shorter.
    return m_view && m_row < m_view->model()->lineCount();
}

QObject *LogCellAccessible::object() const
{
    // A cell has no QObject behind it, which is why cellAt registers it explicitly.
    return nullptr;
}

QWindow *LogCellAccessible::window() const
{
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface *LogCellAccessible::parent() const
{
    // QAccessible keeps one interface per object, so this gives the existing table, and
    // indexOfChild can compare pointers.
    return m_view ? QAccessible::queryAccessibleInterface(m_view.data()) : nullptr;
}

QAccessibleInterface *LogCellAccessible::child(int) const
{
    return nullptr;
}

int LogCellAccessible::childCount() const
{
    return 0;
}

int LogCellAccessible::indexOfChild(const QAccessibleInterface *) const
{
    return -1;
}

QAccessibleInterface *LogCellAccessible::childAt(int, int) const
{
    return nullptr;
}

QString LogCellAccessible::text(QAccessible::Text type) const
{
    // Name and value both give the cell's text; other kinds, such as a description, are empty.
    if (!isValid() || (type != QAccessible::Name && type != QAccessible::Value))
        return QString();
    return m_view->cellText(m_row, m_column);
}

void LogCellAccessible::setText(QAccessible::Text, const QString &) {}

QRect LogCellAccessible::rect() const
{
    if (!isValid())
        return QRect();
    const QRect local = m_view->cellRect(m_row, m_column);
    // A cell scrolled fully out of sight has an empty rectangle; one partly in sight keeps its
    // full size.
    if (!local.intersects(m_view->viewport()->rect()))
        return QRect();
    return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role LogCellAccessible::role() const
{
    return QAccessible::Cell;
}

QAccessible::State LogCellAccessible::state() const
{
    QAccessible::State state;
    state.readOnly = true;
    state.selectable = true;
    // An invalid cell may have no view left, so it returns before the view is used below.
    if (!isValid()) {
        state.invisible = true;
        return state;
    }
    state.selected = isSelected();
    const QRect local = m_view->cellRect(m_row, m_column);
    // The same test as in rect(), so a cell reported as offscreen is also one with an empty
    // rectangle.
    if (!local.intersects(m_view->viewport()->rect())) {
        state.invisible = true;
        state.offscreen = true;
    }
    return state;
}

void *LogCellAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface *>(this);
    return nullptr;
}

bool LogCellAccessible::isSelected() const
{
    // True for each cell of the current line, whatever its column.
    return m_view && m_view->currentLine() == m_row;
}

QList<QAccessibleInterface *> LogCellAccessible::columnHeaderCells() const
{
    // No header cells are offered; the titles are available through the table's columnDescription.
    return {};
}

QList<QAccessibleInterface *> LogCellAccessible::rowHeaderCells() const
{
    return {};
}

int LogCellAccessible::columnIndex() const
{
    return m_column;
}

int LogCellAccessible::rowIndex() const
{
    return m_row;
}

int LogCellAccessible::columnExtent() const
{
    return 1;
}

int LogCellAccessible::rowExtent() const
{
    return 1;
}

QAccessibleInterface *LogCellAccessible::table() const
{
    return parent();
}
