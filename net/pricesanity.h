#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// The check every price of the feed passes before any receiver sees it (Market Watch, charts,
// alerts, the Toolbox, the order dialog): a faulty or hostile feed must not put absurd numbers
// into a forming bar, an axis or an alert.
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

// What the move check keeps of a symbol: its last usable bid and ask, and the run of quotes at
// another level turned away since.
struct SymbolPrices
{
    double bid = 0;
    double ask = 0;
    double leapBid = 0; // the last quote turned away for its move
    double leapAsk = 0;
    int leaps = 0; // quotes in a row at its level
};
using LastPrices = QHash<QString, SymbolPrices>;

struct IgnoredQuote
{
    QString symbol;
    QString reason; // for the Journal, e.g. "bid 1e+308, ask 0"
};

// Why the quote (an object with "bid" and "ask", numbers or numeric strings) is unusable, or
// an empty text: both prices finite, positive and at most maxPrice, and the ask neither below
// the bid by more than maxCrossedShare of it nor above it by more than maxSpreadShare.
QString quoteProblem(const QJsonValue &quote);

// The price map without its unusable quotes, which are listed in ignored (when given). With
// last, a quote whose bid or ask is more than maxMoveFactor times above or below its symbol's
// last usable one is unusable too, unless its level has held for messagesAtNewLevel messages;
// the usable quotes become the last. The map comes back unchanged, without a copy, when every
// quote is usable.
QJsonObject usableQuotes(const QJsonObject &data, QList<IgnoredQuote> *ignored = nullptr,
                         LastPrices *last = nullptr);

} // namespace PriceSanity
