#include "panes/celltextdelegate.h"

#include "look/theme.h"
#include "paintedregion.h"
#include "panes/marketwatchwidget.h"
#include "panes/terminalpane.h"
#include "panes/viewrefresher.h"
#include "testenv.h"

#include <QApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

QJsonObject quote(double bid, double ask)
{
    return QJsonObject{{QStringLiteral("bid"), bid}, {QStringLiteral("ask"), ask}};
}

// Symbols with short and long prices (the long ones are elided in their columns), ticking up
// and down so that rows carry both tick colours, both arrows and both daily colours.
void fillMarketWatch(MarketWatchWidget &widget)
{
    QJsonArray symbols;
    for (int i = 0; i < 8; ++i) {
        symbols.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("SYM%1").arg(i)},
                                   {QStringLiteral("digits"), i % 2 ? 5 : 2},
                                   {QStringLiteral("dailyOpen"), 1.0 + i * 300}});
    }
    widget.setSymbols(SymbolRecord::readAll(symbols));
    for (int step = 0; step < 3; ++step) {
        QJsonObject message;
        for (int i = 0; i < 8; ++i) {
            const double mid = 1.0 + i * 300 + ((i + step) % 3 - 1) * 0.37;
            message.insert(QStringLiteral("SYM%1").arg(i), quote(mid, mid * 1.0001));
        }
        widget.updateQuotes(readQuotes(message));
    }
}

void fillTrades(TerminalPane &pane)
{
    QJsonArray open;
    for (int t = 0; t < 6; ++t) {
        open.append(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("trade-%1-abcdef").arg(t)},
            {QStringLiteral("symbol"), QStringLiteral("SYM%1").arg(t)},
            {QStringLiteral("status"), t == 5 ? QStringLiteral("PENDING") : QStringLiteral("OPEN")},
            {QStringLiteral("type"), t % 2 ? QStringLiteral("BUY") : QStringLiteral("SELL")},
            {QStringLiteral("lotSize"), 0.1},
            {QStringLiteral("entryPrice"), 1.1},
            {QStringLiteral("pendingPrice"), 1.2},
            {QStringLiteral("stopLoss"), t == 2 ? 1.0 : 0.0},
            {QStringLiteral("createdAt"), QStringLiteral("2026-03-04T05:06:07.890Z")},
            {QStringLiteral("pnl"), (t - 2) * 617.25}});
    }
    pane.setOpenRows(TradeRecord::readAll(open), {}, {{QStringLiteral("SYM1"), 2}});
    QJsonObject prices;
    for (int t = 0; t < 6; ++t)
        prices.insert(QStringLiteral("SYM%1").arg(t), quote(1.23456 + t, 1.23466 + t));
    pane.updateQuotes(readQuotes(prices));
}

// The picture of a widget with the style's own item painting in the given lists.
QImage grabWithStyleDelegate(QWidget *widget, const QList<QTreeWidget *> &lists)
{
    QList<QAbstractItemDelegate *> kept;
    QStyledItemDelegate plain;
    for (QTreeWidget *list : lists) {
        kept.append(list->itemDelegate());
        list->setItemDelegate(&plain);
    }
    QImage image = widget->grab().toImage();
    for (qsizetype i = 0; i < lists.size(); ++i)
        lists.at(i)->setItemDelegate(kept.at(i));
    return image;
}

} // namespace

class TestCellTextDelegate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void paintsWhatTheStylePaints_data();
    void paintsWhatTheStylePaints();
    void tradeRefreshCoversOnlyTheLiveColumns();

private:
    std::unique_ptr<TestEnv> m_env;
};

void TestCellTextDelegate::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
}

void TestCellTextDelegate::paintsWhatTheStylePaints_data()
{
    QTest::addColumn<int>("theme");
    QTest::newRow("dark") << 1;
    QTest::newRow("light") << 0;
}

// Same pixels as the style's item painting, with the application's real style sheet and
// palette: colours, arrows, elided prices, a selected row and a grey pending row.
void TestCellTextDelegate::paintsWhatTheStylePaints()
{
    QFETCH(int, theme);
    storeTheme(theme);
    applyTheme(qApp);

    MarketWatchWidget marketWatch;
    fillMarketWatch(marketWatch);
    marketWatch.resize(260, 260);
    marketWatch.symbolList()->setCurrentItem(marketWatch.symbolList()->topLevelItem(2));
    marketWatch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&marketWatch));
    QVERIFY(qobject_cast<CellTextDelegate *>(marketWatch.symbolList()->itemDelegate()));
    const QImage market = marketWatch.grab().toImage();
    QCOMPARE(market, grabWithStyleDelegate(&marketWatch, {marketWatch.symbolList()}));

    TerminalPane pane;
    fillTrades(pane);
    pane.resize(1100, 200);
    pane.tradeList()->setCurrentItem(pane.tradeList()->topLevelItem(1));
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QVERIFY(qobject_cast<CellTextDelegate *>(pane.tradeList()->itemDelegate()));
    const QImage trades = pane.grab().toImage();
    QCOMPARE(trades, grabWithStyleDelegate(&pane, {pane.tradeList()}));
}

void TestCellTextDelegate::tradeRefreshCoversOnlyTheLiveColumns()
{
    TerminalPane pane;
    fillTrades(pane);
    pane.resize(1100, 200);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QTest::qWait(100);

    QTreeWidget *list = pane.tradeList();
    PaintedRegion spy(list->viewport());
    pane.updateQuotes(readQuotes(QJsonObject{{QStringLiteral("SYM1"), quote(2.5, 2.6)}}));
    pane.updateTradePnl(QStringLiteral("trade-3-abcdef"), 12.5);
    QTRY_VERIFY(!spy.painted.isEmpty());
    QCOMPARE(list->topLevelItem(1)->text(8), QStringLiteral("2.50"));

    const QHeaderView *header = list->header();
    QRegion live;
    for (int column : {8, 11})
        live += QRect(header->sectionViewportPosition(column), 0, header->sectionSize(column),
                      list->viewport()->height());
    QVERIFY(live.contains(spy.painted.boundingRect().topLeft()));
    QCOMPARE(spy.painted.subtracted(live), QRegion());
    // The static columns between them are left alone.
    QVERIFY(!spy.painted.intersects(QRect(header->sectionViewportPosition(9), 0, 1, 1)));
}

QTEST_MAIN(TestCellTextDelegate)
#include "test_celltextdelegate.moc"
