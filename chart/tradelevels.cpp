#include "chart/tradelevels.h"

#include "net/records.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <initializer_list>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ChartWindow", text);
}

// A translated label such as "%1 %2 #%3", split once into its literal pieces and the order of
// its arguments, so that hundreds of labels are joined without parsing the text each time. A
// translation may reorder the arguments; a marker beyond the arguments given stays as it is.
class LabelFormat
{
public:
    LabelFormat(const QString &format, int arguments)
    {
        QString literal;
        for (qsizetype i = 0; i < format.size(); ++i) {
            const QChar c = format.at(i);
            const int digit = i + 1 < format.size() ? format.at(i + 1).digitValue() : -1;
            if (c == u'%' && digit >= 1 && digit <= arguments) {
                m_literals.append(literal);
                m_order.append(digit - 1);
                literal.clear();
                ++i;
            } else {
                literal.append(c);
            }
        }
        m_literals.append(literal);
    }

    QString fill(std::initializer_list<QStringView> arguments) const
    {
        const QStringView *values = arguments.begin();
        qsizetype size = 0;
        for (const QString &literal : m_literals)
            size += literal.size();
        for (const int index : m_order)
            size += values[index].size();
        QString out;
        out.reserve(size);
        out.append(m_literals.first());
        for (qsizetype i = 0; i < m_order.size(); ++i) {
            out.append(values[m_order.at(i)]);
            out.append(m_literals.at(i + 1));
        }
        return out;
    }

private:
    QList<QString> m_literals;
    QList<int> m_order;
};

} // namespace

QList<TradeLevel> tradeLevels(const QString &symbol, const QJsonArray &open,
                              const QJsonArray &pending)
{
    // Translated once per rebuild: setTrades runs on every refresh of the trade lists.
    const QString buyWord = tr("buy");
    const QString sellWord = tr("sell");
    const LabelFormat entryLabel(tr("%1 %2 #%3"), 3);
    const LabelFormat stopLabel(tr("sl #%1"), 1);
    const LabelFormat targetLabel(tr("tp #%1"), 1);
    static const QString entryKind = QStringLiteral("ENTRY");
    static const QString stopKind = QStringLiteral("SL");
    static const QString targetKind = QStringLiteral("TP");
    static const QString priceKind = QStringLiteral("PRICE");

    QList<TradeLevel> levels;
    levels.reserve(open.size() * 3 + pending.size());
    for (const QJsonValue &value : open) {
        const QJsonObject trade = value.toObject();
        if (trade.value(QLatin1String("symbol")).toString() != symbol)
            continue;
        const QString id = trade.value(QLatin1String("id")).toString();
        const QStringView shortName = QStringView(id).left(8);
        const bool buy = trade.value(QLatin1String("type")).toString() == u"BUY";
        const double lots = jsonNumber(trade.value(QLatin1String("lotSize")));
        levels.append(TradeLevel{
            id, entryKind, jsonNumber(trade.value(QLatin1String("entryPrice"))),
            entryLabel.fill({buy ? buyWord : sellWord, QString::number(lots, 'f', 2), shortName}),
            buy ? QColor(0x3b, 0xa7, 0xff) : QColor(0xff, 0x4a, 0x4a), Qt::SolidLine, false});
        const double stopLoss = jsonNumber(trade.value(QLatin1String("stopLoss")));
        if (stopLoss > 0)
            levels.append(TradeLevel{id, stopKind, stopLoss, stopLabel.fill({shortName}),
                                     QColor(0xff, 0x4a, 0x4a), Qt::DashLine, true});
        const double takeProfit = jsonNumber(trade.value(QLatin1String("takeProfit")));
        if (takeProfit > 0)
            levels.append(TradeLevel{id, targetKind, takeProfit, targetLabel.fill({shortName}),
                                     QColor(0x00, 0xe6, 0x76), Qt::DashLine, true});
    }
    for (const QJsonValue &value : pending) {
        const QJsonObject trade = value.toObject();
        if (trade.value(QLatin1String("symbol")).toString() != symbol)
            continue;
        const QString id = trade.value(QLatin1String("id")).toString();
        const QString kind =
            trade.value(QLatin1String("orderKind")).toString().toLower().replace(u'_', u' ');
        levels.append(TradeLevel{
            id, priceKind, jsonNumber(trade.value(QLatin1String("pendingPrice"))),
            entryLabel.fill(
                {kind, QString::number(jsonNumber(trade.value(QLatin1String("lotSize"))), 'f', 2),
                 QStringView(id).left(8)}),
            QColor(0xff, 0xa7, 0x26), Qt::DashDotLine, true});
    }
    return levels;
}
