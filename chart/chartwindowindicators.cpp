// ChartWindow's indicator dialogs: editing and removing one moving average, the RSI's period and
// levels, and the Bollinger Bands, MACD, stochastic and ATR.

#include "chart/chartwindow.h"

#include "chart/indicatordialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Runs the dialog; true when it was accepted and the window is still there.
bool accepted(QPointer<IndicatorDialog> &dialog, const QPointer<ChartWindow> &window)
{
    // exec() runs an event loop of its own, so the window may be destroyed before it returns,
    // taking the dialog with it as its child. Both are held in QPointers, which turn null then.
    const int result = dialog->exec();
    // On false a caller must not touch the window's members, since the window itself may be gone;
    // deleting the dialog's QPointer is all that is left to do.
    return window && dialog && result == QDialog::Accepted;
}

} // namespace

void ChartWindow::editMovingAverage(int index)
{
    // The first list only checks the index and fills the fields.
    QList<MovingAverage> averages = m_chart->movingAverages();
    if (index < 0 || index >= averages.size())
        return;
    const MovingAverage average = averages.at(index);
    QPointer<IndicatorDialog> dialog = new IndicatorDialog(tr("Moving Average"), this);
    dialog->setObjectName(QStringLiteral("movingAverageEditor"));
    // The choice's index is written back as the type, so Simple must stay at 0 and Exponential at
    // 1; a stored type other than 1 opens as Simple.
    QComboBox *type = dialog->addChoice(tr("Type:"), {tr("Simple"), tr("Exponential")},
                                        average.type == 1 ? 1 : 0);
    QSpinBox *period = dialog->addInt(tr("Period:"), 2, 400, average.period);
    // The index is cast to and from AppliedPrice, so these entries must stand in the order of its
    // values.
    QComboBox *price = dialog->addChoice(tr("Apply to:"),
                                         {tr("Close"), tr("Open"), tr("High"), tr("Low"),
                                          tr("Median Price (HL/2)"), tr("Typical Price (HLC/3)")},
                                         static_cast<int>(average.price));
    QPushButton *color = dialog->addColor(tr("Colour:"), average.color);
    if (accepted(dialog, QPointer<ChartWindow>(this))) {
        // The list again: the chart may have changed while the dialog was open.
        averages = m_chart->movingAverages();
        // Only the upper bound is tested again, as the index was found not negative above. If the
        // list has become too short meanwhile, the edit is dropped.
        if (index < averages.size()) {
            averages[index] = MovingAverage{type->currentIndex(), period->value(),
                                            IndicatorDialog::colorOf(color),
                                            static_cast<AppliedPrice>(price->currentIndex())};
            m_chart->setMovingAverages(averages);
        }
    }
    // Reached after OK and Cancel alike; when the dialog went with its window the pointer is null
    // and delete does nothing.
    delete dialog;
}

void ChartWindow::removeMovingAverage(int index)
{
    QList<MovingAverage> averages = m_chart->movingAverages();
    if (index < 0 || index >= averages.size())
        return;
    // The averages behind it move down one place, so an index taken before this call may name
    // another line afterwards.
    averages.removeAt(index);
    m_chart->setMovingAverages(averages);
}

void ChartWindow::editRsi()
{
    // The RSI is kept in two places: its levels in ChartStudies, its period and visibility in the
    // chart's own RSI setting. OK therefore writes both.
    QPointer<IndicatorDialog> dialog = new IndicatorDialog(tr("RSI"), this);
    ChartStudies studies = m_chart->studies();
    QSpinBox *period = dialog->addInt(tr("Period:"), 2, 400, m_chart->rsiPeriod());
    QDoubleSpinBox *high = dialog->addDouble(tr("Upper level:"), 1, 99, studies.rsiHigh, 1, 1);
    QDoubleSpinBox *low = dialog->addDouble(tr("Lower level:"), 1, 99, studies.rsiLow, 1, 1);
    if (accepted(dialog, QPointer<ChartWindow>(this))) {
        // setStudies() takes the whole set, so it is read anew here; the copy from before the
        // dialog would undo changes made to other studies while it was open.
        studies = m_chart->studies();
        // Levels the wrong way round are swapped rather than refused.
        studies.rsiLow = std::min(low->value(), high->value());
        // Both lines read the fields, not the level just stored: an upper level of 20 and a lower
        // of 80 become low 20, high 80.
        studies.rsiHigh = std::max(low->value(), high->value());
        // Equal levels, say 50 and 50, leave no zone between them and fall back to 30 and 70.
        if (studies.rsiLow == studies.rsiHigh) {
            studies.rsiLow = 30;
            studies.rsiHigh = 70;
        }
        m_chart->setStudies(studies);
        m_chart->setRsi(true, period->value());
    }
    delete dialog;
}

void ChartWindow::editBands()
{
    QPointer<IndicatorDialog> dialog = new IndicatorDialog(tr("Bollinger Bands"), this);
    ChartStudies studies = m_chart->studies();
    QSpinBox *period = dialog->addInt(tr("Period:"), 2, 400, studies.bands.period);
    // The minimum above zero keeps the outer bands off the middle line.
    QDoubleSpinBox *deviations =
        dialog->addDouble(tr("Deviations:"), 0.1, 10, studies.bands.deviations, 1, 0.1);
    QPushButton *color = dialog->addColor(tr("Colour:"), studies.bandsColor);
    if (accepted(dialog, QPointer<ChartWindow>(this))) {
        studies = m_chart->studies();
        studies.bandsShown = true;
        // Filled by position: period first, then deviations.
        studies.bands = {period->value(), deviations->value()};
        studies.bandsColor = IndicatorDialog::colorOf(color);
        m_chart->setStudies(studies);
    }
    delete dialog;
}

void ChartWindow::editMacd()
{
    QPointer<IndicatorDialog> dialog = new IndicatorDialog(tr("MACD"), this);
    ChartStudies studies = m_chart->studies();
    // The ranges are offset by one so that a valid partner exists at both ends: fast 399 still has
    // slow 400 above it, and slow 3 has fast 2 below it.
    QSpinBox *fast = dialog->addInt(tr("Fast EMA:"), 2, 399, studies.macd.fast);
    QSpinBox *slow = dialog->addInt(tr("Slow EMA:"), 3, 400, studies.macd.slow);
    QSpinBox *signal = dialog->addInt(tr("Signal:"), 2, 400, studies.macd.signal);
    if (accepted(dialog, QPointer<ChartWindow>(this))) {
        studies = m_chart->studies();
        studies.macdShown = true;
        // A slow period not above the fast one is raised above it (Studies::sane).
        studies.macd = {fast->value(), slow->value(), signal->value()};
        m_chart->setStudies(studies);
    }
    delete dialog;
}

void ChartWindow::editStochastic()
{
    QPointer<IndicatorDialog> dialog = new IndicatorDialog(tr("Stochastic"), this);
    ChartStudies studies = m_chart->studies();
    QSpinBox *k = dialog->addInt(tr("%K period:"), 2, 400, studies.stochastic.kPeriod);
    // %D and slowing may be 1, an average over a single value, which leaves the line unsmoothed.
    QSpinBox *d = dialog->addInt(tr("%D period:"), 1, 400, studies.stochastic.dPeriod);
    QSpinBox *slowing = dialog->addInt(tr("Slowing:"), 1, 400, studies.stochastic.slowing);
    if (accepted(dialog, QPointer<ChartWindow>(this))) {
        studies = m_chart->studies();
        studies.stochasticShown = true;
        studies.stochastic = {k->value(), d->value(), slowing->value()};
        m_chart->setStudies(studies);
    }
    delete dialog;
}

void ChartWindow::editAtr()
{
    QPointer<IndicatorDialog> dialog = new IndicatorDialog(tr("ATR"), this);
    ChartStudies studies = m_chart->studies();
    QSpinBox *period = dialog->addInt(tr("Period:"), 2, 400, studies.atr.period);
    if (accepted(dialog, QPointer<ChartWindow>(this))) {
        studies = m_chart->studies();
        studies.atrShown = true;
        // Only the ATR's part of the freshly read set is replaced; the other studies go back as
        // they were.
        studies.atr = {period->value()};
        m_chart->setStudies(studies);
    }
    delete dialog;
}

void ChartWindow::setStudyShown(Study study, bool shown)
{
    // Only the shown flag changes, so a study hidden and shown again comes back with the periods
    // and colours it had.
    ChartStudies studies = m_chart->studies();
    switch (study) {
    case Study::Bands:
        studies.bandsShown = shown;
        break;
    case Study::Macd:
        studies.macdShown = shown;
        break;
    case Study::Stochastic:
        studies.stochasticShown = shown;
        break;
    case Study::Atr:
        studies.atrShown = shown;
        break;
    }
    m_chart->setStudies(studies);
}
