#include "look/frameclock.h"

#include <QWidget>

#include <algorithm>
#include <utility>

FrameClock::FrameClock(QWidget *window) : QObject(window)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &FrameClock::flush);
}

FrameClock *FrameClock::of(QWidget *widget)
{
    QWidget *window = widget->window();
    // Asked with every price: the main window's clock is found without a search of its children.
    static QPointer<FrameClock> last;
    if (last && last->parent() == window)
        return last;
    auto *clock = window->findChild<FrameClock *>(QString(), Qt::FindDirectChildrenOnly);
    last = clock != nullptr ? clock : new FrameClock(window);
    return last;
}

bool FrameClock::isPending(const QObject *client) const
{
    return std::any_of(m_requests.cbegin(), m_requests.cend(),
                       [client](const Request &request) { return request.client == client; });
}

void FrameClock::request(QObject *client, std::function<void()> mark)
{
    if (isPending(client))
        return;
    m_requests.append({client, std::move(mark)});
    if (!m_timer.isActive())
        m_timer.start();
}

void FrameClock::flush()
{
    m_timer.stop();
    // A mark may ask for the next frame already.
    const QList<Request> requests = std::exchange(m_requests, {});
    for (const Request &request : requests) {
        if (request.client)
            request.mark();
    }
}
