#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

// The frame that a window's price-driven repaints wait for. Prices arrive many times a second
// and every list and chart that shows them would otherwise mark its changes when its own price
// comes, each in a frame of its own; here they mark them together, at most once per interval,
// and the window paints them in one frame. The interval starts with the first request after a
// frame, so a price waits at most that long.
class FrameClock final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrameClock)

public:
    static constexpr int intervalMs = 40;

    // The clock of the widget's window (made with the window's first request). A widget moved
    // to another window asks that window's clock from then on.
    static FrameClock *of(QWidget *widget);

    // Runs mark at the next frame. A client that asks again before then is still marked only
    // once; a client gone by then is skipped.
    void request(QObject *client, std::function<void()> mark);
    bool isPending(const QObject *client) const;
    // The frame now, for whoever cannot wait (and for tests).
    void flush();

private:
    explicit FrameClock(QWidget *window);

    struct Request
    {
        QPointer<QObject> client;
        std::function<void()> mark;
    };
    QList<Request> m_requests;
    QTimer m_timer;
};
