#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QPushButton;
class QSpinBox;

// The dialog of one indicator's settings: a form of labelled fields (periods, a factor, a
// choice, a colour) over OK and Cancel. The caller adds the fields and reads them after OK.
class IndicatorDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IndicatorDialog)

public:
    IndicatorDialog(const QString &title, QWidget *parent);
    ~IndicatorDialog() override;

    QSpinBox *addInt(const QString &label, int low, int high, int value);
    QDoubleSpinBox *addDouble(const QString &label, double low, double high, double value,
                              int decimals, double step);
    QComboBox *addChoice(const QString &label, const QStringList &items, int current);
    // A swatch that opens the colour dialog; its colour is colorOf(swatch).
    QPushButton *addColor(const QString &label, const QColor &color);

    static QColor colorOf(const QPushButton *swatch);
    static void setColorOf(QPushButton *swatch, const QColor &color);

private:
    QFormLayout *m_form = nullptr;
};
