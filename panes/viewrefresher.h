#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QVariant>

class QModelIndex;
class QTreeView;

// Folds the repaints of a stream of price messages into one per interval. Rows whose numbers
// change without telling the model (the Market Watch and Trade rows) ask for a repaint here;
// when the interval is up, only the visible cells whose text, colour or icon differs from what
// was last painted are marked for repainting, however many messages arrived meanwhile. Given
// the columns that change that way, only those columns are compared; else every column.
class ViewRefresher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewRefresher)

public:
    static constexpr int defaultIntervalMs = 40;

    explicit ViewRefresher(QTreeView *view, QList<int> liveColumns = {},
                           int intervalMs = defaultIntervalMs);

    void schedule();
    // Marks the changed cells for repainting now instead of at the end of the interval.
    void flush();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What a cell shows.
    struct Shown
    {
        QString text;
        QVariant foreground;
        QVariant background;
        qint64 icon = 0;
        bool operator==(const Shown &) const = default;
    };

    static Shown shownAt(const QModelIndex &index);
    QList<int> columns() const;
    // Calls visit(index, rect) for the live cells of the top-level rows in view that meet area.
    template <typename Visit> void forCellsIn(const QRect &area, const Visit &visit) const;

    QPointer<QTreeView> m_view;
    QList<int> m_liveColumns;
    QTimer m_timer;
    // What each cell showed when it was last painted, by column and row.
    QHash<QPoint, Shown> m_shown;
};
