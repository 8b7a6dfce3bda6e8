#pragma once

#include "sim/simtypes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QTimer>

class PriceWalk;
class SimStore;

// Accounts and trades on the simulator's prices: placement with validation, modification,
// closing, cancelling, pending triggers, stop-loss and take-profit hits, margin, commission,
// profit and the challenge rules. Every change is written in one database transaction before
// the in-memory state moves.
class TradingEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TradingEngine)

public:
    struct Result
    {
        int status = 200;
        QString message;
        QJsonObject body;
        bool ok() const { return status < 300; }
    };

    TradingEngine(SimStore *store, PriceWalk *walk, int leverage, QObject *parent = nullptr);

    bool load(QString *error);
    // Takes the accounts and open and pending trades from the store again, after a transaction
    // that had moved them in memory failed to commit.
    void reload();
    // The five seeded accounts (and a little history) of a new user.
    bool seedAccounts(const QString &userId, quint32 seed);

    QList<SimAccount> accountsOf(const QString &userId) const;
    const SimAccount *account(const QString &id) const;
    QJsonObject accountJson(const SimAccount &a) const;
    QJsonObject tradeJson(const SimTrade &t) const;

    QJsonArray openTrades(const QString &accountId) const;
    QJsonArray pendingTrades(const QString &accountId) const;
    // Floating profits of every open position of the user: the rows of "trades_update".
    QJsonArray pnlRows(const QString &userId) const;

    Result place(const QString &userId, const QJsonObject &body);
    Result modify(const QString &userId, const QString &tradeId, const QJsonObject &body);
    Result close(const QString &userId, const QString &tradeId);
    Result cancel(const QString &userId, const QString &tradeId);

    // Fault and test hooks.
    void setMarketOpen(const QString &symbol, bool open);
    Result setAccount(const QString &accountId, const QJsonObject &args);
    // What a UTC midnight does, now: swaps charged, daily loss limits measured from here.
    void rollDayNow();

    // Runs pending triggers, stop-loss and take-profit and the account rules after a move.
    void onPricesMoved(const QStringList &symbols);

signals:
    void ordersChanged(const QString &userId, const QString &accountId, bool filled,
                       const QString &closeReason, const QString &tradeId);
    void accountUpdated(const QString &userId, const QString &accountId, const QString &status);

private:
    struct CloseEvent
    {
        QString accountId;
        QString tradeId;
        QString reason;
    };

    QJsonArray tradesOf(const QString &accountId, const QString &status) const;
    double floatingGross(const SimTrade &t) const;
    double netPnl(const SimTrade &t) const;
    double marginFor(const SimSymbol &s, double lots, double price, int leverage) const;
    double equity(const SimAccount &a) const;
    double usedMargin(const QString &accountId) const;
    const SimTrade *ownTrade(const QString &userId, const QString &tradeId) const;
    QString validateLevels(const SimSymbol &s, bool buy, bool pending, double reference,
                           double stopLoss, double takeProfit) const;
    SimTrade closedCopy(const SimTrade &t, const QString &reason, qint64 now) const;
    void evaluateAccount(const QString &accountId);
    void rollDay(SimAccount &a) const;
    void chargeSwaps(bool force = false);

    SimStore *m_store;
    PriceWalk *m_walk;
    int m_leverage;
    QMap<QString, SimAccount> m_accounts; // by id
    QMap<QString, SimTrade> m_active;     // open and pending trades by id
    QSet<QString> m_closedMarkets;
    QTimer m_swapTimer;
};
