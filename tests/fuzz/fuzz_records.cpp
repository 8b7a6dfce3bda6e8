// The record readers on any JSON the server could send: every member read as a number, an
// integer, a label, a time stamp and a price text.
#include "fuzzsupport.h"

#include "net/records.h"

#include <QJsonArray>
#include <QJsonObject>

static void readRecord(const QJsonObject &record)
{
    for (auto it = record.begin(); it != record.end(); ++it) {
        const double number = jsonNumber(it.value());
        const int digits = jsonInt(it.value(), 5);
        (void)formatPrice(number, digits);
        (void)formatMoney(number);
        (void)parseTimestamp(it.value().toString());
        (void)shortId(it.value().toString());
    }
    (void)accountLabel(record);
    (void)tradeTypeText(record);
    (void)symbolDigits(record);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = fuzzJson(data, size);
    if (document.isObject()) {
        readRecord(document.object());
        return 0;
    }
    const QJsonArray array = document.array();
    for (const QJsonValue &value : array)
        readRecord(value.toObject());
    (void)digitsMap(array);
    for (qsizetype i = 1; i < array.size(); ++i)
        (void)symbolSortsBefore(array.at(i - 1).toObject(), array.at(i).toObject());
    return 0;
}
