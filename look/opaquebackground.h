#pragma once

#include <QObject>

class QBrush;
class QWidget;

// Lets a see-through widget paint its own background. Under the application's style sheet a
// list's background is painted by the list's frame, beneath a see-through viewport, and a
// status bar label's by the bar beneath it: every repaint of a few cells or of a new count
// also repaints each widget behind it up to the window. While the widget's background brush
// is one solid colour (which the style sheet gives it from the background behind), the widget
// fills what it repaints with that colour itself and is marked opaque: the same pixels, and
// its repaint stays within it.
class OpaqueBackground final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpaqueBackground)

public:
    explicit OpaqueBackground(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const QBrush &background() const;
    void updateOpaque();

    QWidget *m_widget;
};
