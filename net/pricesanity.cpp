#include "net/pricesanity.h"

#include "net/records.h"

#include <QJsonValue>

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

QString quoteProblem(const QJsonValue &quote)
{
    if (!quote.isObject())
        return QStringLiteral("not a quote");
    const QJsonObject object = quote.toObject();
    const double bid = jsonNumber(object.value(QLatin1String("bid")));
    const double ask = jsonNumber(object.value(QLatin1String("ask")));
    // Written out only for a quote that is turned away: every frame passes here.
    const auto prices = [bid, ask]() -> QString {
        return u"bid " + shown(bid) + u", ask " + shown(ask);
    };
    if (!plausible(bid) || !plausible(ask))
        return prices();
    if (ask < bid * (1 - maxCrossedShare))
        return prices() + u", ask below bid";
    return QString();
}

QJsonObject usableQuotes(const QJsonObject &data, QList<IgnoredQuote> *ignored)
{
    QJsonObject usable = data;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        const QString problem = quoteProblem(it.value());
        if (problem.isEmpty())
            continue;
        usable.remove(it.key());
        if (ignored)
            ignored->append({it.key(), problem});
    }
    return usable;
}

} // namespace PriceSanity
