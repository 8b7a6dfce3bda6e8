/*
 * Lets the user choose ranges for an expert's number inputs and shows the optimisation results in
 * a sortable table. setDeclared() rebuilds the rows of range fields, and changes in them lead to
 * showCount(), which updates the number of combinations and the button. The view runs nothing
 * itself: it emits optimiseRequested() with the ticked ranges and rowActivated() with a chosen
 * result. The table shows a sorting proxy over the results model, so its row numbers have to be
 * mapped back before the model is asked.
 */
#include "testerview/testeroptimisationview.h"

#include "testerview/testerresultsmodel.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>

namespace {

QDoubleSpinBox *rangeBox(QWidget *parent, double value, int decimals, const QString &name)
{
    auto *box = new QDoubleSpinBox(parent);
    // Range and decimals are set before the value, because a spin box clamps and rounds what it is
    // given. With its defaults, 2 decimals and a top of 99.99, 0.0125 would be rounded to two
    // decimals and 200 would become 99.99.
    box->setRange(-1e9, 1e9);
    box->setDecimals(decimals);
    box->setValue(value);
    box->setAccessibleName(name);
    // Disabled until the input's check box is ticked; setDeclared() makes that connection.
    box->setEnabled(false);
    return box;
}

} // namespace

TesterOptimisationView::TesterOptimisationView(QWidget *parent) : QWidget(parent)
{
    // The ranges on the left, the results beside them.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *split = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(split);
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto *box = new QGroupBox(tr("Ranges"), left);
    m_rangesBox = box;
    m_grid = new QGridLayout(box);
    leftLayout->addWidget(box);
    m_count = new QLabel(left);
    m_count->setObjectName(QStringLiteral("testerCombinations"));
    m_count->setWordWrap(true);
    leftLayout->addWidget(m_count);
    m_optimise = new QPushButton(tr("&Optimise"), left);
    m_optimise->setObjectName(QStringLiteral("testerOptimise"));
    leftLayout->addWidget(m_optimise, 0, Qt::AlignRight);
    leftLayout->addStretch(1);
    // The ranges are read at the moment of the click, so the signal carries what the fields show
    // then.
    connect(m_optimise, &QPushButton::clicked, this, [this] { emit optimiseRequested(ranges()); });

    m_results = new TesterResultsModel(this);
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_results);
    // Sorts by the model's own sort role in place of the displayed text, which is the proxy's
    // default.
    m_sorted->setSortRole(TesterResultsModel::sortRole);
    m_view = new QTableView(split);
    m_view->setObjectName(QStringLiteral("testerResults"));
    m_view->setAccessibleName(tr("Optimisation results"));
    m_view->setModel(m_sorted);
    m_view->setSortingEnabled(true);
    m_view->sortByColumn(0, Qt::AscendingOrder);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setToolTip(tr("Double-click a result, or press Enter on it, to run it again as a "
                          "single test with its report"));
    m_view->setWordWrap(false);
    split->addWidget(left);
    split->addWidget(m_view);
    split->setStretchFactor(1, 1);
    connect(m_view, &QTableView::activated, this, [this](const QModelIndex &index) {
        // The index belongs to the proxy, so its row is a position in the sorted table, which is
        // what rowAt() expects.
        if (index.isValid())
            emit rowActivated(rowAt(index.row()));
    });
    // Comes last because setDeclared() uses the grid, the count label, the button and the results
    // model.
    setDeclared({});
}

TesterOptimisationView::~TesterOptimisationView() = default;

void TesterOptimisationView::setDeclared(const QList<TesterInput> &declared)
{
    // Cleared before the widgets are deleted, so that m_fields holds no pointers to deleted
    // fields.
    m_fields.clear();
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        // takeAt() hands over the layout item but not its widget, so both are deleted here;
        // otherwise the old fields would stay visible in the group box.
        delete item->widget();
        delete item;
    }
    int row = 0;
    for (const TesterInput &input : declared) {
        if (!input.value.isDouble())
            continue; // only numbers have ranges
        // The headings are added with the first number input, so row is still 0 after the loop if
        // there was none, and the message below takes their place.
        if (row == 0) {
            m_grid->addWidget(new QLabel(tr("Input"), m_rangesBox), 0, 0);
            m_grid->addWidget(new QLabel(tr("From"), m_rangesBox), 0, 1);
            m_grid->addWidget(new QLabel(tr("To"), m_rangesBox), 0, 2);
            m_grid->addWidget(new QLabel(tr("Step"), m_rangesBox), 0, 3);
            row = 1;
        }
        const double value = input.value.toDouble();
        // Whole numbers (periods, points) step by one; others by a tenth of their value.
        const bool whole = value == std::floor(value) && std::abs(value) < 1e9;
        // A value of 14 gets no decimals and a step of 1; 0.5 gets 4 decimals and a step of 0.05.
        const int decimals = whole ? 0 : 4;
        const double step = whole ? 1 : std::abs(value) / 10;
        RangeFields fields;
        fields.name = input.name;
        fields.on = new QCheckBox(input.name, m_rangesBox);
        fields.on->setObjectName(QStringLiteral("range_") + input.name);
        fields.on->setAccessibleName(tr("Optimise %1").arg(input.name));
        fields.from = rangeBox(m_rangesBox, value, decimals, tr("%1 from").arg(input.name));
        fields.to = rangeBox(m_rangesBox, value, decimals, tr("%1 to").arg(input.name));
        fields.step =
            rangeBox(m_rangesBox, step > 0 ? step : 1, decimals, tr("%1 step").arg(input.name));
        // Negative steps cannot be entered, but zero can; showCount() answers that with its text
        // about an empty range.
        fields.step->setMinimum(0);
        m_grid->addWidget(fields.on, row, 0);
        m_grid->addWidget(fields.from, row, 1);
        m_grid->addWidget(fields.to, row, 2);
        m_grid->addWidget(fields.step, row, 3);
        ++row;
        // Connected after the start values are set, so that filling a row does not trigger a
        // count.
        for (QDoubleSpinBox *spin : {fields.from, fields.to, fields.step}) {
            connect(fields.on, &QCheckBox::toggled, spin, &QWidget::setEnabled);
            connect(spin, &QDoubleSpinBox::valueChanged, this, &TesterOptimisationView::showCount);
        }
        connect(fields.on, &QCheckBox::toggled, this, &TesterOptimisationView::showCount);
        m_fields.append(fields);
    }
    if (row == 0)
        m_grid->addWidget(
            new QLabel(tr("The expert declares no number inputs to optimise."), m_rangesBox), 0, 0);
    // Results of the previous declaration would not match the new inputs, so the table is emptied.
    m_results->reset({});
    showCount();
}

QList<TesterInputRange> TesterOptimisationView::ranges() const
{
    QList<TesterInputRange> ranges;
    for (const RangeFields &fields : m_fields)
        if (fields.on->isChecked())
            ranges.append(
                {fields.name, fields.from->value(), fields.to->value(), fields.step->value()});
    return ranges;
}

// Ticks the input and fills its fields, leaving other inputs as they are; an unknown name changes
// nothing. The spin boxes round to their own decimals, so 2.3 becomes 2 for an input declared as a
// whole number.
void TesterOptimisationView::setRange(const TesterInputRange &range)
{
    for (const RangeFields &fields : std::as_const(m_fields)) {
        if (fields.name != range.name)
            continue;
        fields.on->setChecked(true);
        fields.from->setValue(range.from);
        fields.to->setValue(range.to);
        fields.step->setValue(range.step);
    }
}

void TesterOptimisationView::setBusy(bool busy)
{
    m_busy = busy;
    // The button depends on both the count and the busy state, so it is worked out again in one
    // place.
    showCount();
}

const TesterResultRow &TesterOptimisationView::rowAt(int sortedRow) const
{
    // Sorting changes only the proxy's order. If the best result sits in source row 7 and is
    // sorted to the top, sortedRow 0 has to lead back to 7.
    return m_results->row(m_sorted->mapToSource(m_sorted->index(sortedRow, 0)).row());
}

void TesterOptimisationView::showCount()
{
    const QList<TesterInputRange> chosen = ranges();
    // No ticked input counts as 0 without asking the optimiser. A negative count means more
    // combinations than the limit, and 0 means a range without values; each has its own text
    // below.
    const qint64 count = chosen.isEmpty() ? 0 : TesterOptimiser::combinations(chosen);
    if (chosen.isEmpty())
        m_count->setText(tr("Tick the inputs to optimise and give their ranges."));
    else if (count < 0)
        m_count->setText(
            tr("More than %1 combinations: narrow the ranges.")
                .arg(QLocale(QLocale::English).toString(TesterOptimiser::maxCombinations)));
    else if (count == 0)
        m_count->setText(tr("A range is empty: its step must be above 0 and its end at or after "
                            "its start."));
    else
        m_count->setText(tr("%1 combinations").arg(QLocale(QLocale::English).toString(count)));
    // Needs at least one combination and no run in progress, so the button stays off while busy
    // even when the ranges are edited.
    m_optimise->setEnabled(count > 0 && !m_busy);
}
