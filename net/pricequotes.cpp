#include "net/pricequotes.h"

#include "net/records.h"

PriceQuotes readQuotes(const QJsonObject &prices)
{
    PriceQuotes quotes;
    quotes.reserve(prices.size());
    for (auto it = prices.constBegin(); it != prices.constEnd(); ++it) {
        const QJsonObject quote = it.value().toObject();
        quotes.append({it.key(), jsonNumber(quote.value(QLatin1String("bid"))),
                       jsonNumber(quote.value(QLatin1String("ask")))});
    }
    return quotes;
}

const PriceQuote *findQuote(const PriceQuotes &quotes, const QString &symbol)
{
    for (const PriceQuote &quote : quotes) {
        if (quote.symbol == symbol)
            return &quote;
    }
    return nullptr;
}
