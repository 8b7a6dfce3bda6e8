/*
 * Holds log lines, oldest first, as a table of time, source and message, limited in number and
 * text length. append() shortens the texts, drops the oldest lines when the limit is reached and
 * then adds the new line at the end. Row changes run between the model's begin and end calls, so
 * attached views stay in step.
 */
#include "panes/logmodel.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The result, ellipsis included, has at most maxChars characters: 12 characters with a limit of 10
// keep 9 plus the ellipsis, or 8 if the ninth is a high surrogate. A limit below 2 would read
// before the start of the text.
void shorten(QString &text, qsizetype maxChars)
{
    if (text.size() <= maxChars)
        return;
    qsizetype keep = maxChars - 1;
    // Never half of a surrogate pair.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    text.truncate(keep);
    text.append(u'…');
}

} // namespace

LogModel::LogModel(QObject *parent) : QAbstractTableModel(parent) {}

void LogModel::setMaxLines(qsizetype lines)
{
    // At least one line, so append() always has room for its own.
    m_maxLines = std::max<qsizetype>(1, lines);
    if (m_lines.size() > m_maxLines)
        dropOldest(m_lines.size() - m_maxLines);
}

// Needs a count from 1 to the number of lines, as beginRemoveRows() takes an inclusive last row.
void LogModel::dropOldest(qsizetype count)
{
    beginRemoveRows(QModelIndex(), 0, static_cast<int>(count - 1));
    // The list keeps its free space at the front, so this moves no line.
    m_lines.remove(0, count);
    endRemoveRows();
}

void LogModel::append(Line line)
{
    shorten(line.source, maxSourceChars);
    shorten(line.message, maxMessageChars);
    if (m_lines.size() >= m_maxLines)
        dropOldest(m_lines.size() - m_maxLines + 1);
    // Read after the drop: at a full limit of 100 one line goes and the new row is 99.
    const int row = static_cast<int>(m_lines.size());
    beginInsertRows(QModelIndex(), row, row);
    m_lines.append(std::move(line));
    endInsertRows();
}

int LogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

int LogModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant LogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    const Line &line = m_lines.at(index.row());
    switch (index.column()) {
    case 0:
        return role == Qt::DisplayRole ? line.time : QVariant();
    case 1:
        return role == Qt::DisplayRole ? line.source : QVariant();
    case 2:
        // Long messages are cut at the column edge; the tool tip shows them as kept.
        return line.message;
    default:
        return QVariant();
    }
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return QCoreApplication::translate("TerminalPane", "Time");
    case 1:
        return QCoreApplication::translate("TerminalPane", "Source");
    case 2:
        return QCoreApplication::translate("TerminalPane", "Message");
    default:
        return QVariant();
    }
}
