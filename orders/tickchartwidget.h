#pragma once

#include <QList>
#include <QWidget>

// The live bid/ask line chart of the order dialog. It only holds and draws the quotes; the
// dialog appends them, trims the history and sets the decimals.
class TickChartWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TickChartWidget)

public:
    explicit TickChartWidget(QWidget *parent = nullptr);

    void appendQuote(double bid, double ask);
    // Drops the oldest quote of both series.
    void dropOldest();
    void clearSeries();
    int count() const { return static_cast<int>(m_bids.size()); }
    const QList<double> &bids() const { return m_bids; }
    const QList<double> &asks() const { return m_asks; }

    void setDigits(int digits) { m_digits = digits; }
    int digits() const { return m_digits; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_bids;
    QList<double> m_asks;
    int m_digits = 2;
};
