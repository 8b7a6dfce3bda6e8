#include "sim/leanprofile.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <QRandomGenerator>

#include <cmath>
#include <iterator>
#include <utility>

namespace {

constexpr quint64 kFnvOffset = 14695981039346656037ULL;
constexpr quint64 kFnvPrime = 1099511628211ULL;

quint64 fnv(quint64 h, const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        h ^= static_cast<unsigned char>(data[i]);
        h *= kFnvPrime;
    }
    return h;
}

void writeString(const QString &text, QByteArray &out)
{
    out += '"';
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 0xf];
        } else {
            out += c;
        }
    }
    out += '"';
}

// Each object's members come in an order drawn from its own content, so that equal records
// look alike wherever they stand.
void writeValue(const QJsonValue &value, quint64 seed, QByteArray &out)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        out += value.toBool() ? "true" : "false";
        return;
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            out += "null";
        else if (d == std::trunc(d) && std::abs(d) < 9007199254740992.0)
            out += QByteArray::number(static_cast<qint64>(d));
        else
            out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        return;
    }
    case QJsonValue::String:
        writeString(value.toString(), out);
        return;
    case QJsonValue::Array: {
        out += '[';
        bool first = true;
        for (const QJsonValue v : value.toArray()) {
            if (!first)
                out += ',';
            first = false;
            writeValue(v, seed, out);
        }
        out += ']';
        return;
    }
    case QJsonValue::Object: {
        const QJsonObject o = value.toObject();
        const QByteArray canonical = QJsonDocument(o).toJson(QJsonDocument::Compact);
        QRandomGenerator rng(
            static_cast<quint32>(fnv(seed, canonical.constData(), canonical.size()) >> 16));
        QStringList keys = o.keys();
        for (qsizetype i = keys.size() - 1; i > 0; --i)
            keys.swapItemsAt(i, rng.bounded(static_cast<int>(i + 1)));
        out += '{';
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i > 0)
                out += ',';
            writeString(keys.at(i), out);
            out += ':';
            writeValue(o.value(keys.at(i)), seed, out);
        }
        out += '}';
        return;
    }
    default:
        out += "null";
    }
}

QString text(const QJsonObject &o, QLatin1String member)
{
    return o.value(member).toString();
}

void copy(QJsonObject &out, const QJsonObject &full, QLatin1String member)
{
    if (full.contains(member))
        out.insert(member, full.value(member));
}

// Time stamps of trade records may come without milliseconds.
QString withoutMilliseconds(const QString &iso)
{
    const QDateTime t = QDateTime::fromString(iso, Qt::ISODateWithMs);
    return t.isValid() ? t.toUTC().toString(Qt::ISODate) : iso;
}

QString titleCase(const QString &word)
{
    return word.isEmpty() ? word : word.left(1).toUpper() + word.mid(1).toLower();
}

} // namespace

LeanProfile::LeanProfile(quint32 seed) : m_seed(seed) {}

quint64 LeanProfile::hash(const QString &salt) const
{
    quint64 h = fnv(kFnvOffset, reinterpret_cast<const char *>(&m_seed), sizeof m_seed);
    h = fnv(h, reinterpret_cast<const char *>(salt.utf16()), salt.size() * 2);
    // A final mix, so that neighbouring salts do not share their low bits.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

QByteArray LeanProfile::encode(const QJsonValue &value) const
{
    QByteArray out;
    writeValue(value, kFnvOffset ^ m_seed, out);
    return out;
}

void LeanProfile::putNumber(QJsonObject &out, const QJsonObject &full, QLatin1String member,
                            const QString &salt, int decimals) const
{
    const QJsonValue v = full.value(member);
    if (!v.isDouble() || v.toDouble() == 0)
        return;
    const double d = v.toDouble();
    if (!chance(salt + u'/' + member, 2)) {
        out.insert(member, d);
        return;
    }
    out.insert(member, decimals >= 0 ? QString::number(d, 'f', decimals)
                                     : QString::number(d, 'g', QLocale::FloatingPointShortest));
}

void LeanProfile::addExtra(QJsonObject &out, const QString &salt) const
{
    const quint64 h = hash(salt + QStringLiteral("/extra"));
    switch (h % 6) {
    case 0:
        out.insert(QStringLiteral("revision"), static_cast<int>(h % 97));
        return;
    case 1:
        out.insert(QStringLiteral("region"), QStringLiteral("eu-west-2"));
        return;
    case 2:
        out.insert(QStringLiteral("flags"), QJsonArray{QStringLiteral("beta")});
        return;
    case 3:
        out.insert(QStringLiteral("meta"),
                   QJsonObject{{QStringLiteral("source"), QStringLiteral("primary")},
                               {QStringLiteral("v"), 2}});
        return;
    case 4:
        out.insert(QStringLiteral("note"), QJsonValue());
        return;
    default:
        return; // and some records carry nothing more
    }
}

QJsonObject LeanProfile::account(const QJsonObject &full, const QString &salt) const
{
    const QString id = text(full, QLatin1String("id"));
    const QString type = text(full, QLatin1String("type"));
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("type"), type},
                  {QStringLiteral("status"), full.value(QLatin1String("status"))}};
    const bool wallet = full.value(QLatin1String("isWallet")).toBool();
    if (wallet)
        o.insert(QStringLiteral("isWallet"), true);
    if (full.value(QLatin1String("isFunded")).toBool())
        o.insert(QStringLiteral("isFunded"), true);
    // The wallet and demo accounts are labelled without their plan.
    if (!wallet && type != QLatin1String("DEMO")) {
        const QJsonObject plan = full.value(QLatin1String("Plan")).toObject();
        QJsonObject p{{QStringLiteral("name"), plan.value(QLatin1String("name"))}};
        if (plan.value(QLatin1String("steps")).toInt(1) != 1)
            p.insert(QStringLiteral("steps"), plan.value(QLatin1String("steps")));
        o.insert(QStringLiteral("Plan"), p);
    }
    if (full.value(QLatin1String("phase")).toInt(1) != 1)
        o.insert(QStringLiteral("phase"), full.value(QLatin1String("phase")));
    putNumber(o, full, QLatin1String("balance"), salt, 2);
    addExtra(o, salt);
    return o;
}

QJsonObject LeanProfile::symbol(const QJsonObject &full) const
{
    const QString name = text(full, QLatin1String("name"));
    QJsonObject o{{QStringLiteral("name"), name},
                  {QStringLiteral("description"), full.value(QLatin1String("description"))}};
    if (full.value(QLatin1String("digits")).toInt(5) != 5)
        o.insert(QStringLiteral("digits"), full.value(QLatin1String("digits")));
    if (full.value(QLatin1String("sortOrder")).toInt(0) != 0)
        o.insert(QStringLiteral("sortOrder"), full.value(QLatin1String("sortOrder")));
    for (const char *member : {"dailyOpen", "contractSize", "commission", "swapLong", "swapShort"})
        putNumber(o, full, QLatin1String(member), name);
    addExtra(o, name);
    return o;
}

QJsonArray LeanProfile::symbols(const QJsonArray &full, const QString &salt) const
{
    // Clients order symbols by their sort order, not by their place in the list.
    QList<QJsonObject> list;
    for (const QJsonValue v : full)
        list.append(symbol(v.toObject()));
    QRandomGenerator rng(static_cast<quint32>(hash(salt + QStringLiteral("/symbols"))));
    for (qsizetype i = list.size() - 1; i > 0; --i)
        list.swapItemsAt(i, rng.bounded(static_cast<int>(i + 1)));
    QJsonArray out;
    for (const QJsonObject &o : std::as_const(list))
        out.append(o);
    return out;
}

QJsonObject LeanProfile::trade(const QJsonObject &full, const QString &salt) const
{
    const QString id = text(full, QLatin1String("id"));
    const QString status = text(full, QLatin1String("status"));
    const bool pending = status == QLatin1String("PENDING");
    const bool open = status == QLatin1String("OPEN");
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("accountId"), full.value(QLatin1String("accountId"))},
                  {QStringLiteral("symbol"), full.value(QLatin1String("symbol"))},
                  {QStringLiteral("type"), full.value(QLatin1String("type"))},
                  // Any status but "PENDING" is a position.
                  {QStringLiteral("status"), open ? QStringLiteral("FILLED") : status}};
    // A market order's kind may be left out: the direction stands for it.
    if (text(full, QLatin1String("orderKind")) != QLatin1String("MARKET"))
        copy(o, full, QLatin1String("orderKind"));
    putNumber(o, full, QLatin1String("lotSize"), salt, 2);
    putNumber(o, full, QLatin1String("stopLoss"), salt);
    putNumber(o, full, QLatin1String("takeProfit"), salt);
    o.insert(QStringLiteral("createdAt"),
             withoutMilliseconds(text(full, QLatin1String("createdAt"))));
    if (pending) {
        putNumber(o, full, QLatin1String("pendingPrice"), salt);
    } else {
        putNumber(o, full, QLatin1String("entryPrice"), salt);
        putNumber(o, full, QLatin1String("commission"), salt, 2);
        putNumber(o, full, QLatin1String("swap"), salt, 2);
        putNumber(o, full, QLatin1String("pnl"), salt, 2);
    }
    if (open)
        putNumber(o, full, QLatin1String("margin"), salt, 2);
    if (!pending && !open && full.contains(QLatin1String("closedAt"))) {
        putNumber(o, full, QLatin1String("exitPrice"), salt);
        o.insert(QStringLiteral("closedAt"),
                 withoutMilliseconds(text(full, QLatin1String("closedAt"))));
        o.insert(QStringLiteral("updatedAt"),
                 withoutMilliseconds(text(full, QLatin1String("updatedAt"))));
    }
    addExtra(o, salt);
    return o;
}

QJsonObject LeanProfile::candle(const QJsonObject &full) const
{
    const QString time = text(full, QLatin1String("timestamp"));
    QJsonObject o{{QStringLiteral("timestamp"), time}};
    for (const char *member : {"open", "high", "low", "close", "volume"})
        putNumber(o, full, QLatin1String(member), time);
    addExtra(o, time);
    return o;
}

QJsonObject LeanProfile::newsEvent(const QJsonObject &full) const
{
    const QString id = text(full, QLatin1String("id"));
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("eventTime"), full.value(QLatin1String("eventTime"))},
                  {QStringLiteral("currency"), full.value(QLatin1String("currency"))},
                  {QStringLiteral("title"), full.value(QLatin1String("title"))}};
    const int minutes = full.value(QLatin1String("minutesUntil")).toInt(0);
    if (minutes != 0)
        o.insert(QStringLiteral("minutesUntil"), minutes);
    // Impact is compared without regard to case.
    const QString impact = text(full, QLatin1String("impact"));
    o.insert(QStringLiteral("impact"),
             chance(id + QStringLiteral("/impact"), 2) ? titleCase(impact) : impact);
    addExtra(o, id);
    return o;
}

QJsonObject LeanProfile::news(const QJsonObject &full) const
{
    QJsonArray events;
    for (const QJsonValue v : full.value(QLatin1String("events")).toArray())
        events.append(newsEvent(v.toObject()));
    QJsonObject o{{QStringLiteral("events"), events}};
    // 15 minutes is what a missing setting means.
    const QJsonObject settings = full.value(QLatin1String("settings")).toObject();
    const int notifyMin = settings.value(QLatin1String("notifyMin")).toInt(15);
    if (notifyMin != 15)
        o.insert(QStringLiteral("settings"), QJsonObject{{QStringLiteral("notifyMin"), notifyMin}});
    addExtra(o, QStringLiteral("news"));
    return o;
}

QJsonObject LeanProfile::drawing(const QJsonObject &full, const QString &salt) const
{
    QJsonObject o{{QStringLiteral("id"), full.value(QLatin1String("id"))},
                  {QStringLiteral("toolType"), full.value(QLatin1String("toolType"))}};
    QJsonArray points;
    int n = 0;
    for (const QJsonValue v : full.value(QLatin1String("points")).toArray()) {
        const QJsonObject p = v.toObject();
        const QString at = salt + u'/' + QString::number(n++);
        QJsonObject point;
        // The list reader takes a time as digits or as a number, a price as number or text.
        const QString time = text(p, QLatin1String("time"));
        bool ok = false;
        const qint64 ms = time.toLongLong(&ok);
        if (ok && chance(at + QStringLiteral("/time"), 2))
            point.insert(QStringLiteral("time"), static_cast<double>(ms));
        else
            point.insert(QStringLiteral("time"), time);
        putNumber(point, p, QLatin1String("price"), at);
        points.append(point);
    }
    o.insert(QStringLiteral("points"), points);
    // The default colour may go unsaid; the rest of the style is the client's and comes back.
    QJsonObject style = full.value(QLatin1String("style")).toObject();
    const QString color = style.value(QLatin1String("color")).toString();
    if (color.isEmpty() || color == QLatin1String("#e0e0e0"))
        style.remove(QLatin1String("color"));
    if (!style.isEmpty())
        o.insert(QStringLiteral("style"), style);
    addExtra(o, salt);
    return o;
}

QJsonObject LeanProfile::prices(const QJsonObject &full, const QString &salt, bool oneSided) const
{
    QJsonObject out;
    for (auto it = full.begin(); it != full.end(); ++it) {
        const QJsonObject quote = it.value().toObject();
        const QString entry = salt + u'/' + it.key();
        QJsonObject o;
        // Now and then a quote names only the side that moved.
        const bool single = oneSided && chance(entry + QStringLiteral("/single"), 4);
        const bool bidOnly = chance(entry + QStringLiteral("/side"), 2);
        if (!single || bidOnly)
            putNumber(o, quote, QLatin1String("bid"), entry);
        if (!single || !bidOnly)
            putNumber(o, quote, QLatin1String("ask"), entry);
        out.insert(it.key(), o);
    }
    return out;
}

QByteArray LeanProfile::feedMessage(const QJsonObject &message, bool fromWalk)
{
    const QString type = text(message, QLatin1String("type"));
    QJsonObject o{{QStringLiteral("type"), type}};
    const QString salt = type + u'/' + QString::number(m_priceMessages);
    if (type == QLatin1String("hello")) {
        o.insert(QStringLiteral("symbols"),
                 symbols(message.value(QLatin1String("symbols")).toArray(), salt));
        o.insert(QStringLiteral("prices"),
                 prices(message.value(QLatin1String("prices")).toObject(), salt, false));
    } else if (type == QLatin1String("price_update")) {
        ++m_priceMessages;
        o.insert(QStringLiteral("data"),
                 prices(message.value(QLatin1String("data")).toObject(),
                        QStringLiteral("prices/") + QString::number(m_priceMessages), fromWalk));
    } else if (type == QLatin1String("trades_update")) {
        QJsonArray rows;
        for (const QJsonValue v : message.value(QLatin1String("data")).toArray()) {
            const QJsonObject row = v.toObject();
            QJsonObject r{{QStringLiteral("accountId"), row.value(QLatin1String("accountId"))},
                          {QStringLiteral("id"), row.value(QLatin1String("id"))}};
            putNumber(r, row, QLatin1String("pnl"), salt + u'#' + QString::number(rows.size()), 2);
            rows.append(r);
        }
        o.insert(QStringLiteral("data"), rows);
    } else if (type == QLatin1String("orders_changed")) {
        copy(o, message, QLatin1String("accountId"));
        // A missing boolean reads false, a missing string empty.
        if (message.value(QLatin1String("filled")).toBool())
            o.insert(QStringLiteral("filled"), true);
        if (!text(message, QLatin1String("closeReason")).isEmpty())
            copy(o, message, QLatin1String("closeReason"));
    } else if (type == QLatin1String("account_update")) {
        copy(o, message, QLatin1String("accountId"));
        copy(o, message, QLatin1String("status"));
    } else {
        o = message;
    }
    addExtra(o, salt);
    return encode(o);
}

SimReply LeanProfile::drawingCreated(int status)
{
    // The create answer is not read: stored is what the status says.
    static const QByteArray bodies[] = {QByteArrayLiteral("{}"), QByteArray(),
                                        QByteArrayLiteral("{\"message\":\"ok\"}")};
    return SimReply{status, bodies[m_drawingsCreated++ % std::size(bodies)],
                    "application/json; charset=utf-8"};
}

SimReply LeanProfile::reshape(const QByteArray &method, const QString &path, const SimReply &full)
{
    if (!full.contentType.startsWith("application/json"))
        return full;
    const QJsonDocument doc = QJsonDocument::fromJson(full.body);
    const QJsonObject object = doc.object();
    const QJsonArray array = doc.array();
    auto reply = [&full, this](const QJsonValue &value) {
        return SimReply{full.status, encode(value), "application/json; charset=utf-8"};
    };
    auto each = [&array, &path](auto &&shape) {
        QJsonArray out;
        for (const QJsonValue v : array)
            out.append(shape(v.toObject(), path + u'#' + QString::number(out.size())));
        return out;
    };
    if (full.status >= 400 || (!doc.isObject() && !doc.isArray())) {
        // Failures keep their "message", the one member a client reads from them.
        if (!doc.isObject())
            return full;
        QJsonObject o = object;
        addExtra(o, path + QString::number(full.status));
        return reply(o);
    }
    if (path == QLatin1String("/api/auth/login")) {
        QJsonObject o{{QStringLiteral("token"), object.value(QLatin1String("token"))},
                      {QStringLiteral("email"), object.value(QLatin1String("email"))}};
        addExtra(o, path);
        return reply(o);
    }
    if (path == QLatin1String("/api/settings/public")) {
        QJsonObject settings{
            {QStringLiteral("terminalServerUrl"), object.value(QLatin1String("settings"))
                                                      .toObject()
                                                      .value(QLatin1String("terminalServerUrl"))}};
        addExtra(settings, path + QStringLiteral("/settings"));
        QJsonObject o{{QStringLiteral("settings"), settings}};
        addExtra(o, path);
        return reply(o);
    }
    if (path == QLatin1String("/api/accounts"))
        return reply(
            each([this](const QJsonObject &a, const QString &salt) { return account(a, salt); }));
    if (path == QLatin1String("/api/symbols"))
        return reply(symbols(array, path));
    if (path.startsWith(QLatin1String("/api/trades/")) && method == "GET")
        return reply(
            each([this](const QJsonObject &t, const QString &salt) { return trade(t, salt); }));
    if (path.startsWith(QLatin1String("/api/trades/"))) {
        // The terminal takes an order answer without its order for an unknown outcome, so the
        // order stays in it (reshaped like every trade record); "message" stays too.
        QJsonObject o = object.contains(QLatin1String("symbol")) ? trade(object, path) : object;
        copy(o, object, QLatin1String("message"));
        return reply(o);
    }
    if (path == QLatin1String("/api/candles"))
        return reply(each([this](const QJsonObject &c, const QString &) { return candle(c); }));
    if (path == QLatin1String("/api/news/upcoming"))
        return reply(news(object));
    if (path == QLatin1String("/api/drawings")) {
        if (method == "POST")
            return drawingCreated(full.status);
        return reply(
            each([this](const QJsonObject &d, const QString &salt) { return drawing(d, salt); }));
    }
    if (path.startsWith(QLatin1String("/api/drawings/")))
        return SimReply{200, QByteArray(), "application/json; charset=utf-8"};
    QJsonObject o = object;
    if (doc.isObject())
        addExtra(o, path);
    return doc.isObject() ? reply(o) : reply(array);
}
