#pragma once

#include "net/pricequotes.h"
#include "net/symbolrecord.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QRgb>
#include <QString>
#include <QWidget>

class QPoint;
class QStackedWidget;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;
class SymbolItem;
class ViewRefresher;

// The list of tradable symbols with live bid, ask and daily change, and a details page with the
// contract figures of one symbol. It never talks to the server: the owner hands it the hello's
// symbol records and every prices message.
class MarketWatchWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarketWatchWidget)

public:
    explicit MarketWatchWidget(QWidget *parent = nullptr);
    ~MarketWatchWidget() override;

    // The current row's symbol, else the first row's, else empty.
    QString selectedSymbol() const;
    // The symbol of the row at a position of the symbol list's viewport, else selectedSymbol():
    // what the symbol list's context menu acts on.
    QString symbolAt(const QPoint &viewportPos) const;
    // The width the pane needs to show every column of its symbols whole (their names, prices
    // to their digits and a daily change such as "-10.00%") without a scroll bar.
    int fittingWidth() const;

    // The owner switches the symbol list to custom context menus and handles them itself.
    QTreeWidget *symbolList() const { return m_list; }
    QTreeWidget *detailsList() const { return m_details; }
    QTabBar *tabBar() const { return m_tabs; }
    QStackedWidget *pages() const { return m_stack; }

public slots:
    // The records as the hello sent them; a record without a name gets no row.
    void setSymbols(const QList<SymbolRecord> &symbols);
    // The feed's checked prices, and the hello's.
    void updateQuotes(const PriceQuotes &quotes);
    void showDetails(const QString &symbol);
    // Symbol -> why its price is not live ("No live prices — as of 14:02:11"), for every
    // symbol whose price is stale: those rows are dimmed with the reason in their tooltip, every
    // other row is shown as usual.
    void setStalePrices(const QHash<QString, QString> &reasons);

signals:
    void symbolActivated(const QString &symbol);

protected:
    void changeEvent(QEvent *event) override;

private:
    enum class Tick
    {
        None,
        Up,
        Down
    };

    struct SymbolRow
    {
        SymbolItem *item = nullptr;
        int digits = 5;
        double lastBid = 0;
        double lastAsk = 0;
        double dailyOpen = 0;
        // What was last written, so an unchanged state costs no item update.
        QRgb bidColor = 0;
        QRgb askColor = 0;
        QRgb dailyColor = 0;
        Tick arrow = Tick::None;
        QRgb arrowColor = 0;
    };

    // The theme's tick colours, read when a theme is applied rather than with every message.
    struct Palette
    {
        QRgb up = 0;
        QRgb down = 0;
        QRgb gain = 0;
    };
    void readPalette();
    // Sizes the columns to what the symbols' texts need in the list's font.
    void fitColumns();

    void onTabChanged(int index);
    void emitActivated(const QString &symbol, bool fromDoubleClick);
    const QIcon &arrowIcon(Tick direction, QRgb color);
    void applySide(SymbolRow &row, int column, double price, double &last, QRgb &appliedColor,
                   bool withArrow);

    QStackedWidget *m_stack = nullptr;
    QTreeWidget *m_list = nullptr;
    QTreeWidget *m_details = nullptr;
    QTabBar *m_tabs = nullptr;
    ViewRefresher *m_refresher = nullptr;
    QHash<QString, SymbolRow> m_rows;
    QHash<QString, SymbolRecord> m_specs;
    // Painted arrows by direction and colour; painting one per tick would dominate a tick.
    QHash<quint64, QIcon> m_arrowIcons;
    bool m_doubleClickEmitted = false;
    int m_fittingWidth = 0;
    Palette m_palette;
};
