#include "net/pricefreshness.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

QJsonObject prices(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

class TestPriceFreshness final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_now = 1000;
        m_watch = std::make_unique<PriceFreshness>();
        m_watch->setClock([this] { return m_now; });
    }
    void cleanup() { m_watch.reset(); }

    void staleSymbolsWhileConnected();
    void silenceOfTheFeed();
    void nothingReportedWhileDisconnected();

private:
    qint64 m_now = 0;
    std::unique_ptr<PriceFreshness> m_watch;
};

void TestPriceFreshness::staleSymbolsWhileConnected()
{
    QSignalSpy spy(m_watch.get(), &PriceFreshness::staleSymbolsChanged);
    m_watch->setConnected(true);
    m_watch->setSymbols({"EURUSD", "USDJPY"});
    m_now += 30000;
    m_watch->onQuotes(readQuotes(prices(R"({"USDJPY":{"bid":150,"ask":150.02}})")));
    m_now += 29999;
    m_watch->check();
    QVERIFY(m_watch->staleSymbols().isEmpty());
    QCOMPARE(spy.count(), 0);

    m_now += 1; // EURUSD 60 s without a price
    m_watch->check();
    QCOMPARE(m_watch->staleSymbols(), (QHash<QString, qint64>{{"EURUSD", 60000}}));
    QCOMPARE(spy.count(), 1);
    m_now += 400; // the same whole second: no new report
    m_watch->check();
    QCOMPARE(spy.count(), 1);
    m_now += 600;
    m_watch->check();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(m_watch->priceAgeMs("EURUSD"), 61000);

    m_now += 30000; // USDJPY stale too
    m_watch->check();
    QCOMPARE(m_watch->staleSymbols().keys().size(), 2);

    m_watch->onQuotes(readQuotes(prices(R"({"EURUSD":{"bid":1.1,"ask":1.1001},"USDJPY":{}})")));
    QVERIFY(m_watch->staleSymbols().isEmpty());
    using Ages = QHash<QString, qint64>;
    QVERIFY(spy.last().first().value<Ages>().isEmpty());
    QCOMPARE(m_watch->priceAgeMs("GBPUSD"), -1);
}

void TestPriceFreshness::silenceOfTheFeed()
{
    QSignalSpy spy(m_watch.get(), &PriceFreshness::silenceChanged);
    m_watch->setConnected(true);
    m_now += 9999;
    m_watch->check();
    QCOMPARE(m_watch->silentSeconds(), 0);
    m_now += 1;
    m_watch->check();
    QCOMPARE(m_watch->silentSeconds(), 10);
    m_now += 2500;
    m_watch->check();
    QCOMPARE(m_watch->silentSeconds(), 12);
    m_watch->onFrame();
    QCOMPARE(m_watch->silentSeconds(), 0);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.last().first().toInt(), 0);
}

void TestPriceFreshness::nothingReportedWhileDisconnected()
{
    m_watch->setConnected(true);
    m_watch->setSymbols({"EURUSD"});
    m_now += 70000;
    m_watch->check();
    QCOMPARE(m_watch->staleSymbols().size(), 1);
    QCOMPARE(m_watch->silentSeconds(), 70);

    QSignalSpy stale(m_watch.get(), &PriceFreshness::staleSymbolsChanged);
    QSignalSpy silence(m_watch.get(), &PriceFreshness::silenceChanged);
    m_watch->setConnected(false);
    QVERIFY(m_watch->staleSymbols().isEmpty());
    QCOMPARE(m_watch->silentSeconds(), 0);
    QCOMPARE(stale.count(), 1);
    QCOMPARE(silence.count(), 1);
    m_now += 70000;
    m_watch->check();
    QCOMPARE(stale.count(), 1);

    // A new connection starts everything fresh.
    m_watch->setConnected(true);
    QVERIFY(m_watch->staleSymbols().isEmpty());
    QCOMPARE(m_watch->priceAgeMs("EURUSD"), 0);
}

QTEST_GUILESS_MAIN(TestPriceFreshness)
#include "test_pricefreshness.moc"
