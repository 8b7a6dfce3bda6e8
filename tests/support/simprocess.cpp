#include "simprocess.h"

#include "testenv.h"

#include "base/settingsstore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {

constexpr qsizetype kMaxKeptOutput = qsizetype{4} * 1024 * 1024;

} // namespace

SimProcess::SimProcess(QStringList extraArgs) : m_extraArgs(std::move(extraArgs)) {}

SimProcess::~SimProcess()
{
    stop();
}

QString SimProcess::baseUrl() const
{
    const bool tls = m_extraArgs.contains(QLatin1String("--tls"));
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port);
}

QString SimProcess::feedUrl(const QString &token) const
{
    QString url = baseUrl();
    url.replace(0, 4, QStringLiteral("ws"));
    return url + QStringLiteral("/ws/terminal?token=") + token;
}

QString SimProcess::output() const
{
    if (m_process) {
        m_output += m_process->readAllStandardOutput();
        if (m_output.size() > kMaxKeptOutput)
            m_output = m_output.right(kMaxKeptOutput / 2);
    }
    return QString::fromUtf8(m_output);
}

bool SimProcess::start(int timeoutMs)
{
    stop();
    const QString binary = qEnvironmentVariable("KORVANE_SIM_BINARY");
    if (binary.isEmpty()) {
        m_error = QStringLiteral("KORVANE_SIM_BINARY is not set");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary data folder");
        return false;
    }
    const bool keepPort = m_port != 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!keepPort)
            m_port = freeLoopbackPort();
        QStringList args = {QStringLiteral("--listen"),  QStringLiteral("127.0.0.1:%1").arg(m_port),
                            QStringLiteral("--data"),    m_dir.path(),
                            QStringLiteral("--seed"),    QStringLiteral("1"),
                            QStringLiteral("--control"), QStringLiteral("--pbkdf2-iterations"),
                            QStringLiteral("1000")};
        if (qEnvironmentVariable("KORVANE_SIM_PROFILE") == QLatin1String("lean"))
            args << QStringLiteral("--lean");
        args += m_extraArgs;
        const qsizetype outputStart = m_output.size();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(binary, args);
        if (!m_process->waitForStarted(timeoutMs)) {
            m_error = QStringLiteral("cannot start %1: %2").arg(binary, m_process->errorString());
            m_process.reset();
            return false;
        }
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            output();
            if (m_output.indexOf(" listening on ", outputStart) >= 0)
                return true;
            if (m_process->state() == QProcess::NotRunning)
                break;
            m_process->waitForReadyRead(50);
        }
        const bool exited = m_process->state() == QProcess::NotRunning;
        m_error = exited ? QStringLiteral("simulator exited: %1").arg(output())
                         : QStringLiteral("simulator did not start within %1 ms").arg(timeoutMs);
        stop();
        // A port taken between probing and binding: try another one (not on restart).
        if (!exited || keepPort || !m_error.contains(QLatin1String("cannot listen")))
            return false;
    }
    return false;
}

void SimProcess::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    output();
    m_exitCode = m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
    m_process.reset();
}

QString SimProcess::sanitizerReport() const
{
    QStringList lines;
    for (const QString &line : output().split(u'\n')) {
        if (line.contains(QLatin1String("Sanitizer")) ||
            line.contains(QLatin1String("runtime error:")))
            lines << line;
    }
    return lines.join(u'\n');
}

void SimProcess::kill()
{
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished(5000);
    output();
    m_process.reset();
}

bool SimProcess::restart()
{
    stop();
    return start();
}

SimProcess::Answer SimProcess::request(const QByteArray &method, const QString &path,
                                       const QJsonObject &body, const QString &token,
                                       const QList<QPair<QByteArray, QByteArray>> &extraHeaders)
{
    Answer answer;
    QNetworkAccessManager manager;
    QNetworkRequest req(QUrl(baseUrl() + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    req.setTransferTimeout(15000);
    if (!token.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // The checks read the server's state, not what a lean profile would show the terminal.
    req.setRawHeader("X-Sim-Profile", "full");
    for (const auto &[name, value] : extraHeaders)
        req.setRawHeader(name, value);
    const bool withBody = method == "POST" || method == "PUT";
    const QByteArray payload =
        withBody ? QJsonDocument(body).toJson(QJsonDocument::Compact) : QByteArray();
    QNetworkReply *reply = manager.sendCustomRequest(req, method, payload);
    // A --tls simulator uses a self-signed certificate made by the test.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [reply]() { reply->ignoreSslErrors(); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.raw = reply->readAll();
    answer.body = QJsonDocument::fromJson(answer.raw);
    delete reply;
    return answer;
}

QString SimProcess::login(const QString &email, const QString &password)
{
    const Answer a = request(
        "POST", QStringLiteral("/api/auth/login"),
        QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    return a.body.object().value(QLatin1String("token")).toString();
}

QString SimProcess::signInTerminal()
{
    QString token = login();
    if (!token.isEmpty()) {
        SettingsStore::instance().setServerUrl(baseUrl());
        SettingsStore::instance().setToken(token);
    }
    return token;
}

SimProcess::Answer SimProcess::controlAnswer(const QString &action, const QJsonObject &args)
{
    return request("POST", QStringLiteral("/control/") + action, args);
}

bool SimProcess::control(const QString &action, const QJsonObject &args)
{
    const Answer a = controlAnswer(action, args);
    return a.status >= 200 && a.status < 300;
}

QString SimProcess::accountId(const QString &token, int index)
{
    const QJsonArray accounts =
        request("GET", QStringLiteral("/api/accounts"), {}, token).body.array();
    return index >= 0 && index < accounts.size()
               ? accounts.at(index).toObject().value(QLatin1String("id")).toString()
               : QString();
}

QJsonObject SimProcess::placeTrade(const QString &token, const QString &accountId,
                                   const QJsonObject &extra)
{
    QJsonObject body{{QStringLiteral("accountId"), accountId},
                     {QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                     {QStringLiteral("type"), QStringLiteral("BUY")},
                     {QStringLiteral("orderKind"), QStringLiteral("MARKET")},
                     {QStringLiteral("lotSize"), 0.1}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        body.insert(it.key(), it.value());
    return request("POST", QStringLiteral("/api/trades/place"), body, token).body.object();
}

QJsonArray SimProcess::trades(const QString &token, const QString &accountId, const char *list)
{
    return request(
               "GET",
               QStringLiteral("/api/trades/%1?accountId=%2").arg(QLatin1String(list), accountId),
               {}, token)
        .body.array();
}
