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

// Why the quote (an object with "bid" and "ask", numbers or numeric strings) is unusable, or
// an empty text: both prices finite, positive and at most maxPrice, and the ask not below the
// bid by more than maxCrossedShare of it.
QString quoteProblem(const QJsonValue &quote);

// The price map without its unusable quotes, which are listed in ignored (when given). The map
// comes back unchanged, without a copy, when every quote is usable.
QJsonObject usableQuotes(const QJsonObject &data, QList<IgnoredQuote> *ignored = nullptr);

} // namespace PriceSanity
