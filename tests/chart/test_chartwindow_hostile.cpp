// The hostile experts that once froze, filled or killed the terminal, each on a chart beside a
// second chart whose expert answers every price: each is contained (its own process ended with
// its line, or its output cut and limited) while the other chart's expert still gets every
// price and the event loop never stalls.

#include "chart/chartwindow.h"

#include "base/diagnosticlog.h"
#include "base/settingsstore.h"
#include "experts/expertprocess.h"
#include "expertscripts.h"
#include "hourlycandles.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

namespace {

QJsonObject price(double bid)
{
    return QJsonObject{
        {QStringLiteral("EURUSD"),
         QJsonObject{{QStringLiteral("bid"), bid}, {QStringLiteral("ask"), bid + 2e-4}}}};
}

QJsonObject position(const QString &id, const QString &comment)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                       {QStringLiteral("type"), QStringLiteral("BUY")},
                       {QStringLiteral("entryPrice"), 1.1},
                       {QStringLiteral("status"), QStringLiteral("OPEN")},
                       {QStringLiteral("comment"), comment}};
}

class Chart
{
public:
    Chart() : window(nullptr, QStringLiteral("EURUSD"), 5, QStringLiteral("1h"), QString())
    {
        window.resize(760, 460);
        window.chart()->setCandles(hourlyCandles(50));
        QObject::connect(
            &window, &ChartWindow::expertLog, &window,
            [this](const QString &, const QString &message) { lines.append(message); });
    }
    bool attach(const QString &path)
    {
        window.attachExpert(path);
        return QTest::qWaitFor([this] { return window.isExpertRunning(); }, 30000);
    }
    QLabel *comment() const
    {
        const auto labels = window.chart()->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (label->accessibleName() == u"Expert comment")
                return label;
        }
        return nullptr;
    }

    ChartWindow window;
    QStringList lines;
};

// How long the event loop went without turning, at most, while it ran.
class StallProbe
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            if (m_clock.isValid())
                m_longest = qMax(m_longest, m_clock.restart());
            else
                m_clock.start();
        });
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace

class TestChartWindowHostile : public QObject
{
    Q_OBJECT

    TestEnv m_env;
    ExpertScripts m_scripts;

private slots:
    void initTestCase()
    {
        QVERIFY(::mkfifo(qPrintable(m_scripts.path(QStringLiteral("fifo"))), 0600) == 0);
        // Building the nested array takes its time in a sanitizer build.
        SettingsStore::instance().settings().setValue(QStringLiteral("experts/handlerBudgetMs"),
                                                      5000);
    }

    void containedBesideAnotherChart_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("ticksPerSecond");
        QTest::addColumn<QString>("line");    // the hostile chart's line that says it is over
        QTest::addColumn<QString>("comment"); // or the comment it ends up showing
        QTest::addColumn<int>("cpuPercent");
        const QString fifo = m_scripts.path(QStringLiteral("fifo"));
        QTest::newRow("image of a FIFO in the comment")
            << "function OnTick() { Comment(\"<img src='" + fifo + "'>\"); }" << 20 << QString()
            << "<img src='" + fifo + "'>" << 50;
        QTest::newRow("image of /dev/zero in the comment")
            << "function OnTick() { Comment(\"<img src='/dev/zero'>\"); }" << 20 << QString()
            << "<img src='/dev/zero'>" << 50;
        QTest::newRow("50 MB comment")
            << "function OnTick() { Comment('z'.repeat(50 * 1024 * 1024)); }" << 4 << QString()
            << QString(3999, u'z') + u'\u2026' << 50;
        QTest::newRow("200,000-row rich-text table")
            << "var rows = [];\nfor (var i = 0; i < 200000; ++i) rows.push('<tr><td>' + i + "
               "'</td></tr>');\nvar table = '<table>' + rows.join('') + '</table>';\n"
               "function OnTick() { Comment(table); }"
            << 4 << QString()
            << QString(QStringLiteral("<table>") +
                       [] {
                           QString rows;
                           for (int i = 0; rows.size() < 4000; ++i)
                               rows += QStringLiteral("<tr><td>%1</td></tr>").arg(i);
                           return rows;
                       }())
                       .left(3999) +
                   u'\u2026'
            << 50;
        QTest::newRow("Print and console flood")
            << "function OnTick() { for (var i = 0; i < 5000; ++i) { Print('flood', i);\n"
               "  console.log('flood', i); } }"
            << 20 << "lines dropped (more than 50 lines per second)" << QString() << 50;
        QTest::newRow("990 ms handlers at 4 ticks per second")
            << "function OnTick() { var t = Date.now(); while (Date.now() - t < 990) {} }" << 4
            << "Stopped — CPU limit 50 %" << QString() << 50;
        QTest::newRow("80 MB kept per tick")
            << "var keep = [];\nfunction OnTick() { keep.push(new Array(10 * 1024 * "
               "1024).fill(1.5)); }"
            << 20 << "Stopped — memory limit 512 MB" << QString() << 100;
        QTest::newRow("deeply nested array printed")
            << "var o = [];\nfor (var i = 0; i < 1e6; ++i) o = [o];\n"
               "function OnTick() { Print(o); }"
            << 4 << "Stopped — crashed (SIGSEGV)" << QString() << 50;
    }
    void containedBesideAnotherChart()
    {
        QFETCH(QString, source);
        QFETCH(int, ticksPerSecond);
        QFETCH(QString, line);
        QFETCH(QString, comment);
        QFETCH(int, cpuPercent);
        Chart bystander;
        QVERIFY(bystander.attach(m_scripts.write(
            QStringLiteral("Bystander.js"), QStringLiteral("function OnTick() { Print(Bid); }"))));
        // Where the point is memory, the processor share stays out of the way.
        SettingsStore::instance().settings().setValue(QStringLiteral("experts/cpuSharePercent"),
                                                      cpuPercent);
        Chart hostile;
        hostile.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hostile.window));
        QVERIFY(hostile.attach(m_scripts.write(QStringLiteral("Hostile.js"), source)));
        SettingsStore::instance().settings().remove(QStringLiteral("experts/cpuSharePercent"));
        const qint64 logBefore = QFileInfo(diagnosticLogPath()).size();

        StallProbe probe;
        QElapsedTimer clock;
        clock.start();
        double bid = 1.2;
        qint64 slowest = 0;
        auto over = [&] {
            if (!line.isEmpty())
                return !hostile.lines.filter(line).isEmpty();
            return hostile.comment()->isVisible() && hostile.comment()->text() == comment;
        };
        while (!over() && hostile.window.isExpertRunning() && clock.elapsed() < 60000) {
            bid += 1e-5;
            hostile.window.onPrices(readQuotes(price(bid)));
            // The other chart's expert still sees this very price.
            QElapsedTimer round;
            round.start();
            const QString expected = QString::number(bid, 'g', QLocale::FloatingPointShortest);
            bystander.window.onPrices(readQuotes(price(bid)));
            QVERIFY(QTest::qWaitFor([&] { return bystander.lines.last() == expected; }, 5000));
            slowest = qMax(slowest, round.elapsed());
            QTest::qWait(1000 / ticksPerSecond);
        }
        QTRY_VERIFY2(over(), qPrintable(hostile.lines.join(u'\n')));
        qInfo("contained after %lld ms; the other expert answered within %lld ms, the event "
              "loop stalled at most %lld ms",
              clock.elapsed(), slowest, probe.longestMs());
        QVERIFY2(probe.longestMs() < 500, qPrintable(QString::number(probe.longestMs())));
        QVERIFY(bystander.window.isExpertRunning());
        QCOMPARE(bystander.lines.filter(QStringLiteral("Stopped")), QStringList{});

        if (!comment.isEmpty()) {
            QCOMPARE(hostile.comment()->textFormat(), Qt::PlainText);
            QVERIFY(hostile.window.isExpertRunning());
        }
        if (line.startsWith(u"Stopped")) {
            QCOMPARE(hostile.lines.filter(QStringLiteral("Stopped")), QStringList{line});
            QVERIFY(!hostile.window.isExpertRunning());
            QVERIFY(hostile.window.hasExpert());
        }
        if (line.contains(u"dropped")) {
            // At most a second's worth of lines got through per second, each cut.
            const QStringList flood = hostile.lines.filter(QStringLiteral("flood"));
            QVERIFY2(flood.size() <= 50 * (clock.elapsed() / 1000 + 2),
                     qPrintable(QString::number(flood.size())));
            QVERIFY(QFileInfo(diagnosticLogPath()).size() - logBefore < 1024 * 1024);
        }
    }

    // Closing all, many times a tick, closes the expert's own positions once each, never a
    // manual one or another expert's, and every close counts toward the order limit.
    void closeAllFloodClosesOnlyItsOwn()
    {
        Chart chart;
        QVERIFY(chart.attach(m_scripts.write(QStringLiteral("Closer.js"),
                                             QStringLiteral("function OnTick() { Trade.buy(0.1);\n"
                                                            "  for (var i = 0; i < 200; ++i) "
                                                            "Trade.closeAll(); }"))));
        const QString tag = chart.window.expertProcess()->tag();
        QJsonArray open{position(QStringLiteral("manual"), QString()),
                        position(QStringLiteral("other"), QStringLiteral("EA Other 0badc0de"))};
        QStringList requested;
        int orders = 0;
        connect(&chart.window, &ChartWindow::expertOrderRequested, this,
                [&](const QJsonObject &body, const ChartWindow::ExpertOrderAnswer &answered) {
                    // The server opens it; the next list shows it.
                    const QString id = QStringLiteral("own%1").arg(++orders);
                    QCOMPARE(body.value(QStringLiteral("comment")).toString(), tag);
                    answered(true, id);
                    open.append(position(id, orders % 2 ? tag : QString()));
                    chart.window.setTradeRecords(TradeRecord::readAll(open), {});
                });
        connect(&chart.window, &ChartWindow::expertCloseAllRequested, this,
                [&](const QString &symbol, const QList<TradeRecord> &positions,
                    const ChartWindow::ExpertCloseAnswer &) {
                    QCOMPARE(symbol, QStringLiteral("EURUSD"));
                    for (const TradeRecord &p : positions)
                        requested << p.id;
                });
        chart.window.setTradeRecords(TradeRecord::readAll(open), {});
        double bid = 1.2;
        QElapsedTimer clock;
        clock.start();
        while (chart.window.isExpertRunning() && clock.elapsed() < 30000) {
            chart.window.onPrices(readQuotes(price(bid += 1e-5)));
            QTest::qWait(50);
        }
        QVERIFY(!chart.window.isExpertRunning());
        QTRY_VERIFY(!chart.lines.filter(QStringLiteral("expert order limit")).isEmpty());
        QVERIFY2(!requested.contains(QStringLiteral("manual")) &&
                     !requested.contains(QStringLiteral("other")),
                 qPrintable(requested.join(u',')));
        QCOMPARE(QSet<QString>(requested.cbegin(), requested.cend()).size(), requested.size());
        // Orders and closes together: ten requests, the eleventh stops the expert.
        QCOMPARE(orders + requested.size(), 10);
    }
};

QTEST_MAIN(TestChartWindowHostile)
#include "test_chartwindow_hostile.moc"
