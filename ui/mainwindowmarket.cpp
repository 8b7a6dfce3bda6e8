#include "ui/mainwindow.h"

#include "chart/chartwindow.h"
#include "look/brandimages.h"
#include "look/palette.h"
#include "net/records.h"
#include "net/wsclient.h"
#include "panes/marketwatchwidget.h"
#include "session/sessionmodel.h"
#include "trading/depthladder.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Market windows (Popup Prices, Depth of Market), the symbol specification, the guide and the
// about box.

namespace {

QString shortestNumber(double value)
{
    return QString::number(value, 'g', 15);
}

} // namespace

void MainWindow::togglePopupPrices()
{
    if (!m_popupPricesWindow) {
        m_popupPricesWindow = new QWidget(this, Qt::Tool);
        m_popupPricesWindow->setObjectName(QStringLiteral("popupPricesWindow"));
        m_popupPricesWindow->setWindowTitle(tr("Popup Prices"));
        m_popupPricesWindow->setWindowIcon(appIcon());
        auto *layout = new QVBoxLayout(m_popupPricesWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        m_popupMarketWatch = new MarketWatchWidget(m_popupPricesWindow);
        layout->addWidget(m_popupMarketWatch);
        connect(m_ws, &WsClient::quotesUpdated, m_popupMarketWatch,
                &MarketWatchWidget::updateQuotes);
        m_popupPricesWindow->resize(280, 320);
    }
    if (m_popupPricesWindow->isHidden()) {
        m_popupMarketWatch->setSymbols(m_session->symbols());
        m_popupPricesWindow->show();
        m_popupPricesWindow->raise();
    } else {
        m_popupPricesWindow->hide();
    }
}

void MainWindow::toggleDepthOfMarket()
{
    if (!m_domWindow) {
        m_domWindow = new QWidget(this, Qt::Tool);
        m_domWindow->setObjectName(QStringLiteral("domWindow"));
        m_domWindow->setWindowIcon(appIcon());
        auto *layout = new QVBoxLayout(m_domWindow);
        layout->setContentsMargins(0, 0, 0, 0);
        m_domTable = new QTableWidget(0, 3, m_domWindow);
        m_domTable->setHorizontalHeaderLabels({tr("Volume"), tr("Price"), tr("Volume")});
        m_domTable->verticalHeader()->hide();
        m_domTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_domTable->setSelectionMode(QAbstractItemView::NoSelection);
        layout->addWidget(m_domTable);
        m_domWindow->resize(260, 340);
        connect(m_ws, &WsClient::quotesUpdated, this, &MainWindow::updateDepth);
    }
    if (m_domWindow->isVisible()) {
        m_domWindow->hide();
    } else {
        m_domWindow->show();
        m_domWindow->raise();
    }
}

void MainWindow::updateDepth(const PriceQuotes &quotes)
{
    if (!m_domWindow || !m_domWindow->isVisible())
        return;
    const ChartWindow *chart = activeChart();
    const QString symbol = chart ? chart->symbol() : selectedSymbol();
    const PriceQuote *quote = symbol.isEmpty() ? nullptr : findQuote(quotes, symbol);
    if (!quote)
        return;
    m_domSymbol = symbol;
    m_domWindow->setWindowTitle(tr("Depth of Market — %1").arg(symbol));

    const double bid = quote->bid;
    const double ask = quote->ask;
    const int digits = m_session->symbolDigits(symbol);

    QRandomGenerator *random = QRandomGenerator::global();
    const QList<DepthLadder::Row> ladder = DepthLadder::rows(
        bid, ask, digits, [random](int bound) { return static_cast<int>(random->bounded(bound)); });
    m_domTable->setRowCount(static_cast<int>(ladder.size()));
    const QColor sell = Palette::sell;
    const QColor buy = Palette::buy;
    for (int row = 0; row < ladder.size(); ++row) {
        const DepthLadder::Row &level = ladder.at(row);
        const QColor &color = level.sell ? sell : buy;
        const QString volume = QString::number(level.volume);
        const QStringList texts{level.sell ? QString() : volume, formatPrice(level.price, digits),
                                level.sell ? volume : QString()};
        for (int column = 0; column < texts.size(); ++column) {
            auto *item = new QTableWidgetItem(texts.at(column));
            item->setForeground(color);
            m_domTable->setItem(row, column, item);
        }
    }
}

void MainWindow::showSpecification(const QString &symbol)
{
    if (!m_session->hasSymbol(symbol))
        return;
    const SymbolRecord record = m_session->symbol(symbol);
    // Server texts are escaped: the box shows rich text.
    const QString text =
        tr("<b>%1</b> — %2<br><br><table cellspacing='6'>"
           "<tr><td>Digits:</td><td align='right'>%3</td></tr>"
           "<tr><td>Contract size:</td><td align='right'>%4</td></tr>"
           "<tr><td>Commission (per lot):</td><td align='right'>%5</td></tr>"
           "<tr><td>Swap long:</td><td align='right'>%6</td></tr>"
           "<tr><td>Swap short:</td><td align='right'>%7</td></tr>"
           "<tr><td>Minimum lot:</td><td align='right'>0.01</td></tr></table>")
            .arg(symbol.toHtmlEscaped(), record.description.toHtmlEscaped(),
                 QString::number(record.digits), shortestNumber(record.contractSize),
                 shortestNumber(record.commission), shortestNumber(record.swapLong),
                 shortestNumber(record.swapShort));
    QMessageBox box(QMessageBox::NoIcon, tr("Specification: %1").arg(symbol), QString(),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::RichText);
    box.setText(text);
    box.exec();
}

void MainWindow::showAbout()
{
    QMessageBox box(this);
    box.setWindowTitle(tr("About Korvane Terminal"));
    box.setIconPixmap(brandBanner(360, 90));
    box.setTextFormat(Qt::RichText);
    box.setText(tr("<b>Korvane Terminal</b> %1<br>Desktop trading terminal for the Korvane "
                   "platform.<br><br>© Korvane. All rights reserved.")
                    .arg(QCoreApplication::applicationVersion()));
    box.exec();
}
