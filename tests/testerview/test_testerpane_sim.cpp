#include "testerview/testerpane.h"

#include "testerview/testerinputfields.h"

#include "chart/chartwindow.h"
#include "experts/expertsfolder.h"
#include "session/sessionmodel.h"
#include "simwindowtest.h"
#include "stallmeter.h"
#include "tester/testerrunner.h"
#include "testerview/equitycurveview.h"
#include "testerview/testeroptimisationview.h"
#include "testerview/testerreportview.h"
#include "testerview/testerresultsmodel.h"
#include "testerview/testersettingsform.h"
#include "testerview/testtradesoverlay.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QButtonGroup>
#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QThread>

namespace {

// Buys every `every` bars and closes `hold` bars later: trades on any history. `work` makes
// each price cost some time, for a run long enough to be stopped.
const char *const probeSource = R"(var Inputs = { every: 20, hold: 5, work: 0 };
var last = 0;
var opened = 0;
var spent = 0;
function OnTick() {
    for (var i = 0; i < Inputs.work; ++i)
        spent += i;
    var bars = Bars();
    if (bars === last)
        return;
    last = bars;
    if (Positions.count() > 0 && bars - opened >= Inputs.hold) {
        Trade.closeAll();
    } else if (Positions.count() === 0 && bars % Inputs.every === 0) {
        Trade.buy(0.1);
        opened = bars;
    }
}
)";

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

} // namespace

class TestTesterPaneSim : public SimWindowTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opensWithItsDefaults();
    void everyControlNamedAndReachable();
    void runShowsProgressThenTheReport();
    void stopGivesThePartialReport();
    void reportShownOnAChart();
    void optimisationFillsItsTable();
    void paneComesBackWithTheLayout();

private:
    TesterPane *openTester();
    // Starts a test of the probe over the last `bars` M15 bars of EURUSD.
    void startProbe(int bars, int work = 0);
    bool waitForIdle(int timeoutMs);

    TesterPane *m_pane = nullptr;
};

void TestTesterPaneSim::init()
{
    startSimulator();
    m_account = accountId(1); // the challenge
    // The window installs the examples into an empty folder.
    QVERIFY(QDir(ExpertsFolder::path()).removeRecursively());
    startSession();
    // Next to the examples the window installed; the tester lists the folder when it opens.
    QFile probe(ExpertsFolder::path() + QStringLiteral("/Probe.js"));
    QVERIFY(probe.open(QIODevice::WriteOnly));
    probe.write(probeSource);
    probe.close();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(m_window->session()->hasSymbol(QStringLiteral("EURUSD")), 10000);
    m_pane = openTester();
    QVERIFY(m_pane);
}

void TestTesterPaneSim::cleanup()
{
    m_pane = nullptr;
    stopSimulator();
}

TesterPane *TestTesterPaneSim::openTester()
{
    QTest::keyClick(m_window.get(), Qt::Key_R, Qt::ControlModifier);
    if (!QTest::qWaitFor([this] { return m_window->testerDock()->isVisible(); }, 5000))
        return nullptr;
    return m_window->tester();
}

void TestTesterPaneSim::startProbe(int bars, int work)
{
    TesterSettingsForm *form = m_pane->form();
    form->selectExpert(ExpertsFolder::path() + QStringLiteral("/Probe.js"));
    form->selectSymbol(QStringLiteral("EURUSD"));
    form->selectTimeframe(QStringLiteral("15m"));
    form->setLastBars(bars);
    form->setFixedSpread(10);
    form->setInputValues({{QStringLiteral("work"), QJsonValue(work)}});
    m_pane->startButton()->click();
}

bool TestTesterPaneSim::waitForIdle(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !m_pane->isRunning(); }, timeoutMs);
}

void TestTesterPaneSim::opensWithItsDefaults()
{
    QVERIFY(m_pane->isVisible());
    // The keyboard lands in the pane.
    QVERIFY(m_pane->isAncestorOf(QApplication::focusWidget()));
    TesterSettingsForm *form = m_pane->form();
    auto *expert = form->findChild<QComboBox *>(QStringLiteral("testerExpert"));
    QVERIFY(expert->findText(QStringLiteral("Probe")) >= 0);
    QVERIFY(expert->findText(QStringLiteral("MA_Cross")) >= 0);
    QVERIFY(form->findChild<QComboBox *>(QStringLiteral("testerSymbol"))
                ->findText(QStringLiteral("EURUSD")) >= 0);
    // The deposit and the rules are the challenge account's.
    const AccountRecord account = *m_window->session()->activeAccount();
    QVERIFY(account.rules);
    QString error;
    form->selectExpert(ExpertsFolder::path() + QStringLiteral("/Probe.js"));
    form->setFixedSpread(10);
    const std::optional<TesterSettings> settings = form->settings(&error);
    QVERIFY2(settings, qPrintable(error));
    QCOMPARE(settings->initialDeposit, account.balance);
    QVERIFY(settings->rules);
    QCOMPARE(*settings->rules,
             TesterRules::fromAmounts(account.rules->dailyLossLimit, account.rules->maxLoss,
                                      account.rules->profitTarget, account.rules->dayStartBalance,
                                      account.rules->initialBalance));
    // The probe's declared inputs are its fields.
    QCOMPARE(settings->inputs, (QList<TesterInput>{{QStringLiteral("every"), QJsonValue(20)},
                                                   {QStringLiteral("hold"), QJsonValue(5)},
                                                   {QStringLiteral("work"), QJsonValue(0)}}));
    // A field that holds no number says so and starts nothing.
    auto *every = qobject_cast<QLineEdit *>(form->inputFields()->field(QStringLiteral("every")));
    every->setText(QStringLiteral("ten"));
    m_pane->startButton()->click();
    QVERIFY(!m_pane->isRunning());
    QCOMPARE(m_pane->statusLabel()->text(), QStringLiteral("The input every needs a number"));
}

void TestTesterPaneSim::everyControlNamedAndReachable()
{
    // On every tab, every control a trader works says what it is, and Tab goes through all of
    // them (of a group of radio buttons Tab reaches the checked one and the arrows the others).
    const auto groupReached = [](const QSet<QWidget *> &reached, QWidget *control) {
        const auto *button = qobject_cast<QAbstractButton *>(control);
        if (!button || !button->group())
            return false;
        const auto buttons = button->group()->buttons();
        return std::any_of(buttons.cbegin(), buttons.cend(),
                           [&reached](QAbstractButton *b) { return reached.contains(b); });
    };
    m_pane->form()->selectExpert(ExpertsFolder::path() + QStringLiteral("/Probe.js"));
    for (int tab = 0; tab < m_pane->tabs()->count(); ++tab) {
        m_pane->tabs()->setCurrentIndex(tab);
        QList<QWidget *> controls;
        const auto children = m_pane->findChildren<QWidget *>();
        for (QWidget *child : children) {
            if (!child->isVisible() || !child->isEnabled() ||
                !(child->focusPolicy() & Qt::TabFocus))
                continue;
            if (!qobject_cast<QAbstractButton *>(child) && !qobject_cast<QComboBox *>(child) &&
                !qobject_cast<QAbstractSpinBox *>(child) && !qobject_cast<QLineEdit *>(child))
                continue;
            // A spin box's or a combo box's own line edit.
            if (qobject_cast<QAbstractSpinBox *>(child->parentWidget()) ||
                qobject_cast<QComboBox *>(child->parentWidget()))
                continue;
            controls.append(child);
            QVERIFY2(!accessibleName(child).isEmpty(), qPrintable(child->objectName()));
        }
        QVERIFY(controls.contains(m_pane->startButton()));
        QSet<QWidget *> reached;
        QWidget *first = controls.constFirst();
        first->setFocus(Qt::TabFocusReason);
        QWidget *at = QApplication::focusWidget();
        for (int i = 0; i < 300 && at; ++i) {
            reached.insert(at);
            QTest::keyClick(at, Qt::Key_Tab);
            at = QApplication::focusWidget();
            if (at == first)
                break;
        }
        for (QWidget *control : std::as_const(controls))
            QVERIFY2(reached.contains(control) || groupReached(reached, control),
                     qPrintable(QStringLiteral("%1 on tab %2")
                                    .arg(accessibleName(control), m_pane->tabs()->tabText(tab))));
    }
}

void TestTesterPaneSim::runShowsProgressThenTheReport()
{
    QSignalSpy progress(m_pane->runner(), &TesterRunner::progress);
    StallMeter stalls;
    stalls.start();
    QElapsedTimer clock;
    clock.start();
    startProbe(1000);
    QVERIFY(m_pane->isRunning());
    QVERIFY(!m_pane->startButton()->isEnabled());
    QVERIFY(m_pane->stopButton()->isEnabled());
    QVERIFY(waitForIdle(60000));
    stalls.stop();
    const std::optional<TesterReport> &report = m_pane->reportView()->report();
    QVERIFY(report);
    QVERIFY2(report->error.isEmpty(), qPrintable(report->error));
    qInfo("a test of %lld bars took %lld ms; the longest stall of the event loop meanwhile was "
          "%lld ms",
          report->barsTotal, clock.elapsed(), stalls.longestStallMs());
    QVERIFY2(!progress.isEmpty(), "no progress reported");
    // The last report of progress names the bars of the whole test.
    QVERIFY(report->barsTotal > 500);
    QCOMPARE(progress.constLast().at(1).toLongLong(), report->barsTotal);
    QCOMPARE(m_pane->tabs()->currentWidget(), m_pane->reportView());
    QCOMPARE(report->barsDone, report->barsTotal);
    QVERIFY(report->figures.trades > 0);
    QCOMPARE(m_pane->reportView()->tradesView()->model()->rowCount(), report->trades.size());
    QVERIFY(!m_pane->reportView()->curve()->isEmpty());
    QVERIFY(report->verdict.kind != TesterVerdict::Kind::None); // the challenge's rules
    QCOMPARE(m_pane->reportView()->verdictLabel()->text(), report->verdict.text());
    // Counts are written with thousands separators ("Done: 1,000 bars").
    QVERIFY2(m_pane->statusLabel()->text().startsWith(
                 QStringLiteral("Done: %1 bars")
                     .arg(QLocale(QLocale::English).toString(report->barsTotal))),
             qPrintable(m_pane->statusLabel()->text()));
    QCOMPARE(m_pane->progressBar()->value(), m_pane->progressBar()->maximum());
    // Offscreen and under sanitizers the bound is looser than the 50 ms of a release build.
    QVERIFY2(stalls.longestStallMs() < 250, qPrintable(QString::number(stalls.longestStallMs())));
}

void TestTesterPaneSim::stopGivesThePartialReport()
{
    QSignalSpy progress(m_pane->runner(), &TesterRunner::progress);
    startProbe(1000, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 60000);
    QVERIFY(m_pane->statusLabel()->text().contains(QStringLiteral(" bars")));
    QElapsedTimer clock;
    clock.start();
    m_pane->stopButton()->click();
    QVERIFY(waitForIdle(5000));
    qInfo("stopped in %lld ms", clock.elapsed());
    QVERIFY(clock.elapsed() < 1000);
    const std::optional<TesterReport> &report = m_pane->reportView()->report();
    QVERIFY(report);
    QVERIFY(report->partial);
    QVERIFY(report->barsDone < report->barsTotal);
    QVERIFY(m_pane->statusLabel()->text().startsWith(QStringLiteral("Stopped after")));
    QVERIFY(m_pane->startButton()->isEnabled());
}

void TestTesterPaneSim::reportShownOnAChart()
{
    startProbe(1000); // more bars than a chart loads
    QVERIFY(waitForIdle(60000));
    const std::optional<TesterReport> &report = m_pane->reportView()->report();
    QVERIFY(report && report->error.isEmpty() && !report->trades.isEmpty());
    const int before = static_cast<int>(m_window->findChild<QMdiArea *>()->subWindowList().size());
    m_pane->reportView()->findChild<QPushButton *>(QStringLiteral("testerShowOnChart"))->click();
    ChartWindow *chart = m_window->activeChart();
    QVERIFY(chart);
    QCOMPARE(m_window->findChild<QMdiArea *>()->subWindowList().size(), before + 1);
    QCOMPARE(chart->symbol(), QStringLiteral("EURUSD"));
    QCOMPARE(chart->timeframe(), QStringLiteral("15m"));
    auto *overlay = chart->chart()->findChild<TestTradesOverlay *>();
    QVERIFY(overlay);
    QCOMPARE(overlay->trades().size(), report->trades.size());
    // The chart's own history, with the tested bars before it: every trade has its bars.
    QTRY_VERIFY_WITH_TIMEOUT(chart->chart()->candles().size() >= report->barsTotal, 10000);
    QCOMPARE(chart->chart()->candles().constFirst().time, report->firstBarTime);
    QVERIFY(TestTradesOverlay::barAt(*chart->chart(), report->trades.constFirst().openTime) >= 0);
}

void TestTesterPaneSim::optimisationFillsItsTable()
{
    startProbe(500); // chooses the probe
    QVERIFY(waitForIdle(60000));
    TesterOptimisationView *view = m_pane->optimisationView();
    // A run that ended leaves nothing to optimise until a range is given.
    QVERIFY(!view->optimiseButton()->isEnabled());
    view->setRange({QStringLiteral("every"), 10, 40, 10});
    view->setRange({QStringLiteral("hold"), 2, 8, 2});
    // Every core busy with a test for a while: the window still answers at once.
    m_pane->form()->setInputValues({{QStringLiteral("work"), QJsonValue(2000)}});
    StallMeter stalls;
    stalls.start();
    QElapsedTimer clock;
    clock.start();
    view->optimiseButton()->click();
    QVERIFY(m_pane->isRunning());
    QVERIFY(waitForIdle(120000));
    stalls.stop();
    qInfo("16 tests on %d cores took %lld ms; the longest stall of the event loop meanwhile was "
          "%lld ms",
          QThread::idealThreadCount(), clock.elapsed(), stalls.longestStallMs());
    QCOMPARE(m_pane->tabs()->currentWidget(), view);
    QCOMPARE(view->results()->rowCount(), 16);
    QCOMPARE(m_pane->statusLabel()->text(), QStringLiteral("Done: 16 tests"));
    // As for a single run, the bound leaves room for sanitizers and a loaded machine.
    QVERIFY2(stalls.longestStallMs() < 250, qPrintable(QString::number(stalls.longestStallMs())));
    // Sorted by net profit, best first.
    const int net = view->results()->column(QStringLiteral("Net profit"));
    view->resultsView()->sortByColumn(net, Qt::DescendingOrder);
    for (int row = 1; row < 16; ++row)
        QVERIFY(view->rowAt(row - 1).figures.netProfit >= view->rowAt(row).figures.netProfit);
    // The best one again, as a test of its own with its report.
    const TesterResultRow best = view->rowAt(0);
    QVERIFY(best.error.isEmpty());
    emit view->rowActivated(best);
    QVERIFY(waitForIdle(60000));
    const std::optional<TesterReport> &report = m_pane->reportView()->report();
    QVERIFY(report);
    QCOMPARE(report->settings.inputs.size(), 3);
    for (const TesterInput &input : best.inputs)
        QVERIFY(report->settings.inputs.contains(input));
    // On the optimisation's own bars: the same figures and verdict, however the history moved.
    QVERIFY(report->figures == best.figures);
    QVERIFY(report->verdict == best.verdict);
    QCOMPARE(m_pane->tabs()->currentWidget(), m_pane->reportView());
}

void TestTesterPaneSim::paneComesBackWithTheLayout()
{
    m_window->close(); // saves the layout
    startSession();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(m_window->testerDock()->isVisible());
    // Closed, it stays closed.
    m_window->testerDock()->close();
    m_window->close();
    startSession();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTest::qWait(50);
    QVERIFY(!m_window->testerDock()->isVisible());
}

QTEST_MAIN(TestTesterPaneSim)
#include "test_testerpane_sim.moc"
