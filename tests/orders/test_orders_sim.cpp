#include "orders/modifydialog.h"
#include "orders/orderdialog.h"

#include "look/sounds.h"
#include "net/apiclient.h"
#include "net/records.h"
#include "net/wsclient.h"
#include "orderfixtures.h"
#include "simprocess.h"
#include "testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The order and modify dialogs against the real simulator: what the server ends up holding
// after each dialog's request.
class TestOrdersSim final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void marketBuyOpensPosition();
    void limitSellBecomesPendingOrder();
    void stopWithoutTriggerSendsNothing();
    void refusalShowsServerMessage();
    void timedOutOrderIsStateUnknown();
    void modifySendsOnlyFilledFields();
    void modifyPendingTrigger();
    void modifyWithNothingIsRefused();

private:
    QJsonArray trades(const char *list);
    QJsonObject placeDirectly(const QJsonObject &body);
    OrderDialog *openOrderDialog(WsClient *feed = nullptr);
    ModifyDialog *openModifyDialog(const QJsonObject &trade);
    template <typename T> T *part(QWidget *dialog, const char *name) const
    {
        T *widget = dialog->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    void click(QWidget *dialog, const char *name) const
    {
        QTest::mouseClick(part<QPushButton>(dialog, name), Qt::LeftButton);
    }
    void type(QWidget *dialog, const char *name, const QString &text) const
    {
        auto *field = part<QLineEdit>(dialog, name);
        field->clear();
        QTest::keyClicks(field, text);
    }

    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<ApiClient> m_api;
    QString m_token;
    QString m_accountId;
    QPointer<OrderDialog> m_orderDialog;
    QPointer<ModifyDialog> m_modifyDialog;
    QList<SoundKind> m_sounds;
};

void TestOrdersSim::initTestCase()
{
    m_sim = std::make_unique<SimProcess>();
    QVERIFY2(m_sim->start(), qPrintable(m_sim->lastError()));
    m_token = m_sim->signInTerminal();
    QVERIFY(!m_token.isEmpty());
    m_accountId = m_sim->accountId(m_token, 1); // the active two-step challenge
    QVERIFY(!m_accountId.isEmpty());
    m_api = std::make_unique<ApiClient>();
    setSoundObserver([this](SoundKind kind) { m_sounds.append(kind); });
}

void TestOrdersSim::init()
{
    QVERIFY(m_sim->control(QStringLiteral("clear_faults")));
    // Steady prices, so that trigger prices and stops stay on their side of the market.
    QVERIFY(m_sim->control(QStringLiteral("pause_prices")));
    QVERIFY(m_sim->control(
        QStringLiteral("set_price"),
        {{QStringLiteral("symbol"), QStringLiteral("EURUSD")}, {QStringLiteral("bid"), 1.1}}));
    m_sounds.clear();
}

void TestOrdersSim::cleanup()
{
    delete m_orderDialog;
    delete m_modifyDialog;
    // Leave the account flat for the next case.
    for (const char *list : {"open", "pending"}) {
        for (const QJsonValue trade : trades(list)) {
            const QString id = trade.toObject().value(QLatin1String("id")).toString();
            m_sim->request(
                "POST",
                (qstrcmp(list, "open") == 0 ? u"/api/trades/close/" : u"/api/trades/cancel/") + id,
                {}, m_token);
        }
    }
}

void TestOrdersSim::cleanupTestCase()
{
    setSoundObserver({});
    m_api.reset();
    m_sim.reset();
}

QJsonArray TestOrdersSim::trades(const char *list)
{
    const SimProcess::Answer answer = m_sim->request(
        "GET", u"/api/trades/" + QLatin1String(list) + u"?accountId=" + m_accountId, {}, m_token);
    return answer.body.array();
}

QJsonObject TestOrdersSim::placeDirectly(const QJsonObject &body)
{
    QJsonObject withAccount = body;
    withAccount.insert(QStringLiteral("accountId"), m_accountId);
    const SimProcess::Answer answer =
        m_sim->request("POST", QStringLiteral("/api/trades/place"), withAccount, m_token);
    return answer.status < 300 ? answer.body.object() : QJsonObject();
}

OrderDialog *TestOrdersSim::openOrderDialog(WsClient *feed)
{
    m_orderDialog =
        new OrderDialog(m_api.get(), feed, sampleSymbols(), m_accountId, QStringLiteral("EURUSD"));
    m_orderDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_orderDialog->open();
    return m_orderDialog;
}

ModifyDialog *TestOrdersSim::openModifyDialog(const QJsonObject &trade)
{
    m_modifyDialog = new ModifyDialog(m_api.get(), TradeRecord::read(trade), 5);
    m_modifyDialog->setAttribute(Qt::WA_DeleteOnClose);
    m_modifyDialog->open();
    return m_modifyDialog;
}

void TestOrdersSim::marketBuyOpensPosition()
{
    // With the live feed handed over, the dialog shows the simulator's quotes by itself.
    QVERIFY(m_sim->control(QStringLiteral("resume_prices")));
    WsClient feed;
    OrderDialog *dialog = openOrderDialog(&feed);
    feed.start();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->lastBid() > 0, 10000);
    QVERIFY(part<QLabel>(dialog, "quote")->text().contains(u" / "));

    QSignalSpy placed(dialog, &OrderDialog::orderPlaced);
    part<QDoubleSpinBox>(dialog, "volume")->setValue(0.05);
    click(dialog, "buy");
    QVERIFY(placed.wait(10000));
    QCOMPARE(m_sounds, QList<SoundKind>{SoundOpen});
    QTRY_VERIFY(m_orderDialog.isNull());

    const QJsonArray open = trades("open");
    QCOMPARE(open.size(), 1);
    const QJsonObject trade = open.first().toObject();
    QCOMPARE(trade.value(QLatin1String("symbol")).toString(), QStringLiteral("EURUSD"));
    QCOMPARE(trade.value(QLatin1String("type")).toString(), QStringLiteral("BUY"));
    QCOMPARE(trade.value(QLatin1String("orderKind")).toString(), QStringLiteral("MARKET"));
    QCOMPARE(jsonNumber(trade.value(QLatin1String("lotSize"))), 0.05);
    QCOMPARE(jsonNumber(trade.value(QLatin1String("stopLoss"))), 0.0);
}

void TestOrdersSim::limitSellBecomesPendingOrder()
{
    OrderDialog *dialog = openOrderDialog();
    QSignalSpy placed(dialog, &OrderDialog::orderPlaced);
    click(dialog, "typeLimit");
    type(dialog, "triggerPrice", QStringLiteral("1.12"));
    type(dialog, "takeProfit", QStringLiteral("1.09"));
    click(dialog, "sell");
    QVERIFY(placed.wait(10000));

    QVERIFY(trades("open").isEmpty());
    const QJsonArray pending = trades("pending");
    QCOMPARE(pending.size(), 1);
    const QJsonObject order = pending.first().toObject();
    QCOMPARE(order.value(QLatin1String("orderKind")).toString(), QStringLiteral("SELL_LIMIT"));
    QCOMPARE(order.value(QLatin1String("status")).toString(), QStringLiteral("PENDING"));
    QCOMPARE(jsonNumber(order.value(QLatin1String("pendingPrice"))), 1.12);
    QCOMPARE(jsonNumber(order.value(QLatin1String("takeProfit"))), 1.09);
}

void TestOrdersSim::stopWithoutTriggerSendsNothing()
{
    OrderDialog *dialog = openOrderDialog();
    click(dialog, "typeStop");
    type(dialog, "triggerPrice", QStringLiteral("0"));
    click(dialog, "buy");
    QCOMPARE(part<QLabel>(dialog, "error")->text(),
             QStringLiteral("Please enter a valid trigger price."));
    QTest::qWait(200);
    QVERIFY(trades("pending").isEmpty());
    QVERIFY(trades("open").isEmpty());
    QVERIFY(m_sounds.isEmpty());
}

void TestOrdersSim::refusalShowsServerMessage()
{
    // A buy stop below the market is the server's to refuse; the dialog has no such check.
    OrderDialog *dialog = openOrderDialog();
    QSignalSpy placed(dialog, &OrderDialog::orderPlaced);
    click(dialog, "typeStop");
    type(dialog, "triggerPrice", QStringLiteral("1.05"));
    click(dialog, "buy");
    QTRY_COMPARE(m_sounds, QList<SoundKind>{SoundError});
    QCOMPARE(part<QLabel>(dialog, "error")->text(),
             QStringLiteral("Buy stop price must be above the ask"));
    QVERIFY(dialog->isVisible());
    QCOMPARE(placed.size(), 0);
    QCOMPARE(part<QLineEdit>(dialog, "triggerPrice")->text(), QStringLiteral("1.05"));

    // An injected refusal with a message of its own shows that message.
    QVERIFY(m_sim->control(
        QStringLiteral("fail_next"),
        {{QStringLiteral("path"), QStringLiteral("/api/trades/place")},
         {QStringLiteral("status"), 503},
         {QStringLiteral("body"),
          QJsonObject{{QStringLiteral("message"), QStringLiteral("Trading halted")}}}}));
    m_sounds.clear();
    click(dialog, "typeMarket");
    click(dialog, "sell");
    QTRY_COMPARE(m_sounds, QList<SoundKind>{SoundError});
    QCOMPARE(part<QLabel>(dialog, "error")->text(), QStringLiteral("Trading halted"));
    QVERIFY(trades("open").isEmpty());
}

void TestOrdersSim::timedOutOrderIsStateUnknown()
{
    // The server answers later than the transfer time-out: the order may have gone through, so
    // the dialog must not report it as a plain failure.
    QVERIFY(m_sim->control(QStringLiteral("delay_next"),
                           {{QStringLiteral("path"), QStringLiteral("/api/trades/place")},
                            {QStringLiteral("ms"), ApiClient::transferTimeoutMs + 1500}}));
    OrderDialog *dialog = openOrderDialog();
    QSignalSpy placed(dialog, &OrderDialog::orderPlaced);
    QSignalSpy unknown(dialog, &OrderDialog::orderStateUnknown);
    click(dialog, "buy");
    QVERIFY(unknown.wait(ApiClient::transferTimeoutMs + 10000));
    QCOMPARE(placed.size(), 0);
    QCOMPARE(part<QLabel>(dialog, "error")->text(),
             QStringLiteral("Order state unknown — check the Trade tab"));
    QCOMPARE(m_sounds, QList<SoundKind>{SoundError});
    QVERIFY(dialog->isVisible());
    QVERIFY(part<QPushButton>(dialog, "buy")->isEnabled());
}

void TestOrdersSim::modifySendsOnlyFilledFields()
{
    const QJsonObject opened =
        placeDirectly({{QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                       {QStringLiteral("type"), QStringLiteral("BUY")},
                       {QStringLiteral("orderKind"), QStringLiteral("MARKET")},
                       {QStringLiteral("lotSize"), 0.1},
                       {QStringLiteral("stopLoss"), 1.05},
                       {QStringLiteral("takeProfit"), 1.2}});
    QVERIFY(!opened.isEmpty());
    const QJsonObject trade = trades("open").first().toObject();

    ModifyDialog *dialog = openModifyDialog(trade);
    QCOMPARE(part<QLineEdit>(dialog, "stopLoss")->text(), QStringLiteral("1.05000"));
    QCOMPARE(part<QLineEdit>(dialog, "takeProfit")->text(), QStringLiteral("1.20000"));
    QSignalSpy modified(dialog, &ModifyDialog::modified);
    type(dialog, "stopLoss", QStringLiteral("1.07"));
    part<QLineEdit>(dialog, "takeProfit")->clear(); // left out, so the server keeps it
    click(dialog, "modify");
    QVERIFY(modified.wait(10000));
    QCOMPARE(m_sounds, QList<SoundKind>{SoundOpen});

    const QJsonObject after = trades("open").first().toObject();
    QCOMPARE(jsonNumber(after.value(QLatin1String("stopLoss"))), 1.07);
    QCOMPARE(jsonNumber(after.value(QLatin1String("takeProfit"))), 1.2);
}

void TestOrdersSim::modifyPendingTrigger()
{
    QVERIFY(!placeDirectly({{QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                            {QStringLiteral("orderKind"), QStringLiteral("BUY_LIMIT")},
                            {QStringLiteral("lotSize"), 0.2},
                            {QStringLiteral("pendingPrice"), 1.08}})
                 .isEmpty());
    const QJsonObject order = trades("pending").first().toObject();
    ModifyDialog *dialog = openModifyDialog(order);
    QCOMPARE(part<QLineEdit>(dialog, "triggerPrice")->text(), QStringLiteral("1.08000"));
    QSignalSpy modified(dialog, &ModifyDialog::modified);
    type(dialog, "triggerPrice", QStringLiteral("1.075"));
    type(dialog, "stopLoss", QStringLiteral("1.06"));
    click(dialog, "modify");
    QVERIFY(modified.wait(10000));

    const QJsonObject after = trades("pending").first().toObject();
    QCOMPARE(jsonNumber(after.value(QLatin1String("pendingPrice"))), 1.075);
    QCOMPARE(jsonNumber(after.value(QLatin1String("stopLoss"))), 1.06);
}

void TestOrdersSim::modifyWithNothingIsRefused()
{
    QVERIFY(!placeDirectly({{QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                            {QStringLiteral("type"), QStringLiteral("SELL")},
                            {QStringLiteral("orderKind"), QStringLiteral("MARKET")},
                            {QStringLiteral("lotSize"), 0.01}})
                 .isEmpty());
    // No stops: both fields start empty and the body goes out empty; the server refuses it.
    ModifyDialog *dialog = openModifyDialog(trades("open").first().toObject());
    QSignalSpy modified(dialog, &ModifyDialog::modified);
    click(dialog, "modify");
    QTRY_COMPARE(m_sounds, QList<SoundKind>{SoundError});
    QCOMPARE(part<QLabel>(dialog, "error")->text(), QStringLiteral("Nothing to modify"));
    QVERIFY(dialog->isVisible());
    QCOMPARE(modified.size(), 0);
}

int main(int argc, char **argv)
{
    TestEnv env;
    QApplication app(argc, argv);
    TestOrdersSim test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_orders_sim.moc"
