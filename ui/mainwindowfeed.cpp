#include "ui/mainwindow.h"

#include "base/settingsstore.h"
#include "chart/chartwidget.h"
#include "chart/chartwindow.h"
#include "chart/oneclickpanel.h"
#include "look/palette.h"
#include "net/pricefreshness.h"
#include "net/wsclient.h"
#include "panes/marketwatchwidget.h"
#include "panes/terminalpane.h"
#include "session/sessionmodel.h"
#include "trading/panetext.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QTableWidget>

// The feed's one state, shown everywhere a price is: the connection indicator, the price lists,
// the charts, the one-click panels and the account figures say at once when prices stop being
// live, and reconnecting can be asked for.

namespace {

// Reconnects on a click of the connection indicator while a retry counts down.
class ClickToReconnect final : public QObject
{
public:
    ClickToReconnect(QWidget *indicator, std::function<void()> reconnect)
        : QObject(indicator), m_reconnect(std::move(reconnect))
    {
        indicator->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_reconnect();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_reconnect;
};

} // namespace

void MainWindow::wireFeedState()
{
    m_freshness = new PriceFreshness(this);
    connect(m_ws, &WsClient::connecting, m_freshness, &PriceFreshness::onConnecting);
    connect(m_ws, &WsClient::connected, m_freshness, &PriceFreshness::onConnected);
    connect(m_ws, &WsClient::disconnected, m_freshness, &PriceFreshness::onDisconnected);
    connect(m_session, &SessionModel::symbolsChanged, this,
            [this] { m_freshness->setSymbols(m_session->symbolNames()); });
    connect(m_freshness, &PriceFreshness::stateChanged, this, &MainWindow::onFeedStateChanged);
    connect(m_freshness, &PriceFreshness::stalePricesChanged, this, &MainWindow::showStalePrices);

    m_connectionLabel->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_connectionLabel->addAction(m_reconnectAction);
    new ClickToReconnect(m_connectionLabel, [this] { reconnectNow(); });
    onFeedStateChanged();
}

void MainWindow::reconnectNow()
{
    // The feed knows whether a retry is waiting; without one this does nothing.
    m_ws->reconnectNow();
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

void MainWindow::onFeedStateChanged()
{
    updateConnectionLabel();
    const bool reconnecting = m_freshness->state() == PriceFreshness::State::Reconnecting;
    m_reconnectAction->setEnabled(reconnecting);
    m_connectionLabel->setToolTip(reconnecting ? m_reconnectAction->text() : QString());
    updateOneClickPanels();
    // What the account shows was worked out from the last prices: it says as of when.
    const bool live = m_freshness->pricesLive();
    m_terminalPane->setFiguresAsOf(
        live ? QString()
             : PaneText::asOfText(m_freshness->lastPriceTime(), QDateTime::currentDateTime()));
    const auto charts = chartWindows();
    for (ChartWindow *chart : charts)
        chart->chart()->setPricesLive(live);
}

void MainWindow::updateConnectionLabel()
{
    const QString server = SettingsStore::instance().serverUrl().toHtmlEscaped();
    const auto line = [&server](const Palette::Color &color, const QString &text) {
        return QStringLiteral("<span style='color:%1'>●</span> %2 — %3")
            .arg(color.name(), text, server);
    };
    // One state: green only while prices flow, amber while the link is up but silent, red
    // while it is down. A pong proves the link, not the prices.
    QString text;
    switch (m_freshness ? m_freshness->state() : PriceFreshness::State::Disconnected) {
    case PriceFreshness::State::Live:
        text = line(Palette::online, tr("Connected"));
        if (m_session->latencyMs() >= 0)
            text += tr(" (%1 ms)").arg(m_session->latencyMs());
        break;
    case PriceFreshness::State::Waiting:
    case PriceFreshness::State::Silent:
        text = line(Palette::warning, tr("No prices for %1 s").arg(m_freshness->silentSeconds()));
        break;
    case PriceFreshness::State::Reconnecting:
        text =
            line(Palette::offline, tr("Reconnecting in %1 s").arg(m_freshness->reconnectSeconds()));
        break;
    case PriceFreshness::State::Disconnected:
        text = line(Palette::offline, tr("Disconnected"));
        break;
    }
    if (m_connectionLabel->text() != text)
        m_connectionLabel->setText(text);
}

QString MainWindow::oneClickBlockedReason() const
{
    QString account = m_guard ? m_guard->blockedReason() : QString();
    if (!account.isEmpty())
        return account;
    return m_freshness && !m_freshness->pricesLive() ? tr("No live prices") : QString();
}

void MainWindow::updateOneClickPanels()
{
    const QString reason = oneClickBlockedReason();
    const auto charts = chartWindows();
    for (ChartWindow *chart : charts)
        chart->oneClickPanel()->setBlocked(reason);
}

void MainWindow::showStalePrices(const QHash<QString, PriceFreshness::Stale> &stale)
{
    const QDateTime now = QDateTime::currentDateTime();
    QHash<QString, QString> reasons;
    reasons.reserve(stale.size());
    for (auto it = stale.cbegin(); it != stale.cend(); ++it)
        reasons.insert(it.key(), PaneText::staleReason(*it, now));
    m_marketWatch->setStalePrices(reasons);
    if (m_popupMarketWatch)
        m_popupMarketWatch->setStalePrices(reasons);
    showDepthStale();
    const bool live = m_freshness->pricesLive();
    const auto charts = chartWindows();
    for (ChartWindow *chart : charts) {
        const auto found = stale.constFind(chart->symbol());
        chart->chart()->setPricesLive(live);
        chart->chart()->setPriceAge(
            found == stale.cend() ? 0 : static_cast<int>(std::max<qint64>(0, found->ageMs) / 1000));
    }
    // The summary's time follows the feed's last price, which only a new price changes.
    if (!live)
        m_terminalPane->setFiguresAsOf(PaneText::asOfText(m_freshness->lastPriceTime(), now));
}

void MainWindow::showDepthStale()
{
    if (!m_domTable)
        return;
    const auto found = m_freshness->stalePrices().constFind(m_domSymbol);
    const bool stale = found != m_freshness->stalePrices().cend();
    const QString reason =
        stale ? PaneText::staleReason(*found, QDateTime::currentDateTime()) : QString();
    const QColor muted = Palette::muted;
    for (int row = 0; row < m_domTable->rowCount(); ++row) {
        for (int column = 0; column < m_domTable->columnCount(); ++column) {
            QTableWidgetItem *item = m_domTable->item(row, column);
            if (!item)
                continue;
            if (stale) {
                item->setForeground(muted);
                item->setToolTip(reason);
            } else if (!item->toolTip().isEmpty()) {
                // Live prices rebuild the ladder in its colours with their next update.
                item->setToolTip(QString());
            }
        }
    }
    m_domTable->setAccessibleDescription(reason);
}
