#include "panes/viewrefresher.h"

#include <QHeaderView>
#include <QTreeView>

#include <utility>

ViewRefresher::ViewRefresher(QTreeView *view, QList<int> liveColumns, int intervalMs)
    : QObject(view), m_view(view), m_liveColumns(std::move(liveColumns))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ViewRefresher::flush);
}

void ViewRefresher::schedule()
{
    if (!m_timer.isActive())
        m_timer.start();
}

void ViewRefresher::flush()
{
    m_timer.stop();
    if (!m_view)
        return;
    QWidget *viewport = m_view->viewport();
    if (m_liveColumns.isEmpty()) {
        viewport->update();
        return;
    }
    const QHeaderView *header = m_view->header();
    for (int column : std::as_const(m_liveColumns)) {
        if (header->isSectionHidden(column))
            continue;
        const int x = header->sectionViewportPosition(column);
        const int width = header->sectionSize(column);
        if (width > 0 && x < viewport->width() && x + width > 0)
            viewport->update(x, 0, width, viewport->height());
    }
}
