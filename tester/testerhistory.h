#pragma once

#include "experts/testersettings.h"
#include "market/candle.h"

#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class ApiClient;

// The candle history of tests, from the server's candles request, kept per symbol and
// timeframe for the session. A request that needs more than one answer holds pages back with
// `&to=<ms>` (the start of the oldest bar so far); a server that ignores `to` (it sends the
// same newest bars again) gives what its one answer held.
class TesterHistory final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TesterHistory)

public:
    // candles: the closed bars of the period, oldest first; error empty on success.
    using Callback = std::function<void(const QList<Candle> &candles, const QString &error)>;

    // Bars per candles request (the server's most).
    static constexpr int pageBars = 1000;

    // One GET of a path under the server: the parsed answer, or an error text. The terminal
    // goes through its ApiClient; the command line has its own.
    using Getter = std::function<void(
        const QString &path, const QObject *context,
        std::function<void(const QJsonDocument &document, const QString &error)> done)>;

    explicit TesterHistory(ApiClient *api, QObject *parent = nullptr);
    explicit TesterHistory(Getter get, QObject *parent = nullptr);
    ~TesterHistory() override;

    // The bars of the period; from the cache when it holds them. The callback runs through
    // the event loop and not at all once context is gone.
    void load(const QString &symbol, const QString &timeframe, const TesterPeriod &period,
              const QObject *context, Callback callback);
    // Whether the server was found to ignore `to` (known after a second page was asked for).
    bool serverIgnoresTo() const;
    void clear();

    // The bars of a longer series that a period takes (the forming bar, the last, left out).
    static QList<Candle> select(const QList<Candle> &series, const TesterPeriod &period);

private:
    struct Private;
    void fetchOrAnswer(const QString &key);
    static void answer(const QPointer<const QObject> &context, const Callback &callback,
                       const QList<Candle> &bars, const QString &error);

    std::unique_ptr<Private> d;
};
