#pragma once

#include "net/pricefreshness.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <array>

// Texts and rules of the information panes that need no widget, kept here so that they can be
// tested and reused without building a pane.
namespace PaneText {

// Two prices count as different only beyond a relative tolerance of 1e-12, so that a price that
// went through a decimal round trip is not taken for a tick.
bool pricesDiffer(double a, double b);

// The daily change in per cent: "+0.42%", "+0.00%", "-1.30%".
QString dailyChangeText(double percent);
// dailyChangeText's characters written into a buffer, without a string: their count, or -1 for
// a value only the toolkit writes in fixed notation (then dailyChangeText alone).
int dailyChangeChars(double percent, std::array<char, 40> &buffer);

// A record's time stamp as "yyyy.MM.dd HH:mm:ss" in the zone the text states; empty when the
// text does not parse.
QString tradeTimeText(const QString &timestamp);

// A share in per cent without its sign: two decimals ("1.30"), and below 0.1 two significant
// digits ("0.023", "0.0021"), so that a small share never reads as "0.00".
QString shareText(double percent);

// A time a figure is last known at, as the trader's clock shows it: "14:02:11", with the date
// before it ("2026.12.18 14:02:11") when it is not the day of `now`.
QString asOfText(const QDateTime &when, const QDateTime &now);

// Why a price is not live, as a price list says it: "No live prices — as of 14:02:11" while
// the feed is down, "No price for 61 s" for a symbol that stopped alone.
QString staleReason(const PriceFreshness::Stale &stale, const QDateTime &now);

// The "In" column of the news calendar: "now" once started, "45m", "2h 5m".
QString newsInText(int minutesUntil);

} // namespace PaneText
