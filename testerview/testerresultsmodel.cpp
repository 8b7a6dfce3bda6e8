/*
 * Turns finished test results into a table: the run's number, one column per input name, nine
 * figures and the verdict, in that order. reset builds the headers and drops the rows, append adds
 * one row at the end, and data reads a cell either as text for display or as value for sorting.
 * Both work out what a cell holds from its column position alone, so the header order in reset,
 * the order of Figure and the two readers must change together. A row with an error keeps its
 * number and inputs, leaves its figures blank and shows the error as its verdict.
 */
#include "testerview/testerresultsmodel.h"

#include "net/records.h"

#include <QColor>

namespace {

// The figures the table shows, after the number and the inputs.
enum Figure
{
    // The order is the column order: with two inputs, column 3 becomes 3 - 1 - 2 = 0, which is
    // NetProfit.
    NetProfit,
    ProfitFactor,
    ExpectedPayoff,
    Trades,
    WinRate,
    MaxDrawdown,
    MaxDrawdownPct,
    Sharpe,
    RecoveryFactor,
    FigureCount
};

double figure(const TesterFigures &f, int which)
{
    switch (which) {
    case NetProfit:
        return f.netProfit;
    case ProfitFactor:
        return f.profitFactor;
    case ExpectedPayoff:
        return f.expectedPayoff;
    case Trades:
        return f.trades;
    case WinRate:
        return f.winRate;
    case MaxDrawdown:
        return f.maxDrawdown;
    case MaxDrawdownPct:
        return f.maxDrawdownPct;
    case Sharpe:
        return f.sharpe;
    case RecoveryFactor:
        return f.recoveryFactor;
    default:
        return 0;
    }
}

// The trade count is taken from the figures directly, as the double from figure would print with
// decimals or need rounding back.
QString figureText(const TesterFigures &f, int which)
{
    const double value = figure(f, which);
    switch (which) {
    case NetProfit:
    case ExpectedPayoff:
    case MaxDrawdown:
        return formatMoney(value);
    case Trades:
        return QString::number(f.trades);
    case WinRate:
    case MaxDrawdownPct:
        return QString::number(value, 'f', 2) + QStringLiteral(" %");
    default:
        return QString::number(value, 'f', 2);
    }
}

QString inputText(const QJsonValue &value)
{
    // Ten significant digits without trailing zeros: 0.10 shows as 0.1.
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 10);
    return value.toVariant().toString();
}

} // namespace

TesterResultsModel::TesterResultsModel(QObject *parent) : QAbstractTableModel(parent)
{
    // Gives the model its fixed headers at once, so verdictColumn is valid before the first run.
    reset({});
}

TesterResultsModel::~TesterResultsModel() = default;

void TesterResultsModel::reset(const QStringList &inputNames)
{
    beginResetModel();
    m_inputNames = inputNames;
    m_rows.clear();
    // With two inputs this makes 1 + 2 + 9 + 1 = 13 columns, the verdict being column 12.
    m_columns = QStringList{tr("#")} + inputNames +
                QStringList{tr("Net profit"), tr("Profit factor"), tr("Expected payoff"),
                            tr("Trades"),     tr("Win rate"),      tr("Maximum drawdown"),
                            tr("Drawdown %"), tr("Sharpe ratio"),  tr("Recovery factor"),
                            tr("Verdict")};
    endResetModel();
}

void TesterResultsModel::append(const TesterResultRow &row)
{
    const int at = static_cast<int>(m_rows.size());
    // Views must hear of the new row before the list grows; with three rows present, the new one
    // is row 3.
    beginInsertRows(QModelIndex(), at, at);
    m_rows.append(row);
    endInsertRows();
}

int TesterResultsModel::verdictColumn() const
{
    return static_cast<int>(m_columns.size()) - 1;
}

int TesterResultsModel::column(const QString &header) const
{
    return static_cast<int>(m_columns.indexOf(header));
}

// A pass on day 5 ranks 29995 and one on day 12 ranks 29988; a failure on day 12 ranks 10012,
// above one on day 3 at 10003. No verdict ranks 0.
double TesterResultsModel::verdictRank(const TesterVerdict &verdict)
{
    // Days stay far below 10,000, so the kind always outweighs the day.
    switch (verdict.kind) {
    case TesterVerdict::Kind::Passed:
        return 30000 - verdict.day;
    case TesterVerdict::Kind::NotReached:
        return 20000;
    case TesterVerdict::Kind::FailedDailyLoss:
    case TesterVerdict::Kind::FailedMaxLoss:
        return 10000 + verdict.day;
    case TesterVerdict::Kind::None:
        break;
    }
    return 0;
}

int TesterResultsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TesterResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant TesterResultsModel::value(const TesterResultRow &row, int column) const
{
    if (column == 0)
        return row.index + 1;
    const int input = column - 1;
    if (input < m_inputNames.size()) {
        // Inputs are matched by name, so their order within a row does not matter; a name the row
        // lacks gives an empty cell.
        for (const TesterInput &each : row.inputs)
            if (each.name == m_inputNames.at(input))
                return each.value.toVariant();
        return {};
    }
    // -1 puts a failed run below even a run without a verdict, which ranks 0.
    if (column == verdictColumn())
        return row.error.isEmpty() ? verdictRank(row.verdict) : -1.0;
    if (!row.error.isEmpty())
        return -1e300; // a failed run sorts below every figure
    return figure(row.figures, input - static_cast<int>(m_inputNames.size()));
}

QString TesterResultsModel::text(const TesterResultRow &row, int column) const
{
    if (column == 0)
        return QString::number(row.index + 1);
    const int input = column - 1;
    if (input < m_inputNames.size()) {
        for (const TesterInput &each : row.inputs)
            if (each.name == m_inputNames.at(input))
                return inputText(each.value);
        return QString();
    }
    if (column == verdictColumn()) {
        if (!row.error.isEmpty())
            return row.error;
        const QString verdict = row.verdict.text();
        return verdict.isEmpty() ? tr("no rules") : verdict;
    }
    if (!row.error.isEmpty())
        return QString();
    return figureText(row.figures, input - static_cast<int>(m_inputNames.size()));
}

QVariant TesterResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const TesterResultRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return text(row, index.column());
    // A sorting proxy has to be set to this role; by the displayed strings "10" would come before
    // "9".
    case sortRole:
        return value(row, index.column());
    case Qt::TextAlignmentRole:
        if (index.column() != verdictColumn())
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TesterResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_columns.size())
        return {};
    return m_columns.at(section);
}
