#pragma once

#include <QRgb>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>

// One row of the Toolbox's Trade list. The current price and the floating profit change with
// every prices message and profit update; they are kept as numbers and written as text only
// when the row is painted or read. Both cells tell the list's refresher when their look changed
// (ViewRefresher::RevisionRole).
class TradeItem final : public QTreeWidgetItem
{
public:
    static constexpr int currentColumn = 8;
    static constexpr int profitColumn = 11;

    TradeItem(const QStringList &texts, int digits);

    void setCurrentPrice(double price);
    void setProfit(double profit);
    // While the feed is down the current price and the profit are the last known ones: both
    // cells are dimmed and say as of when in their tooltip; an empty text shows them as usual.
    void setLastKnown(const QString &tooltip);

    QVariant data(int column, int role) const override;

private:
    int m_digits;
    bool m_hasCurrent = false;
    bool m_hasProfit = false;
    double m_current = 0;
    double m_profit = 0;
    QRgb m_profitColor = 0;
    mutable QString m_currentText;
    QString m_profitText;
    QString m_lastKnown;
    quint64 m_currentRevision;
    quint64 m_profitRevision;
};
