#include "panes/terminalpane.h"

#include "panes/logmodel.h"
#include "panes/logview.h"
#include "testenv.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

namespace {

QJsonObject trade(const QJsonObject &fields)
{
    QJsonObject record{{QStringLiteral("id"), QStringLiteral("a1b2c3d4e5f6")},
                       {QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                       {QStringLiteral("status"), QStringLiteral("OPEN")},
                       {QStringLiteral("type"), QStringLiteral("BUY")},
                       {QStringLiteral("orderKind"), QStringLiteral("MARKET")},
                       {QStringLiteral("lotSize"), 0.1},
                       {QStringLiteral("entryPrice"), 1.08512},
                       {QStringLiteral("createdAt"), QStringLiteral("2026-03-04T05:06:07.890Z")},
                       {QStringLiteral("commission"), -0.7},
                       {QStringLiteral("swap"), 0},
                       {QStringLiteral("pnl"), 12.5}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

QStringList texts(const QTreeWidgetItem *item)
{
    QStringList result;
    for (int i = 0; i < item->columnCount(); ++i)
        result.append(item->text(i));
    return result;
}

const QHash<QString, int> digits{{QStringLiteral("EURUSD"), 5}, {QStringLiteral("XAUUSD"), 2}};

} // namespace

class TestTerminalPane : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void tabsAndHeaders();
    void tradeRow_data();
    void tradeRow();
    void currentPriceSide_data();
    void currentPriceSide();
    void profitUpdates_data();
    void profitUpdates();
    void unknownIdsAndEmptyListsChangeNothing();
    void historyRow_data();
    void historyRow();
    void accountSummary();
    void ruleHeadroomAfterTheFigures();
    void lastKnownFiguresWhileTheFeedIsDown();
    void logLines();
    void tradeMenuByKeyboard();
    void tradeSignals();
    void journalFollowsTheNewestLine();

private:
    TestEnv m_env;
    std::unique_ptr<TerminalPane> m_pane;
};

void TestTerminalPane::init()
{
    m_pane = std::make_unique<TerminalPane>();
}

void TestTerminalPane::tabsAndHeaders()
{
    QStringList tabs;
    for (int i = 0; i < m_pane->count(); ++i)
        tabs.append(m_pane->tabText(i));
    QCOMPARE(tabs, (QStringList{QStringLiteral("Trade"), QStringLiteral("History"),
                                QStringLiteral("Experts"), QStringLiteral("Journal")}));
    QCOMPARE(m_pane->tradeList()->columnCount(), 12);
    QCOMPARE(m_pane->historyList()->columnCount(), 13);
    QCOMPARE(m_pane->tradeList()->headerItem()->text(8), QStringLiteral("Price"));
    QCOMPARE(m_pane->historyList()->headerItem()->text(8), QStringLiteral("Close Time"));
    QCOMPARE(m_pane->summaryLabel()->text(), QStringLiteral("Balance: —"));
}

void TestTerminalPane::tradeRow_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("typeColour");
    QTest::addColumn<bool>("grey");

    QTest::newRow("market buy") << trade({{QStringLiteral("stopLoss"), 1.08},
                                          {QStringLiteral("takeProfit"), QStringLiteral("1.09")},
                                          {QStringLiteral("commission"), -1234.5}})
                                << QStringList{QStringLiteral("EURUSD"),
                                               QStringLiteral("a1b2c3d4"),
                                               QStringLiteral("2026.03.04 05:06:07"),
                                               QStringLiteral("buy"),
                                               QStringLiteral("0.10"),
                                               QStringLiteral("1.08512"),
                                               QStringLiteral("1.08000"),
                                               QStringLiteral("1.09000"),
                                               QString(),
                                               QStringLiteral("-1,234.50"),
                                               QStringLiteral("0.00"),
                                               QStringLiteral("12.50")}
                                << "#3ba7ff" << false;
    QTest::newRow("sell, short id, no levels, bad time")
        << trade({{QStringLiteral("id"), QStringLiteral("abc")},
                  {QStringLiteral("type"), QStringLiteral("SELL")},
                  {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                  {QStringLiteral("entryPrice"), 2345.6},
                  {QStringLiteral("stopLoss"), -1},
                  {QStringLiteral("createdAt"), QStringLiteral("soon")},
                  {QStringLiteral("pnl"), -3}})
        << QStringList{QStringLiteral("XAUUSD"),
                       QStringLiteral("abc"),
                       QString(),
                       QStringLiteral("sell"),
                       QStringLiteral("0.10"),
                       QStringLiteral("2345.60"),
                       QString(),
                       QString(),
                       QString(),
                       QStringLiteral("-0.70"),
                       QStringLiteral("0.00"),
                       QStringLiteral("-3.00")}
        << "#ff4a4a" << false;
    QTest::newRow("pending buy stop")
        << trade({{QStringLiteral("status"), QStringLiteral("PENDING")},
                  {QStringLiteral("orderKind"), QStringLiteral("BUY_STOP")},
                  {QStringLiteral("pendingPrice"), 1.1},
                  {QStringLiteral("entryPrice"), 0},
                  {QStringLiteral("symbol"), QStringLiteral("GBPUSD")}})
        << QStringList{QStringLiteral("GBPUSD"),
                       QStringLiteral("a1b2c3d4"),
                       QStringLiteral("2026.03.04 05:06:07"),
                       QStringLiteral("buy stop"),
                       QStringLiteral("0.10"),
                       QStringLiteral("1.10000"),
                       QString(),
                       QString(),
                       QString(),
                       QStringLiteral("-0.70"),
                       QStringLiteral("0.00"),
                       QString()}
        << "#3ba7ff" << true;
}

void TestTerminalPane::tradeRow()
{
    QFETCH(QJsonObject, record);
    QFETCH(QStringList, cells);
    QFETCH(QString, typeColour);
    QFETCH(bool, grey);
    const bool pending = record.value(QStringLiteral("status")).toString() == u"PENDING";
    m_pane->setOpenRows(TradeRecord::readAll(pending ? QJsonArray{} : QJsonArray{record}),
                        TradeRecord::readAll(pending ? QJsonArray{record} : QJsonArray{}), digits);
    QCOMPARE(m_pane->tradeList()->topLevelItemCount(), 1);
    const QTreeWidgetItem *item = m_pane->tradeList()->topLevelItem(0);
    QCOMPARE(texts(item), cells);
    QCOMPARE(item->foreground(3).color(), QColor(typeColour));
    QCOMPARE(item->data(0, Qt::UserRole).value<TradeRecord>(), TradeRecord::read(record));
    QCOMPARE(item->foreground(0).color() == QColor(QStringLiteral("#8a8a8a")), grey);
    if (!grey)
        QCOMPARE(
            item->foreground(11).color(),
            QColor(record.value(QStringLiteral("pnl")).toDouble() > 0 ? "#3ba7ff" : "#ff4a4a"));
    QCOMPARE(item->textAlignment(4), int(Qt::AlignRight | Qt::AlignVCenter));
    QVERIFY(item->textAlignment(3) != int(Qt::AlignRight | Qt::AlignVCenter));
}

void TestTerminalPane::currentPriceSide_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QJsonArray>("quotes"); // in order
    QTest::addColumn<QString>("current");
    const QJsonObject both{{QStringLiteral("bid"), 1.2},
                           {QStringLiteral("ask"), QStringLiteral("1.25")}};
    const QJsonObject bidOnly{{QStringLiteral("bid"), 1.3}};
    const QJsonObject askOnly{{QStringLiteral("ask"), 1.35}};
    QTest::newRow("buy shows the bid") << "BUY"
                                       << "OPEN" << QJsonArray{both} << QStringLiteral("1.20000");
    QTest::newRow("sell shows the ask") << "SELL"
                                        << "OPEN" << QJsonArray{both} << QStringLiteral("1.25000");
    QTest::newRow("pending buy shows the bid")
        << "BUY"
        << "PENDING" << QJsonArray{both} << QStringLiteral("1.20000");
    // A quote may name the side that moved only; the other side's rows keep their price.
    QTest::newRow("a bid alone leaves a sell as it was")
        << "SELL"
        << "OPEN" << QJsonArray{both, bidOnly} << QStringLiteral("1.25000");
    QTest::newRow("an ask alone leaves a buy as it was")
        << "BUY"
        << "OPEN" << QJsonArray{both, askOnly} << QStringLiteral("1.20000");
    QTest::newRow("a bid alone moves a buy")
        << "BUY"
        << "OPEN" << QJsonArray{both, bidOnly} << QStringLiteral("1.30000");
    QTest::newRow("no ask yet") << "SELL"
                                << "OPEN" << QJsonArray{bidOnly} << QString();
}

void TestTerminalPane::currentPriceSide()
{
    QFETCH(QString, type);
    QFETCH(QString, status);
    QFETCH(QJsonArray, quotes);
    QFETCH(QString, current);
    const QJsonObject record =
        trade({{QStringLiteral("type"), type}, {QStringLiteral("status"), status}});
    m_pane->setOpenRows(TradeRecord::readAll(QJsonArray{record}), {}, digits);
    m_pane->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("GBPUSD"), quotes.first()}}));
    QCOMPARE(m_pane->tradeList()->topLevelItem(0)->text(8), QString());
    for (const QJsonValue &quote : quotes)
        m_pane->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote}}));
    QCOMPARE(m_pane->tradeList()->topLevelItem(0)->text(8), current);
    if (status != u"PENDING")
        QCOMPARE(m_pane->tradeList()->topLevelItem(0)->data(8, Qt::ForegroundRole), QVariant());
}

void TestTerminalPane::profitUpdates_data()
{
    QTest::addColumn<double>("pnl");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");
    QTest::newRow("flat") << 0.0 << QStringLiteral("0.00") << QStringLiteral("#dcdcdc");
    QTest::newRow("gain") << 1234.5 << QStringLiteral("1,234.50") << QStringLiteral("#3ba7ff");
    QTest::newRow("loss") << -3.0 << QStringLiteral("-3.00") << QStringLiteral("#ff4a4a");
}

void TestTerminalPane::profitUpdates()
{
    QFETCH(double, pnl);
    QFETCH(QString, text);
    QFETCH(QString, colour);
    const QJsonObject second = trade({{QStringLiteral("id"), QStringLiteral("second-trade")}});
    m_pane->setOpenRows(TradeRecord::readAll(QJsonArray{trade({}), second}), {}, digits);
    m_pane->updateTradePnl(QStringLiteral("second-trade"), pnl);
    const QTreeWidgetItem *item = m_pane->tradeList()->topLevelItem(1);
    QCOMPARE(item->text(11), text);
    QCOMPARE(item->foreground(11).color(), QColor(colour));
    QCOMPARE(m_pane->tradeList()->topLevelItem(0)->text(11), QStringLiteral("12.50"));
}

void TestTerminalPane::unknownIdsAndEmptyListsChangeNothing()
{
    m_pane->setOpenRows(TradeRecord::readAll(QJsonArray{trade({})}), {}, digits);
    m_pane->updateTradePnl(QStringLiteral("nope"), 99);
    QCOMPARE(m_pane->tradeList()->topLevelItem(0)->text(11), QStringLiteral("12.50"));
    m_pane->setOpenRows({}, {}, digits);
    m_pane->updateTradePnl(QStringLiteral("a1b2c3d4e5f6"), 99);
    m_pane->updateQuotes(readQuotes(
        QJsonObject{{QStringLiteral("EURUSD"), QJsonObject{{QStringLiteral("bid"), 1}}}}));
    QCOMPARE(m_pane->tradeList()->topLevelItemCount(), 0);
}

void TestTerminalPane::historyRow_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("closeTime");
    QTest::addColumn<QString>("exitPrice");
    const QJsonObject closed{
        {QStringLiteral("exitPrice"), 1.09},
        {QStringLiteral("updatedAt"), QStringLiteral("2026-03-05T10:00:00.000Z")}};
    QJsonObject withClose = closed;
    withClose.insert(QStringLiteral("closedAt"), QStringLiteral("2026-03-05T09:30:00.000Z"));
    QJsonObject nullClose = closed;
    nullClose.insert(QStringLiteral("closedAt"), QJsonValue::Null);
    QJsonObject noExit = withClose;
    noExit.remove(QStringLiteral("exitPrice"));
    QTest::newRow("closedAt") << trade(withClose) << QStringLiteral("2026.03.05 09:30:00")
                              << QStringLiteral("1.09000");
    QTest::newRow("null closedAt uses updatedAt")
        << trade(nullClose) << QStringLiteral("2026.03.05 10:00:00") << QStringLiteral("1.09000");
    QTest::newRow("no closedAt key") << trade(closed) << QString() << QStringLiteral("1.09000");
    QTest::newRow("exit price 0 is shown")
        << trade(noExit) << QStringLiteral("2026.03.05 09:30:00") << QStringLiteral("0.00000");
}

void TestTerminalPane::historyRow()
{
    QFETCH(QJsonObject, record);
    QFETCH(QString, closeTime);
    QFETCH(QString, exitPrice);
    m_pane->setHistoryRows(TradeRecord::readAll(QJsonArray{record}), digits);
    const QTreeWidgetItem *item = m_pane->historyList()->topLevelItem(0);
    QCOMPARE(item->text(2), QStringLiteral("2026.03.04 05:06:07"));
    QCOMPARE(item->text(8), closeTime);
    QCOMPARE(item->text(9), exitPrice);
    QCOMPARE(item->text(12), QStringLiteral("12.50"));
    QCOMPARE(item->foreground(12).color(), QColor(QStringLiteral("#3ba7ff")));
    QVERIFY(item->textAlignment(8) != int(Qt::AlignRight | Qt::AlignVCenter));
    QCOMPARE(item->textAlignment(9), int(Qt::AlignRight | Qt::AlignVCenter));
    QVERIFY(!item->data(0, Qt::UserRole).isValid());
}

void TestTerminalPane::accountSummary()
{
    m_pane->setAccountSummary(10000, 11234.5, 500, 10734.5, -1.25);
    QCOMPARE(
        m_pane->summaryLabel()->text(),
        QStringLiteral("Balance: 10,000.00 USD&nbsp;&nbsp;&nbsp;Equity: 11,234.50&nbsp;&nbsp;&nbsp;"
                       "Margin: 500.00&nbsp;&nbsp;&nbsp;Free Margin: 10,734.50&nbsp;&nbsp;&nbsp;"
                       "Profit: <span style='color:#ff4a4a'>-1.25</span>"));
    m_pane->setAccountSummary(1, 1, 0, 1, 0);
    QVERIFY(m_pane->summaryLabel()->text().endsWith(u"<span style='color:#dcdcdc'>0.00</span>"));
    m_pane->clearAccountSummary();
    QCOMPARE(m_pane->summaryLabel()->text(), QStringLiteral("Balance: —"));
}

void TestTerminalPane::ruleHeadroomAfterTheFigures()
{
    const QString figures =
        QStringLiteral("Balance: 50,000.00 USD&nbsp;&nbsp;&nbsp;Equity: 48,100.00&nbsp;&nbsp;&nbsp;"
                       "Margin: 0.00&nbsp;&nbsp;&nbsp;Free Margin: 48,100.00&nbsp;&nbsp;&nbsp;"
                       "Profit: <span style='color:#ff4a4a'>-1,900.00</span>");
    using Note = TerminalPane::SummaryNote;
    // Before any figures there is nothing to add to.
    m_pane->setSummaryNotes({Note{QStringLiteral("Daily loss left: 600.00"), u"#ffa726"_qs},
                             Note{QStringLiteral("Target: 5,900.00"), QString()}});
    QCOMPARE(m_pane->summaryLabel()->text(), QStringLiteral("Balance: —"));
    m_pane->setAccountSummary(50000, 48100, 0, 48100, -1900);
    // Each figure in its own colour: the target keeps the line's.
    QCOMPARE(m_pane->summaryLabel()->text(),
             figures + u"&nbsp;&nbsp; <span style='color:#ffa726'>Daily&nbsp;loss&nbsp;left:"
                       u"&nbsp;600.00</span>&nbsp;&nbsp; <span>Target:&nbsp;5,900.00</span>");
    m_pane->setSummaryNotes({Note{QStringLiteral("Daily loss left: <b>"), QString()}});
    QCOMPARE(m_pane->summaryLabel()->text(),
             figures + u"&nbsp;&nbsp; <span>Daily&nbsp;loss&nbsp;left:&nbsp;&lt;b&gt;</span>");
    m_pane->setSummaryNotes({});
    QCOMPARE(m_pane->summaryLabel()->text(), figures);
    m_pane->setSummaryNotes({Note{QStringLiteral("Daily loss left: 1.00"), u"#ff4a4a"_qs}});
    m_pane->clearAccountSummary();
    QCOMPARE(m_pane->summaryLabel()->text(), QStringLiteral("Balance: —"));
    m_pane->setAccountSummary(50000, 48100, 0, 48100, -1900);
    QCOMPARE(m_pane->summaryLabel()->text(), figures);
}

void TestTerminalPane::lastKnownFiguresWhileTheFeedIsDown()
{
    m_pane->setOpenRows(TradeRecord::readAll(QJsonArray{trade({})}), {}, {{u"EURUSD"_qs, 5}});
    m_pane->setAccountSummary(1000, 1012.5, 0, 1012.5, 12.5);
    QTreeWidgetItem *row = m_pane->tradeList()->topLevelItem(0);
    const QColor blue = row->foreground(11).color();

    m_pane->setFiguresAsOf(QStringLiteral("14:02:11"));
    const QString asOf = u" <span style='color:#8a8a8a'>as of 14:02:11</span>"_qs;
    QCOMPARE(m_pane->summaryLabel()->text(),
             u"Balance: 1,000.00 USD&nbsp;&nbsp;&nbsp;Equity: 1,012.50"_qs + asOf +
                 u"&nbsp;&nbsp;&nbsp;Margin: 0.00&nbsp;&nbsp;&nbsp;Free Margin: 1,012.50"
                 u"&nbsp;&nbsp;&nbsp;Profit: <span style='color:#3ba7ff'>12.50</span>"_qs +
                 asOf);
    for (int column : {8, 11}) {
        QCOMPARE(row->foreground(column).color(), QColor(u"#8a8a8a"_qs));
        QCOMPARE(row->toolTip(column), u"as of 14:02:11"_qs);
    }
    // A list rebuilt meanwhile is last known as well.
    m_pane->setOpenRows(TradeRecord::readAll(QJsonArray{trade({})}), {}, {{u"EURUSD"_qs, 5}});
    row = m_pane->tradeList()->topLevelItem(0);
    QCOMPARE(row->toolTip(11), u"as of 14:02:11"_qs);

    m_pane->setFiguresAsOf(QString());
    QVERIFY(!m_pane->summaryLabel()->text().contains(u"as of"));
    QCOMPARE(row->toolTip(11), QString());
    QCOMPARE(row->foreground(11).color(), blue);
}

void TestTerminalPane::logLines()
{
    m_pane->journal(QStringLiteral("Terminal"), QStringLiteral("started"));
    m_pane->expert(QStringLiteral("MA_Cross"), QStringLiteral("hello"));
    QCOMPARE(m_pane->journalLog()->lineCount(), 1);
    const LogModel::Line journal = m_pane->journalLog()->line(0);
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                 .match(journal.time)
                 .hasMatch(),
             qPrintable(journal.time));
    QCOMPARE(journal.source, QStringLiteral("Terminal"));
    QCOMPARE(journal.message, QStringLiteral("started"));
    const LogModel::Line expert = m_pane->expertsLog()->line(0);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                 .match(expert.time)
                 .hasMatch(),
             qPrintable(expert.time));

    // The view shows the model's three columns under their headers.
    const QAbstractItemModel *model = m_pane->journalView()->model();
    QCOMPARE(model->columnCount(), 3);
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Message"));
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("Terminal"));
    QCOMPARE(m_pane->journalView()->columnWidth(0), 140);
}

void TestTerminalPane::tradeSignals()
{
    const QJsonObject record = trade({});
    m_pane->setOpenRows(TradeRecord::readAll(QJsonArray{record}), {}, digits);
    m_pane->resize(900, 300);
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    QTreeWidget *list = m_pane->tradeList();
    QSignalSpy menu(m_pane.get(), &TerminalPane::tradeContextMenu);
    QSignalSpy doubleClick(m_pane.get(), &TerminalPane::tradeDoubleClicked);

    const QPoint onRow = list->visualItemRect(list->topLevelItem(0)).center();
    emit list->customContextMenuRequested(onRow);
    QCOMPARE(menu.size(), 1);
    QCOMPARE(menu.at(0).at(0).toPoint(), list->viewport()->mapToGlobal(onRow));
    QCOMPARE(menu.at(0).at(1).value<TradeRecord>(), TradeRecord::read(record));
    emit list->customContextMenuRequested(QPoint(onRow.x(), list->viewport()->height() - 2));
    QCOMPARE(menu.size(), 1);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, onRow);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, onRow);
    QCOMPARE(doubleClick.size(), 1);
    QCOMPARE(doubleClick.at(0).at(0).value<TradeRecord>(), TradeRecord::read(record));
}

// Without a mouse: the list takes the focus, the arrows choose a trade, the menu key and
// Shift+F10 ask for the menu of that trade at its row, Enter opens it as a double click does
// and Delete asks to close it.
void TestTerminalPane::tradeMenuByKeyboard()
{
    const QJsonObject first = trade({});
    QJsonObject second = first;
    second.insert(QStringLiteral("id"), QStringLiteral("second-trade"));
    m_pane->setOpenRows(TradeRecord::readAll(QJsonArray{first, second}), {}, digits);
    m_pane->resize(900, 300);
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowActive(m_pane.get()));
    QTreeWidget *list = m_pane->tradeList();
    list->setFocus();
    QVERIFY(list->hasFocus());
    QSignalSpy menu(m_pane.get(), &TerminalPane::tradeContextMenu);
    QSignalSpy opened(m_pane.get(), &TerminalPane::tradeDoubleClicked);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentItem(), list->topLevelItem(1));

    // The menu key arrives as a keyboard context menu event at the focus widget, placed where
    // the platform puts it (the current item's rectangle, in the viewport's coordinates).
    const QPoint cursor = list->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, cursor, list->mapToGlobal(cursor));
    QApplication::sendEvent(list, &key);
    QCOMPARE(menu.size(), 1);
    QCOMPARE(menu.at(0).at(1).value<TradeRecord>(), TradeRecord::read(second));
    const QRect row = list->visualItemRect(list->topLevelItem(1));
    QVERIFY(QRect(list->viewport()->mapToGlobal(row.topLeft()), row.size())
                .contains(menu.at(0).at(0).toPoint()));
    QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(menu.size(), 2);
    QCOMPARE(menu.at(1).at(1).value<TradeRecord>(), TradeRecord::read(second));

    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).at(0).value<TradeRecord>(), TradeRecord::read(second));

    // Delete asks for what the menu's first entry does, for the current trade only.
    QSignalSpy closing(m_pane.get(), &TerminalPane::tradeCloseRequested);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(closing.size(), 1);
    QCOMPARE(closing.at(0).at(0).value<TradeRecord>(), TradeRecord::read(first));
    QCOMPARE(menu.size(), 2);
    QCOMPARE(opened.size(), 1);
}

void TestTerminalPane::journalFollowsTheNewestLine()
{
    m_pane->resize(900, 200);
    m_pane->setCurrentIndex(3);
    m_pane->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
    LogView *view = m_pane->journalView();
    for (int i = 0; i < 200; ++i)
        m_pane->journal(QStringLiteral("Network"), QStringLiteral("line %1").arg(i));
    QVERIFY(view->isAtBottom());
    const int visible = view->viewport()->height() / view->rowHeight();
    QVERIFY(visible > 2);
    QCOMPARE(view->firstVisibleLine(), 200 - visible);
    QCOMPARE(view->lineAt(QPoint(5, 1)), 200 - visible);
    QCOMPARE(view->header()->count(), 3);

    // Scrolled back, the next line brings the view to the bottom again.
    view->verticalScrollBar()->setValue(0);
    QCOMPARE(view->lineAt(QPoint(5, view->rowHeight() + 1)), 1);
    m_pane->journal(QStringLiteral("Trade"), QStringLiteral("Order placed"));
    QCOMPARE(view->firstVisibleLine(), 201 - visible);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(5, (visible - 1) * view->rowHeight() + 2));
    QCOMPARE(view->currentLine(), 200);
    QCOMPARE(m_pane->journalLog()->line(view->currentLine()).message,
             QStringLiteral("Order placed"));
    // A grab paints the visible lines without complaint.
    QVERIFY(!view->grab().isNull());
}

QTEST_MAIN(TestTerminalPane)
#include "test_terminalpane.moc"
