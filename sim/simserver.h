#pragma once

#include "sim/idempotencystore.h"
#include "sim/simoptions.h"
#include "sim/simtypes.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHash>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QUrlQuery>

#include <memory>

class FeedHub;
class LeanProfile;
class NewsCalendar;
class PriceWalk;
class QHttpServerRequest;
class SimStore;
class TradingEngine;

// The simulated trading server: REST interface, live feed on the same port, and (with
// --control, from loopback only) the fault-injection endpoints used by the tests.
class SimServer final : public QAbstractHttpServer
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimServer)

public:
    explicit SimServer(SimOptions options, QObject *parent = nullptr);
    ~SimServer() override;

    // Opens and seeds the store, binds the port; false with an error text on failure.
    bool start(QString *error);
    quint16 port() const { return m_options.port; }
    const SimOptions &options() const { return m_options; }

    using Reply = SimReply;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Fault
    {
        QString method; // empty: any
        QString prefix;
        int status = 0; // 0: answer normally (after the delay)
        QByteArray body;
        QByteArray contentType;
        int delayMs = 0;
        int remaining = 1;
        bool drop = false; // carry the request out, then cut the connection instead of answering
    };

    struct Call
    {
        QByteArray method;
        QString path;
        QUrlQuery query;
        QByteArray body;
        QByteArray authorization;
        QByteArray idempotencyKey;
        QString userId;        // filled by authenticate()
        bool repeated = false; // answered from the idempotency store
        bool loopback = false;
        bool injected = false;  // answered by a fault: sent exactly as set
        bool fullShape = false; // a test fixture asked for the full answer under --lean
    };

    Reply route(Call &call);
    Reply routeApi(Call &call);
    Reply control(const Call &call);
    Reply login(const Call &call);
    Reply repeatableLogin(Call &call);
    Reply accounts(const Call &call);
    Reply trades(const Call &call, const QString &which);
    Reply candles(const Call &call);
    Reply news(const Call &call);
    Reply drawings(Call &call);
    Reply appcast() const;
    Reply releasePage(const QString &path) const;

    QString authenticate(const QByteArray &authorization) const;
    bool parseBody(const Call &call, QJsonObject *out, Reply *error) const;
    void onWebSocket();
    void onPricesMoved(const QStringList &names);
    bool seed(QString *error);
    QJsonObject hello() const;
    void log(const QString &line) const;
    void finish(const Call &call, const Reply &reply, const QString &logPath, qint64 startedNs,
                QHttpServerResponder &responder);
    QByteArray feedText(const QJsonObject &message, bool fromWalk = false);

    static Reply json(int status, const QJsonObject &o);
    static Reply json(int status, const QJsonArray &a);
    static Reply message(int status, const QString &text);

    SimOptions m_options;
    std::unique_ptr<SimStore> m_store;
    PriceWalk *m_walk = nullptr;
    TradingEngine *m_engine = nullptr;
    FeedHub *m_feed = nullptr;
    std::unique_ptr<NewsCalendar> m_news;
    std::unique_ptr<LeanProfile> m_lean; // with --lean only
    bool m_movingByControl = false;      // set_price is moving a symbol
    QList<Fault> m_faults;
    IdempotencyStore m_idempotency;
    qint64 m_refuseFeedUntil = 0;
    QHash<QString, QList<qint64>> m_failedLogins; // by e-mail, only counted with --public
    QString m_dummyHash; // verified for unknown e-mails, so they cost as much as a wrong password
};
