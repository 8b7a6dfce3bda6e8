// ChartWindow's per-chart settings and the dialogs that change them: the moving-average
// period, the chart properties and the data window.

#include "chart/chartwindow.h"

#include "chart/chartpropertiesdialog.h"
#include "chart/datawindow.h"
#include "chart/movingaveragedialog.h"
#include "market/chartsettings.h"

namespace {

// A stored colour name, or the fallback when it names no colour.
QColor colorOr(const QString &name, const QString &fallback)
{
    const QColor color = QColor::fromString(name);
    return color.isValid() ? color : QColor::fromString(fallback);
}

} // namespace

QJsonObject ChartWindow::settingsJson() const
{
    ChartSettings settings;
    for (const MovingAverage &average : m_chart->movingAverages())
        settings.averages.append(ChartSettings::Average{average.type == 1, average.period,
                                                        average.color.name(), average.price});
    settings.rsi = m_chart->rsiEnabled();
    settings.rsiPeriod = m_chart->rsiPeriod();
    const ChartStudies &studies = m_chart->studies();
    settings.rsiLevels = {studies.rsiLow, studies.rsiHigh};
    settings.bands = {studies.bandsShown, studies.bands, studies.bandsColor.name()};
    settings.macd = {studies.macdShown, studies.macd};
    settings.stochastic = {studies.stochasticShown, studies.stochastic};
    settings.atr = {studies.atrShown, studies.atr};
    settings.chartType = m_chart->chartType();
    settings.chartShift = m_chart->chartShift();
    settings.autoScroll = m_chart->autoScroll();
    for (int role = 0; role < ChartSettings::roleCount; ++role)
        settings.colors.at(static_cast<size_t>(role)) = m_chart->colors().role(role).name();
    return settings.toJson();
}

void ChartWindow::applySettings(const QJsonObject &settings)
{
    const ChartSettingsChange change = ChartSettingsChange::fromJson(settings);
    QList<MovingAverage> averages;
    for (const ChartSettings::Average &average : change.averages)
        averages.append(MovingAverage{average.exponential ? 1 : 0, average.period,
                                      colorOr(average.color, ChartSettings::defaultAverageColor()),
                                      average.price});
    m_chart->setMovingAverages(averages);
    ChartStudies studies = m_chart->studies();
    if (change.rsiLevels) {
        studies.rsiLow = change.rsiLevels->low;
        studies.rsiHigh = change.rsiLevels->high;
    }
    if (change.bands) {
        studies.bandsShown = change.bands->shown;
        studies.bands = change.bands->params;
        studies.bandsColor = colorOr(change.bands->color, ChartSettings::defaultBandsColor());
    }
    if (change.macd) {
        studies.macdShown = change.macd->shown;
        studies.macd = change.macd->params;
    }
    if (change.stochastic) {
        studies.stochasticShown = change.stochastic->shown;
        studies.stochastic = change.stochastic->params;
    }
    if (change.atr) {
        studies.atrShown = change.atr->shown;
        studies.atr = change.atr->params;
    }
    m_chart->setStudies(studies);
    if (change.rsiPeriod)
        m_chart->setRsi(true, *change.rsiPeriod);
    if (change.chartType)
        m_chart->setChartType(*change.chartType);
    if (change.chartShift)
        m_chart->setChartShift(*change.chartShift);
    if (change.autoScrollOff)
        m_chart->setAutoScroll(false);
    if (change.colors) {
        const ChartSettings::ColorNames defaults = ChartSettings::defaultColors();
        ChartWidget::Colors colors;
        for (int role = 0; role < ChartSettings::roleCount; ++role) {
            const auto index = static_cast<size_t>(role);
            colors.role(role) = colorOr(change.colors->at(index), defaults.at(index));
        }
        m_chart->setColors(colors);
    }
}

namespace {

// Runs a modal dialog owned by window. False when it was not accepted or when the window (and
// with it the dialog) went away while it was open.
template <typename Dialog>
bool runModal(QPointer<Dialog> &dialog, const QPointer<ChartWindow> &window)
{
    const int result = dialog->exec();
    return window && dialog && result == QDialog::Accepted;
}

} // namespace

void ChartWindow::addMovingAverage(bool exponential)
{
    QPointer<MovingAverageDialog> dialog = new MovingAverageDialog(this);
    const bool accepted = runModal(dialog, QPointer<ChartWindow>(this));
    if (accepted) {
        QList<MovingAverage> averages = m_chart->movingAverages();
        averages.append(
            MovingAverage{exponential ? 1 : 0, dialog->intValue(),
                          QColor::fromString(ChartSettings::paletteColor(averages.size()))});
        m_chart->setMovingAverages(averages);
    }
    delete dialog;
}

void ChartWindow::showProperties()
{
    QPointer<ChartPropertiesDialog> dialog =
        new ChartPropertiesDialog(m_symbol, m_chart->colors(), this);
    if (runModal(dialog, QPointer<ChartWindow>(this)))
        m_chart->setColors(dialog->colors());
    delete dialog;
}

void ChartWindow::showDataWindow()
{
    if (!m_dataWindow)
        m_dataWindow = new DataWindow(m_chart, m_symbol, m_digits, this);
    m_dataWindow->show();
    m_dataWindow->raise();
}
