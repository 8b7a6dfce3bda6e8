#pragma once

#include "experts/testerreport.h"

#include <QString>
#include <QWidget>

#include <optional>

class EquityCurveView;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class TesterTradesModel;

// One test's report: the verdict, every figure, the equity and balance curve with the rule
// lines, the trades and the expert's lines; "Show on Chart" and the two exports.
class TesterReportView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TesterReportView)

public:
    // The size of the curve in the exported page.
    static constexpr QSize exportedCurveSize{900, 360};

    explicit TesterReportView(QWidget *parent = nullptr);
    ~TesterReportView() override;

    void setReport(const TesterReport &report);
    void clear();
    const std::optional<TesterReport> &report() const { return m_report; }

    // Writes the page or the trades to path; the message to show when it failed, else empty.
    QString exportHtml(const QString &path) const;
    QString exportCsv(const QString &path) const;

    QLabel *verdictLabel() const { return m_verdict; }
    QTableWidget *figuresTable() const { return m_figures; }
    EquityCurveView *curve() const { return m_curve; }
    QTableView *tradesView() const { return m_tradesView; }

signals:
    void showOnChartRequested(const TesterReport &report);

private:
    // Asks for a file and writes it, showing what went wrong.
    void exportWithDialog(bool html);

    std::optional<TesterReport> m_report;
    QLabel *m_verdict = nullptr;
    QLabel *m_summary = nullptr;
    QTableWidget *m_figures = nullptr;
    EquityCurveView *m_curve = nullptr;
    TesterTradesModel *m_trades = nullptr;
    QTableView *m_tradesView = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QPushButton *m_showOnChart = nullptr;
    QPushButton *m_exportHtml = nullptr;
    QPushButton *m_exportCsv = nullptr;
};
