#pragma once

#include <QObject>

class QAbstractScrollArea;
class QBrush;

// Lets an item view's viewport paint its own background. Under the application's style sheet a
// list's background is painted by the list's frame, beneath a see-through viewport, so every
// repaint of a few cells also repaints the frame and each widget behind it up to the window.
// While the viewport's background is one solid colour (the list's style sheet background), the
// viewport fills what it repaints with that colour itself and is marked opaque: the same pixels,
// and a cell's repaint stays within the list.
class OpaqueViewport final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OpaqueViewport)

public:
    explicit OpaqueViewport(QAbstractScrollArea *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const QBrush &background() const;
    void updateOpaque();

    QWidget *m_viewport;
};
