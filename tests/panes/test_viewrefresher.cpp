// The price lists' refresher: a frame repaints only the cells whose text or colour changed
// since they were last painted, whatever painted them last.

#include "paintedregion.h"
#include "panes/marketwatchwidget.h"
#include "panes/terminalpane.h"
#include "panes/tradeitem.h"
#include "panes/viewrefresher.h"
#include "testenv.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QTreeWidget>

#include <set>

namespace {

QJsonObject prices(const QString &symbol, double bid)
{
    return QJsonObject{
        {symbol, QJsonObject{{QStringLiteral("bid"), bid}, {QStringLiteral("ask"), bid + 0.0002}}}};
}

} // namespace

class ViewRefresherTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void frameRepaintsOnlyChangedCells_data();
    void frameRepaintsOnlyChangedCells();
    void cellPaintedMeanwhileIsComparedWithWhatItShows();
    void frameRepaintsTheCellsWhoseLookChanged_data();
    void frameRepaintsTheCellsWhoseLookChanged();
    void staleRowRepaintsWhenDimmedOrLitOnly();
    void tradeProfitRepaintsWhenItsTextOrColourChanges();

private:
    // Runs one refresh frame of a list (Market Watch's when none is given) and returns what it
    // painted.
    QRegion frame(QTreeWidget *list = nullptr);
    QRect rowRect(int row) const;
    // The columns of a row whose cells meet the region.
    static std::set<int> columnsIn(const QTreeWidget *list, int row, const QRegion &region);

    TestEnv m_env;

    std::unique_ptr<MarketWatchWidget> m_widget;
    QTreeWidget *m_list = nullptr;
    ViewRefresher *m_refresher = nullptr;
};

void ViewRefresherTest::init()
{
    m_widget = std::make_unique<MarketWatchWidget>();
    QJsonArray symbols;
    for (const char *name : {"EURUSD", "GBPUSD", "USDJPY", "AUDUSD", "USDCHF", "NZDUSD"})
        symbols.append(QJsonObject{{QStringLiteral("name"), QLatin1String(name)},
                                   {QStringLiteral("digits"), 5},
                                   {QStringLiteral("dailyOpen"), 1.2}});
    m_widget->setSymbols(SymbolRecord::readAll(symbols));
    m_widget->resize(260, 400);
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    m_list = m_widget->symbolList();
    m_refresher = m_list->findChild<ViewRefresher *>();
    QVERIFY(m_refresher);
    QJsonObject all;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        const QString name = m_list->topLevelItem(row)->text(0);
        all.insert(name, prices(name, 1.2 + row * 0.01).value(name));
    }
    m_widget->updateQuotes(readQuotes(all));
    frame();
}

void ViewRefresherTest::cleanup()
{
    m_widget.reset();
}

QRegion ViewRefresherTest::frame(QTreeWidget *list)
{
    if (list == nullptr)
        list = m_list;
    PaintedRegion spy(list->viewport());
    list->findChild<ViewRefresher *>()->flush();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
    return spy.painted;
}

QRect ViewRefresherTest::rowRect(int row) const
{
    const QRect first = m_list->visualItemRect(m_list->topLevelItem(row));
    return QRect(0, first.top(), m_list->viewport()->width(), first.height());
}

void ViewRefresherTest::frameRepaintsOnlyChangedCells_data()
{
    QTest::addColumn<QList<double>>("bids");
    QTest::addColumn<bool>("repainted");
    // Bids of EURUSD (row 0) in the interval; its first bid was 1.2.
    QTest::newRow("new price") << QList<double>{1.2013} << true;
    QTest::newRow("same price") << QList<double>{1.2} << false;
    QTest::newRow("two prices in the interval") << QList<double>{1.2013, 1.2021} << true;
}

void ViewRefresherTest::frameRepaintsOnlyChangedCells()
{
    QFETCH(QList<double>, bids);
    QFETCH(bool, repainted);
    const QString symbol = m_list->topLevelItem(0)->text(0);
    for (const double bid : bids)
        m_widget->updateQuotes(readQuotes(prices(symbol, bid)));
    const QRegion painted = frame();
    QCOMPARE(!painted.isEmpty(), repainted);
    // Nothing outside the row: the other rows kept their prices.
    QVERIFY2((painted - rowRect(0)).isEmpty(), "a row that did not change was repainted");
}

void ViewRefresherTest::cellPaintedMeanwhileIsComparedWithWhatItShows()
{
    // EURUSD falls (down colour) and is painted; then it rises and the whole list is painted
    // by something else (a hover, a resize); then it falls back to the first price with the
    // down colour. The frame must repaint it: the screen shows the risen price.
    const QString symbol = m_list->topLevelItem(0)->text(0);
    m_widget->updateQuotes(readQuotes(prices(symbol, 1.1990)));
    QVERIFY(!frame().isEmpty());
    m_widget->updateQuotes(readQuotes(prices(symbol, 1.2050)));
    m_list->viewport()->repaint();
    m_widget->updateQuotes(readQuotes(prices(symbol, 1.1990)));
    const QRegion painted = frame();
    QVERIFY(painted.intersects(rowRect(0)));
    QVERIFY((painted - rowRect(0)).isEmpty());
}

std::set<int> ViewRefresherTest::columnsIn(const QTreeWidget *list, int row, const QRegion &region)
{
    std::set<int> columns;
    for (int column = 0; column < list->columnCount(); ++column) {
        const QRect cell = list->visualRect(list->model()->index(row, column));
        if (region.intersects(cell))
            columns.insert(column);
    }
    return columns;
}

void ViewRefresherTest::frameRepaintsTheCellsWhoseLookChanged_data()
{
    QTest::addColumn<double>("bid");
    QTest::addColumn<QList<int>>("columns");
    // EURUSD's first bid was 1.2, its daily open 1.2 ("+0.00%"). Columns: symbol (with the
    // arrow), bid, ask, daily change.
    QTest::newRow("up: arrow, both prices, daily") << 1.2013 << QList<int>{0, 1, 2, 3};
    QTest::newRow("up, the same daily text") << 1.20001 << QList<int>{0, 1, 2};
    QTest::newRow("the same price") << 1.2 << QList<int>{};
}

void ViewRefresherTest::frameRepaintsTheCellsWhoseLookChanged()
{
    QFETCH(double, bid);
    QFETCH(QList<int>, columns);
    const QString symbol = m_list->topLevelItem(0)->text(0);
    m_widget->updateQuotes(readQuotes(prices(symbol, bid)));
    const QRegion painted = frame();
    QCOMPARE(columnsIn(m_list, 0, painted), std::set<int>(columns.cbegin(), columns.cend()));
    QVERIFY((painted - rowRect(0)).isEmpty());

    // Painted once, the same look again repaints nothing.
    m_widget->updateQuotes(readQuotes(prices(symbol, bid)));
    QVERIFY(frame().isEmpty());
}

void ViewRefresherTest::staleRowRepaintsWhenDimmedOrLitOnly()
{
    const QString symbol = m_list->topLevelItem(0)->text(0);
    const std::set<int> wholeRow{0, 1, 2, 3};
    m_widget->setStalePrices({{symbol, 61000}});
    QRegion painted = frame();
    QCOMPARE(columnsIn(m_list, 0, painted), wholeRow);
    QVERIFY((painted - rowRect(0)).isEmpty());
    // A newer age changes the tooltip alone.
    m_widget->setStalePrices({{symbol, 62000}});
    QVERIFY(frame().isEmpty());
    m_widget->setStalePrices({});
    painted = frame();
    QCOMPARE(columnsIn(m_list, 0, painted), wholeRow);
    QVERIFY((painted - rowRect(0)).isEmpty());
}

void ViewRefresherTest::tradeProfitRepaintsWhenItsTextOrColourChanges()
{
    TerminalPane pane;
    const auto trade = [](const QString &id) {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                           {QStringLiteral("status"), QStringLiteral("OPEN")},
                           {QStringLiteral("type"), QStringLiteral("BUY")},
                           {QStringLiteral("lotSize"), 0.1},
                           {QStringLiteral("entryPrice"), 1.2},
                           {QStringLiteral("pnl"), 0.004}};
    };
    pane.setOpenRows(
        TradeRecord::readAll(QJsonArray{trade(QStringLiteral("t1")), trade(QStringLiteral("t2"))}),
        {}, {{QStringLiteral("EURUSD"), 5}});
    pane.resize(1400, 300);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QTreeWidget *list = pane.tradeList();
    frame(list);
    const int profit = TradeItem::profitColumn;
    struct Step
    {
        double pnl;
        bool repainted;
    };
    // 0.004 reads "0.00" in the gain colour; -0.001 reads "-0.00" in the loss colour.
    for (const Step step : {Step{0.001, false}, Step{0.01, true}, Step{0.0149, false},
                            Step{-0.001, true}, Step{-0.004, false}}) {
        pane.updateTradePnl(QStringLiteral("t2"), step.pnl);
        const QRegion painted = frame(list);
        QCOMPARE(columnsIn(list, 1, painted),
                 step.repainted ? std::set<int>{profit} : std::set<int>{});
        QCOMPARE(columnsIn(list, 0, painted), std::set<int>{});
    }
}

QTEST_MAIN(ViewRefresherTest)
#include "test_viewrefresher.moc"
