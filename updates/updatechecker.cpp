#include "updates/updatechecker.h"

#include "base/secureurl.h"

#include <QCoreApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

UpdateChecker::UpdateChecker(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        fail(tr("The update server did not answer within %1 seconds.")
                 .arg(QLocale().toString(m_timeoutMs / 1000.0, 'g', 3)));
    });
}

UpdateChecker::~UpdateChecker()
{
    cancel();
}

QString UpdateChecker::addressProblem(const QUrl &feedUrl)
{
    if (!feedUrl.isValid() || feedUrl.host().isEmpty())
        return tr("The update feed address is not valid: %1").arg(feedUrl.toDisplayString());
    if (isSecureUrl(feedUrl))
        return {};
    return tr("The update feed must be fetched over HTTPS: %1").arg(feedUrl.toDisplayString());
}

void UpdateChecker::check(const QUrl &feedUrl, const QString &runningVersion,
                          const QString &channel)
{
    cancel();
    m_runningVersion = runningVersion;
    m_channel = channel;
    m_body.clear();
    m_failure.clear();

    if (const QString problem = addressProblem(feedUrl); !problem.isEmpty()) {
        // finished() is never emitted from within check().
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(
            this,
            [this, problem, generation] {
                if (generation == m_generation)
                    finish(UpdateCheckResult{problem, std::nullopt});
            },
            Qt::QueuedConnection);
        return;
    }

    QNetworkRequest request(feedUrl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(m_timeoutMs);
    request.setHeader(
        QNetworkRequest::UserAgentHeader,
        QStringLiteral("%1/%2").arg(QCoreApplication::applicationName(), runningVersion));
    request.setRawHeader("Accept", "application/rss+xml, application/xml;q=0.9, */*;q=0.1");
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateChecker::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateChecker::onFinished);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (length > kMaxFeedBytes)
            fail(tr("The update feed is larger than %1 KiB.").arg(kMaxFeedBytes / 1024));
    });
    m_deadline.start(m_timeoutMs);
}

void UpdateChecker::cancel()
{
    ++m_generation;
    m_deadline.stop();
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void UpdateChecker::onReadyRead()
{
    m_body += m_reply->read(kMaxFeedBytes + 1 - m_body.size());
    if (m_body.size() > kMaxFeedBytes)
        fail(tr("The update feed is larger than %1 KiB.").arg(kMaxFeedBytes / 1024));
}

void UpdateChecker::fail(const QString &reason)
{
    if (!m_reply || !m_failure.isEmpty())
        return;
    m_failure = reason;
    // Aborting finishes the reply, which reports the failure.
    m_reply->abort();
}

void UpdateChecker::onFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    m_deadline.stop();
    m_reply = nullptr;
    reply->deleteLater();

    if (!m_failure.isEmpty()) {
        finish(UpdateCheckResult{m_failure, std::nullopt});
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        finish(UpdateCheckResult{reply->errorString(), std::nullopt});
        return;
    }
    m_body += reply->read(kMaxFeedBytes + 1 - m_body.size());
    if (m_body.size() > kMaxFeedBytes) {
        finish(UpdateCheckResult{
            tr("The update feed is larger than %1 KiB.").arg(kMaxFeedBytes / 1024), std::nullopt});
        return;
    }
    QString error;
    const Appcast cast = Appcast::parse(m_body, &error);
    m_body.clear();
    if (!error.isEmpty()) {
        finish(UpdateCheckResult{error, std::nullopt});
        return;
    }
    finish(UpdateCheckResult{QString(), cast.newestAbove(m_runningVersion, m_channel)});
}

void UpdateChecker::finish(const UpdateCheckResult &result)
{
    emit finished(result);
}
