#include "market/historypager.h"

#include "net/apiclient.h"
#include "net/apipaths.h"

#include <QJsonDocument>

#include <algorithm>

HistoryPager::HistoryPager(ApiClient *api, const QString &symbol, QObject *parent)
    : QObject(parent), m_api(api), m_symbol(symbol)
{
}

HistoryPager::~HistoryPager() = default;

void HistoryPager::reset(const QString &timeframe)
{
    m_timeframe = timeframe;
    ++m_generation;
    m_exhausted = false;
    setLoading(false);
}

bool HistoryPager::requestOlder(qint64 firstTime)
{
    if (m_loading || m_exhausted || !m_api || m_timeframe.isEmpty())
        return false;
    const int generation = m_generation;
    setLoading(true);
    m_api->get(ApiPaths::candlesBefore(m_symbol, m_timeframe, firstTime), this,
               [this, generation, firstTime](const QJsonDocument &document, const QString &error) {
                   onAnswer(generation, firstTime, document, error);
               });
    return true;
}

void HistoryPager::onAnswer(int generation, qint64 firstTime, const QJsonDocument &document,
                            const QString &error)
{
    if (generation != m_generation)
        return; // for a series no longer shown
    setLoading(false);
    if (!error.isEmpty()) {
        // Asked again when the view next reaches the first bar.
        emit logMessage(tr("Chart"),
                        tr("%1: failed to load older candles: %2").arg(m_symbol, error));
        return;
    }
    const QList<Candle> older = olderThan(parseCandles(document.array()), firstTime);
    if (older.isEmpty()) {
        m_exhausted = true;
        return;
    }
    emit olderLoaded(older);
}

void HistoryPager::setLoading(bool on)
{
    if (m_loading == on)
        return;
    m_loading = on;
    emit loadingChanged(on);
}

QList<Candle> HistoryPager::olderThan(QList<Candle> answer, qint64 firstTime)
{
    answer.removeIf([firstTime](const Candle &c) { return c.time >= firstTime; });
    // Answers are oldest first; one that is not, or that repeats a bar, is put in order.
    const auto byTime = [](const Candle &a, const Candle &b) { return a.time < b.time; };
    if (!std::is_sorted(answer.cbegin(), answer.cend(), byTime))
        std::stable_sort(answer.begin(), answer.end(), byTime);
    answer.erase(std::unique(answer.begin(), answer.end(),
                             [](const Candle &a, const Candle &b) { return a.time == b.time; }),
                 answer.end());
    return answer;
}
