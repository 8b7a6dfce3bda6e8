#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// An append-only log of time, source and message lines for the Toolbox's Journal and Experts
// tabs, shown by LogView. It keeps the newest maxLines() lines (the oldest are dropped, one per
// append, so an append costs the same however long the run) and cuts overlong texts, so that
// whatever a server or a script writes, the log's memory stays bounded.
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

    static constexpr qsizetype defaultMaxLines = 10000;
    // Longer sources and messages are cut, ending in an ellipsis.
    static constexpr qsizetype maxSourceChars = 100;
    static constexpr qsizetype maxMessageChars = 1000;

    explicit LogModel(QObject *parent = nullptr);

    void append(Line line);
    qsizetype maxLines() const { return m_maxLines; }
    // Drops the oldest lines beyond the new bound at once.
    void setMaxLines(qsizetype lines);
    qsizetype lineCount() const { return m_lines.size(); }
    const Line &line(qsizetype index) const { return m_lines.at(index); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void dropOldest(qsizetype count);

    QList<Line> m_lines;
    qsizetype m_maxLines = defaultMaxLines;
};
