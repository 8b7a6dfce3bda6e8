// The fault-injection endpoints and the drawing store of SimServer.
#include "sim/simserver.h"

#include "sim/feedhub.h"
#include "sim/passwordhash.h"
#include "sim/pricewalk.h"
#include "sim/simstore.h"
#include "sim/tradingengine.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

constexpr int kMaxDrawingsPerUser = 5000;
constexpr qsizetype kMaxPoints = 16;
constexpr qsizetype kMaxStyleBytes = 2048;
// Anchors a chart can show: up to the last millisecond of the year 9999, and prices no
// further from zero than any traded price.
constexpr qint64 kMaxDrawingTime = 253402300799999;
constexpr double kMaxDrawingPrice = 1e9;

const QStringList &toolTypes()
{
    static const QStringList types = {QStringLiteral("hline"), QStringLiteral("vline"),
                                      QStringLiteral("trendline"), QStringLiteral("rectangle"),
                                      QStringLiteral("fibonacci")};
    return types;
}

} // namespace

SimServer::Reply SimServer::control(const Call &call)
{
    // Invisible unless enabled, and never reachable from another host.
    if (!m_options.control)
        return message(404, QStringLiteral("Not found"));
    if (!call.loopback)
        return message(403, QStringLiteral("Control endpoints answer only on loopback"));
    if (call.method != "POST")
        return message(405, QStringLiteral("Method not allowed"));
    QJsonObject args;
    Reply bad;
    if (!parseBody(call, &args, &bad))
        return bad;
    const QString action = call.path.mid(QStringLiteral("/control/").size());
    log(QStringLiteral("CONTROL %1").arg(action));

    if (action == QLatin1String("drop_feed")) {
        const int count = m_feed->clientCount();
        m_feed->dropAll(args.value(QLatin1String("abort")).toBool(true));
        return json(200, QJsonObject{{QStringLiteral("dropped"), count}});
    }
    if (action == QLatin1String("refuse_feed")) {
        const int ms = args.value(QLatin1String("ms")).toInt(-1);
        if (ms < 0 || ms > 3600000)
            return message(400, QStringLiteral("ms must be 0..3600000"));
        m_refuseFeedUntil = QDateTime::currentMSecsSinceEpoch() + ms;
        return json(200, QJsonObject{{QStringLiteral("refusingMs"), ms}});
    }
    if (action == QLatin1String("fail_next") || action == QLatin1String("delay_next")) {
        Fault f;
        f.prefix = args.value(QLatin1String("path")).toString();
        f.method = args.value(QLatin1String("method")).toString().toUpper();
        f.remaining = args.value(QLatin1String("count")).toInt(1);
        f.delayMs =
            args.value(QLatin1String(action == QLatin1String("delay_next") ? "ms" : "delayMs"))
                .toInt(0);
        if (!f.prefix.startsWith(u'/') || f.remaining < 1 || f.delayMs < 0 || f.delayMs > 600000)
            return message(
                400, QStringLiteral("path must start with / ; count >= 1 ; delay 0..600000 ms"));
        if (action == QLatin1String("fail_next")) {
            f.status = args.value(QLatin1String("status")).toInt(500);
            if (f.status < 100 || f.status > 599)
                return message(400, QStringLiteral("status must be 100..599"));
            const QJsonValue body = args.value(QLatin1String("body"));
            const bool html = args.value(QLatin1String("html")).toBool(false);
            if (body.isObject())
                f.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
            else if (body.isArray())
                f.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
            else if (body.isString())
                f.body = body.toString().toUtf8();
            else
                f.body = html ? QByteArrayLiteral(
                                    "<html><body><h1>Internal Server Error</h1></body></html>")
                              : QByteArrayLiteral("{\"message\":\"Injected failure\"}");
            const QString type = args.value(QLatin1String("contentType")).toString();
            f.contentType = !type.isEmpty()
                                ? type.toUtf8()
                                : (html || (body.isString() && !body.toString().startsWith(u'{'))
                                       ? QByteArrayLiteral("text/html")
                                       : QByteArrayLiteral("application/json"));
        }
        m_faults.append(f);
        return json(200,
                    QJsonObject{{QStringLiteral("pending"), static_cast<int>(m_faults.size())}});
    }
    if (action == QLatin1String("drop_after")) {
        Fault f;
        f.drop = true;
        f.prefix = args.value(QLatin1String("path")).toString();
        f.method = args.value(QLatin1String("method")).toString().toUpper();
        f.remaining = args.value(QLatin1String("count")).toInt(1);
        if (!f.prefix.startsWith(u'/') || f.remaining < 1)
            return message(400, QStringLiteral("path must start with / ; count >= 1"));
        m_faults.append(f);
        return json(200,
                    QJsonObject{{QStringLiteral("pending"), static_cast<int>(m_faults.size())}});
    }
    if (action == QLatin1String("clear_faults")) {
        m_faults.clear();
        m_refuseFeedUntil = 0;
        return json(200, QJsonObject{});
    }
    if (action == QLatin1String("feed_raw")) {
        const QJsonValue text = args.value(QLatin1String("text"));
        if (!text.isString())
            return message(400, QStringLiteral("text must be a string"));
        m_feed->broadcast(text.toString().toUtf8());
        return json(200, QJsonObject{{QStringLiteral("clients"), m_feed->clientCount()}});
    }
    if (action == QLatin1String("pause_prices") || action == QLatin1String("resume_prices")) {
        m_walk->setPaused(action == QLatin1String("pause_prices"));
        return json(200, QJsonObject{{QStringLiteral("paused"), m_walk->isPaused()}});
    }
    if (action == QLatin1String("set_rate")) {
        const double rate = args.value(QLatin1String("perSecond")).toDouble(0);
        if (!(rate > 0) || rate > 1000)
            return message(400, QStringLiteral("perSecond must be in (0, 1000]"));
        m_walk->setRate(rate);
        return json(200, QJsonObject{{QStringLiteral("perSecond"), m_walk->rate()}});
    }
    if (action == QLatin1String("set_price")) {
        const QString symbol = args.value(QLatin1String("symbol")).toString();
        double bid = 0, ask = 0;
        if (!m_walk->symbol(symbol))
            return message(404, QStringLiteral("Unknown symbol"));
        if (!readClientNumber(args.value(QLatin1String("bid")), &bid))
            return message(400, QStringLiteral("bid must be a number"));
        if (args.contains(QLatin1String("ask")) &&
            !readClientNumber(args.value(QLatin1String("ask")), &ask))
            return message(400, QStringLiteral("ask must be a number"));
        m_movingByControl = true;
        const bool moved = m_walk->setPrice(symbol, bid, ask);
        m_movingByControl = false;
        if (!moved)
            return message(400, QStringLiteral("Invalid price"));
        const SimPrice p = m_walk->price(symbol);
        return json(200,
                    QJsonObject{{QStringLiteral("bid"), p.bid}, {QStringLiteral("ask"), p.ask}});
    }
    if (action == QLatin1String("set_market")) {
        const QString symbol = args.value(QLatin1String("symbol")).toString();
        if (!m_walk->symbol(symbol))
            return message(404, QStringLiteral("Unknown symbol"));
        m_engine->setMarketOpen(symbol, args.value(QLatin1String("open")).toBool(true));
        return json(200, QJsonObject{});
    }
    if (action == QLatin1String("add_user")) {
        const QString email = args.value(QLatin1String("email")).toString().trimmed().toLower();
        const QString password = args.value(QLatin1String("password")).toString();
        if (email.isEmpty() || password.isEmpty() || email.size() > 200)
            return message(400, QStringLiteral("email and password are required"));
        if (m_store->userByEmail(email))
            return message(409, QStringLiteral("User exists"));
        SimStore::User u;
        u.id = newId();
        u.email = email;
        u.name = args.value(QLatin1String("name")).toString(email.section(u'@', 0, 0));
        u.passwordHash = PasswordHash::hash(password, m_options.pbkdf2Iterations);
        if (!m_store->insertUser(u) || !m_engine->seedAccounts(u.id, m_options.seed))
            return message(500, QStringLiteral("Storage error"));
        return json(200,
                    QJsonObject{{QStringLiteral("id"), u.id}, {QStringLiteral("email"), u.email}});
    }
    if (action == QLatin1String("set_account")) {
        const TradingEngine::Result r =
            m_engine->setAccount(args.value(QLatin1String("accountId")).toString(), args);
        return r.ok() ? json(r.status, r.body) : message(r.status, r.message);
    }
    if (action == QLatin1String("roll_day")) {
        m_engine->rollDayNow();
        return json(200, QJsonObject{});
    }
    if (action == QLatin1String("expire_tokens")) {
        m_store->expireTokens(std::numeric_limits<qint64>::max());
        return json(200, QJsonObject{});
    }
    if (action == QLatin1String("status")) {
        return json(
            200, QJsonObject{{QStringLiteral("feedClients"), m_feed->clientCount()},
                             {QStringLiteral("paused"), m_walk->isPaused()},
                             {QStringLiteral("perSecond"), m_walk->rate()},
                             {QStringLiteral("pendingFaults"), static_cast<int>(m_faults.size())}});
    }
    return message(404, QStringLiteral("Unknown control action"));
}

SimServer::Reply SimServer::drawings(Call &call)
{
    const QString &p = call.path;
    if (p.startsWith(QLatin1String("/api/drawings/"))) {
        if (call.method != "DELETE")
            return message(405, QStringLiteral("Method not allowed"));
        const QString id = p.mid(QStringLiteral("/api/drawings/").size());
        if (!m_store->deleteDrawing(call.userId, id))
            return message(404, QStringLiteral("Drawing not found"));
        return message(200, QStringLiteral("Drawing deleted"));
    }
    auto ownAccount = [&](const QString &accountId) {
        const SimAccount *a = m_engine->account(accountId);
        return a && a->userId == call.userId;
    };
    if (call.method == "GET") {
        const QString symbol =
            call.query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded);
        const QString accountId =
            call.query.queryItemValue(QStringLiteral("accountId"), QUrl::FullyDecoded);
        if (symbol.isEmpty())
            return message(400, QStringLiteral("Missing symbol"));
        if (!accountId.isEmpty() && !ownAccount(accountId))
            return message(404, QStringLiteral("Account not found"));
        QJsonArray out;
        for (const SimDrawing &d : m_store->drawings(call.userId, symbol, accountId)) {
            QJsonObject o = d.record;
            o.insert(QStringLiteral("id"), d.id);
            out.append(o);
        }
        return json(200, out);
    }
    if (call.method != "POST")
        return message(405, QStringLiteral("Method not allowed"));
    QJsonObject body;
    Reply bad;
    if (!parseBody(call, &body, &bad))
        return bad;
    const QString symbol = body.value(QLatin1String("symbol")).toString();
    if (!m_walk->symbol(symbol))
        return message(400, QStringLiteral("Unknown symbol"));
    const QString toolType = body.value(QLatin1String("toolType")).toString();
    if (!toolTypes().contains(toolType))
        return message(400, QStringLiteral("Invalid tool type"));
    const QJsonValue accountValue = body.value(QLatin1String("accountId"));
    if (!accountValue.isUndefined() && !accountValue.isNull() &&
        (!accountValue.isString() ||
         (!accountValue.toString().isEmpty() && !ownAccount(accountValue.toString()))))
        return message(404, QStringLiteral("Account not found"));
    const QJsonValue pointsValue = body.value(QLatin1String("points"));
    if (!pointsValue.isArray() || pointsValue.toArray().isEmpty() ||
        pointsValue.toArray().size() > kMaxPoints)
        return message(400, QStringLiteral("Invalid points"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    QJsonArray points;
    for (const QJsonValue v : pointsValue.toArray()) {
        const QJsonObject pt = v.toObject();
        const QJsonValue time = pt.value(QLatin1String("time"));
        QString timeText;
        if (time.isString() && digits.match(time.toString()).hasMatch() &&
            time.toString().toLongLong() <= kMaxDrawingTime)
            timeText = time.toString();
        else if (time.isDouble() && time.toDouble() >= 0 && time.toDouble() <= kMaxDrawingTime)
            timeText = QString::number(static_cast<qint64>(time.toDouble()));
        double price = 0;
        if (timeText.isEmpty() || !readClientNumber(pt.value(QLatin1String("price")), &price) ||
            std::abs(price) > kMaxDrawingPrice)
            return message(400, QStringLiteral("Invalid points"));
        points.append(
            QJsonObject{{QStringLiteral("time"), timeText}, {QStringLiteral("price"), price}});
    }
    QString color = QStringLiteral("#e0e0e0");
    QJsonObject styleOut;
    const QJsonValue style = body.value(QLatin1String("style"));
    if (!style.isUndefined() && !style.isNull()) {
        static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
        const QJsonValue c = style.toObject().value(QLatin1String("color"));
        if (!style.isObject() ||
            (!c.isUndefined() && !(c.isString() && hex.match(c.toString()).hasMatch())))
            return message(400, QStringLiteral("Invalid color"));
        if (c.isString())
            color = c.toString().toLower();
        // The rest of the style is the client's own, kept as sent within a small bound.
        styleOut = style.toObject();
        if (QJsonDocument(styleOut).toJson(QJsonDocument::Compact).size() > kMaxStyleBytes)
            return message(400, QStringLiteral("Style too large"));
    }
    styleOut.insert(QStringLiteral("color"), color);
    if (m_store->drawingCount(call.userId) >= kMaxDrawingsPerUser)
        return message(400, QStringLiteral("Too many drawings"));
    SimDrawing d;
    d.id = newId();
    d.userId = call.userId;
    d.accountId = accountValue.toString();
    d.symbol = symbol;
    d.toolType = toolType;
    d.createdAt = QDateTime::currentMSecsSinceEpoch();
    d.record = QJsonObject{{QStringLiteral("symbol"), symbol},
                           {QStringLiteral("toolType"), toolType},
                           {QStringLiteral("points"), points},
                           {QStringLiteral("style"), styleOut}};
    if (!d.accountId.isEmpty())
        d.record.insert(QStringLiteral("accountId"), d.accountId);
    if (!m_store->insertDrawing(d))
        return message(500, QStringLiteral("Storage error"));
    QJsonObject out = d.record;
    out.insert(QStringLiteral("id"), d.id);
    return json(201, out);
}
