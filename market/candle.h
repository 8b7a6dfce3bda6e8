#pragma once

#include <QJsonArray>
#include <QList>
#include <QtGlobal>

// One bar. Series are kept oldest first and the last bar is the forming one. Plain fields only:
// a long history is one contiguous block of these.
struct Candle
{
    qint64 time = 0; // bar start, ms since the Unix epoch, UTC
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    qint32 volume = 0; // server volume, or the number of live prices folded into the bar
};

// 44 bytes of fields, padded only to the alignment of the doubles.
static_assert(sizeof(Candle) <= 48);

// The candle answer of the server: an array of {"timestamp", "open", "high", "low", "close",
// "volume"}. Records whose timestamp does not parse or is not after the epoch are skipped;
// a timestamp without a zone is read as UTC.
QList<Candle> parseCandles(const QJsonArray &array);
// The same form written: what parseCandles reads back, times in UTC with milliseconds.
QJsonArray candlesJson(const QList<Candle> &candles);

// How a live price changed a series.
enum class TickEffect
{
    Updated,  // folded into the newest bar
    Ignored,  // older than the newest bar; nothing changed
    Appended, // started a new bar
};

// Folds one live price at time t into the forming bar of a series of barMs bars, or starts a
// new bar aligned to whole multiples of barMs since the epoch. The price is the mid of bid and
// ask; when one side is missing (not above 0) the other side is used alone.
TickEffect foldTick(QList<Candle> &candles, qint64 barMs, double bid, double ask, qint64 t);

// Bar start of time t for bars of barMs (floor division, so times before the epoch work too).
qint64 barStart(qint64 t, qint64 barMs);
