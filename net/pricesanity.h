#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// The check every price of the feed passes before any receiver sees it (Market Watch, charts,
// alerts, the Toolbox, the order dialog): a faulty or hostile feed must not put absurd numbers
// into a forming bar, an axis or an alert. Each side of a quote is taken on its own: a quote may
// name only the side that moved, and a bad side does not take a good one with it.
namespace PriceSanity {

// Beyond this no traded price is plausible; far above every real symbol's price.
constexpr double maxPrice = 1e9;
// An ask below the bid by more than this share of the bid is not a real crossed market.
constexpr double maxCrossedShare = 0.01;
// An ask above the bid by more than this share of the bid is no market either.
constexpr double maxSpreadShare = 0.10;
// No real price moves by more than this factor, up or down, from one message to the next.
constexpr double maxMoveFactor = 10;
// A new level that holds for this many messages in a row is taken after all, so that real
// prices come back after a wrong first one.
constexpr int messagesAtNewLevel = 5;

// What the move check keeps of one side of a symbol: its last usable price, and the run of
// prices at another level turned away since.
struct SidePrices
{
    double last = 0; // 0: none yet
    double leap = 0; // the last price turned away for its move
    int leaps = 0;   // prices in a row at its level
};
struct SymbolPrices
{
    SidePrices bid;
    SidePrices ask;
};
using LastPrices = QHash<QString, SymbolPrices>;

struct IgnoredQuote
{
    QString symbol;
    QString reason; // for the Journal, e.g. "bid 1e+308, ask 0"
};

// What the fixed limits leave of a quote (an object with "bid" and "ask", numbers or numeric
// strings). A side is usable when it is finite, positive and at most maxPrice; a side that is
// missing (or null) is no fault. A quote whose ask is below its bid by more than
// maxCrossedShare of it, or above it by more than maxSpreadShare, keeps neither: either side
// may be the wrong one.
struct QuoteCheck
{
    double bid = 0; // the usable bid; 0 when the quote names none or it was turned away
    double ask = 0;
    QString problem; // what was turned away, for the Journal; empty when nothing was
};
QuoteCheck checkQuote(const QJsonValue &quote);

// The price map with only the usable sides of its quotes: a quote left with one side names that
// side only, one left with none is removed. Each quote that lost something is listed in ignored
// (when given). With last, a side more than maxMoveFactor times above or below its symbol's last
// usable price of that side is turned away too, unless its level has held for
// messagesAtNewLevel messages; the usable sides become the last. The map comes back unchanged,
// without a copy, when every quote is usable as it is.
QJsonObject usableQuotes(const QJsonObject &data, QList<IgnoredQuote> *ignored = nullptr,
                         LastPrices *last = nullptr);

} // namespace PriceSanity
