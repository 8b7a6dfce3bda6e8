#include "orders/orderdialog.h"

#include "base/settingsstore.h"
#include "httpfixturetest.h"
#include "look/sounds.h"
#include "look/theme.h"
#include "net/accountrecord.h"
#include "net/apiclient.h"
#include "orderfixtures.h"
#include "orders/tickchartwidget.h"
#include "testenv.h"
#include "trading/ruleguard.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString placePath = QStringLiteral("/api/trades/place");

// The server answers a placed order with its trade.
HttpFixture::Answer accepted()
{
    HttpFixture::Answer answer;
    answer.status = 201;
    answer.body = R"({"id":"t1","status":"OPEN","message":"Position opened"})";
    return answer;
}

QJsonObject prices(const QString &symbol, const QJsonValue &bid, const QJsonValue &ask)
{
    return QJsonObject{
        {symbol, QJsonObject{{QStringLiteral("bid"), bid}, {QStringLiteral("ask"), ask}}}};
}

} // namespace

class TestOrderDialog final : public HttpFixtureTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void initialLayout();
    void orderTypes_data();
    void orderTypes();
    void preselection_data();
    void preselection();
    void quotes();
    void oneSidedQuotes_data();
    void oneSidedQuotes();
    void notional_data();
    void notional();
    void tickHistoryKeepsLatest400();
    void symbolChangeResetsQuote();

    void invalidTriggerSendsNothing_data();
    void invalidTriggerSendsNothing();
    void sentBodies_data();
    void sentBodies();
    void refusalKeepsDialogOpen_data();
    void refusalKeepsDialogOpen();
    void enterInAFieldPlacesNothing_data();
    void enterInAFieldPlacesNothing();
    void busyWhileWaiting();
    void droppedConnectionIsStateUnknown();
    void successNamingNoTradeIsStateUnknown_data();
    void successNamingNoTradeIsStateUnknown();
    void keysOnly();
    void lightInBothThemes_data();
    void lightInBothThemes();

private:
    OrderDialog *openDialog(const QString &symbol = QString());
    template <typename T> T *part(const char *name) const
    {
        T *widget = m_dialog->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    void click(const char *name) const
    {
        QTest::mouseClick(part<QPushButton>(name), Qt::LeftButton);
    }
    // The price field typed in as a user would, through its validator.
    void type(const char *name, const QString &text) const
    {
        auto *field = part<QLineEdit>(name);
        field->clear();
        QTest::keyClicks(field, text);
    }

    QPointer<OrderDialog> m_dialog;
    std::unique_ptr<RuleGuard> m_guard;
    QList<SoundKind> m_sounds;
};

void TestOrderDialog::initTestCase()
{
    setSoundObserver([this](SoundKind kind) { m_sounds.append(kind); });
}

void TestOrderDialog::init()
{
    startServer();
    m_sounds.clear();
}

void TestOrderDialog::cleanup()
{
    delete m_dialog;
    m_guard.reset();
    stopServer();
}

OrderDialog *TestOrderDialog::openDialog(const QString &symbol)
{
    m_dialog =
        new OrderDialog(m_api.get(), nullptr, sampleSymbols(), QStringLiteral("acc-1"), symbol);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->open();
    return m_dialog;
}

void TestOrderDialog::initialLayout()
{
    OrderDialog *dialog = openDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Order: EURUSD - Euro vs US Dollar"));
    QVERIFY(dialog->isModal());
    QCOMPARE(dialog->minimumSize(), QSize(920, 440));
    QCOMPARE(dialog->orderType(), OrderDialog::Market);
    QVERIFY(part<QPushButton>("typeMarket")->isChecked());
    QCOMPARE(part<QPushButton>("sell")->text(), QStringLiteral("Sell by Market"));
    QCOMPARE(part<QPushButton>("buy")->text(), QStringLiteral("Buy by Market"));
    QCOMPARE(part<QLineEdit>("stopLoss")->text(), QStringLiteral("0.00"));
    QCOMPARE(part<QLineEdit>("takeProfit")->text(), QStringLiteral("0.00"));
    QVERIFY(!part<QLineEdit>("triggerPrice")->isVisible());
    QCOMPARE(part<QDoubleSpinBox>("volume")->value(), 0.01);
    QCOMPARE(part<QDoubleSpinBox>("volume")->minimum(), 0.01);
    QCOMPARE(part<QDoubleSpinBox>("volume")->maximum(), 1000.0);
    QCOMPARE(part<QLabel>("quote")->text(), QStringLiteral("— / —"));
    QVERIFY(!part<QLabel>("error")->isVisible());
    QCOMPARE(part<QComboBox>("symbolBox")->itemText(0),
             QStringLiteral("EURUSD, Euro vs US Dollar"));
    QCOMPARE(part<TickChartWidget>("tickChart")->width(), 300);
    QCOMPARE(part<TickChartWidget>("tickChart")->digits(), 5);

    // Stop Limit is shown but can never be chosen.
    auto *stopLimit = part<QPushButton>("typeStopLimit");
    QVERIFY(!stopLimit->isEnabled());
    QCOMPARE(stopLimit->toolTip(), QStringLiteral("Not available on this platform"));
    QTest::mouseClick(stopLimit, Qt::LeftButton);
    QVERIFY(!stopLimit->isChecked());
    QCOMPARE(dialog->orderType(), OrderDialog::Market);
}

void TestOrderDialog::orderTypes_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("sell");
    QTest::addColumn<QString>("buy");
    QTest::addColumn<bool>("priceRow");

    QTest::newRow("limit") << "typeLimit" << static_cast<int>(OrderDialog::Limit) << "Sell Limit"
                           << "Buy Limit" << true;
    QTest::newRow("stop") << "typeStop" << static_cast<int>(OrderDialog::Stop) << "Sell Stop"
                          << "Buy Stop" << true;
    QTest::newRow("back to market")
        << "typeMarket" << static_cast<int>(OrderDialog::Market) << "Sell by Market"
        << "Buy by Market" << false;
}

void TestOrderDialog::orderTypes()
{
    QFETCH(QString, button);
    QFETCH(int, type);
    QFETCH(QString, sell);
    QFETCH(QString, buy);
    QFETCH(bool, priceRow);

    openDialog();
    click("typeStop"); // start from a pending type so that Market shows a change too
    click(qPrintable(button));
    QCOMPARE(static_cast<int>(m_dialog->orderType()), type);
    QCOMPARE(part<QPushButton>("sell")->text(), sell);
    QCOMPARE(part<QPushButton>("buy")->text(), buy);
    auto *price = part<QLineEdit>("triggerPrice");
    QCOMPARE(price->isVisible(), priceRow);
    auto *form = qobject_cast<QFormLayout *>(price->parentWidget()->layout()->itemAt(0)->layout());
    QVERIFY(form);
    QCOMPARE(form->labelForField(price)->isVisible(), priceRow);
}

void TestOrderDialog::preselection_data()
{
    QTest::addColumn<QString>("preselect");
    QTest::addColumn<QString>("selected");
    QTest::newRow("exact name") << "XAUUSD"
                                << "XAUUSD";
    QTest::newRow("case differs") << "xauusd"
                                  << "EURUSD";
    QTest::newRow("unknown") << "GBPUSD"
                             << "EURUSD";
    QTest::newRow("none") << ""
                          << "EURUSD";
}

void TestOrderDialog::preselection()
{
    QFETCH(QString, preselect);
    QFETCH(QString, selected);
    openDialog(preselect);
    QCOMPARE(part<QComboBox>("symbolBox")->currentData().toString(), selected);
    QVERIFY(m_dialog->windowTitle().startsWith(u"Order: " + selected + u" - "));
}

void TestOrderDialog::quotes()
{
    openDialog();
    m_dialog->onPrices(
        readQuotes(prices(QStringLiteral("EURUSD"), QStringLiteral("1.1"), 1.100123)));
    QCOMPARE(part<QLabel>("quote")->text(), QStringLiteral("1.10000 / 1.10012"));
    QCOMPARE(m_dialog->lastBid(), 1.1);
    QCOMPARE(m_dialog->lastAsk(), 1.100123);

    // Another symbol's prices leave the quote alone.
    m_dialog->onPrices(readQuotes(prices(QStringLiteral("XAUUSD"), 2000, 2001)));
    QCOMPARE(part<QLabel>("quote")->text(), QStringLiteral("1.10000 / 1.10012"));
    QCOMPARE(part<TickChartWidget>("tickChart")->count(), 1);
}

void TestOrderDialog::oneSidedQuotes_data()
{
    QTest::addColumn<QList<QJsonObject>>("quotes"); // EURUSD's, in order
    QTest::addColumn<QString>("label");
    QTest::addColumn<QList<double>>("bids"); // the tick chart's series
    QTest::addColumn<QList<double>>("asks");

    const QJsonObject both{{u"bid"_qs, 1.1}, {u"ask"_qs, 1.1002}};
    const QJsonObject bid{{u"bid"_qs, 1.1004}};
    const QJsonObject ask{{u"ask"_qs, u"1.1006"_qs}};
    QTest::newRow("a bid alone keeps the ask")
        << QList<QJsonObject>{both, bid} << u"1.10040 / 1.10020"_qs << QList<double>{1.1, 1.1004}
        << QList<double>{1.1002, 1.1002};
    QTest::newRow("an ask alone keeps the bid")
        << QList<QJsonObject>{both, ask} << u"1.10000 / 1.10060"_qs << QList<double>{1.1, 1.1}
        << QList<double>{1.1002, 1.1006};
    // No tick until both sides are known: a 0 would squash the other line.
    QTest::newRow("first quote names the bid only")
        << QList<QJsonObject>{bid} << u"1.10040 / —"_qs << QList<double>{} << QList<double>{};
    QTest::newRow("the ask follows") << QList<QJsonObject>{bid, ask} << u"1.10040 / 1.10060"_qs
                                     << QList<double>{1.1004} << QList<double>{1.1006};
    QTest::newRow("a quote naming no side")
        << QList<QJsonObject>{both, QJsonObject{}} << u"1.10000 / 1.10020"_qs << QList<double>{1.1}
        << QList<double>{1.1002};
}

void TestOrderDialog::oneSidedQuotes()
{
    QFETCH(QList<QJsonObject>, quotes);
    QFETCH(QString, label);
    QFETCH(QList<double>, bids);
    QFETCH(QList<double>, asks);
    openDialog();
    for (const QJsonObject &quote : quotes)
        m_dialog->onPrices(readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote}}));
    QCOMPARE(part<QLabel>("quote")->text(), label);
    const auto *chart = part<TickChartWidget>("tickChart");
    QCOMPARE(chart->bids(), bids);
    QCOMPARE(chart->asks(), asks);
}

void TestOrderDialog::notional_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<double>("volume");
    QTest::addColumn<QString>("text");
    QTest::newRow("contract size as string") << "XAUUSD" << 0.5 << "50 XAUUSD";
    QTest::newRow("large contract") << "EURUSD" << 0.01 << "1000 EURUSD";
    QTest::newRow("no contract size") << "BTCUSD" << 2.0 << "2 BTCUSD";
}

void TestOrderDialog::notional()
{
    QFETCH(QString, symbol);
    QFETCH(double, volume);
    QFETCH(QString, text);
    openDialog(symbol);
    auto *label = part<QLabel>("notional");
    QVERIFY(label->text().isEmpty());
    part<QDoubleSpinBox>("volume")->setValue(volume);
    QVERIFY(label->text().isEmpty()); // follows the volume only with the next quote
    m_dialog->onPrices(readQuotes(prices(symbol, 10, 11)));
    QCOMPARE(label->text(), text);
}

void TestOrderDialog::tickHistoryKeepsLatest400()
{
    openDialog();
    for (int i = 0; i < 405; ++i)
        m_dialog->onPrices(
            readQuotes(prices(QStringLiteral("EURUSD"), 1 + i * 1e-5, 1.0001 + i * 1e-5)));
    const auto *chart = part<TickChartWidget>("tickChart");
    QCOMPARE(chart->count(), 400);
    QCOMPARE(chart->asks().size(), 400);
    QCOMPARE(chart->bids().first(), 1 + 5 * 1e-5);
    QCOMPARE(chart->bids().last(), 1 + 404 * 1e-5);
}

void TestOrderDialog::symbolChangeResetsQuote()
{
    openDialog();
    m_dialog->onPrices(readQuotes(prices(QStringLiteral("EURUSD"), 1.1, 1.2)));
    m_dialog->onPrices(readQuotes(prices(QStringLiteral("EURUSD"), 1.1, 1.2)));
    part<QComboBox>("symbolBox")->setCurrentIndex(1);
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Order: XAUUSD - Gold vs US Dollar"));
    QCOMPARE(part<QLabel>("quote")->text(), QStringLiteral("— / —"));
    QCOMPARE(m_dialog->lastBid(), 0.0);
    const auto *chart = part<TickChartWidget>("tickChart");
    QCOMPARE(chart->count(), 0);
    QCOMPARE(chart->digits(), 2);
    m_dialog->onPrices(readQuotes(prices(QStringLiteral("EURUSD"), 1.1, 1.2)));
    QCOMPARE(chart->count(), 0);
    m_dialog->onPrices(readQuotes(prices(QStringLiteral("XAUUSD"), 2000.5, 2001)));
    QCOMPARE(part<QLabel>("quote")->text(), QStringLiteral("2000.50 / 2001.00"));

    // A record without "digits" falls back to 5.
    part<QComboBox>("symbolBox")->setCurrentIndex(2);
    QCOMPARE(chart->digits(), 5);
}

void TestOrderDialog::invalidTriggerSendsNothing_data()
{
    QTest::addColumn<QString>("typeButton");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("forced"); // set past the validator
    QTest::newRow("stop at 0") << "typeStop"
                               << "0"
                               << "";
    QTest::newRow("limit left empty") << "typeLimit"
                                      << ""
                                      << "";
    QTest::newRow("stop at 0.000") << "typeStop"
                                   << "0.000"
                                   << "";
    QTest::newRow("limit not a number") << "typeLimit"
                                        << ""
                                        << "abc";
}

void TestOrderDialog::invalidTriggerSendsNothing()
{
    QFETCH(QString, typeButton);
    QFETCH(QString, typed);
    QFETCH(QString, forced);

    openDialog();
    click(qPrintable(typeButton));
    type("triggerPrice", typed);
    if (!forced.isEmpty())
        part<QLineEdit>("triggerPrice")->setText(forced);
    click("buy");
    QCOMPARE(part<QLabel>("error")->text(), QStringLiteral("Please enter a valid trigger price."));
    QVERIFY(part<QLabel>("error")->isVisible());
    QVERIFY(part<QPushButton>("buy")->isEnabled());
    QTest::qWait(50);
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(m_sounds.isEmpty());
    QVERIFY(m_dialog && m_dialog->isVisible());
}

void TestOrderDialog::sentBodies_data()
{
    QTest::addColumn<QString>("typeButton");
    QTest::addColumn<QString>("side");
    QTest::addColumn<double>("volume");
    QTest::addColumn<QString>("stopLoss");
    QTest::addColumn<QString>("takeProfit");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("market buy with defaults")
        << "typeMarket"
        << "buy" << 0.01 << "0.00"
        << "0.00"
        << ""
        << ""
        << QByteArray(
               R"({"symbol":"EURUSD","lotSize":0.01,"accountId":"acc-1","orderKind":"MARKET","type":"BUY"})");
    QTest::newRow("market sell with stops and comment")
        << "typeMarket"
        << "sell" << 1.5 << "1.2"
        << "1.05"
        << ""
        << "  scalp "
        << QByteArray(
               R"({"symbol":"EURUSD","lotSize":1.5,"accountId":"acc-1","orderKind":"MARKET","type":"SELL",
                          "stopLoss":1.2,"takeProfit":1.05,"comment":"scalp"})");
    QTest::newRow("limit sell")
        << "typeLimit"
        << "sell" << 0.1 << "0.00"
        << ""
        << "1.25"
        << "   "
        << QByteArray(
               R"({"symbol":"EURUSD","lotSize":0.1,"accountId":"acc-1","orderKind":"SELL_LIMIT","pendingPrice":1.25})");
    // A group separator is refused as it is typed, so the stop arrives whole instead of being
    // read as no stop at all.
    QTest::newRow("group separator refused")
        << "typeMarket"
        << "buy" << 0.01 << "1,950.5"
        << "2,100"
        << ""
        << ""
        << QByteArray(
               R"({"symbol":"EURUSD","lotSize":0.01,"accountId":"acc-1","orderKind":"MARKET","type":"BUY",
                          "stopLoss":1950.5,"takeProfit":2100})");
    QTest::newRow("stop buy with take profit")
        << "typeStop"
        << "buy" << 0.01 << ""
        << "1.4"
        << "1.3"
        << ""
        << QByteArray(
               R"({"symbol":"EURUSD","lotSize":0.01,"accountId":"acc-1","orderKind":"BUY_STOP","pendingPrice":1.3,"takeProfit":1.4})");
}

void TestOrderDialog::sentBodies()
{
    QFETCH(QString, typeButton);
    QFETCH(QString, side);
    QFETCH(double, volume);
    QFETCH(QString, stopLoss);
    QFETCH(QString, takeProfit);
    QFETCH(QString, trigger);
    QFETCH(QString, comment);
    QFETCH(QByteArray, expected);

    m_server->answer(placePath.toUtf8(), accepted());
    openDialog();
    QSignalSpy placed(m_dialog.data(), &OrderDialog::orderPlaced);
    QSignalSpy unknown(m_dialog.data(), &OrderDialog::orderStateUnknown);
    click(qPrintable(typeButton));
    part<QDoubleSpinBox>("volume")->setValue(volume);
    type("stopLoss", stopLoss);
    type("takeProfit", takeProfit);
    type("triggerPrice", trigger);
    QTest::keyClicks(part<QComboBox>("comment"), comment);
    click(qPrintable(side));

    QVERIFY(placed.wait(5000));
    QCOMPARE(placed.size(), 1);
    QCOMPARE(unknown.size(), 0);
    QCOMPARE(m_sounds, QList<SoundKind>{SoundOpen});
    QTRY_VERIFY(m_dialog.isNull()); // accepted and, with delete-on-close, gone

    QCOMPARE(m_server->requests().size(), 1);
    const HttpFixture::Request &request = m_server->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, placePath.toUtf8());
    QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer token-1"));
    const QString difference = bodyDifference(QJsonDocument::fromJson(request.body).object(),
                                              QJsonDocument::fromJson(expected).object());
    QVERIFY2(difference.isEmpty(),
             qPrintable(difference + u" in " + QString::fromUtf8(request.body)));
}

void TestOrderDialog::refusalKeepsDialogOpen_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("shown"); // empty: the reply's own error text

    QTest::newRow("message of the answer")
        << 400 << QByteArray(R"({"message":"Insufficient margin"})")
        << QByteArray("application/json") << "Insufficient margin";
    QTest::newRow("empty message falls back")
        << 400 << QByteArray(R"({"message":""})") << QByteArray("application/json") << "";
    QTest::newRow("not JSON") << 500 << QByteArray("<html><body>oops</body></html>")
                              << QByteArray("text/html") << "";
    QTest::newRow("markup in the message shown as text")
        << 400 << QByteArray(R"({"message":"<b>Market closed</b>"})")
        << QByteArray("application/json") << "<b>Market closed</b>";
}

void TestOrderDialog::refusalKeepsDialogOpen()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, shown);

    HttpFixture::Answer answer;
    answer.status = status;
    answer.body = body;
    answer.contentType = contentType;
    m_server->answer(placePath.toUtf8(), answer);
    openDialog();
    QSignalSpy placed(m_dialog.data(), &OrderDialog::orderPlaced);
    QSignalSpy unknown(m_dialog.data(), &OrderDialog::orderStateUnknown);
    part<QDoubleSpinBox>("volume")->setValue(0.3);
    type("stopLoss", QStringLiteral("1.05"));
    click("sell");

    QTRY_COMPARE(m_sounds, QList<SoundKind>{SoundError});
    auto *error = part<QLabel>("error");
    QVERIFY(error->isVisible());
    QCOMPARE(error->textFormat(), Qt::PlainText);
    if (shown.isEmpty())
        QVERIFY2(error->text().contains(u"server replied"), qPrintable(error->text()));
    else
        QCOMPARE(error->text(), shown);
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(placed.size(), 0);
    QCOMPARE(unknown.size(), 0);
    // Inputs are as they were and usable again.
    QCOMPARE(part<QDoubleSpinBox>("volume")->value(), 0.3);
    QCOMPARE(part<QLineEdit>("stopLoss")->text(), QStringLiteral("1.05"));
    QVERIFY(part<QPushButton>("sell")->isEnabled());
    QVERIFY(part<QDoubleSpinBox>("volume")->isEnabled());

    // A later attempt that passes the trigger check hides the old message.
    m_server->answer(placePath.toUtf8(), accepted());
    click("sell");
    QVERIFY(!error->isVisible());
    QTRY_VERIFY(m_dialog.isNull());
}

void TestOrderDialog::enterInAFieldPlacesNothing_data()
{
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("sends");
    QTest::newRow("trigger price") << "triggerPrice" << false;
    QTest::newRow("stop loss") << "stopLoss" << false;
    QTest::newRow("take profit") << "takeProfit" << false;
    QTest::newRow("volume") << "volume" << false;
    QTest::newRow("comment") << "comment" << false;
    QTest::newRow("focused Sell button takes it") << "sell" << true;
}

// Enter typed into a field must not press a button the user never chose: neither an order type
// (which would silently turn a limit order into a market one) nor Sell.
void TestOrderDialog::enterInAFieldPlacesNothing()
{
    QFETCH(QString, focused);
    QFETCH(bool, sends);
    m_server->answer(placePath.toUtf8(), accepted());
    openDialog();
    QVERIFY(QTest::qWaitForWindowActive(m_dialog));
    QSignalSpy placed(m_dialog.data(), &OrderDialog::orderPlaced);
    click("typeLimit");
    type("triggerPrice", QStringLiteral("1.2"));
    auto *widget = part<QWidget>(qPrintable(focused));
    widget->setFocus();
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target == widget || widget->isAncestorOf(target));
    QTest::keyClick(target, Qt::Key_Return);
    if (sends) {
        QVERIFY(placed.wait(5000));
        QCOMPARE(m_server->requests().size(), 1);
        return;
    }
    QTest::qWait(50);
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(m_dialog && m_dialog->isVisible());
    QCOMPARE(m_dialog->orderType(), OrderDialog::Limit);
    QVERIFY(part<QPushButton>("typeLimit")->isChecked());
}

void TestOrderDialog::busyWhileWaiting()
{
    HttpFixture::Answer silent;
    silent.silent = true;
    m_server->answer(placePath.toUtf8(), silent);
    openDialog();
    click("buy");
    QTRY_COMPARE(m_server->requests().size(), 1);
    for (const char *name : {"symbolBox", "volume", "stopLoss", "takeProfit", "triggerPrice",
                             "comment", "sell", "buy"})
        QVERIFY2(!part<QWidget>(name)->isEnabled(), name);
    for (const char *name : {"typeMarket", "typeLimit", "typeStop", "minimizeButton"})
        QVERIFY2(part<QWidget>(name)->isEnabled(), name);

    // Closing while the request runs destroys the dialog; the answer is never handled.
    QSignalSpy rejected(m_dialog.data(), &QDialog::rejected);
    click("minimizeButton");
    QCOMPARE(rejected.size(), 1);
    QTRY_VERIFY(m_dialog.isNull());
    m_api.reset(); // aborts the request under way
    QTest::qWait(20);
    QVERIFY(m_sounds.isEmpty());
}

void TestOrderDialog::droppedConnectionIsStateUnknown()
{
    DroppingServer dropping;
    QVERIFY(dropping.listen());
    SettingsStore::instance().setServerUrl(dropping.baseUrl());
    openDialog();
    QSignalSpy placed(m_dialog.data(), &OrderDialog::orderPlaced);
    QSignalSpy unknown(m_dialog.data(), &OrderDialog::orderStateUnknown);
    click("buy");

    QVERIFY(unknown.wait(10000));
    QCOMPARE(unknown.size(), 1);
    QCOMPARE(placed.size(), 0);
    QVERIFY(!dropping.bodies().isEmpty());
    QCOMPARE(part<QLabel>("error")->text(),
             QStringLiteral("Order state unknown — check the Trade tab"));
    QVERIFY(part<QLabel>("error")->isVisible());
    QCOMPARE(m_sounds, QList<SoundKind>{SoundError});
    QVERIFY(m_dialog->isVisible());
    QVERIFY(part<QPushButton>("buy")->isEnabled());
}

void TestOrderDialog::successNamingNoTradeIsStateUnknown_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    // A proxy or a portal page under a success status: nothing proves the order was placed.
    QTest::newRow("HTML page") << 200 << QByteArray("<html><body>Welcome</body></html>")
                               << QByteArray("text/html");
    QTest::newRow("empty body") << 200 << QByteArray() << QByteArray("application/json");
    QTest::newRow("JSON array") << 200 << QByteArray("[]") << QByteArray("application/json");
    // JSON, but naming no placed trade.
    QTest::newRow("empty object") << 200 << QByteArray("{}") << QByteArray("application/json");
    QTest::newRow("a message only")
        << 200 << QByteArray(R"({"message":"ok"})") << QByteArray("application/json");
}

void TestOrderDialog::successNamingNoTradeIsStateUnknown()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    m_server->answer(placePath.toUtf8(), HttpFixture::reply(status, body, contentType));
    openDialog();
    QSignalSpy placed(m_dialog.data(), &OrderDialog::orderPlaced);
    QSignalSpy unknown(m_dialog.data(), &OrderDialog::orderStateUnknown);
    click("buy");

    QVERIFY(unknown.wait(5000));
    QCOMPARE(placed.size(), 0);
    QCOMPARE(part<QLabel>("error")->text(),
             QStringLiteral("Order state unknown — check the Trade tab"));
    QCOMPARE(m_sounds, QList<SoundKind>{SoundError});
    QVERIFY(m_dialog->isVisible());
}

// Without a mouse: the entry fields come first from the symbol on, the order types and Buy are
// reached by Tab, and Space presses them.
void TestOrderDialog::keysOnly()
{
    m_server->answer(placePath.toUtf8(), accepted());
    openDialog(QStringLiteral("EURUSD"));
    // With a balance to take a share of, the risk entry takes the focus too.
    m_guard = std::make_unique<RuleGuard>();
    m_guard->setAccount(
        AccountRecord::read(QJsonObject{{u"id"_qs, u"acc-1"_qs}, {u"status"_qs, u"ACTIVE"_qs}}));
    m_guard->setFigures(true, 10000, 10000);
    m_dialog->setRiskContext(RiskCalculator(), m_guard.get());
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.data()));
    QSignalSpy placed(m_dialog.data(), &OrderDialog::orderPlaced);
    const auto focused = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    const auto tab = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); };
    QCOMPARE(focused(), QStringLiteral("symbolBox"));

    // One round of Tab from the symbol: the fields in reading order, the sides, then the order
    // types as one group (like radio buttons: Tab enters at the checked one, arrows choose).
    QStringList order{focused()};
    for (int i = 0; i < 20; ++i) {
        tab();
        if (focused() == order.first())
            break;
        order << focused();
    }
    QCOMPARE(order.join(u' '),
             QStringLiteral("symbolBox volume riskPercent stopLoss takeProfit comment sell buy "
                            "typeMarket minimizeButton"));

    // A limit order by keys: the type by arrow, its trigger price (now in the chain), the side.
    while (focused() != u"typeMarket")
        tab();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(focused(), QStringLiteral("typeLimit"));
    QVERIFY(part<QPushButton>("typeLimit")->isChecked());
    QVERIFY(part<QLineEdit>("triggerPrice")->isVisible());
    QCOMPARE(part<QPushButton>("buy")->text(), QStringLiteral("Buy Limit"));
    while (focused() != u"triggerPrice")
        tab();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1.05"));
    while (focused() != u"buy")
        tab();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(placed.wait(5000));
    const QJsonObject body = QJsonDocument::fromJson(m_server->requests().last().body).object();
    QCOMPARE(body.value(QLatin1String("orderKind")).toString(), QStringLiteral("BUY_LIMIT"));
    QCOMPARE(body.value(QLatin1String("pendingPrice")).toDouble(), 1.05);
}

void TestOrderDialog::lightInBothThemes_data()
{
    QTest::addColumn<QString>("theme");
    QTest::newRow("light") << "light";
    QTest::newRow("dark") << "dark";
}

void TestOrderDialog::lightInBothThemes()
{
    QFETCH(QString, theme);
    storeTheme(theme == u"dark" ? 1 : 0);
    applyTheme(qApp);
    openDialog(QStringLiteral("XAUUSD"));
    m_dialog->resize(920, 440);
    double bid = 2331.45;
    for (int i = 0; i < 120; ++i) {
        bid += (i % 7 < 3 ? 0.35 : -0.22) + (i % 11 == 0 ? 0.9 : 0.0);
        m_dialog->onPrices(readQuotes(prices(QStringLiteral("XAUUSD"), bid, bid + 0.42)));
    }
    const QImage image = m_dialog->grab().toImage();
    if (const QString dir = qEnvironmentVariable("KORVANE_GRAB_DIR"); !dir.isEmpty())
        image.save(dir + u"/orderdialog-" + theme + u".png");
    m_dialog->close();
    // Left panel, centre and tick chart backgrounds.
    QCOMPARE(QColor(image.pixel(4, image.height() / 2)), QColor(0xf3, 0xf3, 0xf3));
    QCOMPARE(QColor(image.pixel(210, 4)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(image.width() - 60, 2)), QColor(Qt::white));
    storeTheme(0);
}

int main(int argc, char **argv)
{
    TestEnv env;
    QApplication app(argc, argv);
    TestOrderDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_orderdialog.moc"
