#pragma once

#include <QStringList>

class LogModel;

// The log's lines from `from` on, each as "source: message", as a reader sees them.
QStringList lines(const LogModel *log, qsizetype from = 0);
