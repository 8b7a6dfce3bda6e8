// The candle history answer, then a live price folded into what it gave: every kept bar starts
// after the epoch, and the fold never leaves a bar whose high is below its low.
#include "fuzzsupport.h"

#include "market/candle.h"

#include <QJsonArray>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = fuzzJson(data, size);
    QList<Candle> candles = parseCandles(document.array());
    for (const Candle &candle : std::as_const(candles)) {
        if (candle.time <= 0)
            __builtin_trap();
    }
    if (!candles.isEmpty()) {
        const Candle last = candles.constLast();
        const double price = last.close > 0 ? last.close * 1.001 : 1.0;
        foldTick(candles, 60000, price, price, last.time + 1000);
        const Candle &folded = candles.constLast();
        if (last.high >= last.low && folded.high < folded.low)
            __builtin_trap();
    }
    return 0;
}
