#pragma once

#include "chart/chartwidget.h"
#include "market/drawingrecord.h"
#include "net/pricequotes.h"
#include "net/traderecord.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class ApiClient;
class DataWindow;
class ExpertProcess;
class QLabel;
class OneClickPanel;
class QMenu;
class DrawingMenu;
class HistoryPager;
class DrawingStore;
class NoticeBar;

// The content of one chart sub-window: one ChartWidget filling the window, the candle history
// of the symbol loaded over REST, live prices folded into the forming bar, the timeframe, the
// window title, and the chart's requests relayed to the main window.
class ChartWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChartWindow)

public:
    // api is the session's client and is not owned; it must outlive the window.
    ChartWindow(ApiClient *api, const QString &symbol, int digits, const QString &timeframe,
                const QString &accountId, QWidget *parent = nullptr);
    ~ChartWindow() override;

    QString symbol() const { return m_symbol; }
    QString timeframe() const { return m_timeframe; }
    QString accountId() const { return m_accountId; }
    QString description() const { return m_description; }
    int digits() const { return m_digits; }
    double bid() const { return m_bid; }
    double ask() const { return m_ask; }
    double balance() const { return m_balance; }
    double equity() const { return m_equity; }
    int openPositionCount() const { return m_openPositionCount; }
    // Generation number of the newest candle request; answers of older ones are dropped.
    int historyRequest() const { return m_historyRequest; }
    ChartWidget *chart() const { return m_chart; }
    OneClickPanel *oneClickPanel() const { return m_oneClickPanel; }
    // Passing notices under the one-click panel: why an order, a close or a moved level sent
    // from this chart did not go through.
    NoticeBar *notices() const { return m_notices; }
    void showRefusal(const QString &text);
    // Created by the first showDataWindow(); nullptr before.
    DataWindow *dataWindow() const { return m_dataWindow; }
    // The drawings of the symbol and the active account, kept on the server.
    DrawingStore *drawingStore() const { return m_drawings; }
    // Older candles, loaded when the view reaches the first bar.
    HistoryPager *historyPager() const { return m_pager; }
    // The small mark at the chart's left edge while older candles load.
    QLabel *historyBusyMark() const { return m_historyBusy; }

    // "EURUSD,H1".
    QString composeTitle() const;

    void setTimeframe(const QString &code);
    void loadHistory();
    // Asks the server for the drawings again (after each stored drawing, and on an account
    // change).
    void loadDrawings();
    void setTool(DrawingTool tool);
    void setChartType(ChartType type);
    void setAutoScroll(bool on);
    void setChartShift(bool on);
    void setCrosshairMode(bool on);
    void zoomIn();
    void zoomOut();
    // Switches the RSI pane; switching on always uses period 14.
    void toggleRsi();
    bool isAutoScroll() const;
    bool isChartShift() const;
    bool isCrosshairMode() const;
    ChartType chartType() const;
    void setAccountId(const QString &id);
    void setDescription(const QString &text);
    // The active account's balance and equity, kept for an attached expert.
    void setAccountValues(double balance, double equity);
    // Whether undoDrawing() / redoDrawing() have a drawing change to take back or make again.
    bool canUndo() const;
    bool canRedo() const;

    // The chart's own look and indicators, as the saved layout keeps them, and back. Applying
    // always replaces the moving averages; the other members change only when present.
    QJsonObject settingsJson() const;
    void applySettings(const QJsonObject &settings);

    // Asks for a period and adds a moving average in the next palette colour.
    void addMovingAverage(bool exponential);
    // The indicators' dialogs, modal, applied on OK (chartwindowindicators.cpp). An edited
    // moving average keeps its place in the list; accepting an indicator's dialog shows it.
    void editMovingAverage(int index);
    void removeMovingAverage(int index);
    void editRsi();
    void editBands();
    void editMacd();
    void editStochastic();
    void editAtr();
    // Shows or hides one of the indicators beside the averages and the RSI.
    enum class Study
    {
        Bands,
        Macd,
        Stochastic,
        Atr
    };
    void setStudyShown(Study study, bool shown);
    // The modal Chart Properties dialog: the seven colours, applied on OK.
    void showProperties();
    // Shows and raises the data window, creating it on first use.
    void showDataWindow();

    // The right-click menu, built for the chart as it is now; its entries act on this window
    // when chosen. The caller owns the menu.
    QMenu *createChartMenu(QWidget *parent = nullptr);
    // Opens the right-click menu at a global position.
    void showChartMenu(const QPoint &globalPos);
    // The right-click menu of the drawing at an index of the chart's drawings (selecting it),
    // or nullptr when there is none there. The caller owns the menu.
    DrawingMenu *createDrawingMenu(qsizetype index, QWidget *parent = nullptr);

    // How an expert's order or close ended; handed along with each request, and bound to the
    // expert that asked (an expert replaced meanwhile hears nothing).
    using ExpertOrderAnswer = std::function<void(bool accepted, const QString &tradeId)>;
    using ExpertCloseAnswer = std::function<void(const QString &tradeId, bool closed)>;

    // Attaches the expert script at path, replacing (and first stopping) any expert already on
    // this chart. The expert runs in a process of its own: it starts once the one it replaces
    // has run its OnDeinit, and expertAttached() says when it has loaded. On failure the chart
    // has no expert and one "Failed to load" line is logged.
    void attachExpert(const QString &path);
    // An expert has loaded here, also after it stopped.
    bool hasExpert() const { return m_expert && !m_expertPath.isEmpty(); }
    bool isExpertRunning() const;
    QString expertName() const;
    QString expertPath() const { return m_expertPath; }
    // The attached (or loading) expert's process, nullptr without one.
    ExpertProcess *expertProcess() const { return m_expert; }
    // Stops a running expert with one Experts line that says why (OnDeinit runs); the expert
    // stays attached, stopped.
    void stopExpert(const QString &reason);

public slots:
    // The quotes of a live price message; those of other symbols are ignored.
    void onPrices(const PriceQuotes &quotes);
    // The account's open positions and pending orders, as the session read them: rebuilds the
    // chart's trade levels.
    void setTradeRecords(const QList<TradeRecord> &open, const QList<TradeRecord> &pending);
    // A position's floating profit moved: its entry line shows it at its right end.
    void setTradeProfit(const QString &tradeId, double profit);
    // The active account's currency, written after the profits on the entry lines.
    void setAccountCurrency(const QString &currency);
    // The feed said hello again: drawings the server has not stored yet are sent again.
    void onHello();
    // Takes back the newest drawing change of this window (a placed drawing is deleted on the
    // server, a deleted one is stored again); redoDrawing() makes it again.
    void undoDrawing();
    void redoDrawing();
    // Deletes every drawing of the chart, as one change for undoDrawing().
    void deleteAllDrawings();
    // Detaches the expert: OnDeinit runs if it is running, and the chart no longer names it.
    void removeExpert();

signals:
    void titleChanged(const QString &title);
    void timeframeChanged(const QString &tf);
    void logMessage(const QString &source, const QString &message);
    // canUndo() or canRedo() may have changed.
    void undoStateChanged();
    void modifyLevelRequested(const QString &tradeId, const QString &kind, double newPrice);
    void quickTradeRequested(const QString &symbol, const QString &side, double lots);
    void specificationRequested(const QString &symbol);
    void crosshairMoved(const QString &ohlc);
    void autoScrollChanged(bool on);
    void expertOrderRequested(const QJsonObject &body, const ExpertOrderAnswer &answered);
    // The expert's own open positions on the symbol, to close (possibly none).
    void expertCloseAllRequested(const QString &symbol, const QList<TradeRecord> &positions,
                                 const ExpertCloseAnswer &answered);
    void expertLog(const QString &source, const QString &message);
    // An expert was attached, removed or stopped.
    void expertStateChanged();
    // Tab went past this window's last control (forward) or before its first: the owner moves
    // the focus on. A sub-window would otherwise keep Tab going round its own controls.
    void focusLeft(bool forward);
    // An expert has loaded and runs.
    void expertAttached();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    // The timeframe keys (timeframeKeys()), passed on by the chart.
    void keyPressEvent(QKeyEvent *event) override;
    // Tab past the last control (Shift+Tab before the first) leaves the window: focusLeft.
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wireExpert(ExpertProcess *expert);
    void onExpertLoaded(ExpertProcess *expert);
    void onExpertLoadFailed(ExpertProcess *expert, const QString &error);
    // Takes the expert off the chart: its process is stopped (OnDeinit runs) and goes once it
    // has ended. The expert that was attached, or nullptr.
    ExpertProcess *detachExpert();
    void placeExpertLabel();
    void placeNotices();
    void updateTitle();
    // Shows or hides the one-click panel and moves the legend out of its way.
    void setOneClickVisible(bool on);
    void onHistory(int generation, const QJsonDocument &document, const QString &error);
    // The chart's placed and deleted drawings go to the store; the store's list to the chart.
    void createDrawing(const ChartWidget::Drawing &drawing);
    void deleteDrawing(const ChartWidget::Drawing &drawing);
    void showDrawings(bool reloaded);
    // chartwindowdrawings.cpp: a drawing moved or restyled is stored in its new form, and stays
    // selected if it was.
    void onDrawingEdited(const ChartWidget::Drawing &drawing);
    void editDrawing(quint64 key, const DrawingRecord &record);
    // Older candles: asked for when the first bar is in view, put before the series.
    void loadOlderHistory();
    void onOlderHistory(const QList<Candle> &older);
    void placeHistoryBusy();

    QPointer<ApiClient> m_api;
    const QString m_symbol;
    QString m_timeframe;
    QString m_accountId;
    QString m_description;
    const int m_digits;
    ChartWidget *m_chart = nullptr;
    OneClickPanel *m_oneClickPanel = nullptr;
    NoticeBar *m_notices = nullptr;
    DataWindow *m_dataWindow = nullptr;
    DrawingStore *m_drawings = nullptr;
    HistoryPager *m_pager = nullptr;
    qint64 m_pagedFirst = -1; // the first bar of the series loaded here, older pages included
    QLabel *m_historyBusy = nullptr;
    quint64 m_selectAfterEdit = 0; // the edited drawing's new key, selected when shown
    quint64 m_editedKey = 0;       // the drawing edited last, kept selected by list answers
    int m_historyRequest = 0;
    double m_bid = 0;
    double m_ask = 0;
    double m_balance = 0;
    double m_equity = 0;
    int m_openPositionCount = 0;

    ExpertProcess *m_expert = nullptr;
    QString m_expertPath;
    QLabel *m_expertLabel = nullptr;
    QLabel *m_commentLabel = nullptr;
    // The open positions of the symbol, which the expert sees.
    QList<TradeRecord> m_openOnSymbol;
    QString m_accountCurrency;
    QHash<QString, double> m_profits; // the floating profit of each position of the symbol
};
