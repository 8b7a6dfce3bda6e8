#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class ChartWidget;
class QLabel;
class QTimer;

// A small always-on-top tool window showing the bar under the mouse of one chart: date, open,
// high, low, close and volume, and every indicator's value there, refreshed every 150 ms while the
// chart window lives.
class DataWindow final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DataWindow)

public:
    // chart is not owned; the data window belongs to the chart's window.
    DataWindow(ChartWidget *chart, const QString &symbol, int digits, QWidget *parent);
    ~DataWindow() override;

    QLabel *label() const { return m_label; }
    QTimer *timer() const { return m_timer; }

    // Reads the hovered bar now; the timer calls it.
    void refresh();

private:
    QString indicatorLines() const;

    QPointer<ChartWidget> m_chart;
    const QString m_symbol;
    const int m_digits;
    QLabel *m_label = nullptr;
    QTimer *m_timer = nullptr;
};
