#include "panes/viewrefresher.h"

#include <QAbstractItemView>

ViewRefresher::ViewRefresher(QAbstractItemView *view, int intervalMs)
    : QObject(view), m_view(view)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_view)
            m_view->viewport()->update();
    });
}

void ViewRefresher::schedule()
{
    if (!m_timer.isActive())
        m_timer.start();
}
