#include "net/feedhello.h"

#include <QJsonArray>

FeedHello FeedHello::read(const QJsonObject &hello)
{
    return {SymbolRecord::readAll(hello.value(QLatin1String("symbols")).toArray()),
            readQuotes(hello.value(QLatin1String("prices")).toObject())};
}
