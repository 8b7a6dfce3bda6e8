// The terminal's bounds on an expert, each on its own: lines per second and the count of those
// left out, the cut of a line and of a comment, the processor share over its window, orders and
// closes under the order limit, and the positions an expert may close.

#include "experts/expertcpushare.h"
#include "experts/expertlinelimiter.h"
#include "experts/expertorderlimit.h"
#include "experts/experttext.h"
#include "experts/experttradescope.h"

#include <QTest>

namespace {

TradeRecord position(const QString &id, const QString &comment = QString())
{
    TradeRecord record;
    record.id = id;
    record.symbol = QStringLiteral("EURUSD");
    record.comment = comment;
    return record;
}

QStringList ids(const QList<TradeRecord> &positions)
{
    QStringList list;
    for (const TradeRecord &p : positions)
        list << p.id;
    return list;
}

} // namespace

class TestExpertBounds : public QObject
{
    Q_OBJECT

private slots:
    void linesPerSecond()
    {
        ExpertLineLimiter limiter(3);
        int passed = 0;
        for (int i = 0; i < 10; ++i)
            passed += limiter.admit(100 + i) ? 1 : 0;
        QCOMPARE(passed, 3);
        // Not before the second they fell in has ended.
        QCOMPARE(limiter.takeDropped(1099), 0);
        limiter.addDropped(5); // left out by the process itself
        QCOMPARE(limiter.takeDropped(1100), 12);
        QCOMPARE(limiter.takeDropped(5000), 0);
        // A new second starts with the next line.
        QVERIFY(limiter.admit(1200));
        QVERIFY(limiter.admit(1201));
        QVERIFY(limiter.admit(1202));
        QVERIFY(!limiter.admit(2199));
        QVERIFY(limiter.admit(2200));
        QCOMPARE(limiter.takeAllDropped(), 1);
    }

    void textsAreCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("comment");
        QTest::addColumn<QString>("shown");
        const QString ellipsis(u'\u2026');
        QTest::newRow("short line") << "abc" << false << "abc";
        QTest::newRow("line of 1,000") << QString(1000, u'a') << false << QString(1000, u'a');
        QTest::newRow("line of 1,001")
            << QString(1001, u'a') << false << QString(999, u'a') + ellipsis;
        // A character of two units is never split.
        QTest::newRow("pair at the cut")
            << QString(998, u'a') + QStringLiteral("\U0001F600") + QStringLiteral("zz") << false
            << QString(998, u'a') + ellipsis;
        QTest::newRow("comment of 40 lines") << QStringLiteral("x\n").repeated(39) + u'x' << true
                                             << QStringLiteral("x\n").repeated(39) + u'x';
        QTest::newRow("40 lines and a line break")
            << QStringLiteral("x\n").repeated(40) << true << QStringLiteral("x\n").repeated(40);
        QTest::newRow("comment of 41 lines")
            << QStringLiteral("x\n").repeated(40) + u'x' << true
            << QStringLiteral("x\n").repeated(39) + u'x' + ellipsis;
        QTest::newRow("comment of 4,001 characters")
            << QString(4001, u'b') << true << QString(3999, u'b') + ellipsis;
        QTest::newRow("long lines, few of them")
            << QString(3000, u'c') + u'\n' + QString(3000, u'c') << true
            << QString(3000, u'c') + u'\n' + QString(998, u'c') + ellipsis;
    }
    void textsAreCut()
    {
        QFETCH(QString, text);
        QFETCH(bool, comment);
        QFETCH(QString, shown);
        QCOMPARE(comment ? ExpertText::comment(text) : ExpertText::line(text), shown);
    }

    void processorShare_data()
    {
        QTest::addColumn<QList<QPoint>>("samples"); // (wall ms, processor ms)
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("exceeds");
        QTest::newRow("under a second measured")
            << QList<QPoint>{{0, 0}, {900, 900}} << 50 << false;
        QTest::newRow("busy for a second") << QList<QPoint>{{0, 0}, {1000, 600}} << 50 << true;
        QTest::newRow("exactly at the limit") << QList<QPoint>{{0, 0}, {1000, 500}} << 50 << false;
        QTest::newRow("a busy start, idle since")
            << QList<QPoint>{{0, 0},      {500, 500},  {1000, 500}, {2000, 500},
                             {3000, 500}, {3500, 500}, {4000, 500}}
            << 50 << false;
        QTest::newRow("busy lately")
            << QList<QPoint>{{0, 0}, {3000, 0}, {4000, 0}, {5000, 900}, {6000, 1800}, {7000, 2700}}
            << 50 << true;
    }
    void processorShare()
    {
        QFETCH(QList<QPoint>, samples);
        QFETCH(int, percent);
        ExpertCpuShare share;
        for (const QPoint &s : samples)
            share.sample(s.x(), s.y());
        QTEST(share.exceeds(percent), "exceeds");
    }

    void orderLimit()
    {
        ExpertOrderLimit limit;
        limit.set(3, 1000);
        QVERIFY(limit.admit(0) && limit.admit(10) && limit.admit(20));
        QVERIFY(!limit.admit(30));
        QVERIFY(limit.isReached());
        // Reached for good, also once the window has passed.
        QVERIFY(!limit.admit(5000));
        ExpertOrderLimit sliding;
        sliding.set(2, 1000);
        QVERIFY(sliding.admit(0) && sliding.admit(500));
        QVERIFY(sliding.admit(1000)); // the first has left the window
        ExpertOrderLimit none;
        for (int i = 0; i < 100; ++i)
            QVERIFY(none.admit(i));
    }

    void closesOnlyItsOwn()
    {
        ExpertTradeScope scope(QStringLiteral("EA Probe 1"));
        scope.orderOpened(QStringLiteral("by-id"));
        scope.positionsShown({position(QStringLiteral("manual")),
                              position(QStringLiteral("other"), QStringLiteral("EA Probe 2")),
                              position(QStringLiteral("by-id")),
                              position(QStringLiteral("by-tag"), QStringLiteral("EA Probe 1"))});
        QCOMPARE(ids(scope.takeClosable(0)),
                 (QStringList{QStringLiteral("by-id"), QStringLiteral("by-tag")}));
        // Under way: not again, until it fails or its wait runs out.
        QCOMPARE(ids(scope.takeClosable(10)), QStringList{});
        scope.closeAnswered(QStringLiteral("by-tag"), false);
        QCOMPARE(ids(scope.takeClosable(20)), QStringList{QStringLiteral("by-tag")});
        QCOMPARE(ids(scope.takeClosable(ExpertTradeScope::awaitMs)),
                 QStringList{QStringLiteral("by-id")});
        // Closed: the list no longer shows it, and an id seen and gone is forgotten.
        scope.closeAnswered(QStringLiteral("by-id"), true);
        scope.positionsShown({position(QStringLiteral("manual"))});
        scope.positionsShown(
            {position(QStringLiteral("manual")), position(QStringLiteral("by-id"))});
        QCOMPARE(ids(scope.takeClosable(2 * ExpertTradeScope::awaitMs)), QStringList{});
    }

    // An order's id may come before any list shows its position.
    void idBeforeTheList()
    {
        ExpertTradeScope scope(QStringLiteral("EA Probe 1"));
        scope.positionsShown({});
        scope.orderOpened(QStringLiteral("new"));
        scope.positionsShown({});
        scope.positionsShown({position(QStringLiteral("new"))});
        QCOMPARE(ids(scope.takeClosable(0)), QStringList{QStringLiteral("new")});
    }
};

QTEST_GUILESS_MAIN(TestExpertBounds)
#include "test_expertbounds.moc"
