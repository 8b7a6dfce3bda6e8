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

// The price moved by more than maxMoveFactor either way.
bool leapt(double price, double before)
{
    return price > before * maxMoveFactor || price * maxMoveFactor < before;
}

// Written out only for a quote that is turned away: every frame passes here.
QString shownQuote(double bid, double ask)
{
    return u"bid " + shown(bid) + u", ask " + shown(ask);
}

// The quote's problem apart from its move; its prices in bid and ask when it is an object.
QString problemOf(const QJsonValue &quote, double *bid, double *ask)
{
    if (!quote.isObject())
        return QStringLiteral("not a quote");
    const QJsonObject object = quote.toObject();
    *bid = jsonNumber(object.value(QLatin1String("bid")));
    *ask = jsonNumber(object.value(QLatin1String("ask")));
    if (!plausible(*bid) || !plausible(*ask))
        return shownQuote(*bid, *ask);
    if (*ask < *bid * (1 - maxCrossedShare))
        return shownQuote(*bid, *ask) + u", ask below bid";
    if (*ask > *bid * (1 + maxSpreadShare))
        return shownQuote(*bid, *ask) + u", ask far above bid";
    return QString();
}

// The move check of a quote that is otherwise usable, and what it leaves of the symbol.
QString moveProblem(SymbolPrices &symbol, bool known, double bid, double ask)
{
    if (known && (leapt(bid, symbol.bid) || leapt(ask, symbol.ask))) {
        const bool sameLevel =
            symbol.leaps > 0 && !leapt(bid, symbol.leapBid) && !leapt(ask, symbol.leapAsk);
        symbol.leaps = sameLevel ? symbol.leaps + 1 : 1;
        symbol.leapBid = bid;
        symbol.leapAsk = ask;
        if (symbol.leaps < messagesAtNewLevel)
            return shownQuote(bid, ask) + u", more than " + shown(maxMoveFactor) + u" times from " +
                   shownQuote(symbol.bid, symbol.ask);
    }
    symbol.bid = bid;
    symbol.ask = ask;
    symbol.leaps = 0;
    return QString();
}

} // namespace

QString quoteProblem(const QJsonValue &quote)
{
    double bid = 0;
    double ask = 0;
    return problemOf(quote, &bid, &ask);
}

QJsonObject usableQuotes(const QJsonObject &data, QList<IgnoredQuote> *ignored, LastPrices *last)
{
    QJsonObject usable = data;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        double bid = 0;
        double ask = 0;
        QString problem = problemOf(it.value(), &bid, &ask);
        if (problem.isEmpty() && last) {
            auto symbol = last->find(it.key());
            const bool known = symbol != last->end();
            if (!known)
                symbol = last->insert(it.key(), SymbolPrices());
            problem = moveProblem(*symbol, known, bid, ask);
        }
        if (problem.isEmpty())
            continue;
        usable.remove(it.key());
        if (ignored)
            ignored->append({it.key(), problem});
    }
    return usable;
}

} // namespace PriceSanity
