// Market Watch's list paints its plain rows itself: the pixels must be those the tree view
// paints, whole or in part, in both themes, beside rows the tree view still paints.

#include "look/theme.h"
#include "onscreen.h"
#include "panes/marketwatchwidget.h"
#include "panes/viewrefresher.h"
#include "testenv.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QTreeWidget>

namespace {

QJsonObject quote(double bid)
{
    return QJsonObject{{QStringLiteral("bid"), bid}, {QStringLiteral("ask"), bid + 0.0002}};
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
}

} // namespace

class PriceListViewTest : public QObject
{
    Q_OBJECT

private slots:
    void plainRowsLookAsTheTreeViewPaintsThem_data();
    void plainRowsLookAsTheTreeViewPaintsThem();

private:
    TestEnv m_env;
};

void PriceListViewTest::plainRowsLookAsTheTreeViewPaintsThem_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<int>("selectedRow"); // -1: none
    QTest::newRow("dark") << 1 << -1;
    QTest::newRow("light") << 0 << -1;
    QTest::newRow("dark, a row selected") << 1 << 2;
    QTest::newRow("light, a row selected") << 0 << 4;
}

void PriceListViewTest::plainRowsLookAsTheTreeViewPaintsThem()
{
    QFETCH(int, theme);
    QFETCH(int, selectedRow);
    storeTheme(theme);
    applyTheme(qApp);
    MarketWatchWidget widget;
    QJsonArray symbols;
    for (const char *name : {"EURUSD", "GBPUSD", "USDJPY", "AUDUSD", "USDCHF", "NZDUSD"}) {
        QJsonObject record{{QStringLiteral("name"), QLatin1String(name)},
                           {QStringLiteral("digits"), 5}};
        // Some rows without a daily change: an empty cell.
        if (name[0] != 'U')
            record.insert(QStringLiteral("dailyOpen"), 1.2);
        symbols.append(record);
    }
    widget.setSymbols(SymbolRecord::readAll(symbols));
    widget.resize(300, 400);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&widget));
    QTreeWidget *list = widget.symbolList();
    QWidget *viewport = list->viewport();
    QJsonObject first;
    QJsonObject second;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QString name = list->topLevelItem(row)->text(0);
        first.insert(name, quote(1.2 + row * 0.001));
        // Up, down and unchanged rows: both arrows and colours.
        second.insert(name, quote(1.2 + row * 0.001 + (row % 3 - 1) * 0.0007));
    }
    widget.updateQuotes(readQuotes(first));
    widget.updateQuotes(readQuotes(second));
    widget.setStalePrices({{list->topLevelItem(1)->text(0), 65000}});
    if (selectedRow >= 0)
        list->setCurrentItem(list->topLevelItem(selectedRow));
    // The pointer off the list, whatever the last test left.
    viewport->setAttribute(Qt::WA_UnderMouse, false);

    // Painted whole by the list, then a cell of a plain row again on its own.
    viewport->repaint();
    const QString symbol = list->topLevelItem(3)->text(0);
    widget.updateQuotes(readQuotes(QJsonObject{{symbol, quote(1.2091)}}));
    list->findChild<ViewRefresher *>()->flush();
    settle();
    const QImage own = onScreen(&widget);

    // The pointer over the list (but over no row): the tree view paints everything.
    viewport->setAttribute(Qt::WA_UnderMouse, true);
    viewport->repaint();
    QCOMPARE(onScreen(&widget), own);
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(PriceListViewTest)
#include "test_pricelistview.moc"
