#include "chart/chartwindow.h"

#include "chart/drawingstore.h"
#include "chart/oneclickpanel.h"
#include "chart/timeframes.h"
#include "chart/tradelevels.h"
#include "net/apiclient.h"
#include "net/apipaths.h"
#include "net/records.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QKeySequence>
#include <QSet>
#include <QShortcut>
#include <QVBoxLayout>

ChartWindow::ChartWindow(ApiClient *api, const QString &symbol, int digits,
                         const QString &timeframe, const QString &accountId, QWidget *parent)
    : QWidget(parent), m_api(api), m_symbol(symbol), m_timeframe(timeframe), m_accountId(accountId),
      m_digits(digits), m_chart(new ChartWidget(this)),
      m_drawings(new DrawingStore(api, symbol, accountId, this))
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
    connect(m_drawings, &DrawingStore::drawingsChanged, this, &ChartWindow::showDrawings);
    connect(m_drawings, &DrawingStore::logMessage, this, &ChartWindow::logMessage);
    connect(m_drawings, &DrawingStore::undoStateChanged, this, &ChartWindow::undoStateChanged);

    // Undo and redo of drawing changes while this chart (or a child of it) has the focus.
    auto *undo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), this);
    undo->setContext(Qt::WidgetWithChildrenShortcut);
    connect(undo, &QShortcut::activated, this, &ChartWindow::undoDrawing);
    auto *redo = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), this);
    redo->setContext(Qt::WidgetWithChildrenShortcut);
    connect(redo, &QShortcut::activated, this, &ChartWindow::redoDrawing);

    m_oneClickPanel = new OneClickPanel(m_chart);
    m_oneClickPanel->move(6, 20);
    connect(m_oneClickPanel, &OneClickPanel::orderRequested, this,
            [this](const QString &side, double lots) {
                emit quickTradeRequested(m_symbol, side, lots);
            });

    setWindowTitle(composeTitle());
    loadHistory();
    loadDrawings();
}

ChartWindow::~ChartWindow() = default;

QString ChartWindow::composeTitle() const
{
    return QStringLiteral("%1,%2").arg(m_symbol, labelForTimeframe(m_timeframe));
}

void ChartWindow::setTimeframe(const QString &code)
{
    if (code == m_timeframe)
        return;
    m_timeframe = code;
    m_chart->setBarMs(msForTimeframe(code));
    m_chart->setHeader(m_symbol, labelForTimeframe(code), m_description);
    m_chart->clearCandles();
    setWindowTitle(composeTitle());
    emit titleChanged(windowTitle());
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
    m_chart->setCandles(parseCandles(array));
    emit logMessage(source, tr("%1,%2: %3 candles loaded")
                                .arg(m_symbol, labelForTimeframe(m_timeframe))
                                .arg(array.size()));
}

void ChartWindow::loadDrawings()
{
    m_drawings->load();
}

void ChartWindow::createDrawing(const ChartWidget::Drawing &drawing)
{
    m_drawings->add(
        DrawingRecord{QString(), drawing.toolType, drawing.points, drawing.color.name()});
}

void ChartWindow::deleteDrawing(const ChartWidget::Drawing &drawing)
{
    m_drawings->remove(drawing.key);
}

void ChartWindow::showDrawings(bool reloaded)
{
    // A list answer deselects everything; other changes keep the user's selection.
    QSet<quint64> selected;
    if (!reloaded) {
        for (const ChartWidget::Drawing &drawing : m_chart->drawings()) {
            if (drawing.selected)
                selected.insert(drawing.key);
        }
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
        drawing.selected = selected.contains(entry.key);
        drawing.key = entry.key;
        drawing.unsaved = entry.unsaved;
        drawings.append(drawing);
    }
    m_chart->setDrawings(drawings);
}

void ChartWindow::setTool(const QString &tool)
{
    m_chart->setTool(tool);
}

void ChartWindow::setChartType(int type)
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
    m_chart->setRsi(!m_chart->rsiEnabled(), 14);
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

int ChartWindow::chartType() const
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
}

void ChartWindow::onPrices(const QJsonObject &data)
{
    const auto entry = data.constFind(m_symbol);
    if (entry == data.constEnd())
        return;
    const QJsonObject price = entry->toObject();
    m_bid = jsonNumber(price.value(QLatin1String("bid")));
    m_ask = jsonNumber(price.value(QLatin1String("ask")));
    m_chart->applyTick(m_bid, m_ask, QDateTime::currentMSecsSinceEpoch());
    m_oneClickPanel->setPrices(m_bid, m_ask, m_digits);
}

void ChartWindow::setTrades(const QJsonArray &open, const QJsonArray &pending)
{
    m_openPositionCount = 0;
    for (const QJsonValue &trade : open) {
        if (trade.toObject().value(QLatin1String("symbol")).toString() == m_symbol)
            ++m_openPositionCount;
    }
    m_chart->setLevels(tradeLevels(m_symbol, open, pending));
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
