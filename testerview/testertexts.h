#pragma once

#include "experts/testerreport.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the report says in words, the same in the pane and in the exported page: the figures
// as label and value, the verdict, the period, how bars were replayed, and the trades' rows.
namespace TesterTexts {

struct Figure
{
    QString label;
    QString value;
};

QList<Figure> figures(const TesterReport &report);
// The verdict's text, or why there is none.
QString verdict(const TesterReport &report);
// "EURUSD M15, 2026.11.02 00:00 – 2026.12.31 23:45, 4,000 bars".
QString summary(const TesterReport &report);
// How each bar became prices and how orders filled.
QString replayNote();
// A time as the report writes it: "yyyy.MM.dd HH:mm" in UTC; empty for 0.
QString time(qint64 ms);
QString reason(TesterTrade::Reason reason);

// The trades table's columns, and one trade's cells as the table shows them.
QStringList tradeColumns();
QStringList tradeCells(const TesterTrade &trade, int digits);

} // namespace TesterTexts
