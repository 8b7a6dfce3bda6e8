// The price lists' refresher: a frame repaints only the cells whose text or colour changed
// since they were last painted, whatever painted them last.

#include "panes/marketwatchwidget.h"
#include "panes/viewrefresher.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPaintEvent>
#include <QTest>
#include <QTreeWidget>

namespace {

// Collects the regions the list's viewport paints.
class PaintSpy final : public QObject
{
public:
    explicit PaintSpy(QWidget *widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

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

private:
    // Runs one refresh frame and returns what it painted.
    QRegion frame();
    QRect rowRect(int row) const;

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
                                   {QStringLiteral("digits"), 5}});
    m_widget->setSymbols(symbols);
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
    m_widget->updatePrices(all);
    frame();
}

void ViewRefresherTest::cleanup()
{
    m_widget.reset();
}

QRegion ViewRefresherTest::frame()
{
    PaintSpy spy(m_list->viewport());
    m_refresher->flush();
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
        m_widget->updatePrices(prices(symbol, bid));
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
    m_widget->updatePrices(prices(symbol, 1.1990));
    QVERIFY(!frame().isEmpty());
    m_widget->updatePrices(prices(symbol, 1.2050));
    m_list->viewport()->repaint();
    m_widget->updatePrices(prices(symbol, 1.1990));
    const QRegion painted = frame();
    QVERIFY(painted.intersects(rowRect(0)));
    QVERIFY((painted - rowRect(0)).isEmpty());
}

QTEST_MAIN(ViewRefresherTest)
#include "test_viewrefresher.moc"
