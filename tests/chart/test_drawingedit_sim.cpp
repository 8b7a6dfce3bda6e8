// Drawings edited on the chart against the real simulator: a trend line placed by dragging out
// its second anchor, moved whole and by one anchor, each move stored as the drawing's new form
// and taken back with undo; a drawing restyled from its own menu, stored with the members of
// its style that this terminal does not know.

#include "base/settingsstore.h"
#include "chart/chartwindow.h"
#include "chart/drawingmenu.h"
#include "market/drawingrecord.h"
#include "market/drawingstore.h"
#include "net/apiclient.h"
#include "simprocess.h"
#include "testenv.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// `button` is the one whose state changes and `buttons` are those held once the event has
// happened: a move has NoButton with the left one held, a release has the left one with none held.
// The event is handled before this returns.
void mouse(QWidget &widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
           Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), widget.mapToGlobal(QPointF(pos)), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// Presses at from, moves to `to` in steps, releases there.
void drag(QWidget &widget, QPoint from, QPoint to)
{
    mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The multiplication comes before the division, so the steps are spread evenly and the last
    // lands exactly on `to`: for (70, -30), step 2 is at (35, -15) and step 4 at (70, -30).
    for (int step = 1; step <= 4; ++step)
        mouse(widget, QEvent::MouseMove, from + (to - from) * step / 4, Qt::NoButton,
              Qt::LeftButton);
    mouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Waits up to ten seconds for two things that arrive independently: a successful listing of the
// drawings and the candles. Tests need both, as anchors are placed by the candles' times.
bool ready(ChartWindow &window)
{
    QSignalSpy finished(window.drawingStore(), &DrawingStore::listFinished);
    bool listed = false;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && (!listed || window.chart()->candles().isEmpty())) {
        // Waits in slices of 100 ms, so the candles are checked again even if no signal comes.
        // Once a listing has succeeded, a later failure does not undo it.
        if (finished.wait(100))
            listed = listed || finished.last().at(0).toBool();
    }
    return listed && !window.chart()->candles().isEmpty();
}

// Where an anchor of a drawing is on the chart.
QPoint anchorAt(const ChartWidget &chart, const DrawingPoint &point)
{
    const ChartViewport view = chart.viewport();
    const QList<Candle> &candles = chart.candles();
    // Looks for the bar with exactly the anchor's time. If there is none, the index ends one past
    // the last bar.
    qsizetype index = 0;
    while (index < candles.size() && candles.at(index).time != point.time)
        ++index;
    return QPointF(view.xForIndex(double(index)), view.yForPrice(point.price)).toPoint();
}

// Takes the path as one string split at slashes, so entries whose text contains a slash cannot be
// reached. The first entry with a matching text wins.
QAction *entry(QMenu *menu, const QString &path)
{
    const QStringList parts = path.split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QList<QAction *> actions = menu->actions();
        const auto it = std::find_if(actions.cbegin(), actions.cend(),
                                     [&](QAction *a) { return a->text() == parts.at(i); });
        if (it == actions.cend())
            return nullptr;
        if (i == parts.size() - 1)
            return *it;
        menu = (*it)->menu();
        if (!menu)
            return nullptr;
    }
    // Not reached, because splitting gives at least one part and the last part always returns from
    // inside the loop.
    return nullptr;
}

} // namespace

// Both tests share one running simulator, one signed-in client and one account. They stay apart by
// using different symbols, and each ends by deleting its drawings, so the server's lists are empty
// again.
class DrawingEditSimTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void movedAndReshapedLineIsStoredAndUndone();
    void styleIsStoredWithItsUnknownMembers();

private:
    // What the server lists for the symbol and account.
    QJsonArray stored(const QString &symbol, const QString &accountId);
    // Waits until the server lists exactly one drawing that `expected` accepts.
    bool storedAs(const QString &symbol, const QString &accountId,
                  const std::function<bool(const QJsonObject &)> &expected);

    // Destroyed in reverse order of declaration: the client goes first, then the simulator, and
    // the environment last.
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<ApiClient> m_api;
    QString m_account;
};

void DrawingEditSimTest::initTestCase()
{
    m_env = std::make_unique<TestEnv>();
    m_sim = std::make_unique<SimProcess>();
    // If the simulator does not start, initTestCase() fails and Qt Test runs none of the tests;
    // the message carries the simulator's own error.
    QVERIFY2(m_sim->start(), qPrintable(m_sim->lastError()));
    QVERIFY(!m_sim->signInTerminal().isEmpty());
    m_api = std::make_unique<ApiClient>();
    // The token is read from the settings, so the sign-in has to come first.
    m_account = m_sim->accountId(SettingsStore::instance().token(), 3);
    QVERIFY(!m_account.isEmpty());
}

// Asks the server directly and not through the window, so the chart's own state cannot make a
// check pass.
QJsonArray DrawingEditSimTest::stored(const QString &symbol, const QString &accountId)
{
    return m_sim
        ->request("GET", u"/api/drawings?symbol=%1&accountId=%2"_qs.arg(symbol, accountId), {},
                  SettingsStore::instance().token())
        .body.array();
}

// Asks again until the list fits or ten seconds are over. Exactly one drawing is required because
// an edit gives the line a new id on the server, so an old form left beside the new one must not
// count as success.
bool DrawingEditSimTest::storedAs(const QString &symbol, const QString &accountId,
                                  const std::function<bool(const QJsonObject &)> &expected)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const QJsonArray listed = stored(symbol, accountId);
        if (listed.size() == 1 && expected(listed.first().toObject()))
            return true;
        // Also lets the event loop run, which the window needs to send its own requests and take
        // in the answers.
        QTest::qWait(50);
    }
    return false;
}

void DrawingEditSimTest::movedAndReshapedLineIsStoredAndUndone()
{
    ChartWindow window(m_api.get(), u"EURUSD"_qs, 5, u"1h"_qs, m_account);
    window.resize(800, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(ready(window));
    ChartWidget &chart = *window.chart();
    const QRect plot = chart.viewport().plotRect();

    // Placed in one press, drag and release.
    window.setTool(DrawingTool::TrendLine);
    drag(chart, plot.center() + QPoint(-200, -60), plot.center() + QPoint(-60, 40));
    // The tool is put away after one drawing, so the drags that follow edit the line instead of
    // drawing more.
    QCOMPARE(chart.tool(), DrawingTool(DrawingTool::NoTool));
    QCOMPARE(chart.drawings().size(), 1);
    const QList<DrawingPoint> placed = chart.drawings().first().points;
    QCOMPARE(placed.size(), 2);
    QVERIFY(placed.at(0).time < placed.at(1).time);
    // Makes a predicate for storedAs(). The points are captured by value, so it does not depend on
    // the list it was made from.
    const auto pointsAre = [](const QList<DrawingPoint> &points) {
        return [points](const QJsonObject &drawing) {
            // Read as the terminal reads it: the lean server varies the form.
            const QList<DrawingPoint> listed = readDrawing(drawing).points;
            if (listed.size() != points.size())
                return false;
            for (qsizetype i = 0; i < points.size(); ++i) {
                // Times must match exactly, while prices may differ by a hair after their way
                // through JSON.
                if (listed.at(i).time != points.at(i).time ||
                    std::abs(listed.at(i).price - points.at(i).price) > 1e-9)
                    return false;
            }
            return true;
        };
    };
    QVERIFY(storedAs(u"EURUSD"_qs, m_account, pointsAre(placed)));
    // The line is on the chart before it has an id. The id is waited for here, as the test later
    // compares it with the one after the move.
    QTRY_VERIFY_WITH_TIMEOUT(!chart.drawings().first().id.isEmpty(), 10000);
    const QString firstId = chart.drawings().first().id;

    // Moved whole by 10 bars to the right and some way up: both anchors move alike.
    const QPoint middle = (anchorAt(chart, placed.at(0)) + anchorAt(chart, placed.at(1))) / 2;
    // Gripped halfway between the anchors, so the whole line is taken. At 7 pixels to a bar, 70
    // pixels are 10 bars, and 30 pixels up means a higher price.
    drag(chart, middle, middle + QPoint(70, -30));
    QCOMPARE(chart.drawings().size(), 1);
    const QList<DrawingPoint> moved = chart.drawings().first().points;
    for (qsizetype i = 0; i < 2; ++i) {
        QCOMPARE(moved.at(i).time - placed.at(i).time, 10 * qint64(3600000));
        QVERIFY(moved.at(i).price > placed.at(i).price);
    }
    QCOMPARE(moved.at(0).price - placed.at(0).price, moved.at(1).price - placed.at(1).price);
    QVERIFY(chart.drawings().first().selected);
    QVERIFY(storedAs(u"EURUSD"_qs, m_account, pointsAre(moved)));
    // The moved line is stored under a new id; the check after the plain click below relies on
    // this.
    QVERIFY(stored(u"EURUSD"_qs, m_account).first().toObject().value(u"id"_qs) != firstId);

    // Its second anchor dragged on its own: the first one stays.
    const QPoint second = anchorAt(chart, moved.at(1));
    // 35 pixels to the right are 5 bars of an hour each, and 50 pixels down lower the price.
    drag(chart, second, second + QPoint(35, 50));
    const QList<DrawingPoint> reshaped = chart.drawings().first().points;
    QCOMPARE(reshaped.at(0).time, moved.at(0).time);
    QCOMPARE(reshaped.at(0).price, moved.at(0).price);
    QCOMPARE(reshaped.at(1).time - moved.at(1).time, 5 * qint64(3600000));
    QVERIFY(reshaped.at(1).price < moved.at(1).price);
    QVERIFY(storedAs(u"EURUSD"_qs, m_account, pointsAre(reshaped)));

    // A press that does not move only selects: nothing is stored anew.
    const QString reshapedId =
        stored(u"EURUSD"_qs, m_account).first().toObject()[u"id"_qs].toString();
    // Pressed on the anchor's new place and moved by a single pixel, which is too little to count
    // as a drag.
    drag(chart, second + QPoint(35, 50), second + QPoint(36, 50));
    // Leaves time for a request that should not come; without the wait, the check could pass
    // before a mistaken one had arrived.
    QTest::qWait(200);
    QCOMPARE(stored(u"EURUSD"_qs, m_account).first().toObject()[u"id"_qs].toString(), reshapedId);

    // Undone twice: the line is back where it was placed, on the server too; redone once, moved.
    window.undoDrawing();
    // The first undo leads from the reshaped line to the moved one, so the plain click has left no
    // undo step of its own. Each step is waited for on the server before the next is taken.
    QVERIFY(storedAs(u"EURUSD"_qs, m_account, pointsAre(moved)));
    window.undoDrawing();
    QVERIFY(storedAs(u"EURUSD"_qs, m_account, pointsAre(placed)));
    QTRY_COMPARE_WITH_TIMEOUT(chart.drawings().size(), 1, 5000);
    window.redoDrawing();
    QVERIFY(storedAs(u"EURUSD"_qs, m_account, pointsAre(moved)));
    QCOMPARE(chart.drawings().size(), 1);

    window.deleteAllDrawings();
    QTRY_VERIFY_WITH_TIMEOUT(stored(u"EURUSD"_qs, m_account).isEmpty(), 10000);
}

void DrawingEditSimTest::styleIsStoredWithItsUnknownMembers()
{
    // Stored by another client, with a member of its own in the style.
    const QJsonObject body{
        {u"symbol"_qs, u"GBPUSD"_qs},
        {u"accountId"_qs, m_account},
        {u"toolType"_qs, u"fibonacci"_qs},
        {u"points"_qs,
         QJsonArray{QJsonObject{{u"time"_qs, u"1709600400000"_qs}, {u"price"_qs, 1.25}},
                    QJsonObject{{u"time"_qs, u"1709604000000"_qs}, {u"price"_qs, 1.27}}}},
        {u"style"_qs, QJsonObject{{u"color"_qs, u"#ff0000"_qs},
                                  {u"width"_qs, 2},
                                  {u"label"_qs, QJsonObject{{u"text"_qs, u"weekly"_qs}}}}}};
    // Stored before the window is opened, so that the window's first listing already contains it.
    // The style has no "line" and no "levels" yet.
    QCOMPARE(
        m_sim->request("POST", u"/api/drawings"_qs, body, SettingsStore::instance().token()).status,
        201);
    ChartWindow window(m_api.get(), u"GBPUSD"_qs, 5, u"1h"_qs, m_account);
    QVERIFY(ready(window));
    QCOMPARE(window.chart()->drawings().size(), 1);
    QCOMPARE(window.chart()->drawings().first().width, 2);

    // Compares the whole style object, so a member that is lost or added fails just as a wrong
    // value does; the order of the members does not matter.
    const auto styleIs = [](const QJsonObject &style) {
        return [style](const QJsonObject &drawing) {
            return drawing.value(u"style"_qs).toObject() == style;
        };
    };
    const QJsonObject label{{u"text"_qs, u"weekly"_qs}};
    struct Step
    {
        QString entry;
        QJsonObject style;
    };
    // The steps build on one another and must stay in this order: "Colour/Blue" already expects
    // the dash from the step before. "levels" appears only once a level has been switched off, and
    // then lists the six that remain without 0.236.
    const Step steps[] = {
        {u"Line Style/Dashed"_qs,
         {{u"color"_qs, u"#ff0000"_qs},
          {u"width"_qs, 2},
          {u"line"_qs, u"dash"_qs},
          {u"label"_qs, label}}},
        {u"Colour/Blue"_qs,
         {{u"color"_qs, u"#3ba7ff"_qs},
          {u"width"_qs, 2},
          {u"line"_qs, u"dash"_qs},
          {u"label"_qs, label}}},
        {u"Line Width/4 px"_qs,
         {{u"color"_qs, u"#3ba7ff"_qs},
          {u"width"_qs, 4},
          {u"line"_qs, u"dash"_qs},
          {u"label"_qs, label}}},
        {u"Levels/23.6"_qs,
         {{u"color"_qs, u"#3ba7ff"_qs},
          {u"width"_qs, 4},
          {u"line"_qs, u"dash"_qs},
          {u"label"_qs, label},
          {u"levels"_qs, QJsonArray{0.0, 0.382, 0.5, 0.618, 0.786, 1.0}}}},
    };
    for (const Step &step : steps) {
        // Built anew for each step, for the drawing at index 0, so that it starts from the style
        // the last step left.
        std::unique_ptr<DrawingMenu> menu(window.createDrawingMenu(0));
        QVERIFY(menu);
        QAction *action = entry(menu.get(), step.entry);
        QVERIFY2(action, qPrintable(step.entry));
        action->trigger();
        QVERIFY2(storedAs(u"GBPUSD"_qs, m_account, styleIs(step.style)), qPrintable(step.entry));
        // The next step starts only when the chart again has its one drawing with an id; until
        // then the last change is not settled.
        QTRY_VERIFY_WITH_TIMEOUT(window.chart()->drawings().size() == 1 &&
                                     !window.chart()->drawings().first().id.isEmpty(),
                                 10000);
    }
    // The chart shows what is stored, and so does a window opened afresh.
    ChartWindow reopened(m_api.get(), u"GBPUSD"_qs, 5, u"4h"_qs, m_account);
    // Opened with 4h instead of 1h: drawings are listed by symbol and account, so the timeframe
    // makes no difference.
    QVERIFY(ready(reopened));
    const ChartWidget::Drawing shown = reopened.chart()->drawings().first();
    QCOMPARE(shown.color, QColor(u"#3ba7ff"_qs));
    QCOMPARE(shown.width, 4);
    QCOMPARE(shown.lineStyle, DrawingLineStyle::Dashed);
    // One bit for each level, lowest level first: 0 is 0x01 and 23.6 is 0x02, the bit missing
    // here. The cast is needed because ~ turns the value into an int.
    QCOMPARE(shown.fibonacciLevels, quint8(allFibonacciLevels & ~0x02));

    // Delete from the menu.
    std::unique_ptr<DrawingMenu> menu(reopened.createDrawingMenu(0));
    entry(menu.get(), u"Delete"_qs)->trigger();
    // The chart drops the drawing at once, while the server follows later and is therefore waited
    // for.
    QVERIFY(reopened.chart()->drawings().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(stored(u"GBPUSD"_qs, m_account).isEmpty(), 10000);
}

QTEST_MAIN(DrawingEditSimTest)
#include "test_drawingedit_sim.moc"
