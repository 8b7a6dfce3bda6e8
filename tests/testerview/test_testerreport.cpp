/*
 * Checks the report view with its curve and exports, and the overlay that marks trades on a chart.
 * The report tests give a view the fixture's report of three trades, or an edited copy, and read
 * the result back from the widgets, from rendered pixels or from the files written under
 * m_env.root(). The expected texts hold the fixture's own figures, so a change to the fixture
 * reaches many tests here. The overlay tests use no report: they give a chart plain bars and
 * compare what the overlay finds, draws or adds.
 */
#include "testerview/testerreportview.h"

#include "chart/chartwidget.h"
#include "look/palette.h"
#include "testenv.h"
#include "testerfixtures.h"
#include "testerview/equitycurveview.h"
#include "testerview/testtradesoverlay.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

using namespace TesterFixtures;

namespace {

// Looks a label up in the first column and gives the text beside it. An unknown label yields a
// text that names it, so the failing comparison shows which figure is missing.
QString figure(const TesterReportView &view, const QString &label)
{
    const QTableWidget *table = view.figuresTable();
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->text() == label)
            return table->item(row, 1)->text();
    return QStringLiteral("<no %1>").arg(label);
}

// The rows of an image where a colour covers at least a tenth of the width: the lines drawn
// across the curve.
QList<int> rowsOf(const QImage &image, QRgb color)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        int hits = 0;
        // The mask drops the alpha byte. The rest must match exactly, so a pixel blended with the
        // background does not count.
        for (int x = 0; x < image.width(); ++x)
            hits += (image.pixel(x, y) & 0xffffff) == (color & 0xffffff) ? 1 : 0;
        // In an image 600 wide this asks for 60 pixels: few enough for a daily line that spans
        // only its own day, too many for a small mark.
        if (hits >= image.width() / 10)
            rows.append(y);
    }
    return rows;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestTesterReport : public QObject
{
    Q_OBJECT

private slots:
    void figuresAndVerdictShown();
    void verdictTexts_data();
    void verdictTexts();
    void dailyLimitFollowsTheDays_data();
    void dailyLimitFollowsTheDays();
    void ruleLinesDrawnInOrder();
    void farLimitsNamedAtTheEdge_data();
    void farLimitsNamedAtTheEdge();
    void htmlStandsAlone();
    void csvListsEveryTrade();
    void exportFailureIsAMessage();
    void overlayFindsTheBars_data();
    void overlayFindsTheBars();
    void overlayDrawsEntriesAndExits();
    void overlayAddsTheOlderTestedBars();

private:
    // One environment serves the whole run. The rows of verdictTexts() all write the same
    // verdict.html in it and rely on each export replacing the last.
    TestEnv m_env;
};

void TestTesterReport::figuresAndVerdictShown()
{
    TesterReportView view;
    QVERIFY(view.report() == std::nullopt);
    const TesterReport report = TesterFixtures::report();
    view.setReport(report);
    QCOMPARE(view.verdictLabel()->text(), QStringLiteral("Failed on day 2: daily loss limit"));
    // The figures follow from one winner of 100 and a gross loss of 500: net -400, a win rate of 1
    // / 3 and a profit factor of 100 / 500 = 0.20.
    QCOMPARE(figure(view, QStringLiteral("Net profit")), QStringLiteral("-400.00"));
    QCOMPARE(figure(view, QStringLiteral("Maximum drawdown")), QStringLiteral("1,234.50 (4.95 %)"));
    QCOMPARE(figure(view, QStringLiteral("Trades")), QStringLiteral("3"));
    QCOMPARE(figure(view, QStringLiteral("Win rate")), QStringLiteral("33.33 %"));
    QCOMPARE(figure(view, QStringLiteral("Profit factor")), QStringLiteral("0.20"));
    QCOMPARE(view.tradesView()->model()->rowCount(), 3);
    QCOMPARE(view.tradesView()->model()->index(2, 10).data().toString(), QStringLiteral("-500.00"));
    QCOMPARE(view.curve()->points().size(), 5);

    // A new report replaces everything; one that did not run offers nothing to export.
    TesterReport failed;
    failed.error = QStringLiteral("no history");
    view.setReport(failed);
    QCOMPARE(view.verdictLabel()->text(), QStringLiteral("The test did not run: no history"));
    QCOMPARE(view.tradesView()->model()->rowCount(), 0);
    QVERIFY(view.curve()->isEmpty());
    const auto *showOnChart = view.findChild<QWidget *>(QStringLiteral("testerShowOnChart"));
    QVERIFY(!showOnChart->isEnabled());
}

void TestTesterReport::verdictTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("text");
    QTest::newRow("passed") << int(TesterVerdict::Kind::Passed) << 3
                            << QStringLiteral("Passed on day 3");
    QTest::newRow("daily loss") << int(TesterVerdict::Kind::FailedDailyLoss) << 2
                                << QStringLiteral("Failed on day 2: daily loss limit");
    QTest::newRow("maximum loss") << int(TesterVerdict::Kind::FailedMaxLoss) << 7
                                  << QStringLiteral("Failed on day 7: maximum loss");
    QTest::newRow("not reached") << int(TesterVerdict::Kind::NotReached) << 5
                                 << QStringLiteral("Target not reached in 5 days");
    QTest::newRow("no rules") << int(TesterVerdict::Kind::None) << 0
                              << QStringLiteral("No challenge rules: no verdict");
}

void TestTesterReport::verdictTexts()
{
    QFETCH(int, kind);
    QFETCH(int, day);
    QFETCH(QString, text);
    TesterReport report = TesterFixtures::report();
    // Only the verdict is changed and the trades stay as they were, so the text has to come from
    // the kind and the day alone.
    report.verdict.kind = static_cast<TesterVerdict::Kind>(kind);
    report.verdict.day = day;
    TesterReportView view;
    view.setReport(report);
    QCOMPARE(view.verdictLabel()->text(), text);
    // The exported page says the same.
    const QString path = m_env.root() + QStringLiteral("/verdict.html");
    // An export returns its error message, so an empty text means the file was written.
    QCOMPARE(view.exportHtml(path), QString());
    QVERIFY(QString::fromUtf8(readAll(path)).contains(text));
}

void TestTesterReport::dailyLimitFollowsTheDays_data()
{
    QTest::addColumn<int>("dayStartMinutes");
    QTest::addColumn<double>("dailyPct");
    // Flat pairs of curve positions with both ends included: 0, 2, 3, 4 is one day over points 0
    // to 2 and one over 3 to 4.
    QTest::addColumn<QList<qsizetype>>("bounds"); // from, to of each day
    // The limit is a share of the balance the day starts with: 5 % of 10,000 leaves 9,500, and
    // after a first day that ended at 10,100 it leaves 9,595. With the roll at 02:00 the second
    // day opens while the balance is still 10,000, so both levels are 9,500.
    QTest::addColumn<QList<double>>("levels");
    // Days roll at midnight: the second day starts from the balance the first one ended with.
    QTest::newRow("midnight") << 0 << 5.0 << QList<qsizetype>{0, 2, 3, 4}
                              << QList<double>{9500, 9595};
    // At 02:00 the first bar after it opens the day, with the balance of the bar before.
    QTest::newRow("two o'clock") << 120 << 5.0 << QList<qsizetype>{0, 1, 2, 4}
                                 << QList<double>{9500, 9500};
    // A share of 0 switches the limit off: no day is listed, rather than a line at the starting
    // balance.
    QTest::newRow("no daily limit") << 0 << 0.0 << QList<qsizetype>{} << QList<double>{};
}

void TestTesterReport::dailyLimitFollowsTheDays()
{
    QFETCH(int, dayStartMinutes);
    QFETCH(double, dailyPct);
    QFETCH(QList<qsizetype>, bounds);
    QFETCH(QList<double>, levels);
    TesterReport report = TesterFixtures::report();
    report.settings.rules->dayStartMinutesUtc = dayStartMinutes;
    report.settings.rules->dailyLossPct = dailyPct;
    TesterReportView view;
    view.setReport(report);
    const EquityCurveView::Rules &rules = view.curve()->rules();
    QCOMPARE(rules.maxLossLevel, 9000.0);
    QCOMPARE(rules.targetLevel, 11000.0);
    // Failed at the price of the last bar.
    QCOMPARE(rules.decidedAt, 4);
    // The verdict is read from the report and not worked out again from the edited rules, so this
    // text also holds for the row without a daily limit.
    QCOMPARE(rules.decision, QStringLiteral("Failed on day 2: daily loss limit"));
    QCOMPARE(rules.daily.size(), levels.size());
    for (qsizetype i = 0; i < levels.size(); ++i) {
        QCOMPARE(rules.daily.at(i).from, bounds.at(2 * i));
        QCOMPARE(rules.daily.at(i).to, bounds.at(2 * i + 1));
        QCOMPARE(rules.daily.at(i).level, levels.at(i));
    }
}

void TestTesterReport::ruleLinesDrawnInOrder()
{
    TesterReportView view;
    view.setReport(TesterFixtures::report());
    const QImage image = view.curve()->render(QSize(600, 300));
    const QList<int> target = rowsOf(image, QColor(Palette::testerTarget).rgb());
    const QList<int> maxLoss = rowsOf(image, QColor(Palette::testerMaxLoss).rgb());
    const QList<int> daily = rowsOf(image, QColor(Palette::testerDailyLimit).rgb());
    QCOMPARE(target.size(), 1);
    QCOMPARE(maxLoss.size(), 1);
    // Two days at two levels; the second day's is the higher.
    QCOMPARE(daily.size(), 2);
    // Rows count from the top, so a higher level has a smaller row: 11,000, then 9,595 and 9,500,
    // then 9,000.
    QVERIFY(target.constFirst() < daily.constFirst());
    QVERIFY(daily.constLast() < maxLoss.constFirst());

    // Without rules, no line.
    TesterReport free = TesterFixtures::report();
    free.settings.rules.reset();
    // The same view is used again, so a line kept from the first report would show up here.
    view.setReport(free);
    const QImage plain = view.curve()->render(QSize(600, 300));
    QVERIFY(rowsOf(plain, QColor(Palette::testerTarget).rgb()).isEmpty());
    QVERIFY(rowsOf(plain, QColor(Palette::testerDailyLimit).rgb()).isEmpty());
}

void TestTesterReport::farLimitsNamedAtTheEdge_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("maxLoss");
    QTest::addColumn<double>("daily");
    QTest::addColumn<QStringList>("above");
    QTest::addColumn<QStringList>("below");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    // The curve runs from 9,600 to 10,100: limits within 1,000 of it are drawn.
    QTest::newRow("all near") << 11000.0 << 9000.0 << 9500.0 << QStringList() << QStringList()
                              << 9000.0 << 11000.0;
    // 20,000 lies 9,900 above the curve, so it is only named and the scale ends at the curve's own
    // top of 10,100. The maximum loss is near enough to set the bottom.
    QTest::newRow("far target") << 20000.0 << 9000.0 << 9500.0
                                << QStringList{QStringLiteral("\u25b2 Profit target 20,000.00")}
                                << QStringList() << 9000.0 << 10100.0;
    // 7,000 and 5,000 lie 2,600 and 4,600 under the curve, so neither stretches the scale and its
    // bottom stays at 9,600.
    QTest::newRow("far losses") << 11000.0 << 5000.0 << 7000.0 << QStringList()
                                << QStringList{QStringLiteral("\u25bc Daily loss limit 7,000.00"),
                                               QStringLiteral("\u25bc Maximum loss 5,000.00")}
                                << 9600.0 << 11000.0;
}

void TestTesterReport::farLimitsNamedAtTheEdge()
{
    QFETCH(double, target);
    QFETCH(double, maxLoss);
    QFETCH(double, daily);
    QFETCH(QStringList, above);
    QFETCH(QStringList, below);
    QFETCH(double, low);
    QFETCH(double, high);
    TesterReportView view;
    view.setReport(TesterFixtures::report());
    EquityCurveView::Rules rules;
    rules.targetLevel = target;
    rules.maxLossLevel = maxLoss;
    // Two days with one level: a limit out of reach is still named once, not once for each day.
    rules.daily = {{0, 2, daily}, {3, 4, daily}};
    const EquityCurveView::Fit fit = EquityCurveView::fit(view.curve()->points(), rules);
    QCOMPARE(fit.above, above);
    QCOMPARE(fit.below, below);
    QCOMPARE(fit.low, low);
    QCOMPARE(fit.high, high);
    QCOMPARE(fit.targetShown, above.isEmpty());
}

void TestTesterReport::htmlStandsAlone()
{
    TesterReportView view;
    view.setReport(TesterFixtures::report());
    const QString path = m_env.root() + QStringLiteral("/report.html");
    QCOMPARE(view.exportHtml(path), QString());
    const QString page = QString::fromUtf8(readAll(path));
    QVERIFY(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
    QVERIFY(page.contains(QStringLiteral("Failed on day 2: daily loss limit")));
    QVERIFY(page.contains(QStringLiteral("1,234.50 (4.95 %)")));
    QVERIFY(page.contains(QStringLiteral("low first on a rising bar")));
    // The gross loss, the largest loss and the losing trade.
    QCOMPARE(page.count(QStringLiteral("<td>-500.00</td>")), 3);
    // The curve is in the page itself, a PNG of the exported size.
    const QRegularExpression image(
        QStringLiteral("src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\""));
    const QRegularExpressionMatch match = image.match(page);
    QVERIFY(match.hasMatch());
    const QImage curve =
        QImage::fromData(QByteArray::fromBase64(match.captured(1).toLatin1()), "PNG");
    QCOMPARE(curve.size(), TesterReportView::exportedCurveSize);
    QVERIFY(!page.contains(QStringLiteral("src=\"http")));
}

void TestTesterReport::csvListsEveryTrade()
{
    TesterReportView view;
    view.setReport(TesterFixtures::report());
    const QString path = m_env.root() + QStringLiteral("/trades.csv");
    QCOMPARE(view.exportCsv(path), QString());
    // Lines end in CR LF. The empty part after the last one is skipped, which leaves the header
    // and three trades.
    const QStringList lines =
        QString::fromUtf8(readAll(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("ticket,symbol,type,lots,open_time,open_price,stop_loss,"
                                         "take_profit,close_time,close_price,commission,profit,"
                                         "closed_by"));
    // 0.10 lots are 10,000 EUR, so a fall of 0.05 loses 500.00. The commission has a column of its
    // own and is not taken off the profit.
    QCOMPARE(lines.at(3), QStringLiteral("3,EURUSD,buy,0.10,2026-11-03T00:00:00Z,1.10000,1.05000,"
                                         "0.00000,2026-11-03T01:00:00Z,1.05000,-0.70,-500.00,SL"));
    QVERIFY(lines.at(2).startsWith(QStringLiteral("2,EURUSD,sell,")));
}

void TestTesterReport::exportFailureIsAMessage()
{
    TesterReportView view;
    // Without a report there is nothing to list, and the export answers with a message.
    QVERIFY(!view.exportCsv(m_env.root() + QStringLiteral("/none.csv")).isEmpty());
    view.setReport(TesterFixtures::report());
    // A folder that cannot exist: its parent is a file.
    const QString blocker = m_env.root() + QStringLiteral("/file");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    // This path fails whatever rights the test runs with, which a write-protected folder would
    // not.
    const QString path = blocker + QStringLiteral("/report.html");
    const QString error = view.exportHtml(path);
    QVERIFY(error.startsWith(QStringLiteral("Cannot write ")));
    QVERIFY(error.contains(QStringLiteral("report.html")));
    // Writing over a file that exists replaces it whole.
    QCOMPARE(view.exportCsv(blocker), QString());
    QVERIFY(readAll(blocker).startsWith("ticket,"));
}

void TestTesterReport::overlayFindsTheBars_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<qsizetype>("bar");
    // -1 stands for no bar at all, as nothing had opened yet.
    QTest::newRow("before the first bar") << monday - 1 << qsizetype(-1);
    QTest::newRow("a bar's start") << monday << qsizetype(0);
    QTest::newRow("inside a bar") << monday + hourMs + qint64{59} * 60000 << qsizetype(1);
    // Bar 3 opens at 26 hours, so 30 hours gives 3, and so does 500 in the next row: the answer is
    // the last bar that opened at or before the time, even if that bar is long over.
    QTest::newRow("after a gap") << monday + 30 * hourMs << qsizetype(3);
    QTest::newRow("after the last bar") << monday + 500 * hourMs << qsizetype(3);
}

void TestTesterReport::overlayFindsTheBars()
{
    QFETCH(qint64, time);
    QFETCH(qsizetype, bar);
    ChartWidget chart;
    // The third bar is followed by a weekend's gap.
    chart.setCandles({{monday, 1, 1, 1, 1, 0},
                      {monday + hourMs, 1, 1, 1, 1, 0},
                      {monday + 2 * hourMs, 1, 1, 1, 1, 0},
                      {monday + 26 * hourMs, 1, 1, 1, 1, 0}});
    QCOMPARE(TestTradesOverlay::barAt(chart, time), bar);
}

void TestTesterReport::overlayDrawsEntriesAndExits()
{
    ChartWidget chart;
    chart.resize(500, 300);
    chart.setBarMs(hourMs);
    chart.setDigits(5);
    QList<Candle> candles;
    for (int i = 0; i < 40; ++i)
        candles.append({monday + i * hourMs, 1.1000, 1.1010, 1.0990, 1.1000, 0});
    chart.setCandles(candles);
    // In order: buy or not, entry time and price, exit time and price, profit. The sell leaves its
    // exit at 0.
    const TestTradesOverlay::Trade buy{
        true, monday + 10 * hourMs, 1.1000, monday + 20 * hourMs, 1.1005, 50};
    const TestTradesOverlay::Trade sell{false, monday + 25 * hourMs, 1.1000, 0, 0, 0};
    // The chart becomes the overlay's parent and deletes it; the overlay covers the whole chart,
    // so chart positions are its own too.
    auto *overlay = new TestTradesOverlay(&chart, {buy, sell});
    QCOMPARE(overlay->geometry(), chart.rect());
    const QImage image = chart.grab().toImage();
    const ChartViewport view = chart.viewport();
    // Searches up to 12 pixels from a point, straight down for dy = 1 or up for dy = -1. It starts
    // one pixel away, so whatever is drawn at the price itself does not count.
    const auto colourNear = [&image](QPointF at, QColor colour, int dy) {
        for (int d = 1; d <= 12; ++d) {
            const QPoint p(static_cast<int>(at.x()), static_cast<int>(at.y()) + d * dy);
            if (image.rect().contains(p) && QColor(image.pixel(p)) == colour)
                return true;
        }
        return false;
    };
    const QPointF buyEntry(view.xForIndex(10), view.yForPrice(1.1000));
    const QPointF sellEntry(view.xForIndex(25), view.yForPrice(1.1000));
    // The buy's arrow under its price, the sell's above.
    QVERIFY(colourNear(buyEntry, Palette::buy, 1));
    QVERIFY(!colourNear(buyEntry, Palette::buy, -1));
    QVERIFY(colourNear(sellEntry, Palette::sell, -1));
    // The winning trade's exit mark in the winning colour.
    const QPointF exit(view.xForIndex(20), view.yForPrice(1.1005));
    // One pixel of the colour within 4 of the computed place is enough, since rounding may shift
    // the mark a little.
    bool marked = false;
    for (int dx = -4; dx <= 4 && !marked; ++dx)
        for (int dy = -4; dy <= 4 && !marked; ++dy)
            marked =
                QColor(image.pixel(static_cast<int>(exit.x()) + dx,
                                   static_cast<int>(exit.y()) + dy)) == QColor(Palette::testerWin);
    QVERIFY(marked);
}

void TestTesterReport::overlayAddsTheOlderTestedBars()
{
    ChartWidget chart;
    QList<Candle> tested;
    // Each price here is 1 plus the bar's number, so a bar can be told by its close.
    for (int i = 0; i < 40; ++i)
        tested.append({monday + i * hourMs, 1.0 + i, 1.0 + i, 1.0 + i, 1.0 + i, 0});
    // The chart's history: the newest 20 of them and the forming bar after them.
    QList<Candle> own = tested.mid(20);
    own.append({monday + 40 * hourMs, 2, 2, 2, 2, 1});
    chart.setCandles(own);
    chart.resize(400, 300);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    auto *overlay = new TestTradesOverlay(&chart, {});
    overlay->setTestBars(tested);
    // 20 older bars, the 20 that both lists hold and the forming one: 41, so the shared bars are
    // not doubled.
    QCOMPARE(chart.candles().size(), 41);
    QCOMPARE(chart.candles().constFirst().time, monday);
    // The seam: bar 20 is the first of the chart's own and closes at 1 + 20.
    QCOMPARE(chart.candles().at(20).close, 21.0);
    QCOMPARE(chart.candles().constLast().volume, 1);
    // The chart loads its history again: the older bars go in front once more, only once.
    chart.setCandles(own);
    // setCandles() gave the chart its own 21 bars again; the overlay may need a turn of the event
    // loop to add the rest, so this waits.
    QTRY_COMPARE(chart.candles().size(), 41);
    overlay->setTestBars(tested);
    QCOMPARE(chart.candles().size(), 41);
}

QTEST_MAIN(TestTesterReport)
#include "test_testerreport.moc"
