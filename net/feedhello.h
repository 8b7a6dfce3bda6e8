#pragma once

#include "net/pricequotes.h"
#include "net/symbolrecord.h"

#include <QJsonObject>
#include <QList>

// The feed's greeting after each connection: the tradable symbols and their current prices.
struct FeedHello
{
    QList<SymbolRecord> symbols; // every element of "symbols", in the order sent
    PriceQuotes prices;          // the "prices" map, read

    static FeedHello read(const QJsonObject &hello);
};
