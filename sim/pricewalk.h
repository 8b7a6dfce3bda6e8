#pragma once

#include "sim/simtypes.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

#include <map>

// The market: a seeded random walk of every symbol's price, the minute bars it leaves behind,
// and a candle history that ends where the live prices begin.
class PriceWalk final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PriceWalk)

public:
    struct Bar
    {
        qint64 time = 0;
        double open = 0, high = 0, low = 0, close = 0;
        qint64 volume = 0;
    };

    PriceWalk(quint32 seed, double ticksPerSecond, QObject *parent = nullptr);

    const QList<SimSymbol> &symbols() const { return m_symbols; }
    const SimSymbol *symbol(const QString &name) const;
    SimPrice price(const QString &name) const { return m_prices.value(name); }
    const QHash<QString, SimPrice> &prices() const { return m_prices; }

    QJsonArray symbolsJson() const;
    QJsonObject pricesJson(const QStringList &names = {}) const;

    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    void setRate(double ticksPerSecond);
    double rate() const { return m_rate; }

    // Moves a symbol to the given prices at once (ask <= 0: bid plus the usual spread).
    bool setPrice(const QString &name, double bid, double ask);

    // Candles of a timeframe code, oldest first, the last one forming; empty for an unknown code.
    QList<Bar> candles(const QString &symbol, const QString &timeframe, int count);
    // The newest count candles that start before `to` (ms since the epoch), oldest first. The
    // history reaches deepHistoryBars bars back from start-up (not before the epoch); it is
    // generated from the seed a block at a time, only as far back as asked for.
    QList<Bar> candlesBefore(const QString &symbol, const QString &timeframe, int count, qint64 to);
    static constexpr qint64 deepHistoryBars = 101000;
    static qint64 timeframeMs(const QString &code);

    // A currency amount in the symbol's quote currency converted to USD at current prices.
    double toUsd(const SimSymbol &s, double quoteAmount) const;

signals:
    // Symbols whose prices changed, after the change.
    void moved(const QStringList &names);

private:
    void tick();
    void record(const QString &name, qint64 now);
    double gaussian();
    const QList<Bar> &history(const SimSymbol &s, qint64 ms);
    // Generated bars k = from .. to - 1 counted back from the newest bar before start-up
    // (k = 0), newest first, before-epoch ones included.
    QList<Bar> generated(const SimSymbol &s, qint64 ms, qint64 from, qint64 to);
    // One block of the generated history; block 0 is history()'s.
    QList<Bar> generateBlock(const SimSymbol &s, qint64 ms, qint64 block, double closeLog) const;

    quint32 m_seed;
    double m_rate;
    bool m_paused = false;
    qint64 m_startMs;
    QRandomGenerator m_rng;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QList<SimSymbol> m_symbols;
    QHash<QString, SimPrice> m_prices;
    QHash<QString, QList<Bar>> m_minutes; // live minute bars since start-up
    std::map<std::pair<QString, qint64>, QList<Bar>> m_history;
    // Per symbol and bar duration, the log close of each generated block's newest bar, as far
    // back as any request went: older blocks are generated again from it when asked for.
    std::map<std::pair<QString, qint64>, QList<double>> m_blockCloses;
};
