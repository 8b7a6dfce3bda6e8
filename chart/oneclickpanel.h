#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <functional>

class QDoubleSpinBox;
class QPushButton;

// The small SELL / lots / BUY panel in a chart's top-left corner: one click asks for a market
// order of the entered lot size. A second click on the same button within the desktop's
// double-click interval asks for nothing, so a double-click is one order. The panel only asks;
// the main window confirms and sends.
class OneClickPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OneClickPanel)

public:
    explicit OneClickPanel(QWidget *parent = nullptr);
    ~OneClickPanel() override;

    QPushButton *sellButton() const { return m_sellButton; }
    QDoubleSpinBox *lotsBox() const { return m_lotsBox; }
    QPushButton *buyButton() const { return m_buyButton; }
    double lots() const;

    // Relabels the buttons with the symbol's live bid and ask.
    void setPrices(double bid, double ask, int digits);

    // Draws the lots box's up or down arrow and saves it as a PNG in the terminal's private
    // temporary folder; the full path, or an empty string when it could not be saved.
    static QString spinArrowImage(bool up);

    // What the tooltip over the panel says for the entered lots (the money a one-pip move is
    // worth); asked each time the tooltip shows, so it follows the lots and the prices.
    void setPipValueText(std::function<QString(double lots)> text);
    // The tooltip as it would show now; empty without a text source.
    QString pipValueTooltip() const;
    // What the tooltip over a SELL or BUY button says: the pip value, when there is a text
    // source, and that a double-click sends one order.
    QString buttonTooltip() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

signals:
    // side is "SELL" or "BUY".
    void orderRequested(const QString &side, double lots);

private:
    void relabel(QPushButton *button, const QString &text);
    // A click of a side button, unless it repeats the last one within the double-click
    // interval.
    void onSideClicked(QPushButton *button, const QString &side);

    QPushButton *m_sellButton = nullptr;
    QDoubleSpinBox *m_lotsBox = nullptr;
    QPushButton *m_buyButton = nullptr;
    std::function<QString(double)> m_pipText;
    QPushButton *m_lastClicked = nullptr;
    QElapsedTimer m_sinceLastClick;
};
