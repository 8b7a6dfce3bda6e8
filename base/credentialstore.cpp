#include "base/credentialstore.h"

#include "base/diagnosticlog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

enum Operation
{
    Read,
    Write,
    Remove
};

// A store that is there answers in milliseconds; one that must be started first by D-Bus
// activation may take a moment, but start-up must never hang on it.
constexpr int callTimeoutMs = 8000;

} // namespace

CredentialStore::CredentialStore(QString service, QString key)
    : m_service(std::move(service)), m_key(std::move(key))
{
}

std::optional<QString> CredentialStore::read()
{
    QString secret;
    if (run(Read, {}, &secret) != Outcome::Done)
        return std::nullopt;
    return secret;
}

bool CredentialStore::write(const QString &secret)
{
    return run(Write, secret, nullptr) == Outcome::Done;
}

bool CredentialStore::remove()
{
    const Outcome outcome = run(Remove, {}, nullptr);
    return outcome == Outcome::Done || outcome == Outcome::NotFound;
}

CredentialStore::Outcome CredentialStore::run(int operation, const QString &secret, QString *result)
{
    if (!m_available)
        return Outcome::Unavailable;
    if (!QCoreApplication::instance()) {
        noteUnavailable(QStringLiteral("no application object yet"));
        return Outcome::Unavailable;
    }

    // The job deletes itself when it finishes, also after we stopped waiting for it.
    QKeychain::Job *job = nullptr;
    switch (operation) {
    case Read:
        job = new QKeychain::ReadPasswordJob(m_service);
        break;
    case Write: {
        auto *writeJob = new QKeychain::WritePasswordJob(m_service);
        writeJob->setTextData(secret);
        job = writeJob;
        break;
    }
    default:
        job = new QKeychain::DeletePasswordJob(m_service);
        break;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(m_key);

    QEventLoop loop;
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *done) {
        finished = true;
        error = done->error();
        errorText = done->errorString();
        if (result && error == QKeychain::NoError)
            *result = static_cast<QKeychain::ReadPasswordJob *>(done)->textData();
        loop.quit();
    });
    QTimer::singleShot(callTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!finished) {
        noteUnavailable(QStringLiteral("no answer within %1 ms").arg(callTimeoutMs));
        return Outcome::Unavailable;
    }
    if (error == QKeychain::NoError)
        return Outcome::Done;
    if (error == QKeychain::EntryNotFound)
        return Outcome::NotFound;
    // Whatever else went wrong (no backend, no Secret Service on the bus, access refused),
    // the store is of no use to this run.
    noteUnavailable(errorText);
    return Outcome::Unavailable;
}

void CredentialStore::noteUnavailable(const QString &why)
{
    m_available = false;
    if (m_reported)
        return;
    m_reported = true;
    appendLog(
        QStringLiteral("credential store unavailable (%1): the session token is not remembered")
            .arg(why));
}
