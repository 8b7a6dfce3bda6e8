#include "orders/orderdialog.h"

#include "look/sounds.h"
#include "net/apiclient.h"
#include "orderfixtures.h"
#include "simprocess.h"
#include "testenv.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// An order whose answer is lost with the connection after the server carried it out. Qt's
// network layer sends such a request again by itself; the request's own Idempotency-Key must
// make the server answer that resend with the first answer instead of opening a second
// position.
class TestOrdersResend final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void droppedAnswerOpensOnePosition_data();
    void droppedAnswerOpensOnePosition();

private:
    QJsonArray openTrades()
    {
        return m_sim->request("GET", u"/api/trades/open?accountId=" + m_accountId, {}, m_token)
            .body.array();
    }

    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<ApiClient> m_api;
    QString m_token;
    QString m_accountId;
    QList<SoundKind> m_sounds;
};

void TestOrdersResend::initTestCase()
{
    m_sim = std::make_unique<SimProcess>();
    QVERIFY2(m_sim->start(), qPrintable(m_sim->lastError()));
    m_token = m_sim->signInTerminal();
    m_accountId = m_sim->accountId(m_token, 4); // the demo account
    QVERIFY(!m_accountId.isEmpty());
    m_api = std::make_unique<ApiClient>();
    setSoundObserver([this](SoundKind kind) { m_sounds.append(kind); });
    QVERIFY(m_sim->control(QStringLiteral("pause_prices")));
}

void TestOrdersResend::cleanupTestCase()
{
    setSoundObserver({});
    m_api.reset();
    m_sim->stop();
    QCOMPARE(m_sim->sanitizerReport(), QString());
    m_sim.reset();
}

void TestOrdersResend::droppedAnswerOpensOnePosition_data()
{
    QTest::addColumn<int>("drops");
    // One lost answer: the network layer's resend gets the stored one. Every answer lost: the
    // network layer gives up after its few resends, and the order is still there once.
    QTest::newRow("first answer lost") << 1;
    QTest::newRow("every answer lost") << 10;
}

void TestOrdersResend::droppedAnswerOpensOnePosition()
{
    QFETCH(int, drops);
    QVERIFY(m_sim->control(QStringLiteral("clear_faults")));
    for (const QJsonValue t : openTrades())
        m_sim->request("POST", u"/api/trades/close/" + t.toObject().value("id").toString(), {},
                       m_token);
    QVERIFY(openTrades().isEmpty());
    const qsizetype logStart = m_sim->output().size();
    m_sounds.clear();

    QVERIFY(m_sim->control(QStringLiteral("drop_after"),
                           {{QStringLiteral("path"), QStringLiteral("/api/trades/place")},
                            {QStringLiteral("method"), QStringLiteral("POST")},
                            {QStringLiteral("count"), drops}}));

    QPointer<OrderDialog> dialog = new OrderDialog(m_api.get(), nullptr, sampleSymbols(),
                                                   m_accountId, QStringLiteral("EURUSD"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    QSignalSpy placed(dialog.data(), &OrderDialog::orderPlaced);
    QSignalSpy unknown(dialog.data(), &OrderDialog::orderStateUnknown);
    dialog->findChild<QDoubleSpinBox *>(QStringLiteral("volume"))->setValue(0.03);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("buy")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(placed.size() + unknown.size() > 0,
                             ApiClient::transferTimeoutMs + 10000);
    QTest::qWait(300); // a late second outcome or request would show here

    // Exactly one new position, whatever the dialog could tell.
    const QJsonArray open = openTrades();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.first().toObject().value("lotSize").toDouble(), 0.03);
    QCOMPARE(placed.size() + unknown.size(), 1);
    if (unknown.size() == 1) {
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("error"))->text(),
                 QStringLiteral("Order state unknown — check the Trade tab"));
    } else {
        QCOMPARE(m_sounds, QList<SoundKind>{SoundOpen});
        QTRY_VERIFY(dialog.isNull());
    }

    // What the server saw: the first request carried out and cut, then the network layer's
    // resends of the same request, each answered from the stored first answer.
    const QString log = m_sim->output().mid(logStart);
    const qsizetype requests = log.count(QRegularExpression(
        QStringLiteral("^POST /api/trades/place "), QRegularExpression::MultilineOption));
    const qsizetype repeated = log.count(QStringLiteral("(repeated key)"));
    qInfo("place requests seen by the server: %lld, answered from the stored answer: %lld",
          static_cast<long long>(requests), static_cast<long long>(repeated));
    QVERIFY2(requests >= 2, "the network layer did not send the order again");
    QCOMPARE(repeated, requests - 1);
    if (drops == 1)
        QCOMPARE(placed.size(), 1); // the resend got the stored answer
    delete dialog;
}

int main(int argc, char **argv)
{
    TestEnv env;
    QApplication app(argc, argv);
    TestOrdersResend test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_orders_resend.moc"
