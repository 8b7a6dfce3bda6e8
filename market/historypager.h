#pragma once

#include "market/candle.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class ApiClient;

// Older candles of one chart, a page at a time, asked for with the candles request's "to"
// member when the view reaches the first loaded bar. A server that does not know the member
// answers its newest candles again: an answer without a bar older than the first shows that
// (or that the history is all there), and the pager asks no more until the series is loaded
// anew. Only the newest request's answer is used.
class HistoryPager final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryPager)

public:
    // api is the session's client and is not owned.
    HistoryPager(ApiClient *api, const QString &symbol, QObject *parent = nullptr);
    ~HistoryPager() override;

    // A new series (a load or another timeframe): anything in flight is dropped and paging
    // may start again.
    void reset(const QString &timeframe);
    // Asks for the candles before firstTime, unless a page is in flight or the history ended.
    // Whether a request went out.
    bool requestOlder(qint64 firstTime);
    bool loading() const { return m_loading; }
    // No older candles are to be had: the server ignores "to", or its history ends here.
    bool exhausted() const { return m_exhausted; }

    // The bars of an answer that start before firstTime, oldest first, each time once.
    static QList<Candle> olderThan(QList<Candle> answer, qint64 firstTime);

signals:
    void loadingChanged(bool loading);
    // Older bars to put before the series' first bar, oldest first, never empty.
    void olderLoaded(const QList<Candle> &older);
    void logMessage(const QString &source, const QString &message);

private:
    void onAnswer(int generation, qint64 firstTime, const QJsonDocument &document,
                  const QString &error);
    void setLoading(bool on);

    QPointer<ApiClient> m_api;
    const QString m_symbol;
    QString m_timeframe;
    int m_generation = 0;
    bool m_loading = false;
    bool m_exhausted = false;
};
