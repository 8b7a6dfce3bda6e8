#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// One quote of a price map, read out of its JSON once.
struct PriceQuote
{
    QString symbol;
    double bid = 0;
    double ask = 0;
};

using PriceQuotes = QList<PriceQuote>;

// The quotes of a price map, in the map's order: a price that is missing or does not read as a
// number reads as 0. The feed reads every checked map once, on its reader's thread, so that the
// panes that look at all its symbols need not walk the JSON each.
PriceQuotes readQuotes(const QJsonObject &prices);

// The quote of a symbol in a message (a price map holds each symbol once), or null when the
// message has no price for it.
const PriceQuote *findQuote(const PriceQuotes &quotes, const QString &symbol);
