/*
 * Builds a self-contained HTML page from a finished test report, with its styles and its chart
 * inline. page() appends the parts in reading order to one string: heading, error and verdict,
 * table of figures, curve, and list of trades. The helpers above it give numbers and times one
 * fixed format, and row() escapes what it is given, so its callers pass plain text.
 */
#include "tester/testerhtml.h"

#include "market/timeframes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <algorithm>

namespace {

// A free function has no QObject::tr(), so this one looks texts up under the context "TesterHtml".
// Changing that name would detach existing translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("TesterHtml", text);
}

// QString::number() ignores the system's locale, so the decimal sign is a point on every machine.
QString money(double v)
{
    return QString::number(v, 'f', 2);
}

// Times are shown in UTC, so a report reads the same in every time zone.
QString when(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy.MM.dd HH:mm"));
}

QString row(const QString &name, const QString &value)
{
    // Both texts go into one arg() call, which fills the two places together. With two calls, a
    // "%2" inside the name would be taken for a place to fill.
    return QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n")
        .arg(name.toHtmlEscaped(), value.toHtmlEscaped());
}

// Equity and balance as two polylines over a 900 by 300 box.
QString curveSvg(const std::vector<TesterPoint> &curve)
{
    // The horizontal scale divides by n - 1, which would be 0 for a single point. A shorter curve
    // gives no chart at all.
    if (curve.size() < 2)
        return {};
    double low = curve.front().lowEquity;
    double high = low;
    for (const TesterPoint &p : curve) {
        // lowEquity takes part only in the scale and is not drawn, so the lower edge can lie
        // beneath both lines.
        low = std::min({low, p.lowEquity, p.balance, p.equity});
        high = std::max({high, p.balance, p.equity});
    }
    // A flat curve would make the vertical scale divide by zero. With a span of 1 it is drawn
    // along the lower edge.
    if (high <= low)
        high = low + 1;
    const double w = 900;
    const double h = 300;
    auto line = [&](bool balance) {
        QStringList points;
        const std::size_t n = curve.size();
        // Thins out long curves by whole steps: 3999 points are all kept, while 5000 give a step
        // of 2 and 2500 drawn points. The count thus stays below 4000 for each line.
        const std::size_t step = std::max<std::size_t>(1, n / 2000);
        for (std::size_t i = 0; i < n; i += step) {
            const double v = balance ? curve[i].balance : curve[i].equity;
            points.append(QStringLiteral("%1,%2")
                              .arg(w * double(i) / double(n - 1), 0, 'f', 1)
                              .arg(h - (v - low) / (high - low) * h, 0, 'f', 1));
        }
        return points.join(u' ');
    };
    return QStringLiteral("<svg viewBox=\"0 0 900 300\" width=\"900\" height=\"300\" role=\"img\" "
                          "aria-label=\"%1\">"
                          "<polyline fill=\"none\" stroke=\"currentColor\" stroke-width=\"1.5\" "
                          "points=\"%2\"/>"
                          "<polyline fill=\"none\" stroke=\"currentColor\" stroke-width=\"1\" "
                          "stroke-dasharray=\"4 3\" points=\"%3\"/></svg>\n")
        .arg(tr("Equity (solid) and balance (dashed)"), line(false), line(true));
}

} // namespace

namespace TesterHtml {

QByteArray page(const TesterReport &r)
{
    const TesterFigures &f = r.figures;
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                           "<title>%1</title><style>body{font-family:sans-serif;margin:24px}"
                           "table{border-collapse:collapse}th,td{border:1px solid;"
                           "padding:3px 8px;text-align:left}</style></head><body>\n")
                .arg(tr("Strategy Tester report").toHtmlEscaped());
    // The heading is put together first and then escaped as a whole, so a name with "<" or "&" in
    // it is shown as text.
    html +=
        QStringLiteral("<h1>%1</h1>\n")
            .arg(QStringLiteral("%1 — %2 %3")
                     .arg(r.expertName, r.settings.symbol, labelForTimeframe(r.settings.timeframe))
                     .toHtmlEscaped());
    // A report with an error still gets the whole page, with the figures and trades it holds.
    if (!r.error.isEmpty())
        html += QStringLiteral("<p><b>%1</b></p>\n").arg(r.error.toHtmlEscaped());
    if (r.verdict.kind != TesterVerdict::Kind::None)
        html += QStringLiteral("<p><b>%1</b></p>\n").arg(r.verdict.text().toHtmlEscaped());
    html += QStringLiteral("<table>\n");
    // Without any bars there is no first or last time to show, so the row is left out.
    if (r.barsTotal > 0)
        html += row(tr("Period"), QStringLiteral("%1 – %2 (%3 of %4 bars)")
                                      .arg(when(r.firstBarTime), when(r.lastBarTime))
                                      .arg(r.barsDone)
                                      .arg(r.barsTotal));
    html += row(tr("Initial deposit"), money(r.settings.initialDeposit));
    html += row(tr("Net profit"), money(f.netProfit));
    html += row(tr("Gross profit"), money(f.grossProfit));
    html += row(tr("Gross loss"), money(f.grossLoss));
    html += row(tr("Profit factor"), QString::number(f.profitFactor, 'f', 2));
    html += row(tr("Expected payoff"), money(f.expectedPayoff));
    html += row(tr("Trades"), QString::number(f.trades));
    html += row(tr("Win rate"), QString::number(f.winRate, 'f', 2) + u'%');
    html += row(tr("Largest win"), money(f.largestWin));
    html += row(tr("Largest loss"), money(f.largestLoss));
    html +=
        row(tr("Maximum drawdown"),
            QStringLiteral("%1 (%2%)").arg(money(f.maxDrawdown)).arg(f.maxDrawdownPct, 0, 'f', 2));
    html += row(tr("Longest losing streak"), QString::number(f.longestLosingStreak));
    html += row(tr("Sharpe ratio"), QString::number(f.sharpe, 'f', 2));
    html += row(tr("Recovery factor"), QString::number(f.recoveryFactor, 'f', 2));
    html += QStringLiteral("</table>\n");
    html += curveSvg(r.curve);
    html += QStringLiteral("<h2>%1</h2>\n<table>\n<tr>").arg(tr("Trades").toHtmlEscaped());
    // These nine headings must keep the number and order of the nine cells written for each trade
    // below.
    for (const QString &h : {tr("#"), tr("Type"), tr("Lots"), tr("Open time"), tr("Open"),
                             tr("Close time"), tr("Close"), tr("Reason"), tr("Profit")})
        html += QStringLiteral("<th>%1</th>").arg(h.toHtmlEscaped());
    html += QStringLiteral("</tr>\n");
    const int digits = r.settings.digits;
    // Each arg() fills the lowest number still open, so the calls must stay in column order. The
    // last one fills %8 and %9 together. Prices use the digits from the settings, while lots and
    // profit have two decimals.
    for (const TesterTrade &t : r.trades)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td>"
                               "<td>%6</td><td>%7</td><td>%8</td><td>%9</td></tr>\n")
                    .arg(t.ticket)
                    .arg(t.buy ? QStringLiteral("BUY") : QStringLiteral("SELL"))
                    .arg(t.lots, 0, 'f', 2)
                    .arg(when(t.openTime))
                    .arg(t.openPrice, 0, 'f', digits)
                    .arg(when(t.closeTime))
                    .arg(t.closePrice, 0, 'f', digits)
                    .arg(TesterTrade::reasonCode(t.reason), money(t.profit));
    html += QStringLiteral("</table>\n</body></html>\n");
    // The encoding must match the charset named in the page's head.
    return html.toUtf8();
}

} // namespace TesterHtml
