/*
 * Keeps one growing list of candles for each symbol and timeframe and answers requests for periods
 * from it. load() queues a request, and fetchOrAnswer() answers those the list covers and asks for
 * one older page for the rest. The reply puts that page in front of the list and calls
 * fetchOrAnswer() again, until nobody waits or the series is marked exhausted. Pages are only
 * added at the old end, so the newest bar stays that of the first page until clear() drops the
 * series.
 */
#include "tester/testerhistory.h"

#include "net/apiclient.h"
#include "net/apipaths.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>

namespace {

// Enough for a test of years of M1 bars, and a bound on what a server can make us hold.
constexpr qsizetype maxBars = 2000000;

} // namespace

struct TesterHistory::Private
{
    struct Waiting
    {
        TesterPeriod period;
        QPointer<const QObject> context;
        Callback callback;
    };
    struct Series
    {
        QString symbol;
        QString timeframe;
        QList<Candle> bars; // oldest first, the last one forming
        // Set when no older page will be asked for. Requests are then answered with what is there,
        // even if it is less than their period, and without an error.
        bool exhausted = false;
        // Allows one request at a time for a series. A load() that comes meanwhile just joins
        // waiting and is looked at when the reply arrives.
        bool fetching = false;
        QList<Waiting> waiting;
    };

    Getter get;
    QHash<QString, Series> series;
    // Shared by all series and not reset by clear(), as it describes the server.
    bool ignoresTo = false;
};

TesterHistory::TesterHistory(ApiClient *api, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    // The lambda holds api as a plain pointer, so the client must outlive the loads made through
    // it.
    d->get = [api](const QString &path, const QObject *context,
                   std::function<void(const QJsonDocument &, const QString &)> done) {
        api->get(path, context, std::move(done));
    };
}

TesterHistory::TesterHistory(Getter get, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->get = std::move(get);
}

TesterHistory::~TesterHistory() = default;

bool TesterHistory::serverIgnoresTo() const
{
    return d->ignoresTo;
}

void TesterHistory::clear()
{
    // Loads under way finish with what they bring; only what is kept goes.
    for (auto it = d->series.begin(); it != d->series.end();) {
        // The entry holds the requests that wait for the reply. Without it the reply would find a
        // new, empty series and their callbacks would never run.
        if (it->fetching) {
            ++it;
            continue;
        }
        it = d->series.erase(it);
    }
}

QList<Candle> TesterHistory::select(const QList<Candle> &series, const TesterPeriod &period)
{
    // The newest bar is still forming: a test replays closed bars only.
    const QList<Candle> closed = series.mid(0, std::max<qsizetype>(series.size() - 1, 0));
    if (period.kind == TesterPeriod::Kind::LastBars) {
        // The clamp makes a negative count 0 and a count above the number of closed bars all of
        // them. With 1000 bars in the series 999 are closed, so asking for 1000 gives 999.
        const qsizetype n = std::clamp<qint64>(period.bars, 0, closed.size());
        return closed.mid(closed.size() - n);
    }
    const auto begin = std::lower_bound(closed.cbegin(), closed.cend(), period.fromMs,
                                        [](const Candle &c, qint64 t) { return c.time < t; });
    // fromMs is included and toMs is not: a bar that opens exactly at toMs is left out. Searching
    // from begin gives an empty result when toMs lies before fromMs.
    const auto end = std::lower_bound(begin, closed.cend(), period.toMs,
                                      [](const Candle &c, qint64 t) { return c.time < t; });
    return QList<Candle>(begin, end);
}

namespace {

bool covers(const QList<Candle> &bars, const TesterPeriod &period)
{
    if (bars.isEmpty())
        return false;
    // One bar is taken off for the forming one, so 1000 closed bars need 1001 in the list and thus
    // a second page.
    if (period.kind == TesterPeriod::Kind::LastBars)
        return bars.size() - 1 >= period.bars;
    return bars.first().time <= period.fromMs;
}

} // namespace

void TesterHistory::load(const QString &symbol, const QString &timeframe,
                         const TesterPeriod &period, const QObject *context, Callback callback)
{
    const QString key = symbol + QLatin1Char('\n') + timeframe;
    Private::Series &s = d->series[key];
    s.symbol = symbol;
    s.timeframe = timeframe;
    s.waiting.append(Private::Waiting{period, context, std::move(callback)});
    if (!s.fetching)
        fetchOrAnswer(key);
}

void TesterHistory::fetchOrAnswer(const QString &key)
{
    Private::Series &s = d->series[key];
    // Answer every request the bars cover; ask for more for the first one they do not.
    QList<Private::Waiting> done;
    QList<Private::Waiting> more;
    for (Private::Waiting &w : s.waiting) {
        if (s.exhausted || covers(s.bars, w.period))
            done.append(w);
        else
            more.append(w);
    }
    s.waiting = more;
    // answer() only queues the callbacks, so none of them can call load() or clear() while s is in
    // use here.
    for (const Private::Waiting &w : std::as_const(done))
        answer(w.context, w.callback, select(s.bars, w.period), QString());
    if (s.waiting.isEmpty())
        return;

    QString path =
        ApiPaths::candles(s.symbol, s.timeframe) + QStringLiteral("&limit=%1").arg(pageBars);
    const bool paging = !s.bars.isEmpty();
    const qint64 before = paging ? s.bars.first().time : 0;
    if (paging)
        path += QStringLiteral("&to=%1").arg(before);
    s.fetching = true;
    d->get(path, this, [this, key, paging, before](const QJsonDocument &doc, const QString &error) {
        // The series is looked up again by key, since a reference into a QHash does not survive
        // other insertions made while the request was under way.
        Private::Series &s = d->series[key];
        s.fetching = false;
        if (!error.isEmpty() || !doc.isArray()) {
            const QString text =
                tr("%1: failed to load candles: %2")
                    .arg(s.symbol,
                         error.isEmpty() ? tr("the answer is not a list of candles") : error);
            // Everybody waiting gets the error, including those who joined during the request. The
            // bars already held stay and the series is not marked exhausted, so a later load()
            // tries the same page again.
            const QList<Private::Waiting> failed = std::exchange(s.waiting, {});
            for (const Private::Waiting &w : failed)
                answer(w.context, w.callback, {}, text);
            return;
        }
        QList<Candle> page = parseCandles(doc.array());
        std::sort(page.begin(), page.end(),
                  [](const Candle &a, const Candle &b) { return a.time < b.time; });
        if (!paging) {
            s.bars = page;
            // Too few for a page: there is nothing older.
            s.exhausted = page.size() < pageBars - 1;
        } else {
            // A server that does not know `to` sends its newest bars again.
            if (!page.isEmpty() && page.last().time >= before)
                d->ignoresTo = true;
            // A short page is the oldest there is.
            if (page.size() < pageBars)
                s.exhausted = true;
            // Drops bars the list already has, so none appears twice. If the server sent its
            // newest bars again nothing is left, and the series ends instead of asking for ever.
            page.removeIf([before](const Candle &c) { return c.time >= before; });
            if (page.isEmpty())
                s.exhausted = true;
            page.append(s.bars);
            s.bars = page;
        }
        if (s.bars.size() >= maxBars)
            s.exhausted = true;
        // Each round either adds older bars or marks the series exhausted, so the rounds come to
        // an end.
        fetchOrAnswer(key);
    });
}

void TesterHistory::answer(const QPointer<const QObject> &context, const Callback &callback,
                           const QList<Candle> &bars, const QString &error)
{
    if (!context)
        return;
    // Always through the event loop, so the caller never runs inside its own load().
    QMetaObject::invokeMethod(
        const_cast<QObject *>(context.data()),
        [context, callback, bars, error] {
            if (context)
                callback(bars, error);
        },
        Qt::QueuedConnection);
}
