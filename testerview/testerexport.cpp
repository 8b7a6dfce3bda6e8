/*
 * Turns a finished test report into bytes, either an HTML page or a CSV list of trades, and writes
 * such bytes to disk. html() and tradesCsv() only build UTF-8 text in memory and touch no file;
 * write() takes any bytes and reports a failure as text. The HTML takes its wording and cells from
 * TesterTexts, while the CSV formats its fields here, with fixed column names that are not
 * translated.
 */
#include "testerview/testerexport.h"

#include "look/palette.h"
#include "testerview/testertexts.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QTimeZone>

namespace {

// Free functions have no QObject::tr(), so this looks texts up under the fixed context
// "TesterExport", which the translation files must use as well.
QString tr(const char *text)
{
    return QCoreApplication::translate("TesterExport", text);
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// A CSV field: quoted when it holds a separator, a quote or a line break.
QString field(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer ones are added; the other way round would double
    // the outer ones too. The text a"b,c becomes "a""b,c".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString isoTime(qint64 ms)
{
    // Zero stands for no time and gives an empty cell, not 1970.
    if (ms == 0)
        return QString();
    // The Z is a quoted literal in the format and holds true only because the time is built in
    // UTC: 86400000 gives 1970-01-02T00:00:00Z.
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString number(double value, int decimals)
{
    // Fixed notation with a decimal point and no grouping, whatever the system's locale, so a
    // number cannot contain the CSV separator: 1234.5 with 2 decimals is 1234.50.
    return QString::number(value, 'f', decimals);
}

} // namespace

namespace TesterExport {

// Labels, values, cells and names pass through escaped() as they are joined to the markup. Text
// added here later needs the same, or a < or & in an expert's name or input would break the page.
QByteArray html(const TesterReport &report, const QImage &curve)
{
    QByteArray png;
    // With a null image png stays empty, and the page is built without a picture further down.
    if (!curve.isNull()) {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        curve.save(&buffer, "PNG");
    }
    const int digits = report.settings.digits;
    QString page;
    page += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>") +
            escaped(tr("Strategy Tester report: %1").arg(report.expertName)) +
            QStringLiteral("</title>\n<style>body{font-family:sans-serif;margin:24px;}"
                           "table{border-collapse:collapse;}td,th{padding:2px 8px;"
                           "border-bottom:1px solid ") +
            Palette::testerPageRule.name() +
            QStringLiteral(";text-align:right;}"
                           "th{text-align:left;}.verdict{font-size:1.3em;font-weight:bold;}"
                           "</style></head><body>\n");
    page += QStringLiteral("<h1>") +
            escaped(tr("Strategy Tester report: %1").arg(report.expertName)) +
            QStringLiteral("</h1>\n<p>") + escaped(TesterTexts::summary(report)) +
            QStringLiteral("</p>\n<p class=\"verdict\">") + escaped(TesterTexts::verdict(report)) +
            QStringLiteral("</p>\n<table>\n");
    for (const TesterTexts::Figure &figure : TesterTexts::figures(report))
        page += QStringLiteral("<tr><th>") + escaped(figure.label) + QStringLiteral("</th><td>") +
                escaped(figure.value) + QStringLiteral("</td></tr>\n");
    page += QStringLiteral("</table>\n");
    if (!png.isEmpty())
        page += QStringLiteral("<p><img alt=\"") + escaped(tr("Equity and balance curve")) +
                QStringLiteral("\" src=\"data:image/png;base64,") +
                QString::fromLatin1(png.toBase64()) + QStringLiteral("\"></p>\n");
    if (!report.settings.inputs.isEmpty()) {
        page += QStringLiteral("<h2>") + escaped(tr("Inputs")) + QStringLiteral("</h2>\n<table>\n");
        for (const TesterInput &input : report.settings.inputs)
            page += QStringLiteral("<tr><th>") + escaped(input.name) + QStringLiteral("</th><td>") +
                    escaped(input.value.toVariant().toString()) + QStringLiteral("</td></tr>\n");
        page += QStringLiteral("</table>\n");
    }
    page += QStringLiteral("<h2>") + escaped(tr("Trades")) + QStringLiteral("</h2>\n<table>\n<tr>");
    for (const QString &column : TesterTexts::tradeColumns())
        page += QStringLiteral("<th>") + escaped(column) + QStringLiteral("</th>");
    page += QStringLiteral("</tr>\n");
    for (const TesterTrade &trade : report.trades) {
        page += QStringLiteral("<tr>");
        for (const QString &cell : TesterTexts::tradeCells(trade, digits))
            page += QStringLiteral("<td>") + escaped(cell) + QStringLiteral("</td>");
        page += QStringLiteral("</tr>\n");
    }
    page += QStringLiteral("</table>\n<p>") + escaped(TesterTexts::replayNote()) +
            QStringLiteral("</p>\n</body></html>\n");
    return page.toUtf8();
}

QByteArray tradesCsv(const TesterReport &report)
{
    const int digits = report.settings.digits;
    QString text = QStringLiteral("ticket,symbol,type,lots,open_time,open_price,stop_loss,"
                                  "take_profit,close_time,close_price,commission,profit,"
                                  "closed_by\r\n");
    for (const TesterTrade &trade : report.trades) {
        // The cells must keep the order of the header above. The symbol belongs to the whole test
        // and repeats in each line; it goes through field() because it is free text.
        const QStringList cells = {
            QString::number(trade.ticket),
            field(report.settings.symbol),
            trade.buy ? QStringLiteral("buy") : QStringLiteral("sell"),
            number(trade.lots, 2),
            isoTime(trade.openTime),
            number(trade.openPrice, digits),
            number(trade.stopLoss, digits),
            number(trade.takeProfit, digits),
            isoTime(trade.closeTime),
            number(trade.closePrice, digits),
            number(trade.commission, 2),
            number(trade.profit, 2),
            TesterTrade::reasonCode(trade.reason),
        };
        text += cells.join(u',') + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

QString write(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and puts it in place of the target only in commit().
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    // commit() runs only after a complete write. On a short write the function returns without it,
    // and the destructor drops the temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    return QString();
}

} // namespace TesterExport
