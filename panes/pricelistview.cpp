/*
 * Paints a flat list cell by cell through its item delegate and leaves to QTreeWidget whatever it
 * cannot paint that way. Each paint event is first tested against the state of the view as a
 * whole, then row by row. Rows that fail the second test are gathered in a region, which the base
 * class paints last, once the local painter has ended, because two painters must not be active on
 * one viewport.
 */
#include "panes/pricelistview.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

PriceListView::PriceListView(QWidget *parent) : QTreeWidget(parent) {}

bool PriceListView::paintsRowsItself() const
{
    // Whatever the tree view paints besides rows and cells, or marks by the pointer.
    return state() == NoState && !alternatingRowColors() && !rootIsDecorated() &&
           !viewport()->underMouse() && itemDelegate() != nullptr;
}

bool PriceListView::isPlainRow(const QModelIndex &first) const
{
    // With no current item currentIndex().row() is -1, which equals no real row, so that test then
    // rules nothing out.
    const QItemSelectionModel *selection = selectionModel();
    return !first.parent().isValid() && !model()->hasChildren(first) &&
           !isFirstColumnSpanned(first.row(), QModelIndex()) &&
           currentIndex().row() != first.row() &&
           !(selection && selection->rowIntersectsSelection(first.row(), QModelIndex()));
}

void PriceListView::paintEvent(QPaintEvent *event)
{
    if (!paintsRowsItself()) {
        QTreeWidget::paintEvent(event);
        return;
    }
    // Row positions are read below, so a layout still pending after inserts or removals has to run
    // first.
    executeDelayedItemsLayout();
    const QRegion region = event->region();
    const QRect bounds = region.boundingRect();
    const QHeaderView *columns = header();
    const int width = viewport()->width();
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    base.showDecorationSelected = selectionBehavior() == SelectRows || base.showDecorationSelected;
    // The first and last columns shown, for each cell's place in its row.
    int firstShown = -1;
    int lastShown = -1;
    // Walks screen order, since a moved column keeps its logical index. When every column is
    // hidden both bounds stay -1 and the cell loop below does not run.
    for (int visual = 0; visual < columns->count(); ++visual) {
        if (columns->isSectionHidden(columns->logicalIndex(visual)))
            continue;
        if (firstShown < 0)
            firstShown = visual;
        lastShown = visual;
    }

    QRegion viaTree;
    QPainter painter(viewport());
    // With rows 20 pixels high and a dirty area from y 40 to 59, this starts at the row whose top
    // is 40 and stops at the one whose top is 60.
    QModelIndex row = indexAt(QPoint(0, std::max(bounds.top(), 0)));
    for (; row.isValid(); row = indexBelow(row)) {
        const QRect cell0 = visualRect(row);
        if (cell0.top() > bounds.bottom())
            break;
        const QRect rowRect(0, cell0.top(), width, cell0.height());
        // The dirty region may be several separate rectangles, so rows inside its bounding box can
        // still need no paint.
        if (!region.intersects(rowRect))
            continue;
        if (!isPlainRow(row)) {
            viaTree += rowRect;
            continue;
        }
        // The states the tree view gives a row of a flat list.
        const QStyle::State rowState =
            base.state | (indexBelow(row).isValid() ? QStyle::State_Sibling : QStyle::State_None);
        for (int visual = firstShown; visual >= 0 && visual <= lastShown; ++visual) {
            const int column = columns->logicalIndex(visual);
            if (columns->isSectionHidden(column))
                continue;
            const QRect cell(columnViewportPosition(column), rowRect.top(),
                             columns->sectionSize(column), rowRect.height());
            if (!region.intersects(cell))
                continue;
            const QModelIndex index = row.siblingAtColumn(column);
            QStyleOptionViewItem option = base;
            option.rect = cell;
            option.state = rowState & ~QStyle::State_MouseOver;
            option.viewItemPosition = firstShown == lastShown ? QStyleOptionViewItem::OnlyOne
                                      : visual == firstShown  ? QStyleOptionViewItem::Beginning
                                      : visual == lastShown   ? QStyleOptionViewItem::End
                                                              : QStyleOptionViewItem::Middle;
            // A disabled item takes the Disabled colours even in an active window.
            QPalette::ColorGroup group = QPalette::Inactive;
            if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            } else if (option.state & QStyle::State_Active) {
                group = QPalette::Active;
            }
            if (base.state & QStyle::State_Enabled)
                option.palette.setCurrentColorGroup(group);
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }
    painter.end();
    if (!viaTree.isEmpty()) {
        // The gathered rows span the full width; the intersection keeps the base class to the area
        // that was asked for.
        QPaintEvent rest(viaTree & region);
        QTreeWidget::paintEvent(&rest);
    }
}
