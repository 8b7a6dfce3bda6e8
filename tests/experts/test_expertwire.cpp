// The frames between the terminal and an expert process: every field comes back as written,
// frames are split off a stream however it is cut, and a frame from an untrusted peer that
// lies about a length fails without reading past its end or allocating what it claims.

#include "experts/expertwire.h"

#include <QTest>

#include <cmath>
#include <limits>

using ExpertWire::Reader;
using ExpertWire::Split;
using ExpertWire::Type;
using ExpertWire::Writer;

namespace {

QByteArray payloadOf(const QByteArray &frame)
{
    return frame.mid(5);
}

QByteArray u32(quint32 value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), 4);
}

} // namespace

class TestExpertWire : public QObject
{
    Q_OBJECT

private slots:
    void fieldsComeBackAsWritten()
    {
        const QList<Candle> candles{Candle{1000, 1.5, 2.5, 0.5, 2.0, 7},
                                    Candle{-5, -1e300, 1e-300, 0, -0.0, -3}};
        const QByteArray frame = Writer(Type::Tick)
                                     .u8(200)
                                     .i32(-7)
                                     .u32(4000000000u)
                                     .i64(std::numeric_limits<qint64>::min())
                                     .f64(std::nan(""))
                                     .text(QStringLiteral("caf\u00e9 \U0001F600"))
                                     .texts({QStringLiteral("a"), QString()})
                                     .candles(candles, 0, 2)
                                     .finish();
        QCOMPARE(static_cast<quint8>(frame.at(4)), quint8(Type::Tick));
        const QByteArray payload = payloadOf(frame);
        Reader in(payload);
        QCOMPARE(in.u8(), quint8(200));
        QCOMPARE(in.i32(), -7);
        QCOMPARE(in.u32(), 4000000000u);
        QCOMPARE(in.i64(), std::numeric_limits<qint64>::min());
        QVERIFY(std::isnan(in.f64()));
        QCOMPARE(in.text(100), QStringLiteral("caf\u00e9 \U0001F600"));
        QCOMPARE(in.texts(10, 10), (QStringList{QStringLiteral("a"), QString()}));
        QList<Candle> read;
        in.candles(read, 10);
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(1).time, -5);
        QCOMPARE(read.at(1).open, -1e300);
        QCOMPARE(read.at(0).volume, 7);
        QVERIFY(in.done());
    }

    void framesSplitOffAStream()
    {
        const QByteArray one = Writer(Type::Print).text(QStringLiteral("one")).finish();
        const QByteArray two = Writer(Type::Idle).i64(1).i64(2).finish();
        const QByteArray stream = one + two;
        // Cut at every place: complete frames come out, the rest waits.
        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            const QByteArray bytes = stream.left(cut);
            qsizetype pos = 0;
            Type type{};
            QByteArrayView payload;
            int frames = 0;
            while (ExpertWire::next(bytes, &pos, 1024, &type, &payload) == Split::Frame)
                ++frames;
            QCOMPARE(frames, cut >= stream.size() ? 2 : cut >= one.size() ? 1 : 0);
        }
    }

    void lengthsThatLie_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("split");
        QTest::newRow("length 0") << u32(0) + QByteArray("x") << int(Split::Invalid);
        QTest::newRow("over the limit") << u32(1025) << int(Split::Invalid);
        QTest::newRow("4 GiB") << u32(0xffffffffu) << int(Split::Invalid);
        QTest::newRow("longer than what came")
            << u32(10) + QByteArray("abc") << int(Split::Incomplete);
    }
    void lengthsThatLie()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, split);
        qsizetype pos = 0;
        Type type{};
        QByteArrayView payload;
        QCOMPARE(int(ExpertWire::next(bytes, &pos, 1024, &type, &payload)), split);
        QCOMPARE(pos, 0);
    }

    void fieldsThatLie_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("read");
        QTest::newRow("text past the end") << u32(1000) + QByteArray("abc") << "text";
        QTest::newRow("text over its limit") << u32(200) + QByteArray(200, 'a') << "text";
        QTest::newRow("a billion texts") << u32(1000000000) + u32(1) << "texts";
        QTest::newRow("a billion candles") << u32(1000000000) + QByteArray(44, '\0') << "candles";
        QTest::newRow("number past the end") << QByteArray("abc") << "number";
    }
    void fieldsThatLie()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, read);
        Reader in(payload);
        if (read == u"text") {
            QCOMPARE(in.text(100), QString());
        } else if (read == u"texts") {
            QCOMPARE(in.texts(1000000000, 100), QStringList());
        } else if (read == u"candles") {
            QList<Candle> candles;
            in.candles(candles, 1000000000);
            QVERIFY(candles.isEmpty());
            QVERIFY(candles.capacity() < 1000);
        } else {
            QCOMPARE(in.i64(), 0);
        }
        QVERIFY(!in.ok());
        // Failed for good: later fields read as nothing.
        QCOMPARE(in.u32(), 0u);
        QVERIFY(!in.done());
    }
};

QTEST_GUILESS_MAIN(TestExpertWire)
#include "test_expertwire.moc"
