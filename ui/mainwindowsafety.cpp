#include "ui/mainwindow.h"

#include "chart/chartwidget.h"
#include "chart/chartwindow.h"
#include "chart/oneclickpanel.h"
#include "look/palette.h"
#include "look/traynotifier.h"
#include "net/outagetracker.h"
#include "net/pricefreshness.h"
#include "net/records.h"
#include "net/tradechanges.h"
#include "net/wsclient.h"
#include "orders/orderdialog.h"
#include "panes/marketwatchwidget.h"
#include "panes/terminalpane.h"
#include "session/sessionmodel.h"
#include "trading/panetext.h"
#include "trading/riskcalculator.h"
#include "trading/ruleheadroom.h"

#include <QMessageBox>
#include <QTimer>

// Trading safety: the money an order risks, the room the account's rules leave, prices that
// stopped coming, and what the server did while the feed was down.

namespace {

using Side = RiskCalculator::Side;

} // namespace

void MainWindow::wireSafety()
{
    m_freshness = new PriceFreshness(this);

    connect(m_ws, &WsClient::quotesUpdated, this, [this](const PriceQuotes &quotes) {
        m_risk.updateQuotes(quotes);
        m_freshness->onQuotes(quotes);
    });
    connect(m_ws, &WsClient::trafficChanged, this, [this](qlonglong rx, qlonglong) {
        // Only what arrives counts: a ping going out proves nothing about the server.
        if (rx != m_receivedBytes) {
            m_receivedBytes = rx;
            m_freshness->onFrame();
        }
    });
    connect(m_ws, &WsClient::helloReceived, this, [this](const FeedHello &hello) {
        m_risk.updateQuotes(hello.prices);
        // The lists this greeting makes the session reload are the ones to compare.
        m_outage.connected();
    });
    connect(m_session, &SessionModel::symbolsChanged, this, [this] {
        m_risk.setSymbols(m_session->sortedSymbols());
        m_freshness->setSymbols(m_session->symbolNames());
    });
    connect(m_session, &SessionModel::connectionChanged, this, [this] {
        const bool connected = m_session->feedConnected();
        if (connected != m_freshness->isConnected())
            m_freshness->setConnected(connected);
        if (!connected)
            m_outage.disconnected(m_session->activeAccountId(),
                                  {m_session->openTrades(), m_session->pendingTrades()});
    });
    connect(m_session, &SessionModel::summaryChanged, this, &MainWindow::showRuleHeadroom);
    connect(m_session, &SessionModel::accountsChanged, this, &MainWindow::showRuleHeadroom);
    connect(m_session, &SessionModel::tradesChanged, this, &MainWindow::reportOutageChanges);
    connect(m_session, &SessionModel::historyChanged, this, &MainWindow::reportOutageChanges);

    connect(m_freshness, &PriceFreshness::staleSymbolsChanged, this, &MainWindow::showStalePrices);
    connect(m_freshness, &PriceFreshness::silenceChanged, this, &MainWindow::updateConnectionLabel);
}

void MainWindow::setSafetyClock(const std::function<qint64()> &clock)
{
    m_freshness->setClock(clock);
    m_outage.setClock(clock);
}

PriceFreshness *MainWindow::priceFreshness() const
{
    return m_freshness;
}

RiskCalculator MainWindow::riskCalculator() const
{
    RiskCalculator risk = m_risk;
    const std::optional<AccountRecord> account = m_session->activeAccount();
    const QString currency = account ? account->currency.trimmed() : QString();
    risk.setAccountCurrency(currency.isEmpty() ? QStringLiteral("USD") : currency.toUpper());
    return risk;
}

std::optional<RuleHeadroom> MainWindow::ruleHeadroom() const
{
    const std::optional<AccountRecord> account = m_session->activeAccount();
    if (!m_session->hasSummary() || !account)
        return std::nullopt;
    const std::optional<RuleHeadroom::Rules> rules = RuleHeadroom::rulesOf(*account);
    if (!rules)
        return std::nullopt;
    return RuleHeadroom::compute(*rules, m_session->equity());
}

void MainWindow::showRuleHeadroom()
{
    const std::optional<RuleHeadroom> headroom = ruleHeadroom();
    if (!headroom) {
        m_terminalPane->setRuleHeadroom(QString(), QString());
        return;
    }
    m_terminalPane->setRuleHeadroom(headroom->text(), Palette::headroomColorName(headroom->level));
}

void MainWindow::prepareOrderDialog(OrderDialog *dialog) const
{
    dialog->setRiskContext(riskCalculator(), m_session->hasSummary() ? m_session->balance() : 0,
                           ruleHeadroom());
}

bool MainWindow::confirmLevelMove(const TradeRecord &trade, const QString &kind, double price)
{
    if (kind != u"SL")
        return true;
    const std::optional<RuleHeadroom> headroom = ruleHeadroom();
    if (!headroom || !headroom->dailyLossLeft)
        return true;
    const QString &symbol = trade.symbol;
    const Side side = trade.side;
    const RiskCalculator risk = riskCalculator();
    // An open position has already lost what its profit shows (equity counts it): what the
    // new stop adds is the way from the price it would close at now. A pending order has not
    // started: from its trigger.
    const double from = trade.isPending()   ? trade.pendingPrice
                        : side == Side::Buy ? risk.bid(symbol)
                                            : risk.ask(symbol);
    const RiskCalculator::Money money = risk.result(symbol, side, trade.lotSize, from, price);
    if (!money.ok() || !headroom->exceedsDailyLoss(-money.amount))
        return true;
    QMessageBox box(QMessageBox::Warning, tr("Daily Loss Limit"),
                    headroom->dailyLossQuestion(-money.amount, risk.accountCurrency()),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("dailyLossConfirmation"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString MainWindow::pipValueText(const QString &symbol, double lots) const
{
    const RiskCalculator risk = riskCalculator();
    const RiskCalculator::Money money = risk.pipValue(symbol, lots);
    const QString volume = QString::number(lots, 'f', 2);
    switch (money.state) {
    case RiskCalculator::Money::State::Ok:
        return tr("One pip at %1 lots: %2 %3")
            .arg(volume, formatMoney(money.amount), risk.accountCurrency());
    case RiskCalculator::Money::State::NoConversion:
        return tr("One pip at %1 lots: no conversion to %2 available")
            .arg(volume, risk.accountCurrency());
    case RiskCalculator::Money::State::NoPrice:
        break;
    }
    return tr("One pip at %1 lots: waiting for prices").arg(volume);
}

void MainWindow::attachSafety(ChartWindow *chart)
{
    const QString symbol = chart->symbol();
    chart->oneClickPanel()->setPipValueText(
        [this, symbol](double lots) { return pipValueText(symbol, lots); });
    const qint64 age = m_freshness->staleSymbols().value(symbol, 0);
    chart->chart()->setPriceAge(static_cast<int>(age / 1000));
}

void MainWindow::showStalePrices(const QHash<QString, qint64> &ages)
{
    m_marketWatch->setStalePrices(ages);
    if (m_popupMarketWatch)
        m_popupMarketWatch->setStalePrices(ages);
    const auto charts = chartWindows();
    for (ChartWindow *chart : charts)
        chart->chart()->setPriceAge(static_cast<int>(ages.value(chart->symbol(), 0) / 1000));
}

void MainWindow::reportOutageChanges()
{
    if (!m_outage.reportDue())
        return;
    // After the signal, so that the model has settled whatever else it is loading.
    QTimer::singleShot(0, this, [this] {
        if (!m_outage.reportDue() || m_session->loading())
            return;
        const auto changes = m_outage.listsLoaded(
            m_session->activeAccountId(), {m_session->openTrades(), m_session->pendingTrades()},
            m_session->history());
        if (!changes || changes->isEmpty())
            return;
        const QHash<QString, int> digits = m_session->digitsBySymbol();
        for (const TradeChanges::Change &change : *changes)
            journal(QStringLiteral("Reconnect"), TradeChanges::journalLine(change, digits));
        TrayNotifier::show(m_trayIcon, tr("Reconnected"), TradeChanges::summary(*changes),
                           QSystemTrayIcon::Information, 8000);
    });
}
