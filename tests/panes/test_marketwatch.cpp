#include "panes/marketwatchwidget.h"

#include "base/settingsstore.h"
#include "look/theme.h"
#include "paintcounter.h"
#include "testenv.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

namespace {

QJsonObject symbol(const QString &name, const QJsonObject &extra = {})
{
    QJsonObject record = extra;
    record.insert(QStringLiteral("name"), name);
    return record;
}

QJsonObject quote(const QJsonValue &bid, const QJsonValue &ask = QJsonValue::Undefined)
{
    QJsonObject object;
    if (!bid.isUndefined())
        object.insert(QStringLiteral("bid"), bid);
    if (!ask.isUndefined())
        object.insert(QStringLiteral("ask"), ask);
    return object;
}

QStringList column0(const QTreeWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        names.append(list->topLevelItem(i)->text(0));
    return names;
}

enum class Arrow
{
    None,
    Up,
    Down
};

// Which triangle the icon shows: the down triangle covers (4, 5), the up one does not; both
// cover the centre, whose colour is the fill.
Arrow arrowOf(const QTreeWidgetItem *item, QColor *fill = nullptr)
{
    const QIcon icon = item->icon(0);
    if (icon.isNull())
        return Arrow::None;
    const QImage image = icon.pixmap(16, 16).toImage();
    if (fill)
        *fill = image.pixelColor(8, 9);
    return image.pixelColor(4, 5).alpha() > 128 ? Arrow::Down : Arrow::Up;
}

} // namespace

class TestMarketWatch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sortsBySortOrderThenName();
    void digitsAndDetails_data();
    void digitsAndDetails();
    void tickColoursAndArrows_data();
    void tickColoursAndArrows();
    void askTickNeverMovesTheArrow();
    void invalidBidLeavesBidAndDailyAlone();
    void dailyChange_data();
    void dailyChange();
    void themeSwitchShowsFromTheNextTick();
    void setSymbolsClearsPricesAndColours();
    void pricesForUnknownSymbolsAreIgnored();
    void stalePricesAreDimmed();
    void selectedSymbolAndDetailsTab();
    void activationIsAnnouncedOnce();
    void ticksAreRepaintedInBatches();

private:
    TestEnv m_env;
    std::unique_ptr<MarketWatchWidget> m_widget;
    QTreeWidgetItem *row(int i) const { return m_widget->symbolList()->topLevelItem(i); }
    // The records as the hello's array reads them.
    void setSymbols(const QJsonArray &symbols)
    {
        m_widget->setSymbols(SymbolRecord::readAll(symbols));
    }
};

void TestMarketWatch::init()
{
    storeTheme(1);
    m_widget = std::make_unique<MarketWatchWidget>();
}

void TestMarketWatch::sortsBySortOrderThenName()
{
    setSymbols(QJsonArray{
        symbol(QStringLiteral("B"), {{QStringLiteral("sortOrder"), 2}}),
        symbol(QStringLiteral("b"), {{QStringLiteral("sortOrder"), 1}}),
        symbol(QStringLiteral("A"), {{QStringLiteral("sortOrder"), 1}}),
        symbol(QStringLiteral("Z")),
        QStringLiteral("not an object"),
    });
    QCOMPARE(column0(m_widget->symbolList()),
             (QStringList{QStringLiteral("Z"), QStringLiteral("A"), QStringLiteral("b"),
                          QStringLiteral("B")}));
}

void TestMarketWatch::digitsAndDetails_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("bidText");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("no digits") << symbol(QStringLiteral("EURUSD"),
                                         {{QStringLiteral("description"), QStringLiteral("Euro")}})
                               << QStringLiteral("1.10000")
                               << QStringList{QStringLiteral("EURUSD"), QStringLiteral("Euro"),
                                              QStringLiteral("5"),      QStringLiteral("0"),
                                              QStringLiteral("0"),      QStringLiteral("0"),
                                              QStringLiteral("0"),      QStringLiteral("0.01")};
    QTest::newRow("two digits, numbers as text")
        << symbol(QStringLiteral("XAUUSD"),
                  {{QStringLiteral("digits"), 2},
                   {QStringLiteral("contractSize"), QStringLiteral("100")},
                   {QStringLiteral("commission"), 3.5},
                   {QStringLiteral("swapLong"), -12.3456789},
                   {QStringLiteral("swapShort"), 1234567.0}})
        << QStringLiteral("1.10")
        << QStringList{QStringLiteral("XAUUSD"),      QString(),
                       QStringLiteral("2"),           QStringLiteral("100"),
                       QStringLiteral("3.5"),         QStringLiteral("-12.3457"),
                       QStringLiteral("1.23457e+06"), QStringLiteral("0.01")};
}

void TestMarketWatch::digitsAndDetails()
{
    QFETCH(QJsonObject, record);
    QFETCH(QString, bidText);
    QFETCH(QStringList, values);
    const QString name = record.value(QStringLiteral("name")).toString();
    setSymbols(QJsonArray{record});
    m_widget->updateQuotes(readQuotes(QJsonObject{{name, quote(1.1, 1.2)}}));
    QCOMPARE(row(0)->text(1), bidText);

    m_widget->showDetails(name);
    QTreeWidget *details = m_widget->detailsList();
    QCOMPARE(column0(details),
             (QStringList{QStringLiteral("Symbol"), QStringLiteral("Description"),
                          QStringLiteral("Digits"), QStringLiteral("Contract size"),
                          QStringLiteral("Commission (per lot)"), QStringLiteral("Swap long"),
                          QStringLiteral("Swap short"), QStringLiteral("Minimum volume")}));
    QStringList shown;
    for (int i = 0; i < details->topLevelItemCount(); ++i)
        shown.append(details->topLevelItem(i)->text(1));
    QCOMPARE(shown, values);
}

void TestMarketWatch::tickColoursAndArrows_data()
{
    QTest::addColumn<QList<double>>("bids");
    QTest::addColumn<int>("arrow");
    QTest::addColumn<QString>("colour"); // "up", "down" or "text"
    QTest::newRow("first tick sets nothing") << QList<double>{100} << int(Arrow::None) << "text";
    QTest::newRow("rise") << QList<double>{100, 101} << int(Arrow::Up) << "up";
    QTest::newRow("equal tick keeps the rise")
        << QList<double>{100, 101, 101} << int(Arrow::Up) << "up";
    QTest::newRow("then a fall") << QList<double>{100, 101, 101, 100} << int(Arrow::Down) << "down";
    QTest::newRow("string prices") << QList<double>{-1, 100, 99} << int(Arrow::Down) << "down";
}

void TestMarketWatch::tickColoursAndArrows()
{
    QFETCH(QList<double>, bids);
    QFETCH(int, arrow);
    QFETCH(QString, colour);
    setSymbols(QJsonArray{symbol(QStringLiteral("US500"), {{QStringLiteral("digits"), 1}})});
    for (double bid : bids) {
        // -1 stands for a price that is no number at all.
        const QJsonValue value =
            bid < 0 ? QJsonValue(QStringLiteral("n/a")) : QJsonValue(QString::number(bid));
        m_widget->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("US500"), quote(value)}}));
    }
    QColor fill;
    QCOMPARE(int(arrowOf(row(0), &fill)), arrow);
    const QColor expected = colour == u"up"     ? themeUpTickColor()
                            : colour == u"down" ? themeDownTickColor()
                                                : themeTextColor();
    QCOMPARE(row(0)->foreground(1).color(), expected);
    if (arrow != int(Arrow::None))
        QCOMPARE(fill.rgb(), expected.rgb());
    QCOMPARE(row(0)->text(1), QString::number(bids.last(), 'f', 1));
}

void TestMarketWatch::askTickNeverMovesTheArrow()
{
    setSymbols(QJsonArray{symbol(QStringLiteral("EURUSD"))});
    m_widget->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote(1.1, 1.2)}}));
    m_widget->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote(1.1, 1.3)}}));
    QCOMPARE(int(arrowOf(row(0))), int(Arrow::None));
    QCOMPARE(row(0)->foreground(2).color(), themeUpTickColor());
    QCOMPARE(row(0)->foreground(1).color(), themeTextColor());
    m_widget->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote(1.2, 1.1)}}));
    QCOMPARE(int(arrowOf(row(0))), int(Arrow::Up));
    QCOMPARE(row(0)->foreground(2).color(), themeDownTickColor());
}

void TestMarketWatch::invalidBidLeavesBidAndDailyAlone()
{
    setSymbols(QJsonArray{symbol(QStringLiteral("EURUSD"), {{QStringLiteral("dailyOpen"), 1.0}})});
    m_widget->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote(1.01, 1.02)}}));
    for (const QJsonValue &bad : {QJsonValue(0), QJsonValue(QStringLiteral("abc")), QJsonValue()}) {
        m_widget->updateQuotes(
            readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote(bad, 1.5)}}));
        QCOMPARE(row(0)->text(1), QStringLiteral("1.01000"));
        QCOMPARE(row(0)->text(3), QStringLiteral("+1.00%"));
    }
    QCOMPARE(row(0)->text(2), QStringLiteral("1.50000"));
    // Without an ask only the bid and the daily change move.
    m_widget->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote(0.99)}}));
    QCOMPARE(row(0)->text(1), QStringLiteral("0.99000"));
    QCOMPARE(row(0)->text(2), QStringLiteral("1.50000"));
    QCOMPARE(row(0)->text(3), QStringLiteral("-1.00%"));
}

void TestMarketWatch::dailyChange_data()
{
    QTest::addColumn<QJsonValue>("dailyOpen");
    QTest::addColumn<double>("bid");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour"); // "gain", "down" or empty for no colour
    QTest::newRow("rise") << QJsonValue(200) << 201.0 << QStringLiteral("+0.50%") << "gain";
    QTest::newRow("unchanged") << QJsonValue(200) << 200.0 << QStringLiteral("+0.00%") << "gain";
    QTest::newRow("fall") << QJsonValue(200) << 197.4 << QStringLiteral("-1.30%") << "down";
    QTest::newRow("open as text") << QJsonValue(QStringLiteral("200")) << 201.0
                                  << QStringLiteral("+0.50%") << "gain";
    QTest::newRow("null open") << QJsonValue(QJsonValue::Null) << 201.0 << QString() << QString();
    QTest::newRow("no open") << QJsonValue(QJsonValue::Undefined) << 201.0 << QString()
                             << QString();
}

void TestMarketWatch::dailyChange()
{
    QFETCH(QJsonValue, dailyOpen);
    QFETCH(double, bid);
    QFETCH(QString, text);
    QFETCH(QString, colour);
    QJsonObject record;
    if (!dailyOpen.isUndefined())
        record.insert(QStringLiteral("dailyOpen"), dailyOpen);
    setSymbols(QJsonArray{symbol(QStringLiteral("DE40"), record)});
    m_widget->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("DE40"), quote(bid, bid + 1)}}));
    QCOMPARE(row(0)->text(3), text);
    if (colour.isEmpty())
        QCOMPARE(row(0)->data(3, Qt::ForegroundRole), QVariant());
    else
        QCOMPARE(row(0)->foreground(3).color(),
                 colour == u"gain" ? themeGainColor() : themeDownTickColor());
}

void TestMarketWatch::themeSwitchShowsFromTheNextTick()
{
    setSymbols(QJsonArray{symbol(QStringLiteral("EURUSD"))});
    m_widget->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote(1.1, 1.2)}}));
    m_widget->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote(1.2, 1.3)}}));
    QCOMPARE(row(0)->foreground(1).color(), QColor(QStringLiteral("#3ba7ff")));
    // As the View menu switches it.
    storeTheme(0);
    applyTheme(qApp);
    QCOMPARE(row(0)->foreground(1).color(), QColor(QStringLiteral("#3ba7ff")));
    m_widget->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote(1.3, 1.4)}}));
    QColor fill;
    QCOMPARE(int(arrowOf(row(0), &fill)), int(Arrow::Up));
    QCOMPARE(row(0)->foreground(1).color(), QColor(QStringLiteral("#0a63c2")));
    QCOMPARE(fill.rgb(), QColor(QStringLiteral("#0a63c2")).rgb());
    qApp->setStyleSheet(QString());
}

void TestMarketWatch::setSymbolsClearsPricesAndColours()
{
    const QJsonArray symbols{
        symbol(QStringLiteral("EURUSD"), {{QStringLiteral("dailyOpen"), 1.0}})};
    setSymbols(symbols);
    m_widget->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote(1.1, 1.2)}}));
    m_widget->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote(1.2, 1.3)}}));
    setSymbols(symbols);
    QCOMPARE(row(0)->text(1), QString());
    QCOMPARE(row(0)->text(3), QString());
    QCOMPARE(int(arrowOf(row(0))), int(Arrow::None));
    m_widget->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote(1.0, 1.1)}}));
    QCOMPARE(int(arrowOf(row(0))), int(Arrow::None));
    QCOMPARE(row(0)->foreground(1).color(), themeTextColor());
}

void TestMarketWatch::stalePricesAreDimmed()
{
    setSymbols(QJsonArray{symbol(QStringLiteral("EURUSD"), {{QStringLiteral("description"),
                                                             QStringLiteral("Euro vs US Dollar")}}),
                          symbol(QStringLiteral("GBPUSD"))});
    m_widget->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote(1.1, 1.2)}}));
    m_widget->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote(1.2, 1.3)}}));
    const QColor up = row(0)->foreground(1).color();

    m_widget->setStalePrices({{QStringLiteral("EURUSD"), 61400}, {QStringLiteral("NOPE"), 1}});
    const QColor dim(QStringLiteral("#8a8a8a"));
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(row(0)->foreground(column).color(), dim);
        QCOMPARE(row(0)->toolTip(column), QStringLiteral("Euro vs US Dollar\nNo price for 61 s"));
    }
    QCOMPARE(row(0)->text(1), QStringLiteral("1.20000"));
    QVERIFY(row(1)->foreground(1).color() != dim);

    // Fresh again: the colours of the last ticks come back.
    m_widget->setStalePrices({});
    QCOMPARE(row(0)->foreground(1).color(), up);
    QCOMPARE(row(0)->toolTip(0), QStringLiteral("Euro vs US Dollar"));
    QCOMPARE(row(0)->toolTip(1), QString());
}

void TestMarketWatch::pricesForUnknownSymbolsAreIgnored()
{
    m_widget->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote(1.1, 1.2)}}));
    setSymbols(QJsonArray{symbol(QStringLiteral("EURUSD"))});
    QCOMPARE(row(0)->text(1), QString());
    m_widget->updateQuotes(
        readQuotes(QJsonObject{{QStringLiteral("GBPUSD"), quote(1.3, 1.4)},
                               {QStringLiteral("EURUSD"), QStringLiteral("garbage")}}));
    QCOMPARE(m_widget->symbolList()->topLevelItemCount(), 1);
    QCOMPARE(row(0)->text(1), QString());
}

void TestMarketWatch::selectedSymbolAndDetailsTab()
{
    QCOMPARE(m_widget->selectedSymbol(), QString());
    m_widget->tabBar()->setCurrentIndex(1);
    QCOMPARE(m_widget->pages()->currentIndex(), 1);
    QCOMPARE(m_widget->detailsList()->topLevelItemCount(), 0);
    m_widget->tabBar()->setCurrentIndex(0);

    setSymbols(QJsonArray{symbol(QStringLiteral("EURUSD")), symbol(QStringLiteral("GBPUSD"))});
    QCOMPARE(m_widget->selectedSymbol(), QStringLiteral("EURUSD"));
    m_widget->tabBar()->setCurrentIndex(1);
    QCOMPARE(m_widget->detailsList()->topLevelItem(0)->text(1), QStringLiteral("EURUSD"));

    // The details follow the selection, also while they are shown.
    m_widget->symbolList()->setCurrentItem(row(1));
    QCOMPARE(m_widget->selectedSymbol(), QStringLiteral("GBPUSD"));
    QCOMPARE(m_widget->detailsList()->topLevelItem(0)->text(1), QStringLiteral("GBPUSD"));
    QVERIFY(!m_widget->tabBar()->isTabEnabled(2));
}

void TestMarketWatch::activationIsAnnouncedOnce()
{
    setSymbols(QJsonArray{symbol(QStringLiteral("EURUSD")), symbol(QStringLiteral("GBPUSD"))});
    m_widget->resize(300, 200);
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    QSignalSpy spy(m_widget.get(), &MarketWatchWidget::symbolActivated);
    QTreeWidget *list = m_widget->symbolList();
    const QPoint centre = list->visualItemRect(row(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("GBPUSD"));
    QCoreApplication::processEvents();
    list->setCurrentItem(row(0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("EURUSD"));
}

void TestMarketWatch::ticksAreRepaintedInBatches()
{
    setSymbols(QJsonArray{symbol(QStringLiteral("EURUSD")), symbol(QStringLiteral("GBPUSD"))});
    m_widget->resize(300, 200);
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget.get()));
    QTest::qWait(100);
    PaintCounter counter(m_widget->symbolList()->viewport());
    for (int i = 0; i < 50; ++i) {
        m_widget->updateQuotes(
            readQuotes(QJsonObject{{QStringLiteral("EURUSD"), quote(1.1 + i * 1e-5, 1.2)}}));
        QCoreApplication::processEvents();
    }
    // Fifty ticks, each followed by an event loop turn, reach the screen in a few repaints (not
    // fifty), and they do reach it.
    QTRY_VERIFY(counter.paints >= 1);
    QTest::qWait(100);
    QVERIFY2(counter.paints < 10, qPrintable(QString::number(counter.paints)));
    QCOMPARE(row(0)->text(1), QStringLiteral("1.10049"));
}

QTEST_MAIN(TestMarketWatch)
#include "test_marketwatch.moc"
