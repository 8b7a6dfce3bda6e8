/*
 * Checks that trade commands given to the main window reach a simulated server and come back as
 * journal lines, sounds and redrawn chart levels. A test usually places a trade directly in the
 * simulator, starts the session so that the window loads it, then acts through a menu, the chart
 * or a slot of the window. The outcome is read from two sides: the simulator's own trade list, and
 * what the window logged, played or drew. Requests are answered later through the event loop, so
 * results are awaited with timeouts. The journal position and the recorded sounds are marked just
 * before the step under test, so that older entries do not count.
 */
#include "ui/mainwindow.h"

#include "answerquestion.h"
#include "base/settingsstore.h"
#include "chart/chartwindow.h"
#include "chart/oneclickpanel.h"
#include "lines.h"
#include "look/sounds.h"
#include "net/records.h"
#include "orders/orderdialog.h"
#include "panes/logmodel.h"
#include "panes/marketwatchwidget.h"
#include "panes/terminalpane.h"
#include "session/sessionmodel.h"
#include "simprocess.h"
#include "simwindowtest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <functional>

namespace {

// Acts on the next popup menu as soon as it is on screen.
void whenShown(std::function<bool()> act)
{
    // The timer belongs to the application because the function returns before the menu exists. It
    // has to be running beforehand: the call that opens the menu does not return until the menu is
    // closed, and timers still fire during that time.
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    // Polling goes on until act returns true. The timer is removed with deleteLater because this
    // lambda is stored in the timer's connection and must not be destroyed while it is running.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        if (act())
            timer->deleteLater();
    });
    timer->start();
}

// Call this before the step that opens the menu. The entry texts are appended to entries, which
// must still exist when the menu appears; a separator adds an empty string.
void chooseMenuEntry(const QString &text, QStringList *entries)
{
    whenShown([text, entries] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return false;
        QAction *match = nullptr;
        const auto actions = menu->actions();
        for (QAction *action : actions) {
            *entries << action->text();
            if (action->text() == text)
                match = action;
        }
        if (match) {
            // Return picks the active entry and closes the menu, as it would for a user at the
            // keyboard.
            menu->setActiveAction(match);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            // Without a match the menu is still closed, so the code that opened it can return and
            // the test fails on a comparison instead of hanging.
            menu->close();
        }
        return true;
    });
}

} // namespace

// Trade commands of the main window against the simulator.
class TestMainWindowTrade : public SimWindowTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closePosition_data();
    void closePosition();
    void pendingOrderIsCancelledWithoutQuestion();
    void draggedLevel_data();
    void draggedLevel();
    void quickTrade();
    void oneClickBuyOnTheChart();
    void draggedStopLossOnTheChart();
    void stopsOnTheChart_data();
    void stopsOnTheChart();
    void expertOrdersFollowTheSwitch();
    void orderDialogFromF9();

private:
    // Places a trade directly in the simulator, past the window. With an empty object the
    // simulator's defaults apply, which closePosition() sees as a buy of 0.10 EURUSD.
    QJsonObject place(const QJsonObject &extra);
    // Asks the simulator, not the window, so it shows what the server really holds. The list is
    // "open" or "pending".
    QJsonArray openTrades(const char *list = "open");
    // The session's chart of EURUSD once its history is on screen.
    ChartWindow *openLoadedChart();
    // Taken before an action and handed to lines() afterwards, so that only journal lines written
    // since then are looked at.
    qsizetype journalSize() const { return m_window->terminalPane()->journalLog()->lineCount(); }

    // Sounds in the order they were requested. Tests compare the whole list, so one sound too many
    // fails as well as a missing one.
    QList<SoundKind> m_sounds;
};

void TestMainWindowTrade::initTestCase()
{
    // One observer serves the whole run, since it captures the test object, which outlives the
    // single tests. init() empties the list between them.
    setSoundObserver([this](SoundKind kind) { m_sounds << kind; });
}

void TestMainWindowTrade::init()
{
    // Every test gets its own simulator, so trades left by one test cannot change the counts in
    // the next. The account is set here and not with the session because place() needs it before
    // the window is connected.
    startSimulator();
    m_account = accountId(1);
    m_sounds.clear();
}

void TestMainWindowTrade::cleanup()
{
    stopSimulator();
}

QJsonObject TestMainWindowTrade::place(const QJsonObject &extra)
{
    return m_sim->placeTrade(m_token, m_account, extra);
}

QJsonArray TestMainWindowTrade::openTrades(const char *list)
{
    return m_sim->trades(m_token, m_account, list);
}

ChartWindow *TestMainWindowTrade::openLoadedChart()
{
    // The first hello opens the default chart; the symbol map is there from then on.
    if (!QTest::qWaitFor([this] { return m_window->activeChart() != nullptr; }, 10000))
        return nullptr;
    // The default chart may show another symbol, so EURUSD is opened explicitly and the active
    // chart's symbol is checked before it is returned.
    m_window->openChart(u"EURUSD"_qs);
    ChartWindow *chart = m_window->activeChart();
    if (!chart || chart->symbol() != u"EURUSD")
        return nullptr;
    m_window->show();
    // The drag tests turn prices into pixels and back, which needs a window on screen and a price
    // range made from real candles. A null result means one of the waits ran out or the chart was
    // not the expected one.
    if (!QTest::qWaitFor([chart] { return chart->chart()->candles().size() > 50; }, 10000))
        return nullptr;
    return chart;
}

// Qt Test runs closePosition() once per row, with init() and cleanup() around each, so each row
// starts with a new simulator and a single position.
void TestMainWindowTrade::closePosition_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("refused");
    QTest::newRow("declined") << false << false;
    QTest::newRow("confirmed") << true << false;
    QTest::newRow("confirmed, refused by the server") << true << true;
}

void TestMainWindowTrade::closePosition()
{
    QFETCH(bool, confirm);
    QFETCH(bool, refused);
    // Placed before the session starts, so the position is part of what the window loads at first
    // and the list can be awaited at one row.
    place({});
    const QJsonObject trade = openTrades().at(0).toObject();
    QVERIFY(!trade.isEmpty());
    startSession();
    QTreeWidget *list = m_window->terminalPane()->tradeList();
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 1, 5000);
    const qsizetype from = journalSize();
    m_sounds.clear();

    // Armed only after the session is up. Path and method narrow the failure to the close request,
    // so a refresh running at the same time does not use it up.
    if (refused)
        QVERIFY(m_sim->control(u"fail_next"_qs, {{u"path"_qs, u"/api/trades/close"_qs},
                                                 {u"status"_qs, 409},
                                                 {u"method"_qs, u"POST"_qs}}));
    QStringList entries;
    QString question;
    chooseMenuEntry(u"Close Position"_qs, &entries);
    // Both helpers must be armed before the signal is emitted: the menu and then the question are
    // handled inside the emit, which returns only when both are gone. That is why entries and
    // question can be compared right after it.
    answerQuestion(confirm ? QMessageBox::Yes : QMessageBox::No, &question);
    emit m_window->terminalPane()->tradeContextMenu(QPoint(100, 100), TradeRecord::read(trade));

    QCOMPARE(entries,
             (QStringList{u"Close Position"_qs, u"Modify..."_qs, QString(), u"New Order..."_qs}));
    // The question shows only the first eight characters of the trade's id.
    QCOMPARE(question, u"Close position buy 0.10 EURUSD (#%1)?"_qs.arg(
                           trade.value(u"id"_qs).toString().left(8)));
    if (!confirm) {
        // Something that must not happen cannot be awaited, so a wrongly sent request gets half a
        // second to show itself.
        QTest::qWait(500);
        QCOMPARE(openTrades().size(), 1);
        QVERIFY(m_sounds.isEmpty());
        QVERIFY(lines(m_window->terminalPane()->journalLog(), from)
                    .filter(u"Position closed"_qs)
                    .isEmpty());
        return;
    }
    if (refused) {
        QTRY_VERIFY_WITH_TIMEOUT(lines(m_window->terminalPane()->journalLog(), from)
                                     .contains(u"Trade: Close failed: Injected failure"_qs),
                                 5000);
        // A refused close must leave the position in both lists and play the error sound alone.
        QCOMPARE(m_sounds, QList<SoundKind>{SoundError});
        QCOMPARE(openTrades().size(), 1);
        QCOMPARE(list->topLevelItemCount(), 1);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 0, 5000);
    QCOMPARE(openTrades().size(), 0);
    QVERIFY(
        lines(m_window->terminalPane()->journalLog(), from).contains(u"Trade: Position closed"_qs));
    // The feed's "orders_changed" for the close may add its own close sound.
    QVERIFY(m_sounds.contains(SoundClose));
    // The number of close sounds may vary, so this branch tests for presence and absence instead
    // of comparing the whole list.
    QVERIFY(!m_sounds.contains(SoundError));
}

void TestMainWindowTrade::pendingOrderIsCancelledWithoutQuestion()
{
    // A buy limit at 0.5 lies far below the EURUSD market, so it is not filled and stays pending
    // for the whole test.
    place({{u"orderKind"_qs, u"BUY_LIMIT"_qs}, {u"pendingPrice"_qs, 0.5}});
    const QJsonObject order = openTrades("pending").at(0).toObject();
    QCOMPARE(order.value(u"status"_qs).toString(), u"PENDING"_qs);
    startSession();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->terminalPane()->tradeList()->topLevelItemCount(), 1, 5000);
    const qsizetype from = journalSize();

    QStringList entries;
    chooseMenuEntry(u"Cancel Order"_qs, &entries);
    // No answer to a question is prepared here. If cancelling did ask one, the emit would stay in
    // that dialog and the test could not go on.
    emit m_window->terminalPane()->tradeContextMenu(QPoint(100, 100), TradeRecord::read(order));
    QCOMPARE(entries.value(0), u"Cancel Order"_qs);
    QVERIFY(!entries.contains(u"Close Position"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(lines(m_window->terminalPane()->journalLog(), from)
                                 .contains(u"Trade: Pending order cancelled"_qs),
                             5000);
    QCOMPARE(openTrades("pending").size(), 0);
    // Cancelling an order plays the same sound as closing a position, and plays it once.
    QCOMPARE(m_sounds, QList<SoundKind>{SoundClose});
}

void TestMainWindowTrade::draggedLevel_data()
{
    QTest::addColumn<QJsonObject>("order");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("price"); // 0: 0.0125 above the entry
    QTest::addColumn<QString>("member");
    QTest::addColumn<double>("stopLoss");
    // A negative value stands for the dragged price itself, which is not known until the trade has
    // been placed.
    QTest::addColumn<double>("takeProfit");
    // With an entry of 1.1 this row drags to 1.1125 and expects a take-profit of 1.1125, while the
    // stop-loss the position never had still reads as 0.
    QTest::newRow("take-profit of a position without stop-loss")
        << QJsonObject{} << u"TP"_qs << 0.0 << u"takeProfit"_qs << 0.0 << -1.0;
    QTest::newRow("a pending order's entry keeps its stops")
        << QJsonObject{{u"orderKind"_qs, u"BUY_LIMIT"_qs},
                       {u"pendingPrice"_qs, 0.5},
                       {u"stopLoss"_qs, 0.4},
                       {u"takeProfit"_qs, 0.7}}
        << u"PRICE"_qs << 0.55 << u"pendingPrice"_qs << 0.4 << 0.7;
}

void TestMainWindowTrade::draggedLevel()
{
    QFETCH(QJsonObject, order);
    QFETCH(QString, kind);
    QFETCH(double, price);
    QFETCH(QString, member);
    QFETCH(double, stopLoss);
    QFETCH(double, takeProfit);
    // An order without fields becomes a market position and is found under "open"; the row with a
    // limit price is found under "pending".
    const char *list = order.isEmpty() ? "open" : "pending";
    place(order);
    const QJsonObject trade = openTrades(list).at(0).toObject();
    const QString id = trade.value(u"id"_qs).toString();
    QVERIFY(!id.isEmpty());
    if (price == 0)
        price = jsonNumber(trade.value(u"entryPrice"_qs)) + 0.0125;
    if (takeProfit < 0)
        takeProfit = price;
    startSession();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->terminalPane()->tradeList()->topLevelItemCount(), 1, 5000);
    const qsizetype from = journalSize();

    // A trade the last refresh does not list is left alone.
    m_window->onChartModifyLevel(u"no-such-trade"_qs, kind, price + 0.01);
    // This move follows the one for the unknown trade, so waiting for its journal line also gives
    // a line about the unknown trade time to appear and spoil the count below.
    m_window->onChartModifyLevel(id, kind, price);
    // Fifteen significant digits hide the binary noise of a sum such as 1.1 + 0.0125 but keep all
    // decimals of the price. The journal text is compared literally, so both sides must format
    // alike.
    const QString moved = u"Trade: %1 moved to %2"_qs.arg(kind, QString::number(price, 'g', 15));
    QTRY_VERIFY_WITH_TIMEOUT(lines(m_window->terminalPane()->journalLog(), from).contains(moved),
                             5000);
    // Only the known trade was sent (the feed's own "Orders changed" lines aside).
    QCOMPARE(lines(m_window->terminalPane()->journalLog(), from).filter(u" moved to "_qs).size(),
             1);
    const QJsonObject after = openTrades(list).at(0).toObject();
    // The level that was moved has the new price and the other stop is unchanged: moving the entry
    // from 0.5 to 0.55 must leave 0.4 and 0.7 as they were.
    QCOMPARE(jsonNumber(after.value(member)), price);
    QCOMPARE(jsonNumber(after.value(u"stopLoss"_qs)), stopLoss);
    QCOMPARE(jsonNumber(after.value(u"takeProfit"_qs)), takeProfit);
    QCOMPARE(m_sounds, QList<SoundKind>{SoundOpen});
}

void TestMainWindowTrade::quickTrade()
{
    // Without a selected account nothing is sent.
    buildWindow();
    m_window->onQuickTrade(u"EURUSD"_qs, u"SELL"_qs, 0.2);
    // The wait gives a request sent by mistake time to reach the simulator before its list is
    // checked.
    QTest::qWait(300);
    QCOMPARE(openTrades().size(), 0);
    QVERIFY(m_sounds.isEmpty());

    startSession();
    const qsizetype from = journalSize();
    m_window->onQuickTrade(u"EURUSD"_qs, u"SELL"_qs, 0.2);
    QTRY_VERIFY_WITH_TIMEOUT(lines(m_window->terminalPane()->journalLog(), from)
                                 .contains(u"Trade: One-click SELL EURUSD executed"_qs),
                             5000);
    QCOMPARE(openTrades().size(), 1);
    QCOMPARE(openTrades().at(0).toObject().value(u"type"_qs).toString(), u"SELL"_qs);

    // A refusal reports the server's message.
    QVERIFY(m_sim->control(u"set_market"_qs, {{u"symbol"_qs, u"EURUSD"_qs}, {u"open"_qs, false}}));
    m_window->onQuickTrade(u"EURUSD"_qs, u"BUY"_qs, 0.2);
    QTRY_VERIFY_WITH_TIMEOUT(lines(m_window->terminalPane()->journalLog(), from)
                                 .contains(u"Trade: One-click order failed: Market closed"_qs),
                             5000);
    // The whole history of the test: nothing for the call without an account, the open sound for
    // the sell, the error sound for the refused buy.
    QCOMPARE(m_sounds, (QList<SoundKind>{SoundOpen, SoundError}));
}

void TestMainWindowTrade::oneClickBuyOnTheChart()
{
    startSession();
    ChartWindow *chart = openLoadedChart();
    QVERIFY(chart);
    OneClickPanel *panel = chart->oneClickPanel();
    // Live prices relabel the buttons.
    QTRY_VERIFY_WITH_TIMEOUT(panel->buyButton()->text() != u"BUY\n—"_qs, 10000);
    QVERIFY(panel->buyButton()->text().startsWith(u"BUY\n"_qs));
    const qsizetype from = journalSize();
    m_sounds.clear();

    // The volume is set in the panel and later read back from the simulator, which shows that the
    // click used the box's value.
    panel->lotsBox()->setValue(0.3);
    QTest::mouseClick(panel->buyButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(lines(m_window->terminalPane()->journalLog(), from)
                                 .contains(u"Trade: One-click BUY EURUSD executed"_qs),
                             5000);
    const QJsonArray open = openTrades();
    QCOMPARE(open.size(), 1);
    QCOMPARE(open.at(0).toObject().value(u"type"_qs).toString(), u"BUY"_qs);
    QCOMPARE(jsonNumber(open.at(0).toObject().value(u"lotSize"_qs)), 0.3);
    // Only the first sound is compared, so a further one that follows from the order does not
    // matter.
    QCOMPARE(m_sounds.value(0), SoundOpen);
    // The chart then draws the new position's entry.
    QTRY_VERIFY_WITH_TIMEOUT(!chart->chart()->levels().isEmpty(), 5000);
    QVERIFY(chart->chart()->levels().first().kind == TradeLevelKind::Entry);
}

void TestMainWindowTrade::draggedStopLossOnTheChart()
{
    place({});
    const QString id = openTrades().at(0).toObject().value(u"id"_qs).toString();
    startSession();
    ChartWindow *chart = openLoadedChart();
    QVERIFY(chart);
    ChartWidget *widget = chart->chart();
    QTRY_VERIFY_WITH_TIMEOUT(widget->bid() > 0, 10000);

    // A stop-loss inside the visible prices, below the bid, as the server wants for a buy.
    const ChartViewport::PriceRange range = widget->viewport().prices();
    // The stop lies 40 percent of the way from the lowest visible price to the bid. With a range
    // starting at 1.0800 and a bid of 1.0850 that is 1.0820. Rounding to five decimals gives a
    // price that can be compared exactly later.
    const double stop = std::round((range.min + 0.4 * (widget->bid() - range.min)) * 1e5) / 1e5;
    const SimProcess::Answer set = m_sim->request("PUT", u"/api/trades/modify/"_qs + id,
                                                  QJsonObject{{u"stopLoss"_qs, stop}}, m_token);
    QVERIFY2(set.status == 200, set.body.toJson().constData());
    // The stop-loss was set past the window, so the window is told that orders changed and reloads
    // them. Only then does the chart have a second line to drag.
    m_window->onOrdersChanged(OrdersChange::read(QJsonObject{}));
    QTRY_VERIFY_WITH_TIMEOUT(widget->levels().size() == 2, 5000);
    QVERIFY(widget->levels().at(1).kind == TradeLevelKind::StopLoss);
    const qsizetype from = journalSize();
    m_sounds.clear();

    // Drag the line 20 pixels down and drop it.
    const ChartViewport view = widget->viewport();
    // The y position is cut to a whole pixel, so the press may land slightly off the line. The
    // expected price is therefore worked out from the pixel of the drop and not from the stop plus
    // an offset.
    const QPoint at(view.plotRect().center().x(), static_cast<int>(view.yForPrice(stop)));
    const QPoint to = at + QPoint(0, 20);
    // sendEvent() delivers each event before it returns, so press, move and release arrive in that
    // order. The buttons argument is the state after the event, which is why the release passes
    // none.
    auto send = [widget](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    // Worked out from the release pixel and rounded to five decimals, because the journal text and
    // the stored stop-loss must match it to the last digit.
    const double dropped = std::round(widget->viewport().priceAtY(to.y()) * 1e5) / 1e5;
    // Pixels grow downwards while prices grow upwards, so 20 pixels down must give a lower price.
    QVERIFY(dropped < stop);

    const QString moved = u"Trade: SL moved to %1"_qs.arg(QString::number(dropped, 'g', 15));
    QTRY_VERIFY_WITH_TIMEOUT(lines(m_window->terminalPane()->journalLog(), from).contains(moved),
                             5000);
    const QJsonObject after = openTrades().at(0).toObject();
    QCOMPARE(jsonNumber(after.value(u"stopLoss"_qs)), dropped);
    QCOMPARE(jsonNumber(after.value(u"takeProfit"_qs)), 0.0);
    QCOMPARE(m_sounds, QList<SoundKind>{SoundOpen});
    // The reloaded trade moves the line.
    QTRY_COMPARE_WITH_TIMEOUT(widget->levels().at(1).price, dropped, 5000);
}

void TestMainWindowTrade::stopsOnTheChart_data()
{
    QTest::addColumn<bool>("pending");
    QTest::addColumn<bool>("fromEntry"); // dragged out of the entry, not the stop-loss line
    QTest::addColumn<int>("rows");       // how far down the drop is
    QTest::addColumn<QString>("kind");   // what the drop sets
    QTest::newRow("a pending order's stop-loss dragged down") << true << false << 20 << u"SL"_qs;
    QTest::newRow("a stop-loss dragged out of a pending order's handle")
        << true << true << 30 << u"SL"_qs;
    // Negative rows go up the screen, to a higher price, where the take-profit of a buy belongs.
    QTest::newRow("a take-profit dragged out of a position's entry")
        << false << true << -30 << u"TP"_qs;
}

void TestMainWindowTrade::stopsOnTheChart()
{
    QFETCH(bool, pending);
    QFETCH(bool, fromEntry);
    QFETCH(int, rows);
    QFETCH(QString, kind);
    startSession();
    ChartWindow *chart = openLoadedChart();
    QVERIFY(chart);
    ChartWidget *widget = chart->chart();
    QTRY_VERIFY_WITH_TIMEOUT(widget->bid() > 0, 10000);

    // A buy limit below the bid with its stop-loss further down, both in view; or a position.
    const ChartViewport::PriceRange range = widget->viewport().prices();
    const auto round5 = [](double p) { return std::round(p * 1e5) / 1e5; };
    // With a lowest visible price of 1.0800 and a bid of 1.0850 the entry is 1.0830 and the stop
    // 1.0815. That keeps the order of stop, entry and bid that a buy limit needs, with space
    // between the two lines.
    const double entry = round5(range.min + 0.6 * (widget->bid() - range.min));
    const double stop = round5(range.min + 0.3 * (widget->bid() - range.min));
    // Unlike in the other drag test, the trade is placed after the session has started, because
    // its prices depend on the range the chart shows.
    place(pending ? QJsonObject{{u"orderKind"_qs, u"BUY_LIMIT"_qs},
                                {u"pendingPrice"_qs, entry},
                                {u"stopLoss"_qs, stop}}
                  : QJsonObject{});
    m_window->onOrdersChanged(OrdersChange::read(QJsonObject{}));
    // A pending order draws its price line first and its stop-loss second; a position without
    // stops draws only its entry.
    QTRY_VERIFY_WITH_TIMEOUT(widget->levels().size() == (pending ? 2 : 1), 5000);
    const TradeLevel line = widget->levels().first();
    const QString id = line.tradeId;
    if (pending) {
        QVERIFY(line.kind == TradeLevelKind::Price);
        QVERIFY(widget->levels().at(1).kind == TradeLevelKind::StopLoss);
        QVERIFY(widget->levels().at(1).draggable);
    } else {
        // A position's entry shows its floating profit in the account's currency.
        QVERIFY(line.kind == TradeLevelKind::Entry);
        QTRY_VERIFY_WITH_TIMEOUT(widget->levels().first().note.endsWith(u" USD"_qs), 5000);
    }
    const qsizetype from = journalSize();
    m_sounds.clear();

    const ChartViewport view = widget->viewport();
    const QRect plot = view.plotRect();
    // A new stop is pulled out of a pending order near the right end of its line, five pixels
    // inside the plot, and out of a position in the middle of its entry line. An existing
    // stop-loss is also taken in the middle.
    const QPoint at = fromEntry ? QPoint(pending ? plot.right() - 5 : plot.center().x(),
                                         static_cast<int>(view.yForPrice(line.price)))
                                : QPoint(plot.center().x(), static_cast<int>(view.yForPrice(stop)));
    const QPoint to = at + QPoint(0, rows);
    auto send = [widget](QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(pos), widget->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    const double dropped = round5(widget->viewport().priceAtY(to.y()));

    const QString moved = u"Trade: %1 moved to %2"_qs.arg(kind, QString::number(dropped, 'g', 15));
    QTRY_VERIFY_WITH_TIMEOUT(lines(m_window->terminalPane()->journalLog(), from).contains(moved),
                             5000);
    const QJsonObject after = openTrades(pending ? "pending" : "open").at(0).toObject();
    QCOMPARE(after.value(u"id"_qs).toString(), id);
    QCOMPARE(jsonNumber(after.value(kind == u"SL" ? u"stopLoss"_qs : u"takeProfit"_qs)), dropped);
    // Pulling a stop out of the entry line must not move the entry itself.
    if (pending)
        QCOMPARE(jsonNumber(after.value(u"pendingPrice"_qs)), entry);
    QCOMPARE(m_sounds, QList<SoundKind>{SoundOpen});
    // The reloaded trade draws the line where it was dropped.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(widget->levels().cbegin(), widget->levels().cend(),
                                         [&](const TradeLevel &level) {
                                             return level.kind == TradeLevelKind::fromName(kind) &&
                                                    level.price == dropped;
                                         }),
                             5000);
}

void TestMainWindowTrade::expertOrdersFollowTheSwitch()
{
    startSession();
    const LogModel *experts = m_window->terminalPane()->expertsLog();
    const qsizetype from = experts->lineCount();
    const QJsonObject order{{u"symbol"_qs, u"EURUSD"_qs},
                            {u"type"_qs, u"BUY"_qs},
                            {u"orderKind"_qs, u"MARKET"_qs},
                            {u"lotSize"_qs, 0.3}};

    // As an expert that owns every position on the symbol.
    const auto closeAll = [this](const QString &symbol) {
        // The session's list is read anew at each call, so a position can be closed this way only
        // after the session has loaded it.
        m_window->onExpertCloseAll(symbol, m_window->session()->openTrades());
    };
    m_window->onExpertOrder(order);
    closeAll(u"EURUSD"_qs);
    QTest::qWait(300);
    // The switch is still off. The exact list shows that each ignored call leaves one line and
    // that nothing else was written.
    QCOMPARE(
        lines(experts, from),
        (QStringList{u"Expert: Algo Trading is OFF — order ignored. Enable it in the toolbar."_qs,
                     u"Expert: Algo Trading is OFF — close ignored."_qs}));
    QCOMPARE(openTrades().size(), 0);

    const auto toolbarActions = m_window->findChildren<QAction *>();
    // The switch is found by its label and triggered as a click would do it. The check after the
    // loop fails if no such action was found.
    for (QAction *action : toolbarActions) {
        if (action->text() == u"Algo Trading")
            action->trigger();
    }
    QVERIFY(m_window->algoTradingEnabled());
    // No position on the symbol: nothing is sent, played or written.
    const qsizetype quiet = experts->lineCount();
    m_sounds.clear();
    closeAll(u"GBPUSD"_qs);
    QCOMPARE(experts->lineCount(), quiet);
    QVERIFY(m_sounds.isEmpty());

    m_window->onExpertOrder(order);
    QTRY_VERIFY_WITH_TIMEOUT(lines(experts, from).contains(u"Expert: BUY 0.30 EURUSD executed"_qs),
                             5000);
    QCOMPARE(openTrades().size(), 1);
    // Waits until the window lists the position too. The simulator has it earlier, and closing
    // before the session knows it would find nothing to close.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->terminalPane()->tradeList()->topLevelItemCount(), 1, 5000);

    closeAll(u"EURUSD"_qs);
    // Checked without waiting because the line is written before the call returns; the closing
    // itself is awaited on the next line.
    QVERIFY(lines(experts, from).contains(u"Expert: Closing 1 position(s) on EURUSD"_qs));
    QTRY_COMPARE_WITH_TIMEOUT(openTrades().size(), 0, 5000);

    // A refusal reports the server's message with the error sound.
    QVERIFY(m_sim->control(u"set_market"_qs, {{u"symbol"_qs, u"EURUSD"_qs}, {u"open"_qs, false}}));
    // Drops the sounds of the order and the close above, so that the comparison at the end sees
    // only the refusal.
    m_sounds.clear();
    m_window->onExpertOrder(order);
    QTRY_VERIFY_WITH_TIMEOUT(
        lines(experts, from).contains(u"Expert: Order failed: Market closed"_qs), 5000);
    QCOMPARE(m_sounds, QList<SoundKind>{SoundError});
}

void TestMainWindowTrade::orderDialogFromF9()
{
    startSession();
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->marketWatch()->selectedSymbol().isEmpty(), 10000);
    m_window->show();
    m_window->activateWindow();
    // Window shortcuts work only in the active window, so the key is sent once activation is
    // confirmed.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_F9);
    // The key click has already returned with the dialog visible, so opening it does not block. It
    // is a child of the main window and modal to that window alone.
    const auto dialogs = m_window->findChildren<OrderDialog *>();
    QCOMPARE(dialogs.size(), 1);
    QVERIFY(dialogs.constFirst()->isVisible());
    QCOMPARE(dialogs.constFirst()->windowModality(), Qt::WindowModal);
    const qsizetype journalFrom = journalSize();
    const qsizetype expertsFrom = m_window->terminalPane()->expertsLog()->lineCount();
    // The signal is emitted directly, without sending an order, so only the window's reaction is
    // tested: one line in each log, both written before the emit returns.
    emit dialogs.constFirst()->orderPlaced();
    QCOMPARE(lines(m_window->terminalPane()->journalLog(), journalFrom),
             QStringList{u"Trade: Order placed"_qs});
    QCOMPARE(lines(m_window->terminalPane()->expertsLog(), expertsFrom),
             QStringList{u"Execution: Order placed"_qs});
    // The window goes while its dialog is open: the dialog must go before the clients it borrows.
    m_window.reset();
}

QTEST_MAIN(TestMainWindowTrade)
#include "test_mainwindowtrade.moc"
