#include "panes/terminalpane.h"

#include "look/noticebar.h"
#include "look/palette.h"
#include "net/records.h"
#include "panes/celltextdelegate.h"
#include "panes/logmodel.h"
#include "panes/logview.h"
#include "panes/tradeitem.h"
#include "panes/viewrefresher.h"
#include "trading/panetext.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum TradeColumn : int
{
    TradeSymbol = 0,
    TradeTicket,
    TradeTime,
    TradeType,
    TradeVolume,
    TradePrice,
    TradeStopLoss,
    TradeTakeProfit,
    TradeCurrent,
    TradeCommission,
    TradeSwap,
    TradeProfit,
    TradeColumnCount
};

enum HistoryColumn
{
    HistoryCloseTime = 8,
    HistoryExitPrice = 9,
    HistoryCommission = 10,
    HistorySwap = 11,
    HistoryProfit = 12,
    HistoryColumnCount = 13
};

constexpr auto rightAligned = Qt::AlignRight | Qt::AlignVCenter;
// Wide enough for "yyyy.MM.dd HH:mm:ss".
constexpr int timeColumnWidth = 150;

QTreeWidget *makeTradeTable(QWidget *parent, const QStringList &headers)
{
    auto *list = new QTreeWidget(parent);
    list->setColumnCount(static_cast<int>(headers.size()));
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->header()->setStretchLastSection(true);
    return list;
}

LogView *makeLogView(QWidget *parent, LogModel *model)
{
    auto *view = new LogView(model, parent);
    view->setColumnWidth(0, 140);
    view->setColumnWidth(1, 110);
    return view;
}

QString levelText(double price, int digits)
{
    return price > 0 ? formatPrice(price, digits) : QString();
}

void setProfitCell(QTreeWidgetItem *item, int column, double profit)
{
    item->setText(column, formatMoney(profit));
    item->setForeground(column, QColor(Palette::profitColorName(profit)));
}

QColor sideColor(const TradeRecord &trade)
{
    return trade.isBuy() ? Palette::buy : Palette::sell;
}

} // namespace

TerminalPane::TerminalPane(QWidget *parent) : QTabWidget(parent)
{
    setTabPosition(QTabWidget::South);
    setDocumentMode(true);

    auto *tradePage = new QWidget(this);
    auto *tradeLayout = new QVBoxLayout(tradePage);
    tradeLayout->setContentsMargins(0, 0, 0, 0);
    tradeLayout->setSpacing(0);
    m_tradeList =
        makeTradeTable(tradePage, {tr("Symbol"), tr("Ticket"), tr("Time"), tr("Type"), tr("Volume"),
                                   tr("Price"), tr("S / L"), tr("T / P"), tr("Price"),
                                   tr("Commission"), tr("Swap"), tr("Profit")});
    m_tradeList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tradeList->setColumnWidth(TradeTime, timeColumnWidth);
    new CellTextDelegate(m_tradeList);
    // Only the current price and the profit change between rebuilds of the list.
    m_tradeRefresher = new ViewRefresher(m_tradeList, {TradeCurrent, TradeProfit});
    m_summary = new QLabel(tr("Balance: —"), tradePage);
    m_summary->setTextFormat(Qt::RichText);
    // A line longer than the pane wraps between its figures rather than widening the window.
    m_summary->setWordWrap(true);
    // The bar is dark in both themes, so its text colour is fixed as well to stay readable.
    m_summary->setStyleSheet(u"background:" + Palette::summaryBackground.name() +
                             u"; border:1px solid " + Palette::summaryBorder.name() +
                             u"; border-top:none;padding:4px 8px; font-weight:bold; color:" +
                             Palette::summaryText.name() + u";");
    m_notices = new NoticeBar(tradePage);
    tradeLayout->addWidget(m_tradeList, 1);
    tradeLayout->addWidget(m_notices, 0);
    tradeLayout->addWidget(m_summary, 0);

    m_historyList =
        makeTradeTable(this, {tr("Symbol"), tr("Ticket"), tr("Open Time"), tr("Type"), tr("Volume"),
                              tr("Price"), tr("S / L"), tr("T / P"), tr("Close Time"), tr("Price"),
                              tr("Commission"), tr("Swap"), tr("Profit")});
    m_tradeList->setAccessibleName(tr("Trade"));
    m_historyList->setAccessibleName(tr("History"));
    m_historyList->setColumnWidth(TradeTime, timeColumnWidth);
    m_historyList->setColumnWidth(HistoryCloseTime, timeColumnWidth);

    m_journal = new LogModel(this);
    m_experts = new LogModel(this);
    m_journalView = makeLogView(this, m_journal);
    m_expertsView = makeLogView(this, m_experts);
    m_journalView->setAccessibleName(tr("Journal"));
    m_expertsView->setAccessibleName(tr("Experts"));

    addTab(tradePage, tr("Trade"));
    addTab(m_historyList, tr("History"));
    addTab(m_expertsView, tr("Experts"));
    addTab(m_journalView, tr("Journal"));

    connect(m_tradeList, &QWidget::customContextMenuRequested, this,
            &TerminalPane::onTradeContextMenu);
    m_tradeList->installEventFilter(this);
    connect(m_tradeList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item, int) { emit tradeDoubleClicked(tradeOf(item)); });
}

TerminalPane::~TerminalPane() = default;

TradeRecord TerminalPane::tradeOf(const QTreeWidgetItem *item)
{
    return item->data(TradeSymbol, Qt::UserRole).value<TradeRecord>();
}

bool TerminalPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_tradeList)
        return QTabWidget::eventFilter(watched, event);
    // The keyboard's ways to the current trade: the menu key (a keyboard context menu event,
    // whose position the platform takes from the list, not from its viewport), Shift+F10,
    // Enter for what a double click does, and Delete for the menu's close or cancel.
    const QTreeWidgetItem *current = m_tradeList->currentItem();
    const auto currentRowCentre = [this, current] {
        return m_tradeList->visualItemRect(current).center();
    };
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
        if (current)
            onTradeContextMenu(currentRowCentre());
        return true;
    }
    if (event->type() == QEvent::KeyPress && current) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            onTradeContextMenu(currentRowCentre());
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            emit tradeDoubleClicked(tradeOf(current));
            return true;
        }
        if (key->key() == Qt::Key_Delete &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            const TradeRecord trade = tradeOf(current);
            if (trade.present)
                emit tradeCloseRequested(trade);
            return true;
        }
    }
    return QTabWidget::eventFilter(watched, event);
}

void TerminalPane::onTradeContextMenu(const QPoint &viewportPos)
{
    const QTreeWidgetItem *item = m_tradeList->itemAt(viewportPos);
    if (!item)
        return;
    const TradeRecord trade = tradeOf(item);
    if (!trade.present)
        return;
    emit tradeContextMenu(m_tradeList->viewport()->mapToGlobal(viewportPos), trade);
}

void TerminalPane::journal(const QString &source, const QString &message)
{
    m_journal->append(
        {QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd HH:mm:ss.zzz")), source,
         message});
    m_journalView->scrollToBottom();
}

void TerminalPane::expert(const QString &source, const QString &message)
{
    m_experts->append({QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd HH:mm:ss")),
                       source, message});
    m_expertsView->scrollToBottom();
}

TradeItem *TerminalPane::buildTradeRow(const TradeRecord &trade, int digits) const
{
    const bool pending = trade.isPending();
    const double price = pending ? trade.pendingPrice : trade.entryPrice;
    auto *item = new TradeItem(
        QStringList{
            trade.symbol,
            shortId(trade.id),
            PaneText::tradeTimeText(trade.createdAt),
            trade.typeText(),
            QString::number(trade.lotSize, 'f', 2),
            formatPrice(price, digits),
            levelText(trade.stopLoss, digits),
            levelText(trade.takeProfit, digits),
            QString(),
            formatMoney(trade.commission),
            formatMoney(trade.swap),
            QString(),
        },
        digits);
    item->setData(TradeSymbol, Qt::UserRole, QVariant::fromValue(trade));
    for (int column = TradeVolume; column < TradeColumnCount; ++column)
        item->setTextAlignment(column, rightAligned);
    if (pending) {
        const QColor grey = Palette::muted;
        for (int column = 0; column < TradeColumnCount; ++column)
            item->setForeground(column, grey);
    } else {
        item->setProfit(trade.pnl);
    }
    item->setForeground(TradeType, sideColor(trade));
    return item;
}

void TerminalPane::setOpenRows(const QList<TradeRecord> &open, const QList<TradeRecord> &pending,
                               const QHash<QString, int> &digits)
{
    m_digits = digits;
    m_tradeList->clear();
    m_rows.clear();
    m_rowsBySymbol.clear();

    QList<QTreeWidgetItem *> items;
    items.reserve(open.size() + pending.size());
    for (const QList<TradeRecord> *list : {&open, &pending}) {
        for (const TradeRecord &trade : *list) {
            const int symbolDigits = m_digits.value(trade.symbol, 5);
            TradeItem *item = buildTradeRow(trade, symbolDigits);
            if (!m_asOf.isEmpty())
                item->setLastKnown(tr("as of %1").arg(m_asOf));
            items.append(item);
            m_rows.insert(trade.id, item);
            m_rowsBySymbol[trade.symbol].append(PriceRow{item, trade.isBuy()});
        }
    }
    m_tradeList->addTopLevelItems(items);
}

QTreeWidgetItem *TerminalPane::buildHistoryRow(const TradeRecord &trade, int digits) const
{
    auto *item = new QTreeWidgetItem(QStringList{
        trade.symbol,
        shortId(trade.id),
        PaneText::tradeTimeText(trade.createdAt),
        trade.typeText(),
        QString::number(trade.lotSize, 'f', 2),
        formatPrice(trade.entryPrice, digits),
        levelText(trade.stopLoss, digits),
        levelText(trade.takeProfit, digits),
        PaneText::tradeTimeText(trade.closeTime),
        formatPrice(trade.exitPrice, digits),
        formatMoney(trade.commission),
        formatMoney(trade.swap),
        QString(),
    });
    for (int column : {4, 5, 6, 7, 9, 10, 11, 12})
        item->setTextAlignment(column, rightAligned);
    setProfitCell(item, HistoryProfit, trade.pnl);
    item->setForeground(TradeType, sideColor(trade));
    return item;
}

void TerminalPane::setHistoryRows(const QList<TradeRecord> &rows, const QHash<QString, int> &digits)
{
    m_historyList->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(rows.size());
    for (const TradeRecord &trade : rows)
        items.append(buildHistoryRow(trade, digits.value(trade.symbol, 5)));
    m_historyList->addTopLevelItems(items);
}

void TerminalPane::updateTradePnl(const QString &tradeId, double pnl)
{
    if (TradeItem *item = m_rows.value(tradeId)) {
        item->setProfit(pnl);
        m_tradeRefresher->schedule();
    }
}

void TerminalPane::updateQuotes(const PriceQuotes &quotes)
{
    if (m_rowsBySymbol.isEmpty())
        return;
    for (const PriceQuote &quote : quotes) {
        const auto found = m_rowsBySymbol.constFind(quote.symbol);
        if (found == m_rowsBySymbol.constEnd())
            continue;
        for (const PriceRow &row : *found) {
            // A quote naming one side only leaves the rows of the other side as they were.
            const double price = row.buy ? quote.bid : quote.ask;
            if (price > 0)
                row.item->setCurrentPrice(price);
        }
    }
    // The rows changed behind the model's back; one repaint shows every change of the interval.
    m_tradeRefresher->schedule();
}

void TerminalPane::setAccountSummary(double balance, double equity, double margin,
                                     double freeMargin, double profit)
{
    m_figures = Figures{balance, equity, margin, freeMargin, profit};
    showSummary();
}

void TerminalPane::clearAccountSummary()
{
    m_notes.clear();
    m_figures.reset();
    m_summary->setText(tr("Balance: —"));
}

void TerminalPane::setSummaryNotes(const QList<SummaryNote> &notes)
{
    if (notes == m_notes)
        return;
    m_notes = notes;
    if (m_figures)
        showSummary();
}

void TerminalPane::setFiguresAsOf(const QString &time)
{
    if (time == m_asOf)
        return;
    m_asOf = time;
    const QString tooltip = time.isEmpty() ? QString() : tr("as of %1").arg(time);
    for (TradeItem *item : std::as_const(m_rows))
        item->setLastKnown(tooltip);
    m_tradeRefresher->schedule();
    if (m_figures)
        showSummary();
}

void TerminalPane::showRefusal(const QString &text)
{
    m_notices->showNotice(QStringLiteral("refusal"), text, NoticeBar::Tone::Critical,
                          NoticeBar::passingMs);
}

void TerminalPane::showSummary()
{
    const Figures &f = *m_figures;
    // Figures that stopped following the market say since when.
    const QString asOf = m_asOf.isEmpty()
                             ? QString()
                             : u" <span style='color:" + Palette::muted.name() + u"'>" +
                                   tr("as of %1").arg(m_asOf).toHtmlEscaped() + u"</span>";
    QString text = tr("Balance: %1 USD&nbsp;&nbsp;&nbsp;Equity: %2&nbsp;&nbsp;&nbsp;Margin: "
                      "%3&nbsp;&nbsp;&nbsp;Free Margin: %4&nbsp;&nbsp;&nbsp;Profit: <span "
                      "style='color:%6'>%5</span>")
                       .arg(formatMoney(f.balance), formatMoney(f.equity) + asOf,
                            formatMoney(f.margin), formatMoney(f.freeMargin), formatMoney(f.profit),
                            Palette::profitColorName(f.profit)) +
                   asOf;
    for (const SummaryNote &note : std::as_const(m_notes)) {
        if (note.text.isEmpty())
            continue;
        // The summary is rich text: its runs of spaces must stay visible.
        QString escaped = note.text.toHtmlEscaped();
        escaped.replace(u' ', QStringLiteral("&nbsp;"));
        const QString style =
            note.colorName.isEmpty() ? QString() : u" style='color:" + note.colorName + u'\'';
        // The one place the line may wrap: between two figures.
        text += u"&nbsp;&nbsp; <span" + style + u'>' + escaped + u"</span>";
    }
    m_summary->setText(text);
}
