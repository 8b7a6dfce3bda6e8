#include "panes/alertspane.h"

#include "base/settingsstore.h"
#include "look/sounds.h"
#include "look/traynotifier.h"
#include "testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

struct Note
{
    QString title;
    QString message;
    QSystemTrayIcon::MessageIcon icon;
};

QJsonObject prices(const QString &symbol, const QJsonValue &bid)
{
    QJsonObject quote{{QStringLiteral("ask"), 999999}};
    if (!bid.isUndefined())
        quote.insert(QStringLiteral("bid"), bid);
    return QJsonObject{{symbol, quote}};
}

QString storedText()
{
    return SettingsStore::instance().settings().value(QStringLiteral("alerts")).toString();
}

} // namespace

class TestAlertsPane : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void triggering_data();
    void triggering();
    void firedAlertIsNeverCheckedAgain();
    void twoAlertsFireFromOneMessage();
    void alertsFireInListOrder();
    void storedAfterAdding();
    void loadedAtConstruction();
    void newAlertDialog();
    void deleteNeedsASelection();
    void unreadableStorageIsKeptAndReported_data();
    void unreadableStorageIsKeptAndReported();

private:
    std::unique_ptr<AlertsPane> makePane();

    TestEnv m_env;
    QSystemTrayIcon m_tray;
    QList<Note> m_notes;
    QList<SoundKind> m_sounds;
};

void TestAlertsPane::init()
{
    SettingsStore::instance().settings().clear();
    m_notes.clear();
    m_sounds.clear();
    TrayNotifier::setObserver(
        [this](const QString &title, const QString &message, QSystemTrayIcon::MessageIcon icon) {
            m_notes.append({title, message, icon});
        });
    setSoundObserver([this](SoundKind kind) { m_sounds.append(kind); });
}

void TestAlertsPane::cleanup()
{
    TrayNotifier::setObserver({});
    setSoundObserver({});
}

std::unique_ptr<AlertsPane> TestAlertsPane::makePane()
{
    return std::make_unique<AlertsPane>(&m_tray);
}

void TestAlertsPane::triggering_data()
{
    QTest::addColumn<bool>("above");
    QTest::addColumn<QJsonValue>("bid");
    QTest::addColumn<bool>("fires");
    QTest::newRow("above, exactly at the price") << true << QJsonValue(1.1) << true;
    QTest::newRow("above, just below") << true << QJsonValue(1.09999) << false;
    QTest::newRow("above, bid as text") << true << QJsonValue(QStringLiteral("1.2")) << true;
    QTest::newRow("below, exactly at the price") << false << QJsonValue(1.1) << true;
    QTest::newRow("below, bid 0") << false << QJsonValue(0) << false;
    QTest::newRow("below, no bid") << false << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("below, bid not a number") << false << QJsonValue(QStringLiteral("x")) << false;
}

void TestAlertsPane::triggering()
{
    QFETCH(bool, above);
    QFETCH(QJsonValue, bid);
    QFETCH(bool, fires);
    auto pane = makePane();
    QVERIFY(pane->appendAlert(QStringLiteral("EURUSD"), above, 1.1));
    pane->onQuotes(readQuotes(prices(QStringLiteral("GBPUSD"), 1.1)));
    pane->onQuotes(readQuotes(prices(QStringLiteral("EURUSD"), bid)));
    QCOMPARE(pane->alerts().first().triggered, fires);
    QCOMPARE(m_sounds.size(), fires ? 1 : 0);
    QCOMPARE(m_notes.size(), fires ? 1 : 0);
    QCOMPARE(pane->list()->topLevelItem(0)->text(3),
             fires ? QStringLiteral("Triggered") : QStringLiteral("Active"));
    QCOMPARE(pane->list()->topLevelItem(0)->foreground(3).color(),
             QColor(fires ? QStringLiteral("#8a8a8a") : QStringLiteral("#26d367")));
    if (fires) {
        QCOMPARE(m_sounds.first(), SoundFill);
        QCOMPARE(m_notes.first().title, QStringLiteral("Price Alert — EURUSD"));
        QCOMPARE(m_notes.first().message,
                 QString(u"EURUSD " % (above ? QStringLiteral("≥") : QStringLiteral("≤")) %
                         u" 1.10000 (now " %
                         QString::number(
                             bid.isString() ? bid.toString().toDouble() : bid.toDouble(), 'f', 5) %
                         u")"));
        QCOMPARE(m_notes.first().icon, QSystemTrayIcon::Information);
        QVERIFY(storedText().contains(u"\"triggered\":true"));
    }
}

void TestAlertsPane::firedAlertIsNeverCheckedAgain()
{
    auto pane = makePane();
    pane->appendAlert(QStringLiteral("EURUSD"), true, 1.1);
    pane->onQuotes(readQuotes(prices(QStringLiteral("EURUSD"), 1.2)));
    pane->onQuotes(readQuotes(prices(QStringLiteral("EURUSD"), 1.0)));
    pane->onQuotes(readQuotes(prices(QStringLiteral("EURUSD"), 1.3)));
    QCOMPARE(m_notes.size(), 1);
    QCOMPARE(m_sounds.size(), 1);
}

void TestAlertsPane::twoAlertsFireFromOneMessage()
{
    auto pane = makePane();
    pane->appendAlert(QStringLiteral("XAUUSD"), true, 1900);
    pane->appendAlert(QStringLiteral("XAUUSD"), false, 2500);
    pane->appendAlert(QStringLiteral("XAUUSD"), true, 3000);
    pane->onQuotes(readQuotes(prices(QStringLiteral("XAUUSD"), 2000)));
    QCOMPARE(m_notes.size(), 2);
    QCOMPARE(m_sounds.size(), 2);
    const QJsonArray stored = QJsonDocument::fromJson(storedText().toUtf8()).array();
    QCOMPARE(stored.size(), 3);
    QCOMPARE(stored.at(0).toObject().value(QStringLiteral("triggered")).toBool(), true);
    QCOMPARE(stored.at(1).toObject().value(QStringLiteral("triggered")).toBool(), true);
    QCOMPARE(stored.at(2).toObject().value(QStringLiteral("triggered")).toBool(), false);
}

void TestAlertsPane::alertsFireInListOrder()
{
    auto pane = makePane();
    pane->appendAlert(QStringLiteral("USDJPY"), true, 100);
    pane->appendAlert(QStringLiteral("AUDUSD"), false, 1);
    pane->appendAlert(QStringLiteral("USDJPY"), false, 200);
    const QJsonObject both{{QStringLiteral("AUDUSD"), QJsonObject{{QStringLiteral("bid"), 0.65}}},
                           {QStringLiteral("USDJPY"), QJsonObject{{QStringLiteral("bid"), 150}}}};
    pane->onQuotes(readQuotes(both));
    QStringList titles;
    for (const Note &note : std::as_const(m_notes))
        titles.append(note.title + u' ' + note.message);
    QCOMPARE(
        titles,
        (QStringList{QStringLiteral("Price Alert — USDJPY USDJPY ≥ 100.00000 (now 150.00000)"),
                     QStringLiteral("Price Alert — AUDUSD AUDUSD ≤ 1.00000 (now 0.65000)"),
                     QStringLiteral("Price Alert — USDJPY USDJPY ≤ 200.00000 (now 150.00000)")}));
    // Deleting a fired alert keeps the others checked at their new positions.
    pane->appendAlert(QStringLiteral("EURUSD"), true, 1.2);
    pane->removeAlert(0);
    pane->onQuotes(readQuotes(
        QJsonObject{{QStringLiteral("EURUSD"), QJsonObject{{QStringLiteral("bid"), 1.3}}}}));
    QCOMPARE(m_notes.size(), 4);
    QVERIFY(pane->alerts().last().triggered);
}

void TestAlertsPane::storedAfterAdding()
{
    auto pane = makePane();
    QVERIFY(!pane->appendAlert(QString(), true, 1.0));
    QVERIFY(!pane->appendAlert(QStringLiteral("EURUSD"), true, 0.0));
    QVERIFY(!SettingsStore::instance().settings().contains(QStringLiteral("alerts")));
    QVERIFY(pane->appendAlert(QStringLiteral("EURUSD"), true, 1.25));
    const QJsonDocument document = QJsonDocument::fromJson(storedText().toUtf8());
    QVERIFY(document.isArray());
    QCOMPARE(document.array().size(), 1);
    QCOMPARE(document.array().at(0).toObject(),
             (QJsonObject{{QStringLiteral("above"), true},
                          {QStringLiteral("price"), 1.25},
                          {QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                          {QStringLiteral("triggered"), false}}));
    const QTreeWidgetItem *row = pane->list()->topLevelItem(0);
    QCOMPARE(row->text(1), QStringLiteral("Bid ≥"));
    QCOMPARE(row->text(2), QStringLiteral("1.25000"));
}

void TestAlertsPane::loadedAtConstruction()
{
    SettingsStore::instance().settings().setValue(
        QStringLiteral("alerts"),
        QStringLiteral("[{\"symbol\":\"EURUSD\",\"above\":false,\"price\":1.05,\"triggered\":true},"
                       "{\"symbol\":\"US500\",\"price\":5000}]"));
    auto pane = makePane();
    QCOMPARE(pane->alerts().size(), 2);
    QCOMPARE(pane->alerts().at(0), (PriceAlert{QStringLiteral("EURUSD"), false, 1.05, true}));
    QCOMPARE(pane->alerts().at(1), (PriceAlert{QStringLiteral("US500"), false, 5000, false}));
    QCOMPARE(pane->list()->topLevelItem(1)->text(1), QStringLiteral("Bid ≤"));
    QVERIFY(pane->storageNotice()->isHidden());
}

void TestAlertsPane::newAlertDialog()
{
    auto pane = makePane();
    pane->setSymbolNames({QStringLiteral("EURUSD"), QStringLiteral("GBPUSD")});
    // Fill and accept the modal dialog once it is up; a second run is cancelled.
    bool accept = true;
    const auto drive = [&accept, &pane] {
        auto *dialog = pane->findChild<QDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("New Alert"));
        const auto combos = dialog->findChildren<QComboBox *>();
        QCOMPARE(combos.size(), 2);
        combos.at(0)->setCurrentIndex(1);
        QCOMPARE(combos.at(1)->currentText(), QStringLiteral("Bid ≥"));
        combos.at(1)->setCurrentIndex(1);
        auto *price = dialog->findChild<QDoubleSpinBox *>();
        QCOMPARE(price->decimals(), 5);
        price->setValue(1.23456);
        auto *box = dialog->findChild<QDialogButtonBox *>();
        box->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    };
    QTimer::singleShot(0, pane.get(), drive);
    pane->addButton()->click();
    QCOMPARE(pane->alerts().size(), 1);
    QCOMPARE(pane->alerts().first(), (PriceAlert{QStringLiteral("GBPUSD"), false, 1.23456, false}));

    accept = false;
    QTimer::singleShot(0, pane.get(), drive);
    pane->addButton()->click();
    QCOMPARE(pane->alerts().size(), 1);
}

void TestAlertsPane::deleteNeedsASelection()
{
    auto pane = makePane();
    pane->appendAlert(QStringLiteral("A"), true, 1);
    pane->appendAlert(QStringLiteral("B"), true, 2);
    pane->deleteButton()->click();
    QCOMPARE(pane->alerts().size(), 2);
    pane->list()->setCurrentItem(pane->list()->topLevelItem(0));
    pane->deleteButton()->click();
    QCOMPARE(pane->alerts().size(), 1);
    QCOMPARE(pane->alerts().first().symbol, QStringLiteral("B"));
    QCOMPARE(QJsonDocument::fromJson(storedText().toUtf8()).array().size(), 1);
}

void TestAlertsPane::unreadableStorageIsKeptAndReported_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("readable");
    QTest::newRow("truncated json") << QStringLiteral("[{\"symbol\":\"EURUSD\",\"pri") << 0;
    QTest::newRow("object instead of array") << QStringLiteral("{\"symbol\":\"EURUSD\"}") << 0;
    QTest::newRow("stray element")
        << QStringLiteral("[{\"symbol\":\"EURUSD\",\"price\":1.1},\"junk\"]") << 1;
}

void TestAlertsPane::unreadableStorageIsKeptAndReported()
{
    QFETCH(QString, text);
    QFETCH(int, readable);
    QSettings &settings = SettingsStore::instance().settings();
    settings.setValue(QStringLiteral("alerts"), text);
    auto pane = makePane();
    QCOMPARE(pane->alerts().size(), readable);
    QVERIFY(!pane->storageNotice()->isHidden());
    QVERIFY(pane->storageNotice()->text().contains(u"could not be read"));
    // Prices alone never rewrite it.
    pane->onQuotes(readQuotes(prices(QStringLiteral("GBPUSD"), 1.0)));
    QCOMPARE(storedText(), text);

    // A change by the user replaces it, keeping the old text aside.
    QVERIFY(pane->appendAlert(QStringLiteral("GBPUSD"), true, 1.3));
    QCOMPARE(settings.value(QStringLiteral("alertsUnreadable")).toString(), text);
    QCOMPARE(QJsonDocument::fromJson(storedText().toUtf8()).array().size(), readable + 1);
    QVERIFY(pane->storageNotice()->text().contains(u"alertsUnreadable"));
}

QTEST_MAIN(TestAlertsPane)
#include "test_alertspane.moc"
