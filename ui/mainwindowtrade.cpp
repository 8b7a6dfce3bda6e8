#include "ui/mainwindow.h"

#include "chart/chartwindow.h"
#include "look/sounds.h"
#include "net/apiclient.h"
#include "net/apipaths.h"
#include "net/records.h"
#include "orders/modifydialog.h"
#include "orders/orderdialog.h"
#include "panes/terminalpane.h"
#include "session/sessionmodel.h"
#include "trading/orderrequests.h"

#include <QMenu>
#include <QMessageBox>
#include <QNetworkReply>

#include <algorithm>

// Trade commands: closing and cancelling from the Toolbox, the order and modify dialogs, levels
// dragged on a chart, one-click orders and the orders of Expert Advisors.

std::function<void(QNetworkReply *)>
MainWindow::accepted(std::function<void(bool ok, const QString &error)> done)
{
    return [done = std::move(done)](QNetworkReply *reply) {
        const OrderRequests::Result result = OrderRequests::readReply(reply);
        done(result.outcome == OrderRequests::Outcome::Accepted, result.errorText);
    };
}

void MainWindow::openOrderDialog()
{
    if (!m_session->hasSymbols() || m_session->activeAccountId().isEmpty())
        return;
    const ChartWindow *chart = activeChart();
    const QString symbol = chart ? chart->symbol() : selectedSymbol();
    auto *dialog = new OrderDialog(m_api, m_ws, m_session->sortedSymbols(),
                                   m_session->activeAccountId(), symbol, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    prepareOrderDialog(dialog);
    connect(dialog, &OrderDialog::orderPlaced, this, [this] {
        journal(QStringLiteral("Trade"), tr("Order placed"));
        expert(QStringLiteral("Execution"), tr("Order placed"));
        m_session->refreshAccounts();
        m_session->refreshOpenTrades();
    });
    // No answer: the order may have gone through, so the lists are reloaded at once.
    connect(dialog, &OrderDialog::orderStateUnknown, this, [this] {
        m_session->refreshAccounts();
        m_session->refreshOpenTrades();
    });
    dialog->show();
}

void MainWindow::openModifyDialog(const TradeRecord &trade)
{
    auto *dialog = new ModifyDialog(m_api, trade, m_session->symbolDigits(trade.symbol), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &ModifyDialog::modified, this, [this] {
        journal(QStringLiteral("Trade"), tr("Order modified"));
        m_session->refreshOpenTrades();
    });
    connect(dialog, &ModifyDialog::orderStateUnknown, m_session, &SessionModel::refreshOpenTrades);
    dialog->show();
}

void MainWindow::onTradeContextMenu(const QPoint &globalPos, const TradeRecord &trade)
{
    const bool pending = trade.isPending();
    QMenu menu(this);
    QAction *closeOrCancel = menu.addAction(pending ? tr("Cancel Order") : tr("Close Position"));
    QAction *modify = menu.addAction(tr("Modify..."));
    menu.addSeparator();
    QAction *newOrder = menu.addAction(tr("New Order..."));
    QAction *chosen = menu.exec(globalPos);
    if (chosen == closeOrCancel) {
        if (pending)
            cancelOrder(trade);
        else
            closeTrade(trade);
    } else if (chosen == modify) {
        openModifyDialog(trade);
    } else if (chosen == newOrder) {
        openOrderDialog();
    }
}

void MainWindow::onTradeDoubleClicked(const TradeRecord &trade)
{
    if (trade.present)
        openModifyDialog(trade);
}

void MainWindow::closeTrade(const TradeRecord &trade)
{
    const QString &id = trade.id;
    if (id.isEmpty())
        return;
    const QString description =
        QStringLiteral("%1 %2 %3")
            .arg(trade.type.toLower(), QString::number(trade.lotSize, 'f', 2), trade.symbol);
    const auto answer = QMessageBox::question(
        this, tr("Close Position"), tr("Close position %1 (#%2)?").arg(description, shortId(id)),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    m_api->post(ApiPaths::closeTrade(id), QJsonObject(), this,
                accepted([this](bool ok, const QString &error) {
                    playSound(ok ? SoundClose : SoundError);
                    journal(QStringLiteral("Trade"),
                            ok ? tr("Position closed") : tr("Close failed: %1").arg(error));
                    m_session->refreshAccounts();
                    m_session->refreshOpenTrades();
                    m_session->refreshHistory();
                }));
}

void MainWindow::cancelOrder(const TradeRecord &trade)
{
    const QString &id = trade.id;
    if (id.isEmpty())
        return;
    m_api->post(ApiPaths::cancelOrder(id), QJsonObject(), this,
                accepted([this](bool ok, const QString &error) {
                    playSound(ok ? SoundClose : SoundError);
                    journal(QStringLiteral("Trade"), ok ? tr("Pending order cancelled")
                                                        : tr("Cancel failed: %1").arg(error));
                    m_session->refreshOpenTrades();
                }));
}

void MainWindow::onChartModifyLevel(const QString &tradeId, const QString &kind, double price)
{
    const std::optional<TradeRecord> trade = m_session->tradeById(tradeId);
    if (!trade || !confirmLevelMove(*trade, kind, price))
        return;
    const QJsonObject body = OrderRequests::levelModificationBody(*trade, kind, price);
    m_api->put(ApiPaths::modifyTrade(tradeId), body, this,
               accepted([this, kind, price](bool ok, const QString &error) {
                   playSound(ok ? SoundOpen : SoundError);
                   journal(QStringLiteral("Trade"),
                           ok ? tr("%1 moved to %2").arg(kind, QString::number(price, 'g', 15))
                              : tr("Modify failed: %1").arg(error));
                   m_session->refreshOpenTrades();
               }));
}

void MainWindow::onQuickTrade(const QString &symbol, const QString &side, double lots)
{
    const QString accountId = m_session->activeAccountId();
    if (accountId.isEmpty())
        return;
    const QJsonObject body = OrderRequests::quickTradeBody(accountId, symbol, side, lots);
    m_api->post(ApiPaths::placeOrder(), body, this,
                accepted([this, symbol, side](bool ok, const QString &error) {
                    playSound(ok ? SoundOpen : SoundError);
                    journal(QStringLiteral("Trade"),
                            ok ? tr("One-click %1 %2 executed").arg(side, symbol)
                               : tr("One-click order failed: %1").arg(error));
                    m_session->refreshAccounts();
                    m_session->refreshOpenTrades();
                }));
}

void MainWindow::onExpertOrder(const QJsonObject &body)
{
    placeExpertOrder(body, nullptr);
}

void MainWindow::placeExpertOrder(const QJsonObject &body, const QPointer<ChartWindow> &chart)
{
    auto answered = [chart](bool accepted) {
        if (chart)
            chart->onExpertOrderAnswered(accepted);
    };
    if (!m_algoTrading) {
        expert(QStringLiteral("Expert"),
               tr("Algo Trading is OFF — order ignored. Enable it in the toolbar."));
        answered(false);
        return;
    }
    const QString accountId = m_session->activeAccountId();
    if (accountId.isEmpty()) {
        answered(false);
        return;
    }
    if (refuseExpertOrder(body)) {
        answered(false);
        return;
    }
    QJsonObject order = body;
    order.insert(QLatin1String("accountId"), accountId);
    const QString type = order.value(QLatin1String("type")).toString();
    const QString lots = QString::number(jsonNumber(order.value(QLatin1String("lotSize"))), 'f', 2);
    const QString symbol = order.value(QLatin1String("symbol")).toString();
    m_api->post(ApiPaths::placeOrder(), order, this,
                accepted([this, type, lots, symbol, answered](bool ok, const QString &error) {
                    answered(ok);
                    playSound(ok ? SoundOpen : SoundError);
                    expert(QStringLiteral("Expert"),
                           ok ? tr("%1 %2 %3 executed").arg(type, lots, symbol)
                              : tr("Order failed: %1").arg(error));
                    m_session->refreshAccounts();
                    m_session->refreshOpenTrades();
                }));
}

void MainWindow::onExpertCloseAll(const QString &symbol)
{
    if (!m_algoTrading) {
        expert(QStringLiteral("Expert"), tr("Algo Trading is OFF — close ignored."));
        return;
    }
    int sent = 0;
    const QList<TradeRecord> open = m_session->openTrades();
    for (const TradeRecord &trade : open) {
        const QString &id = trade.id;
        if (id.isEmpty() || trade.symbol != symbol)
            continue;
        m_api->post(ApiPaths::closeTrade(id), QJsonObject(), this,
                    accepted([this](bool, const QString &) {
                        m_session->refreshAccounts();
                        m_session->refreshOpenTrades();
                        m_session->refreshHistory();
                    }));
        ++sent;
    }
    if (sent > 0) {
        playSound(SoundClose);
        expert(QStringLiteral("Expert"), tr("Closing %1 position(s) on %2").arg(sent).arg(symbol));
    }
}
