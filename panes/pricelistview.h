#pragma once

#include <QTreeWidget>

// A flat list of live prices, whose cells repaint many times a second. The tree view's own
// paint asks the window system where the pointer is and has the style fill each cell's row
// background first, which on a plain row paints nothing. Here the plain rows (not selected, not
// current, no spanning cell) are painted cell by cell through the delegate, with the options
// the tree view gives it; the other rows, and the whole list while the pointer is over it or
// the view is busy (dragging, editing, animating) or draws alternating rows, are painted by the
// tree view itself.
class PriceListView final : public QTreeWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PriceListView)

public:
    explicit PriceListView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool paintsRowsItself() const;
    bool isPlainRow(const QModelIndex &first) const;
};
