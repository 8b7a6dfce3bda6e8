#include "sim/simtypes.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <cmath>

QString isoTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QString newId()
{
    static const char hex[] = "0123456789abcdef";
    QString s;
    s.reserve(24);
    QRandomGenerator *g = QRandomGenerator::system();
    for (int i = 0; i < 24; ++i)
        s.append(QLatin1Char(hex[g->bounded(16)]));
    return s;
}

double roundTo(double value, int digits)
{
    const double f = std::pow(10.0, digits);
    return std::round(value * f) / f;
}

bool readClientNumber(const QJsonValue &value, double *out)
{
    if (value.isDouble()) {
        *out = value.toDouble();
        return std::isfinite(*out);
    }
    if (value.isString()) {
        bool ok = false;
        *out = value.toString().trimmed().toDouble(&ok);
        return ok && std::isfinite(*out);
    }
    return false;
}
