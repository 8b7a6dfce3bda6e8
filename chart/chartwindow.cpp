#include "chart/chartwindow.h"

#include "chart/oneclickpanel.h"
#include "chart/tradelevels.h"
#include "experts/expertprocess.h"
#include "look/focusframe.h"
#include "look/noticebar.h"
#include "look/palette.h"
#include "market/drawingstore.h"
#include "market/historypager.h"
#include "market/timeframes.h"
#include "net/apiclient.h"
#include "net/apipaths.h"
#include "net/records.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QSet>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

ChartWindow::ChartWindow(ApiClient *api, const QString &symbol, int digits,
                         const QString &timeframe, const QString &accountId, QWidget *parent)
    : QWidget(parent), m_api(api), m_symbol(symbol), m_timeframe(timeframe), m_accountId(accountId),
      m_digits(digits), m_chart(new ChartWidget(this)),
      m_drawings(new DrawingStore(api, symbol, accountId, this)),
      m_pager(new HistoryPager(api, symbol, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_chart);

    m_chart->setDigits(digits);
    m_chart->setBarMs(msForTimeframe(timeframe));
    m_chart->setHeader(symbol, labelForTimeframe(timeframe), m_description);

    connect(m_chart, &ChartWidget::levelDragged, this, &ChartWindow::modifyLevelRequested);
    connect(m_chart, &ChartWidget::crosshairMoved, this, &ChartWindow::crosshairMoved);
    connect(m_chart, &ChartWidget::autoScrollChanged, this, &ChartWindow::autoScrollChanged);
    connect(m_chart, &ChartWidget::drawingCreated, this, &ChartWindow::createDrawing);
    connect(m_chart, &ChartWidget::drawingRemoved, this, &ChartWindow::deleteDrawing);
    connect(m_chart, &ChartWidget::drawingEdited, this, &ChartWindow::onDrawingEdited);
    connect(m_chart, &ChartWidget::averageEditRequested, this, &ChartWindow::editMovingAverage);
    connect(m_chart, &ChartWidget::bandsEditRequested, this, &ChartWindow::editBands);
    connect(m_drawings, &DrawingStore::drawingsChanged, this, &ChartWindow::showDrawings);
    connect(m_drawings, &DrawingStore::logMessage, this, &ChartWindow::logMessage);
    connect(m_drawings, &DrawingStore::undoStateChanged, this, &ChartWindow::undoStateChanged);
    connect(m_chart, &ChartWidget::firstBarReached, this, &ChartWindow::loadOlderHistory);
    connect(m_pager, &HistoryPager::olderLoaded, this, &ChartWindow::onOlderHistory);
    connect(m_pager, &HistoryPager::logMessage, this, &ChartWindow::logMessage);

    // Undo and redo of drawing changes while this chart (or a child of it) has the focus.
    auto *undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    undo->setContext(Qt::WidgetWithChildrenShortcut);
    connect(undo, &QShortcut::activated, this, &ChartWindow::undoDrawing);
    for (const QKeySequence &key :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}) {
        auto *redo = new QShortcut(key, this);
        redo->setContext(Qt::WidgetWithChildrenShortcut);
        connect(redo, &QShortcut::activated, this, &ChartWindow::redoDrawing);
    }

    m_oneClickPanel = new OneClickPanel(m_chart);
    m_oneClickPanel->move(6, 20);
    setOneClickVisible(true);
    connect(m_oneClickPanel, &OneClickPanel::orderRequested, this,
            [this](const QString &side, double lots) {
                emit quickTradeRequested(m_symbol, side, lots);
            });

    m_expertLabel = new QLabel(m_chart);
    m_expertLabel->setStyleSheet(u"QLabel{background:" + Palette::expertLabelBackground.name() +
                                 u";color:" + Palette::expertLabelText.name() +
                                 u";border:1px solid " + Palette::expertLabelBorder.name() +
                                 u";border-radius:2px;padding:2px 6px;font-weight:bold;}");
    m_expertLabel->setAccessibleName(tr("Expert Advisor"));
    m_expertLabel->hide();
    m_commentLabel = new QLabel(m_chart);
    // An expert's text, never markup: no images, links or tables of a script's making.
    m_commentLabel->setTextFormat(Qt::PlainText);
    m_commentLabel->setStyleSheet(u"QLabel{color:" + Palette::expertComment.name() +
                                  u";background:transparent;}");
    m_commentLabel->setAccessibleName(tr("Expert comment"));
    m_commentLabel->move(8, 60);
    m_commentLabel->hide();
    m_historyBusy = new QLabel(tr("\u2026"), m_chart);
    m_historyBusy->setAccessibleName(tr("Loading older candles"));
    m_historyBusy->setToolTip(tr("Loading older candles"));
    m_historyBusy->setStyleSheet(u"QLabel{background:" + Palette::chartBusyBackground.name() +
                                 u";color:" + Palette::chartBusyText.name() +
                                 u";border-radius:2px;padding:0px 3px;}");
    m_historyBusy->hide();
    connect(m_pager, &HistoryPager::loadingChanged, m_historyBusy, [this](bool on) {
        placeHistoryBusy();
        m_historyBusy->setVisible(on);
    });
    m_notices = new NoticeBar(m_chart);
    connect(m_notices, &NoticeBar::noticesChanged, this, &ChartWindow::placeNotices);
    m_chart->installEventFilter(this);
    new FocusFrame(m_chart);

    setWindowTitle(composeTitle());
    loadHistory();
    loadDrawings();
}

ChartWindow::~ChartWindow() = default;

bool ChartWindow::focusNextPrevChild(bool next)
{
    QList<QWidget *> stops;
    for (QWidget *widget = nextInFocusChain(); widget != this && isAncestorOf(widget);
         widget = widget->nextInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(this) &&
            widget->isEnabled() && widget->focusProxy() == nullptr)
            stops << widget;
    }
    const QWidget *focus = QApplication::focusWidget();
    while (focus && focus->focusProxy())
        focus = focus->focusProxy();
    if (!stops.isEmpty() && focus == (next ? stops.last() : stops.first())) {
        emit focusLeft(next);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void ChartWindow::keyPressEvent(QKeyEvent *event)
{
    const QKeyCombination pressed(event->modifiers() & ~Qt::KeypadModifier,
                                  static_cast<Qt::Key>(event->key()));
    const QString key = QKeySequence(pressed).toString(QKeySequence::PortableText);
    const qsizetype index = timeframeKeys().indexOf(key);
    if (index >= 0 && !key.isEmpty()) {
        setTimeframe(timeframeCodes().at(index));
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChartWindow::setOneClickVisible(bool on)
{
    m_oneClickPanel->setVisible(on);
    // The moving-average legend sits where the panel is; while the panel is shown the legend
    // starts right of it, so neither hides the other.
    m_chart->setLegendLeft(on ? m_oneClickPanel->x() + m_oneClickPanel->width() + 6 : 0);
    // The crosshair passes under the panel: left out there, a move of the pointer does not
    // repaint the panel and its buttons beneath every strip it crosses.
    m_chart->setCrosshairGap(on ? m_oneClickPanel->geometry() : QRect());
}

QString ChartWindow::composeTitle() const
{
    QString title = QStringLiteral("%1,%2").arg(m_symbol, labelForTimeframe(m_timeframe));
    if (!hasExpert())
        return title;
    return title + QStringLiteral("  \u2022  ") + m_expert->name();
}

void ChartWindow::updateTitle()
{
    setWindowTitle(composeTitle());
    emit titleChanged(windowTitle());
}

void ChartWindow::setTimeframe(const QString &code)
{
    if (code == m_timeframe)
        return;
    m_timeframe = code;
    m_chart->setBarMs(msForTimeframe(code));
    m_chart->setHeader(m_symbol, labelForTimeframe(code), m_description);
    m_pager->reset(QString()); // no paging until the new series is there
    m_chart->clearCandles();
    if (m_expert)
        m_expert->seriesReplaced();
    updateTitle();
    emit timeframeChanged(code);
    loadHistory();
}

void ChartWindow::loadHistory()
{
    const int generation = ++m_historyRequest;
    if (!m_api)
        return;
    m_api->get(ApiPaths::candles(m_symbol, m_timeframe), this,
               [this, generation](const QJsonDocument &document, const QString &error) {
                   onHistory(generation, document, error);
               });
}

void ChartWindow::onHistory(int generation, const QJsonDocument &document, const QString &error)
{
    if (generation != m_historyRequest)
        return;
    const QString source = tr("Chart");
    if (!error.isEmpty()) {
        // An expired session is reported once, by the session's own line.
        if (!m_api || !m_api->answeringUnauthorized())
            emit logMessage(source, tr("%1: failed to load candles: %2").arg(m_symbol, error));
        return;
    }
    if (!document.isArray()) {
        emit logMessage(source, tr("%1: failed to load candles: %2")
                                    .arg(m_symbol, tr("the answer is not a list of candles")));
        return;
    }
    const QJsonArray array = document.array();
    const QList<Candle> candles = parseCandles(array);
    m_pager->reset(m_timeframe);
    m_pagedFirst = candles.isEmpty() ? -1 : candles.first().time;
    m_chart->setCandles(candles);
    if (m_expert)
        m_expert->seriesReplaced();
    emit logMessage(source, tr("%1,%2: %3 candles loaded")
                                .arg(m_symbol, labelForTimeframe(m_timeframe))
                                .arg(array.size()));
}

void ChartWindow::loadOlderHistory()
{
    // Only the series loaded here grows: one set on the chart otherwise is left as it is.
    if (!m_chart->candles().isEmpty() && m_chart->candles().first().time == m_pagedFirst)
        m_pager->requestOlder(m_pagedFirst);
}

void ChartWindow::onOlderHistory(const QList<Candle> &older)
{
    // Older than the first bar by the pager's rule, so the series stays in order.
    if (m_chart->candles().isEmpty() || m_chart->candles().first().time != m_pagedFirst ||
        older.last().time >= m_pagedFirst)
        return;
    m_pagedFirst = older.first().time;
    m_chart->prependCandles(older);
    if (m_expert)
        m_expert->seriesReplaced();
    emit logMessage(tr("Chart"), tr("%1,%2: %3 older candles loaded")
                                     .arg(m_symbol, labelForTimeframe(m_timeframe))
                                     .arg(older.size()));
    // A wide view may show the new first bar too.
    if (m_chart->firstBarShown())
        loadOlderHistory();
}

void ChartWindow::placeHistoryBusy()
{
    m_historyBusy->adjustSize();
    const QRect plot = m_chart->viewport().plotRect();
    m_historyBusy->move(plot.left() + 4, plot.center().y() - m_historyBusy->height() / 2);
}

void ChartWindow::loadDrawings()
{
    m_drawings->load();
}

void ChartWindow::createDrawing(const ChartWidget::Drawing &drawing)
{
    DrawingRecord record{QString(), drawing.toolType, drawing.points, drawing.color.name()};
    record.width = drawing.width;
    record.lineStyle = drawing.lineStyle;
    m_drawings->add(record);
}

void ChartWindow::deleteDrawing(const ChartWidget::Drawing &drawing)
{
    m_drawings->remove(drawing.key);
}

void ChartWindow::showDrawings(bool reloaded)
{
    // A list answer deselects everything but a drawing just edited, so that it can be dragged
    // on; other changes keep the user's selection.
    QSet<quint64> selected;
    for (const ChartWidget::Drawing &drawing : m_chart->drawings()) {
        if (drawing.selected && (!reloaded || drawing.key == m_editedKey))
            selected.insert(drawing.key);
    }
    const QList<DrawingStore::Entry> entries = m_drawings->drawings();
    QList<ChartWidget::Drawing> drawings;
    drawings.reserve(entries.size());
    for (const DrawingStore::Entry &entry : entries) {
        ChartWidget::Drawing drawing;
        drawing.id = entry.record.id;
        drawing.toolType = entry.record.toolType;
        drawing.points = entry.record.points;
        drawing.color = QColor::fromString(entry.record.color);
        if (!drawing.color.isValid())
            drawing.color = QColor::fromString(defaultDrawingColor());
        drawing.width = entry.record.width;
        drawing.lineStyle = entry.record.lineStyle;
        drawing.fibonacciLevels = entry.record.fibonacciLevels;
        drawing.selected = selected.contains(entry.key) || entry.key == m_selectAfterEdit;
        drawing.key = entry.key;
        drawing.unsaved = entry.unsaved;
        drawings.append(drawing);
    }
    m_chart->setDrawings(drawings);
}

void ChartWindow::setTool(DrawingTool tool)
{
    m_chart->setTool(tool);
}

void ChartWindow::setChartType(ChartType type)
{
    m_chart->setChartType(type);
}

void ChartWindow::setAutoScroll(bool on)
{
    m_chart->setAutoScroll(on);
}

void ChartWindow::setChartShift(bool on)
{
    m_chart->setChartShift(on);
}

void ChartWindow::setCrosshairMode(bool on)
{
    m_chart->setCrosshairMode(on);
}

void ChartWindow::zoomIn()
{
    m_chart->zoomIn();
}

void ChartWindow::zoomOut()
{
    m_chart->zoomOut();
}

void ChartWindow::toggleRsi()
{
    // On with the chart's own period: 14 unless the RSI dialog set another.
    m_chart->setRsi(!m_chart->rsiEnabled(), m_chart->rsiPeriod());
}

bool ChartWindow::isAutoScroll() const
{
    return m_chart->autoScroll();
}

bool ChartWindow::isChartShift() const
{
    return m_chart->chartShift();
}

bool ChartWindow::isCrosshairMode() const
{
    return m_chart->crosshairMode();
}

ChartType ChartWindow::chartType() const
{
    return m_chart->chartType();
}

void ChartWindow::setAccountId(const QString &id)
{
    if (id == m_accountId)
        return;
    m_accountId = id;
    m_drawings->setAccountId(id);
}

void ChartWindow::setDescription(const QString &text)
{
    m_description = text;
    m_chart->setHeader(m_symbol, labelForTimeframe(m_timeframe), text);
}

void ChartWindow::setAccountValues(double balance, double equity)
{
    m_balance = balance;
    m_equity = equity;
    if (m_expert)
        m_expert->setAccountValues(balance, equity);
}

void ChartWindow::onPrices(const PriceQuotes &quotes)
{
    const PriceQuote *quote = findQuote(quotes, m_symbol);
    if (!quote || !(quote->bid > 0 || quote->ask > 0))
        return;
    // A quote may name only the side that moved: the bar, the buttons and an expert go on with
    // the last price of the other.
    foldQuote(*quote, &m_bid, &m_ask);
    const qsizetype before = m_chart->candles().size();
    m_chart->applyTick(m_bid, m_ask, QDateTime::currentMSecsSinceEpoch());
    if (m_bid > 0 && m_ask > 0)
        m_oneClickPanel->setPrices(m_bid, m_ask, m_digits);
    // A price changes the forming bar or starts a new one after it.
    if (m_expert)
        m_expert->priceArrived(m_bid, m_ask, before - 1);
}

void ChartWindow::setTradeRecords(const QList<TradeRecord> &open, const QList<TradeRecord> &pending)
{
    QList<TradeLevel> levels = tradeLevels(m_symbol, open, pending);
    // Every open trade of the symbol has exactly one entry line, in the order of the list.
    QStringList ids;
    for (const TradeLevel &level : levels) {
        if (level.kind == TradeLevelKind::Entry)
            ids.append(level.tradeId);
    }
    m_openPositionCount = static_cast<int>(ids.size());
    const QSet<QString> shown(ids.cbegin(), ids.cend());
    m_openOnSymbol.clear();
    for (const TradeRecord &trade : open) {
        if (shown.contains(trade.id))
            m_openOnSymbol.append(trade);
    }
    if (m_expert)
        m_expert->setOpenPositions(m_openOnSymbol);
    // Each position's entry shows its profit as the list has it, until the feed moves it. The
    // entries come in the order of the positions.
    m_profits.clear();
    m_profits.reserve(m_openOnSymbol.size());
    qsizetype next = 0;
    for (TradeLevel &level : levels) {
        if (level.kind != TradeLevelKind::Entry)
            continue;
        const auto at = next < m_openOnSymbol.size() && m_openOnSymbol.at(next).id == level.tradeId
                            ? m_openOnSymbol.cbegin() + next
                            : std::find_if(m_openOnSymbol.cbegin(), m_openOnSymbol.cend(),
                                           [&level](const TradeRecord &trade) {
                                               return trade.id == level.tradeId;
                                           });
        ++next;
        if (at == m_openOnSymbol.cend())
            continue;
        m_profits.insert(level.tradeId, at->pnl);
        level.note = profitNote(at->pnl, m_accountCurrency);
        level.noteColor = Palette::profitColor(at->pnl);
    }
    m_chart->setLevels(levels);
}

void ChartWindow::setTradeProfit(const QString &tradeId, double profit)
{
    if (!m_profits.contains(tradeId))
        return; // not a position of this symbol
    m_profits.insert(tradeId, profit);
    m_chart->setLevelNote(tradeId, profitNote(profit, m_accountCurrency),
                          Palette::profitColor(profit));
}

void ChartWindow::setAccountCurrency(const QString &currency)
{
    if (currency == m_accountCurrency)
        return;
    m_accountCurrency = currency;
    for (auto it = m_profits.cbegin(); it != m_profits.cend(); ++it)
        m_chart->setLevelNote(it.key(), profitNote(it.value(), currency),
                              Palette::profitColor(it.value()));
}

bool ChartWindow::canUndo() const
{
    return m_drawings->canUndo();
}

bool ChartWindow::canRedo() const
{
    return m_drawings->canRedo();
}

void ChartWindow::onHello()
{
    m_drawings->retry();
}

void ChartWindow::undoDrawing()
{
    m_drawings->undo();
}

void ChartWindow::redoDrawing()
{
    m_drawings->redo();
}

void ChartWindow::deleteAllDrawings()
{
    m_drawings->removeAll();
}

bool ChartWindow::isExpertRunning() const
{
    return hasExpert() && m_expert->isRunning();
}

QString ChartWindow::expertName() const
{
    return hasExpert() ? m_expert->name() : QString();
}

ExpertProcess *ChartWindow::detachExpert()
{
    ExpertProcess *expert = std::exchange(m_expert, nullptr);
    const bool shown = !m_expertPath.isEmpty();
    m_expertPath.clear();
    m_expertLabel->hide();
    m_commentLabel->hide();
    if (shown)
        updateTitle();
    if (!expert)
        return nullptr;
    // Gone once its process has ended; its last lines (OnDeinit's) still arrive under its name.
    if (expert->isFinished()) {
        expert->deleteLater();
        return expert;
    }
    connect(expert, &ExpertProcess::finished, expert, &QObject::deleteLater);
    expert->stop();
    return expert;
}

void ChartWindow::attachExpert(const QString &path)
{
    ExpertProcess *previous = detachExpert();
    auto *expert = new ExpertProcess(path, ExpertProcess::Limits::fromSettings(), this);
    m_expert = expert;
    expert->setSymbol(m_symbol, m_digits);
    expert->setSeries(&m_chart->candles());
    expert->setAccountValues(m_balance, m_equity);
    expert->setOpenPositions(m_openOnSymbol);
    wireExpert(expert);
    // The old expert's OnDeinit runs before the new one's OnInit.
    if (previous && !previous->isFinished())
        connect(previous, &ExpertProcess::finished, expert, &ExpertProcess::start,
                Qt::QueuedConnection);
    else
        expert->start();
}

void ChartWindow::wireExpert(ExpertProcess *expert)
{
    const QPointer<ExpertProcess> guard(expert);
    connect(expert, &ExpertProcess::log, this,
            [this, expert](const QString &message) { emit expertLog(expert->name(), message); });
    connect(expert, &ExpertProcess::loaded, this, [this, expert] { onExpertLoaded(expert); });
    connect(expert, &ExpertProcess::loadFailed, this,
            [this, expert](const QString &error) { onExpertLoadFailed(expert, error); });
    connect(expert, &ExpertProcess::commentChanged, this, [this, expert](const QString &text) {
        if (expert != m_expert)
            return;
        m_commentLabel->setText(text);
        m_commentLabel->adjustSize();
        m_commentLabel->setVisible(!text.isEmpty());
    });
    connect(expert, &ExpertProcess::orderRequested, this, [this, guard](const QJsonObject &body) {
        emit expertOrderRequested(body, [guard](bool accepted, const QString &tradeId) {
            if (guard)
                guard->orderAnswered(accepted, tradeId);
        });
    });
    connect(expert, &ExpertProcess::closeRequested, this,
            [this, guard](const QList<TradeRecord> &positions) {
                emit expertCloseAllRequested(m_symbol, positions,
                                             [guard](const QString &tradeId, bool closed) {
                                                 if (guard)
                                                     guard->closeAnswered(tradeId, closed);
                                             });
            });
    connect(expert, &ExpertProcess::stopped, this, [this, expert] {
        if (expert == m_expert)
            emit expertStateChanged();
    });
}

void ChartWindow::onExpertLoaded(ExpertProcess *expert)
{
    if (expert != m_expert)
        return;
    m_expertPath = expert->path();
    m_expertLabel->setText(expert->name());
    m_expertLabel->show();
    placeExpertLabel();
    updateTitle();
    emit expertStateChanged();
    emit expertAttached();
}

void ChartWindow::onExpertLoadFailed(ExpertProcess *expert, const QString &error)
{
    emit expertLog(QFileInfo(expert->path()).completeBaseName(),
                   tr("Failed to load: %1").arg(error));
    expert->deleteLater();
    if (expert != m_expert)
        return;
    m_expert = nullptr;
    emit expertStateChanged();
}

void ChartWindow::removeExpert()
{
    if (!m_expert)
        return;
    const QString name = m_expert->name();
    ExpertProcess *expert = detachExpert();
    // After OnDeinit's lines.
    if (expert->isFinished())
        emit expertLog(name, tr("%1 removed").arg(name));
    else
        connect(expert, &ExpertProcess::finished, this,
                [this, name] { emit expertLog(name, tr("%1 removed").arg(name)); });
    emit expertStateChanged();
}

void ChartWindow::stopExpert(const QString &reason)
{
    if (m_expert && m_expert->isRunning())
        m_expert->stop(reason);
}

void ChartWindow::showRefusal(const QString &text)
{
    m_notices->showNotice(QStringLiteral("refusal"), text, NoticeBar::Tone::Critical,
                          NoticeBar::passingMs);
}

void ChartWindow::placeNotices()
{
    // Under the one-click panel, where a click that did nothing is looked at; the expert's
    // comment moves below them meanwhile.
    const int top = m_oneClickPanel->geometry().bottom() + 5;
    const int width = std::max(120, std::min(420, m_chart->width() - 12 - 70));
    m_notices->setFixedWidth(width);
    m_notices->adjustSize();
    m_notices->move(6, top);
    m_notices->raise();
    m_commentLabel->move(8, m_notices->isVisible() ? m_notices->geometry().bottom() + 5 : 60);
}

void ChartWindow::placeExpertLabel()
{
    if (!m_expertLabel->isVisible())
        return;
    m_expertLabel->adjustSize();
    m_expertLabel->move(m_chart->width() - m_expertLabel->width() - 60, 6);
}

bool ChartWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_chart && event->type() == QEvent::Resize) {
        placeExpertLabel();
        placeHistoryBusy();
        if (m_notices->isVisible())
            placeNotices();
    }
    return QWidget::eventFilter(watched, event);
}
