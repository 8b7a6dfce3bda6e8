/*
 * Drives the optimisation view without a tester behind it, on six hand-made results. init() builds
 * a new view before each test and each data row, declares four inputs and appends the results; the
 * tests then work it through its widgets, its sorted model and its signals. The expected lists are
 * combination numbers that follow from the figures in init(), so a changed figure there means
 * working the lists out again.
 */
#include "testerview/testeroptimisationview.h"

#include "testenv.h"
#include "testerfixtures.h"
#include "testerview/testerresultsmodel.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

using namespace TesterFixtures;
using Kind = TesterVerdict::Kind;

namespace {

// The combination numbers down the sorted view.
QList<qint64> order(const TesterOptimisationView &view)
{
    QList<qint64> numbers;
    for (int row = 0; row < view.sortedResults()->rowCount(); ++row)
        numbers.append(view.rowAt(row).index);
    return numbers;
}

} // namespace

class TestTesterOptimisation : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rangesOfTheNumberInputs();
    void sorts_data();
    void sorts();
    void activatedRowIsTheOneShown();

private:
    TestEnv m_env;
    std::unique_ptr<TesterOptimisationView> m_view;
};

void TestTesterOptimisation::init()
{
    m_view = std::make_unique<TesterOptimisationView>();
    m_view->setDeclared({{QStringLiteral("fast"), QJsonValue(10)},
                         {QStringLiteral("slow"), QJsonValue(30)},
                         {QStringLiteral("hedge"), QJsonValue(false)},
                         {QStringLiteral("note"), QJsonValue(QStringLiteral("x"))}});
    // Only fast varies here. row() takes the combination number, the value of fast, the net
    // profit, the verdict and its day: row(3, 16, 250, Kind::Passed, 9) is combination 3, which
    // made 250 with fast at 16 and passed on day 9.
    m_view->results()->reset({QStringLiteral("fast")});
    // Five results, out of order, as workers finish them.
    m_view->results()->append(row(3, 16, 250, Kind::Passed, 9));
    m_view->results()->append(row(0, 10, -120, Kind::FailedDailyLoss, 2));
    m_view->results()->append(row(1, 12, 40, Kind::NotReached, 30));
    m_view->results()->append(row(4, 18, 900, Kind::Passed, 4));
    // Its profit of 0 would rank between 40 and -120 if it were taken for a figure; the error set
    // below marks a run that has none.
    TesterResultRow failed = row(2, 14, 0, Kind::None, 0);
    failed.error = QStringLiteral("OnTick: boom (line 3)");
    m_view->results()->append(failed);
    m_view->results()->append(row(5, 20, -300, Kind::FailedMaxLoss, 6));
}

void TestTesterOptimisation::rangesOfTheNumberInputs()
{
    // Only numbers have ranges; nothing is ticked at first, so there is nothing to run.
    QVERIFY(m_view->findChild<QCheckBox *>(QStringLiteral("range_fast")));
    QVERIFY(m_view->findChild<QCheckBox *>(QStringLiteral("range_slow")));
    QVERIFY(!m_view->findChild<QCheckBox *>(QStringLiteral("range_hedge")));
    QVERIFY(!m_view->findChild<QCheckBox *>(QStringLiteral("range_note")));
    QVERIFY(!m_view->optimiseButton()->isEnabled());

    m_view->setRange({QStringLiteral("fast"), 5, 15, 5});
    m_view->setRange({QStringLiteral("slow"), 20, 50, 10});
    // fast takes 5, 10 and 15, slow 20, 30, 40 and 50, both ends included: 3 * 4 = 12.
    auto *count = m_view->findChild<QLabel *>(QStringLiteral("testerCombinations"));
    QCOMPARE(count->text(), QStringLiteral("12 combinations"));
    QVERIFY(m_view->optimiseButton()->isEnabled());
    // Not while a run is under way, and again once it ended.
    m_view->setBusy(true);
    QVERIFY(!m_view->optimiseButton()->isEnabled());
    m_view->setBusy(false);
    QVERIFY(m_view->optimiseButton()->isEnabled());
    QSignalSpy asked(m_view.get(), &TesterOptimisationView::optimiseRequested);
    m_view->optimiseButton()->click();
    QCOMPARE(asked.size(), 1);
    const auto ranges = asked.at(0).at(0).value<QList<TesterInputRange>>();
    QCOMPARE(ranges.size(), 2);
    QCOMPARE(ranges.at(1), (TesterInputRange{QStringLiteral("slow"), 20, 50, 10}));

    // A step of 0 is no range.
    const auto boxes = m_view->findChildren<QDoubleSpinBox *>();
    for (QDoubleSpinBox *box : boxes)
        if (box->accessibleName() == QStringLiteral("slow step"))
            box->setValue(0);
    // fast still has a good range, so one bad range among the ticked ones is enough to disable the
    // button.
    QVERIFY(!m_view->optimiseButton()->isEnabled());

    // Another expert's inputs replace the ranges and the results.
    m_view->setDeclared({{QStringLiteral("period"), QJsonValue(14)}});
    // The old boxes must have left the view by now: findChild() would still find one that is
    // merely hidden or waits for deleteLater().
    QVERIFY(!m_view->findChild<QCheckBox *>(QStringLiteral("range_fast")));
    QVERIFY(m_view->findChild<QCheckBox *>(QStringLiteral("range_period")));
    QCOMPARE(m_view->results()->rowCount(), 0);
}

void TestTesterOptimisation::sorts_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("order");
    // From the top row down. By net profit that is 900, 250, 40, -120 and -300, combinations 4, 3,
    // 1, 0 and 5, then the failed 2.
    QTest::addColumn<QList<qint64>>("numbers");
    QTest::newRow("by number") << QStringLiteral("#") << int(Qt::AscendingOrder)
                               << QList<qint64>{0, 1, 2, 3, 4, 5};
    // A failed run sorts below every figure.
    QTest::newRow("best net profit first")
        << QStringLiteral("Net profit") << int(Qt::DescendingOrder)
        << QList<qint64>{4, 3, 1, 0, 5, 2};
    // fast rises with the combination number, from 10 to 20, so falling order is 5 to 0; the
    // failed run keeps its place, since its input is known.
    QTest::newRow("by input") << QStringLiteral("fast") << int(Qt::DescendingOrder)
                              << QList<qint64>{5, 4, 3, 2, 1, 0};
    // Passed sooner, passed later, not reached, failed later, failed sooner, did not run.
    QTest::newRow("best verdict first")
        << QStringLiteral("Verdict") << int(Qt::DescendingOrder) << QList<qint64>{4, 3, 1, 5, 0, 2};
}

void TestTesterOptimisation::sorts()
{
    QFETCH(QString, column);
    QFETCH(int, order);
    QFETCH(QList<qint64>, numbers);
    const int section = column == QStringLiteral("Verdict") ? m_view->results()->verdictColumn()
                                                            : m_view->results()->column(column);
    QVERIFY(section >= 0);
    m_view->resultsView()->sortByColumn(section, static_cast<Qt::SortOrder>(order));
    // The fetched variable order hides the function of that name, hence the leading ::.
    QCOMPARE(::order(*m_view), numbers);
    // A result that arrives later takes its place.
    m_view->results()->append(row(6, 22, 500, Kind::Passed, 5));
    QCOMPARE(m_view->sortedResults()->rowCount(), 7);
}

void TestTesterOptimisation::activatedRowIsTheOneShown()
{
    m_view->resultsView()->sortByColumn(m_view->results()->column(QStringLiteral("Net profit")),
                                        Qt::DescendingOrder);
    QSignalSpy activated(m_view.get(), &TesterOptimisationView::rowActivated);
    QTableView *table = m_view->resultsView();
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    table->setFocus();
    table->setCurrentIndex(table->model()->index(1, 0));
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(activated.size(), 1);
    // Combination 3 was appended first, so it is row 0 of the unsorted results and row 1 once
    // sorted. Without the mapping between the two, row 1 would give combination 0.
    const auto activatedRow = activated.at(0).at(0).value<TesterResultRow>();
    QCOMPARE(activatedRow.index, 3); // the second best, 250
    QCOMPARE(activatedRow.inputs.constFirst().value.toDouble(), 16.0);
    QCOMPARE(table->model()->index(1, 2).data().toString(), QStringLiteral("250.00"));
}

QTEST_MAIN(TestTesterOptimisation)
#include "test_testeroptimisation.moc"
