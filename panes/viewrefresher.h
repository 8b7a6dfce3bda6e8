#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRegion>

class QModelIndex;
class QTreeView;

// Folds the repaints of a stream of price messages into one per frame of the window's
// FrameClock. Rows whose numbers change without telling the model (the Market Watch and Trade
// rows) ask for a repaint here; at the frame, only the visible cells that changed since they
// were last painted are marked for repainting, however many messages arrived meanwhile. Such a row
// gives each of its cells a revision (RevisionRole) that it renews from nextRevision() whenever the
// cell's text, colour or icon changes; a change made through the model repaints by itself. Given
// the columns that change that way, only those columns are compared; else every column.
class ViewRefresher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewRefresher)

public:
    // A cell's revision, a quint64; a cell without one never changes behind the model's back.
    static constexpr int RevisionRole = Qt::UserRole + 0x5256;
    // A revision no cell had before, so that a new row never passes for one painted earlier.
    static quint64 nextRevision();

    explicit ViewRefresher(QTreeView *view, QList<int> liveColumns = {});

    void schedule();
    // Marks the changed cells for repainting now instead of at the next frame.
    void flush();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static quint64 revisionAt(const QModelIndex &index);
    static bool paintedWhole(const QRegion &painted, const QRect &cell);
    QList<int> columns() const;
    // Calls visit(index, rect) for the live cells of the top-level rows in view that meet area.
    template <typename Visit> void forCellsIn(const QRect &area, const Visit &visit) const;

    QPointer<QTreeView> m_view;
    QList<int> m_liveColumns;
    // The revision of each cell when it was last painted, by column and row.
    QHash<QPoint, quint64> m_shown;
};
