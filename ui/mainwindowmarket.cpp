#include "ui/mainwindow.h"

#include "base/privatetemp.h"
#include "chart/chartwindow.h"
#include "look/brandimages.h"
#include "look/palette.h"
#include "net/records.h"
#include "net/wsclient.h"
#include "panes/marketwatchwidget.h"
#include "session/sessionmodel.h"
#include "trading/depthladder.h"
#include "ui/desktopopener.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QScreen>
#include <QTableWidget>
#include <QUrl>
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
        placeBeside(m_popupPricesWindow, m_domWindow);
    }
    if (m_popupPricesWindow->isHidden()) {
        m_popupMarketWatch->setSymbols(m_session->symbols());
        // Rebuilt rows show the prices' state as the main list does.
        showStalePrices(m_freshness->stalePrices());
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
        m_domTable->setAccessibleName(tr("Depth of Market"));
        m_domTable->setHorizontalHeaderLabels({tr("Volume"), tr("Price"), tr("Volume")});
        m_domTable->verticalHeader()->hide();
        m_domTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_domTable->setSelectionMode(QAbstractItemView::NoSelection);
        // The three columns share the window's width: no scroll bar for a ladder that fits.
        m_domTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        layout->addWidget(m_domTable);
        m_domWindow->resize(260, 340);
        placeBeside(m_domWindow, m_popupPricesWindow);
        connect(m_ws, &WsClient::quotesUpdated, this, &MainWindow::updateDepth);
    }
    if (m_domWindow->isVisible()) {
        m_domWindow->hide();
    } else {
        // Prices kept from before it was hidden are stale by now.
        m_domBid = 0;
        m_domAsk = 0;
        m_domWindow->show();
        m_domWindow->raise();
        showDepthStale();
    }
}

void MainWindow::updateDepth(const PriceQuotes &quotes)
{
    if (!m_domWindow || !m_domWindow->isVisible())
        return;
    const ChartWindow *chart = activeChart();
    const QString symbol = chart ? chart->symbol() : selectedSymbol();
    const PriceQuote *quote = symbol.isEmpty() ? nullptr : findQuote(quotes, symbol);
    if (!quote || !(quote->bid > 0 || quote->ask > 0))
        return;
    if (symbol != m_domSymbol) {
        m_domBid = 0;
        m_domAsk = 0;
    }
    m_domSymbol = symbol;
    m_domWindow->setWindowTitle(tr("Depth of Market — %1").arg(symbol));

    // A quote may name only the side that moved; the ladder needs both, the other as it was.
    foldQuote(*quote, &m_domBid, &m_domAsk);
    if (!(m_domBid > 0 && m_domAsk > 0))
        return;
    const double bid = m_domBid;
    const double ask = m_domAsk;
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
    showDepthStale();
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
    // Beside the wide banner the box would wrap its text into a narrow column of a few words
    // a line; about fifty characters a line read as a paragraph.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        label->setMinimumWidth(label->fontMetrics().averageCharWidth() * 50);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.exec();
}

void MainWindow::openUserGuide()
{
    const QString path = PrivateTemp::copyResource(QStringLiteral(":/user_guide.html"),
                                                   QStringLiteral("Korvane-User-Guide.html"));
    if (!path.isEmpty())
        DesktopOpener::open(QUrl::fromLocalFile(path), tr("the user guide"), this);
}

void MainWindow::placeBeside(QWidget *tool, const QWidget *other) const
{
    // Over the right end of the chart that asked (else of the chart area), inside the screen:
    // a window manager may otherwise put a new tool window at the screen's corner.
    QRect anchor(m_mdiArea->mapToGlobal(QPoint(0, 0)), m_mdiArea->size());
    if (const ChartWindow *chart = activeChart())
        anchor = QRect(chart->mapToGlobal(QPoint(0, 0)), chart->size());
    constexpr int margin = 12;
    QPoint at(anchor.right() - tool->width() - margin, anchor.top() + margin);
    // Left of the other market window when that one is up there already.
    if (other && other->isVisible() && other->frameGeometry().intersects(QRect(at, tool->size())))
        at.setX(other->frameGeometry().left() - tool->width() - margin);
    if (const QScreen *display = screen()) {
        const QRect available = display->availableGeometry();
        at.setX(std::clamp(at.x(), available.left(),
                           std::max(available.left(), available.right() - tool->width())));
        at.setY(std::clamp(at.y(), available.top(),
                           std::max(available.top(), available.bottom() - tool->height())));
    }
    tool->move(at);
}
