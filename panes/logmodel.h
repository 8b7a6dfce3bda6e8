#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// An append-only log of time, source and message lines for the Toolbox's Journal and Experts
// tabs, shown by LogView.
class LogModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogModel)

public:
    struct Line
    {
        QString time;
        QString source;
        QString message;
    };

    explicit LogModel(QObject *parent = nullptr);

    void append(Line line);
    qsizetype lineCount() const { return m_lines.size(); }
    const Line &line(qsizetype index) const { return m_lines.at(index); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<Line> m_lines;
};
