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
    check.bid = hasBid && plausible(bid);
    check.ask = hasAsk && plausible(ask);
    // Written out only for a quote that loses something: every frame passes here.
    const auto prices = [&]() -> QString {
        QStringList sides;
        if (hasBid)
            sides.append(u"bid " + shown(bid));
        if (hasAsk)
            sides.append(u"ask " + shown(ask));
        return sides.isEmpty() ? QStringLiteral("no price") : sides.join(u", ");
    };
    if (check.bid && check.ask && ask < bid * (1 - maxCrossedShare)) {
        check.bid = false;
        check.ask = false;
        check.problem = prices() + u", ask below bid";
    } else if (check.bid != hasBid || check.ask != hasAsk || !(check.bid || check.ask)) {
        check.problem = prices();
    }
    return check;
}

QJsonObject usableQuotes(const QJsonObject &data, QList<IgnoredQuote> *ignored)
{
    QJsonObject usable = data;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        const QuoteCheck check = checkQuote(it.value());
        if (check.problem.isEmpty())
            continue;
        if (check.bid || check.ask) {
            // The usable side still moves the symbol; the other is left out, as in a quote
            // that names one side only.
            const QLatin1String side(check.bid ? "bid" : "ask");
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
