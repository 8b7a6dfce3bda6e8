#include "orders/orderdialog.h"

#include "answerquestion.h"
#include "httpfixturetest.h"
#include "look/sounds.h"
#include "net/apiclient.h"
#include "orderfixtures.h"
#include "testenv.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The order fixtures plus a cross whose yen no symbol of the list converts.
QList<SymbolRecord> symbols()
{
    QList<SymbolRecord> list = sampleSymbols();
    list.append(SymbolRecord::read(json(R"({"name":"EURJPY","description":"Euro vs Yen","digits":3,
                         "contractSize":100000})")));
    return list;
}

const char marketPrices[] = R"({"EURUSD":{"bid":1.08500,"ask":1.08510},
    "XAUUSD":{"bid":2030.00,"ask":2030.30},"EURJPY":{"bid":162.300,"ask":162.320}})";

// The seeded challenge after a bad morning: 600 of its 2 500 daily loss left.
RuleHeadroom headroom()
{
    RuleHeadroom::Rules rules;
    rules.dailyLossLimit = 2500;
    rules.maxLoss = 5000;
    rules.profitTarget = 4000;
    rules.dayStartBalance = 50000;
    rules.initialBalance = 50000;
    return RuleHeadroom::compute(rules, 48100);
}

} // namespace

class TestOrderDialogRisk final : public HttpFixtureTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readouts_data();
    void readouts();
    void readoutsFollowPricesAndVolume();
    void riskFillsTheVolume_data();
    void riskFillsTheVolume();
    void rulesAccountWarnsWithoutStop();
    void stopBeyondDailyLossAsksFirst_data();
    void stopBeyondDailyLossAsksFirst();

private:
    OrderDialog *openDialog(const QString &symbol = QStringLiteral("EURUSD"));
    void giveContext(double balance, const std::optional<RuleHeadroom> &rules = std::nullopt);
    template <typename T> T *part(const char *name) const
    {
        T *widget = m_dialog->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    void type(const char *name, const QString &text) const
    {
        auto *field = part<QLineEdit>(name);
        field->clear();
        QTest::keyClicks(field, text);
    }
    // The readout's text, empty when its row is hidden.
    QString readout(const char *name) const
    {
        auto *label = part<QLabel>(name);
        return label->isVisible() ? label->text() : QString();
    }

    QPointer<OrderDialog> m_dialog;
};

void TestOrderDialogRisk::initTestCase()
{
    setSoundObserver([](SoundKind) {});
}

void TestOrderDialogRisk::init()
{
    startServer();
}

void TestOrderDialogRisk::cleanup()
{
    delete m_dialog;
    stopServer();
}

OrderDialog *TestOrderDialogRisk::openDialog(const QString &symbol)
{
    m_dialog = new OrderDialog(m_api.get(), nullptr, symbols(), QStringLiteral("acc-1"), symbol);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->open();
    return m_dialog;
}

void TestOrderDialogRisk::giveContext(double balance, const std::optional<RuleHeadroom> &rules)
{
    RiskCalculator risk;
    risk.setSymbols(symbols());
    risk.updateQuotes(readQuotes(json(marketPrices)));
    m_dialog->setRiskContext(risk, balance, rules);
}

void TestOrderDialogRisk::readouts_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("typeButton");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<double>("volume");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("target");
    QTest::addColumn<double>("balance");
    QTest::addColumn<QString>("stopText");
    QTest::addColumn<QString>("targetText");

    // EURUSD bid 1.08500 ask 1.08510, 100 000 units a lot.
    QTest::newRow("market buy: from the ask, share of the balance")
        << "EURUSD"
        << "typeMarket"
        << "" << 1.0 << "1.08310"
        << "1.08910" << 10000.0 << "Buy: loss at stop 200.00 USD (2.00 % of balance)"
        << "Buy: gain at target 400.00 USD";
    QTest::newRow("market sell: from the bid")
        << "EURUSD"
        << "typeMarket"
        << "" << 0.5 << "1.08700"
        << "1.08300" << 10000.0 << "Sell: loss at stop 100.00 USD (1.00 % of balance)"
        << "Sell: gain at target 100.00 USD";
    QTest::newRow("pending buy: from the trigger")
        << "EURUSD"
        << "typeLimit"
        << "1.08000" << 0.1 << "1.07900"
        << "1.08500" << 10000.0 << "Buy: loss at stop 10.00 USD (0.10 % of balance)"
        << "Buy: gain at target 50.00 USD";
    QTest::newRow("pending without a trigger yet")
        << "EURUSD"
        << "typeStop"
        << "" << 0.1 << "1.07900"
        << "" << 10000.0 << "Loss at stop: enter the trigger price"
        << "";
    QTest::newRow("2 digits, contract 100, no balance known")
        << "XAUUSD"
        << "typeMarket"
        << "" << 0.1 << "2020.30"
        << "" << 0.0 << "Buy: loss at stop 100.00 USD"
        << "";
    QTest::newRow("stop inside the spread")
        << "EURUSD"
        << "typeMarket"
        << "" << 1.0 << "1.08505"
        << "" << 10000.0 << "Loss at stop: the stop lies between bid and ask"
        << "";
    QTest::newRow("no conversion: no figure")
        << "EURJPY"
        << "typeMarket"
        << "" << 1.0 << "161.000"
        << "163.000" << 10000.0 << "Loss at stop: no conversion from JPY to USD available"
        << "Gain at target: no conversion from JPY to USD available";
    QTest::newRow("no price for the symbol") << "BTCUSD"
                                             << "typeMarket"
                                             << "" << 1.0 << "40000"
                                             << "" << 10000.0 << "Loss at stop: waiting for prices"
                                             << "";
    QTest::newRow("no stops, no rules: nothing shown") << "EURUSD"
                                                       << "typeMarket"
                                                       << "" << 1.0 << "0.00"
                                                       << "0.00" << 10000.0 << ""
                                                       << "";
}

void TestOrderDialogRisk::readouts()
{
    QFETCH(QString, symbol);
    QFETCH(QString, typeButton);
    QFETCH(QString, trigger);
    QFETCH(double, volume);
    QFETCH(QString, stop);
    QFETCH(QString, target);
    QFETCH(double, balance);
    QFETCH(QString, stopText);
    QFETCH(QString, targetText);

    openDialog(symbol);
    giveContext(balance);
    QTest::mouseClick(part<QPushButton>(qPrintable(typeButton)), Qt::LeftButton);
    part<QDoubleSpinBox>("volume")->setValue(volume);
    type("triggerPrice", trigger);
    type("stopLoss", stop);
    type("takeProfit", target);
    QCOMPARE(readout("stopLossRisk"), stopText);
    QCOMPARE(readout("takeProfitGain"), targetText);
}

void TestOrderDialogRisk::readoutsFollowPricesAndVolume()
{
    // Without a context the dialog still shows money, from the prices that reach it.
    openDialog();
    type("stopLoss", "1.08310");
    QCOMPARE(readout("stopLossRisk"), QStringLiteral("Loss at stop: waiting for prices"));
    m_dialog->onPrices(readQuotes(json(R"({"EURUSD":{"bid":1.08500,"ask":1.08510}})")));
    QCOMPARE(readout("stopLossRisk"), QStringLiteral("Buy: loss at stop 2.00 USD"));
    m_dialog->onPrices(readQuotes(json(R"({"EURUSD":{"bid":1.08600,"ask":1.08610}})")));
    QCOMPARE(readout("stopLossRisk"), QStringLiteral("Buy: loss at stop 3.00 USD"));
    part<QDoubleSpinBox>("volume")->setValue(0.1);
    QCOMPARE(readout("stopLossRisk"), QStringLiteral("Buy: loss at stop 30.00 USD"));
    // The risk entry needs the balance.
    QVERIFY(!part<QDoubleSpinBox>("riskPercent")->isEnabled());
    type("stopLoss", "0.00");
    QCOMPARE(readout("stopLossRisk"), QString());
}

void TestOrderDialogRisk::riskFillsTheVolume_data()
{
    QTest::addColumn<QString>("stop");
    QTest::addColumn<double>("percent");
    QTest::addColumn<double>("volume");
    QTest::addColumn<QString>("note");

    // Balance 10 000; a buy from the ask 1.08510.
    QTest::newRow("1 % at 20 pips") << "1.08310" << 1.0 << 0.5 << "";
    QTest::newRow("rounded down to 0.01 lot") << "1.08210" << 1.0 << 0.33 << "";
    QTest::newRow("sell side from the stop above") << "1.08800" << 0.5 << 0.16 << "";
    QTest::newRow("too little for the smallest volume")
        << "1.07510" << 0.01 << 0.07
        << "Risk %: 0.01 % of the balance is less than 0.01 lot at this stop";
    QTest::newRow("no stop") << "0.00" << 1.0 << 0.07
                             << "Risk %: enter a stop loss to size the order";
}

void TestOrderDialogRisk::riskFillsTheVolume()
{
    QFETCH(QString, stop);
    QFETCH(double, percent);
    QFETCH(double, volume);
    QFETCH(QString, note);

    openDialog();
    giveContext(10000);
    auto *lots = part<QDoubleSpinBox>("volume");
    lots->setValue(0.07);
    type("stopLoss", stop);
    auto *risk = part<QDoubleSpinBox>("riskPercent");
    QVERIFY(risk->isEnabled());
    risk->setValue(percent);
    QCOMPARE(lots->value(), volume);
    QCOMPARE(readout("stopLossRisk").contains(note), true);
    if (note.isEmpty())
        QVERIFY(!readout("stopLossRisk").contains(u"Risk %"));
}

void TestOrderDialogRisk::rulesAccountWarnsWithoutStop()
{
    openDialog();
    giveContext(48100, headroom());
    QCOMPARE(readout("stopLossRisk"),
             QStringLiteral(
                 "No stop loss: the loss of this order has no limit (daily loss left 600.00 USD)"));
    type("stopLoss", "1.08410");
    QCOMPARE(readout("stopLossRisk"),
             QStringLiteral("Buy: loss at stop 1.00 USD (0.00 % of balance)"));
    part<QDoubleSpinBox>("volume")->setValue(7);
    QCOMPARE(readout("stopLossRisk"),
             QStringLiteral("Buy: loss at stop 700.00 USD (1.46 % of balance) — more than the "
                            "daily loss left (600.00 USD)"));
}

void TestOrderDialogRisk::stopBeyondDailyLossAsksFirst_data()
{
    QTest::addColumn<double>("volume");
    QTest::addColumn<bool>("answerYes");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("sent");

    QTest::newRow("within the day: no question") << 5.0 << false << false << true;
    QTest::newRow("beyond, declined") << 7.0 << false << true << false;
    QTest::newRow("beyond, confirmed") << 7.0 << true << true << true;
}

void TestOrderDialogRisk::stopBeyondDailyLossAsksFirst()
{
    QFETCH(double, volume);
    QFETCH(bool, answerYes);
    QFETCH(bool, asked);
    QFETCH(bool, sent);

    HttpFixture::Answer accepted;
    accepted.body = R"({"id":"t1"})";
    m_server->answer("/api/trades/place", accepted);
    openDialog();
    giveContext(48100, headroom());
    part<QDoubleSpinBox>("volume")->setValue(volume);
    type("stopLoss", "1.08410"); // 100 a lot from the ask
    QSignalSpy placed(m_dialog.data(), &OrderDialog::orderPlaced);
    QString question;
    if (asked)
        answerQuestion(answerYes ? QMessageBox::Yes : QMessageBox::No, &question);
    QTest::mouseClick(part<QPushButton>("buy"), Qt::LeftButton);
    if (asked)
        QCOMPARE(question, QStringLiteral("At its stop this order would lose 700.00 USD, more "
                                          "than the daily loss left (600.00 USD).\n\nSend it "
                                          "anyway?"));
    if (sent) {
        QVERIFY(placed.wait(5000));
        QCOMPARE(m_server->requests().size(), 1);
    } else {
        QTest::qWait(100);
        QVERIFY(m_server->requests().isEmpty());
        QVERIFY(m_dialog);
        QVERIFY(part<QPushButton>("buy")->isEnabled());
    }
}

QTEST_MAIN(TestOrderDialogRisk)
#include "test_orderdialogrisk.moc"
