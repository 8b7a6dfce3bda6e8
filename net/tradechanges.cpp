#include "net/tradechanges.h"

#include "net/records.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

using Change = TradeChanges::Change;
using Kind = TradeChanges::Change::Kind;

QString text(const char *source)
{
    return QCoreApplication::translate("TradeChanges", source);
}

QString idOf(const QJsonObject &trade)
{
    return trade.value(QLatin1String("id")).toString();
}

QHash<QString, QJsonObject> byId(const QJsonArray &list)
{
    QHash<QString, QJsonObject> map;
    for (const QJsonValue &value : list) {
        const QJsonObject trade = value.toObject();
        const QString id = idOf(trade);
        if (!id.isEmpty())
            map.insert(id, trade);
    }
    return map;
}

double level(const QJsonObject &trade, const char *member)
{
    const double value = jsonNumber(trade.value(QLatin1String(member)));
    return value > 0 ? value : 0;
}

// Levels that went through a decimal round trip are not taken for a change.
bool levelsDiffer(double a, double b)
{
    return std::abs(a - b) * 1e12 > std::min(std::abs(a), std::abs(b));
}

void compareLevels(const QJsonObject &before, const QJsonObject &after, QList<Change> &out)
{
    const struct
    {
        const char *member;
        Kind kind;
    } levels[] = {{"stopLoss", Kind::StopLossChanged}, {"takeProfit", Kind::TakeProfitChanged}};
    for (const auto &l : levels) {
        const double from = level(before, l.member);
        const double to = level(after, l.member);
        if (levelsDiffer(from, to)) {
            Change change;
            change.kind = l.kind;
            change.trade = before;
            change.from = from;
            change.to = to;
            out.append(change);
        }
    }
}

Change closed(const QJsonObject &trade, const QJsonObject &record)
{
    Change change;
    change.kind = Kind::PositionClosed;
    change.trade = trade;
    if (!record.isEmpty()) {
        change.profit = jsonNumber(record.value(QLatin1String("pnl")));
        change.reason = record.value(QLatin1String("closeReason")).toString();
    }
    return change;
}

} // namespace

QList<Change> TradeChanges::compare(const Lists &before, const Lists &after,
                                    const QJsonArray &history)
{
    const QHash<QString, QJsonObject> open = byId(after.open);
    const QHash<QString, QJsonObject> pending = byId(after.pending);
    const QHash<QString, QJsonObject> closedTrades = byId(history);
    QList<Change> out;

    for (const QJsonValue &value : before.open) {
        const QJsonObject trade = value.toObject();
        const QString id = idOf(trade);
        if (id.isEmpty())
            continue;
        if (open.contains(id))
            compareLevels(trade, open.value(id), out);
        else
            out.append(closed(trade, closedTrades.value(id)));
    }
    for (const QJsonValue &value : before.pending) {
        const QJsonObject trade = value.toObject();
        const QString id = idOf(trade);
        if (id.isEmpty())
            continue;
        if (pending.contains(id)) {
            compareLevels(trade, pending.value(id), out);
            continue;
        }
        Change change;
        change.trade = trade;
        const QJsonObject record = closedTrades.value(id);
        const bool cancelled = record.value(QLatin1String("status")).toString() == u"CANCELLED" ||
                               (!open.contains(id) && record.isEmpty());
        change.kind = cancelled ? Kind::OrderCancelled : Kind::OrderFilled;
        out.append(change);
        // Filled and closed again before the feed came back.
        if (!cancelled && !open.contains(id))
            out.append(closed(trade, record));
    }
    return out;
}

QString TradeChanges::journalLine(const Change &change, const QHash<QString, int> &digits)
{
    const QJsonObject &t = change.trade;
    const QString symbol = t.value(QLatin1String("symbol")).toString();
    const QString description =
        QStringLiteral("%1 %2 %3")
            .arg(tradeTypeText(t),
                 QString::number(jsonNumber(t.value(QLatin1String("lotSize"))), 'f', 2), symbol);
    const QString ticket = shortId(idOf(t));
    const auto price = [&](double value) {
        return value > 0 ? formatPrice(value, digits.value(symbol, 5)) : text("none");
    };
    const bool pending = t.value(QLatin1String("status")).toString() == u"PENDING";
    const QString owner = pending ? text("Pending order") : text("Position");

    switch (change.kind) {
    case Kind::PositionClosed:
        if (!change.profit)
            return text("Position #%1 %2 closed").arg(ticket, description);
        if (change.reason.isEmpty())
            return text("Position #%1 %2 closed, profit %3")
                .arg(ticket, description, formatMoney(*change.profit));
        return text("Position #%1 %2 closed (%3), profit %4")
            .arg(ticket, description, change.reason, formatMoney(*change.profit));
    case Kind::OrderFilled:
        return text("Pending order #%1 %2 filled").arg(ticket, description);
    case Kind::OrderCancelled:
        return text("Pending order #%1 %2 cancelled").arg(ticket, description);
    case Kind::StopLossChanged:
        return text("%1 #%2 %3: stop loss %4 → %5")
            .arg(owner, ticket, description, price(change.from), price(change.to));
    case Kind::TakeProfitChanged:
        return text("%1 #%2 %3: take profit %4 → %5")
            .arg(owner, ticket, description, price(change.from), price(change.to));
    }
    return QString();
}

QString TradeChanges::summary(const QList<Change> &changes)
{
    int closedCount = 0;
    int filled = 0;
    int cancelled = 0;
    int levels = 0;
    for (const Change &change : changes) {
        switch (change.kind) {
        case Kind::PositionClosed:
            ++closedCount;
            break;
        case Kind::OrderFilled:
            ++filled;
            break;
        case Kind::OrderCancelled:
            ++cancelled;
            break;
        case Kind::StopLossChanged:
        case Kind::TakeProfitChanged:
            ++levels;
            break;
        }
    }
    QStringList parts;
    const auto count = [&parts](int n, const char *one, const char *many) {
        if (n == 1)
            parts << text(one);
        else if (n > 1)
            parts << text(many).arg(n);
    };
    count(closedCount, "1 position closed", "%1 positions closed");
    count(filled, "1 order filled", "%1 orders filled");
    count(cancelled, "1 order cancelled", "%1 orders cancelled");
    count(levels, "1 stop or target changed", "%1 stops or targets changed");
    if (parts.isEmpty())
        return QString();
    return text("While disconnected: %1").arg(parts.join(QStringLiteral(", ")));
}
