#include "look/opaquebackground.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

OpaqueBackground::OpaqueBackground(QWidget *widget) : QObject(widget), m_widget(widget)
{
    m_widget->installEventFilter(this);
    updateOpaque();
}

const QBrush &OpaqueBackground::background() const
{
    return m_widget->palette().brush(m_widget->backgroundRole());
}

void OpaqueBackground::updateOpaque()
{
    const bool solid = background().style() == Qt::SolidPattern && background().isOpaque();
    if (m_widget->testAttribute(Qt::WA_OpaquePaintEvent) != solid)
        m_widget->setAttribute(Qt::WA_OpaquePaintEvent, solid);
}

bool OpaqueBackground::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget) {
        switch (event->type()) {
        case QEvent::Paint: {
            // The toolkit can clear the mark without any event seen here (the status bar's
            // labels lose it while the window is set up), so each paint checks it again.
            const bool wasOpaque = m_widget->testAttribute(Qt::WA_OpaquePaintEvent);
            updateOpaque();
            if (wasOpaque || m_widget->testAttribute(Qt::WA_OpaquePaintEvent)) {
                QPainter painter(m_widget);
                for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                    painter.fillRect(rect, background());
            }
            break;
        }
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
