#include "panes/opaqueviewport.h"

#include <QAbstractScrollArea>
#include <QPaintEvent>
#include <QPainter>

OpaqueViewport::OpaqueViewport(QAbstractScrollArea *view)
    : QObject(view->viewport()), m_viewport(view->viewport())
{
    m_viewport->installEventFilter(this);
    updateOpaque();
}

const QBrush &OpaqueViewport::background() const
{
    return m_viewport->palette().brush(m_viewport->backgroundRole());
}

void OpaqueViewport::updateOpaque()
{
    const bool solid = background().style() == Qt::SolidPattern && background().isOpaque();
    if (m_viewport->testAttribute(Qt::WA_OpaquePaintEvent) != solid)
        m_viewport->setAttribute(Qt::WA_OpaquePaintEvent, solid);
}

bool OpaqueViewport::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport) {
        switch (event->type()) {
        case QEvent::Paint:
            if (m_viewport->testAttribute(Qt::WA_OpaquePaintEvent)) {
                QPainter painter(m_viewport);
                for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                    painter.fillRect(rect, background());
            }
            break;
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::Polish:
            updateOpaque();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
