#pragma once

#include "net/pricequotes.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// Whether the prices on screen are live: one state of the feed for everything that shows a
// price or trades on one. Prices are live only while the feed is connected and price frames
// keep coming; a link that answers pings but sends no price is silent, not live, and after a
// loss nothing is live again until the first price of the new connection. Remembers when each
// symbol last had a price, for the age a stale price is shown with. Checks once a second; both
// clocks can be replaced so that a test need not wait.
class PriceFreshness final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PriceFreshness)

public:
    using Clock = std::function<qint64()>;     // milliseconds, never going back
    using WallClock = std::function<qint64()>; // ms since the epoch, as shown to the trader

    enum class State
    {
        Disconnected, // no connection, and no retry counting down (an attempt may be under way)
        Reconnecting, // lost; the next attempt follows after reconnectSeconds()
        Waiting,      // connected, but no price has come on this connection yet
        Live,         // connected, and a price frame came within silentAfterMs
        Silent,       // connected, but no price frame for silentAfterMs
    };

    // A symbol whose price is not live, with when it last had one (invalid: never), and
    // whether that is because the whole feed is down rather than this symbol alone.
    struct Stale
    {
        qint64 ageMs = -1;
        QDateTime lastPrice;
        bool feedDown = false;
        bool operator==(const Stale &) const = default;
    };

    static constexpr qint64 staleAfterMs = 60000;
    static constexpr qint64 silentAfterMs = 10000;

    explicit PriceFreshness(QObject *parent = nullptr);

    void setClock(Clock clock);
    void setWallClock(WallClock clock);
    qint64 now() const { return m_clock(); }

    // The feed's life as its client reports it. A connection is not live until its first
    // price; a loss counts down to the next attempt; stopped means no attempt follows.
    void onConnecting();
    void onConnected();
    void onDisconnected(int retryInSeconds);
    void onStopped();

    // A price frame; every symbol in it is fresh again.
    void onQuotes(const PriceQuotes &quotes);
    // The symbols of a greeting, which carries every price: all priced at this moment.
    void setSymbols(const QStringList &symbols);

    State state() const { return m_state; }
    bool pricesLive() const { return m_state == State::Live; }
    // Whole seconds to the next attempt while Reconnecting (rounded up), else 0.
    int reconnectSeconds() const { return m_reconnectSeconds; }
    // Whole seconds since the newest price on screen while Waiting or Silent (since the first
    // attempt when there never was one), else 0.
    int silentSeconds() const { return m_silentSeconds; }

    // Milliseconds since the symbol's last price; -1 when it never had one.
    qint64 priceAgeMs(const QString &symbol) const;
    // The local time of the symbol's last price; invalid when it never had one.
    QDateTime priceTime(const QString &symbol) const;
    // The local time of the newest price frame; invalid before the first.
    QDateTime lastPriceTime() const;

    // Every symbol whose price is not live, as last reported: all of them while the feed is
    // not live, else those without a price for staleAfterMs.
    const QHash<QString, Stale> &stalePrices() const { return m_stale; }

    // Re-evaluates now (the timer does this every second).
    void check();

signals:
    // The state changed, or the whole seconds of its countdown or silence did.
    void stateChanged();
    // The stale prices, when the set, a reason or an age in whole seconds changed; an empty
    // map when every price is live again.
    void stalePricesChanged(const QHash<QString, PriceFreshness::Stale> &stale);

private:
    void priced(qint64 at);

    Clock m_clock;
    WallClock m_wallClock;
    QTimer m_timer;
    bool m_connected = false;
    bool m_pricedSinceConnect = false;
    qint64 m_retryAt = -1;   // when the retry is due; -1 when none counts down
    qint64 m_lastPrice = -1; // the newest price frame
    qint64 m_firstAttempt = -1;
    QHash<QString, qint64> m_lastPriceBySymbol;
    // The local times of the same prices, taken as they came: the monotonic clock does not
    // count a suspended machine, the trader's clock does.
    QHash<QString, qint64> m_wallBySymbol;
    qint64 m_lastPriceWall = -1;
    State m_state = State::Disconnected;
    int m_reconnectSeconds = 0;
    int m_silentSeconds = 0;
    QHash<QString, Stale> m_stale;
};

Q_DECLARE_METATYPE(PriceFreshness::Stale)
