#include "base/publicconfig.h"

#include "base/diagnosticlog.h"
#include "base/secureurl.h"
#include "base/settingsstore.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

QString adoptedServerUrl(const QByteArray &body, const QString &storedUrl, QString *refused)
{
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    QString url = root.value(QLatin1String("settings"))
                      .toObject()
                      .value(QLatin1String("terminalServerUrl"))
                      .toString()
                      .trimmed();
    if (url.isEmpty() || url == storedUrl)
        return {};
    // The answer itself may have come over plain HTTP: it must not move the session (the
    // password, the token) onto an unencrypted connection. The schemes are read as the server
    // address is (case-sensitively; none means https).
    const bool schemed = url.startsWith(u"https://") || url.startsWith(u"http://");
    const bool secure = (schemed || !url.contains(u"://")) &&
                        isSecureUrl(QUrl(schemed ? url : u"https://" + url, QUrl::StrictMode));
    if (!secure) {
        if (refused)
            *refused = url;
        return {};
    }
    return url;
}

void fetchPublicConfig()
{
    SettingsStore &store = SettingsStore::instance();
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(store.serverUrl() + u"/api/settings/public"));
    // The deadline below ends the wait; the transfer time-out is only its backstop. Both are
    // timers of the toolkit's coarse kind by default, which may fire up to 5 % early: a precise
    // deadline makes the wait the full time the start-up promises.
    request.setTransferTimeout(publicConfigTimeoutMs + publicConfigTimeoutMs / 10);
    QNetworkReply *reply = manager.get(request);

    // The transfer time-out measures inactivity only; a server that trickles bytes must not
    // hold start-up longer either.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(publicConfigTimeoutMs);
    if (!reply->isFinished())
        loop.exec();

    if (reply->error() != QNetworkReply::NoError) {
        appendLog(QStringLiteral("public config fetch failed: %1").arg(reply->errorString()));
    } else {
        QString refused;
        const QString adopted =
            adoptedServerUrl(reply->readAll(), store.storedServerUrl(), &refused);
        if (!adopted.isEmpty()) {
            store.setServerUrl(adopted);
            appendLog(QStringLiteral("adopted admin server url: %1").arg(adopted));
        } else if (!refused.isEmpty()) {
            constexpr qsizetype maxShown = 200;
            appendLog(
                QStringLiteral("refused admin server url (https only): %1")
                    .arg(refused.size() > maxShown ? refused.left(maxShown) + u"…" : refused));
        }
    }
    delete reply;
}
