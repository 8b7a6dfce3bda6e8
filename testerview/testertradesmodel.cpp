#include "testerview/testertradesmodel.h"

#include "look/palette.h"
#include "testerview/testertexts.h"

#include <QColor>

namespace {

constexpr int typeColumn = 2;
constexpr int profitColumn = 10;

} // namespace

TesterTradesModel::TesterTradesModel(QObject *parent)
    : QAbstractTableModel(parent), m_columns(TesterTexts::tradeColumns())
{
}

TesterTradesModel::~TesterTradesModel() = default;

void TesterTradesModel::setTrades(const QList<TesterTrade> &trades, int digits)
{
    beginResetModel();
    m_trades = trades;
    m_cells.clear();
    m_cells.reserve(trades.size());
    for (const TesterTrade &trade : trades)
        m_cells.append(TesterTexts::tradeCells(trade, digits));
    endResetModel();
}

int TesterTradesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_cells.size());
}

int TesterTradesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant TesterTradesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cells.size())
        return {};
    const QStringList &cells = m_cells.at(index.row());
    if (index.column() >= cells.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cells.at(index.column());
    case Qt::TextAlignmentRole:
        if (index.column() >= 3 && index.column() != 7 && index.column() != 11)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole: {
        const TesterTrade &trade = m_trades.at(index.row());
        if (index.column() == typeColumn)
            return QColor(trade.buy ? Palette::buy : Palette::sell);
        if (index.column() == profitColumn)
            return QColor::fromString(Palette::profitColorName(trade.profit));
        return {};
    }
    default:
        return {};
    }
}

QVariant TesterTradesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_columns.size())
        return {};
    return m_columns.at(section);
}
