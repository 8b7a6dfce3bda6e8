#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QTreeView;

// Folds the repaints of a stream of price messages into one per interval. Rows whose numbers
// change without telling the model (the Market Watch and Trade rows) ask for a repaint here;
// the visible cells are then painted once when the interval is up, however many messages
// arrived meanwhile. Given the columns that change that way, only those columns are repainted.
class ViewRefresher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewRefresher)

public:
    static constexpr int defaultIntervalMs = 40;

    explicit ViewRefresher(QTreeView *view, QList<int> liveColumns = {},
                           int intervalMs = defaultIntervalMs);

    void schedule();
    // Marks the changed area for repainting now instead of at the end of the interval.
    void flush();

private:
    QPointer<QTreeView> m_view;
    QList<int> m_liveColumns;
    QTimer m_timer;
};
