#pragma once

#include "net/pricequotes.h"
#include "net/traderecord.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>
#include <QTabWidget>

#include <optional>

class LogModel;
class NoticeBar;
class QLabel;
class LogView;
class QTreeWidget;
class QTreeWidgetItem;
class TradeItem;
class ViewRefresher;

// The Toolbox: open positions and pending orders with live price and profit and the account
// summary (Trade), closed trades (History), and the Experts and Journal logs. It computes
// nothing; the owner hands it every list and figure and reacts to its trade signals.
class TerminalPane final : public QTabWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminalPane)

public:
    explicit TerminalPane(QWidget *parent = nullptr);
    ~TerminalPane() override;

    QTreeWidget *tradeList() const { return m_tradeList; }
    QTreeWidget *historyList() const { return m_historyList; }
    LogView *journalView() const { return m_journalView; }
    LogView *expertsView() const { return m_expertsView; }
    const LogModel *journalLog() const { return m_journal; }
    const LogModel *expertsLog() const { return m_experts; }
    QLabel *summaryLabel() const { return m_summary; }
    // Passing notices over the summary line: why a close or a cancel sent from the Trade list
    // did not go through.
    NoticeBar *notices() const { return m_notices; }

    // A figure after the summary's own, in its colour (empty: the line's own).
    struct SummaryNote
    {
        QString text;
        QString colorName;
        bool operator==(const SummaryNote &) const = default;
    };

public slots:
    void journal(const QString &source, const QString &message);
    void expert(const QString &source, const QString &message);
    void setOpenRows(const QList<TradeRecord> &open, const QList<TradeRecord> &pending,
                     const QHash<QString, int> &digits);
    void setHistoryRows(const QList<TradeRecord> &rows, const QHash<QString, int> &digits);
    void updateTradePnl(const QString &tradeId, double pnl);
    // The feed's checked prices.
    void updateQuotes(const PriceQuotes &quotes);
    void setAccountSummary(double balance, double equity, double margin, double freeMargin,
                           double profit);
    void clearAccountSummary();
    // The figures after the summary's own (the rule headroom, the open risk), each in its
    // colour; none removes them. Kept across setAccountSummary, dropped by clearAccountSummary.
    void setSummaryNotes(const QList<TerminalPane::SummaryNote> &notes);
    // While the feed is down the equity, the profits and the current prices are the last
    // known ones: the summary says "as of" this time after the equity and the profit, and the
    // Trade list dims those cells with the time in their tooltip. Empty: live again.
    void setFiguresAsOf(const QString &time);
    // A refusal of a command sent from the Trade list, for a few seconds.
    void showRefusal(const QString &text);

signals:
    // Only for a row of a trade (its record present).
    void tradeContextMenu(const QPoint &globalPos, const TradeRecord &trade);
    // For any row of the Trade list; a blank row's record is not present.
    void tradeDoubleClicked(const TradeRecord &trade);
    // Delete on a row of a trade: close the position or cancel the order, as its menu would.
    void tradeCloseRequested(const TradeRecord &trade);

private:
    // A Trade row as the price fan-out needs it, without reading the stored record per tick.
    struct PriceRow
    {
        TradeItem *item = nullptr;
        bool buy = false;
    };

    TradeItem *buildTradeRow(const TradeRecord &trade, int digits) const;
    void showSummary();
    QTreeWidgetItem *buildHistoryRow(const TradeRecord &trade, int digits) const;
    static TradeRecord tradeOf(const QTreeWidgetItem *item);
    void onTradeContextMenu(const QPoint &viewportPos);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QTreeWidget *m_tradeList = nullptr;
    QTreeWidget *m_historyList = nullptr;
    LogView *m_journalView = nullptr;
    LogView *m_expertsView = nullptr;
    LogModel *m_journal = nullptr;
    LogModel *m_experts = nullptr;
    QLabel *m_summary = nullptr;
    NoticeBar *m_notices = nullptr;
    struct Figures
    {
        double balance = 0;
        double equity = 0;
        double margin = 0;
        double freeMargin = 0;
        double profit = 0;
    };
    std::optional<Figures> m_figures;
    QList<SummaryNote> m_notes;
    QString m_asOf;
    ViewRefresher *m_tradeRefresher = nullptr;
    QHash<QString, TradeItem *> m_rows;
    QHash<QString, int> m_digits;
    QHash<QString, QList<PriceRow>> m_rowsBySymbol;
};
