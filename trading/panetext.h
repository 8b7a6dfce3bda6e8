#pragma once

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

// The "In" column of the news calendar: "now" once started, "45m", "2h 5m".
QString newsInText(int minutesUntil);

} // namespace PaneText
