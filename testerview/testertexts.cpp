/*
 * Puts a finished test into words for display: the list of figures, the verdict, a one-line
 * summary, the note on how bars are replayed and the cells of the trade table. The functions keep
 * no state and only format what they are given, sharing a few small helpers so that money,
 * percentages, counts and times look the same everywhere. Times are shown in UTC.
 */
#include "testerview/testertexts.h"

#include "market/timeframes.h"
#include "net/records.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace {

// Free functions have no tr of their own, so the texts are looked up under the fixed context
// "TesterTexts"; translations have to be filed under that name.
QString tr(const char *text)
{
    return QCoreApplication::translate("TesterTexts", text);
}

QString percent(double value)
{
    return QStringLiteral("%1 %").arg(QString::number(value, 'f', 2));
}

QString ratio(double value)
{
    return QString::number(value, 'f', 2);
}

// The English locale is named so that 12500 reads 12,500 whatever the system's language.
QString count(qint64 value)
{
    return QLocale(QLocale::English).toString(value);
}

} // namespace

namespace TesterTexts {

// The list order is the order of the pairs below. The drawdown joins two figures in one text, the
// amount followed by its percentage in brackets.
QList<Figure> figures(const TesterReport &report)
{
    const TesterFigures &f = report.figures;
    return {
        {tr("Initial deposit"), formatMoney(report.settings.initialDeposit)},
        {tr("Net profit"), formatMoney(f.netProfit)},
        {tr("Gross profit"), formatMoney(f.grossProfit)},
        {tr("Gross loss"), formatMoney(f.grossLoss)},
        {tr("Profit factor"), ratio(f.profitFactor)},
        {tr("Expected payoff"), formatMoney(f.expectedPayoff)},
        {tr("Trades"), count(f.trades)},
        {tr("Win rate"), percent(f.winRate)},
        {tr("Largest win"), formatMoney(f.largestWin)},
        {tr("Largest loss"), formatMoney(f.largestLoss)},
        {tr("Maximum drawdown"),
         QStringLiteral("%1 (%2)").arg(formatMoney(f.maxDrawdown), percent(f.maxDrawdownPct))},
        {tr("Longest losing streak"), count(f.longestLosingStreak)},
        {tr("Sharpe ratio"), ratio(f.sharpe)},
        {tr("Recovery factor"), ratio(f.recoveryFactor)},
        {tr("Final balance"), formatMoney(report.finalBalance)},
    };
}

// An error comes before any verdict, since a test that did not run has none to show. An empty
// verdict text is taken to mean that no rules were set.
QString verdict(const TesterReport &report)
{
    if (!report.error.isEmpty())
        return tr("The test did not run: %1").arg(report.error);
    QString text = report.verdict.text();
    if (!text.isEmpty())
        return text;
    return tr("No challenge rules: no verdict");
}

QString summary(const TesterReport &report)
{
    const TesterSettings &s = report.settings;
    // All six texts go into one arg call, which fills the places in a single pass; a "%1" inside
    // an expert's name is therefore left as it is.
    QString text =
        tr("%1 on %2 %3, %4 – %5, %6 bars")
            .arg(report.expertName, s.symbol, labelForTimeframe(s.timeframe),
                 time(report.firstBarTime), time(report.lastBarTime), count(report.barsDone));
    if (report.partial)
        text += tr(" (stopped after %1 of %2 bars)")
                    .arg(count(report.barsDone), count(report.barsTotal));
    text += s.spreadIsCurrent
                ? tr(", current spread %1 points").arg(QString::number(s.spreadPoints, 'f', 1))
                : tr(", fixed spread %1 points").arg(QString::number(s.spreadPoints, 'f', 1));
    // A commission of 0 is left out of the line.
    if (s.commissionPerLot > 0)
        text += tr(", commission %1 per lot").arg(formatMoney(s.commissionPerLot));
    return text;
}

QString replayNote()
{
    return tr("Each bar is replayed as four prices: its open; then its low and high, the low "
              "first on a rising bar and the high first on a falling bar; then its close. Orders "
              "fill at the replayed bid or ask with the spread; stops, targets and pending "
              "orders fill at their level when the replayed path crosses it, the stop first "
              "when both are crossed within one bar.");
}

QString time(qint64 ms)
{
    // 0 stands for no time and gives an empty text instead of 1970.01.01 00:00.
    if (ms == 0)
        return QString();
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
        .toString(QStringLiteral("yyyy.MM.dd HH:mm"));
}

QString reason(TesterTrade::Reason reason)
{
    // There is no default case, so a compiler can warn when a new reason is not handled; a value
    // outside the list falls through to the empty text.
    switch (reason) {
    case TesterTrade::Reason::StopLoss:
        return tr("stop loss");
    case TesterTrade::Reason::TakeProfit:
        return tr("take profit");
    case TesterTrade::Reason::Expert:
        return tr("expert");
    case TesterTrade::Reason::End:
        return tr("end of test");
    case TesterTrade::Reason::Rule:
        return tr("rule");
    case TesterTrade::Reason::Stopped:
        return tr("stopped");
    }
    return QString();
}

// These twelve headings pair with tradeCells by position, so both lists must change together.
// "Price" appears twice, first for the opening and then for the closing, so a heading alone does
// not identify a column.
QStringList tradeColumns()
{
    return {tr("Ticket"), tr("Open Time"),  tr("Type"),   tr("Volume"),
            tr("Price"),  tr("S / L"),      tr("T / P"),  tr("Close Time"),
            tr("Price"),  tr("Commission"), tr("Profit"), tr("Closed By")};
}

QStringList tradeCells(const TesterTrade &trade, int digits)
{
    // A stop or target of 0 means none was set, and its cell stays blank instead of showing a
    // price of zero.
    const auto level = [digits](double price) {
        return price > 0 ? formatPrice(price, digits) : QString();
    };
    return {QString::number(trade.ticket),
            time(trade.openTime),
            trade.buy ? tr("buy") : tr("sell"),
            QString::number(trade.lots, 'f', 2),
            formatPrice(trade.openPrice, digits),
            level(trade.stopLoss),
            level(trade.takeProfit),
            time(trade.closeTime),
            formatPrice(trade.closePrice, digits),
            formatMoney(trade.commission),
            formatMoney(trade.profit),
            reason(trade.reason)};
}

} // namespace TesterTexts
