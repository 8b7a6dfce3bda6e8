// An expert on a chart window, in its own process: attaching and its lines, the name label and
// title, the comment label, replacing and removing, ticks after the forming bar, the order body,
// and the orders that count as positions until the trade list shows them.

#include "chart/chartwindow.h"
#include "experts/expertprocess.h"
#include "expertscripts.h"
#include "hourlycandles.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace {

QJsonObject price(double bid, double ask)
{
    return QJsonObject{{QStringLiteral("EURUSD"),
                        QJsonObject{{QStringLiteral("bid"), bid}, {QStringLiteral("ask"), ask}}}};
}

QJsonObject trade(const QString &id)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                       {QStringLiteral("type"), QStringLiteral("BUY")},
                       {QStringLiteral("entryPrice"), 1.1},
                       {QStringLiteral("status"), QStringLiteral("OPEN")}};
}

struct Line
{
    QString source;
    QString message;
};

class Chart
{
public:
    Chart() : window(nullptr, QStringLiteral("EURUSD"), 5, QStringLiteral("1h"), QString())
    {
        window.resize(760, 460);
        window.chart()->setCandles(hourlyCandles(50));
        QObject::connect(&window, &ChartWindow::expertLog, &window,
                         [this](const QString &source, const QString &message) {
                             lines.append(Line{source, message});
                         });
        QObject::connect(
            &window, &ChartWindow::expertOrderRequested, &window,
            [this](const QJsonObject &body, const ChartWindow::ExpertOrderAnswer &answered) {
                orders.append(body);
                answers.append(answered);
            });
    }
    // Attaches and waits until the expert runs or has failed.
    void attach(const QString &path)
    {
        const qsizetype before = lines.size();
        window.attachExpert(path);
        (void)QTest::qWaitFor(
            [&] {
                return window.isExpertRunning() ||
                       !messages().mid(before).filter(QStringLiteral("Failed to load")).isEmpty();
            },
            30000);
    }
    // A price, and the wait for the line it makes the expert print.
    bool tick(const QJsonObject &price)
    {
        const qsizetype before = lines.size();
        window.onPrices(readQuotes(price));
        return QTest::qWaitFor([&] { return lines.size() > before; }, 20000);
    }
    QStringList messages() const
    {
        QStringList list;
        for (const Line &line : lines)
            list.append(line.message);
        return list;
    }
    QLabel *label(const QString &accessibleName) const
    {
        const auto labels = window.chart()->findChildren<QLabel *>();
        for (QLabel *l : labels) {
            if (l->accessibleName() == accessibleName)
                return l;
        }
        return nullptr;
    }

    ChartWindow window;
    QList<Line> lines;
    QList<QJsonObject> orders;
    QList<ChartWindow::ExpertOrderAnswer> answers;
};

} // namespace

class TestChartWindowExpert : public QObject
{
    Q_OBJECT

    TestEnv m_env;
    ExpertScripts m_scripts;

private slots:
    void attachShowsNameAndTitle()
    {
        Chart chart;
        chart.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart.window));
        QSignalSpy title(&chart.window, &ChartWindow::titleChanged);
        chart.attach(m_scripts.write(QStringLiteral("Named.js"), QStringLiteral("var a;")));
        QVERIFY(chart.window.hasExpert());
        QCOMPARE(chart.window.expertName(), QStringLiteral("Named"));
        QCOMPARE(chart.messages(), QStringList{QStringLiteral("Named loaded")});
        QCOMPARE(chart.lines.first().source, QStringLiteral("Named"));
        QCOMPARE(chart.window.windowTitle(), QStringLiteral("EURUSD,H1  \u2022  Named"));
        QCOMPARE(title.last().at(0).toString(), chart.window.windowTitle());
        QLabel *label = chart.label(QStringLiteral("Expert Advisor"));
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("Named"));
        auto placed = [&] {
            return label->x() == chart.window.chart()->width() - label->width() - 60 &&
                   label->y() == 6;
        };
        QVERIFY(placed());
        chart.window.resize(500, 300);
        QTRY_VERIFY(placed());
        QCOMPARE(label->x(), 500 - label->width() - 60);
    }

    void failedLoads_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << "Missing.js" << QString() << QString();
        QTest::newRow("syntax error on line 3")
            << "Broken.js"
            << "var a;\nvar b;\nvar c = ;\n"
            << "Failed to load: SyntaxError at line 3: Expected token `numeric literal'";
    }
    void failedLoads()
    {
        QFETCH(QString, name);
        QFETCH(QString, source);
        QFETCH(QString, message);
        Chart chart;
        const QString path = source.isNull() ? m_scripts.path(name) : m_scripts.write(name, source);
        if (message.isEmpty())
            message = u"Failed to load: Cannot open " + path;
        chart.attach(path);
        QCOMPARE(chart.messages(), QStringList{message});
        QCOMPARE(chart.lines.first().source, QFileInfo(name).completeBaseName());
        QVERIFY(!chart.window.hasExpert());
        QVERIFY(!chart.window.expertProcess());
        QCOMPARE(chart.window.windowTitle(), QStringLiteral("EURUSD,H1"));
        QVERIFY(!chart.label(QStringLiteral("Expert Advisor"))->isVisible());
        QTRY_COMPARE(chart.window.findChildren<ExpertProcess *>().size(), 0);
    }

    void replacingRunsTheOldDeinitFirst()
    {
        Chart chart;
        chart.attach(m_scripts.write(QStringLiteral("One.js"),
                                     QStringLiteral("function OnDeinit() { Print('one out'); }")));
        chart.attach(m_scripts.write(QStringLiteral("Two.js"),
                                     QStringLiteral("function OnInit() { Print('two in'); }")));
        QCOMPARE(chart.messages(),
                 (QStringList{QStringLiteral("One loaded"), QStringLiteral("one out"),
                              QStringLiteral("two in"), QStringLiteral("Two loaded")}));
        QCOMPARE(chart.lines.at(1).source, QStringLiteral("One"));
        QCOMPARE(chart.lines.at(2).source, QStringLiteral("Two"));
        QCOMPARE(chart.window.expertName(), QStringLiteral("Two"));
        // A failing replacement leaves no expert, also not the old one.
        chart.attach(m_scripts.path(QStringLiteral("Gone.js")));
        QVERIFY(!chart.window.hasExpert());
        QCOMPARE(chart.window.windowTitle(), QStringLiteral("EURUSD,H1"));
        QTRY_COMPARE(chart.window.findChildren<ExpertProcess *>().size(), 0);
    }

    void removeExpert()
    {
        Chart chart;
        QSignalSpy state(&chart.window, &ChartWindow::expertStateChanged);
        chart.attach(m_scripts.write(QStringLiteral("Leaving.js"),
                                     QStringLiteral("function OnInit() { Comment('hi'); }\n"
                                                    "function OnDeinit() { Print('bye'); }")));
        QVERIFY(chart.window.isExpertRunning());
        chart.window.removeExpert();
        QVERIFY(!chart.window.hasExpert());
        QTRY_COMPARE(chart.lines.size(), 3);
        QCOMPARE(chart.messages(),
                 (QStringList{QStringLiteral("Leaving loaded"), QStringLiteral("bye"),
                              QStringLiteral("Leaving removed")}));
        QVERIFY(!chart.window.hasExpert());
        QCOMPARE(chart.window.windowTitle(), QStringLiteral("EURUSD,H1"));
        QVERIFY(chart.label(QStringLiteral("Expert Advisor"))->isHidden());
        QVERIFY(chart.label(QStringLiteral("Expert comment"))->isHidden());
        QVERIFY(state.size() >= 2);
        chart.window.removeExpert(); // nothing attached: nothing happens
        QCOMPARE(chart.lines.size(), 3);
    }

    void removeFromTheChartMenu()
    {
        Chart chart;
        auto removeEntry = [&chart]() -> QAction * {
            std::unique_ptr<QMenu> menu(chart.window.createChartMenu());
            const auto actions = menu->actions();
            for (QAction *action : actions) {
                if (action->text() == QStringLiteral("Remove Expert")) {
                    action->setParent(&chart.window); // outlives the menu
                    return action;
                }
            }
            return nullptr;
        };
        QVERIFY(!removeEntry());
        chart.attach(m_scripts.write(QStringLiteral("Menu.js"),
                                     QStringLiteral("function OnDeinit() { Print('out'); }")));
        QAction *entry = removeEntry();
        QVERIFY(entry);
        entry->trigger();
        QVERIFY(!chart.window.hasExpert());
        QTRY_COMPARE(chart.lines.size(), 3);
        QCOMPARE(chart.messages().mid(1),
                 (QStringList{QStringLiteral("out"), QStringLiteral("Menu removed")}));
    }

    void commentLabel()
    {
        Chart chart;
        chart.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart.window));
        chart.attach(
            m_scripts.write(QStringLiteral("Commenting.js"),
                            QStringLiteral("var n = 0;\nfunction OnTick() { ++n; Comment(n == 2 ? "
                                           "'' : 'state', n); Print(n); }")));
        QLabel *label = chart.label(QStringLiteral("Expert comment"));
        QVERIFY(label && label->isHidden());
        // Plain text: markup in a comment is shown, never rendered.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(chart.tick(price(1.2, 1.2002)));
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("state 1"));
        QCOMPARE(label->pos(), QPoint(8, 60));
        // Comment('', 2) joins to " 2": not empty. An empty text hides the label.
        chart.attach(
            m_scripts.write(QStringLiteral("Commenting.js"),
                            QStringLiteral("var n = 0;\nfunction OnTick() { ++n; Comment(n == 2 "
                                           "? '' : 'again'); Print(n); }")));
        QVERIFY(chart.tick(price(1.2, 1.2002)));
        QVERIFY(label->isVisible());
        QVERIFY(chart.tick(price(1.2, 1.2002)));
        QVERIFY(label->isHidden());
        QVERIFY(chart.tick(price(1.2, 1.2002)));
        QVERIFY(label->isVisible());
        QCOMPARE(label->pos(), QPoint(8, 60));
    }

    void tickSeesTheFoldedPrice()
    {
        Chart chart;
        chart.attach(m_scripts.write(
            QStringLiteral("Seeing.js"),
            QStringLiteral("function OnTick() { Print(Bid, Ask, Close(0), Bars()); }")));
        QVERIFY(chart.tick(price(1.3, 1.3002)));
        QCOMPARE(chart.messages().last(), QStringLiteral("1.3 1.3002 1.3001 50"));
        // Another symbol's price does not tick the expert.
        chart.window.onPrices(readQuotes(
            QJsonObject{{QStringLiteral("GBPUSD"), QJsonObject{{QStringLiteral("bid"), 1.0}}}}));
        QTest::qWait(300);
        QCOMPARE(chart.lines.size(), 2);
        // A quote naming one side ticks it with the other side's last price.
        QVERIFY(chart.tick(
            QJsonObject{{QStringLiteral("EURUSD"), QJsonObject{{QStringLiteral("bid"), 1.3004}}}}));
        QCOMPARE(chart.messages().last(), QStringLiteral("1.3004 1.3002 1.3003 50"));
        QVERIFY(chart.tick(
            QJsonObject{{QStringLiteral("EURUSD"), QJsonObject{{QStringLiteral("ask"), 1.3008}}}}));
        QCOMPARE(chart.messages().last(), QStringLiteral("1.3004 1.3008 1.3006 50"));
    }

    void onTickErrorKeepsTheName()
    {
        Chart chart;
        chart.attach(
            m_scripts.write(QStringLiteral("Failing.js"),
                            QStringLiteral("function OnTick() { throw new Error('no'); }")));
        QSignalSpy state(&chart.window, &ChartWindow::expertStateChanged);
        QVERIFY(chart.tick(price(1.3, 1.3002)));
        QTRY_VERIFY(!chart.window.isExpertRunning());
        chart.window.onPrices(readQuotes(price(1.3, 1.3002)));
        QTest::qWait(200);
        QVERIFY(!state.isEmpty());
        QCOMPARE(
            chart.messages(),
            (QStringList{QStringLiteral("Failing loaded"), QStringLiteral("OnTick: no (line 1)"),
                         QStringLiteral("Stopped after error in OnTick: OnTick: no (line 1)")}));
        QVERIFY(chart.window.hasExpert());
        QVERIFY(!chart.window.isExpertRunning());
        QVERIFY(chart.window.windowTitle().endsWith(QStringLiteral("Failing")));
    }

    void twoChartsKeepTheirOwnExperts()
    {
        Chart first, second;
        first.attach(
            m_scripts.write(QStringLiteral("Alpha.js"),
                            QStringLiteral("var me = 'alpha';\nfunction OnTick() { Print(me); }")));
        second.attach(
            m_scripts.write(QStringLiteral("Beta.js"),
                            QStringLiteral("var me = 'beta';\nfunction OnTick() { Print(me); }")));
        QVERIFY(first.tick(price(1.3, 1.3002)));
        QCOMPARE(first.lines.last().source, QStringLiteral("Alpha"));
        QCOMPARE(first.lines.last().message, QStringLiteral("alpha"));
        QTest::qWait(200);
        QCOMPARE(second.lines.size(), 1);
        QVERIFY(second.tick(price(1.3, 1.3002)));
        QCOMPARE(second.lines.last().source, QStringLiteral("Beta"));
        QCOMPARE(second.lines.last().message, QStringLiteral("beta"));
    }

    void orderBodyAndPendingOrders()
    {
        Chart chart;
        chart.window.setTradeRecords(TradeRecord::readAll(QJsonArray{trade(QStringLiteral("old"))}),
                                     {});
        chart.attach(m_scripts.write(
            QStringLiteral("Buyer.js"),
            QStringLiteral(
                "function OnTick() { if (Positions.count() < 2) Trade.buy(0.2, { sl: 1.05 }); "
                "Print(Positions.count()); }")));
        for (int i = 0; i < 3; ++i)
            QVERIFY(chart.tick(price(1.3, 1.3002)));
        // One order, counted as a position from the moment it was sent; it carries the
        // expert's tag, by which its position is known as the expert's.
        QCOMPARE(chart.orders.size(), 1);
        QCOMPARE(chart.orders.first(),
                 (QJsonObject{{QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                              {QStringLiteral("type"), QStringLiteral("BUY")},
                              {QStringLiteral("orderKind"), QStringLiteral("MARKET")},
                              {QStringLiteral("lotSize"), 0.2},
                              {QStringLiteral("stopLoss"), 1.05},
                              {QStringLiteral("comment"), chart.window.expertProcess()->tag()}}));
        QCOMPARE(chart.messages().last(), QStringLiteral("2"));
        // Refused: no longer counted, so the next tick orders again.
        chart.answers.takeFirst()(false, QString());
        QVERIFY(chart.tick(price(1.3, 1.3002)));
        QCOMPARE(chart.orders.size(), 2);
        // Accepted: counted until the trade list shows the new position, then through the list.
        chart.answers.takeFirst()(true, QStringLiteral("new"));
        chart.window.setTradeRecords(TradeRecord::readAll(QJsonArray{trade(QStringLiteral("old"))}),
                                     {});
        QVERIFY(chart.tick(price(1.3, 1.3002)));
        QCOMPARE(chart.messages().last(), QStringLiteral("2"));
        chart.window.setTradeRecords(TradeRecord::readAll(QJsonArray{trade(QStringLiteral("old")),
                                                                     trade(QStringLiteral("new"))}),
                                     {});
        QVERIFY(chart.tick(price(1.3, 1.3002)));
        QCOMPARE(chart.messages().last(), QStringLiteral("2"));
        QCOMPARE(chart.orders.size(), 2);
        chart.window.setTradeRecords(TradeRecord::readAll(QJsonArray{trade(QStringLiteral("new"))}),
                                     {});
        QVERIFY(chart.tick(price(1.3, 1.3002)));
        QCOMPARE(chart.orders.size(), 3);
    }
};

QTEST_MAIN(TestChartWindowExpert)
#include "test_chartwindow_expert.moc"
