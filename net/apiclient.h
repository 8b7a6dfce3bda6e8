#pragma once

#include "net/userrecord.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkReply;

// The terminal's client of the platform's REST interface. The base address and the token are
// read from SettingsStore afresh for every request.
class ApiClient : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ApiClient)

public:
    // Completion of a GET: the parsed answer and an empty text on success, an empty document
    // and the error text on failure.
    using Callback = std::function<void(const QJsonDocument &document, const QString &error)>;
    // Completion of a write: the finished reply, to be read during the call only (the client
    // releases it afterwards).
    using ReplyCallback = std::function<void(QNetworkReply *reply)>;

    static constexpr int transferTimeoutMs = 15000;

    explicit ApiClient(QObject *parent = nullptr);
    ~ApiClient() override;

    // Shorter transfer time-outs for tests; the terminal uses transferTimeoutMs.
    void setTransferTimeout(int ms);

    // Like every POST, the login carries an "Idempotency-Key" of its own.
    void login(const QString &email, const QString &password);
    // Every request names a context object, as a connection does: when the context is
    // destroyed before the answer comes, the completion never runs. Every POST carries an
    // "Idempotency-Key" header: the given one, so that a request sent again is carried out
    // once, else one of its own.
    void get(const QString &path, const QObject *context, Callback callback);
    void post(const QString &path, const QJsonObject &object, const QObject *context,
              ReplyCallback done, const QByteArray &idempotencyKey = QByteArray());
    void put(const QString &path, const QJsonObject &object, const QObject *context,
             ReplyCallback done);
    void deleteResource(const QString &path, const QObject *context, ReplyCallback done);

    // True only while the completion of a GET answered with HTTP 401 runs: such a failure is
    // reported once, through unauthorized(), and completions skip their own failure line.
    bool answeringUnauthorized() const { return m_answeringUnauthorized; }

    // The answer's non-empty "message" string, else the reply's own error description (a
    // transfer time-out in words rather than as a cancelled operation).
    static QString errorText(const QNetworkReply *reply, const QByteArray &body);
    static QString networkErrorText(const QNetworkReply *reply);

signals:
    void loginSucceeded(const UserRecord &user);
    void loginFailed(const QString &message);
    void unauthorized();

private:
    QNetworkRequest buildRequest(const QString &path, bool authenticated) const;
    void onLoginFinished(QNetworkReply *reply, const QString &email);
    void whenWritten(QNetworkReply *reply, const QObject *context, ReplyCallback done);

    QNetworkAccessManager m_manager;
    int m_transferTimeoutMs = transferTimeoutMs;
    bool m_answeringUnauthorized = false;
};
