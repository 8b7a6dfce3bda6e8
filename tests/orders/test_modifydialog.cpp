#include "orders/modifydialog.h"

#include "base/settingsstore.h"
#include "httpfixturetest.h"
#include "look/sounds.h"
#include "net/apiclient.h"
#include "orderfixtures.h"
#include "testenv.h"

#include <QApplication>
#include <QFormLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

const QJsonObject openPosition = json(
    R"({"id":"trade-0001-abcdef","symbol":"EURUSD","type":"BUY","orderKind":"MARKET","status":"OPEN",
        "lotSize":0.1,"entryPrice":1.1,"stopLoss":1.1,"takeProfit":0})");
const QJsonObject pendingOrder = json(
    R"({"id":"trade-0002","symbol":"XAUUSD","type":"SELL","orderKind":"SELL_LIMIT","status":"PENDING",
        "lotSize":"2","pendingPrice":"2350.5","stopLoss":2360,"takeProfit":2300})");

} // namespace

class TestModifyDialog final : public HttpFixtureTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openPositionLayout();
    void pendingOrderLayout();
    void header_data();
    void header();
    void sentBodies_data();
    void sentBodies();
    void refusalKeepsDialogOpen();
    void keysOnly();
    void droppedConnectionIsStateUnknown();
    void rendersAtMinimumWidth();

private:
    ModifyDialog *openDialog(const QJsonObject &trade, int digits);
    template <typename T> T *part(const char *name) const
    {
        T *widget = m_dialog->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QLineEdit *field(const char *name) const { return part<QLineEdit>(name); }
    void click(const char *name) const
    {
        QTest::mouseClick(part<QPushButton>(name), Qt::LeftButton);
    }

    QPointer<ModifyDialog> m_dialog;
    QList<SoundKind> m_sounds;
};

void TestModifyDialog::initTestCase()
{
    setSoundObserver([this](SoundKind kind) { m_sounds.append(kind); });
}

void TestModifyDialog::init()
{
    startServer();
    m_sounds.clear();
}

void TestModifyDialog::cleanup()
{
    delete m_dialog;
    stopServer();
}

ModifyDialog *TestModifyDialog::openDialog(const QJsonObject &trade, int digits)
{
    m_dialog = new ModifyDialog(m_api.get(), TradeRecord::read(trade), digits);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->open();
    return m_dialog;
}

void TestModifyDialog::openPositionLayout()
{
    ModifyDialog *dialog = openDialog(openPosition, 5);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Modify Order"));
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->minimumWidth(), 340);
    QVERIFY(!dialog->findChild<QLineEdit *>(QStringLiteral("triggerPrice")));
    QCOMPARE(field("stopLoss")->text(), QStringLiteral("1.10000"));
    QCOMPARE(field("takeProfit")->text(), QString());
    QCOMPARE(field("takeProfit")->placeholderText(), QStringLiteral("none"));
    QVERIFY(part<QPushButton>("modify")->isDefault());
    QVERIFY(!part<QPushButton>("cancel")->autoDefault());
    QVERIFY(!part<QLabel>("error")->isVisible());

    // The validator keeps letters and a second decimal point out.
    field("takeProfit")->clear();
    QTest::keyClicks(field("takeProfit"), QStringLiteral("1.2x.5"));
    QCOMPARE(field("takeProfit")->text(), QStringLiteral("1.25"));

    QSignalSpy rejected(dialog, &QDialog::rejected);
    click("cancel");
    QCOMPARE(rejected.size(), 1);
    QTRY_VERIFY(m_dialog.isNull());
    QVERIFY(m_server->requests().isEmpty());
}

void TestModifyDialog::pendingOrderLayout()
{
    openDialog(pendingOrder, 2);
    auto *form = m_dialog->findChild<QFormLayout *>();
    QVERIFY(form);
    QCOMPARE(form->rowCount(), 3);
    QCOMPARE(form->itemAt(0, QFormLayout::FieldRole)->widget(), field("triggerPrice"));
    QCOMPARE(qobject_cast<QLabel *>(form->itemAt(0, QFormLayout::LabelRole)->widget())->text(),
             QStringLiteral("Price:"));
    QCOMPARE(field("triggerPrice")->text(), QStringLiteral("2350.50"));
    QCOMPARE(field("stopLoss")->text(), QStringLiteral("2360.00"));
    QCOMPARE(field("takeProfit")->text(), QStringLiteral("2300.00"));
}

void TestModifyDialog::header_data()
{
    QTest::addColumn<QJsonObject>("trade");
    QTest::addColumn<QString>("text");
    QTest::newRow("buy position") << openPosition << "EURUSD buy 0.10";
    QTest::newRow("lots as string") << pendingOrder << "XAUUSD sell 2.00";
    QTest::newRow("no lots") << json(R"({"symbol":"US500","type":"SELL"})") << "US500 sell ";
    QTest::newRow("markup in the symbol")
        << json(R"({"symbol":"<i>X</i>","type":"BUY","lotSize":1})") << "<i>X</i> buy 1.00";
}

void TestModifyDialog::header()
{
    QFETCH(QJsonObject, trade);
    QFETCH(QString, text);
    openDialog(trade, 2);
    QCOMPARE(part<QLabel>("header")->text(), text);
    QCOMPARE(part<QLabel>("header")->textFormat(), Qt::PlainText);
}

void TestModifyDialog::sentBodies_data()
{
    QTest::addColumn<QJsonObject>("trade");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("stopLoss");
    QTest::addColumn<QString>("takeProfit");
    QTest::addColumn<QByteArray>("expected");

    // A null text keeps the prefilled field as it is.
    QTest::newRow("untouched position")
        << openPosition << QString() << QString() << QString() << QByteArray(R"({"stopLoss":1.1})");
    QTest::newRow("typed zero is sent") << openPosition << QString() << QString() << "0"
                                        << QByteArray(R"({"stopLoss":1.1,"takeProfit":0})");
    QTest::newRow("cleared stop loss is left out") << openPosition << QString() << ""
                                                   << "1.2" << QByteArray(R"({"takeProfit":1.2})");
    QTest::newRow("all empty sends an empty object") << openPosition << QString() << ""
                                                     << "" << QByteArray("{}");
    // The comma is refused as it is typed: without that "2,345.5" would read as 0 and clear the
    // stop.
    QTest::newRow("group separator refused")
        << pendingOrder << QString() << "2,345.5" << QString()
        << QByteArray(R"({"pendingPrice":2350.5,"stopLoss":2345.5,"takeProfit":2300})");
    QTest::newRow("pending trigger moved")
        << pendingOrder << "2355.25" << QString() << ""
        << QByteArray(R"({"pendingPrice":2355.25,"stopLoss":2360})");
}

void TestModifyDialog::sentBodies()
{
    QFETCH(QJsonObject, trade);
    QFETCH(QString, price);
    QFETCH(QString, stopLoss);
    QFETCH(QString, takeProfit);
    QFETCH(QByteArray, expected);

    const QByteArray path =
        "/api/trades/modify/" + trade.value(QLatin1String("id")).toString().toUtf8();
    HttpFixture::Answer ok;
    ok.body = R"({"message":"Trade modified"})";
    m_server->answer(path, ok);
    openDialog(trade, 5);
    QSignalSpy modified(m_dialog.data(), &ModifyDialog::modified);
    const auto fill = [this](const char *name, const QString &text) {
        if (text.isNull())
            return;
        field(name)->clear();
        QTest::keyClicks(field(name), text);
    };
    if (!price.isNull())
        fill("triggerPrice", price);
    fill("stopLoss", stopLoss);
    fill("takeProfit", takeProfit);
    click("modify");
    QVERIFY(!part<QPushButton>("modify")->isEnabled());

    QVERIFY(modified.wait(5000));
    QCOMPARE(m_sounds, QList<SoundKind>{SoundOpen});
    QTRY_VERIFY(m_dialog.isNull());
    QCOMPARE(m_server->requests().size(), 1);
    const HttpFixture::Request &request = m_server->requests().first();
    QCOMPARE(request.method, QByteArray("PUT"));
    QCOMPARE(request.target, path);
    const QString difference = bodyDifference(QJsonDocument::fromJson(request.body).object(),
                                              QJsonDocument::fromJson(expected).object());
    QVERIFY2(difference.isEmpty(),
             qPrintable(difference + u" in " + QString::fromUtf8(request.body)));
}

void TestModifyDialog::refusalKeepsDialogOpen()
{
    HttpFixture::Answer refused;
    refused.status = 400;
    refused.body = R"({"message":"Stop loss too close to the price"})";
    m_server->answer("/api/trades/modify/trade-0001-abcdef", refused);
    openDialog(openPosition, 5);
    QSignalSpy modified(m_dialog.data(), &ModifyDialog::modified);
    click("modify");
    QTRY_COMPARE(m_sounds, QList<SoundKind>{SoundError});
    QCOMPARE(part<QLabel>("error")->text(), QStringLiteral("Stop loss too close to the price"));
    QCOMPARE(part<QLabel>("error")->textFormat(), Qt::PlainText);
    QVERIFY(part<QLabel>("error")->isVisible());
    QVERIFY(part<QPushButton>("modify")->isEnabled());
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(modified.size(), 0);
    QCOMPARE(field("stopLoss")->text(), QStringLiteral("1.10000"));
}

void TestModifyDialog::droppedConnectionIsStateUnknown()
{
    DroppingServer dropping;
    QVERIFY(dropping.listen());
    SettingsStore::instance().setServerUrl(dropping.baseUrl());
    openDialog(openPosition, 5);
    QSignalSpy modified(m_dialog.data(), &ModifyDialog::modified);
    QSignalSpy unknown(m_dialog.data(), &ModifyDialog::orderStateUnknown);
    click("modify");
    QVERIFY(unknown.wait(10000));
    QCOMPARE(modified.size(), 0);
    QCOMPARE(part<QLabel>("error")->text(),
             QStringLiteral("Order state unknown — check the Trade tab"));
    QCOMPARE(m_sounds, QList<SoundKind>{SoundError});
    QVERIFY(m_dialog->isVisible());
}

void TestModifyDialog::rendersAtMinimumWidth()
{
    openDialog(pendingOrder, 2);
    m_dialog->adjustSize();
    const QImage image = m_dialog->grab().toImage();
    QVERIFY(image.width() >= 340);
    if (const QString dir = qEnvironmentVariable("KORVANE_GRAB_DIR"); !dir.isEmpty())
        image.save(dir + u"/modifydialog.png");
}

// Without a mouse: the first field has the focus, Tab walks the fields, Enter modifies and
// Escape cancels.
void TestModifyDialog::keysOnly()
{
    HttpFixture::Answer ok;
    ok.body = R"({"message":"Trade modified"})";
    m_server->answer("/api/trades/modify/trade-0001-abcdef", ok);
    openDialog(openPosition, 5);
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.data()));
    QSignalSpy modified(m_dialog.data(), &ModifyDialog::modified);
    QCOMPARE(QApplication::focusWidget(), field("stopLoss"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1.09"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), field("takeProfit"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1.3"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(modified.wait(5000));
    QTRY_VERIFY(m_dialog.isNull());
    QCOMPARE(
        QJsonDocument::fromJson(m_server->requests().last().body).object(),
        QJsonObject({{QStringLiteral("stopLoss"), 1.09}, {QStringLiteral("takeProfit"), 1.3}}));

    openDialog(pendingOrder, 2);
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.data()));
    QCOMPARE(QApplication::focusWidget(), field("triggerPrice"));
    QSignalSpy rejected(m_dialog.data(), &QDialog::rejected);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(rejected.size(), 1);
    QTRY_VERIFY(m_dialog.isNull());
}

int main(int argc, char **argv)
{
    TestEnv env;
    QApplication app(argc, argv);
    TestModifyDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_modifydialog.moc"
