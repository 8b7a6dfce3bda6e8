#pragma once

#include <QInputDialog>

// Asks for the period of a new moving-average line: 2 to 400, 20 at first.
class MovingAverageDialog final : public QInputDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MovingAverageDialog)

public:
    explicit MovingAverageDialog(QWidget *parent = nullptr);
    ~MovingAverageDialog() override;
};
