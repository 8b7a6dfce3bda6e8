#include "ui/mainwindow.h"

#include "base/settingsstore.h"
#include "chart/chartwindow.h"
#include "chart/oneclickpanel.h"
#include "look/noticebar.h"
#include "look/palette.h"
#include "look/sounds.h"
#include "look/traynotifier.h"
#include "net/outagetracker.h"
#include "net/pricefreshness.h"
#include "net/records.h"
#include "net/tradechanges.h"
#include "net/wsclient.h"
#include "orders/modifydialog.h"
#include "orders/orderdialog.h"
#include "panes/terminalpane.h"
#include "session/sessionmodel.h"
#include "trading/panetext.h"
#include "trading/riskcalculator.h"
#include "trading/ruleheadroom.h"

#include <QAction>
#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>

// Trading safety: the money an order risks, the rule guard every order and every moved stop
// passes, the account's status, refusals shown where they were sent, and what the server did
// while the feed was down.

void MainWindow::wireSafety()
{
    m_guard = new RuleGuard(this);
    const SettingsStore &settings = SettingsStore::instance();
    m_guard->setNoStopPips(settings.noStopQuestionPips());
    m_guard->setOneClickAsks(settings.oneClickNoStopQuestion());
    m_oneClickQuestionAction->setChecked(m_guard->oneClickAsks());

    wireFeedState();

    connect(m_ws, &WsClient::quotesUpdated, this, [this](const PriceQuotes &quotes) {
        m_risk.updateQuotes(quotes);
        m_freshness->onQuotes(quotes);
    });
    connect(m_ws, &WsClient::helloReceived, this, [this](const FeedHello &hello) {
        m_risk.updateQuotes(hello.prices);
        // The lists this greeting makes the session reload are the ones to compare.
        m_outage.connected();
    });
    connect(m_session, &SessionModel::symbolsChanged, this,
            [this] { m_risk.setSymbols(m_session->sortedSymbols()); });
    connect(m_session, &SessionModel::connectionChanged, this, [this] {
        if (!m_session->feedConnected())
            m_outage.disconnected(m_session->activeAccountId(),
                                  {m_session->openTrades(), m_session->pendingTrades()});
    });
    connect(m_session, &SessionModel::summaryChanged, this, &MainWindow::updateGuard);
    connect(m_session, &SessionModel::accountsChanged, this, &MainWindow::updateGuard);
    connect(m_session, &SessionModel::activeAccountChanged, this, &MainWindow::updateGuard);
    connect(m_session, &SessionModel::tradesChanged, this, &MainWindow::showSummaryNotes);
    connect(m_session, &SessionModel::summaryChanged, this, &MainWindow::showSummaryNotes);
    connect(m_session, &SessionModel::activeAccountStatusChanged, this,
            &MainWindow::onActiveAccountStatus);
    connect(m_guard, &RuleGuard::changed, this, [this] {
        showSummaryNotes();
        updateOneClickPanels();
    });
    connect(m_session, &SessionModel::tradesChanged, this, &MainWindow::reportOutageChanges);
    connect(m_session, &SessionModel::historyChanged, this, &MainWindow::reportOutageChanges);
    connect(m_trade, &TradeCommands::commandFailed, this, &MainWindow::showRefusal);
}

RiskCalculator MainWindow::riskCalculator() const
{
    RiskCalculator risk = m_risk;
    risk.setAccountCurrency(m_guard->currency());
    return risk;
}

void MainWindow::updateGuard()
{
    m_guard->setAccount(m_session->activeAccount().value_or(AccountRecord()));
    m_guard->setFigures(m_session->hasSummary(), m_session->balance(), m_session->equity());
}

void MainWindow::showSummaryNotes()
{
    if (!m_session->hasSummary())
        return;
    QList<TerminalPane::SummaryNote> notes;
    const std::optional<RuleHeadroom> headroom = m_guard->headroom();
    const QString status = m_guard->statusWord();
    if (!status.isEmpty()) {
        // An account that ended has no room left to show: its status is what counts.
        notes.append({status, Palette::sell.name()});
    } else if (headroom) {
        for (const RuleHeadroom::Figure &figure : headroom->figures())
            notes.append({figure.text, Palette::headroomColorName(figure.level)});
    }
    const QList<TradeRecord> &open = m_session->openTrades();
    if (!open.isEmpty()) {
        const RiskCalculator::OpenRisk risk = riskCalculator().openRisk(open);
        const bool known = risk.state == RiskCalculator::Money::State::Ok;
        // All stops hit would take more than the day allows: the figure says so in red.
        const bool beyondDay = known && headroom && headroom->exceedsDailyLoss(risk.amount);
        notes.append(
            {tr("Open risk: %1").arg(known ? formatMoney(risk.amount) : QStringLiteral("—")),
             beyondDay ? Palette::sell.name() : QString()});
        if (risk.withoutStop > 0)
            notes.append({tr("%1 without stop").arg(risk.withoutStop), Palette::warning.name()});
    }
    m_terminalPane->setSummaryNotes(notes);
}

void MainWindow::onActiveAccountStatus(const QString &accountId, const QString &status)
{
    if (status == u"ACTIVE") {
        m_notices->dismiss(QStringLiteral("account"));
        return;
    }
    const std::optional<AccountRecord> record = m_session->accountById(accountId);
    const QString account = record ? record->label() : accountId;
    QString text;
    if (status == u"FAILED")
        text = tr("%1 failed: it breached its risk limit and was closed. No orders can be sent "
                  "on it.")
                   .arg(account);
    else if (status == u"PASSED")
        text =
            tr("%1 passed its target — pending review. No orders can be sent on it.").arg(account);
    else
        text = tr("%1 is no longer active (%2). No orders can be sent on it.")
                   .arg(account, RuleGuard::statusWord(status));
    m_notices->showNotice(QStringLiteral("account"), text, NoticeBar::Tone::Critical);
}

void MainWindow::prepareOrderDialog(OrderDialog *dialog)
{
    dialog->setRiskContext(riskCalculator(), m_guard);
    dialog->setPriceFreshness(m_freshness);
}

bool MainWindow::askQuestion(const QString &text, QWidget *parent, bool offerOneClickOff)
{
    QMessageBox box(QMessageBox::Warning, tr("Daily Loss Limit"), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("dailyLossConfirmation"));
    box.setDefaultButton(QMessageBox::No);
    if (offerOneClickOff) {
        auto *off = new QCheckBox(tr("Do not ask again for one-click orders"), &box);
        off->setObjectName(QStringLiteral("oneClickQuestionOff"));
        box.setCheckBox(off);
    }
    const bool yes = box.exec() == QMessageBox::Yes;
    if (offerOneClickOff && box.checkBox()->isChecked())
        setOneClickQuestion(false);
    return yes;
}

void MainWindow::setOneClickQuestion(bool on)
{
    SettingsStore::instance().setOneClickNoStopQuestion(on);
    m_guard->setOneClickAsks(on);
    const QSignalBlocker blocker(m_oneClickQuestionAction);
    m_oneClickQuestionAction->setChecked(on);
}

bool MainWindow::confirmChange(const TradeRecord &trade, const QJsonObject &body,
                               RuleGuard::Path path)
{
    const RuleGuard::Verdict verdict = m_guard->checkChange(trade, body, path, riskCalculator());
    switch (verdict.kind) {
    case RuleGuard::Verdict::Kind::Pass:
        return true;
    case RuleGuard::Verdict::Kind::Refuse:
        playSound(SoundError);
        journal(QStringLiteral("Trade"), tr("Modify failed: %1").arg(verdict.text));
        showRefusal({TradeCommands::Command::MoveLevel, trade.symbol, trade.id,
                     tr("Modify failed: %1").arg(verdict.text)});
        return false;
    case RuleGuard::Verdict::Kind::Ask:
        break;
    }
    return askQuestion(verdict.text, this, false);
}

bool MainWindow::confirmQuickTrade(const QString &symbol, const QString &side, double lots)
{
    RuleGuard::Order order;
    order.path = RuleGuard::Path::OneClick;
    order.symbol = symbol;
    order.side = side == u"BUY" ? RiskCalculator::Side::Buy : RiskCalculator::Side::Sell;
    order.lots = lots;
    const RiskCalculator risk = riskCalculator();
    order.from = risk.entryPrice(symbol, order.side, false, 0);
    const RuleGuard::Verdict verdict = m_guard->check(order, risk);
    switch (verdict.kind) {
    case RuleGuard::Verdict::Kind::Pass:
        return true;
    case RuleGuard::Verdict::Kind::Refuse: {
        const QString line = tr("One-click order failed: %1").arg(verdict.text);
        playSound(SoundError);
        journal(QStringLiteral("Trade"), line);
        showRefusal({TradeCommands::Command::QuickOrder, symbol, QString(), line});
        return false;
    }
    case RuleGuard::Verdict::Kind::Ask:
        break;
    }
    return askQuestion(verdict.text, this, true);
}

QString MainWindow::pipValueText(const QString &symbol, double lots) const
{
    const RiskCalculator risk = riskCalculator();
    const RiskCalculator::Money money = risk.pipValue(symbol, lots);
    const QString volume = QString::number(lots, 'f', 2);
    QString text;
    switch (money.state) {
    case RiskCalculator::Money::State::Ok:
        text = tr("One pip at %1 lots: %2 %3")
                   .arg(volume, formatMoney(money.amount), risk.accountCurrency());
        break;
    case RiskCalculator::Money::State::NoConversion:
        text = tr("One pip at %1 lots: no conversion to %2 available")
                   .arg(volume, risk.accountCurrency());
        break;
    case RiskCalculator::Money::State::NoPrice:
        text = tr("One pip at %1 lots: waiting for prices").arg(volume);
        break;
    }
    const std::optional<RuleHeadroom> headroom = m_guard->headroom();
    if (headroom && headroom->dailyLossLeft && !m_guard->oneClickAsks())
        text += u'\n' + tr("One-click orders are sent without the daily loss question");
    return text;
}

void MainWindow::attachSafety(ChartWindow *chart)
{
    const QString symbol = chart->symbol();
    chart->oneClickPanel()->setPipValueText(
        [this, symbol](double lots) { return pipValueText(symbol, lots); });
    chart->oneClickPanel()->setBlocked(oneClickBlockedReason());
    const auto stale = m_freshness->stalePrices().constFind(symbol);
    chart->chart()->setPricesLive(m_freshness->pricesLive());
    chart->chart()->setPriceAge(stale == m_freshness->stalePrices().cend()
                                    ? 0
                                    : static_cast<int>(std::max<qint64>(0, stale->ageMs) / 1000));
}

void MainWindow::showRefusal(const TradeCommands::Failure &failure)
{
    // Near where it was sent: a close or a cancel from the Trade list, anything else from a
    // chart of its symbol (the Toolbox when none is open).
    bool shown = false;
    if (failure.command != TradeCommands::Command::ClosePosition &&
        failure.command != TradeCommands::Command::CancelOrder) {
        const auto charts = chartWindows();
        for (ChartWindow *chart : charts) {
            if (chart->symbol() == failure.symbol) {
                chart->showRefusal(failure.text);
                shown = true;
            }
        }
    }
    if (!shown)
        m_terminalPane->showRefusal(failure.text);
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
        const QString summary = TradeChanges::summary(*changes);
        TrayNotifier::show(m_trayIcon, tr("Reconnected"), summary, QSystemTrayIcon::Information,
                           8000);
        // Not every desktop shows the tray: the window says it too.
        m_notices->showNotice(QStringLiteral("reconnect"), summary, NoticeBar::Tone::Warning);
    });
}
