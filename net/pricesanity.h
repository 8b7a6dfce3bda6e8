#pragma once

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

struct IgnoredQuote
{
    QString symbol;
    QString reason; // for the Journal, e.g. "bid 1e+308, ask 0"
};

// What the check leaves of a quote (an object with "bid" and "ask", numbers or numeric strings).
// A side is usable when it is finite, positive and at most maxPrice; a side that is missing (or
// null) is no fault, since a quote may name only the side that moved. An ask below the bid by
// more than maxCrossedShare of it leaves neither: either side may be the wrong one.
struct QuoteCheck
{
    bool bid = false; // the quote's bid is there and usable
    bool ask = false;
    QString problem; // what was turned away, for the Journal, e.g. "bid 0, ask 1.1"; empty when
                     // nothing was
};
QuoteCheck checkQuote(const QJsonValue &quote);

// The price map with only the usable sides of its quotes: a quote left with one side names
// that side only, one left with none is removed. Each quote that lost something is listed in
// ignored (when given). The map comes back unchanged, without a copy, when every quote is
// usable as it is.
QJsonObject usableQuotes(const QJsonObject &data, QList<IgnoredQuote> *ignored = nullptr);

} // namespace PriceSanity
