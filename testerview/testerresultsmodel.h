#pragma once

#include "tester/testeroptimiser.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// The results of an optimisation, one row per combination as it finishes: the combination's
// number and inputs, the figures, then the verdict. Every cell sorts by the number it shows
// (sortRole); the verdict by how good it is: passed before not reached before failed, a
// quicker pass and a later failure first.
class TesterResultsModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TesterResultsModel)

public:
    static constexpr int sortRole = Qt::UserRole + 1;

    explicit TesterResultsModel(QObject *parent = nullptr);
    ~TesterResultsModel() override;

    // Empties the table and names its input columns.
    void reset(const QStringList &inputNames);
    void append(const TesterResultRow &row);
    const TesterResultRow &row(int index) const { return m_rows.at(index); }
    int verdictColumn() const;
    // The column of a figure by its header, -1 when there is none.
    int column(const QString &header) const;
    // How good a verdict is, larger being better.
    static double verdictRank(const TesterVerdict &verdict);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QVariant value(const TesterResultRow &row, int column) const;
    QString text(const TesterResultRow &row, int column) const;

    QStringList m_inputNames;
    QStringList m_columns;
    QList<TesterResultRow> m_rows;
};
