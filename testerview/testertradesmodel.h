#pragma once

#include "experts/testerreport.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The trades of a report as a table, one row per trade in ticket order.
class TesterTradesModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TesterTradesModel)

public:
    explicit TesterTradesModel(QObject *parent = nullptr);
    ~TesterTradesModel() override;

    void setTrades(const QList<TesterTrade> &trades, int digits);
    const QList<TesterTrade> &trades() const { return m_trades; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<TesterTrade> m_trades;
    QList<QStringList> m_cells; // made once per report, not per paint
    QStringList m_columns;
};
