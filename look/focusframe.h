#pragma once

#include <QObject>
#include <QPointer>
#include <array>

class QWidget;

// A frame in the theme's focus colour around a widget while it has the keyboard focus, for a
// widget that paints itself (a chart). The frame is four thin opaque strips over the widget's
// edges: the widget's own painting stays as it is, and what it repaints under them is not
// composed with anything see-through.
class FocusFrame final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FocusFrame)

public:
    // The frame is a child of widget and goes with it.
    explicit FocusFrame(QWidget *widget);
    ~FocusFrame() override;

    static constexpr int thickness = 2;
    bool isShown() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void show(bool on);

    QPointer<QWidget> m_widget;
    std::array<QWidget *, 4> m_edges{};
    bool m_shown = false;
};
