// The window's frame clock: each client is marked once per frame, and what prices change in
// a window's lists and charts is painted in one frame of the window.

#include "chart/chartwidget.h"
#include "look/frameclock.h"
#include "panes/marketwatchwidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QPaintEvent>
#include <QTest>
#include <QTreeWidget>

#include <map>
#include <memory>

namespace {

// Numbers the window's frames and notes in which of them each watched widget painted.
class FrameSpy final : public QObject
{
public:
    explicit FrameSpy(QWidget *window) { window->installEventFilter(this); }
    void watch(QWidget *widget) { widget->installEventFilter(this); }
    int frame = 0;
    std::map<const QObject *, QList<int>> paintedIn;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++frame;
        else if (event->type() == QEvent::Paint)
            paintedIn[watched].append(frame);
        return false;
    }
};

constexpr qint64 barMs = 60000;
constexpr qint64 firstBar = 1709600400000;

QList<Candle> candles(int count)
{
    QList<Candle> all;
    const qint64 first = firstBar;
    for (int i = 0; i < count; ++i) {
        const double open = 1.1 + 0.0001 * (i % 7);
        all.append(
            Candle{first + i * barMs, open, open + 0.0004, open - 0.0004, open + 0.0001, 100});
    }
    return all;
}

} // namespace

class FrameClockTest : public QObject
{
    Q_OBJECT

private slots:
    void marksEachClientOncePerFrame();
    void eachWindowHasItsOwnClock();
    void pricesOfAWindowArePaintedInOneFrame();
};

void FrameClockTest::marksEachClientOncePerFrame()
{
    QWidget window;
    FrameClock *clock = FrameClock::of(&window);
    QObject first;
    auto second = std::make_unique<QObject>();
    int firstMarks = 0;
    int secondMarks = 0;
    clock->request(&first, [&] { ++firstMarks; });
    clock->request(&first, [&] { ++firstMarks; });
    clock->request(second.get(), [&] { ++secondMarks; });
    QVERIFY(clock->isPending(&first));
    second.reset();
    clock->flush();
    QCOMPARE(firstMarks, 1);
    QCOMPARE(secondMarks, 0); // gone before the frame
    QVERIFY(!clock->isPending(&first));

    // Asked for again while being marked: the next frame, not this one.
    clock->request(&first, [&] {
        ++firstMarks;
        clock->request(&first, [&] { ++firstMarks; });
    });
    clock->flush();
    QCOMPARE(firstMarks, 2);
    QVERIFY(clock->isPending(&first));
    clock->flush();
    QCOMPARE(firstMarks, 3);

    // Without a flush, the frame comes by itself.
    clock->request(&first, [&] { ++firstMarks; });
    QTRY_COMPARE(firstMarks, 4);
}

void FrameClockTest::eachWindowHasItsOwnClock()
{
    QWidget main;
    QWidget popup;
    auto *child = new QWidget(&main);
    QCOMPARE(FrameClock::of(child), FrameClock::of(&main));
    QVERIFY(FrameClock::of(&popup) != FrameClock::of(&main));
    child->setParent(&popup);
    QCOMPARE(FrameClock::of(child), FrameClock::of(&popup));
}

void FrameClockTest::pricesOfAWindowArePaintedInOneFrame()
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *watch = new MarketWatchWidget;
    watch->setSymbols(SymbolRecord::readAll(
        QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("EURUSD")},
                               {QStringLiteral("digits"), 5},
                               {QStringLiteral("dailyOpen"), 1.1}}}));
    auto *chart = new ChartWidget;
    chart->setBarMs(barMs);
    chart->setDigits(5);
    chart->setCandles(candles(200));
    chart->setHeader(QStringLiteral("EURUSD"), QStringLiteral("M1"), QString());
    layout->addWidget(watch);
    layout->addWidget(chart, 1);
    window.resize(900, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    FrameClock *clock = FrameClock::of(&window);
    clock->flush();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();

    FrameSpy spy(&window);
    spy.watch(chart);
    spy.watch(watch->symbolList()->viewport());
    // Within the forming bar and the prices in view: the chart keeps its view.
    const QJsonObject price{{QStringLiteral("bid"), 1.10031}, {QStringLiteral("ask"), 1.10041}};
    watch->updateQuotes(readQuotes(QJsonObject{{QStringLiteral("EURUSD"), price}}));
    chart->applyTick(1.10031, 1.10041, firstBar + 199 * barMs + 1000);
    // Both wait for the frame...
    QVERIFY(clock->isPending(chart));
    QVERIFY(!chart->pendingRepaint().isEmpty());
    QTRY_VERIFY(spy.paintedIn.count(chart) && spy.paintedIn.count(watch->symbolList()->viewport()));
    // ...and are painted in it, once each.
    QCOMPARE(spy.paintedIn[chart].size(), 1);
    QCOMPARE(spy.paintedIn[watch->symbolList()->viewport()], spy.paintedIn[chart]);
    QVERIFY(chart->pendingRepaint().isEmpty());
}

QTEST_MAIN(FrameClockTest)
#include "test_frameclock.moc"
