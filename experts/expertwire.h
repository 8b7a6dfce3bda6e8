#pragma once

#include "market/candle.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The messages between the terminal and an expert process: a frame is a 32-bit little-endian
// length, then a type byte and the payload. Numbers are little-endian, texts a 32-bit byte count
// and UTF-8. Every reader checks each field against what is left, so a frame from a process we
// do not trust can be wrong but never read past its end or make us allocate more than it holds.
namespace ExpertWire {

constexpr quint32 protocolVersion = 1;
// The terminal sends histories in parts, so no frame to a child is large.
constexpr quint32 maxFrameToChild = 8 * 1024 * 1024;
// Lines are cut to 1,000 characters and a comment to 4,000, so this is plenty.
constexpr quint32 maxFrameFromChild = 64 * 1024;
constexpr int historyPart = 65536;

enum class Type : quint8
{
    // Terminal to child.
    Init = 1,    // name, file name, source, symbol, digits, budget ms, order limit, window ms,
                 // lines per second
    History = 2, // candles: the series replaced
    Tail = 3,    // from, candles: bars from index `from` replaced (no handler runs)
    Tick = 4,    // sent ns, bid, ask, from, candles: the tail, then OnTick
    Account = 5, // balance, equity
    Trades = 6,  // ids of the open positions on the chart's symbol
    Answer = 7,  // accepted (u8): how the expert's oldest unanswered order ended
    Timer = 8,   // OnTimer
    Stop = 9,    // reason (may be empty): stop with that line, OnDeinit, then exit
              // Terminal to a child started with --tester (a test: the replay runs in the child).
    TestInit = 20,      // file name, source, then the test (TesterWire::writeTest)
    TestBars = 21,      // candles appended to the history to replay
    TestRun = 22,       // replay the history
                        // Child to terminal.
    Ready = 100,        // protocol version, system-call filter on (u8), note
    Loaded = 101,       //
    LoadFailed = 102,   // error
    Log = 103,          // one line of the engine (loaded, handler errors, stop notices)
    Print = 104,        // text
    Alert = 105,        // text
    Console = 106,      // message type, text: the script console
    Comment = 107,      // text
    Dropped = 108,      // count of lines the child left out under the line limit
    Order = 109,        // side (0 buy, 1 sell), lots, sl, tp
    CloseAll = 110,     //
    TimerSet = 111,     // interval ms, 0 = stopped
    Idle = 112,         // ticks and beats handled so far (i64), count, then per OnTick run since
                        // the last Idle: ns from sending to its start, ns it took
    Stopped = 113,      //
                        // A test's child to the terminal.
    TestLine = 120,     // replayed time (i64), text: a line of the expert
    TestTrades = 121,   // trades closed since the last (TesterWire::writeTrade each)
    TestPoints = 122,   // curve points since the last
    TestProgress = 123, // bars done (i64), balance, figures, verdict, lines dropped (i32)
    TestDone = 124,     // partial (u8), error
};

// Appends one frame's fields; finish() fills in the length.
class Writer
{
public:
    explicit Writer(Type type);
    Writer &u8(quint8 value);
    Writer &i32(qint32 value);
    Writer &u32(quint32 value);
    Writer &i64(qint64 value);
    Writer &f64(double value);
    Writer &text(const QString &value);
    Writer &texts(const QStringList &values);
    // count, then the candles [from, from + count) of the list.
    Writer &candles(const QList<Candle> &list, qsizetype from, qsizetype count);
    QByteArray finish();

private:
    QByteArray m_bytes;
};

// Reads fields off one payload. A read past the end, or a text or list longer than its limit,
// makes the reader fail for good; every later read gives 0 or empty.
class Reader
{
public:
    explicit Reader(QByteArrayView payload) : m_data(payload) {}
    quint8 u8();
    qint32 i32();
    quint32 u32();
    qint64 i64();
    double f64();
    QString text(qsizetype maxBytes);
    QStringList texts(qsizetype maxCount, qsizetype maxBytesEach);
    // Appends the candles to list; at most maxCount.
    void candles(QList<Candle> &list, qsizetype maxCount);
    bool ok() const { return m_ok; }
    // Everything was read and nothing failed.
    bool done() const { return m_ok && m_pos == m_data.size(); }

private:
    bool take(qsizetype bytes, const char **at);

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

enum class Split
{
    Frame,      // *type and *payload set, *pos moved past the frame
    Incomplete, // wait for more bytes
    Invalid,    // a length of 0 or above the limit
};

// The frame at *pos of bytes.
Split next(const QByteArray &bytes, qsizetype *pos, quint32 maxFrame, Type *type,
           QByteArrayView *payload);

} // namespace ExpertWire
