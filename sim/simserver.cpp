#include "sim/simserver.h"

#include "sim/feedhub.h"
#include "sim/guardedtcpserver.h"
#include "sim/leanprofile.h"
#include "sim/newscalendar.h"
#include "sim/passwordhash.h"
#include "sim/pricewalk.h"
#include "sim/simstore.h"
#include "sim/tradingengine.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <chrono>
#include <cstdio>

namespace {

constexpr qsizetype kMaxBody = qsizetype{64} * 1024;
constexpr qint64 kLoginWindowMs = qint64{5} * 60 * 1000;
constexpr qsizetype kMaxFailedLogins = 5;
// Beyond this a request is cut off at the connection (see GuardedTcpServer).
constexpr qint64 kMaxConnectionBytes = qint64{16} * 1024 * 1024;

QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

SimServer::SimServer(SimOptions options, QObject *parent)
    : QAbstractHttpServer(parent), m_options(std::move(options)),
      m_store(std::make_unique<SimStore>())
{
}

SimServer::~SimServer() = default;

SimServer::Reply SimServer::json(int status, const QJsonObject &o)
{
    return Reply{status, QJsonDocument(o).toJson(QJsonDocument::Compact), "application/json"};
}

SimServer::Reply SimServer::json(int status, const QJsonArray &a)
{
    return Reply{status, QJsonDocument(a).toJson(QJsonDocument::Compact), "application/json"};
}

SimServer::Reply SimServer::message(int status, const QString &text)
{
    return json(status, QJsonObject{{QStringLiteral("message"), text}});
}

void SimServer::log(const QString &line) const
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

bool SimServer::start(QString *error)
{
    if (!m_store->open(m_options.dataDir, error))
        return false;
    m_walk = new PriceWalk(m_options.seed, m_options.priceRate, this);
    m_engine = new TradingEngine(m_store.get(), m_walk, m_options.leverage, this);
    if (!m_engine->load(error) || !seed(error))
        return false;
    // The answers kept for idempotency keys survive a restart.
    for (const SimStore::KeptAnswer &k : m_store->keptAnswers(QDateTime::currentMSecsSinceEpoch() -
                                                              IdempotencyStore::kDefaultTtlMs))
        m_idempotency.remember(k.userId, k.key, {k.status, k.body, k.contentType}, k.storedAt);
    m_news = std::make_unique<NewsCalendar>(m_options.seed, QDateTime::currentMSecsSinceEpoch());
    m_feed = new FeedHub([this]() { return hello(); },
                         [this](const QString &userId) { return m_engine->pnlRows(userId); },
                         [this](const QString &line) { log(line); }, this);
    m_feed->setTradesInterval(m_options.tradesIntervalMs);
    if (m_options.lean) {
        m_lean = std::make_unique<LeanProfile>(m_options.seed);
        m_feed->setEncoder([this](const QJsonObject &message) { return feedText(message); });
    }

    connect(m_walk, &PriceWalk::moved, this, &SimServer::onPricesMoved);
    connect(m_engine, &TradingEngine::ordersChanged, this,
            [this](const QString &userId, const QString &accountId, bool filled,
                   const QString &reason, const QString &tradeId) {
                m_feed->sendToUser(
                    userId, QJsonObject{{QStringLiteral("type"), QStringLiteral("orders_changed")},
                                        {QStringLiteral("accountId"), accountId},
                                        {QStringLiteral("filled"), filled},
                                        {QStringLiteral("closeReason"), reason},
                                        {QStringLiteral("tradeId"), tradeId}});
            });
    connect(m_engine, &TradingEngine::accountUpdated, this,
            [this](const QString &userId, const QString &accountId, const QString &status) {
                log(QStringLiteral("ACCOUNT %1 %2").arg(accountId, status));
                m_feed->sendToUser(
                    userId, QJsonObject{{QStringLiteral("type"), QStringLiteral("account_update")},
                                        {QStringLiteral("accountId"), accountId},
                                        {QStringLiteral("status"), status}});
            });
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &SimServer::onWebSocket);

    if (m_options.tls()) {
        QFile certFile(m_options.tlsCert);
        QFile keyFile(m_options.tlsKey);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the TLS certificate or key");
            return false;
        }
        const QSslCertificate cert(&certFile, QSsl::Pem);
        QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
        if (key.isNull()) {
            keyFile.seek(0);
            key = QSslKey(&keyFile, QSsl::Ec, QSsl::Pem);
        }
        if (cert.isNull() || key.isNull()) {
            *error = QStringLiteral("the TLS certificate or key is not a usable PEM file");
            return false;
        }
        sslSetup(cert, key);
    }
    quint16 bound = 0;
    if (m_options.tls()) {
        bound = listen(m_options.host, m_options.port);
    } else {
        GuardedTcpServer::Limits limits;
        limits.maxRequestBytes = kMaxConnectionBytes;
        limits.headerTimeoutMs = m_options.headerTimeoutMs;
        limits.bodyTimeoutMs =
            m_options.bodyTimeoutMs > 0 ? m_options.bodyTimeoutMs : m_options.headerTimeoutMs;
        limits.idleTimeoutMs = m_options.idleTimeoutMs;
        limits.closeAfterAnswer = m_options.lean;
        // Reachable from other hosts, one address must not hold every connection.
        limits.maxConnectionsPerPeer = m_options.allowPublic ? m_options.maxConnectionsPerPeer : 0;
        auto *server = new GuardedTcpServer(limits, this);
        if (server->listen(m_options.host, m_options.port)) {
            bind(server);
            bound = server->serverPort();
        }
    }
    if (bound == 0) {
        *error = QStringLiteral("cannot listen on %1:%2")
                     .arg(m_options.host.toString())
                     .arg(m_options.port);
        return false;
    }
    m_options.port = bound;
    if (!m_options.publicUrlGiven)
        m_options.publicUrl = m_options.ownUrl();
    const bool defaultPassword = m_options.demoPassword == QLatin1String("demo");
    log(QStringLiteral("korvane-sim listening on %1 (demo login: %2 / %3)")
            .arg(m_options.ownUrl(), m_options.demoEmail,
                 defaultPassword ? m_options.demoPassword
                                 : QStringLiteral("the --demo-password given")));
    return true;
}

bool SimServer::seed(QString *error)
{
    const auto existing = m_store->userByEmail(m_options.demoEmail);
    if (existing) {
        // The demo password is a setting: a changed one replaces the stored hash.
        if (!PasswordHash::verify(m_options.demoPassword, existing->passwordHash)) {
            if (!m_store->setPasswordHash(
                    existing->id,
                    PasswordHash::hash(m_options.demoPassword, m_options.pbkdf2Iterations))) {
                *error = QStringLiteral("storing the demo password failed: %1")
                             .arg(m_store->lastError());
                return false;
            }
            log(QStringLiteral("demo password changed; the stored hash was replaced"));
        }
        return true;
    }
    SimStore::User u;
    u.id = newId();
    u.email = m_options.demoEmail;
    u.name = QStringLiteral("Demo Trader");
    u.passwordHash = PasswordHash::hash(m_options.demoPassword, m_options.pbkdf2Iterations);
    if (!m_store->insertUser(u) || !m_engine->seedAccounts(u.id, m_options.seed)) {
        *error = QStringLiteral("seeding failed: %1").arg(m_store->lastError());
        return false;
    }
    m_store->setMeta(QStringLiteral("seed"), QString::number(m_options.seed));
    return true;
}

QJsonObject SimServer::hello() const
{
    return QJsonObject{
        {QStringLiteral("type"), QStringLiteral("hello")},
        {QStringLiteral("symbols"), m_walk->symbolsJson()},
        {QStringLiteral("prices"), m_walk->pricesJson()},
        {QStringLiteral("serverTime"), isoTime(QDateTime::currentMSecsSinceEpoch())}};
}

void SimServer::onPricesMoved(const QStringList &names)
{
    // The time stamp (ms since the epoch, fractional) lets a client measure the feed delay.
    const double ts = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count() /
                      1000.0;
    const QJsonObject update{{QStringLiteral("type"), QStringLiteral("price_update")},
                             {QStringLiteral("data"), m_walk->pricesJson(names)},
                             {QStringLiteral("ts"), ts}};
    m_feed->broadcast(feedText(update, !m_movingByControl));
    m_engine->onPricesMoved(names);
}

QByteArray SimServer::feedText(const QJsonObject &message, bool fromWalk)
{
    return m_lean ? m_lean->feedMessage(message, fromWalk)
                  : QJsonDocument(message).toJson(QJsonDocument::Compact);
}

void SimServer::onWebSocket()
{
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        if (!socket)
            continue;
        const QUrl url = socket->requestUrl();
        if (url.path() != QLatin1String("/ws/terminal")) {
            m_feed->refuse(std::move(socket), QWebSocketProtocol::CloseCodePolicyViolated,
                           QStringLiteral("Unknown feed path"));
            continue;
        }
        if (QDateTime::currentMSecsSinceEpoch() < m_refuseFeedUntil) {
            m_feed->refuse(std::move(socket), 1013, QStringLiteral("Try again later"));
            continue;
        }
        const QString token =
            QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
        const QString userId = token.isEmpty()
                                   ? QString()
                                   : m_store->userForToken(PasswordHash::tokenDigest(token),
                                                           QDateTime::currentMSecsSinceEpoch());
        if (userId.isEmpty()) {
            m_feed->refuse(std::move(socket), QWebSocketProtocol::CloseCodePolicyViolated,
                           QStringLiteral("Invalid or expired token"));
            continue;
        }
        m_feed->addClient(std::move(socket), userId);
    }
}

QString SimServer::authenticate(const QByteArray &authorization) const
{
    static const QByteArray prefix("Bearer ");
    if (!authorization.startsWith(prefix))
        return {};
    const QString token = QString::fromUtf8(authorization.mid(prefix.size()).trimmed());
    if (token.isEmpty() || token.size() > 512)
        return {};
    return m_store->userForToken(PasswordHash::tokenDigest(token),
                                 QDateTime::currentMSecsSinceEpoch());
}

bool SimServer::parseBody(const Call &call, QJsonObject *out, Reply *error) const
{
    if (call.body.trimmed().isEmpty()) {
        *out = {};
        return true;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(call.body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = message(400, QStringLiteral("Malformed JSON body"));
        return false;
    }
    *out = doc.object();
    return true;
}

bool SimServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // A feed upgrade is handed to the WebSocket side after this returns; nothing is written here.
    // One the HTTP layer does not take for an upgrade (no "Connection: Upgrade") would wait for
    // ever for a handshake answer, so it is refused.
    if (request.value(QByteArrayLiteral("upgrade")).compare("websocket", Qt::CaseInsensitive) ==
        0) {
        if (request.value(QByteArrayLiteral("connection")).toLower().contains("upgrade"))
            return true;
        makeResponder(request, socket)
            .write(QJsonDocument(QJsonObject{
                       {QStringLiteral("message"), QStringLiteral("Malformed WebSocket upgrade")}}),
                   QHttpServerResponder::StatusCode::BadRequest);
        return true;
    }

    const qint64 started = monotonicNs();
    Call call;
    call.method = methodName(request.method());
    call.path = request.url().path();
    call.query = QUrlQuery(request.url());
    call.body = request.body();
    call.authorization = request.value(QByteArrayLiteral("authorization"));
    call.idempotencyKey = request.value(QByteArrayLiteral("idempotency-key"));
    call.loopback = socket->peerAddress().isLoopback();
    // The test fixtures read the server's state in full; the terminal under test does not ask.
    call.fullShape =
        m_options.control && request.value(QByteArrayLiteral("x-sim-profile")) == "full";
    QUrlQuery shown = call.query;
    shown.removeAllQueryItems(QStringLiteral("token"));
    const QString logPath = call.path + (shown.isEmpty() ? QString() : u'?' + shown.toString());

    std::optional<Fault> fault;
    if (!call.path.startsWith(QLatin1String("/control/"))) {
        for (qsizetype i = 0; i < m_faults.size(); ++i) {
            Fault &f = m_faults[i];
            if (call.path.startsWith(f.prefix) &&
                (f.method.isEmpty() || f.method.toLatin1() == call.method)) {
                fault = f;
                if (--f.remaining <= 0)
                    m_faults.removeAt(i);
                break;
            }
        }
    }

    auto answer = [this, fault](Call &c) {
        if (fault && fault->status > 0) {
            c.injected = true;
            return Reply{fault->status, fault->body, fault->contentType};
        }
        return route(c);
    };

    if (fault && fault->drop) {
        // Carried out, but the answer is lost with the connection: the client cannot tell
        // whether the request arrived. Cut after this handler returns, so that the HTTP layer
        // finishes with the request before the socket goes.
        const Reply reply = route(call);
        if (!m_options.quiet)
            log(QStringLiteral("%1 %2 %3 %4ms dropped%5")
                    .arg(QString::fromLatin1(call.method), logPath)
                    .arg(reply.status)
                    .arg((monotonicNs() - started) / 1000000)
                    .arg(call.repeated ? QStringLiteral(" (repeated key)") : QString()));
        QPointer<QTcpSocket> target(socket);
        QTimer::singleShot(0, this, [target]() {
            if (target)
                target->abort();
        });
        return true;
    }
    if (fault && fault->delayMs > 0) {
        auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
        QPointer<QTcpSocket> alive(socket);
        QTimer::singleShot(fault->delayMs, this,
                           [this, call, answer, responder, alive, logPath, started]() mutable {
                               if (!alive) {
                                   log(QStringLiteral("%1 %2 dropped by the client")
                                           .arg(QString::fromLatin1(call.method), logPath));
                                   return;
                               }
                               finish(call, answer(call), logPath, started, *responder);
                           });
        return true;
    }
    QHttpServerResponder responder = makeResponder(request, socket);
    finish(call, answer(call), logPath, started, responder);
    return true;
}

void SimServer::finish(const Call &call, const Reply &full, const QString &logPath,
                       qint64 startedNs, QHttpServerResponder &responder)
{
    const bool lean =
        m_lean && !call.injected && !call.fullShape && call.path.startsWith(QLatin1String("/api/"));
    const Reply reply = lean ? m_lean->reshape(call.method, call.path, full) : full;
    const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
    if (m_lean)
        // Every answer ends its connection: the client opens a new one for the next request.
        responder.write(reply.body,
                        {{QByteArrayLiteral("Content-Type"), reply.contentType},
                         {QByteArrayLiteral("Connection"), QByteArrayLiteral("close")}},
                        status);
    else
        responder.write(reply.body, reply.contentType.constData(), status);
    if (!m_options.quiet)
        log(QStringLiteral("%1 %2 %3 %4ms%5")
                .arg(QString::fromLatin1(call.method), logPath)
                .arg(reply.status)
                .arg((monotonicNs() - startedNs) / 1000000)
                .arg(call.repeated ? QStringLiteral(" (repeated key)") : QString()));
}

void SimServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket)
        .write(QJsonDocument(QJsonObject{{QStringLiteral("message"), QStringLiteral("Not found")}}),
               QHttpServerResponder::StatusCode::NotFound);
}

SimServer::Reply SimServer::route(Call &call)
{
    const QString &p = call.path;
    const QByteArray &m = call.method;
    if (call.body.size() > kMaxBody)
        return message(413, QStringLiteral("Request body too large"));

    if (p.startsWith(QLatin1String("/control/")))
        return control(call);
    if (p == QLatin1String("/api/settings/public")) {
        if (m != "GET")
            return message(405, QStringLiteral("Method not allowed"));
        return json(
            200, QJsonObject{
                     {QStringLiteral("settings"),
                      QJsonObject{{QStringLiteral("terminalServerUrl"), m_options.publicUrl},
                                  {QStringLiteral("platformName"), QStringLiteral("Korvane")}}}});
    }
    if (p == QLatin1String("/api/auth/login")) {
        if (m != "POST")
            return message(405, QStringLiteral("Method not allowed"));
        if (call.idempotencyKey.isEmpty())
            return login(call);
        return repeatableLogin(call);
    }
    if (p == QLatin1String("/desktop/appcast.xml")) {
        if (m != "GET")
            return message(405, QStringLiteral("Method not allowed"));
        return appcast();
    }
    if (p.startsWith(QLatin1String("/desktop/releases/"))) {
        if (m != "GET")
            return message(405, QStringLiteral("Method not allowed"));
        return releasePage(p);
    }
    if (p == QLatin1String("/health"))
        return json(200, QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
    if (!p.startsWith(QLatin1String("/api/")))
        return message(404, QStringLiteral("Not found"));

    call.userId = authenticate(call.authorization);
    if (call.userId.isEmpty())
        return message(401,
                       QStringLiteral("Unauthorized: missing, invalid or expired session token"));
    if (m != "POST" || call.idempotencyKey.isEmpty())
        return routeApi(call);

    // A POST with a key the same user already sent gets the first answer and changes nothing.
    if (call.idempotencyKey.size() > IdempotencyStore::kMaxKeyLength)
        return message(400, QStringLiteral("Idempotency-Key must be at most %1 characters")
                                .arg(IdempotencyStore::kMaxKeyLength));
    // Wall-clock time: a kept answer outlives a restart of the server.
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    if (const auto stored = m_idempotency.find(call.userId, call.idempotencyKey, nowMs)) {
        call.repeated = true;
        return Reply{stored->status, stored->body, stored->contentType};
    }
    // The answer is stored in the same transaction as what the request changed: after a crash
    // either both are there or neither is.
    if (!m_store->begin())
        return message(500, QStringLiteral("Storage error"));
    Reply reply = routeApi(call);
    // A server-side failure (storage) changed nothing, so a retry may still go through.
    if (reply.status >= 500) {
        m_store->rollback();
        return reply;
    }
    const SimStore::KeptAnswer kept{call.userId, call.idempotencyKey, reply.status,
                                    reply.body,  reply.contentType,   nowMs};
    if (!m_store->saveKeptAnswer(kept, nowMs - IdempotencyStore::kDefaultTtlMs) ||
        !m_store->commit()) {
        m_store->rollback();
        // What the request did in memory is undone with it.
        m_engine->reload();
        return message(500, QStringLiteral("Storage error"));
    }
    m_idempotency.remember(call.userId, call.idempotencyKey,
                           {reply.status, reply.body, reply.contentType}, nowMs);
    if (m_idempotency.keyCount(call.userId) >= IdempotencyStore::kDefaultMaxKeysPerUser)
        m_store->trimKeptAnswers(call.userId,
                                 static_cast<int>(IdempotencyStore::kDefaultMaxKeysPerUser));
    return reply;
}

SimServer::Reply SimServer::routeApi(Call &call)
{
    const QString &p = call.path;
    const QByteArray &m = call.method;

    auto idAfter = [&p](const QString &prefix) -> QString {
        if (!p.startsWith(prefix))
            return {};
        const QString id = p.mid(prefix.size());
        static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
        return valid.match(id).hasMatch() ? id : QStringLiteral("!");
    };
    QJsonObject body;
    Reply bad;
    if (p == QLatin1String("/api/auth/me") && m == "GET") {
        const auto u = m_store->userById(call.userId);
        return json(200, QJsonObject{{QStringLiteral("id"), call.userId},
                                     {QStringLiteral("email"), u ? u->email : QString()},
                                     {QStringLiteral("name"), u ? u->name : QString()}});
    }
    if (p == QLatin1String("/api/accounts"))
        return m == "GET" ? accounts(call) : message(405, QStringLiteral("Method not allowed"));
    if (p == QLatin1String("/api/symbols"))
        return m == "GET" ? json(200, m_walk->symbolsJson())
                          : message(405, QStringLiteral("Method not allowed"));
    for (const char *which : {"open", "pending", "history"}) {
        if (p == QLatin1String("/api/trades/") + QLatin1String(which))
            return m == "GET" ? trades(call, QLatin1String(which))
                              : message(405, QStringLiteral("Method not allowed"));
    }
    auto engineReply = [](const TradingEngine::Result &r) {
        QJsonObject o = r.body;
        if (!r.message.isEmpty())
            o.insert(QStringLiteral("message"), r.message);
        return json(r.status, o);
    };
    if (p == QLatin1String("/api/trades/place")) {
        if (m != "POST")
            return message(405, QStringLiteral("Method not allowed"));
        if (!parseBody(call, &body, &bad))
            return bad;
        return engineReply(m_engine->place(call.userId, body));
    }
    for (const char *action : {"close", "cancel", "modify"}) {
        const QString id = idAfter(QStringLiteral("/api/trades/") + QLatin1String(action) + u'/');
        if (id.isEmpty())
            continue;
        const bool isModify = qstrcmp(action, "modify") == 0;
        if (m != (isModify ? "PUT" : "POST"))
            return message(405, QStringLiteral("Method not allowed"));
        if (!parseBody(call, &body, &bad))
            return bad;
        if (id == QLatin1String("!"))
            return message(404, QStringLiteral("Trade not found"));
        if (isModify)
            return engineReply(m_engine->modify(call.userId, id, body));
        return engineReply(qstrcmp(action, "close") == 0 ? m_engine->close(call.userId, id)
                                                         : m_engine->cancel(call.userId, id));
    }
    if (p == QLatin1String("/api/news/upcoming"))
        return m == "GET" ? news(call) : message(405, QStringLiteral("Method not allowed"));
    if (p == QLatin1String("/api/candles"))
        return m == "GET" ? candles(call) : message(405, QStringLiteral("Method not allowed"));
    if (p == QLatin1String("/api/drawings") || p.startsWith(QLatin1String("/api/drawings/")))
        return drawings(call);
    return message(404, QStringLiteral("Not found"));
}

SimServer::Reply SimServer::repeatableLogin(Call &call)
{
    if (call.idempotencyKey.size() > IdempotencyStore::kMaxKeyLength)
        return message(400, QStringLiteral("Idempotency-Key must be at most %1 characters")
                                .arg(IdempotencyStore::kMaxKeyLength));
    // No user is known before the password is checked: the key counts together with the exact
    // body, so a repeat is answered from the store only for the same credentials. All logins
    // share one bounded slot of the store.
    const QByteArray key = call.idempotencyKey + ':' +
                           QCryptographicHash::hash(call.body, QCryptographicHash::Sha256).toHex();
    const QString slot = QStringLiteral("login");
    // Kept in memory only: the answer holds a session token in the clear.
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    if (const auto stored = m_idempotency.find(slot, key, nowMs)) {
        call.repeated = true;
        return Reply{stored->status, stored->body, stored->contentType};
    }
    Reply reply = login(call);
    if (reply.status < 500)
        m_idempotency.remember(slot, key, {reply.status, reply.body, reply.contentType}, nowMs);
    return reply;
}

SimServer::Reply SimServer::login(const Call &call)
{
    QJsonObject body;
    Reply bad;
    if (!parseBody(call, &body, &bad))
        return bad;
    const QJsonValue emailValue = body.value(QLatin1String("email"));
    const QJsonValue passwordValue = body.value(QLatin1String("password"));
    if (!emailValue.isString() || !passwordValue.isString() ||
        emailValue.toString().trimmed().isEmpty())
        return message(400, QStringLiteral("Email and password are required"));
    const QString email = emailValue.toString().trimmed().toLower();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Reachable from other hosts, an e-mail gets a few wrong passwords per window, not more.
    if (m_failedLogins.size() > 10000)
        m_failedLogins.clear();
    QList<qint64> &failures = m_failedLogins[email.left(200)];
    failures.removeIf([now](qint64 t) { return t < now - kLoginWindowMs; });
    if (m_options.allowPublic && failures.size() >= kMaxFailedLogins)
        return message(429, QStringLiteral("Too many failed logins; try again in a few minutes"));
    const auto user = m_store->userByEmail(email);
    // An unknown e-mail costs the same hashing as a wrong password.
    if (m_dummyHash.isEmpty())
        m_dummyHash = PasswordHash::hash(PasswordHash::newToken(), m_options.pbkdf2Iterations);
    const bool ok =
        PasswordHash::verify(passwordValue.toString(), user ? user->passwordHash : m_dummyHash) &&
        user;
    if (!ok) {
        if (m_options.allowPublic)
            failures.append(now);
        else
            m_failedLogins.remove(email.left(200));
        return message(401, QStringLiteral("Invalid email or password"));
    }
    m_failedLogins.remove(email.left(200));
    const QString token = PasswordHash::newToken();
    const qint64 expires = now + qint64(m_options.tokenTtlSeconds) * 1000;
    m_store->expireTokens(now);
    if (!m_store->insertToken(PasswordHash::tokenDigest(token), user->id, expires))
        return message(500, QStringLiteral("Storage error"));
    return json(200, QJsonObject{{QStringLiteral("token"), token},
                                 {QStringLiteral("email"), user->email},
                                 {QStringLiteral("id"), user->id},
                                 {QStringLiteral("name"), user->name},
                                 {QStringLiteral("expiresAt"), isoTime(expires)}});
}

SimServer::Reply SimServer::accounts(const Call &call)
{
    QJsonArray out;
    for (const SimAccount &a : m_engine->accountsOf(call.userId))
        out.append(m_engine->accountJson(a));
    return json(200, out);
}

SimServer::Reply SimServer::trades(const Call &call, const QString &which)
{
    const QString accountId =
        call.query.queryItemValue(QStringLiteral("accountId"), QUrl::FullyDecoded);
    if (accountId.isEmpty())
        return message(400, QStringLiteral("Missing accountId"));
    const SimAccount *a = m_engine->account(accountId);
    if (!a || a->userId != call.userId)
        return message(404, QStringLiteral("Account not found"));
    if (which == QLatin1String("open"))
        return json(200, m_engine->openTrades(accountId));
    if (which == QLatin1String("pending"))
        return json(200, m_engine->pendingTrades(accountId));
    QJsonArray out;
    for (const SimTrade &t : m_store->closedTrades(accountId, 500))
        out.append(m_engine->tradeJson(t));
    return json(200, out);
}

SimServer::Reply SimServer::candles(const Call &call)
{
    const QString symbol = call.query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded);
    const QString timeframe =
        call.query.queryItemValue(QStringLiteral("timeframe"), QUrl::FullyDecoded);
    const SimSymbol *s = m_walk->symbol(symbol);
    if (!s)
        return message(404, QStringLiteral("Unknown symbol"));
    if (PriceWalk::timeframeMs(timeframe) <= 0)
        return message(400, QStringLiteral("Unknown timeframe"));
    int limit = 300;
    if (call.query.hasQueryItem(QStringLiteral("limit"))) {
        bool ok = false;
        limit = call.query.queryItemValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit < 1 || limit > 1000)
            return message(400, QStringLiteral("Invalid limit"));
    }
    // "to": only bars that start before it, reaching into the deep history.
    QList<PriceWalk::Bar> bars;
    if (call.query.hasQueryItem(QStringLiteral("to"))) {
        bool ok = false;
        const qint64 to = call.query.queryItemValue(QStringLiteral("to")).toLongLong(&ok);
        if (!ok || to < 0)
            return message(400, QStringLiteral("Invalid to"));
        bars = m_walk->candlesBefore(symbol, timeframe, limit, to);
    } else {
        bars = m_walk->candles(symbol, timeframe, limit);
    }
    QJsonArray out;
    for (const PriceWalk::Bar &b : bars)
        out.append(QJsonObject{{QStringLiteral("timestamp"), isoTime(b.time)},
                               {QStringLiteral("open"), roundTo(b.open, s->digits)},
                               {QStringLiteral("high"), roundTo(b.high, s->digits)},
                               {QStringLiteral("low"), roundTo(b.low, s->digits)},
                               {QStringLiteral("close"), roundTo(b.close, s->digits)},
                               {QStringLiteral("volume"), b.volume}});
    return json(200, out);
}

SimServer::Reply SimServer::news(const Call &)
{
    return json(200, QJsonObject{{QStringLiteral("settings"),
                                  QJsonObject{{QStringLiteral("notifyMin"), m_options.notifyMin}}},
                                 {QStringLiteral("events"),
                                  m_news->upcoming(QDateTime::currentMSecsSinceEpoch())}});
}

SimServer::Reply SimServer::appcast() const
{
    const QString base = m_options.publicUrl;
    const QString v = m_options.appcastVersion.toHtmlEscaped();
    const QString date = QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date);
    const QString xml =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<rss version=\"2.0\" "
                       "xmlns:korvane=\"https://www.korvane.net/xml-namespaces/update\">\n"
                       "  <channel>\n"
                       "    <title>Korvane Terminal</title>\n"
                       "    <link>%1/desktop/appcast.xml</link>\n"
                       "    <description>Updates of Korvane Terminal</description>\n"
                       "    <language>en</language>\n"
                       "    <item>\n"
                       "      <title>Korvane Terminal %2</title>\n"
                       "      <link>%1/desktop/releases/%2.html</link>\n"
                       "      <pubDate>%3</pubDate>\n"
                       "      <korvane:version>%2</korvane:version>\n"
                       "      <korvane:shortVersionString>%2</korvane:shortVersionString>\n"
                       "      <description><![CDATA[<p>Faster charts and a quieter feed.</p>"
                       "<ul><li>Charts redraw only what changed.</li>"
                       "<li>The Journal groups repeated connection messages.</li></ul>"
                       "]]></description>\n"
                       "      <enclosure url=\"%1/desktop/download/korvane-terminal-%2.tar.gz\" "
                       "korvane:version=\"%2\""
                       " length=\"0\" type=\"application/octet-stream\"/>\n"
                       "    </item>\n"
                       "  </channel>\n"
                       "</rss>\n")
            .arg(base.toHtmlEscaped(), v, date);
    return Reply{200, xml.toUtf8(), "application/rss+xml"};
}

SimServer::Reply SimServer::releasePage(const QString &path) const
{
    const QString name = path.mid(QStringLiteral("/desktop/releases/").size());
    if (name != m_options.appcastVersion + QStringLiteral(".html"))
        return message(404, QStringLiteral("Not found"));
    const QString v = m_options.appcastVersion.toHtmlEscaped();
    const QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<title>Korvane Terminal %1</title></head>\n<body><h1>Korvane Terminal "
                       "%1</h1><p>Faster charts and a quieter feed.</p><p>The simulator offers "
                       "no download.</p></body></html>\n")
            .arg(v);
    return Reply{200, html.toUtf8(), "text/html; charset=utf-8"};
}
