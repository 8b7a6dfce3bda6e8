#include "net/apiclient.h"

#include "base/settingsstore.h"
#include "net/apipaths.h"

#include <QNetworkReply>
#include <QUrl>
#include <QUuid>

ApiClient::ApiClient(QObject *parent) : QObject(parent)
{
    m_manager.setTransferTimeout(transferTimeoutMs);
    // The bearer token must never follow a redirect to another origin.
    m_manager.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

ApiClient::~ApiClient()
{
    // Replies still under way are aborted with the manager; their completions must not run
    // against a client that is half gone.
    const auto replies = m_manager.findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->disconnect();
}

namespace {

// The network layer sends a request again by itself when the connection drops before the
// answer; a key of its own lets the server carry out a repeated request only once. A caller
// that retries on its own passes the key of the first attempt.
void addIdempotencyKey(QNetworkRequest &request, const QByteArray &key = {})
{
    request.setRawHeader(QByteArrayLiteral("Idempotency-Key"),
                         key.isEmpty() ? QUuid::createUuid().toByteArray(QUuid::WithoutBraces)
                                       : key);
}

} // namespace

void ApiClient::setTransferTimeout(int ms)
{
    m_transferTimeoutMs = ms;
    m_manager.setTransferTimeout(ms);
}

QNetworkRequest ApiClient::buildRequest(const QString &path, bool authenticated) const
{
    const SettingsStore &store = SettingsStore::instance();
    QNetworkRequest request(QUrl(store.serverUrl() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(m_transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    if (authenticated && !store.token().isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"),
                             "Bearer " + store.token().toUtf8());
    return request;
}

QString ApiClient::errorText(const QNetworkReply *reply, const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonValue message = document.object().value(QLatin1String("message"));
        if (message.isString() && !message.toString().isEmpty())
            return message.toString();
    }
    return networkErrorText(reply);
}

QString ApiClient::networkErrorText(const QNetworkReply *reply)
{
    switch (reply->error()) {
    case QNetworkReply::OperationCanceledError: // how the transfer time-out ends a reply
    case QNetworkReply::TimeoutError:
        return tr("The server did not answer in time (no data for %1 seconds)")
            .arg(reply->request().transferTimeout() / 1000.0);
    default:
        return reply->errorString();
    }
}

void ApiClient::login(const QString &email, const QString &password)
{
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password}};
    QNetworkRequest request = buildRequest(ApiPaths::login(), false);
    addIdempotencyKey(request);
    QNetworkReply *reply =
        m_manager.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, email] { onLoginFinished(reply, email); });
}

void ApiClient::onLoginFinished(QNetworkReply *reply, const QString &email)
{
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    const bool failed = reply->error() != QNetworkReply::NoError;
    if (!failed && answer.contains(QLatin1String("token"))) {
        SettingsStore &store = SettingsStore::instance();
        store.setToken(answer.value(QLatin1String("token")).toString());
        store.setEmail(email);
        emit loginSucceeded(UserRecord::read(answer));
        return;
    }
    QString text = answer.value(QLatin1String("message")).toString();
    if (text.isEmpty())
        text = failed ? networkErrorText(reply) : tr("Unexpected server response");
    emit loginFailed(text);
}

void ApiClient::get(const QString &path, const QObject *context, Callback callback)
{
    QNetworkReply *reply = m_manager.get(buildRequest(path, true));
    // The reply is released and an expired session reported whether or not the context still
    // lives; the completion runs only while it does.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 401)
            emit unauthorized();
    });
    if (!callback)
        return;
    connect(reply, &QNetworkReply::finished, context,
            [this, reply, callback = std::move(callback)] {
                const QByteArray body = reply->readAll();
                if (reply->error() != QNetworkReply::NoError) {
                    m_answeringUnauthorized =
                        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 401;
                    callback(QJsonDocument(), errorText(reply, body));
                    m_answeringUnauthorized = false;
                    return;
                }
                callback(QJsonDocument::fromJson(body), QString());
            });
}

void ApiClient::whenWritten(QNetworkReply *reply, const QObject *context, ReplyCallback done)
{
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    if (done)
        connect(reply, &QNetworkReply::finished, context,
                [reply, done = std::move(done)] { done(reply); });
}

void ApiClient::post(const QString &path, const QJsonObject &object, const QObject *context,
                     ReplyCallback done, const QByteArray &idempotencyKey)
{
    QNetworkRequest request = buildRequest(path, true);
    addIdempotencyKey(request, idempotencyKey);
    whenWritten(m_manager.post(request, QJsonDocument(object).toJson(QJsonDocument::Compact)),
                context, std::move(done));
}

void ApiClient::put(const QString &path, const QJsonObject &object, const QObject *context,
                    ReplyCallback done)
{
    whenWritten(m_manager.put(buildRequest(path, true),
                              QJsonDocument(object).toJson(QJsonDocument::Compact)),
                context, std::move(done));
}

void ApiClient::deleteResource(const QString &path, const QObject *context, ReplyCallback done)
{
    whenWritten(m_manager.deleteResource(buildRequest(path, true)), context, std::move(done));
}
