#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

// A status bar text that changes many times a second (the prices under the chart's
// crosshair, the feed's traffic). A label laid out by the status bar has the bar lay out and
// repaint all of its pieces on every new text; here the label fills a frame of its own whose
// size changes only when the text needs more room than it ever had, so a new text repaints
// the label alone.
class StatusReadout final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusReadout)

public:
    enum class Width
    {
        Stretch, // takes the room the bar gives it, whatever the text
        FitText, // as wide as the widest text it has shown
    };

    explicit StatusReadout(Width width, QWidget *parent = nullptr);
    ~StatusReadout() override;

    QLabel *label() const { return m_label; }
    // Gives the label a text that need not be on the screen the moment it is set: the label
    // has it at once (for whoever reads it, screen readers too), but it is repainted with the
    // next frame the window paints anyway, whatever that frame is for, or after at most
    // heldRepaintMs when no frame comes; and no sooner than repaintGapMs after its last
    // repaint, so at most five times a second. The feed's traffic count changes with most
    // messages, faster than anyone reads it, and a frame of its own for a few pixels costs
    // the window as much as a row of prices.
    void setTextWithNextFrame(const QString &text);
    static constexpr int heldRepaintMs = 200;
    static constexpr int repaintGapMs = 200;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void makeRoom();
    void repaintHeld();
    // How long a held repaint still waits for the gap since the last one.
    int gapLeftMs() const;

    QLabel *m_label = nullptr;
    Width m_mode;
    QSize m_hint;
    // Measuring a rich text costs a layout of it: a text no longer than the longest so far is
    // measured once a second at most.
    qsizetype m_longest = 0;
    QTimer m_measure;
    // A repaint of the label held for the window's next frame.
    bool m_repaintHeld = false;
    QTimer m_heldLimit;
    QElapsedTimer m_sinceRepaint; // since the last held repaint was made
    QPointer<QWidget> m_watchedWindow;
};
