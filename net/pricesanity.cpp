#include "net/pricesanity.h"

#include "net/records.h"

#include <QJsonValue>
#include <QStringList>

#include <cmath>

namespace PriceSanity {

namespace {

bool plausible(double price)
{
    return std::isfinite(price) && price > 0 && price <= maxPrice;
}

QString shown(double price)
{
    return QString::number(price, 'g', 6);
}

// The price moved by more than maxMoveFactor either way.
bool leapt(double price, double before)
{
    return price > before * maxMoveFactor || price * maxMoveFactor < before;
}

// Written out only for a quote that loses something: every frame passes here. A side of 0 is
// left out unless named.
QString shownSides(double bid, double ask, bool namedBid = false, bool namedAsk = false)
{
    QStringList sides;
    if (namedBid || bid > 0)
        sides.append(u"bid " + shown(bid));
    if (namedAsk || ask > 0)
        sides.append(u"ask " + shown(ask));
    return sides.isEmpty() ? QStringLiteral("no price") : sides.join(u", ");
}

// Whether a usable price of a side is turned away for its move from the side's last one;
// otherwise it becomes the last.
bool leaps(SidePrices &side, double price)
{
    if (side.last > 0 && leapt(price, side.last)) {
        const bool sameLevel = side.leaps > 0 && !leapt(price, side.leap);
        side.leaps = sameLevel ? side.leaps + 1 : 1;
        side.leap = price;
        if (side.leaps < messagesAtNewLevel)
            return true;
    }
    side.last = price;
    side.leaps = 0;
    return false;
}

} // namespace

QuoteCheck checkQuote(const QJsonValue &quote)
{
    QuoteCheck check;
    if (!quote.isObject()) {
        check.problem = QStringLiteral("not a quote");
        return check;
    }
    const QJsonObject object = quote.toObject();
    const QJsonValue bidValue = object.value(QLatin1String("bid"));
    const QJsonValue askValue = object.value(QLatin1String("ask"));
    const bool hasBid = !bidValue.isUndefined() && !bidValue.isNull();
    const bool hasAsk = !askValue.isUndefined() && !askValue.isNull();
    const double bid = jsonNumber(bidValue);
    const double ask = jsonNumber(askValue);
    const bool bidUsable = hasBid && plausible(bid);
    const bool askUsable = hasAsk && plausible(ask);
    const auto prices = [&] { return shownSides(bid, ask, hasBid, hasAsk); };
    if (bidUsable && askUsable && ask < bid * (1 - maxCrossedShare)) {
        check.problem = prices() + u", ask below bid";
    } else if (bidUsable && askUsable && ask > bid * (1 + maxSpreadShare)) {
        check.problem = prices() + u", ask far above bid";
    } else {
        check.bid = bidUsable ? bid : 0;
        check.ask = askUsable ? ask : 0;
        if (bidUsable != hasBid || askUsable != hasAsk || !(bidUsable || askUsable))
            check.problem = prices();
    }
    return check;
}

QJsonObject usableQuotes(const QJsonObject &data, QList<IgnoredQuote> *ignored, LastPrices *last)
{
    QJsonObject usable = data;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        QuoteCheck check = checkQuote(it.value());
        if (last && (check.bid > 0 || check.ask > 0)) {
            SymbolPrices &symbol = (*last)[it.key()];
            const double lastBid = symbol.bid.last;
            const double lastAsk = symbol.ask.last;
            const bool bidLeaps = check.bid > 0 && leaps(symbol.bid, check.bid);
            const bool askLeaps = check.ask > 0 && leaps(symbol.ask, check.ask);
            if (bidLeaps || askLeaps) {
                const QString before =
                    check.problem.isEmpty() ? shownSides(check.bid, check.ask) : check.problem;
                check.problem = before + u", more than " + shown(maxMoveFactor) + u" times from " +
                                shownSides(bidLeaps ? lastBid : 0, askLeaps ? lastAsk : 0);
                if (bidLeaps)
                    check.bid = 0;
                if (askLeaps)
                    check.ask = 0;
            }
        }
        if (check.problem.isEmpty())
            continue;
        if (check.bid > 0 || check.ask > 0) {
            // The usable side still moves the symbol; the other is left out, as in a quote
            // that names one side only.
            const QLatin1String side(check.bid > 0 ? "bid" : "ask");
            usable.insert(it.key(), QJsonObject{{side, it.value().toObject().value(side)}});
        } else {
            usable.remove(it.key());
        }
        if (ignored)
            ignored->append({it.key(), check.problem});
    }
    return usable;
}

} // namespace PriceSanity
