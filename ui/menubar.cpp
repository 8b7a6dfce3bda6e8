#include "ui/menubar.h"

#include <QEvent>

MenuBar::MenuBar(QWidget *parent) : QMenuBar(parent) {}

bool MenuBar::eventFilter(QObject *watched, QEvent *event)
{
    // A frame and its paints: the menu bar neither keeps nor ends its Alt key state on them.
    switch (event->type()) {
    case QEvent::UpdateRequest:
    case QEvent::Paint:
        return false;
    default:
        return QMenuBar::eventFilter(watched, event);
    }
}
