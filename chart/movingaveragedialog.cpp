#include "chart/movingaveragedialog.h"

MovingAverageDialog::MovingAverageDialog(QWidget *parent) : QInputDialog(parent)
{
    setWindowTitle(tr("Moving Average"));
    setLabelText(tr("Period:"));
    setInputMode(QInputDialog::IntInput);
    setIntRange(2, 400);
    setIntStep(1);
    setIntValue(20);
}

MovingAverageDialog::~MovingAverageDialog() = default;
