// The record readers on any JSON the server could send: every member read as a number, an
// integer, a label, a time stamp and a price text, and the whole value read as each record.
#include "fuzzsupport.h"

#include "net/accountrecord.h"
#include "net/accountupdate.h"
#include "net/feedhello.h"
#include "net/newscalendar.h"
#include "net/orderschange.h"
#include "net/records.h"
#include "net/symbolrecord.h"
#include "net/tradeprofit.h"
#include "net/traderecord.h"
#include "net/userrecord.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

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
    (void)AccountRecord::read(record).label();
    (void)TradeRecord::read(record).typeText();
    (void)formatPrice(0, SymbolRecord::read(record).digits);
    (void)FeedHello::read(record);
    (void)OrdersChange::read(record);
    (void)AccountUpdate::read(record);
    (void)UserRecord::read(record);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = fuzzJson(data, size);
    (void)NewsCalendar::read(document, 15);
    if (document.isObject()) {
        readRecord(document.object());
        return 0;
    }
    const QJsonArray array = document.array();
    for (const QJsonValue value : array)
        readRecord(value.toObject());
    (void)AccountRecord::readAll(array);
    (void)TradeRecord::readAll(array);
    (void)TradeProfit::readAll(array);
    QList<SymbolRecord> symbols = SymbolRecord::readAll(array);
    std::sort(symbols.begin(), symbols.end(), SymbolRecord::sortsBefore);
    return 0;
}
