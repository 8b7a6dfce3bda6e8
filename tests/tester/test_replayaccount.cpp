#include "experts/replayaccount.h"

#include <QTest>

// The replay's fills, rules and figures on hand-made bars, without an expert: orders are
// placed from the price callback as an expert would place them.
namespace {

constexpr qint64 hourMs = 3600000;
constexpr qint64 dayMs = 86400000;
constexpr qint64 monday = 1767571200000; // 2026-01-05T00:00:00Z

Candle bar(qint64 time, double open, double high, double low, double close)
{
    return Candle{time, open, high, low, close, 1};
}

// A bar that only goes from open to close.
Candle move(qint64 time, double open, double close)
{
    return bar(time, open, std::max(open, close), std::min(open, close), close);
}

struct Order
{
    enum Kind
    {
        Buy,
        Sell,
        BuyLimit,
        BuyStop,
        SellLimit,
        SellStop
    };
    Kind kind = Buy;
    double price = 0; // pending orders
    double sl = 0;
    double tp = 0;
};

TesterSettings baseSettings(double spreadPoints = 0)
{
    TesterSettings s;
    s.digits = 5;
    s.contractSize = 100000;
    s.initialDeposit = 10000;
    s.spreadPoints = spreadPoints;
    return s;
}

void place(ReplayAccount &account, const Order &o, double lots = 1)
{
    QString error;
    bool ok = false;
    switch (o.kind) {
    case Order::Buy:
        ok = account.marketOrder(true, lots, o.sl, o.tp, &error);
        break;
    case Order::Sell:
        ok = account.marketOrder(false, lots, o.sl, o.tp, &error);
        break;
    case Order::BuyLimit:
        ok = account.pendingOrder(ReplayAccount::PendingKind::BuyLimit, lots, o.price, o.sl, o.tp,
                                  &error);
        break;
    case Order::BuyStop:
        ok = account.pendingOrder(ReplayAccount::PendingKind::BuyStop, lots, o.price, o.sl, o.tp,
                                  &error);
        break;
    case Order::SellLimit:
        ok = account.pendingOrder(ReplayAccount::PendingKind::SellLimit, lots, o.price, o.sl, o.tp,
                                  &error);
        break;
    case Order::SellStop:
        ok = account.pendingOrder(ReplayAccount::PendingKind::SellStop, lots, o.price, o.sl, o.tp,
                                  &error);
        break;
    }
    QVERIFY2(ok, qPrintable(error));
}

} // namespace

Q_DECLARE_METATYPE(Order)

class TestReplayAccount : public QObject
{
    Q_OBJECT

private slots:
    void barsArePlayedOpenExtremesClose_data()
    {
        QTest::addColumn<Candle>("candle");
        QTest::addColumn<QList<double>>("path");
        QTest::newRow("rising: low first")
            << bar(0, 1.1, 1.3, 1.0, 1.2) << QList<double>{1.1, 1.0, 1.3, 1.2};
        QTest::newRow("falling: high first")
            << bar(0, 1.2, 1.3, 1.0, 1.1) << QList<double>{1.2, 1.3, 1.0, 1.1};
        QTest::newRow("flat counts as rising")
            << bar(0, 1.1, 1.3, 1.0, 1.1) << QList<double>{1.1, 1.0, 1.3, 1.1};
    }
    void barsArePlayedOpenExtremesClose()
    {
        QFETCH(Candle, candle);
        QFETCH(QList<double>, path);
        const std::array<double, 4> p = ReplayAccount::path(candle);
        QCOMPARE((QList<double>{p[0], p[1], p[2], p[3]}), path);
    }

    // One order placed at the first price of the first bar, then the bars; the first closed
    // trade (or none) is what the row expects.
    void fillsOnTheWay_data()
    {
        QTest::addColumn<QList<Candle>>("bars");
        QTest::addColumn<Order>("order");
        QTest::addColumn<double>("spreadPoints");
        QTest::addColumn<double>("openPrice");
        QTest::addColumn<double>("closePrice");
        QTest::addColumn<QString>("reason"); // empty: still open at the end
        QTest::addColumn<int>("closeBar");

        const qint64 h = hourMs;
        // Buy at 1.10000, stop 1.09900, target 1.10100.
        const Order buy{Order::Buy, 0, 1.099, 1.101};
        QTest::newRow("rising bar crosses both: stop")
            << QList<Candle>{bar(0, 1.1, 1.102, 1.098, 1.1015)} << buy << 0.0 << 1.1 << 1.099
            << "SL" << 0;
        QTest::newRow("falling bar reaches the target first on its way, still the stop")
            << QList<Candle>{bar(0, 1.1, 1.102, 1.098, 1.0985)} << buy << 0.0 << 1.1 << 1.099
            << "SL" << 0;
        QTest::newRow("target only, at its level")
            << QList<Candle>{bar(0, 1.1, 1.1025, 1.0995, 1.101)} << buy << 0.0 << 1.1 << 1.101
            << "TP" << 0;
        QTest::newRow("gap through the stop fills at the open")
            << QList<Candle>{move(0, 1.1, 1.1), move(h, 1.098, 1.097)} << buy << 0.0 << 1.1 << 1.098
            << "SL" << 1;
        QTest::newRow("gap through the target fills at the open")
            << QList<Candle>{move(0, 1.1, 1.1), move(h, 1.103, 1.104)} << buy << 0.0 << 1.1 << 1.103
            << "TP" << 1;
        QTest::newRow("a later bar's target after a gap-free move")
            << QList<Candle>{move(0, 1.1, 1.1005), bar(h, 1.1005, 1.1012, 1.1001, 1.1008)} << buy
            << 0.0 << 1.1 << 1.101 << "TP" << 1;
        QTest::newRow("neither reached: open at the end")
            << QList<Candle>{bar(0, 1.1, 1.1009, 1.0991, 1.1)} << buy << 0.0 << 1.1 << 0.0 << ""
            << -1;

        // 20 points of spread: buys fill at the ask and close at the bid, sells the other way.
        QTest::newRow("spread: a buy opens at the ask, its stop is watched on the bid")
            << QList<Candle>{bar(0, 1.1, 1.1001, 1.0990, 1.1)} << Order{Order::Buy, 0, 1.0989, 0}
            << 20.0 << 1.1001 << 1.0989 << "SL" << 0;
        QTest::newRow("spread: a sell opens at the bid, its stop is watched on the ask")
            << QList<Candle>{bar(0, 1.1, 1.1010, 1.0999, 1.1)} << Order{Order::Sell, 0, 1.1011, 0}
            << 20.0 << 1.0999 << 1.1011 << "SL" << 0;
        QTest::newRow("spread: a sell's target on the ask")
            << QList<Candle>{bar(0, 1.1, 1.1002, 1.0985, 1.0990)}
            << Order{Order::Sell, 0, 0, 1.0990} << 20.0 << 1.0999 << 1.0990 << "TP" << 0;

        // Pending orders trigger on the ask (buys) or the bid (sells), at their level.
        QTest::newRow("buy stop triggers at its level, then its target in the same bar")
            << QList<Candle>{bar(0, 1.1, 1.103, 1.0995, 1.1025)}
            << Order{Order::BuyStop, 1.101, 1.1, 1.102} << 0.0 << 1.101 << 1.102 << "TP" << 0;
        QTest::newRow("buy limit gapped through fills at the open")
            << QList<Candle>{move(0, 1.1, 1.1), move(h, 1.098, 1.0985)}
            << Order{Order::BuyLimit, 1.099, 0, 0} << 0.0 << 1.098 << 0.0 << "" << -1;
        QTest::newRow("sell limit at its level")
            << QList<Candle>{move(0, 1.1, 1.1), bar(h, 1.1, 1.1012, 1.0995, 1.0998)}
            << Order{Order::SellLimit, 1.101, 0, 1.1} << 0.0 << 1.101 << 1.1 << "TP" << 1;
        QTest::newRow("sell stop on the bid with spread, then its stop on the ask")
            << QList<Candle>{bar(0, 1.1, 1.1, 1.0980, 1.0990), bar(h, 1.099, 1.1003, 1.0989, 1.1)}
            << Order{Order::SellStop, 1.0990, 1.1002, 0} << 10.0 << 1.099 << 1.1002 << "SL" << 1;
    }
    void fillsOnTheWay()
    {
        QFETCH(QList<Candle>, bars);
        QFETCH(Order, order);
        QFETCH(double, spreadPoints);
        QFETCH(double, openPrice);
        QFETCH(double, closePrice);
        QFETCH(QString, reason);
        QFETCH(int, closeBar);

        TesterSettings settings = baseSettings(spreadPoints);
        ReplayAccount account(settings, hourMs);
        bool placed = false;
        for (const Candle &c : bars) {
            account.replayBar(c, [&](int) {
                if (!std::exchange(placed, true))
                    place(account, order);
            });
        }
        const QList<TesterTrade> closed = account.trades();
        if (reason.isEmpty()) {
            QVERIFY(closed.isEmpty());
            QCOMPARE(account.openCount(), 1);
            account.finish(TesterTrade::Reason::End);
            QCOMPARE(account.trades().size(), 1);
            QCOMPARE(account.trades().first().openPrice, openPrice);
            return;
        }
        QCOMPARE(closed.size(), 1);
        const TesterTrade &t = closed.first();
        QCOMPARE(t.openPrice, openPrice);
        QCOMPARE(t.closePrice, closePrice);
        QCOMPARE(TesterTrade::reasonCode(t.reason), reason);
        QCOMPARE(t.closeTime / hourMs, qint64(closeBar));
        // The profit of one lot, in cents.
        const double points = (t.buy ? closePrice - openPrice : openPrice - closePrice) * 100000;
        QCOMPARE(t.profit, std::round(points * 100) / 100);
        QCOMPARE(account.balance(), 10000 + t.profit);
    }

    void ordersTheServerRefusesAreRefused_data()
    {
        QTest::addColumn<Order>("order");
        QTest::addColumn<QString>("error");
        QTest::newRow("buy stop above the bid")
            << Order{Order::Buy, 0, 1.1002, 0} << "Stop loss must be below the bid for a buy";
        QTest::newRow("sell target above the ask")
            << Order{Order::Sell, 0, 0, 1.1005} << "Take profit must be below the ask for a sell";
        QTest::newRow("pending stop beyond its price")
            << Order{Order::BuyStop, 1.101, 1.102, 0}
            << "Stop loss and take profit must lie on either side of the pending price";
    }
    void ordersTheServerRefusesAreRefused()
    {
        QFETCH(Order, order);
        QFETCH(QString, error);
        ReplayAccount account(baseSettings(), hourMs);
        QString refused;
        account.replayBar(move(0, 1.1, 1.1), [&](int index) {
            if (index != 0)
                return;
            const bool buy = order.kind == Order::Buy;
            const bool ok = order.kind <= Order::Sell
                                ? account.marketOrder(buy, 1, order.sl, order.tp, &refused)
                                : account.pendingOrder(ReplayAccount::PendingKind::BuyStop, 1,
                                                       order.price, order.sl, order.tp, &refused);
            QVERIFY(!ok);
        });
        QCOMPARE(refused, error);
        QCOMPARE(account.openCount() + account.pendingCount(), 0);
    }

    void commissionIsChargedPerLotAtTheOpen()
    {
        TesterSettings settings = baseSettings();
        settings.commissionPerLot = 7;
        ReplayAccount account(settings, hourMs);
        account.replayBar(move(0, 1.1, 1.1010), [&](int index) {
            if (index == 0)
                QVERIFY(account.marketOrder(true, 2, 0, 0, nullptr));
        });
        QCOMPARE(account.equity(), 10000 - 14 + 200.0);
        account.finish(TesterTrade::Reason::End);
        QCOMPARE(account.trades().first().commission, -14.0);
        QCOMPARE(account.trades().first().profit, 186.0);
        QCOMPARE(account.balance(), 10186.0);
    }

    // Each day's bar moves one lot by the day's pips ($10 a pip), opened at the day's open and
    // closed at its close, so the balance at the start of the day follows the days before.
    void verdictOnEquityPaths_data()
    {
        QTest::addColumn<QList<int>>("dayPips");
        QTest::addColumn<TesterRules>("rules");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<int>("closedTrades");

        const TesterRules challenge{10, 5, 10, 0};
        QTest::newRow("target first")
            << QList<int>{40, 70, 20, -300} << challenge << "Passed on day 2" << 2;
        QTest::newRow("daily limit on day 3")
            << QList<int>{-30, -30, -50, 100} << TesterRules{10, 5, 20, 0}
            << "Failed on day 3: daily loss limit" << 3;
        QTest::newRow("maximum loss") << QList<int>{-30, -30, -30, 100} << TesterRules{10, 5, 8, 0}
                                      << "Failed on day 3: maximum loss" << 3;
        QTest::newRow("target not reached")
            << QList<int>{10, -5, 10, 5, 1} << challenge << "Target not reached in 5 days" << 5;
        QTest::newRow("no target, no failure: no verdict")
            << QList<int>{10, -5} << TesterRules{0, 5, 10, 0} << "" << 2;
    }
    void verdictOnEquityPaths()
    {
        QFETCH(QList<int>, dayPips);
        QFETCH(TesterRules, rules);
        QFETCH(QString, verdict);
        QFETCH(int, closedTrades);

        TesterSettings settings = baseSettings();
        settings.rules = rules;
        ReplayAccount account(settings, dayMs);
        double price = 1.1;
        for (qsizetype d = 0; d < dayPips.size(); ++d) {
            const double close = price + dayPips.at(d) * 0.0001;
            const bool going =
                account.replayBar(move(monday + d * dayMs, price, close), [&](int index) {
                    if (index == 0)
                        account.marketOrder(true, 1, 0, 0, nullptr);
                    if (index == 3)
                        account.closeAll(TesterTrade::Reason::Expert);
                });
            price = close;
            if (!going)
                break;
        }
        account.finish(TesterTrade::Reason::End);
        QCOMPARE(account.verdict().text(), verdict);
        QCOMPARE(int(account.trades().size()), closedTrades);
        if (verdict.startsWith(u"Failed") || verdict.startsWith(u"Passed"))
            QCOMPARE(account.trades().last().reason, TesterTrade::Reason::Rule);
    }

    void dayStartConventionCountsDays_data()
    {
        QTest::addColumn<int>("dayStartMinutes");
        QTest::addColumn<int>("days");
        QTest::newRow("midnight UTC") << 0 << 2;
        QTest::newRow("22:00 UTC") << 22 * 60 << 3;
    }
    void dayStartConventionCountsDays()
    {
        QFETCH(int, dayStartMinutes);
        QFETCH(int, days);
        TesterSettings settings = baseSettings();
        settings.rules = TesterRules{50, 0, 0, dayStartMinutes};
        ReplayAccount account(settings, hourMs);
        for (int i = 0; i < 48; ++i)
            account.replayBar(move(monday + i * hourMs, 1.1, 1.1), {});
        account.finish(TesterTrade::Reason::End);
        QCOMPARE(account.verdict().kind, TesterVerdict::Kind::NotReached);
        QCOMPARE(account.verdict().day, days);
    }

    void drawdownIsSeenWithinBars()
    {
        ReplayAccount account(baseSettings(), hourMs);
        // Up 50 pips, a dip of 30 inside the next bar, up to +100, down to +50.
        const QList<Candle> bars{move(0, 1.1, 1.105), bar(hourMs, 1.105, 1.106, 1.102, 1.105),
                                 move(2 * hourMs, 1.105, 1.11), move(3 * hourMs, 1.11, 1.105)};
        for (const Candle &c : bars) {
            account.replayBar(c, [&](int) {
                if (account.openCount() == 0 && account.trades().isEmpty())
                    account.marketOrder(true, 1, 0, 0, nullptr);
            });
        }
        account.finish(TesterTrade::Reason::End);
        const TesterFigures f = account.figures();
        QCOMPARE(f.maxDrawdown, 500.0);
        QCOMPARE(f.maxDrawdownPct, 500.0 / 11000 * 100);
        QCOMPARE(account.curve().at(1).lowEquity, 10200.0);
        QCOMPARE(account.curve().size(), std::size_t(4));
    }

    void figuresOfAFixedTradeList()
    {
        QList<TesterTrade> trades;
        for (double p : {100.0, -50.0, -30.0, 200.0, -20.0}) {
            TesterTrade t;
            t.profit = p;
            trades.append(t);
        }
        const TesterFigures f = TesterFigures::of(10000, trades, 150, 1.5, {10100, 10020, 10200});
        QCOMPARE(f.netProfit, 200.0);
        QCOMPARE(f.grossProfit, 300.0);
        QCOMPARE(f.grossLoss, -100.0);
        QCOMPARE(f.profitFactor, 3.0);
        QCOMPARE(f.expectedPayoff, 40.0);
        QCOMPARE(f.trades, 5);
        QCOMPARE(f.winRate, 40.0);
        QCOMPARE(f.largestWin, 200.0);
        QCOMPARE(f.largestLoss, -50.0);
        QCOMPARE(f.maxDrawdown, 150.0);
        QCOMPARE(f.maxDrawdownPct, 1.5);
        QCOMPARE(f.longestLosingStreak, 2);
        QCOMPARE(f.recoveryFactor, 200.0 / 150);
        QVERIFY(std::abs(f.sharpe - 7.99977956743) < 1e-9);

        // No losing trade: no profit factor; one day: no Sharpe ratio.
        const TesterFigures wins = TesterFigures::of(10000, trades.mid(0, 1), 0, 0, {10100});
        QCOMPARE(wins.profitFactor, 0.0);
        QCOMPARE(wins.sharpe, 0.0);
        QCOMPARE(wins.recoveryFactor, 0.0);
        QCOMPARE(TesterFigures::of(10000, {}, 0, 0, {}), TesterFigures{});
    }
};

QTEST_GUILESS_MAIN(TestReplayAccount)
#include "test_replayaccount.moc"
