#include "sim/simoptions.h"

namespace {

bool parseHostPort(const QString &text, QHostAddress *host, quint16 *port)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return false;
    QString h = text.left(colon);
    if (h.startsWith(u'[') && h.endsWith(u']'))
        h = h.mid(1, h.size() - 2);
    bool ok = false;
    const uint p = text.mid(colon + 1).toUInt(&ok);
    if (!ok || p > 65535)
        return false;
    if (h == QLatin1String("localhost"))
        *host = QHostAddress(QHostAddress::LocalHost);
    else if (!host->setAddress(h))
        return false;
    *port = static_cast<quint16>(p);
    return true;
}

} // namespace

QString SimOptions::ownUrl() const
{
    QString h = host.toString();
    if (host.protocol() == QAbstractSocket::IPv6Protocol)
        h = u'[' + h + u']';
    if (host == QHostAddress(QHostAddress::AnyIPv4) ||
        host == QHostAddress(QHostAddress::AnyIPv6) || host == QHostAddress(QHostAddress::Any))
        h = QStringLiteral("127.0.0.1");
    return (tls() ? QStringLiteral("https://") : QStringLiteral("http://")) + h + u':' +
           QString::number(port);
}

QString SimOptions::usage()
{
    return QStringLiteral(
        "Usage: korvane-sim [options]\n"
        "  --listen HOST:PORT       address to serve (default 127.0.0.1:5001; loopback only)\n"
        "  --public                 allow a non-loopback --listen address\n"
        "  --data DIR               database and state folder (default ./korvane-sim-data)\n"
        "  --seed N                 seed of prices, history and generated ids (default 1)\n"
        "  --public-url URL         terminalServerUrl of /api/settings/public\n"
        "  --tls CERT KEY           serve HTTPS and WSS with this PEM certificate and key\n"
        "  --control                enable the fault-injection endpoints under /control/\n"
        "  --no-control             disable them again (the last of the two wins)\n"
        "  --demo-email EMAIL       seeded demo user (default demo@korvane.test)\n"
        "  --demo-password PASS     its password (default demo)\n"
        "  --token-ttl SECONDS      session token lifetime (default 86400)\n"
        "  --rate N                 price ticks per second (default 4)\n"
        "  --trades-interval MS     trades_update period (default 1000)\n"
        "  --leverage N             account leverage for margin (default 100)\n"
        "  --notify-min N           notifyMin of the news answer (default 15)\n"
        "  --pbkdf2-iterations N    password hashing cost (default 100000)\n"
        "  --appcast-version V      version named by /desktop/appcast.xml (default 1.0.2)\n"
        "  --quiet                  no line per request\n"
        "  --lean                   answers and feed messages with only what a client may rely\n"
        "                           on, the rest varied (seeded by --seed; see sim/README.md)\n"
        "  --header-timeout MS      close a connection whose request headers take longer\n"
        "                           (default 10000)\n"
        "  --body-timeout MS        close a connection whose request body takes longer after its\n"
        "                           headers (default: the header time-out)\n"
        "  --idle-timeout MS        close a kept-alive connection idle that long (default 60000)\n"
        "  --max-connections-per-peer N  with --public, open connections one address may hold\n"
        "                           (default 64)\n");
}

SimOptions SimOptions::parse(const QStringList &args, QString *error)
{
    SimOptions o;
    error->clear();
    auto need = [&](qsizetype &i, int count) -> bool {
        if (i + count >= args.size()) {
            *error = QStringLiteral("option %1 needs %2 value(s)").arg(args.at(i)).arg(count);
            return false;
        }
        return true;
    };
    auto toInt = [&](const QString &name, const QString &text, int min, int max, int *out) {
        bool ok = false;
        const int v = text.toInt(&ok);
        if (!ok || v < min || v > max) {
            *error = QStringLiteral("invalid value for %1: %2").arg(name, text);
            return false;
        }
        *out = v;
        return true;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--listen")) {
            if (!need(i, 1))
                return o;
            if (!parseHostPort(args.at(++i), &o.host, &o.port)) {
                *error = QStringLiteral("invalid --listen address: %1").arg(args.at(i));
                return o;
            }
        } else if (a == QLatin1String("--public")) {
            o.allowPublic = true;
        } else if (a == QLatin1String("--data")) {
            if (!need(i, 1))
                return o;
            o.dataDir = args.at(++i);
        } else if (a == QLatin1String("--seed")) {
            if (!need(i, 1))
                return o;
            bool ok = false;
            o.seed = args.at(++i).toUInt(&ok);
            if (!ok) {
                *error = QStringLiteral("invalid --seed: %1").arg(args.at(i));
                return o;
            }
        } else if (a == QLatin1String("--public-url")) {
            if (!need(i, 1))
                return o;
            o.publicUrl = args.at(++i);
            o.publicUrlGiven = true;
        } else if (a == QLatin1String("--tls")) {
            if (!need(i, 2))
                return o;
            o.tlsCert = args.at(++i);
            o.tlsKey = args.at(++i);
        } else if (a == QLatin1String("--control")) {
            o.control = true;
        } else if (a == QLatin1String("--no-control")) {
            o.control = false;
        } else if (a == QLatin1String("--demo-email")) {
            if (!need(i, 1))
                return o;
            o.demoEmail = args.at(++i).trimmed().toLower();
        } else if (a == QLatin1String("--demo-password")) {
            if (!need(i, 1))
                return o;
            o.demoPassword = args.at(++i);
        } else if (a == QLatin1String("--token-ttl")) {
            if (!need(i, 1) || !toInt(a, args.at(++i), 1, 365 * 24 * 3600, &o.tokenTtlSeconds))
                return o;
        } else if (a == QLatin1String("--rate")) {
            if (!need(i, 1))
                return o;
            bool ok = false;
            o.priceRate = args.at(++i).toDouble(&ok);
            if (!ok || o.priceRate <= 0 || o.priceRate > 1000) {
                *error = QStringLiteral("invalid --rate: %1").arg(args.at(i));
                return o;
            }
        } else if (a == QLatin1String("--trades-interval")) {
            if (!need(i, 1) || !toInt(a, args.at(++i), 10, 3600000, &o.tradesIntervalMs))
                return o;
        } else if (a == QLatin1String("--leverage")) {
            if (!need(i, 1) || !toInt(a, args.at(++i), 1, 1000, &o.leverage))
                return o;
        } else if (a == QLatin1String("--notify-min")) {
            if (!need(i, 1) || !toInt(a, args.at(++i), 0, 1440, &o.notifyMin))
                return o;
        } else if (a == QLatin1String("--pbkdf2-iterations")) {
            if (!need(i, 1) || !toInt(a, args.at(++i), 1000, 10000000, &o.pbkdf2Iterations))
                return o;
        } else if (a == QLatin1String("--appcast-version")) {
            if (!need(i, 1))
                return o;
            o.appcastVersion = args.at(++i);
        } else if (a == QLatin1String("--header-timeout")) {
            if (!need(i, 1) || !toInt(a, args.at(++i), 100, 3600000, &o.headerTimeoutMs))
                return o;
        } else if (a == QLatin1String("--body-timeout")) {
            if (!need(i, 1) || !toInt(a, args.at(++i), 100, 3600000, &o.bodyTimeoutMs))
                return o;
        } else if (a == QLatin1String("--idle-timeout")) {
            if (!need(i, 1) || !toInt(a, args.at(++i), 100, 3600000, &o.idleTimeoutMs))
                return o;
        } else if (a == QLatin1String("--max-connections-per-peer")) {
            if (!need(i, 1) || !toInt(a, args.at(++i), 1, 100000, &o.maxConnectionsPerPeer))
                return o;
        } else if (a == QLatin1String("--quiet")) {
            o.quiet = true;
        } else if (a == QLatin1String("--lean")) {
            o.lean = true;
        } else {
            *error = QStringLiteral("unknown option: %1").arg(a);
            return o;
        }
    }
    if (!o.allowPublic && !o.host.isLoopback())
        *error = QStringLiteral("refusing to listen on %1: not a loopback address (use --public)")
                     .arg(o.host.toString());
    else if (o.allowPublic && o.demoPassword == QLatin1String("demo"))
        // Reachable from other hosts, the well-known default password would open the demo user.
        *error = QStringLiteral("with --public, choose a demo password with --demo-password");
    else if (o.demoEmail.isEmpty() || o.demoPassword.isEmpty())
        *error = QStringLiteral("the demo e-mail and password must not be empty");
    return o;
}
