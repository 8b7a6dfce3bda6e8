/*
 * Shows one test report as a verdict, figures, curve, trades and log, and exports it. setReport
 * keeps a copy of the report and fills the widgets from it; clear drops the copy and empties them.
 * The chart request and both exports work from that copy, so each checks that there is one. Before
 * the curve is drawn, the percentages of the test's rules are turned into equity levels, and the
 * verdict's time into the index of a point. The exported picture is rendered from the curve
 * widget, which therefore has to hold the same report as the copy.
 */
#include "testerview/testerreportview.h"

#include "look/palette.h"
#include "market/timeframes.h"
#include "testerview/equitycurveview.h"
#include "testerview/testerexport.h"
#include "testerview/testertexts.h"
#include "testerview/testertradesmodel.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The curve of a report, with each day's lowest allowed equity and the fixed levels.
void showCurve(EquityCurveView &view, const TesterReport &report)
{
    QList<EquityCurveView::Point> points;
    points.reserve(static_cast<qsizetype>(report.curve.size()));
    for (const TesterPoint &point : report.curve)
        points.append({point.time, point.equity, point.balance});
    EquityCurveView::Rules lines;
    const TesterSettings &s = report.settings;
    if (s.rules) {
        const TesterRules &rules = *s.rules;
        // A percentage of 0 or less means the rule is not set, and its line stays out. With a
        // deposit of 10,000, a maximum loss of 10 gives a level of 9,000 and a target of 8 gives
        // 10,800.
        if (rules.maxLossPct > 0)
            lines.maxLossLevel = s.initialDeposit * (1 - rules.maxLossPct / 100);
        if (rules.profitTargetPct > 0)
            lines.targetLevel = s.initialDeposit * (1 + rules.profitTargetPct / 100);
        if (rules.dailyLossPct > 0) {
            // A day is measured from the balance it started with.
            const qint64 dayStart = qint64(rules.dayStartMinutesUtc) * 60000;
            // Numbers the days from the rule's own start of day. Integer division rounds towards
            // zero, so times before the shifted origin need one less: with a start at 120 minutes,
            // 01:00 on the first day of the epoch is shifted to -3,600,000 ms, where the quotient
            // is 0 but the day is -1. Without the correction it would share day 0 with 03:00.
            const auto dayOf = [dayStart](qint64 time) {
                const qint64 shifted = time - dayStart;
                const qint64 day = shifted / 86400000;
                return shifted % 86400000 < 0 ? day - 1 : day;
            };
            // No earlier day exists for the first one, so it is measured from the deposit.
            double startBalance = s.initialDeposit;
            // Each pass takes one run of neighbouring points that share a day, from i to end
            // inclusive, so the points have to be in time order. Days without points get no line.
            for (qsizetype i = 0; i < points.size();) {
                const qint64 day = dayOf(points.at(i).time);
                qsizetype end = i;
                while (end + 1 < points.size() && dayOf(points.at(end + 1).time) == day)
                    ++end;
                lines.daily.append({i, end, startBalance * (1 - rules.dailyLossPct / 100)});
                // The balance at the day's last point is the start of the next. With a deposit of
                // 10,000 and a daily loss of 5, the first line is at 9,500; if that day closes at
                // 10,400, the next is at 9,880.
                startBalance = points.at(end).balance;
                i = end + 1;
            }
        }
    }
    const TesterVerdict &verdict = report.verdict;
    // Other kinds of verdict have no deciding moment to mark, so the decision fields keep their
    // defaults.
    if (verdict.kind == TesterVerdict::Kind::Passed ||
        verdict.kind == TesterVerdict::Kind::FailedDailyLoss ||
        verdict.kind == TesterVerdict::Kind::FailedMaxLoss) {
        // The bar of the price that decided: the last one starting at or before it.
        const auto after = std::upper_bound(
            points.cbegin(), points.cend(), verdict.time,
            [](qint64 time, const EquityCurveView::Point &point) { return time < point.time; });
        // upper_bound finds the first point later than the verdict. With points at 10:00, 11:00
        // and 12:00 and a verdict at 11:30 that is index 2, so the mark goes to index 1. A verdict
        // before the first point gives -1.
        lines.decidedAt = after - points.cbegin() - 1;
        lines.decision = verdict.text();
        lines.decisionColor = verdict.kind == TesterVerdict::Kind::Passed
                                  ? QColor(Palette::testerTarget)
                              : verdict.kind == TesterVerdict::Kind::FailedDailyLoss
                                  ? QColor(Palette::testerDailyLimit)
                                  : QColor(Palette::testerMaxLoss);
    }
    view.setCurve(points, lines, msForTimeframe(s.timeframe));
}

} // namespace

TesterReportView::TesterReportView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    m_verdict = new QLabel(this);
    m_verdict->setObjectName(QStringLiteral("testerVerdict"));
    m_verdict->setAccessibleDescription(tr("Verdict"));
    QFont bold = m_verdict->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    m_verdict->setFont(bold);
    m_verdict->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Must follow setTextInteractionFlags, which changes the focus policy itself; set earlier, the
    // Tab key would not reach the verdict.
    m_verdict->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(m_verdict);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("testerSummary"));
    m_summary->setAccessibleDescription(tr("The test"));
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);

    auto *split = new QSplitter(Qt::Vertical, this);
    auto *top = new QSplitter(Qt::Horizontal, split);
    m_figures = new QTableWidget(0, 2, top);
    m_figures->setObjectName(QStringLiteral("testerFigures"));
    m_figures->setAccessibleName(tr("Figures"));
    m_figures->setHorizontalHeaderLabels({tr("Figure"), tr("Value")});
    m_figures->verticalHeader()->hide();
    m_figures->horizontalHeader()->setStretchLastSection(true);
    m_figures->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_figures->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_figures->setWordWrap(false);
    m_figures->setMinimumWidth(300);
    m_curve = new EquityCurveView(top);
    m_curve->setObjectName(QStringLiteral("testerCurve"));
    top->addWidget(m_figures);
    top->addWidget(m_curve);
    top->setStretchFactor(1, 1);
    top->setSizes({320, 700});

    m_trades = new TesterTradesModel(this);
    m_tradesView = new QTableView(split);
    m_tradesView->setObjectName(QStringLiteral("testerTrades"));
    m_tradesView->setAccessibleName(tr("Trades"));
    m_tradesView->setModel(m_trades);
    m_tradesView->verticalHeader()->hide();
    m_tradesView->horizontalHeader()->setStretchLastSection(true);
    m_tradesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tradesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tradesView->setWordWrap(false);
    m_tradesView->verticalHeader()->setDefaultSectionSize(m_tradesView->fontMetrics().height() + 6);
    m_log = new QPlainTextEdit(split);
    m_log->setObjectName(QStringLiteral("testerLog"));
    m_log->setAccessibleName(tr("The expert's lines"));
    m_log->setReadOnly(true);
    // Beyond 5000 lines the oldest are dropped, so the end of the log stays, including the note
    // setReport adds there.
    m_log->setMaximumBlockCount(5000);
    // This order fixes the indexes used below: 0 for figures and curve, 1 for trades, 2 for the
    // log.
    split->addWidget(top);
    split->addWidget(m_tradesView);
    split->addWidget(m_log);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setStretchFactor(2, 1);
    split->setSizes({300, 160, 60});
    layout->addWidget(split, 1);

    auto *note = new QLabel(TesterTexts::replayNote(), this);
    note->setObjectName(QStringLiteral("testerReplayNote"));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *buttons = new QHBoxLayout;
    m_showOnChart = new QPushButton(tr("Show on Chart"), this);
    m_showOnChart->setObjectName(QStringLiteral("testerShowOnChart"));
    m_exportHtml = new QPushButton(tr("Export &HTML..."), this);
    m_exportHtml->setObjectName(QStringLiteral("testerExportHtml"));
    m_exportCsv = new QPushButton(tr("Export Trades as &CSV..."), this);
    m_exportCsv->setObjectName(QStringLiteral("testerExportCsv"));
    buttons->addWidget(m_showOnChart);
    buttons->addStretch(1);
    buttons->addWidget(m_exportHtml);
    buttons->addWidget(m_exportCsv);
    layout->addLayout(buttons);
    connect(m_showOnChart, &QPushButton::clicked, this, [this] {
        if (m_report)
            emit showOnChartRequested(*m_report);
    });
    connect(m_exportHtml, &QPushButton::clicked, this, [this] { exportWithDialog(true); });
    connect(m_exportCsv, &QPushButton::clicked, this, [this] { exportWithDialog(false); });
    // Comes last because it touches the widgets and buttons created above.
    clear();
}

TesterReportView::~TesterReportView() = default;

void TesterReportView::clear()
{
    m_report.reset();
    m_verdict->setText(tr("No test has run yet."));
    m_summary->clear();
    m_figures->setRowCount(0);
    m_curve->clear();
    // There are no settings to take the number of digits from, so a fixed 5 is passed with the
    // empty list.
    m_trades->setTrades({}, 5);
    m_log->clear();
    for (QPushButton *button : {m_showOnChart, m_exportHtml, m_exportCsv})
        button->setEnabled(false);
}

void TesterReportView::setReport(const TesterReport &report)
{
    // The copy lets the buttons work long after the caller's report is gone.
    m_report = report;
    m_verdict->setText(TesterTexts::verdict(report));
    m_summary->setText(TesterTexts::summary(report));
    const QList<TesterTexts::Figure> figures = TesterTexts::figures(report);
    // Rows left from a longer report are removed here; setItem then replaces the items of the
    // remaining rows, and the table owns and deletes them.
    m_figures->setRowCount(static_cast<int>(figures.size()));
    for (int row = 0; row < figures.size(); ++row) {
        m_figures->setItem(row, 0, new QTableWidgetItem(figures.at(row).label));
        auto *value = new QTableWidgetItem(figures.at(row).value);
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_figures->setItem(row, 1, value);
    }
    m_figures->resizeColumnsToContents();
    showCurve(*m_curve, report);
    m_trades->setTrades(report.trades, report.settings.digits);
    m_tradesView->resizeColumnsToContents();
    // A copy, so the note about dropped lines appears in the view but does not enter the stored
    // report.
    QStringList lines = report.log;
    if (report.droppedLines > 0)
        lines.append(tr("(%1 more lines left out)").arg(report.droppedLines));
    m_log->setPlainText(lines.join(u'\n'));
    // A report with an error is shown like any other, but it can be neither exported nor put on
    // the chart. The chart also needs at least one trade, while a test without trades can still be
    // exported.
    const bool ran = report.error.isEmpty();
    m_showOnChart->setEnabled(ran && !report.trades.isEmpty());
    m_exportHtml->setEnabled(ran);
    m_exportCsv->setEnabled(ran);
}

// The picture has the fixed exported size, whatever size the curve has on screen.
QString TesterReportView::exportHtml(const QString &path) const
{
    if (!m_report)
        return tr("There is no report to export.");
    return TesterExport::write(path,
                               TesterExport::html(*m_report, m_curve->render(exportedCurveSize)));
}

QString TesterReportView::exportCsv(const QString &path) const
{
    if (!m_report)
        return tr("There is no report to export.");
    return TesterExport::write(path, TesterExport::tradesCsv(*m_report));
}

void TesterReportView::exportWithDialog(bool html)
{
    if (!m_report)
        return;
    // The documents folder when there is one, else the home folder (never the working folder).
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The test for an empty path is needed: QDir takes an empty path as the working folder, so
    // exists() alone would accept it.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    // The three texts are filled in together, so a "%2" inside an expert's name is not taken for a
    // placeholder.
    const QString name = QStringLiteral("%1-%2-%3")
                             .arg(m_report->expertName, m_report->settings.symbol,
                                  labelForTimeframe(m_report->settings.timeframe));
    const QString path =
        html ? QFileDialog::getSaveFileName(this, tr("Export Report"),
                                            QDir(folder).filePath(name + QStringLiteral(".html")),
                                            tr("HTML pages (*.html *.htm)"))
             : QFileDialog::getSaveFileName(this, tr("Export Trades"),
                                            QDir(folder).filePath(name + QStringLiteral(".csv")),
                                            tr("CSV files (*.csv)"));
    // An empty path means the dialog was cancelled, which is not an error and shows no message.
    if (path.isEmpty())
        return;
    const QString error = html ? exportHtml(path) : exportCsv(path);
    // Success is silent; only a non-empty text from the export is shown.
    if (!error.isEmpty())
        QMessageBox::warning(this, html ? tr("Export Report") : tr("Export Trades"), error);
}
