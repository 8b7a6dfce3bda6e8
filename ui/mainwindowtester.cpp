#include "ui/mainwindow.h"

#include "chart/chartwindow.h"
#include "experts/expertsfolder.h"
#include "look/iconpainter.h"
#include "market/timeframes.h"
#include "session/sessionmodel.h"
#include "tester/testerhistory.h"
#include "testerview/testerpane.h"
#include "testerview/testersettingsform.h"
#include "testerview/testtradesoverlay.h"
#include "ui/panedock.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>

#include <cmath>

// The Strategy Tester in the main window: its dock, what it is told of the session (experts,
// symbols and their prices, the active account), and a test's trades shown on a chart.

void MainWindow::buildTesterDock()
{
    m_testerHistory = new TesterHistory(m_api, this);
    m_tester = new TesterPane(this);
    m_tester->setHistory(m_testerHistory);
    m_tester->form()->setFactsSource([this](const QString &symbol) { return testerFacts(symbol); });
    m_dockTester = new PaneDock(tr("Strategy Tester"), this);
    m_dockTester->setObjectName(QStringLiteral("dockTester"));
    m_dockTester->setWidget(m_tester);
    addDockWidget(Qt::BottomDockWidgetArea, m_dockTester);
    tabifyDockWidget(m_dockTerminal, m_dockTester);
    // Closed until it is opened; a saved layout that had it open opens it again.
    m_dockTester->hide();
    connect(m_tester, &TesterPane::showOnChartRequested, this, &MainWindow::showTestOnChart);
    connect(m_session, &SessionModel::symbolsChanged, m_tester,
            [this] { m_tester->form()->setSymbols(m_session->sortedSymbols()); });
    connect(m_session, &SessionModel::activeAccountChanged, m_tester,
            [this] { m_tester->form()->setAccount(m_session->activeAccount()); });
    connect(m_dockTester, &QDockWidget::visibilityChanged, m_tester, [this](bool visible) {
        if (visible)
            m_tester->form()->setExperts(ExpertsFolder::scan(ExpertsFolder::path()));
    });
}

void MainWindow::addTesterAction(QMenu *tools)
{
    QAction *action = tools->addAction(themedIcon(iconExperts), tr("Strategy Tester"));
    action->setObjectName(QStringLiteral("strategyTesterAction"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(action, &QAction::triggered, this, &MainWindow::openTester);
}

void MainWindow::openTester()
{
    m_dockTester->show();
    m_dockTester->raise();
    // A tester in a Toolbox-high strip shows little of its report.
    if (!m_dockTester->isFloating() && m_dockTester->height() < 300)
        resizeDocks({m_dockTester}, {340}, Qt::Vertical);
    m_tester->form()->setExperts(ExpertsFolder::scan(ExpertsFolder::path()));
    m_tester->form()->setFocus(Qt::ShortcutFocusReason);
}

TesterSettingsForm::SymbolFacts MainWindow::testerFacts(const QString &symbol) const
{
    TesterSettingsForm::SymbolFacts facts;
    const SymbolRecord record = m_session->symbol(symbol);
    const RiskCalculator risk = riskCalculator();
    facts.digits = record.digits;
    if (record.contractSize > 0)
        facts.contractSize = record.contractSize;
    facts.commissionPerLot = risk.commission(symbol, 1.0);
    const double bid = risk.bid(symbol);
    const double ask = risk.ask(symbol);
    if (bid > 0 && ask >= bid)
        facts.spreadPoints = std::round((ask - bid) * std::pow(10.0, record.digits) * 10) / 10;
    const QString account = risk.accountCurrency();
    const QString quote = RiskCalculator::quoteCurrency(record);
    if (quote.isEmpty() || quote == account) {
        facts.quoteToAccount = 1;
    } else if (symbol.size() == 6 && symbol.left(3) == account) {
        facts.quoteToAccount = 0; // converts at each replayed price
    } else {
        const RiskCalculator::Money rate = risk.conversionRate(symbol);
        facts.quoteToAccount = rate.ok() ? rate.amount : 1;
    }
    return facts;
}

void MainWindow::showTestOnChart(const TesterReport &report)
{
    ChartWindow *chart = createChartWindow(report.settings.symbol, report.settings.timeframe);
    QList<TestTradesOverlay::Trade> trades;
    trades.reserve(report.trades.size());
    for (const TesterTrade &trade : report.trades)
        trades.append({trade.buy, trade.openTime, trade.openPrice, trade.closeTime,
                       trade.closePrice, trade.profit});
    auto *overlay = new TestTradesOverlay(chart->chart(), trades);
    // The tested bars from the session's cache, for the trades older than the chart's history.
    m_testerHistory->load(report.settings.symbol, report.settings.timeframe, report.settings.period,
                          overlay, [overlay](const QList<Candle> &bars, const QString &error) {
                              if (error.isEmpty())
                                  overlay->setTestBars(bars);
                          });
    journal(QStringLiteral("Chart"),
            tr("%1 %2: the %n trade(s) of the test of %3", nullptr, static_cast<int>(trades.size()))
                .arg(report.settings.symbol, labelForTimeframe(report.settings.timeframe),
                     report.expertName));
}
