#include "look/focusframe.h"

#include "look/theme.h"

#include <QEvent>
#include <QPalette>
#include <QWidget>

FocusFrame::FocusFrame(QWidget *widget) : QObject(widget), m_widget(widget)
{
    for (QWidget *&edge : m_edges) {
        edge = new QWidget(widget);
        edge->setAttribute(Qt::WA_TransparentForMouseEvents);
        edge->setAutoFillBackground(true);
        edge->hide();
    }
    widget->installEventFilter(this);
}

FocusFrame::~FocusFrame() = default;

void FocusFrame::place()
{
    const int w = m_widget->width();
    const int h = m_widget->height();
    m_edges[0]->setGeometry(0, 0, w, thickness);
    m_edges[1]->setGeometry(0, h - thickness, w, thickness);
    m_edges[2]->setGeometry(0, thickness, thickness, h - 2 * thickness);
    m_edges[3]->setGeometry(w - thickness, thickness, thickness, h - 2 * thickness);
}

void FocusFrame::show(bool on)
{
    m_shown = on;
    if (on) {
        // The colour of the theme in force when the focus came.
        QPalette palette;
        palette.setColor(QPalette::Window, themeFocusColor());
        place();
        for (QWidget *edge : m_edges) {
            edge->setPalette(palette);
            edge->raise();
            edge->show();
        }
    } else {
        for (QWidget *edge : m_edges)
            edge->hide();
    }
}

bool FocusFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widget) {
        switch (event->type()) {
        case QEvent::FocusIn:
            show(true);
            break;
        case QEvent::FocusOut:
            show(false);
            break;
        case QEvent::Resize:
            if (isShown())
                place();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
