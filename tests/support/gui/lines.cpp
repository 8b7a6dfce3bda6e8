#include "lines.h"

#include "panes/logmodel.h"

QStringList lines(const LogModel *log, qsizetype from)
{
    QStringList out;
    for (qsizetype i = from; i < log->lineCount(); ++i)
        out << log->line(i).source + u": " + log->line(i).message;
    return out;
}
