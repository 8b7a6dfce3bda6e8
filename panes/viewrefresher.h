#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QAbstractItemView;

// Folds the repaints of a stream of price messages into one per interval. Rows whose numbers
// change without telling the model (the Market Watch and Trade rows) ask for a repaint here;
// the visible cells are then painted once when the interval is up, however many messages
// arrived meanwhile.
class ViewRefresher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ViewRefresher)

public:
    static constexpr int defaultIntervalMs = 40;

    explicit ViewRefresher(QAbstractItemView *view, int intervalMs = defaultIntervalMs);

    void schedule();

private:
    QPointer<QAbstractItemView> m_view;
    QTimer m_timer;
};
