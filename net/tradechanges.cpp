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

QHash<QString, TradeRecord> byId(const QList<TradeRecord> &list)
{
    QHash<QString, TradeRecord> map;
    for (const TradeRecord &trade : list) {
        if (!trade.id.isEmpty())
            map.insert(trade.id, trade);
    }
    return map;
}

double level(double value)
{
    return value > 0 ? value : 0;
}

// Levels that went through a decimal round trip are not taken for a change.
bool levelsDiffer(double a, double b)
{
    return std::abs(a - b) * 1e12 > std::min(std::abs(a), std::abs(b));
}

void compareLevels(const TradeRecord &before, const TradeRecord &after, QList<Change> &out)
{
    const struct
    {
        double TradeRecord::*member;
        Kind kind;
    } levels[] = {{&TradeRecord::stopLoss, Kind::StopLossChanged},
                  {&TradeRecord::takeProfit, Kind::TakeProfitChanged}};
    for (const auto &l : levels) {
        const double from = level(before.*l.member);
        const double to = level(after.*l.member);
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

// record: the trade in the history loaded after, when it is listed there.
Change closed(const TradeRecord &trade, const TradeRecord *record)
{
    Change change;
    change.kind = Kind::PositionClosed;
    change.trade = trade;
    if (record) {
        change.profit = record->pnl;
        change.reason = record->closeReason;
    }
    return change;
}

} // namespace

QList<Change> TradeChanges::compare(const Lists &before, const Lists &after,
                                    const QList<TradeRecord> &history)
{
    const QHash<QString, TradeRecord> open = byId(after.open);
    const QHash<QString, TradeRecord> pending = byId(after.pending);
    const QHash<QString, TradeRecord> closedTrades = byId(history);
    const auto closedRecord = [&closedTrades](const QString &id) -> const TradeRecord * {
        const auto found = closedTrades.constFind(id);
        return found == closedTrades.constEnd() ? nullptr : &*found;
    };
    QList<Change> out;

    for (const TradeRecord &trade : before.open) {
        if (trade.id.isEmpty())
            continue;
        const auto now = open.constFind(trade.id);
        if (now != open.constEnd())
            compareLevels(trade, *now, out);
        else
            out.append(closed(trade, closedRecord(trade.id)));
    }
    for (const TradeRecord &trade : before.pending) {
        const QString &id = trade.id;
        if (id.isEmpty())
            continue;
        const auto now = pending.constFind(id);
        if (now != pending.constEnd()) {
            compareLevels(trade, *now, out);
            continue;
        }
        Change change;
        change.trade = trade;
        const TradeRecord *record = closedRecord(id);
        const bool cancelled =
            (record && record->status == u"CANCELLED") || (!open.contains(id) && !record);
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
    const TradeRecord &t = change.trade;
    const QString &symbol = t.symbol;
    const QString description =
        QStringLiteral("%1 %2 %3").arg(t.typeText(), QString::number(t.lotSize, 'f', 2), symbol);
    const QString ticket = shortId(t.id);
    const auto price = [&](double value) {
        return value > 0 ? formatPrice(value, digits.value(symbol, 5)) : text("none");
    };
    const QString owner = t.isPending() ? text("Pending order") : text("Position");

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
