#include "base/diagnosticlog.h"
#include "base/publicconfig.h"
#include "base/settingsstore.h"
#include "httpfixture.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

QByteArray settingsFileText(SettingsStore &store)
{
    store.settings().sync();
    QFile file(store.settings().fileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString lastLogLine()
{
    QFile file(diagnosticLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    return QString::fromUtf8(lines.last());
}

} // namespace

class TestSettingsStore : public QObject
{
    Q_OBJECT

    TestEnv m_env;

private slots:
    void normalisation_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("host and port with one slash") << "trade.example:5001/"
                                                      << "https://trade.example:5001";
        QTest::newRow("http kept, all slashes go") << "http://127.0.0.1:5001///"
                                                   << "http://127.0.0.1:5001";
        QTest::newRow("white space trimmed first") << "  https://h:5001/ \t"
                                                   << "https://h:5001";
        QTest::newRow("https untouched") << "https://h:5001"
                                         << "https://h:5001";
        QTest::newRow("scheme test is case-sensitive") << "HTTP://h"
                                                       << "https://HTTP://h";
    }
    void normalisation()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        SettingsStore &store = SettingsStore::instance();
        store.setServerUrl(stored);
        QCOMPARE(store.storedServerUrl(), stored);
        QCOMPARE(store.serverUrl(), expected);
    }

    void defaultAddress()
    {
        SettingsStore &store = SettingsStore::instance();
        store.settings().remove(QStringLiteral("auth/serverUrl"));
        QVERIFY(store.storedServerUrl().startsWith(u"https://"));
        QVERIFY(store.storedServerUrl().endsWith(u":5001"));
    }

    void adoptionRule_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("adopted");
        QTest::newRow("new address, trimmed, slash kept")
            << QByteArray("{\"settings\":{\"terminalServerUrl\":\"  https://new.example:5001/ \"}}")
            << "https://old:5001"
            << "https://new.example:5001/";
        QTest::newRow("equal to stored")
            << QByteArray("{\"settings\":{\"terminalServerUrl\":\"https://old:5001\"}}")
            << "https://old:5001"
            << "";
        QTest::newRow("comparison is exact")
            << QByteArray("{\"settings\":{\"terminalServerUrl\":\"https://OLD:5001\"}}")
            << "https://old:5001"
            << "https://OLD:5001";
        QTest::newRow("no settings object")
            << QByteArray("{\"terminalServerUrl\":\"https://x\"}") << "https://old:5001"
            << "";
        QTest::newRow("address not a string")
            << QByteArray("{\"settings\":{\"terminalServerUrl\":5}}") << "https://old:5001"
            << "";
        QTest::newRow("blank address")
            << QByteArray("{\"settings\":{\"terminalServerUrl\":\"   \"}}") << "https://old:5001"
            << "";
        QTest::newRow("not JSON") << QByteArray("<html>hello</html>") << "https://old:5001"
                                  << "";
    }
    void adoptionRule()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, stored);
        QFETCH(QString, adopted);
        QCOMPARE(adoptedServerUrl(body, stored), adopted);
    }

    void adoptionNeedsASecureAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("adopted");
        QTest::newRow("https") << "https://new.example:5001" << true;
        QTest::newRow("no scheme: https") << "new.example:5001" << true;
        QTest::newRow("plain http to another host") << "http://evil.example:5001" << false;
        QTest::newRow("plain http to a private address") << "http://192.168.1.20:5001" << false;
        QTest::newRow("plain http on loopback") << "http://127.0.0.1:5001" << true;
        QTest::newRow("plain http on loopback, IPv6") << "http://[::1]:5001" << true;
        QTest::newRow("plain http to localhost") << "http://localhost:5001" << true;
        QTest::newRow("web sockets") << "ws://evil.example:5001" << false;
        QTest::newRow("another scheme") << "ftp://files.example" << false;
        // Read as the server address is: only the lower-case schemes are schemes.
        QTest::newRow("upper-case scheme") << "HTTPS://new.example:5001" << false;
        QTest::newRow("not an address") << "javascript:alert(1)" << false;
    }
    void adoptionNeedsASecureAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, adopted);
        const QByteArray body =
            QJsonDocument(
                QJsonObject{{u"settings"_qs, QJsonObject{{u"terminalServerUrl"_qs, address}}}})
                .toJson();
        QString refused;
        QCOMPARE(adoptedServerUrl(body, u"https://old:5001"_qs, &refused),
                 adopted ? address : QString());
        QCOMPARE(refused, adopted ? QString() : address);
    }

    void fetchRefusesPlainHttpAndLogs()
    {
        HttpFixture server;
        QVERIFY(server.listen());
        server.answer("/api/settings/public",
                      HttpFixture::reply(200, "{\"settings\":{\"terminalServerUrl\":"
                                              "\"http://evil.example:5001\"}}"));
        SettingsStore &store = SettingsStore::instance();
        store.setServerUrl(server.baseUrl());
        fetchPublicConfig();
        QCOMPARE(store.storedServerUrl(), server.baseUrl());
        QVERIFY2(lastLogLine().endsWith(
                     u"  refused admin server url (https only): http://evil.example:5001"),
                 qPrintable(lastLogLine()));
    }

    void fetchAdoptsAndLogs()
    {
        HttpFixture server;
        QVERIFY(server.listen());
        const QString adopted = server.baseUrl() + u"/ ";
        server.answer(
            "/api/settings/public",
            HttpFixture::reply(
                200, QJsonDocument(
                         QJsonObject{{QStringLiteral("settings"),
                                      QJsonObject{{QStringLiteral("terminalServerUrl"), adopted}}}})
                         .toJson()));
        SettingsStore &store = SettingsStore::instance();
        store.setServerUrl(server.baseUrl());
        fetchPublicConfig();
        QCOMPARE(store.storedServerUrl(), adopted.trimmed());
        QCOMPARE(store.serverUrl(), server.baseUrl());
        QVERIFY(lastLogLine().endsWith(u"  adopted admin server url: " + adopted.trimmed()));
        // The configuration request is a plain one: no token, no content type.
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(!server.requests().first().headers.contains("authorization"));
        QVERIFY(!server.requests().first().headers.contains("content-type"));

        // Asked again with the same answer: nothing changes, nothing is logged.
        const QString before = lastLogLine();
        fetchPublicConfig();
        QCOMPARE(lastLogLine(), before);
    }

    void fetchFailureKeepsAddress_data()
    {
        QTest::addColumn<bool>("silent"); // false: connection refused at once
        QTest::newRow("refused") << false;
        QTest::newRow("accepts and stays silent") << true;
    }
    void fetchFailureKeepsAddress()
    {
        QFETCH(bool, silent);
        HttpFixture server;
        QString url = QStringLiteral("http://127.0.0.1:%1").arg(freeLoopbackPort());
        if (silent) {
            QVERIFY(server.listen());
            HttpFixture::Answer never;
            never.silent = true;
            server.answer("/api/settings/public", never);
            url = server.baseUrl();
        }
        SettingsStore &store = SettingsStore::instance();
        store.setServerUrl(url);
        QElapsedTimer clock;
        clock.start();
        fetchPublicConfig();
        QVERIFY2(clock.elapsed() < publicConfigTimeoutMs + 700,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(store.storedServerUrl(), url);
        QVERIFY2(lastLogLine().contains(u"  public config fetch failed: "),
                 qPrintable(lastLogLine()));
        QVERIFY(lastLogLine().length() > lastLogLine().indexOf(u"failed: ") + 8);
    }

    // The credential store is the real Secret Service of the test session.
    void rememberedTokenRoundTrip()
    {
        SettingsStore &store = SettingsStore::instance();
        store.setRemember(true);
        store.setToken(QStringLiteral("tok-remembered-1"));
        {
            SettingsStore fresh;
            QCOMPARE(fresh.token(), QStringLiteral("tok-remembered-1"));
        }
        QVERIFY(!settingsFileText(store).contains("tok-remembered-1"));

        store.setRemember(false);
        store.setToken(QStringLiteral("tok-forgotten-2"));
        QCOMPARE(store.token(), QStringLiteral("tok-forgotten-2"));
        {
            SettingsStore fresh;
            QCOMPARE(fresh.token(), QString());
        }
        QVERIFY(!settingsFileText(store).contains("tok-forgotten-2"));
        store.setRemember(true);
    }

    void legacyTokenMovesIntoCredentialStore()
    {
        SettingsStore &store = SettingsStore::instance();
        store.setRemember(false);
        store.setToken({}); // forget whatever an earlier case remembered
        store.settings().setValue(QStringLiteral("auth/token"), QStringLiteral("tok-legacy-3"));
        store.settings().sync();
        {
            SettingsStore migrating;
            QCOMPARE(migrating.token(), QStringLiteral("tok-legacy-3"));
        }
        store.settings().sync();
        QVERIFY(!store.settings().contains(QStringLiteral("auth/token")));
        QVERIFY(!settingsFileText(store).contains("tok-legacy-3"));
        SettingsStore later;
        QCOMPARE(later.token(), QStringLiteral("tok-legacy-3"));
        store.setToken({});
        store.setRemember(true);
    }
};

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "test_settingsstore.moc"
