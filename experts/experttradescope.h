#pragma once

#include "net/traderecord.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Which open positions one expert may close: those it opened, known by the comment tag its
// orders carry or by the ids their answers returned, never a manual position or another
// expert's. A close under way is not asked for again until it failed, the position left the
// list, or awaitMs passed without either.
class ExpertTradeScope final
{
public:
    static constexpr qint64 awaitMs = 15000;

    explicit ExpertTradeScope(const QString &tag = QString()) : m_tag(tag) {}

    QString tag() const { return m_tag; }
    // The id an accepted order's answer carried (an empty id is ignored).
    void orderOpened(const QString &tradeId);
    // The open positions on the expert's symbol, from a new trade list.
    void positionsShown(const QList<TradeRecord> &open);
    bool owns(const TradeRecord &position) const;
    // The expert's positions without a close under way; each counts as under way from now on.
    QList<TradeRecord> takeClosable(qint64 nowMs);
    // A close is answered: a failed one may be asked for again.
    void closeAnswered(const QString &tradeId, bool closed);
    bool isClosing(const QString &tradeId) const { return m_closing.contains(tradeId); }

private:
    QString m_tag;
    QSet<QString> m_opened;
    QSet<QString> m_seen;             // opened ids some list has shown
    QHash<QString, qint64> m_closing; // id -> when its close was asked for
    QList<TradeRecord> m_open;
};
