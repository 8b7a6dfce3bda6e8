#pragma once

#include "updates/appcast.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// What one check found out.
struct UpdateCheckResult
{
    QString error;                         // empty when the feed was read
    std::optional<AppcastRelease> release; // the newest release above the running version
};

// Reads the update feed (an appcast) and finds the newest release above the running version.
// It only looks: nothing is downloaded besides the feed and nothing is run.
//
// The feed is read in its safe form only: HTTPS (plain HTTP only on a loopback address),
// certificate errors never ignored, redirects only within the same origin, at most
// kMaxFeedBytes, kTimeoutMs for the whole answer, and the document read strictly (Appcast).
class UpdateChecker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateChecker)

public:
    static constexpr int kTimeoutMs = 10000;
    static constexpr qint64 kMaxFeedBytes = qint64{1024} * 1024;

    explicit UpdateChecker(QObject *parent = nullptr);
    ~UpdateChecker() override;

    // Starts a check of the feed against runningVersion, offering releases of the default
    // channel and of the named one; a check under way is dropped first. finished() follows
    // exactly once, never from within this call.
    void check(const QUrl &feedUrl, const QString &runningVersion, const QString &channel = {});
    // Drops the check under way without a finished().
    void cancel();
    bool isRunning() const { return m_reply != nullptr; }

    // Tests shorten the time-out.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // Why the address may not be used as a feed, or an empty string.
    static QString addressProblem(const QUrl &feedUrl);

signals:
    void finished(const UpdateCheckResult &result);

private:
    void onReadyRead();
    void onFinished();
    void fail(const QString &reason);
    void finish(const UpdateCheckResult &result);

    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_reply;
    QTimer m_deadline;
    QByteArray m_body;
    QString m_runningVersion;
    QString m_channel;
    QString m_failure; // set when the check itself ended the transfer
    int m_timeoutMs = kTimeoutMs;
    quint64 m_generation = 0; // drops a refused address's queued answer after cancel()
};

Q_DECLARE_METATYPE(UpdateCheckResult)
