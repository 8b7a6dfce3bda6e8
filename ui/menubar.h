#pragma once

#include <QMenuBar>

// The main window's menu bar. The toolkit's menu bar watches every event of its window for the
// Alt key and asks the style about it each time, which costs the window a style sheet lookup
// with every frame it paints; this one passes on only the events it can act on.
class MenuBar final : public QMenuBar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuBar)

public:
    explicit MenuBar(QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
