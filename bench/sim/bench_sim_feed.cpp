// Drives N feed clients against a running korvane-sim and reports the messages per second and
// the delay from a price change (the update's "ts", stamped when the walk moved) to the frame's
// arrival, as percentiles. Usage:
//   bench_sim_feed --url http://127.0.0.1:5001 [--clients 50] [--seconds 20]
//                  [--email demo@korvane.test] [--password demo]
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double nowMs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
               .count() /
           1000.0;
}

QString argValue(const QStringList &args, const QString &name, const QString &fallback)
{
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

double percentile(std::vector<double> &v, double p)
{
    if (v.empty())
        return 0;
    const size_t k =
        std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString base =
        argValue(args, QStringLiteral("--url"), QStringLiteral("http://127.0.0.1:5001"));
    const int clients = argValue(args, QStringLiteral("--clients"), QStringLiteral("50")).toInt();
    const int seconds = argValue(args, QStringLiteral("--seconds"), QStringLiteral("20")).toInt();

    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(base + QStringLiteral("/api/auth/login")));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QJsonObject login{
        {QStringLiteral("email"),
         argValue(args, QStringLiteral("--email"), QStringLiteral("demo@korvane.test"))},
        {QStringLiteral("password"),
         argValue(args, QStringLiteral("--password"), QStringLiteral("demo"))}};
    QNetworkReply *reply = nam.post(req, QJsonDocument(login).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QString token =
        QJsonDocument::fromJson(reply->readAll()).object().value(QLatin1String("token")).toString();
    reply->deleteLater();
    if (token.isEmpty()) {
        std::fprintf(stderr, "login failed at %s\n", qPrintable(base));
        return 1;
    }
    QString ws = base;
    ws.replace(0, 4, QStringLiteral("ws"));
    const QUrl feedUrl(ws + QStringLiteral("/ws/terminal?token=") + token);

    std::vector<double> delays;
    delays.reserve(1 << 20);
    qint64 messages = 0, priceUpdates = 0, connected = 0;
    bool measuring = false;
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    for (int i = 0; i < clients; ++i) {
        auto s = std::make_unique<QWebSocket>();
        QWebSocket *raw = s.get();
        QObject::connect(raw, &QWebSocket::connected, raw, [&connected]() { ++connected; });
        QObject::connect(raw, &QWebSocket::textMessageReceived, raw, [&](const QString &text) {
            const double arrived = nowMs();
            if (!measuring)
                return;
            ++messages;
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            if (o.value(QLatin1String("type")).toString() == QLatin1String("price_update")) {
                ++priceUpdates;
                delays.push_back(arrived - o.value(QLatin1String("ts")).toDouble());
            }
        });
        raw->open(feedUrl);
        sockets.push_back(std::move(s));
    }
    QTimer::singleShot(2000, &app, [&]() {
        measuring = true;
        std::printf("%lld of %d clients connected; measuring for %d s\n", connected, clients,
                    seconds);
        std::fflush(stdout);
        QTimer::singleShot(seconds * 1000, &app, [&]() {
            measuring = false;
            std::vector<double> d = delays;
            std::printf("clients %d, messages %lld (%.1f/s), price updates %lld (%.1f/s)\n",
                        clients, messages, static_cast<double>(messages) / seconds, priceUpdates,
                        static_cast<double>(priceUpdates) / seconds);
            std::printf("delay price change -> frame: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                        percentile(d, 0.50), percentile(d, 0.99),
                        d.empty() ? 0.0 : *std::max_element(d.begin(), d.end()));
            app.exit(connected == clients ? 0 : 2);
        });
    });
    return app.exec();
}
