#include "chart/tradelevels.h"

#include "look/palette.h"
#include "net/records.h"

#include <QCoreApplication>

#include <algorithm>
#include <initializer_list>
#include <limits>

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
        // Copied into one allocation of the exact size: hundreds of labels per rebuild.
        QString out(size, Qt::Uninitialized);
        QChar *at = out.data();
        const auto put = [&at](QStringView piece) {
            at = std::copy(piece.begin(), piece.end(), at);
        };
        put(m_literals.first());
        for (qsizetype i = 0; i < m_order.size(); ++i) {
            put(values[m_order.at(i)]);
            put(m_literals.at(i + 1));
        }
        return out;
    }

private:
    QList<QString> m_literals;
    QList<int> m_order;
};

} // namespace

QList<TradeLevel> tradeLevels(const QString &symbol, const QList<TradeRecord> &open,
                              const QList<TradeRecord> &pending)
{
    // Translated once per rebuild: the levels are rebuilt on every refresh of the trade lists.
    const QString buyWord = tr("buy");
    const QString sellWord = tr("sell");
    const LabelFormat entryLabel(tr("%1 %2 #%3"), 3);
    const LabelFormat stopLabel(tr("sl #%1"), 1);
    const LabelFormat targetLabel(tr("tp #%1"), 1);
    const QColor buyColor = Palette::buy;
    const QColor sellColor = Palette::sell;
    const QColor targetColor = Palette::takeProfitLevel;
    const QColor pendingColor = Palette::pendingLevel;

    // An account's trades mostly share a few lot sizes: each is written once in a row.
    double lastLots = std::numeric_limits<double>::quiet_NaN();
    QString lastLotsText;
    const auto lots = [&](double lotSize) -> const QString & {
        if (!(lotSize == lastLots)) {
            lastLots = lotSize;
            lastLotsText = formatPrice(lotSize, 2);
        }
        return lastLotsText;
    };

    QList<TradeLevel> levels;
    levels.reserve(open.size() * 3 + pending.size());
    // A trade's stop-loss and take-profit lines, when set: for positions and pending orders.
    const auto addStops = [&](const TradeRecord &trade, QStringView shortName, bool buy) {
        if (trade.stopLoss > 0) {
            TradeLevel stop{trade.id,
                            TradeLevelKind::StopLoss,
                            trade.stopLoss,
                            stopLabel.fill({shortName}),
                            sellColor,
                            Qt::DashLine,
                            true};
            stop.buy = buy;
            levels.append(stop);
        }
        if (trade.takeProfit > 0) {
            TradeLevel target{trade.id,
                              TradeLevelKind::TakeProfit,
                              trade.takeProfit,
                              targetLabel.fill({shortName}),
                              targetColor,
                              Qt::DashLine,
                              true};
            target.buy = buy;
            levels.append(target);
        }
    };
    for (const TradeRecord &trade : open) {
        if (trade.symbol != symbol)
            continue;
        const QStringView shortName = QStringView(trade.id).left(8);
        TradeLevel entry{
            trade.id,
            TradeLevelKind::Entry,
            trade.entryPrice,
            entryLabel.fill({trade.isBuy() ? buyWord : sellWord, lots(trade.lotSize), shortName}),
            trade.isBuy() ? buyColor : sellColor,
            Qt::SolidLine,
            false};
        entry.buy = trade.isBuy();
        levels.append(entry);
        addStops(trade, shortName, entry.buy);
    }
    for (const TradeRecord &trade : pending) {
        if (trade.symbol != symbol)
            continue;
        const QString kind = trade.orderKind.toLower().replace(u'_', u' ');
        const QStringView shortName = QStringView(trade.id).left(8);
        TradeLevel price{trade.id,
                         TradeLevelKind::Price,
                         trade.pendingPrice,
                         entryLabel.fill({kind, lots(trade.lotSize), shortName}),
                         pendingColor,
                         Qt::DashDotLine,
                         true};
        // The side of the order it becomes: a kind such as BUY_LIMIT says it where "type" may not.
        price.buy = trade.orderKind.isEmpty() ? trade.isBuy() : trade.orderKind.startsWith(u"BUY");
        levels.append(price);
        addStops(trade, shortName, price.buy);
    }
    return levels;
}

QString profitNote(double profit, const QString &currency)
{
    const QString amount = formatMoney(profit);
    const QString sign = profit > 0 ? QStringLiteral("+") : QString();
    if (currency.isEmpty())
        return sign + amount;
    return sign + amount + u' ' + currency;
}
