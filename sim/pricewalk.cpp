#include "sim/pricewalk.h"

#include <QDateTime>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kHistoryBars = 1000;
constexpr qsizetype kMaxLiveMinutes = qsizetype{7} * 24 * 60;
constexpr double kReversion = 0.05;

// A hash that is the same in every run (qHash is randomised per process).
quint32 stableHash(const QString &text, quint64 salt)
{
    quint64 h = 1469598103934665603ULL ^ salt;
    for (const QChar c : text) {
        h ^= c.unicode();
        h *= 1099511628211ULL;
    }
    return static_cast<quint32>(h ^ (h >> 32));
}

QList<SimSymbol> catalogue()
{
    struct Row
    {
        const char *name, *description;
        int digits;
        double contract, commission, swapLong, swapShort, price, spread, vol;
        const char *quote;
    };
    static const Row rows[] = {
        {"EURUSD", "Euro vs US Dollar", 5, 100000, 7, -6.8, 1.9, 1.08520, 0.00010, 0.00004, "USD"},
        {"GBPUSD", "Great Britain Pound vs US Dollar", 5, 100000, 7, -5.1, 0.7, 1.26810, 0.00015,
         0.00005, "USD"},
        {"USDJPY", "US Dollar vs Japanese Yen", 3, 100000, 7, 12.4, -24.9, 149.520, 0.012, 0.00004,
         "JPY"},
        {"USDCHF", "US Dollar vs Swiss Franc", 5, 100000, 7, 4.2, -11.3, 0.88210, 0.00015, 0.00004,
         "CHF"},
        {"AUDUSD", "Australian Dollar vs US Dollar", 5, 100000, 7, -3.9, -0.6, 0.65830, 0.00012,
         0.00005, "USD"},
        {"USDCAD", "US Dollar vs Canadian Dollar", 5, 100000, 7, 1.1, -8.2, 1.35940, 0.00018,
         0.00004, "CAD"},
        {"NZDUSD", "New Zealand Dollar vs US Dollar", 5, 100000, 7, -2.7, -1.5, 0.61240, 0.00018,
         0.00005, "USD"},
        {"EURJPY", "Euro vs Japanese Yen", 3, 100000, 7, 5.6, -19.7, 162.310, 0.020, 0.00005,
         "JPY"},
        {"GBPJPY", "Great Britain Pound vs Japanese Yen", 3, 100000, 7, 8.9, -27.1, 189.640, 0.030,
         0.00006, "JPY"},
        {"XAUUSD", "Gold vs US Dollar", 2, 100, 10, -31.5, 14.2, 2031.45, 0.30, 0.00006, "USD"},
        {"US500", "US Stock Index 500", 2, 1, 2, -4.3, -1.2, 4781.30, 0.50, 0.00005, "USD"},
        {"BTCUSD", "Bitcoin vs US Dollar", 2, 1, 15, -25.0, -25.0, 43012.50, 25.00, 0.00012, "USD"},
    };
    QList<SimSymbol> out;
    int order = 1;
    for (const Row &r : rows) {
        SimSymbol s;
        s.name = QString::fromLatin1(r.name);
        s.description = QString::fromLatin1(r.description);
        s.digits = r.digits;
        s.contractSize = r.contract;
        s.commission = r.commission;
        s.swapLong = r.swapLong;
        s.swapShort = r.swapShort;
        s.sortOrder = order++;
        s.startPrice = r.price;
        s.spread = r.spread;
        s.volatility = r.vol;
        s.quoteCurrency = QString::fromLatin1(r.quote);
        out.append(s);
    }
    return out;
}

SimPrice quote(const SimSymbol &s, double mid)
{
    SimPrice p;
    p.bid = roundTo(mid - s.spread / 2, s.digits);
    p.ask = roundTo(p.bid + s.spread, s.digits);
    return p;
}

} // namespace

PriceWalk::PriceWalk(quint32 seed, double ticksPerSecond, QObject *parent)
    : QObject(parent), m_seed(seed), m_rate(ticksPerSecond),
      m_startMs(QDateTime::currentMSecsSinceEpoch()), m_rng(seed), m_symbols(catalogue())
{
    // The seed shifts every starting price a little, so different seeds give different markets.
    for (SimSymbol &s : m_symbols) {
        QRandomGenerator g(stableHash(s.name, seed));
        s.startPrice = roundTo(s.startPrice * (1 + (g.generateDouble() - 0.5) * 0.02), s.digits);
        m_prices.insert(s.name, quote(s, s.startPrice));
        record(s.name, m_startMs);
    }
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PriceWalk::tick);
    setRate(ticksPerSecond);
    m_clock.start();
}

const SimSymbol *PriceWalk::symbol(const QString &name) const
{
    for (const SimSymbol &s : m_symbols)
        if (s.name == name)
            return &s;
    return nullptr;
}

QJsonArray PriceWalk::symbolsJson() const
{
    QJsonArray out;
    auto *self = const_cast<PriceWalk *>(this);
    for (const SimSymbol &s : m_symbols) {
        const QList<Bar> day = self->candles(s.name, QStringLiteral("1d"), 1);
        out.append(QJsonObject{
            {QStringLiteral("name"), s.name},
            {QStringLiteral("description"), s.description},
            {QStringLiteral("digits"), s.digits},
            {QStringLiteral("dailyOpen"),
             day.isEmpty() ? s.startPrice : roundTo(day.first().open, s.digits)},
            {QStringLiteral("contractSize"), s.contractSize},
            {QStringLiteral("commission"), s.commission},
            {QStringLiteral("swapLong"), s.swapLong},
            {QStringLiteral("swapShort"), s.swapShort},
            {QStringLiteral("sortOrder"), s.sortOrder},
            {QStringLiteral("spread"), roundTo(s.spread, s.digits)},
            {QStringLiteral("quoteCurrency"), s.quoteCurrency},
        });
    }
    return out;
}

QJsonObject PriceWalk::pricesJson(const QStringList &names) const
{
    QJsonObject out;
    auto add = [&](const QString &name) {
        const SimPrice p = m_prices.value(name);
        out.insert(name,
                   QJsonObject{{QStringLiteral("bid"), p.bid}, {QStringLiteral("ask"), p.ask}});
    };
    if (names.isEmpty()) {
        for (const SimSymbol &s : m_symbols)
            add(s.name);
    } else {
        for (const QString &n : names)
            add(n);
    }
    return out;
}

void PriceWalk::setPaused(bool paused)
{
    m_paused = paused;
    if (paused)
        m_timer.stop();
    else
        m_timer.start();
}

void PriceWalk::setRate(double ticksPerSecond)
{
    m_rate = std::clamp(ticksPerSecond, 0.01, 1000.0);
    m_timer.setInterval(std::max(1, static_cast<int>(std::lround(1000.0 / m_rate))));
    if (!m_paused)
        m_timer.start();
}

bool PriceWalk::setPrice(const QString &name, double bid, double ask)
{
    const SimSymbol *s = symbol(name);
    if (!s || !(bid > 0) || !std::isfinite(bid) || !std::isfinite(ask))
        return false;
    SimPrice p;
    p.bid = roundTo(bid, s->digits);
    p.ask = ask > 0 ? roundTo(ask, s->digits) : roundTo(p.bid + s->spread, s->digits);
    if (p.ask < p.bid)
        return false;
    m_prices.insert(name, p);
    record(name, QDateTime::currentMSecsSinceEpoch());
    emit moved({name});
    return true;
}

double PriceWalk::gaussian()
{
    double u = m_rng.generateDouble();
    while (u <= 1e-12)
        u = m_rng.generateDouble();
    const double v = m_rng.generateDouble();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
}

void PriceWalk::tick()
{
    const double seconds = m_timer.interval() / 1000.0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QStringList movedNames;
    for (const SimSymbol &s : std::as_const(m_symbols)) {
        // About half the symbols move on each tick; the others keep their quote.
        if (m_rng.generateDouble() < 0.5)
            continue;
        const SimPrice old = m_prices.value(s.name);
        const double drift = -kReversion * 0.001 * std::log(old.mid() / s.startPrice);
        const double mid =
            old.mid() * std::exp(drift + s.volatility * std::sqrt(2 * seconds) * gaussian());
        const SimPrice p = quote(s, mid);
        if (p.bid == old.bid && p.ask == old.ask)
            continue;
        m_prices.insert(s.name, p);
        record(s.name, now);
        movedNames.append(s.name);
    }
    if (!movedNames.isEmpty())
        emit moved(movedNames);
}

void PriceWalk::record(const QString &name, qint64 now)
{
    const double mid = m_prices.value(name).mid();
    QList<Bar> &bars = m_minutes[name];
    const qint64 bucket = now - now % 60000;
    if (!bars.isEmpty() && bars.last().time == bucket) {
        Bar &b = bars.last();
        b.high = std::max(b.high, mid);
        b.low = std::min(b.low, mid);
        b.close = mid;
        ++b.volume;
        return;
    }
    bars.append(Bar{bucket, mid, mid, mid, mid, 1});
    if (bars.size() > kMaxLiveMinutes)
        bars.remove(0, bars.size() - kMaxLiveMinutes);
}

qint64 PriceWalk::timeframeMs(const QString &code)
{
    static const QHash<QString, qint64> table = {
        {QStringLiteral("1m"), 60000LL},     {QStringLiteral("5m"), 300000LL},
        {QStringLiteral("15m"), 900000LL},   {QStringLiteral("1h"), 3600000LL},
        {QStringLiteral("4h"), 14400000LL},  {QStringLiteral("1d"), 86400000LL},
        {QStringLiteral("1w"), 604800000LL}, {QStringLiteral("1mn"), 2592000000LL},
    };
    return table.value(code, 0);
}

QList<PriceWalk::Bar> PriceWalk::generateBlock(const SimSymbol &s, qint64 ms, qint64 block,
                                               double closeLog) const
{
    // Walk backwards from the newer block's oldest open (from the start-up price for block 0),
    // so the last synthetic bar closes where the live prices begin; a weak pull towards that
    // price keeps long histories plausible. Block 0 keeps the stream it always had.
    const quint64 salt = (quint64(m_seed) << 32) ^ quint64(ms / 1000);
    QRandomGenerator g(block == 0
                           ? stableHash(s.name, salt)
                           : stableHash(s.name, salt ^ (quint64(block) * 0x9e3779b97f4a7c15ULL)));
    auto normal = [&g]() {
        double u = g.generateDouble();
        while (u <= 1e-12)
            u = g.generateDouble();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * g.generateDouble());
    };
    const double sigma = s.volatility * std::sqrt(ms / 1000.0);
    const double x0 = std::log(s.startPrice);
    const qint64 last = m_startMs - m_startMs % ms;
    QList<Bar> bars(kHistoryBars);
    for (int k = kHistoryBars - 1; k >= 0; --k) {
        const double openLog = closeLog + sigma * normal() - kReversion * (closeLog - x0);
        Bar &b = bars[k];
        b.time = last - (block * kHistoryBars + qint64(kHistoryBars - 1 - k)) * ms;
        b.open = std::exp(openLog);
        b.close = std::exp(closeLog);
        b.high = std::max(b.open, b.close) * (1 + std::abs(normal()) * sigma * 0.35);
        b.low = std::min(b.open, b.close) * (1 - std::abs(normal()) * sigma * 0.35);
        b.volume = 20 + qint64(g.bounded(400) * std::sqrt(ms / 60000.0));
        closeLog = openLog;
    }
    return bars;
}

const QList<PriceWalk::Bar> &PriceWalk::history(const SimSymbol &s, qint64 ms)
{
    const auto key = std::make_pair(s.name, ms);
    auto it = m_history.find(key);
    if (it != m_history.end())
        return it->second;
    QList<Bar> bars = generateBlock(s, ms, 0, std::log(s.startPrice));
    // Long monthly histories would reach before the epoch; bars start after it.
    bars.removeIf([](const Bar &b) { return b.time <= 0; });
    return m_history.emplace(key, std::move(bars)).first->second;
}

QList<PriceWalk::Bar> PriceWalk::generated(const SimSymbol &s, qint64 ms, qint64 from, qint64 to)
{
    QList<double> &closes = m_blockCloses[std::make_pair(s.name, ms)];
    if (closes.isEmpty())
        closes.append(std::log(s.startPrice));
    QList<Bar> out;
    out.reserve(to - from);
    for (qint64 block = from / kHistoryBars; block * kHistoryBars < to; ++block) {
        // The blocks between the deepest one known and this one, once: only their closes stay.
        while (closes.size() <= block) {
            const qint64 known = closes.size() - 1;
            const QList<Bar> walked = generateBlock(s, ms, known, closes.last());
            closes.append(std::log(walked.first().open));
        }
        const QList<Bar> bars = generateBlock(s, ms, block, closes.at(block));
        // Newest first: k = block * kHistoryBars + j is bars[kHistoryBars - 1 - j].
        for (qint64 j = 0; j < kHistoryBars; ++j) {
            const qint64 k = block * kHistoryBars + j;
            if (k >= from && k < to)
                out.append(bars.at(kHistoryBars - 1 - j));
        }
    }
    return out;
}

QList<PriceWalk::Bar> PriceWalk::candlesBefore(const QString &name, const QString &timeframe,
                                               int count, qint64 to)
{
    const SimSymbol *s = symbol(name);
    const qint64 ms = timeframeMs(timeframe);
    if (!s || ms <= 0 || count <= 0)
        return {};
    QList<Bar> bars = candles(name, timeframe, std::numeric_limits<int>::max());
    bars.removeIf([to](const Bar &b) { return b.time >= to; });
    if (bars.size() >= count) {
        bars.remove(0, bars.size() - count);
        return bars;
    }
    // The rest from the generated history older than the newest block.
    const qint64 last = m_startMs - m_startMs % ms;
    const qint64 first = std::max<qint64>(kHistoryBars, to > last ? 0 : (last - to) / ms + 1);
    const qint64 until = std::min<qint64>(first + (count - bars.size()), deepHistoryBars);
    if (first >= until)
        return bars;
    QList<Bar> older = generated(*s, ms, first, until);
    std::reverse(older.begin(), older.end());
    older.removeIf([](const Bar &b) { return b.time <= 0; });
    older.append(bars);
    return older;
}

QList<PriceWalk::Bar> PriceWalk::candles(const QString &name, const QString &timeframe, int count)
{
    const SimSymbol *s = symbol(name);
    const qint64 ms = timeframeMs(timeframe);
    if (!s || ms <= 0 || count <= 0)
        return {};
    QList<Bar> bars = history(*s, ms);
    auto appendFlat = [&bars, ms](qint64 until) {
        // Buckets without any tick (prices paused) repeat the previous close.
        while (bars.last().time + ms < until) {
            const double c = bars.last().close;
            bars.append(Bar{bars.last().time + ms, c, c, c, c, 0});
        }
    };
    for (const Bar &m : m_minutes.value(name)) {
        const qint64 bucket = m.time - m.time % ms;
        Bar &lastBar = bars.last();
        if (bucket == lastBar.time) {
            lastBar.high = std::max(lastBar.high, m.high);
            lastBar.low = std::min(lastBar.low, m.low);
            lastBar.close = m.close;
            lastBar.volume += m.volume;
        } else if (bucket > lastBar.time) {
            appendFlat(bucket);
            bars.append(Bar{bucket, m.open, m.high, m.low, m.close, m.volume});
        }
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    appendFlat(now - now % ms + 1);
    if (bars.size() > count)
        bars.remove(0, bars.size() - count);
    return bars;
}

double PriceWalk::toUsd(const SimSymbol &s, double quoteAmount) const
{
    if (s.quoteCurrency == QLatin1String("USD"))
        return quoteAmount;
    const SimPrice rate = m_prices.value(QStringLiteral("USD") + s.quoteCurrency);
    return rate.mid() > 0 ? quoteAmount / rate.mid() : quoteAmount;
}
