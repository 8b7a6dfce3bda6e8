#pragma once

#include "experts/testersettings.h"
#include "tester/testeroptimiser.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class TesterResultsModel;

// The optimisation: a range (from, to, step) for each numeric input the expert declares,
// "Optimise", and the results, sortable by every figure and by the verdict. Activating a
// result (double-click or Enter) asks for it to run again as a single test.
class TesterOptimisationView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TesterOptimisationView)

public:
    explicit TesterOptimisationView(QWidget *parent = nullptr);
    ~TesterOptimisationView() override;

    void setDeclared(const QList<TesterInput> &declared);
    // The ranges of the inputs ticked for optimising.
    QList<TesterInputRange> ranges() const;
    // Ticks an input and sets its range.
    void setRange(const TesterInputRange &range);
    // While a test or an optimisation runs, "Optimise" waits.
    void setBusy(bool busy);

    TesterResultsModel *results() const { return m_results; }
    QSortFilterProxyModel *sortedResults() const { return m_sorted; }
    QTableView *resultsView() const { return m_view; }
    QPushButton *optimiseButton() const { return m_optimise; }
    // The results' row at a place of the sorted view.
    const TesterResultRow &rowAt(int sortedRow) const;

signals:
    void optimiseRequested(const QList<TesterInputRange> &ranges);
    void rowActivated(const TesterResultRow &row);

private:
    struct RangeFields
    {
        QString name;
        QCheckBox *on = nullptr;
        QDoubleSpinBox *from = nullptr;
        QDoubleSpinBox *to = nullptr;
        QDoubleSpinBox *step = nullptr;
    };
    void showCount();

    QWidget *m_rangesBox = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<RangeFields> m_fields;
    QLabel *m_count = nullptr;
    bool m_busy = false;
    QPushButton *m_optimise = nullptr;
    TesterResultsModel *m_results = nullptr;
    QSortFilterProxyModel *m_sorted = nullptr;
    QTableView *m_view = nullptr;
};
