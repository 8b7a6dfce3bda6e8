/*
 * Fills a price table from symbol records and then recolours it as quotes arrive. setSymbols comes
 * first: it builds one row per named record, and updateQuotes and setStalePrices work on those
 * rows, found by symbol name. Each row remembers its last prices and the colours last written, so
 * a quote is judged as a rise or a fall against the one before it. Item changes are gathered into
 * a repaint through the refresher. The details page reads the stored records, not the rows, and
 * follows the current row.
 */
#include "panes/marketwatchwidget.h"

#include "look/iconpainter.h"
#include "look/theme.h"
#include "net/records.h"
#include "panes/celltextdelegate.h"
#include "panes/pricelistview.h"
#include "panes/symbolitem.h"
#include "panes/viewrefresher.h"
#include "trading/panetext.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int ColSymbol = SymbolItem::ColSymbol;
constexpr int ColBid = SymbolItem::ColBid;
constexpr int ColAsk = SymbolItem::ColAsk;
constexpr int ColDaily = SymbolItem::ColDaily;

// The number of titles sets the number of columns. The list belongs to the parent, and the type
// parameter lets the price table use its own view class while the details page takes a plain tree.
template <typename List = QTreeWidget>
List *makeFlatList(QWidget *parent, const QStringList &headers)
{
    auto *list = new List(parent);
    list->setColumnCount(static_cast<int>(headers.size()));
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->header()->setStretchLastSection(true);
    return list;
}

} // namespace

MarketWatchWidget::MarketWatchWidget(QWidget *parent) : QWidget(parent)
{
    readPalette();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_stack = new QStackedWidget(this);
    m_list =
        makeFlatList<PriceListView>(m_stack, {tr("Symbol"), tr("Bid"), tr("Ask"), tr("Daily")});
    // With uniform heights the tree measures one row instead of all of them, which holds as long
    // as no row needs to be taller than the others.
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setColumnWidth(ColSymbol, 96);
    m_list->setColumnWidth(ColBid, 70);
    m_list->setColumnWidth(ColAsk, 70);
    // The stretching last column never shrinks below its own width; a small one lets it end at
    // the pane's edge instead of behind a scroll bar. setSymbols sizes the others to fit.
    m_list->setColumnWidth(ColDaily, 40);
    new CellTextDelegate(m_list);
    m_details = makeFlatList(m_stack, {tr("Property"), tr("Value")});
    // Screen readers name the lists by these; a tree has no title of its own.
    m_list->setAccessibleName(tr("Market Watch"));
    m_details->setAccessibleName(tr("Symbol details"));
    m_details->setColumnWidth(0, 130);
    m_refresher = new ViewRefresher(m_list);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_details);
    layout->addWidget(m_stack, 1);

    m_tabs = new QTabBar(this);
    m_tabs->setShape(QTabBar::RoundedSouth);
    m_tabs->setExpanding(false);
    m_tabs->addTab(tr("Symbols"));
    m_tabs->addTab(tr("Details"));
    m_tabs->addTab(tr("Ticks"));
    m_tabs->setTabEnabled(2, false);
    layout->addWidget(m_tabs, 0);

    // Connected after the tabs are added, since adding the first tab makes it current and would
    // already call onTabChanged.
    connect(m_tabs, &QTabBar::currentChanged, this, &MarketWatchWidget::onTabChanged);
    // The details follow the current row even while their page is hidden. When there is no current
    // row any more, the page keeps what it shows.
    connect(m_list, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) {
                if (current)
                    showDetails(current->text(ColSymbol));
            });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item, int) { emitActivated(item->text(ColSymbol), true); });
    connect(m_list, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item, int) { emitActivated(item->text(ColSymbol), false); });
}

MarketWatchWidget::~MarketWatchWidget() = default;

void MarketWatchWidget::readPalette()
{
    const TickColors colors = themeTickColors();
    // Kept as plain QRgb numbers so that applySide and updateQuotes can compare them directly with
    // the colours stored in a row.
    m_palette = Palette{colors.up.rgba(), colors.down.rgba(), colors.gain.rgba()};
}

void MarketWatchWidget::changeEvent(QEvent *event)
{
    // Applying a theme gives every widget a new palette and style sheet.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        readPalette();
    // Rows are not recoloured here. Their stored colours now differ from the palette, so the next
    // price that moves writes the new colour.
    QWidget::changeEvent(event);
}

void MarketWatchWidget::emitActivated(const QString &symbol, bool fromDoubleClick)
{
    // A double-click reports both a double-click and an activation in one event; announce the
    // symbol once.
    if (fromDoubleClick) {
        // The view reports the double-click before the activation, so the flag is already set when
        // the second call comes. The zero timer clears it once the event loop runs again, and a
        // later Enter on the row is announced as usual.
        m_doubleClickEmitted = true;
        QTimer::singleShot(0, this, [this] { m_doubleClickEmitted = false; });
    } else if (m_doubleClickEmitted) {
        return;
    }
    emit symbolActivated(symbol);
}

void MarketWatchWidget::onTabChanged(int index)
{
    // Tab and page indexes match for the first two tabs. Opening the details fills them again,
    // with the first row's symbol if no row is current.
    if (index == 0) {
        m_stack->setCurrentIndex(0);
    } else if (index == 1) {
        m_stack->setCurrentIndex(1);
        showDetails(selectedSymbol());
    }
}

QString MarketWatchWidget::selectedSymbol() const
{
    if (const QTreeWidgetItem *current = m_list->currentItem())
        return current->text(ColSymbol);
    if (const QTreeWidgetItem *first = m_list->topLevelItem(0))
        return first->text(ColSymbol);
    return QString();
}

QString MarketWatchWidget::symbolAt(const QPoint &viewportPos) const
{
    if (const QTreeWidgetItem *item = m_list->itemAt(viewportPos))
        return item->text(ColSymbol);
    return selectedSymbol();
}

void MarketWatchWidget::setSymbols(const QList<SymbolRecord> &symbols)
{
    // Clearing the list deletes its items, and m_rows holds bare pointers to them, so both must be
    // emptied together before anything looks up a row.
    m_list->clear();
    m_rows.clear();
    m_specs.clear();

    // Going through the hash by name means a repeated name keeps its last record and gets a single
    // row.
    for (const SymbolRecord &record : symbols) {
        // A record without a name cannot receive prices or be traded; it gets no row.
        if (!record.name.isEmpty())
            m_specs.insert(record.name, record);
    }

    // A hash gives its values in no fixed order, so the rows are sorted before they are built.
    QList<SymbolRecord> sorted = m_specs.values();
    std::sort(sorted.begin(), sorted.end(), SymbolRecord::sortsBefore);

    // The item starts in this colour and the row records it for bid and ask, so the stored colours
    // match what is shown. The daily colour stays 0 until the first daily change is written.
    const QRgb text = themeTextColor().rgba();
    QList<QTreeWidgetItem *> items;
    items.reserve(sorted.size());
    m_rows.reserve(sorted.size());
    for (const SymbolRecord &record : std::as_const(sorted)) {
        auto *item = new SymbolItem(record.name, record.digits, text);
        item->setToolTip(ColSymbol, record.description);
        items.append(item);

        SymbolRow row;
        row.item = item;
        row.digits = record.digits;
        row.dailyOpen = record.dailyOpen;
        row.bidColor = text;
        row.askColor = text;
        m_rows.insert(record.name, row);
    }
    m_list->addTopLevelItems(items);
    // Needs m_rows filled, because the widths are measured from the rows.
    fitColumns();
}

void MarketWatchWidget::fitColumns()
{
    // The texts each column shows at their widest: a symbol's name with its tick arrow, a price
    // of the symbol's magnitude to its digits, a two-digit fall.
    const QFontMetrics metrics(m_list->font());
    const QFontMetrics header(m_list->header()->font());
    const QStringList titles{tr("Symbol"), tr("Bid"), tr("Ask"), tr("Daily")};
    // The cell and section padding of the style sheets, with room to spare.
    constexpr int padding = 16;
    constexpr int arrow = 20;
    int widths[SymbolItem::ColumnCount] = {};
    for (int column = 0; column < SymbolItem::ColumnCount; ++column)
        widths[column] = header.horizontalAdvance(titles.at(column)) + padding;
    widths[ColDaily] =
        std::max(widths[ColDaily], metrics.horizontalAdvance(QStringLiteral("-10.00%")) + padding);
    for (const SymbolRow &row : std::as_const(m_rows)) {
        const QString name = row.item->text(ColSymbol);
        widths[ColSymbol] =
            std::max(widths[ColSymbol], metrics.horizontalAdvance(name) + arrow + padding);
        // Before any price: the daily open's magnitude, else a price of five integer digits.
        const double magnitude = row.dailyOpen > 0 ? row.dailyOpen * 1.1 : 10000;
        // The extra tenth leaves room for a price that grows by a digit: a daily open of 95 is
        // measured as 104.5.
        const QString price = formatPrice(magnitude, row.digits);
        widths[ColBid] = std::max(widths[ColBid], metrics.horizontalAdvance(price) + padding);
    }
    // Ask prices have the same magnitude and digits as bid prices, so one measurement serves both
    // columns.
    widths[ColAsk] = widths[ColBid];
    // The loop stops before the daily column, which stretches over whatever is left. Its measured
    // width counts only towards m_fittingWidth.
    for (int column = 0; column < ColDaily; ++column)
        m_list->setColumnWidth(column, widths[column]);
    // The frame counts on both sides, and the scroll bar's width is included whether or not it is
    // showing, so its appearance does not squeeze the columns.
    m_fittingWidth = widths[ColSymbol] + widths[ColBid] + widths[ColAsk] + widths[ColDaily] +
                     2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width();
}

int MarketWatchWidget::fittingWidth() const
{
    return m_fittingWidth;
}

const QIcon &MarketWatchWidget::arrowIcon(Tick direction, QRgb color)
{
    // The direction sits above the 32 colour bits: an up arrow in 0xff00aa00 has the key
    // 0x1ff00aa00. A new theme colour therefore gets its own icon. The returned reference points
    // into the hash, so it must be used before another call inserts an icon.
    const quint64 key = (static_cast<quint64>(direction == Tick::Up ? 1 : 2) << 32) | color;
    auto it = m_arrowIcons.find(key);
    if (it == m_arrowIcons.end())
        it = m_arrowIcons.insert(key, direction == Tick::Up
                                          ? arrowUpIcon(QColor::fromRgba(color))
                                          : arrowDownIcon(QColor::fromRgba(color)));
    return *it;
}

void MarketWatchWidget::applySide(SymbolRow &row, int column, double price, double &last,
                                  QRgb &appliedColor, bool withArrow)
{
    // A last price of 0 means none has arrived yet, so the first price is written without a
    // direction. After a bid of 1.1000, one of 1.1002 turns the cell and arrow to up, a repeated
    // 1.1002 leaves both alone, and 1.1001 turns them to down.
    if (last > 0 && PaneText::pricesDiffer(price, last)) {
        const bool up = price > last;
        const QRgb color = up ? m_palette.up : m_palette.down;
        if (appliedColor != color) {
            row.item->setColor(column, color);
            appliedColor = color;
        }
        const Tick direction = up ? Tick::Up : Tick::Down;
        // The colour is compared as well as the direction, because after a theme change an arrow
        // pointing the same way still needs a new icon.
        if (withArrow && (row.arrow != direction || row.arrowColor != color)) {
            row.item->setArrow(arrowIcon(direction, color));
            row.arrow = direction;
            row.arrowColor = color;
        }
    }
    row.item->setPrice(column, price);
    last = price;
}

void MarketWatchWidget::updateQuotes(const PriceQuotes &quotes)
{
    if (m_rows.isEmpty())
        return;
    // Quotes for symbols without a row are skipped. Bid and ask are handled separately, so a side
    // that is zero or negative leaves its earlier price and colour in place.
    for (const PriceQuote &quote : quotes) {
        const auto found = m_rows.find(quote.symbol);
        if (found == m_rows.end())
            continue;
        SymbolRow &row = *found;
        const double bid = quote.bid;
        const double ask = quote.ask;
        if (bid > 0)
            applySide(row, ColBid, bid, row.lastBid, row.bidColor, true);
        if (ask > 0)
            applySide(row, ColAsk, ask, row.lastAsk, row.askColor, false);
        // Without a daily open there is nothing to divide by, and the cell stays as it is. With an
        // open of 1.1000, a bid of 1.1110 gives +1% and one of 1.0890 gives -1%; no change at all
        // takes the gain colour.
        if (row.dailyOpen > 0 && bid > 0) {
            const double percent = (bid - row.dailyOpen) / row.dailyOpen * 100;
            row.item->setDailyChange(percent);
            const QRgb color = percent >= 0 ? m_palette.gain : m_palette.down;
            if (row.dailyColor != color) {
                row.item->setColor(ColDaily, color);
                row.dailyColor = color;
            }
        }
    }
    // The rows changed behind the model's back; one repaint shows every change of the interval.
    m_refresher->schedule();
}

void MarketWatchWidget::setStalePrices(const QHash<QString, QString> &reasons)
{
    // The reasons are the whole current set, not additions: a stale row missing from them goes
    // back to normal. A repaint is asked for when some row turns stale or live; a new reason for a
    // row that is already stale changes just its tooltip.
    bool changed = false;
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        SymbolItem *item = it->item;
        const auto reason = reasons.constFind(it.key());
        if (reason == reasons.cend()) {
            if (item->isStale()) {
                item->setStale(QString());
                changed = true;
            }
            continue;
        }
        const QString description = m_specs.value(it.key()).description;
        // Read before setStale, which changes the answer.
        const bool wasStale = item->isStale();
        item->setStale(description.isEmpty() ? *reason : description + u'\n' + *reason);
        changed = changed || !wasStale;
    }
    if (changed)
        m_refresher->schedule();
}

void MarketWatchWidget::showDetails(const QString &symbol)
{
    // Cleared before the lookup, so an unknown or empty symbol leaves an empty page rather than
    // the figures of the previous one.
    m_details->clear();
    const auto found = m_specs.constFind(symbol);
    if (found == m_specs.constEnd())
        return;
    const SymbolRecord &record = *found;
    // Six significant digits without trailing zeros: 2.50 reads "2.5" and 100000 stays whole,
    // while 1000000 turns into "1e+06".
    const auto general = [](double value) { return QString::number(value, 'g', 6); };
    const QList<QPair<QString, QString>> rows{
        {tr("Symbol"), symbol},
        {tr("Description"), record.description},
        {tr("Digits"), QString::number(record.digits)},
        {tr("Contract size"), general(record.contractSize)},
        {tr("Commission (per lot)"), general(record.commission)},
        {tr("Swap long"), general(record.swapLong)},
        {tr("Swap short"), general(record.swapShort)},
        {tr("Minimum volume"), QStringLiteral("0.01")},
    };
    QList<QTreeWidgetItem *> items;
    for (const auto &[label, value] : rows)
        items.append(new QTreeWidgetItem(QStringList{label, value}));
    m_details->addTopLevelItems(items);
}
