#pragma once

#include <QWidget>

// Makes a change to a widget (a new text, say) without the repaint the widget asks for as it
// changes, for a widget that is repainted another way: with the window's next frame, or in the
// paint of the widget beneath it. Whenever the widget is painted from then on, it shows the
// change. A widget whose updates are already blocked is left so.
template <typename Change> void withoutRepaintRequest(QWidget *widget, const Change &change)
{
    if (widget->testAttribute(Qt::WA_UpdatesDisabled)) {
        change();
        return;
    }
    widget->setAttribute(Qt::WA_UpdatesDisabled, true);
    change();
    widget->setAttribute(Qt::WA_UpdatesDisabled, false);
}
