#include "net/symbolrecord.h"

#include "net/records.h"

#include <algorithm>

SymbolRecord SymbolRecord::read(const QJsonObject &symbol)
{
    SymbolRecord record;
    record.name = symbol.value(QLatin1String("name")).toString();
    record.description = symbol.value(QLatin1String("description")).toString();
    record.digits = std::clamp(jsonInt(symbol.value(QLatin1String("digits")), 5), 0, 10);
    record.dailyOpen = jsonNumber(symbol.value(QLatin1String("dailyOpen")));
    record.contractSize = jsonNumber(symbol.value(QLatin1String("contractSize")));
    record.commission = jsonNumber(symbol.value(QLatin1String("commission")));
    record.swapLong = jsonNumber(symbol.value(QLatin1String("swapLong")));
    record.swapShort = jsonNumber(symbol.value(QLatin1String("swapShort")));
    record.sortOrder = jsonInt(symbol.value(QLatin1String("sortOrder")), 0);
    record.quoteCurrency = symbol.value(QLatin1String("quoteCurrency")).toString();
    return record;
}

QList<SymbolRecord> SymbolRecord::readAll(const QJsonArray &symbols)
{
    QList<SymbolRecord> records;
    records.reserve(symbols.size());
    for (const QJsonValue value : symbols)
        records.append(read(value.toObject()));
    return records;
}

bool SymbolRecord::sortsBefore(const SymbolRecord &a, const SymbolRecord &b)
{
    if (a.sortOrder != b.sortOrder)
        return a.sortOrder < b.sortOrder;
    return a.name < b.name;
}
