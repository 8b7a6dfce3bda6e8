#pragma once

#include "experts/expertorderlimit.h"
#include "market/candle.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// The one native object behind an expert's `__host`: series and indicator values of the chart's
// candles, and everything else (prices, account values, position count, orders, log lines, the
// comment line) through callbacks that the chart window installs. It never decides whether
// trading is allowed and never talks to the server.
//
// Integer arguments arrive as 64-bit values, so shifts and periods far outside the series (such
// as 2^31) read as out of range instead of wrapping around.
class ExpertHost final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpertHost)

public:
    explicit ExpertHost(QObject *parent = nullptr);
    ~ExpertHost() override;

    // The chart's candle list, oldest first, read in place; nullptr when there is no chart.
    void setCandles(const QList<Candle> *candles);
    void setSymbol(const QString &symbol) { m_symbol = symbol; }
    void setDigits(int digits) { m_digits = digits; }
    // Bars from index on were changed or replaced (0 after a new history). The exponential
    // average keeps its values of closed bars between calls and forgets them from here on.
    void seriesChangedFrom(qsizetype index);

    std::function<double()> bidFn;
    std::function<double()> askFn;
    std::function<double()> balanceFn;
    std::function<double()> equityFn;
    std::function<int()> positionsFn;
    std::function<void(const QString &side, double lots, double sl, double tp)> orderFn;
    std::function<void()> closeAllFn;
    std::function<void(const QString &message)> printFn;
    std::function<void(const QString &text)> commentFn;
    std::function<void(const QString &message)> alertFn;
    // The clock of the order limit in ms; unset, the wall clock. A replay sets its own time,
    // so that a test holds its expert to the limit in replayed time, the same on every run.
    std::function<qint64()> clockFn;

    double bid() const;
    double ask() const;
    int bars() const;
    double close(qint64 shift) const;
    double open(qint64 shift) const;
    double high(qint64 shift) const;
    double low(qint64 shift) const;
    // Moving average of closes: method 1 exponential (seeded with the mean of the first period
    // closes of the list), any other method simple.
    double ma(qint64 period, qint64 method, qint64 shift);
    // Plain average of the last period close-to-close changes, 0 to 100.
    double rsi(qint64 period, qint64 shift) const;
    void buy(double lots, double sl, double tp);
    void sell(double lots, double sl, double tp);
    void closeAll();
    int positionsCount() const;
    double balance() const;
    double equity() const;
    void print(const QString &message);
    void comment(const QString &message);
    void alert(const QString &message);
    QString symbol() const { return m_symbol; }
    int digits() const { return m_digits; }
    double point() const;
    void setTimer(qint64 seconds);
    void killTimer();

    // At most count buy and sell orders within windowMs; the next one is not passed on, and
    // orderLimitReached is emitted once. From then on no order of this expert is passed on.
    void setOrderLimit(int count, qint64 windowMs);
    bool isOrderLimitReached() const { return m_orderLimit.isReached(); }

signals:
    void timerRequested(qint64 seconds);
    void timerKilled();
    void orderLimitReached(int count, qint64 windowMs);

private:
    // Exponential average values of one period at the closed bars, index period-1 onwards.
    struct EmaLine
    {
        qint64 period = 0;
        std::vector<double> values;
        quint64 lastUse = 0;
    };

    const Candle *candleAt(qint64 shift) const;
    double emaAt(qint64 period, qint64 end);
    EmaLine &emaLine(qint64 period);
    void order(const QString &side, double lots, double sl, double tp);

    const QList<Candle> *m_candles = nullptr;
    QString m_symbol;
    int m_digits = 5;

    std::vector<EmaLine> m_emaLines;
    quint64 m_emaUse = 0;
    // What the kept values were computed from, to notice a list replaced behind our back.
    qint64 m_emaFirstTime = 0;
    qsizetype m_emaBars = 0;

    ExpertOrderLimit m_orderLimit;
    QElapsedTimer m_orderClock;
};
