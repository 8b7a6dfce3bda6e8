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

// A feed as the common desktop appcast tools write it: their namespace, release-note links,
// signatures and a channel-level link.
QByteArray desktopFeed(const QByteArray &items)
{
    return "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
           "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" version=\"2.0\">\n<channel>\n"
           "<title>Korvane Terminal Changelog</title>\n"
           "<link>https://www.korvane.net/desktop/appcast.xml</link>\n"
           "<description>Most recent changes with links to updates.</description>\n"
           "<language>en</language>\n" +
           items + "</channel>\n</rss>\n";
}

// What a feed offers: the version compared and the one shown, the download and the page.
struct Offer
{
    QString version;
    QString display;
    QString enclosure;
    QString page;
};

QByteArray download(const QByteArray &name, const QByteArray &attributes = {})
{
    return "<enclosure url=\"https://dl.korvane.net/" + name +
           "\" length=\"48213\" "
           "type=\"application/octet-stream\" sparkle:edSignature=\"7cLALFUHSw==\"" +
           attributes + "/>";
}

} // namespace

Q_DECLARE_METATYPE(Offer)

class TestAppcast : public QObject
{
    Q_OBJECT

private slots:
    void compare_data();
    void compare();
    void newest_data();
    void newest();
    void comparable_data();
    void comparable();
    void desktopFeeds_data();
    void desktopFeeds();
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

void TestAppcast::comparable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("version");
    QTest::newRow("valid stays") << " 1.10.0 "
                                 << "1.10.0";
    QTest::newRow("build suffix") << "2.4-fba3a7f"
                                  << "2.4";
    QTest::newRow("pre-release word") << "2.0 beta 3"
                                      << "2.0";
    QTest::newRow("trailing dot part") << "1.x"
                                       << "1";
    QTest::newRow("no leading number") << "v2.4"
                                       << "";
    QTest::newRow("ten digits are no version") << "1234567890-rc"
                                               << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestAppcast::comparable()
{
    QFETCH(QString, text);
    QFETCH(QString, version);
    QCOMPARE(comparableVersion(text), version);
}

// Feeds in the shapes the common desktop appcast tools write, read for a 64-bit PC running
// 1.0.1: what the terminal offers, or nothing (an empty version).
void TestAppcast::desktopFeeds_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("channel"); // the channel the trader chose
    QTest::addColumn<QString>("system");
    QTest::addColumn<Offer>("offer");
    const QString pc = QStringLiteral("linux-x64");

    const QByteArray legacy = desktopFeed(
        "<item><title>Version 1.2 (2 bugs fixed; 3 new features)</title>"
        "<sparkle:releaseNotesLink>\n  https://www.korvane.net/notes/1.2.html\n"
        "</sparkle:releaseNotesLink><pubDate>Wed, 09 Jan 2026 19:20:11 +0000</pubDate>" +
        download("Korvane-1.2.zip", " sparkle:version=\"1.2.0\" "
                                    "sparkle:shortVersionString=\"1.2\" "
                                    "sparkle:dsaSignature=\"MC0CFBfeCa1JyW30nbkBwainOzrN6EQuAh\"") +
        "</item><item><title>Version 1.1</title>" +
        download("Korvane-1.1.zip", " sparkle:version=\"1.1.0\"") + "</item>");
    QTest::newRow("legacy enclosure attributes")
        << legacy << "" << pc
        << Offer{"1.2.0", "1.2", "https://dl.korvane.net/Korvane-1.2.zip",
                 "https://www.korvane.net/notes/1.2.html"};

    const QByteArray modern = desktopFeed(
        "<item><title>Version 2.0</title><link>https://www.korvane.net/</link>"
        "<sparkle:version>2.0.0</sparkle:version>"
        "<sparkle:shortVersionString>2.0</sparkle:shortVersionString>"
        "<sparkle:minimumSystemVersion>10.13</sparkle:minimumSystemVersion>"
        "<description><![CDATA[<h2>New</h2><ul><li>Depth of market</li></ul>]]></description>" +
        download("Korvane-2.0.zip") + "<sparkle:deltas>" +
        download("1.9-2.0.delta", " sparkle:deltaFrom=\"1.9.0\"") +
        download("1.8-2.0.delta", " sparkle:deltaFrom=\"1.8.0\"") +
        "</sparkle:deltas></item><item><sparkle:version>1.9.0</sparkle:version>" +
        download("Korvane-1.9.zip") + "</item>");
    QTest::newRow("version elements, deltas left aside")
        << modern << "" << pc
        << Offer{"2.0.0", "2.0", "https://dl.korvane.net/Korvane-2.0.zip",
                 "https://www.korvane.net/"};

    const QByteArray channels = desktopFeed(
        "<item><sparkle:version>1.3.0</sparkle:version><sparkle:channel>beta</sparkle:channel>" +
        download("beta.zip") +
        "</item><item><sparkle:version>1.4.0</sparkle:version>"
        "<sparkle:channel>nightly</sparkle:channel>" +
        download("nightly.zip") + "</item><item><sparkle:version>1.2.5</sparkle:version>" +
        download("stable.zip") + "</item>");
    const Offer stable{"1.2.5", "1.2.5", "https://dl.korvane.net/stable.zip",
                       "https://dl.korvane.net/stable.zip"};
    QTest::newRow("channel: the default one only") << channels << "" << pc << stable;
    QTest::newRow("channel: the chosen one too")
        << channels << "beta" << pc
        << Offer{"1.3.0", "1.3.0", "https://dl.korvane.net/beta.zip",
                 "https://dl.korvane.net/beta.zip"};
    QTest::newRow("channel: names compare exactly") << channels << "Beta" << pc << stable;

    const QByteArray systems =
        desktopFeed("<item><sparkle:version>3.0.0</sparkle:version>" +
                    download("mac.dmg", " sparkle:os=\"macos\"") +
                    "</item><item><sparkle:version>2.9.0</sparkle:version>" +
                    download("setup.exe", " sparkle:os=\"windows\"") +
                    download("setup64.exe", " sparkle:os=\"windows-x64\"") +
                    "</item><item><sparkle:version>2.8.0</sparkle:version>" +
                    download("any.tar.gz", " sparkle:os=\"linux\"") +
                    download("arm.tar.gz", " sparkle:os=\"linux-arm64\"") +
                    download("pc.tar.gz", " sparkle:os=\"linux-x86_64\"") + "</item>");
    const auto linuxOffer = [](const char *file) {
        const QString url = u"https://dl.korvane.net/" + QLatin1String(file);
        return Offer{"2.8.0", "2.8.0", url, url};
    };
    QTest::newRow("os: this architecture first") << systems << "" << pc << linuxOffer("pc.tar.gz");
    QTest::newRow("os: another architecture") << systems << ""
                                              << "linux-arm64" << linuxOffer("arm.tar.gz");
    QTest::newRow("os: this family, architecture unnamed")
        << systems << ""
        << "linux-riscv64" << linuxOffer("any.tar.gz");
    QTest::newRow("os: the other desktops read the same feed")
        << systems << ""
        << "windows-x64"
        << Offer{"2.9.0", "2.9.0", "https://dl.korvane.net/setup64.exe",
                 "https://dl.korvane.net/setup64.exe"};
    QTest::newRow("os: only other systems offer nothing")
        << desktopFeed("<item><sparkle:version>3.0.0</sparkle:version>" +
                       download("mac.dmg", " sparkle:os=\"macos\"") + "</item>")
        << "" << pc << Offer{};

    QTest::newRow("version with a build suffix")
        << desktopFeed("<item><title>Build</title><sparkle:version>2.4-fba3a7f</sparkle:version>" +
                       download("b.zip") + "</item><item><sparkle:version>2.3.9</sparkle:version>" +
                       download("r.zip") + "</item>")
        << "" << pc
        << Offer{"2.4", "2.4-fba3a7f", "https://dl.korvane.net/b.zip",
                 "https://dl.korvane.net/b.zip"};
    QTest::newRow("version without a number: the short version")
        << desktopFeed("<item><sparkle:version>r812</sparkle:version>"
                       "<sparkle:shortVersionString>2.3.1</sparkle:shortVersionString>" +
                       download("r.zip") + "</item>")
        << "" << pc
        << Offer{"2.3.1", "2.3.1", "https://dl.korvane.net/r.zip", "https://dl.korvane.net/r.zip"};
    QTest::newRow("notice without a download")
        << desktopFeed("<item><title>Please update</title><link>https://www.korvane.net/1.5</link>"
                       "<sparkle:version>1.5.0</sparkle:version>"
                       "<sparkle:informationalUpdate/></item>")
        << "" << pc << Offer{"1.5.0", "1.5.0", "", "https://www.korvane.net/1.5"};
    QTest::newRow("both namespaces in one feed")
        << desktopFeed("<item><sparkle:version>1.6.0</sparkle:version>" + download("a.zip") +
                       "</item>")
               .replace("<channel>",
                        "<channel><item xmlns:korvane=\"https://www.korvane.net/xml-namespaces/"
                        "update\"><korvane:version>1.7.0</korvane:version><enclosure "
                        "url=\"https://dl.korvane.net/b.zip\" korvane:os=\"linux\"/></item>")
        << "" << pc
        << Offer{"1.7.0", "1.7.0", "https://dl.korvane.net/b.zip", "https://dl.korvane.net/b.zip"};
    // The page goes to the browser: plain HTTP to another host never does.
    QTest::newRow("plain http link: the secure notes link instead")
        << desktopFeed("<item><sparkle:version>1.9.0</sparkle:version>"
                       "<link>http://evil.example/1.9</link><sparkle:releaseNotesLink>"
                       "https://www.korvane.net/notes/1.9</sparkle:releaseNotesLink></item>")
        << "" << pc << Offer{"1.9.0", "1.9.0", "", "https://www.korvane.net/notes/1.9"};
    QTest::newRow("plain http everywhere: no page")
        << desktopFeed("<item><sparkle:version>1.9.1</sparkle:version>"
                       "<link>http://www.korvane.net/1.9.1</link><sparkle:releaseNotesLink>"
                       "HTTP://www.korvane.net/notes</sparkle:releaseNotesLink><enclosure "
                       "url=\"http://dl.korvane.net/c.zip\" type=\"application/octet-stream\"/>"
                       "</item>")
        << "" << pc << Offer{"1.9.1", "1.9.1", "", ""};
    QTest::newRow("plain http on this machine")
        << desktopFeed("<item><sparkle:version>1.9.2</sparkle:version>"
                       "<link>http://127.0.0.1:5001/1.9.2</link></item>")
        << "" << pc << Offer{"1.9.2", "1.9.2", "", "http://127.0.0.1:5001/1.9.2"};
    QTest::newRow("localized notes links: the first")
        << desktopFeed("<item><sparkle:version>1.8.0</sparkle:version><sparkle:releaseNotesLink>"
                       "https://www.korvane.net/en</sparkle:releaseNotesLink>"
                       "<sparkle:releaseNotesLink xml:lang=\"de\">https://www.korvane.net/de"
                       "</sparkle:releaseNotesLink></item>")
        << "" << pc << Offer{"1.8.0", "1.8.0", "", "https://www.korvane.net/en"};
}

void TestAppcast::desktopFeeds()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, channel);
    QFETCH(QString, system);
    QFETCH(Offer, offer);
    QString error;
    const Appcast cast = Appcast::parse(xml, &error, system);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const auto release = cast.newestAbove(QStringLiteral("1.0.1"), channel);
    QCOMPARE(release ? release->version : QString(), offer.version);
    if (!release)
        return;
    QCOMPARE(release->displayVersion, offer.display);
    QCOMPARE(release->enclosureUrl.toString(), offer.enclosure);
    QCOMPARE(release->pageUrl.toString(), offer.page);
}

void TestAppcast::refused_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing version")
        << feed(item("") + item("", "<korvane:version>beta</korvane:version>"))
        << "names no release with a version number";
    QTest::newRow("no version in the desktop format either")
        << desktopFeed("<item><title>Nightly</title><sparkle:version>nightly</sparkle:version>" +
                       download("n.zip", " sparkle:shortVersionString=\"latest\"") + "</item>")
        << "names no release with a version number";
    QTest::newRow("malformed") << QByteArray("<rss version=\"2.0\"><channel><item></channel></rss>")
                               << "not well-formed XML";
    QTest::newRow("empty") << QByteArray() << "not well-formed XML";
    QTest::newRow("not rss") << QByteArray("<feed><entry/></feed>") << "not an RSS document";
    QTest::newRow("no channel") << QByteArray("<rss version=\"2.0\"/>") << "has no channel";
    QTest::newRow("document type declaration")
        << feed(item("1.0.2"), "<!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\">]>\n")
        << "document type declaration";
    QTest::newRow("document type declaration, desktop format")
        << desktopFeed("<item><sparkle:version>9.0</sparkle:version></item>")
               .replace("<rss ", "<!DOCTYPE rss SYSTEM \"http://evil.example/rss.dtd\">\n<rss ")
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
