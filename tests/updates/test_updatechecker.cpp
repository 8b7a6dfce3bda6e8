// The update checker on the network: against the simulator's feed, and against small servers
// that answer what a hostile or broken feed might.
#include "httpfixture.h"
#include "selfsignedcertificate.h"
#include "simprocess.h"
#include "testenv.h"
#include "updates/updatechecker.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

QByteArray feedWith(const QByteArray &version)
{
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" "
           "xmlns:korvane=\"https://www.korvane.net/xml-namespaces/update\"><channel>"
           "<item><title>Korvane Terminal " +
           version + "</title><korvane:version>" + version +
           "</korvane:version><enclosure url=\"https://www.korvane.net/d.tar.gz\"/></item>"
           "</channel></rss>";
}

// Runs one check and waits for its answer (generous deadline for loaded machines).
UpdateCheckResult runCheck(UpdateChecker &checker, const QUrl &url,
                           const QString &running = QStringLiteral("1.0.1"))
{
    QSignalSpy spy(&checker, &UpdateChecker::finished);
    checker.check(url, running);
    // Never answered from within check().
    if (!spy.isEmpty())
        return UpdateCheckResult{QStringLiteral("answered synchronously"), std::nullopt};
    if (!spy.wait(30000))
        return UpdateCheckResult{QStringLiteral("no answer"), std::nullopt};
    if (spy.size() != 1)
        return UpdateCheckResult{QStringLiteral("answered twice"), std::nullopt};
    return spy.takeFirst().at(0).value<UpdateCheckResult>();
}

} // namespace

class TestUpdateChecker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void simulatorFeed_data();
    void simulatorFeed();
    void refusedAddress_data();
    void refusedAddress();
    void oversizeAnswer_data();
    void oversizeAnswer();
    void redirects();
    void timeOut();
    void httpError();
    void untrustedCertificate();
    void cancelledCheckStaysQuiet();

private:
    TestEnv m_env;
};

void TestUpdateChecker::initTestCase()
{
    qRegisterMetaType<UpdateCheckResult>();
}

void TestUpdateChecker::simulatorFeed_data()
{
    QTest::addColumn<QString>("feedVersion");
    QTest::addColumn<QString>("offered"); // empty: up to date
    QTest::newRow("newer") << "1.0.2"
                           << "1.0.2";
    QTest::newRow("numerically newer") << "1.0.10"
                                       << "1.0.10";
    QTest::newRow("same") << "1.0.1"
                          << "";
    QTest::newRow("older") << "1.0.0"
                           << "";
}

void TestUpdateChecker::simulatorFeed()
{
    QFETCH(QString, feedVersion);
    QFETCH(QString, offered);
    SimProcess sim({QStringLiteral("--appcast-version"), feedVersion});
    QVERIFY2(sim.start(), qPrintable(sim.lastError()));
    UpdateChecker checker;
    const UpdateCheckResult result =
        runCheck(checker, QUrl(sim.baseUrl() + u"/desktop/appcast.xml"));
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.release ? result.release->version : QString(), offered);
    if (result.release) {
        QCOMPARE(result.release->pageUrl,
                 QUrl(sim.baseUrl() + u"/desktop/releases/" + feedVersion + u".html"));
        QVERIFY2(result.release->notes.startsWith(u"Faster charts and a quieter feed.\n\n\u2022 "),
                 qPrintable(result.release->notes));
        // The release page is there to be opened.
        QCOMPARE(sim.request("GET", u"/desktop/releases/" + feedVersion + u".html").status, 200);
    }
    QVERIFY(!checker.isRunning());
}

void TestUpdateChecker::refusedAddress_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("error");
    QTest::newRow("plain http to the internet") << "http://www.korvane.net/desktop/appcast.xml"
                                                << "must be fetched over HTTPS";
    QTest::newRow("ftp") << "ftp://127.0.0.1/desktop/appcast.xml"
                         << "must be fetched over HTTPS";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "not valid";
    QTest::newRow("no host") << "https:///desktop/appcast.xml"
                             << "not valid";
}

void TestUpdateChecker::refusedAddress()
{
    QFETCH(QString, url);
    QFETCH(QString, error);
    UpdateChecker checker;
    const UpdateCheckResult result = runCheck(checker, QUrl(url));
    QVERIFY2(result.error.contains(error), qPrintable(result.error));
    QVERIFY(!result.release);
}

void TestUpdateChecker::oversizeAnswer_data()
{
    QTest::addColumn<bool>("declared");
    QTest::newRow("declared length") << true;
    QTest::newRow("no length, ends with the connection") << false;
}

void TestUpdateChecker::oversizeAnswer()
{
    QFETCH(bool, declared);
    // A valid feed padded with a comment to just over 1 MiB.
    QByteArray body = feedWith("1.0.2");
    body.insert(body.indexOf("<rss"),
                "<!--" + QByteArray(UpdateChecker::kMaxFeedBytes - body.size() - 6, 'x') + "-->");
    QCOMPARE(body.size(), UpdateChecker::kMaxFeedBytes + 1);

    // Without a length the size shows only while reading: an answer that ends when the
    // connection closes.
    QTcpServer streaming;
    QVERIFY(streaming.listen(QHostAddress::LocalHost));
    connect(&streaming, &QTcpServer::newConnection, this, [&streaming, body] {
        QTcpSocket *socket = streaming.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket, body] {
            socket->readAll();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\n"
                          "Connection: close\r\n\r\n" +
                          body);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });
    HttpFixture server;
    QVERIFY(server.listen());
    server.answer("/desktop/appcast.xml", HttpFixture::reply(200, body, "application/rss+xml"));
    const QString base = declared
                             ? server.baseUrl()
                             : QStringLiteral("http://127.0.0.1:%1").arg(streaming.serverPort());

    UpdateChecker checker;
    const UpdateCheckResult result = runCheck(checker, QUrl(base + u"/desktop/appcast.xml"));
    QVERIFY2(result.error.contains(u"larger than 1024 KiB"), qPrintable(result.error));

    // The same feed one byte smaller is read.
    body.remove(body.indexOf("x"), 1);
    server.answer("/desktop/appcast.xml", HttpFixture::reply(200, body, "application/rss+xml"));
    const UpdateCheckResult read =
        runCheck(checker, QUrl(server.baseUrl() + u"/desktop/appcast.xml"));
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QVERIFY(read.release);
}

void TestUpdateChecker::redirects()
{
    HttpFixture server;
    HttpFixture other;
    QVERIFY(server.listen());
    QVERIFY(other.listen());
    other.answer("/desktop/appcast.xml",
                 HttpFixture::reply(200, feedWith("9.0.0"), "application/rss+xml"));
    server.answer("/feed", HttpFixture::reply(200, feedWith("1.0.2"), "application/rss+xml"));
    HttpFixture::Answer same = HttpFixture::reply(302, {}, "text/plain");
    same.extraHeaders.append(qMakePair(QByteArray("Location"), QByteArray("/feed")));
    server.answer("/desktop/appcast.xml", same);

    UpdateChecker checker;
    const UpdateCheckResult followed =
        runCheck(checker, QUrl(server.baseUrl() + u"/desktop/appcast.xml"));
    QVERIFY2(followed.error.isEmpty(), qPrintable(followed.error));
    QCOMPARE(followed.release ? followed.release->version : QString(), QStringLiteral("1.0.2"));

    // Another port is another origin: not followed.
    HttpFixture::Answer away = HttpFixture::reply(302, {}, "text/plain");
    away.extraHeaders.append(qMakePair(
        QByteArray("Location"), QByteArray((other.baseUrl() + u"/desktop/appcast.xml").toUtf8())));
    server.answer("/desktop/appcast.xml", away);
    const UpdateCheckResult refused =
        runCheck(checker, QUrl(server.baseUrl() + u"/desktop/appcast.xml"));
    QVERIFY2(!refused.error.isEmpty(), "a redirect to another origin was followed");
    QVERIFY(!refused.release);
    QVERIFY(other.requests().isEmpty());
}

void TestUpdateChecker::timeOut()
{
    HttpFixture server;
    QVERIFY(server.listen());
    HttpFixture::Answer never;
    never.silent = true;
    server.answer("/desktop/appcast.xml", never);
    UpdateChecker checker;
    checker.setTimeoutMs(500);
    QElapsedTimer clock;
    clock.start();
    const UpdateCheckResult result =
        runCheck(checker, QUrl(server.baseUrl() + u"/desktop/appcast.xml"));
    QVERIFY2(result.error.contains(u"did not answer within 0.5 seconds"), qPrintable(result.error));
    QVERIFY(clock.elapsed() >= 450);
    QCOMPARE(UpdateChecker::kTimeoutMs, 10000);
}

void TestUpdateChecker::httpError()
{
    HttpFixture server;
    QVERIFY(server.listen());
    UpdateChecker checker;
    const UpdateCheckResult result =
        runCheck(checker, QUrl(server.baseUrl() + u"/desktop/appcast.xml"));
    QVERIFY2(result.error.contains(u"Not Found"), qPrintable(result.error));
    // Nothing listening.
    const UpdateCheckResult refused = runCheck(
        checker,
        QUrl(QStringLiteral("http://127.0.0.1:%1/desktop/appcast.xml").arg(freeLoopbackPort())));
    QVERIFY2(refused.error.contains(u"refused"), qPrintable(refused.error));
}

// A certificate the system does not trust is never accepted, also on a loopback address.
void TestUpdateChecker::untrustedCertificate()
{
    SelfSignedCertificate certificate;
    if (!certificate.make())
        QSKIP("openssl could not make a test certificate");
    SimProcess tls(certificate.simArguments());
    QVERIFY2(tls.start(), qPrintable(tls.lastError()));
    QVERIFY(tls.baseUrl().startsWith(u"https://"));
    UpdateChecker checker;
    const UpdateCheckResult result =
        runCheck(checker, QUrl(tls.baseUrl() + u"/desktop/appcast.xml"));
    QVERIFY2(!result.error.isEmpty(), "an untrusted certificate was accepted");
    QVERIFY(!result.release);
    QVERIFY2(!tls.output().contains(u"/desktop/appcast.xml"), qPrintable(tls.output()));
}

void TestUpdateChecker::cancelledCheckStaysQuiet()
{
    HttpFixture server;
    QVERIFY(server.listen());
    HttpFixture::Answer never;
    never.silent = true;
    server.answer("/desktop/appcast.xml", never);
    UpdateChecker checker;
    QSignalSpy spy(&checker, &UpdateChecker::finished);
    checker.check(QUrl(server.baseUrl() + u"/desktop/appcast.xml"), QStringLiteral("1.0.1"));
    QVERIFY(checker.isRunning());
    checker.cancel();
    // A refused address answers queued; a cancel drops that answer too.
    checker.check(QUrl(QStringLiteral("http://www.korvane.net/")), QStringLiteral("1.0.1"));
    checker.cancel();
    QTest::qWait(200);
    QVERIFY(spy.isEmpty());
    QVERIFY(!checker.isRunning());
}

QTEST_GUILESS_MAIN(TestUpdateChecker)
#include "test_updatechecker.moc"
