#include "panes/newspane.h"

#include "base/settingsstore.h"
#include "httpfixture.h"
#include "look/traynotifier.h"
#include "net/apiclient.h"
#include "testenv.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

QJsonObject newsEvent(const QString &id, const QString &impact, int minutes)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("eventTime"), QStringLiteral("2026-03-06T13:30:00.000Z")},
                       {QStringLiteral("minutesUntil"), minutes},
                       {QStringLiteral("impact"), impact},
                       {QStringLiteral("currency"), QStringLiteral("USD")},
                       {QStringLiteral("title"), QStringLiteral("Non-Farm Payrolls")}};
}

QByteArray answer(const QJsonArray &events, int notifyMin = -1)
{
    QJsonObject object{{QStringLiteral("events"), events}};
    if (notifyMin >= 0)
        object.insert(QStringLiteral("settings"),
                      QJsonObject{{QStringLiteral("notifyMin"), notifyMin}});
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

class TestNewsPane : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rowsAndColours();
    void notifiesOncePerEvent();
    void notificationWindow_data();
    void notificationWindow();
    void eventsWithoutIdAreToldApart();
    void notificationShowsTheTextsAsSent();
    void refreshUsesTheServerAnswer();
    void failedPollKeepsTheRows();
    void pollsEveryTwoMinutes();

private:
    TestEnv m_env;
    HttpFixture m_server;
    std::unique_ptr<ApiClient> m_api;
    QSystemTrayIcon m_tray;
    std::unique_ptr<NewsPane> m_pane;
    QStringList m_notes;
};

void TestNewsPane::initTestCase()
{
    QVERIFY(m_server.listen());
    SettingsStore::instance().setServerUrl(m_server.baseUrl());
    SettingsStore::instance().setToken(QStringLiteral("test-token"));
}

void TestNewsPane::init()
{
    m_api = std::make_unique<ApiClient>();
    m_pane = std::make_unique<NewsPane>(m_api.get(), &m_tray);
    m_notes.clear();
    TrayNotifier::setObserver(
        [this](const QString &title, const QString &message, QSystemTrayIcon::MessageIcon icon) {
            QCOMPARE(icon, QSystemTrayIcon::Warning);
            m_notes.append(title % u" | " % message);
        });
}

void TestNewsPane::cleanup()
{
    TrayNotifier::setObserver({});
    m_pane.reset();
    m_api.reset();
}

void TestNewsPane::rowsAndColours()
{
    QJsonObject noTime = newsEvent(QStringLiteral("e3"), QStringLiteral("Low"), 125);
    noTime.insert(QStringLiteral("eventTime"), QStringLiteral("tbd"));
    m_pane->showEvents(NewsCalendar::Event::readAll(QJsonArray{
                           newsEvent(QStringLiteral("e1"), QStringLiteral("high"), -1),
                           newsEvent(QStringLiteral("e2"), QStringLiteral("MEDIUM"), 60), noTime}),
                       15);
    QTreeWidget *list = m_pane->list();
    QCOMPARE(list->topLevelItemCount(), 3);
    const QTreeWidgetItem *first = list->topLevelItem(0);
    const QDateTime local =
        QDateTime::fromString(QStringLiteral("2026-03-06T13:30:00.000Z"), Qt::ISODateWithMs)
            .toLocalTime();
    QCOMPARE(first->text(0),
             QLocale(QLocale::English).toString(local, QStringLiteral("ddd HH:mm")));
    QCOMPARE(first->text(1), QStringLiteral("USD"));
    QCOMPARE(first->text(2), QStringLiteral("high"));
    QCOMPARE(first->text(3), QStringLiteral("Non-Farm Payrolls"));
    QCOMPARE(first->text(4), QStringLiteral("now"));
    QCOMPARE(first->foreground(2).color(), QColor(QStringLiteral("#ff4a4a")));
    QCOMPARE(list->topLevelItem(1)->text(4), QStringLiteral("1h 0m"));
    QCOMPARE(list->topLevelItem(1)->foreground(2).color(), QColor(QStringLiteral("#ffa726")));
    QCOMPARE(list->topLevelItem(2)->text(0), QString());
    QCOMPARE(list->topLevelItem(2)->text(4), QStringLiteral("2h 5m"));
    QCOMPARE(list->topLevelItem(2)->foreground(2).color(), QColor(QStringLiteral("#8a8a8a")));
    // A started event never notifies.
    QVERIFY(m_notes.isEmpty());
}

void TestNewsPane::notifiesOncePerEvent()
{
    for (int minutes : {16, 14, 12, 10})
        m_pane->showEvents(NewsCalendar::Event::readAll(QJsonArray{
                               newsEvent(QStringLiteral("nfp"), QStringLiteral("HIGH"), minutes)}),
                           15);
    QCOMPARE(
        m_notes,
        (QStringList{QStringLiteral("Upcoming News — USD | Non-Farm Payrolls in 14 minutes")}));
}

void TestNewsPane::notificationWindow_data()
{
    QTest::addColumn<QString>("impact");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<int>("notifyMin");
    QTest::addColumn<bool>("notifies");
    QTest::newRow("high, inside") << "HIGH" << 15 << 15 << true;
    QTest::newRow("high lower case") << "high" << 3 << 15 << true;
    QTest::newRow("starting now") << "HIGH" << 0 << 15 << true;
    QTest::newRow("outside") << "HIGH" << 16 << 15 << false;
    QTest::newRow("started") << "HIGH" << -2 << 15 << false;
    QTest::newRow("medium") << "MEDIUM" << 5 << 15 << false;
    QTest::newRow("wider window") << "HIGH" << 30 << 45 << true;
}

void TestNewsPane::notificationWindow()
{
    QFETCH(QString, impact);
    QFETCH(int, minutes);
    QFETCH(int, notifyMin);
    QFETCH(bool, notifies);
    m_pane->showEvents(
        NewsCalendar::Event::readAll(QJsonArray{newsEvent(QStringLiteral("x"), impact, minutes)}),
        notifyMin);
    QCOMPARE(m_notes.size(), notifies ? 1 : 0);
}

void TestNewsPane::eventsWithoutIdAreToldApart()
{
    QJsonObject cpi = newsEvent(QString(), QStringLiteral("HIGH"), 5);
    cpi.remove(QStringLiteral("id"));
    QJsonObject rates = cpi;
    rates.insert(QStringLiteral("title"), QStringLiteral("Rate Decision"));
    m_pane->showEvents(NewsCalendar::Event::readAll(QJsonArray{cpi, rates}), 15);
    m_pane->showEvents(NewsCalendar::Event::readAll(QJsonArray{cpi, rates}), 15);
    QCOMPARE(m_notes.size(), 2);
}

// Titles and currencies come from the server: place markers in them stay text.
void TestNewsPane::notificationShowsTheTextsAsSent()
{
    QJsonObject event = newsEvent(QStringLiteral("odd"), QStringLiteral("HIGH"), 5);
    event.insert(QStringLiteral("title"), QStringLiteral("Survey %1 / %2 (100%)"));
    event.insert(QStringLiteral("currency"), QStringLiteral("EUR%1"));
    m_pane->showEvents(NewsCalendar::Event::readAll(QJsonArray{event}), 15);
    QCOMPARE(m_notes, (QStringList{QStringLiteral(
                          "Upcoming News — EUR%1 | Survey %1 / %2 (100%) in 5 minutes")}));
    QCOMPARE(m_pane->list()->topLevelItem(0)->text(3), QStringLiteral("Survey %1 / %2 (100%)"));
}

void TestNewsPane::refreshUsesTheServerAnswer()
{
    HttpFixture::Answer reply;
    reply.body = answer(QJsonArray{newsEvent(QStringLiteral("a"), QStringLiteral("HIGH"), 14),
                                   newsEvent(QStringLiteral("b"), QStringLiteral("HIGH"), 20)});
    m_server.answer("/api/news/upcoming", reply);
    m_pane->refresh();
    QTRY_COMPARE(m_pane->list()->topLevelItemCount(), 2);
    // Without "settings" the window is 15 minutes.
    QCOMPARE(m_notes.size(), 1);
    QCOMPARE(m_server.requests().last().headers.value("authorization"),
             QByteArray("Bearer test-token"));

    reply.body = answer(QJsonArray{newsEvent(QStringLiteral("b"), QStringLiteral("HIGH"), 20)}, 30);
    m_server.answer("/api/news/upcoming", reply);
    m_pane->refresh();
    QTRY_COMPARE(m_pane->list()->topLevelItemCount(), 1);
    QCOMPARE(m_notes.size(), 2);

    // An answer without events empties the list.
    reply.body = "{}";
    m_server.answer("/api/news/upcoming", reply);
    m_pane->refresh();
    QTRY_COMPARE(m_pane->list()->topLevelItemCount(), 0);
}

void TestNewsPane::failedPollKeepsTheRows()
{
    m_pane->showEvents(NewsCalendar::Event::readAll(
                           QJsonArray{newsEvent(QStringLiteral("a"), QStringLiteral("LOW"), 50)}),
                       15);
    const qsizetype before = m_server.requests().size();
    for (const QByteArray &body :
         {QByteArray(R"({"message":"down for maintenance"})"), QByteArray("<html>")}) {
        HttpFixture::Answer failure;
        failure.status = 503;
        failure.body = body;
        m_server.answer("/api/news/upcoming", failure);
        m_pane->refresh();
    }
    QTRY_COMPARE(m_server.requests().size(), before + 2);
    QTest::qWait(50);
    QCOMPARE(m_pane->list()->topLevelItemCount(), 1);
    QCOMPARE(m_pane->list()->topLevelItem(0)->text(4), QStringLiteral("50m"));
}

void TestNewsPane::pollsEveryTwoMinutes()
{
    QCOMPARE(m_pane->pollTimer()->interval(), 120000);
    QVERIFY(m_pane->pollTimer()->isActive());
    // The pane does not ask on its own at construction.
    const qsizetype before = m_server.requests().size();
    NewsPane quiet(m_api.get(), nullptr);
    QTest::qWait(50);
    QCOMPARE(m_server.requests().size(), before);
    // An answer for a pane that is gone is dropped.
    {
        NewsPane gone(m_api.get(), nullptr);
        gone.refresh();
    }
    QTRY_COMPARE(m_server.requests().size(), before + 1);
    QTest::qWait(50);
}

QTEST_MAIN(TestNewsPane)
#include "test_newspane.moc"
