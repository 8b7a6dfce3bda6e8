#include "experts/expertwire.h"

#include <QtEndian>

#include <cstring>

namespace ExpertWire {

namespace {

constexpr qsizetype candleBytes = 8 + 4 * 8 + 4;

template <typename T> void put(QByteArray &bytes, T value)
{
    const T le = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char *>(&le), sizeof(T));
}

void putDouble(QByteArray &bytes, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    put(bytes, bits);
}

} // namespace

Writer::Writer(Type type)
{
    m_bytes.reserve(64);
    put<quint32>(m_bytes, 0);
    m_bytes.append(static_cast<char>(type));
}

Writer &Writer::u8(quint8 value)
{
    m_bytes.append(static_cast<char>(value));
    return *this;
}

Writer &Writer::i32(qint32 value)
{
    put(m_bytes, value);
    return *this;
}

Writer &Writer::u32(quint32 value)
{
    put(m_bytes, value);
    return *this;
}

Writer &Writer::i64(qint64 value)
{
    put(m_bytes, value);
    return *this;
}

Writer &Writer::f64(double value)
{
    putDouble(m_bytes, value);
    return *this;
}

Writer &Writer::text(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    put(m_bytes, static_cast<quint32>(utf8.size()));
    m_bytes.append(utf8);
    return *this;
}

Writer &Writer::texts(const QStringList &values)
{
    put(m_bytes, static_cast<quint32>(values.size()));
    for (const QString &value : values)
        text(value);
    return *this;
}

Writer &Writer::candles(const QList<Candle> &list, qsizetype from, qsizetype count)
{
    put(m_bytes, static_cast<quint32>(count));
    m_bytes.reserve(m_bytes.size() + count * candleBytes);
    for (qsizetype i = from; i < from + count; ++i) {
        const Candle &c = list.at(i);
        put(m_bytes, c.time);
        putDouble(m_bytes, c.open);
        putDouble(m_bytes, c.high);
        putDouble(m_bytes, c.low);
        putDouble(m_bytes, c.close);
        put(m_bytes, c.volume);
    }
    return *this;
}

QByteArray Writer::finish()
{
    const quint32 length = qToLittleEndian(static_cast<quint32>(m_bytes.size() - 4));
    std::memcpy(m_bytes.data(), &length, sizeof length);
    return std::move(m_bytes);
}

bool Reader::take(qsizetype bytes, const char **at)
{
    if (!m_ok || bytes < 0 || bytes > m_data.size() - m_pos) {
        m_ok = false;
        return false;
    }
    *at = m_data.data() + m_pos;
    m_pos += bytes;
    return true;
}

quint8 Reader::u8()
{
    const char *at = nullptr;
    return take(1, &at) ? static_cast<quint8>(*at) : 0;
}

qint32 Reader::i32()
{
    const char *at = nullptr;
    return take(4, &at) ? qFromLittleEndian<qint32>(at) : 0;
}

quint32 Reader::u32()
{
    const char *at = nullptr;
    return take(4, &at) ? qFromLittleEndian<quint32>(at) : 0;
}

qint64 Reader::i64()
{
    const char *at = nullptr;
    return take(8, &at) ? qFromLittleEndian<qint64>(at) : 0;
}

double Reader::f64()
{
    const char *at = nullptr;
    if (!take(8, &at))
        return 0;
    const quint64 bits = qFromLittleEndian<quint64>(at);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString Reader::text(qsizetype maxBytes)
{
    const quint32 size = u32();
    if (size > maxBytes) {
        m_ok = false;
        return {};
    }
    const char *at = nullptr;
    if (!take(size, &at))
        return {};
    return QString::fromUtf8(at, size);
}

QStringList Reader::texts(qsizetype maxCount, qsizetype maxBytesEach)
{
    const quint32 count = u32();
    // Each text needs at least its 4-byte size, so a count the payload cannot hold fails early.
    if (!m_ok || count > maxCount || count > (m_data.size() - m_pos) / 4) {
        m_ok = false;
        return {};
    }
    QStringList values;
    values.reserve(count);
    for (quint32 i = 0; i < count && m_ok; ++i)
        values.append(text(maxBytesEach));
    return m_ok ? values : QStringList();
}

void Reader::candles(QList<Candle> &list, qsizetype maxCount)
{
    const quint32 count = u32();
    if (!m_ok || count > maxCount || count > (m_data.size() - m_pos) / candleBytes) {
        m_ok = false;
        return;
    }
    list.reserve(list.size() + count);
    for (quint32 i = 0; i < count; ++i) {
        Candle c;
        c.time = i64();
        c.open = f64();
        c.high = f64();
        c.low = f64();
        c.close = f64();
        c.volume = i32();
        list.append(c);
    }
}

Split next(const QByteArray &bytes, qsizetype *pos, quint32 maxFrame, Type *type,
           QByteArrayView *payload)
{
    const qsizetype left = bytes.size() - *pos;
    if (left < 4)
        return Split::Incomplete;
    const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + *pos);
    if (length == 0 || length > maxFrame)
        return Split::Invalid;
    if (left - 4 < qsizetype(length))
        return Split::Incomplete;
    const char *start = bytes.constData() + *pos + 4;
    *type = static_cast<Type>(static_cast<quint8>(start[0]));
    *payload = QByteArrayView(start + 1, length - 1);
    *pos += 4 + length;
    return Split::Frame;
}

} // namespace ExpertWire
