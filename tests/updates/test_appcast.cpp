// The appcast reader and the version comparison on documents as a feed might send them.
#include "updates/appcast.h"

#include <QTest>

namespace {

QByteArray item(const QByteArray &version, const QByteArray &extra = {})
{
    return "<item><title>Korvane Terminal " + version + "</title>" +
           (version.isEmpty() ? QByteArray()
                              : "<korvane:version>" + version + "</korvane:version>") +
           extra + "<enclosure url=\"https://www.korvane.net/d/" + version +
           ".tar.gz\" length=\"1\" type=\"application/octet-stream\"/></item>";
}

QByteArray feed(const QByteArray &items, const QByteArray &prolog = {})
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + prolog +
           "<rss version=\"2.0\" "
           "xmlns:korvane=\"https://www.korvane.net/xml-namespaces/update\"><channel>"
           "<title>Korvane Terminal</title>" +
           items + "</channel></rss>";
}

} // namespace

class TestAppcast : public QObject
{
    Q_OBJECT

private slots:
    void compare_data();
    void compare();
    void newest_data();
    void newest();
    void refused_data();
    void refused();
    void releaseFields();
    void notes_data();
    void notes();
};

void TestAppcast::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("numbers, not text") << "1.10.0"
                                       << "1.9.2" << 1;
    QTest::newRow("equal") << "1.0.1"
                           << "1.0.1" << 0;
    QTest::newRow("missing parts are zero") << "1.0"
                                            << "1.0.0" << 0;
    QTest::newRow("longer is newer when not zero") << "1.0.0.1"
                                                   << "1.0" << 1;
    QTest::newRow("leading zeros") << "1.02"
                                   << "1.2" << 0;
    QTest::newRow("major wins") << "2.0"
                                << "1.99.99" << 1;
    QTest::newRow("older") << "1.0.0"
                           << "1.0.1" << -1;
    QTest::newRow("nine-digit parts") << "1.999999999"
                                      << "1.999999998" << 1;
    QTest::newRow("invalid below valid") << "1.0-beta"
                                         << "0.1" << -1;
    QTest::newRow("valid above invalid") << "0.0.1"
                                         << "" << 1;
}

void TestAppcast::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(compareVersions(a, b), order);
    QCOMPARE(compareVersions(b, a), -order);
}

void TestAppcast::newest_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("newest"); // empty: none above the running 1.0.1
    QTest::newRow("newer") << feed(item("1.0.2")) << "1.0.2";
    QTest::newRow("same") << feed(item("1.0.1")) << "";
    QTest::newRow("older") << feed(item("0.9.9")) << "";
    QTest::newRow("several, newest not first")
        << feed(item("1.0.2") + item("1.10.0") + item("1.9.2") + item("1.0.0")) << "1.10.0";
    QTest::newRow("one without a version is left out") << feed(item("") + item("1.1.0")) << "1.1.0";
    QTest::newRow("version on the enclosure")
        << feed("<item><title>T</title><enclosure url=\"https://www.korvane.net/x\" "
                "korvane:version=\"1.2.0\"/></item>")
        << "1.2.0";
    QTest::newRow("no items") << feed({}) << "";
}

void TestAppcast::newest()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, newest);
    QString error;
    const Appcast cast = Appcast::parse(xml, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const auto release = cast.newestAbove(QStringLiteral("1.0.1"));
    QCOMPARE(release ? release->version : QString(), newest);
}

void TestAppcast::refused_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing version")
        << feed(item("") + item("", "<korvane:version>1.x</korvane:version>"))
        << "names no release with a version number";
    QTest::newRow("malformed") << QByteArray("<rss version=\"2.0\"><channel><item></channel></rss>")
                               << "not well-formed XML";
    QTest::newRow("empty") << QByteArray() << "not well-formed XML";
    QTest::newRow("not rss") << QByteArray("<feed><entry/></feed>") << "not an RSS document";
    QTest::newRow("no channel") << QByteArray("<rss version=\"2.0\"/>") << "has no channel";
    QTest::newRow("document type declaration")
        << feed(item("1.0.2"), "<!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\">]>\n")
        << "document type declaration";
    QTest::newRow("entity expansion") << feed(item("1.0.2", "<description>&a;&a;&a;</description>"),
                                              "<!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\">]>\n")
                                      << "document type declaration";
    QTest::newRow("undeclared entity")
        << feed(item("1.0.2", "<description>&external;</description>")) << "external";
}

void TestAppcast::refused()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, error);
    QString actual;
    const Appcast cast = Appcast::parse(xml, &actual);
    QVERIFY2(actual.contains(error), qPrintable(actual));
    QVERIFY(cast.releases().isEmpty());
}

void TestAppcast::releaseFields()
{
    QString error;
    const Appcast cast = Appcast::parse(
        feed(
            "<item><title>  Korvane Terminal\n 1.2 </title>"
            "<link>https://www.korvane.net/releases/1.2</link>"
            "<korvane:version>1.2.0</korvane:version>"
            "<korvane:shortVersionString>1.2</korvane:shortVersionString>"
            "<description><![CDATA[<p>Faster &amp; calmer</p>]]></description>"
            "<enclosure url=\"https://www.korvane.net/d/1.2.tar.gz\"/></item>"
            "<item><korvane:version>1.1.0</korvane:version>"
            "<korvane:releaseNotesLink>https://www.korvane.net/notes/1.1</korvane:releaseNotesLink>"
            "<enclosure url=\"https://www.korvane.net/d/1.1.tar.gz\"/></item>"
            "<item><korvane:version>1.0.9</korvane:version>"
            "<link>file:///etc/passwd</link>"
            "<enclosure url=\"javascript:alert(1)\"/></item>"),
        &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(cast.releases().size(), 3);
    const AppcastRelease &first = cast.releases().at(0);
    QCOMPARE(first.version, QStringLiteral("1.2.0"));
    QCOMPARE(first.displayVersion, QStringLiteral("1.2"));
    QCOMPARE(first.title, QStringLiteral("Korvane Terminal 1.2"));
    QCOMPARE(first.notes, QStringLiteral("Faster & calmer"));
    QCOMPARE(first.pageUrl, QUrl(QStringLiteral("https://www.korvane.net/releases/1.2")));
    QCOMPARE(first.enclosureUrl, QUrl(QStringLiteral("https://www.korvane.net/d/1.2.tar.gz")));
    // Without a link, the release-notes page is the release's page.
    QCOMPARE(cast.releases().at(1).pageUrl,
             QUrl(QStringLiteral("https://www.korvane.net/notes/1.1")));
    // Addresses that are no web pages are never handed to the desktop.
    QVERIFY(cast.releases().at(2).pageUrl.isEmpty());
    QVERIFY(cast.releases().at(2).enclosureUrl.isEmpty());
}

void TestAppcast::notes_data()
{
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain text stays") << "  Faster charts.\n\n\n\nQuieter feed.  "
                                      << "Faster charts.\n\nQuieter feed.";
    QTest::newRow("paragraphs and list")
        << "<h2>1.0.2</h2>\n<p>Faster\n charts.</p><ul><li>One</li><li>Two &lt;3</li></ul>"
        << "1.0.2\n\nFaster charts.\n\n\u2022 One\n\u2022 Two <3";
    QTest::newRow("scripts, styles and images go")
        << "<style>p{color:red}</style><p>Text<img src=\"https://evil.example/x.png\">"
           "<script>alert('x')</script></p><!-- hidden <b>x</b> -->"
        << "Text";
    QTest::newRow("line breaks and numeric entities") << "a<br>b<BR/>&#233;&#x263A;&bogus;"
                                                      << "a\nb\n\u00e9\u263a&bogus;";
    QTest::newRow("markup text is not markup") << "<p>&lt;b&gt;bold&lt;/b&gt;</p>"
                                               << "<b>bold</b>";
}

void TestAppcast::notes()
{
    QFETCH(QString, notes);
    QFETCH(QString, text);
    QCOMPARE(releaseNotesText(notes), text);
}

QTEST_GUILESS_MAIN(TestAppcast)
#include "test_appcast.moc"
