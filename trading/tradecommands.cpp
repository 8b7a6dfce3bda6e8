#include "trading/tradecommands.h"

#include "net/apiclient.h"
#include "net/apipaths.h"
#include "net/records.h"
#include "trading/orderrequests.h"

#include <QNetworkReply>

#include <memory>

TradeCommands::TradeCommands(ApiClient *api, QObject *parent) : QObject(parent), m_api(api) {}

TradeCommands::~TradeCommands() = default;

std::function<void(QNetworkReply *)>
TradeCommands::accepted(std::function<void(bool ok, const QString &error)> done)
{
    return [done = std::move(done)](QNetworkReply *reply) {
        const OrderRequests::Result result = OrderRequests::readReply(reply);
        done(result.outcome == OrderRequests::Outcome::Accepted, result.errorText);
    };
}

std::function<void(QNetworkReply *)>
TradeCommands::placed(std::function<void(bool ok, const QString &error)> done)
{
    return placedWithId([done = std::move(done)](bool ok, const QString &error, const QString &) {
        done(ok, error);
    });
}

std::function<void(QNetworkReply *)> TradeCommands::placedWithId(
    std::function<void(bool ok, const QString &error, const QString &tradeId)> done)
{
    return [done = std::move(done)](QNetworkReply *reply) {
        const OrderRequests::Result result = OrderRequests::readPlacementReply(reply);
        done(result.outcome == OrderRequests::Outcome::Accepted, result.errorText, result.tradeId);
    };
}

void TradeCommands::closePosition(const QString &tradeId)
{
    if (tradeId.isEmpty() || !m_api)
        return;
    m_api->post(ApiPaths::closeTrade(tradeId), QJsonObject(), this,
                accepted([this, tradeId](bool ok, const QString &error) {
                    emit soundDue(ok ? SoundClose : SoundError);
                    const QString line =
                        ok ? tr("Position closed") : tr("Close failed: %1").arg(error);
                    emit journalLine(QStringLiteral("Trade"), line);
                    if (!ok)
                        emit commandFailed({Command::ClosePosition, QString(), tradeId, line});
                    emit accountsReloadDue();
                    emit tradesReloadDue();
                    emit historyReloadDue();
                }));
}

void TradeCommands::cancelOrder(const QString &tradeId)
{
    if (tradeId.isEmpty() || !m_api)
        return;
    m_api->post(ApiPaths::cancelOrder(tradeId), QJsonObject(), this,
                accepted([this, tradeId](bool ok, const QString &error) {
                    emit soundDue(ok ? SoundClose : SoundError);
                    const QString line =
                        ok ? tr("Pending order cancelled") : tr("Cancel failed: %1").arg(error);
                    emit journalLine(QStringLiteral("Trade"), line);
                    if (!ok)
                        emit commandFailed({Command::CancelOrder, QString(), tradeId, line});
                    emit tradesReloadDue();
                }));
}

void TradeCommands::moveLevel(const QString &tradeId, const TradeRecord &trade, const QString &kind,
                              double price)
{
    if (tradeId.isEmpty() || !m_api)
        return;
    const QJsonObject body = OrderRequests::levelModificationBody(trade, kind, price);
    const QString symbol = trade.symbol;
    m_api->put(ApiPaths::modifyTrade(tradeId), body, this,
               accepted([this, tradeId, symbol, kind, price](bool ok, const QString &error) {
                   emit soundDue(ok ? SoundOpen : SoundError);
                   const QString line =
                       ok ? tr("%1 moved to %2").arg(kind, QString::number(price, 'g', 15))
                          : tr("Modify failed: %1").arg(error);
                   emit journalLine(QStringLiteral("Trade"), line);
                   if (!ok)
                       emit commandFailed({Command::MoveLevel, symbol, tradeId, line});
                   emit tradesReloadDue();
               }));
}

void TradeCommands::placeQuickOrder(const QString &accountId, const QString &symbol,
                                    const QString &side, double lots)
{
    if (accountId.isEmpty() || !m_api)
        return;
    const QJsonObject body = OrderRequests::quickTradeBody(accountId, symbol, side, lots);
    m_api->post(ApiPaths::placeOrder(), body, this,
                placed([this, symbol, side](bool ok, const QString &error) {
                    emit soundDue(ok ? SoundOpen : SoundError);
                    const QString line = ok ? tr("One-click %1 %2 executed").arg(side, symbol)
                                            : tr("One-click order failed: %1").arg(error);
                    emit journalLine(QStringLiteral("Trade"), line);
                    if (!ok)
                        emit commandFailed({Command::QuickOrder, symbol, QString(), line});
                    emit accountsReloadDue();
                    emit tradesReloadDue();
                }));
}

void TradeCommands::placeExpertOrder(const QJsonObject &body, const QString &accountId,
                                     const RiskCalculator &risk, const RuleGuard *guard,
                                     const OrderAnswer &answered)
{
    const auto notSent = [&answered] {
        if (answered)
            answered(false, QString());
    };
    if (!m_algoTrading) {
        emit expertsLine(QStringLiteral("Expert"),
                         tr("Algo Trading is OFF — order ignored. Enable it in the toolbar."));
        notSent();
        return;
    }
    if (accountId.isEmpty() || !m_api) {
        notSent();
        return;
    }
    if (refuseExpertOrder(body, risk, guard)) {
        notSent();
        return;
    }
    QJsonObject order = body;
    order.insert(QLatin1String("accountId"), accountId);
    const QString type = order.value(QLatin1String("type")).toString();
    const QString lots = QString::number(jsonNumber(order.value(QLatin1String("lotSize"))), 'f', 2);
    const QString symbol = order.value(QLatin1String("symbol")).toString();
    m_api->post(ApiPaths::placeOrder(), order, this,
                placedWithId([this, type, lots, symbol, answered](bool ok, const QString &error,
                                                                  const QString &tradeId) {
                    if (answered)
                        answered(ok, ok ? tradeId : QString());
                    emit soundDue(ok ? SoundOpen : SoundError);
                    const QString line = ok ? tr("%1 %2 %3 executed").arg(type, lots, symbol)
                                            : tr("Order failed: %1").arg(error);
                    emit expertsLine(QStringLiteral("Expert"), line);
                    if (!ok)
                        emit commandFailed({Command::ExpertOrder, symbol, QString(), line});
                    emit accountsReloadDue();
                    emit tradesReloadDue();
                }));
}

bool TradeCommands::refuseExpertOrder(const QJsonObject &order, const RiskCalculator &risk,
                                      const RuleGuard *guard)
{
    if (!guard)
        return false;
    RuleGuard::Order checked;
    checked.path = RuleGuard::Path::Expert;
    checked.symbol = order.value(QLatin1String("symbol")).toString();
    checked.side = order.value(QLatin1String("type")).toString() == u"BUY"
                       ? RiskCalculator::Side::Buy
                       : RiskCalculator::Side::Sell;
    checked.lots = jsonNumber(order.value(QLatin1String("lotSize")));
    checked.from = risk.entryPrice(checked.symbol, checked.side, false, 0);
    checked.stop = jsonNumber(order.value(QLatin1String("stopLoss")));
    const RuleGuard::Verdict verdict = guard->check(checked, risk);
    if (verdict.passes())
        return false;
    const QString line = tr("Order refused: %1").arg(verdict.text);
    emit soundDue(SoundError);
    emit expertsLine(QStringLiteral("Expert"), line);
    emit commandFailed({Command::ExpertOrder, checked.symbol, QString(), line});
    return true;
}

void TradeCommands::closeAllForSymbol(const QString &symbol, const QList<TradeRecord> &positions,
                                      const CloseAnswer &answered)
{
    const auto notSent = [&] {
        if (!answered)
            return;
        for (const TradeRecord &trade : positions)
            answered(trade.id, false);
    };
    if (!m_algoTrading) {
        emit expertsLine(QStringLiteral("Expert"), tr("Algo Trading is OFF — close ignored."));
        notSent();
        return;
    }
    if (!m_api) {
        notSent();
        return;
    }
    int sent = 0;
    for (const TradeRecord &trade : positions) {
        if (trade.id.isEmpty() || trade.symbol != symbol) {
            if (answered)
                answered(trade.id, false);
            continue;
        }
        m_api->post(
            ApiPaths::closeTrade(trade.id), QJsonObject(), this,
            accepted([this, symbol, id = trade.id, answered](bool ok, const QString &error) {
                if (answered)
                    answered(id, ok);
                // No line per position; a refusal is still shown where the expert runs.
                if (!ok) {
                    emit soundDue(SoundError);
                    emit commandFailed(
                        {Command::ExpertClose, symbol, id, tr("Close failed: %1").arg(error)});
                }
                emit accountsReloadDue();
                emit tradesReloadDue();
                emit historyReloadDue();
            }));
        ++sent;
    }
    if (sent > 0) {
        emit soundDue(SoundClose);
        emit expertsLine(QStringLiteral("Expert"),
                         tr("Closing %1 position(s) on %2").arg(sent).arg(symbol));
    }
}

void TradeCommands::closePositionsOf(const QString &symbol, const QList<TradeRecord> &openPositions)
{
    if (!m_api)
        return;
    struct Tally
    {
        int sent = 0;
        int answered = 0;
        int closed = 0;
        QString firstError;
    };
    const auto tally = std::make_shared<Tally>();
    for (const TradeRecord &trade : openPositions) {
        if (!trade.id.isEmpty() && trade.symbol == symbol)
            ++tally->sent;
    }
    for (const TradeRecord &trade : openPositions) {
        if (trade.id.isEmpty() || trade.symbol != symbol)
            continue;
        m_api->post(ApiPaths::closeTrade(trade.id), QJsonObject(), this,
                    accepted([this, tally, symbol](bool ok, const QString &error) {
                        ++tally->answered;
                        if (ok)
                            ++tally->closed;
                        else if (tally->firstError.isEmpty())
                            tally->firstError = error;
                        if (tally->answered < tally->sent)
                            return;
                        const int failed = tally->sent - tally->closed;
                        emit soundDue(failed == 0 ? SoundClose : SoundError);
                        emit journalLine(
                            QStringLiteral("Trade"),
                            failed == 0
                                ? tr("Closed %1 position(s) on %2").arg(tally->closed).arg(symbol)
                                : tr("Closed %1 of %2 position(s) on %3; %4 failed: %5")
                                      .arg(tally->closed)
                                      .arg(tally->sent)
                                      .arg(symbol)
                                      .arg(failed)
                                      .arg(tally->firstError));
                        emit accountsReloadDue();
                        emit tradesReloadDue();
                        emit historyReloadDue();
                    }));
    }
}
