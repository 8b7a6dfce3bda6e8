// ChartWindow's right-click menu: one-click panel, timeframes, indicators, drawing tools and
// objects, chart type, scrolling, zoom, refresh, data window, properties and specification.

#include "chart/chartwindow.h"

#include "chart/drawingmenu.h"
#include "chart/oneclickpanel.h"
#include "market/timeframes.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>

#include <algorithm>
#include <functional>
#include <tuple>

namespace {

// Adds an entry that runs f on the window when chosen; the window is the context, so the
// entry of a menu outliving its window does nothing.
QAction *addEntry(QMenu *menu, const QString &text, ChartWindow *window,
                  std::function<void(bool checked)> f)
{
    QAction *action = menu->addAction(text);
    QObject::connect(action, &QAction::triggered, window, std::move(f));
    return action;
}

QAction *addCheck(QMenu *menu, const QString &text, bool checked, ChartWindow *window,
                  std::function<void(bool checked)> f)
{
    QAction *action = addEntry(menu, text, window, std::move(f));
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
}

} // namespace

QMenu *ChartWindow::createChartMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    ChartWidget *chart = m_chart;

    addCheck(menu, tr("One Click Trading"), m_oneClickPanel->isVisibleTo(m_chart), this,
             [this](bool on) { setOneClickVisible(on); });

    QMenu *timeframes = menu->addMenu(tr("Timeframes"));
    auto *timeframeGroup = new QActionGroup(timeframes);
    for (const QString &code : timeframeCodes()) {
        QAction *entry = addCheck(timeframes, labelForTimeframe(code), code == m_timeframe, this,
                                  [this, code](bool) { setTimeframe(code); });
        timeframeGroup->addAction(entry);
    }

    QMenu *indicators = menu->addMenu(tr("Indicators"));
    addEntry(indicators, tr("Moving Average (SMA)..."), this,
             [this](bool) { addMovingAverage(false); });
    addEntry(indicators, tr("Moving Average (EMA)..."), this,
             [this](bool) { addMovingAverage(true); });
    // The RSI switches on with its own period, 14 unless its dialog set another.
    addCheck(indicators, tr("RSI (%1)").arg(chart->rsiPeriod()), chart->rsiEnabled(), this,
             [chart](bool on) { chart->setRsi(on, chart->rsiPeriod()); });
    const ChartStudies &studies = chart->studies();
    const std::tuple<QString, bool, Study> shown[] = {
        {tr("Bollinger Bands"), studies.bandsShown, Study::Bands},
        {tr("MACD"), studies.macdShown, Study::Macd},
        {tr("Stochastic"), studies.stochasticShown, Study::Stochastic},
        {tr("ATR"), studies.atrShown, Study::Atr}};
    for (const auto &[text, on, study] : shown)
        addCheck(indicators, text, on, this,
                 [this, study = study](bool checked) { setStudyShown(study, checked); });
    indicators->addSeparator();
    QMenu *settings = indicators->addMenu(tr("Settings"));
    addEntry(settings, tr("RSI..."), this, [this](bool) { editRsi(); });
    addEntry(settings, tr("Bollinger Bands..."), this, [this](bool) { editBands(); });
    addEntry(settings, tr("MACD..."), this, [this](bool) { editMacd(); });
    addEntry(settings, tr("Stochastic..."), this, [this](bool) { editStochastic(); });
    addEntry(settings, tr("ATR..."), this, [this](bool) { editAtr(); });
    const QList<MovingAverage> &averages = chart->movingAverages();
    if (!averages.isEmpty()) {
        indicators->addSeparator();
        // One entry per line, in drawing order, each with its own edit and remove.
        for (int i = 0; i < averages.size(); ++i) {
            QMenu *line = indicators->addMenu(ChartWidget::maLegend(averages.at(i)));
            addEntry(line, tr("Edit..."), this, [this, i](bool) { editMovingAverage(i); });
            addEntry(line, tr("Remove"), this, [this, i](bool) { removeMovingAverage(i); });
        }
        addEntry(indicators, tr("Remove All Moving Averages"), this,
                 [chart](bool) { chart->setMovingAverages({}); });
    }

    QMenu *objects = menu->addMenu(tr("Objects"));
    const std::pair<QString, DrawingTool> tools[] = {
        {tr("Horizontal Line"), DrawingTool::HorizontalLine},
        {tr("Vertical Line"), DrawingTool::VerticalLine},
        {tr("Trend Line"), DrawingTool::TrendLine},
        {tr("Rectangle"), DrawingTool::Rectangle},
        {tr("Fibonacci Retracement"), DrawingTool::Fibonacci}};
    for (const auto &[text, tool] : tools)
        addEntry(objects, text, this, [this, tool = tool](bool) { setTool(tool); });
    objects->addSeparator();
    addEntry(objects, tr("Delete Selected"), this, [chart](bool) { chart->deleteSelected(); });
    // The selected drawing's own menu, also from the keyboard.
    const QList<ChartWidget::Drawing> &drawings = chart->drawings();
    const auto selected = std::find_if(drawings.cbegin(), drawings.cend(),
                                       [](const ChartWidget::Drawing &d) { return d.selected; });
    if (selected != drawings.cend()) {
        if (DrawingMenu *own = createDrawingMenu(selected - drawings.cbegin(), objects)) {
            own->setTitle(tr("Selected Drawing"));
            objects->addMenu(own);
        }
    }
    addEntry(objects, tr("Undo\tCtrl+Z"), this, [this](bool) {
        undoDrawing();
    })->setEnabled(canUndo());
    addEntry(objects, tr("Redo\tCtrl+Shift+Z"), this, [this](bool) {
        redoDrawing();
    })->setEnabled(canRedo());

    QMenu *chartType = menu->addMenu(tr("Chart Type"));
    auto *typeGroup = new QActionGroup(chartType);
    const std::pair<QString, ChartType> types[] = {{tr("Candlesticks"), ChartType::Candlesticks},
                                                   {tr("Bars"), ChartType::Bars},
                                                   {tr("Line"), ChartType::Line}};
    for (const auto &[text, type] : types)
        typeGroup->addAction(addCheck(chartType, text, chart->chartType() == type, this,
                                      [this, type = type](bool) { setChartType(type); }));

    menu->addSeparator();
    addCheck(menu, tr("Auto Scroll"), chart->autoScroll(), this,
             [this](bool on) { setAutoScroll(on); });
    addCheck(menu, tr("Chart Shift"), chart->chartShift(), this,
             [this](bool on) { setChartShift(on); });
    menu->addSeparator();
    addEntry(menu, tr("Zoom In\t+"), this, [this](bool) { zoomIn(); });
    addEntry(menu, tr("Zoom Out\t-"), this, [this](bool) { zoomOut(); });
    addEntry(menu, tr("Refresh"), this, [this](bool) { loadHistory(); });
    addEntry(menu, tr("Data Window\tCtrl+D"), this, [this](bool) { showDataWindow(); });
    if (hasExpert()) {
        menu->addSeparator();
        addEntry(menu, tr("Remove Expert"), this, [this](bool) { removeExpert(); });
    }
    menu->addSeparator();
    addEntry(menu, tr("Properties...\tF8"), this, [this](bool) { showProperties(); });
    addEntry(menu, tr("Specification..."), this,
             [this](bool) { emit specificationRequested(m_symbol); });
    return menu;
}

void ChartWindow::showChartMenu(const QPoint &globalPos)
{
    QMenu *menu = createChartMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void ChartWindow::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    // A click on a drawing opens the drawing's own menu.
    if (event->reason() == QContextMenuEvent::Mouse) {
        const qsizetype hit = m_chart->drawingAt(m_chart->mapFromGlobal(event->globalPos()));
        if (DrawingMenu *menu = createDrawingMenu(hit, this)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(event->globalPos());
            return;
        }
    }
    // From the mouse at its position; from the menu key at the chart's mouse or its centre.
    showChartMenu(event->globalPos());
}
