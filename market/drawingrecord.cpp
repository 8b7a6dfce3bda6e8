#include "market/drawingrecord.h"

#include "net/pricesanity.h"
#include "net/records.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

qint64 pointTime(const QJsonValue &value)
{
    if (value.isString()) {
        bool ok = false;
        const qint64 time = value.toString().toLongLong(&ok, 10);
        return ok ? time : 0;
    }
    const double number = value.toDouble(0);
    // Out of range (or not finite) cannot be a bar time; it must not overflow the cast either.
    if (!std::isfinite(number) || std::abs(number) >= 9.2e18)
        return 0;
    return static_cast<qint64>(std::trunc(number));
}

} // namespace

QString defaultDrawingColor()
{
    return QStringLiteral("#e0e0e0");
}

DrawingRecord readDrawing(const QJsonObject &object)
{
    DrawingRecord drawing;
    drawing.id = object.value(QLatin1String("id")).toString();
    drawing.toolType = DrawingTool::fromName(object.value(QLatin1String("toolType")).toString());
    const QJsonArray points = object.value(QLatin1String("points")).toArray();
    drawing.points.reserve(points.size());
    for (const QJsonValue value : points) {
        const QJsonObject point = value.toObject();
        drawing.points.append(DrawingPoint{pointTime(point.value(QLatin1String("time"))),
                                           jsonNumber(point.value(QLatin1String("price")))});
    }
    drawing.style = object.value(QLatin1String("style")).toObject();
    const QString color = drawing.style.value(QLatin1String("color")).toString();
    drawing.color = color.isEmpty() ? defaultDrawingColor() : color;
    const double width = drawing.style.value(QLatin1String("width")).toDouble(1);
    if (width >= 1 && width <= maxDrawingWidth)
        drawing.width = static_cast<int>(width);
    const QString line = drawing.style.value(QLatin1String("line")).toString();
    if (line == u"dash")
        drawing.lineStyle = DrawingLineStyle::Dashed;
    else if (line == u"dot")
        drawing.lineStyle = DrawingLineStyle::Dotted;
    const QJsonValue levels = drawing.style.value(QLatin1String("levels"));
    if (levels.isArray()) {
        drawing.fibonacciLevels = 0;
        for (const QJsonValue level : levels.toArray()) {
            const double ratio = level.toDouble(-1);
            for (std::size_t i = 0; i < fibonacciLevelRatios.size(); ++i) {
                if (std::abs(ratio - fibonacciLevelRatios.at(i)) < 1e-9)
                    drawing.fibonacciLevels |= static_cast<quint8>(1U << i);
            }
        }
    }
    return drawing;
}

QJsonObject drawingStyle(const DrawingRecord &drawing)
{
    QJsonObject style = drawing.style;
    style.insert(QStringLiteral("color"), drawing.color);
    if (drawing.width != 1 || style.contains(QLatin1String("width")))
        style.insert(QStringLiteral("width"), drawing.width);
    if (drawing.lineStyle != DrawingLineStyle::Solid || style.contains(QLatin1String("line"))) {
        const char *name = drawing.lineStyle == DrawingLineStyle::Dashed   ? "dash"
                           : drawing.lineStyle == DrawingLineStyle::Dotted ? "dot"
                                                                           : "solid";
        style.insert(QStringLiteral("line"), QLatin1String(name));
    }
    if (drawing.fibonacciLevels != allFibonacciLevels || style.contains(QLatin1String("levels"))) {
        QJsonArray levels;
        for (std::size_t i = 0; i < fibonacciLevelRatios.size(); ++i) {
            if (drawing.fibonacciLevels & (1U << i))
                levels.append(fibonacciLevelRatios.at(i));
        }
        style.insert(QStringLiteral("levels"), levels);
    }
    return style;
}

bool hasUsablePoints(const DrawingRecord &drawing)
{
    return std::all_of(drawing.points.cbegin(), drawing.points.cend(), [](const DrawingPoint &p) {
        return p.time >= 0 && p.time <= maxDrawingTime && std::isfinite(p.price) &&
               std::abs(p.price) <= PriceSanity::maxPrice;
    });
}

QList<DrawingRecord> parseDrawings(const QJsonArray &array, qsizetype limit)
{
    QList<DrawingRecord> drawings;
    drawings.reserve(std::min(array.size(), limit));
    for (const QJsonValue value : array) {
        if (drawings.size() >= limit)
            break;
        const QJsonObject object = value.toObject();
        if (!DrawingTool::fromName(object.value(QLatin1String("toolType")).toString()).isKnown())
            continue;
        DrawingRecord drawing = readDrawing(object);
        // Far times or absurd prices come only from a faulty or hostile server.
        if (hasUsablePoints(drawing))
            drawings.append(std::move(drawing));
    }
    return drawings;
}

QJsonObject drawingBody(const DrawingRecord &drawing, const QString &symbol,
                        const QString &accountId)
{
    QJsonArray points;
    for (const DrawingPoint &point : drawing.points)
        points.append(QJsonObject{{QStringLiteral("time"), QString::number(point.time)},
                                  {QStringLiteral("price"), point.price}});
    QJsonObject body{{QStringLiteral("symbol"), symbol},
                     {QStringLiteral("toolType"), drawing.toolType.name()},
                     {QStringLiteral("points"), points},
                     {QStringLiteral("style"), drawingStyle(drawing)}};
    if (!accountId.isEmpty())
        body.insert(QStringLiteral("accountId"), accountId);
    return body;
}
