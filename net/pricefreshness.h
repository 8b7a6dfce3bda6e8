#pragma once

#include "net/pricequotes.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// Whether the prices on screen are still live. Remembers when each symbol last had a price and
// when the feed last sent anything at all, and while the feed is connected reports the symbols
// whose price is older than staleAfterMs and a feed that has been silent for silentAfterMs, so
// that a screen that quietly stopped moving says so. Checks once a second; the clock can be
// replaced so that a test need not wait a minute.
class PriceFreshness final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PriceFreshness)

public:
    using Clock = std::function<qint64()>; // milliseconds, never going back

    static constexpr qint64 staleAfterMs = 60000;
    static constexpr qint64 silentAfterMs = 10000;

    explicit PriceFreshness(QObject *parent = nullptr);

    void setClock(Clock clock);
    qint64 now() const { return m_clock(); }

    // The feed connected (every symbol counts as priced now: the greeting carries all prices)
    // or was lost (nothing is reported while disconnected).
    void setConnected(bool connected);
    bool isConnected() const { return m_connected; }
    // Any frame of the feed.
    void onFrame();
    // A price message; every symbol in it is fresh again.
    void onQuotes(const PriceQuotes &quotes);
    // The symbols of a greeting, all priced at this moment.
    void setSymbols(const QStringList &symbols);

    // Milliseconds since the symbol's last price; -1 when it never had one.
    qint64 priceAgeMs(const QString &symbol) const;
    // Milliseconds since the last frame while connected; 0 while disconnected.
    qint64 silenceMs() const;

    // Symbol -> age in ms of every symbol whose price is stale, as last reported.
    const QHash<QString, qint64> &staleSymbols() const { return m_stale; }
    // Whole seconds of silence as last reported; 0 when frames come or while disconnected.
    int silentSeconds() const { return m_silentSeconds; }

    // Re-evaluates now (the timer does this every second).
    void check();

signals:
    // The stale symbols with their ages; emitted when the set or an age in whole seconds
    // changes, with an empty map when everything is fresh again.
    void staleSymbolsChanged(const QHash<QString, qint64> &ages);
    // Seconds without a frame once past silentAfterMs, 0 when frames come again or the feed is
    // lost.
    void silenceChanged(int seconds);

private:
    Clock m_clock;
    QTimer m_timer;
    bool m_connected = false;
    qint64 m_lastFrame = 0;
    QHash<QString, qint64> m_lastPrice;
    QHash<QString, qint64> m_stale;
    int m_silentSeconds = 0;
};
