#pragma once

#include "market/candle.h"

#include <QList>
#include <QWidget>

class ChartWidget;

// A test's trades over a chart: an arrow at each entry (up for a buy, down for a sell), a mark
// at each exit and a dashed line between them, green for a winning trade and red for a losing
// one. It lies over the whole chart and takes no input; the chart repaints what is under it,
// and it repaints with it.
class TestTradesOverlay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TestTradesOverlay)

public:
    struct Trade
    {
        bool buy = true;
        qint64 openTime = 0; // ms since the epoch, UTC
        double openPrice = 0;
        qint64 closeTime = 0; // 0 while it was still open when the test ended
        double closePrice = 0;
        double profit = 0;
    };

    TestTradesOverlay(ChartWidget *chart, const QList<Trade> &trades);
    ~TestTradesOverlay() override;

    const QList<Trade> &trades() const { return m_trades; }
    // The bars the test replayed: while the chart's own history starts later, the older ones
    // go in front of it, so that every trade has its bars.
    void setTestBars(const QList<Candle> &bars);
    // The index of the chart's bar that holds the time, -1 before its first bar.
    static qsizetype barAt(const ChartWidget &chart, qint64 time);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void addOlderBars();

    ChartWidget *m_chart;
    QList<Trade> m_trades;
    QList<Candle> m_testBars;
    bool m_checkQueued = false;
};
