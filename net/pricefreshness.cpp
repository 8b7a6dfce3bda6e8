#include "net/pricefreshness.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

PriceFreshness::PriceFreshness(QObject *parent) : QObject(parent)
{
    auto monotonic = std::make_shared<QElapsedTimer>();
    monotonic->start();
    m_clock = [monotonic] { return monotonic->elapsed(); };
    m_wallClock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &PriceFreshness::check);
}

void PriceFreshness::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void PriceFreshness::setWallClock(WallClock clock)
{
    m_wallClock = std::move(clock);
}

void PriceFreshness::onConnecting()
{
    if (m_firstAttempt < 0)
        m_firstAttempt = now();
    m_connected = false;
    m_retryAt = -1;
    m_timer.start();
    check();
}

void PriceFreshness::onConnected()
{
    if (m_firstAttempt < 0)
        m_firstAttempt = now();
    m_connected = true;
    // What is on screen came over the previous connection: live again with the first price.
    m_pricedSinceConnect = false;
    m_retryAt = -1;
    m_timer.start();
    check();
}

void PriceFreshness::onDisconnected(int retryInSeconds)
{
    m_connected = false;
    m_retryAt = retryInSeconds > 0 ? now() + qint64(retryInSeconds) * 1000 : -1;
    m_timer.start();
    check();
}

void PriceFreshness::onStopped()
{
    m_connected = false;
    m_retryAt = -1;
    check();
    m_timer.stop();
}

void PriceFreshness::priced(qint64 at)
{
    m_lastPrice = at;
    if (m_connected)
        m_pricedSinceConnect = true;
}

void PriceFreshness::onQuotes(const PriceQuotes &quotes)
{
    if (quotes.isEmpty())
        return;
    const qint64 t = now();
    m_lastPriceWall = m_wallClock();
    bool wasStale = !pricesLive();
    for (const PriceQuote &quote : quotes) {
        m_lastPriceBySymbol.insert(quote.symbol, t);
        m_wallBySymbol.insert(quote.symbol, m_lastPriceWall);
        wasStale = wasStale || m_stale.contains(quote.symbol);
    }
    priced(t);
    if (wasStale)
        check();
}

void PriceFreshness::setSymbols(const QStringList &symbols)
{
    const qint64 t = now();
    const qint64 wall = m_wallClock();
    m_lastPriceBySymbol.clear();
    m_wallBySymbol.clear();
    for (const QString &symbol : symbols) {
        m_lastPriceBySymbol.insert(symbol, t);
        m_wallBySymbol.insert(symbol, wall);
    }
    m_lastPriceWall = wall;
    priced(t);
    check();
}

qint64 PriceFreshness::priceAgeMs(const QString &symbol) const
{
    const auto it = m_lastPriceBySymbol.constFind(symbol);
    return it == m_lastPriceBySymbol.cend() ? -1 : now() - it.value();
}

QDateTime PriceFreshness::priceTime(const QString &symbol) const
{
    const auto it = m_wallBySymbol.constFind(symbol);
    return it == m_wallBySymbol.cend() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(*it);
}

QDateTime PriceFreshness::lastPriceTime() const
{
    return m_lastPriceWall < 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(m_lastPriceWall);
}

void PriceFreshness::check()
{
    const qint64 t = now();
    State state = State::Disconnected;
    int reconnect = 0;
    int silent = 0;
    if (!m_connected) {
        if (m_retryAt > t) {
            state = State::Reconnecting;
            reconnect = static_cast<int>((m_retryAt - t + 999) / 1000);
        }
    } else {
        const qint64 since = m_lastPrice >= 0 ? m_lastPrice : m_firstAttempt;
        if (!m_pricedSinceConnect)
            state = State::Waiting;
        else if (t - m_lastPrice >= silentAfterMs)
            state = State::Silent;
        else
            state = State::Live;
        if (state != State::Live)
            silent = static_cast<int>(std::max<qint64>(0, t - since) / 1000);
    }
    const bool stateChange =
        state != m_state || reconnect != m_reconnectSeconds || silent != m_silentSeconds;
    m_state = state;
    m_reconnectSeconds = reconnect;
    m_silentSeconds = silent;

    QHash<QString, Stale> stale;
    const bool down = state != State::Live;
    for (auto it = m_lastPriceBySymbol.cbegin(); it != m_lastPriceBySymbol.cend(); ++it) {
        const qint64 age = t - it.value();
        if (down || age >= staleAfterMs)
            stale.insert(it.key(), Stale{age, priceTime(it.key()), down});
    }
    bool changed = stale.size() != m_stale.size();
    for (auto it = stale.cbegin(); !changed && it != stale.cend(); ++it) {
        const auto old = m_stale.constFind(it.key());
        changed = old == m_stale.cend() || old->feedDown != it->feedDown ||
                  old->ageMs / 1000 != it->ageMs / 1000;
    }
    // Unchanged ages are kept as reported, so that what was shown and what is held agree.
    if (changed)
        m_stale = stale;

    if (stateChange)
        emit stateChanged();
    if (changed)
        emit stalePricesChanged(m_stale);
}
