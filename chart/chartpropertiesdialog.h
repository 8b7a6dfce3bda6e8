#pragma once

#include "chart/chartwidget.h"

#include <QDialog>
#include <QList>

class QPushButton;

// The chart's seven colours with a swatch each and two presets. The dialog edits a working
// copy; the caller applies colors() when it is accepted.
class ChartPropertiesDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChartPropertiesDialog)

public:
    ChartPropertiesDialog(const QString &symbol, const ChartWidget::Colors &colors,
                          QWidget *parent = nullptr);
    ~ChartPropertiesDialog() override;

    const ChartWidget::Colors &colors() const { return m_colors; }
    // The swatch buttons in row order (bg ... vol) and the two preset buttons.
    const QList<QPushButton *> &swatches() const { return m_swatches; }
    QPushButton *defaultPresetButton() const { return m_defaultPreset; }
    QPushButton *blackWhitePresetButton() const { return m_blackWhitePreset; }

private:
    void pickColor(int role);
    void setWorkingColors(const ChartWidget::Colors &colors);
    void updateSwatch(int role);

    ChartWidget::Colors m_colors;
    QList<QPushButton *> m_swatches;
    QPushButton *m_defaultPreset = nullptr;
    QPushButton *m_blackWhitePreset = nullptr;
};
