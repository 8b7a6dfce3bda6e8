#include "net/pricefreshness.h"

#include <QElapsedTimer>

#include <memory>

PriceFreshness::PriceFreshness(QObject *parent) : QObject(parent)
{
    auto monotonic = std::make_shared<QElapsedTimer>();
    monotonic->start();
    m_clock = [monotonic] { return monotonic->elapsed(); };
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &PriceFreshness::check);
}

void PriceFreshness::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void PriceFreshness::setConnected(bool connected)
{
    m_connected = connected;
    if (connected) {
        const qint64 t = now();
        m_lastFrame = t;
        for (auto it = m_lastPrice.begin(); it != m_lastPrice.end(); ++it)
            it.value() = t;
        m_timer.start();
    } else {
        m_timer.stop();
    }
    check();
}

void PriceFreshness::onFrame()
{
    m_lastFrame = now();
    if (m_silentSeconds != 0) {
        m_silentSeconds = 0;
        emit silenceChanged(0);
    }
}

void PriceFreshness::onQuotes(const PriceQuotes &quotes)
{
    const qint64 t = now();
    bool wasStale = false;
    for (const PriceQuote &quote : quotes) {
        m_lastPrice.insert(quote.symbol, t);
        wasStale = wasStale || m_stale.contains(quote.symbol);
    }
    if (wasStale)
        check();
}

void PriceFreshness::setSymbols(const QStringList &symbols)
{
    const qint64 t = now();
    m_lastPrice.clear();
    for (const QString &symbol : symbols)
        m_lastPrice.insert(symbol, t);
    check();
}

qint64 PriceFreshness::priceAgeMs(const QString &symbol) const
{
    const auto it = m_lastPrice.constFind(symbol);
    return it == m_lastPrice.cend() ? -1 : now() - it.value();
}

qint64 PriceFreshness::silenceMs() const
{
    return m_connected ? now() - m_lastFrame : 0;
}

void PriceFreshness::check()
{
    const qint64 t = now();
    QHash<QString, qint64> stale;
    if (m_connected) {
        for (auto it = m_lastPrice.cbegin(); it != m_lastPrice.cend(); ++it) {
            if (t - it.value() >= staleAfterMs)
                stale.insert(it.key(), t - it.value());
        }
    }
    bool changed = stale.size() != m_stale.size();
    for (auto it = stale.cbegin(); !changed && it != stale.cend(); ++it) {
        const auto old = m_stale.constFind(it.key());
        changed = old == m_stale.cend() || old.value() / 1000 != it.value() / 1000;
    }
    m_stale = stale;
    if (changed)
        emit staleSymbolsChanged(m_stale);

    const qint64 silence = silenceMs();
    const int seconds = silence >= silentAfterMs ? static_cast<int>(silence / 1000) : 0;
    if (seconds != m_silentSeconds) {
        m_silentSeconds = seconds;
        emit silenceChanged(seconds);
    }
}
