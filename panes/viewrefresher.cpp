#include "panes/viewrefresher.h"

#include "look/frameclock.h"
#include "look/opaquebackground.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QTreeView>

#include <algorithm>
#include <utility>

ViewRefresher::ViewRefresher(QTreeView *view, QList<int> liveColumns)
    : QObject(view), m_view(view), m_liveColumns(std::move(liveColumns))
{
    // Every paint of the list, whatever asked for it, is what the cells show from then on.
    view->viewport()->installEventFilter(this);
    // A few cells repaint without the panes behind the list.
    new OpaqueBackground(view->viewport());
}

void ViewRefresher::schedule()
{
    if (m_view)
        FrameClock::of(m_view)->request(this, [this] { flush(); });
}

quint64 ViewRefresher::nextRevision()
{
    static quint64 last = 0;
    return ++last;
}

quint64 ViewRefresher::revisionAt(const QModelIndex &index)
{
    return index.data(RevisionRole).toULongLong();
}

QList<int> ViewRefresher::columns() const
{
    if (!m_liveColumns.isEmpty())
        return m_liveColumns;
    QList<int> all;
    const int count = m_view->model() ? m_view->model()->columnCount() : 0;
    for (int column = 0; column < count; ++column)
        all.append(column);
    return all;
}

template <typename Visit>
void ViewRefresher::forCellsIn(const QRect &area, const Visit &visit) const
{
    const QAbstractItemModel *model = m_view->model();
    if (model == nullptr || area.isEmpty())
        return;
    const QHeaderView *header = m_view->header();
    const QList<int> shownColumns = columns();
    const QRect viewport = m_view->viewport()->rect();
    QModelIndex row = m_view->indexAt(QPoint(0, std::max(area.top(), 0)));
    if (!row.isValid() && area.top() <= 0)
        row = model->index(0, 0);
    for (; row.isValid(); row = m_view->indexBelow(row)) {
        const QRect rowRect = m_view->visualRect(row);
        if (rowRect.top() > area.bottom())
            break;
        if (row.parent().isValid())
            continue; // the price lists are flat
        for (const int column : shownColumns) {
            if (header->isSectionHidden(column))
                continue;
            // The part of the cell in view.
            const QRect cell = QRect(header->sectionViewportPosition(column), rowRect.top(),
                                     header->sectionSize(column), rowRect.height()) &
                               viewport;
            if (!cell.isEmpty() && cell.intersects(area))
                visit(row.siblingAtColumn(column), cell);
        }
    }
}

void ViewRefresher::flush()
{
    if (!m_view)
        return;
    QWidget *viewport = m_view->viewport();
    QRegion changed;
    int cells = 0;
    int changedCells = 0;
    forCellsIn(viewport->rect(), [&](const QModelIndex &index, const QRect &cell) {
        ++cells;
        const auto found = m_shown.constFind(QPoint(index.column(), index.row()));
        if (found == m_shown.constEnd() || *found != revisionAt(index)) {
            changed += cell;
            ++changedCells;
        }
    });
    // Most cells changed: one plain area paints faster than a region of many pieces.
    if (changedCells * 2 > cells)
        viewport->update(changed.boundingRect());
    else if (!changed.isEmpty())
        viewport->update(changed);
}

bool ViewRefresher::paintedWhole(const QRegion &painted, const QRect &cell)
{
    // Mostly one of the painted rectangles holds the whole cell.
    for (const QRect &part : painted) {
        if (part.contains(cell))
            return true;
    }
    return (QRegion(cell) - painted).isEmpty();
}

bool ViewRefresher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && m_view && watched == m_view->viewport()) {
        const QRegion painted = static_cast<QPaintEvent *>(event)->region();
        forCellsIn(painted.boundingRect(),
                   [this, &painted](const QModelIndex &index, const QRect &cell) {
                       // A cell painted only in part still shows its old look elsewhere.
                       if (paintedWhole(painted, cell))
                           m_shown.insert(QPoint(index.column(), index.row()), revisionAt(index));
                   });
    }
    return QObject::eventFilter(watched, event);
}
