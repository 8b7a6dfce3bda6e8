#pragma once

#include "base/soundfiles.h"
#include "net/traderecord.h"
#include "trading/riskcalculator.h"
#include "trading/ruleguard.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class ApiClient;
class QNetworkReply;

// The commands that change the account outside the order and modify dialogs: closing one
// position or all of a symbol's, cancelling a pending order, moving a level dragged on a chart, the
// one-click order, and an Expert Advisor's order and close-all under the Algo Trading switch. They
// send the request and report how it ended; questions to the user are the caller's, asked before it
// calls. What the outcome shows comes out as signals, in the order the terminal shows it: the
// sound, the Journal or Experts line, then the lists to reload.
class TradeCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TradeCommands)

public:
    explicit TradeCommands(ApiClient *api, QObject *parent = nullptr);
    ~TradeCommands() override;

    // The Algo Trading switch: off at start; it gates only the two expert commands.
    bool algoTrading() const { return m_algoTrading; }
    void setAlgoTrading(bool on) { m_algoTrading = on; }

    // Closes an open position (the caller has asked). An empty id sends nothing.
    void closePosition(const QString &tradeId);
    // Cancels a pending order. An empty id sends nothing.
    void cancelOrder(const QString &tradeId);
    // Moves the "SL", "TP" or (any other kind) trigger level of the trade, whose current
    // record keeps its other levels.
    void moveLevel(const QString &tradeId, const TradeRecord &trade, const QString &kind,
                   double price);
    // A market order of the one-click panel; nothing without an account.
    void placeQuickOrder(const QString &accountId, const QString &symbol, const QString &side,
                         double lots);

    using OrderAnswer = std::function<void(bool accepted, const QString &tradeId)>;
    using CloseAnswer = std::function<void(const QString &tradeId, bool closed)>;

    // An expert's order body (without "accountId"). Not sent while Algo Trading is off, without
    // an account, or when the rule guard refuses it (risk: the money in the account currency;
    // guard: none when nothing guards the account). answered (when set) hears whether the
    // server accepted it, false when it was not sent, and the id of the position or order the
    // answer names (empty when it names none).
    void placeExpertOrder(const QJsonObject &body, const QString &accountId,
                          const RiskCalculator &risk, const RuleGuard *guard,
                          const OrderAnswer &answered);
    // An expert's close-all: closes each of the given open positions that is on the symbol
    // (the expert's own; the caller chose them). The answers only reload the lists, and tell
    // answered (when set) how each close ended; a close not sent is answered false at once.
    // The one line says how many closes were sent.
    void closeAllForSymbol(const QString &symbol, const QList<TradeRecord> &positions,
                           const CloseAnswer &answered = {});
    // The trader's close-all (the caller has asked): closes every one of the open positions on
    // the symbol, never gated by Algo Trading. Once every answer is in, one sound and one
    // Journal line say how many closed, then the lists reload once.
    void closePositionsOf(const QString &symbol, const QList<TradeRecord> &openPositions);

    // A command the server refused or that failed on the way (or that the guard refused):
    // which command, for which symbol or trade, and the line that says why, so that the
    // reason can be shown where the trader sent it.
    enum class Command
    {
        ClosePosition,
        CancelOrder,
        MoveLevel,
        QuickOrder,
        ExpertOrder,
        ExpertClose,
    };
    struct Failure
    {
        Command command = Command::ClosePosition;
        QString symbol; // empty for a close or cancel, which name the trade
        QString tradeId;
        QString text;
    };

signals:
    void soundDue(SoundKind kind);
    // After the sound and the line of the failure, before the reloads.
    void commandFailed(const TradeCommands::Failure &failure);
    void journalLine(const QString &source, const QString &message);
    void expertsLine(const QString &source, const QString &message);
    void accountsReloadDue();
    // The open positions and pending orders.
    void tradesReloadDue();
    void historyReloadDue();

private:
    // The guard refuses the order: the Experts line is written.
    bool refuseExpertOrder(const QJsonObject &order, const RiskCalculator &risk,
                           const RuleGuard *guard);
    // A write's completion that tells done whether the server accepted it.
    static std::function<void(QNetworkReply *)>
    accepted(std::function<void(bool ok, const QString &error)> done);
    // The same for a placement, whose accepted answer names the placed trade (its id to done).
    static std::function<void(QNetworkReply *)>
    placed(std::function<void(bool ok, const QString &error)> done);
    static std::function<void(QNetworkReply *)>
    placedWithId(std::function<void(bool ok, const QString &error, const QString &tradeId)> done);

    QPointer<ApiClient> m_api;
    bool m_algoTrading = false;
};
