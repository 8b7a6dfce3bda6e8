// The same expert on the same prices, live against the simulator and in the tester: it places
// the same orders, and the positions end the same way.

#include "ui/mainwindow.h"

#include "chart/chartwindow.h"
#include "experts/expertsfolder.h"
#include "lines.h"
#include "panes/logmodel.h"
#include "panes/navigatorwidget.h"
#include "panes/terminalpane.h"
#include "session/sessionmodel.h"
#include "simwindowtest.h"
#include "tester/testerrunner.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QSet>
#include <QTest>

#include <algorithm>

namespace {

// Acts on jumps of the bid only, so that what it does follows the prices alone: a jump up
// buys when it holds nothing, a jump down closes what it holds.
const char *parityExpert = R"(
var last = null;
function OnTick() {
    var b = Bid;
    if (last !== null) {
        var d = b - last;
        if (d > 0.00025 && Positions.count() === 0) {
            Print("order");
            Trade.buy(0.1, { slPoints: 60, tpPoints: 90 });
        } else if (d < -0.00025 && Positions.count() > 0) {
            Trade.closeAll();
        }
    }
    last = b;
    Print("tick " + b.toFixed(5) + " " + Positions.count());
}
)";

// The bid path in pips from the start: a buy that reaches its target, one that reaches its
// stop, a jump down with nothing open, and a buy closed by the expert. Stops and targets are
// reached by small steps, never by a jump: live, the position closed by the simulator on a
// price is known to the expert only a moment after that price.
const QList<double> pathPips{0,  1,  4,  5,  6,  7,    8,  9,    10, 11,   12, 13,  14.3, 14.5, 18,
                             17, 16, 15, 14, 13, 11.8, 11, 11.5, 8,  11.5, 11, 7.5, 7.25, 7};

struct Order
{
    QString side;
    double sl = 0;
    double tp = 0;
    QString end; // SL, TP or CLOSE
    bool operator==(const Order &) const = default;
};

QString describe(const QList<Order> &orders)
{
    QStringList out;
    for (const Order &o : orders)
        out << QStringLiteral("%1 sl %2 tp %3 %4")
                   .arg(o.side)
                   .arg(o.sl, 0, 'f', 5)
                   .arg(o.tp, 0, 'f', 5)
                   .arg(o.end);
    return out.join(u"; ");
}

double price5(double v)
{
    return std::round(v * 1e5) / 1e5;
}

} // namespace

class TestTesterParity : public SimWindowTest
{
    Q_OBJECT

private slots:
    void init()
    {
        startSimulator();
        m_account = accountId(1);
        QVERIFY(m_sim->control(u"pause_prices"_qs));
    }
    void cleanup() { stopSimulator(); }

    void liveAndTesterPlaceTheSameOrders()
    {
        startSession();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(QTest::qWaitFor([this] { return m_window->session()->hasSymbol(u"EURUSD"_qs); },
                                10000));
        ChartWindow *chart = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                m_window->openChart(u"EURUSD"_qs);
                chart = m_window->activeChart();
                return chart && chart->symbol() == u"EURUSD";
            },
            10000));
        for (QAction *action : m_window->findChildren<QAction *>()) {
            if (action->text() == u"Algo Trading" && !action->isChecked())
                action->trigger();
        }
        QVERIFY(m_window->algoTradingEnabled());

        const QString path = ExpertsFolder::path() + u"/Parity.js"_qs;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(parityExpert);
        file.close();
        emit m_window->navigator()->expertActivated(path);
        QTRY_VERIFY_WITH_TIMEOUT(chart->isExpertRunning(), 20000);

        // The account's own trades from before are not the expert's.
        QSet<QString> before;
        for (const QJsonArray &list : {history(), openTrades()}) {
            for (const QJsonValue &v : list)
                before.insert(v.toObject().value(u"id"_qs).toString());
        }

        // Live: each price through the simulator's feed, one at a time, each handled (and the
        // orders it caused known to the chart) before the next.
        const double base = 1.10000;
        const double spread = 0.0001;
        const LogModel *log = m_window->terminalPane()->expertsLog();
        for (double pips : pathPips) {
            const double bid = price5(base + pips * 0.0001);
            const qsizetype from = log->lineCount();
            QVERIFY(m_sim->control(u"set_price"_qs, {{u"symbol"_qs, u"EURUSD"_qs},
                                                     {u"bid"_qs, bid},
                                                     {u"ask"_qs, price5(bid + spread)}}));
            const QString seen = u"Parity: tick "_qs + QString::number(bid, 'f', 5) + u' ';
            QTRY_VERIFY_WITH_TIMEOUT(!lines(log, from).filter(seen).isEmpty(), 10000);
            // An order on its way would meet a later price: every one is filled first.
            QTRY_COMPARE_WITH_TIMEOUT(lines(log, 0).filter(u"EURUSD executed"_qs).size(),
                                      lines(log, 0).filter(u"Parity: order"_qs).size(), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(chart->openPositionCount(), qsizetype(openTrades().size()),
                                      10000);
            QTest::qWait(50);
            QTRY_COMPARE_WITH_TIMEOUT(chart->openPositionCount(), qsizetype(openTrades().size()),
                                      10000);
        }
        QList<Order> live;
        QJsonArray trades = history();
        for (const QJsonValue &v : openTrades())
            trades.append(v);
        QList<QJsonObject> sorted;
        for (const QJsonValue &v : std::as_const(trades)) {
            if (!before.contains(v.toObject().value(u"id"_qs).toString()))
                sorted.append(v.toObject());
        }
        std::sort(sorted.begin(), sorted.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return a.value(u"createdAt"_qs).toString() < b.value(u"createdAt"_qs).toString();
        });
        for (const QJsonObject &t : std::as_const(sorted)) {
            const QString reason = t.value(u"closeReason"_qs).toString();
            live.append(Order{t.value(u"type"_qs).toString(),
                              price5(t.value(u"stopLoss"_qs).toDouble()),
                              price5(t.value(u"takeProfit"_qs).toDouble()),
                              reason == u"MANUAL" ? u"CLOSE"_qs : reason});
        }

        // The tester: the same bids, each as a bar of one price (the history is of mid
        // prices, so the bid plus half the spread).
        TesterSettings settings;
        settings.expertPath = path;
        settings.symbol = u"EURUSD"_qs;
        settings.timeframe = u"1m"_qs;
        settings.spreadPoints = 10;
        QList<Candle> bars;
        qint64 t = 1767571200000;
        for (double pips : pathPips) {
            const double mid = base + pips * 0.0001 + spread / 2;
            bars.append(Candle{t, mid, mid, mid, mid, 1});
            t += 60000;
        }
        TesterRunner runner;
        TesterReport report;
        bool done = false;
        connect(&runner, &TesterRunner::finished, this, [&](const TesterReport &r, bool) {
            report = r;
            done = true;
        });
        runner.start(settings, bars);
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
        QList<Order> tested;
        for (const TesterTrade &tr : std::as_const(report.trades)) {
            const QString end = tr.reason == TesterTrade::Reason::End
                                    ? QString()
                                    : TesterTrade::reasonCode(tr.reason);
            tested.append(Order{tr.buy ? u"BUY"_qs : u"SELL"_qs, price5(tr.stopLoss),
                                price5(tr.takeProfit), end});
        }
        QVERIFY2(live.size() == 3, qPrintable(describe(live) + u'\n' + lines(log, 0).join(u'\n')));
        QVERIFY2(live == tested, qPrintable(describe(live) + u"\n vs \n"_qs + describe(tested)));
    }

private:
    QJsonArray openTrades()
    {
        return m_sim
            ->request("GET", u"/api/trades/open?accountId=%1"_qs.arg(m_account), {}, m_token)
            .body.array();
    }
    QJsonArray history()
    {
        return m_sim
            ->request("GET", u"/api/trades/history?accountId=%1"_qs.arg(m_account), {}, m_token)
            .body.array();
    }
};

QTEST_MAIN(TestTesterParity)
#include "test_testerparity.moc"
