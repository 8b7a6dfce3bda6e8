#include "market/chartsettings.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

const QString keyMas = QStringLiteral("mas");
const QString keyType = QStringLiteral("type");
const QString keyPeriod = QStringLiteral("period");
const QString keyColor = QStringLiteral("color");
const QString keyRsi = QStringLiteral("rsi");
const QString keyRsiPeriod = QStringLiteral("rsiPeriod");
const QString keyChartType = QStringLiteral("chartType");
const QString keyChartShift = QStringLiteral("chartShift");
const QString keyAutoScroll = QStringLiteral("autoScroll");
const QString keyColors = QStringLiteral("colors");

// An integer member, or fallback when it is missing or not a number; fractions are cut and
// values beyond what an int holds are clamped, so a hand-edited file cannot overflow.
int intOr(const QJsonValue &value, int fallback, int low, int high)
{
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return fallback;
    return static_cast<int>(
        std::clamp(std::trunc(number), static_cast<double>(low), static_cast<double>(high)));
}

QString colorOr(const QJsonValue &value, const QString &fallback)
{
    const QString name = value.toString();
    return name.isEmpty() ? fallback : name;
}

} // namespace

QString ChartSettings::roleKey(int role)
{
    static const std::array<QString, roleCount> keys{QStringLiteral("bg"),   QStringLiteral("grid"),
                                                     QStringLiteral("axis"), QStringLiteral("up"),
                                                     QStringLiteral("down"), QStringLiteral("line"),
                                                     QStringLiteral("vol")};
    return keys.at(static_cast<size_t>(role));
}

ChartSettings::ColorNames ChartSettings::defaultColors()
{
    return {QStringLiteral("#000000"), QStringLiteral("#232323"), QStringLiteral("#c0c0c0"),
            QStringLiteral("#00e600"), QStringLiteral("#ffffff"), QStringLiteral("#4fc3f7"),
            QStringLiteral("#2f6b3f")};
}

ChartSettings::ColorNames ChartSettings::blackWhiteColors()
{
    return {QStringLiteral("#ffffff"), QStringLiteral("#d6d6d6"), QStringLiteral("#333333"),
            QStringLiteral("#000000"), QStringLiteral("#000000"), QStringLiteral("#1f6fb2"),
            QStringLiteral("#c8d8c8")};
}

QString ChartSettings::paletteColor(qsizetype existing)
{
    static const std::array<QString, 5> palette{
        QStringLiteral("#ffd54f"), QStringLiteral("#4fc3f7"), QStringLiteral("#ba68c8"),
        QStringLiteral("#ff8a65"), QStringLiteral("#81c784")};
    return palette.at(static_cast<size_t>(std::max<qsizetype>(existing, 0) % 5));
}

QString ChartSettings::defaultAverageColor()
{
    return QStringLiteral("#ffd54f");
}

QJsonObject ChartSettings::toJson() const
{
    QJsonArray mas;
    for (const Average &average : averages)
        mas.append(QJsonObject{
            {keyType, average.exponential ? QStringLiteral("ema") : QStringLiteral("sma")},
            {keyPeriod, average.period},
            {keyColor, average.color}});
    QJsonObject colorObject;
    for (int role = 0; role < roleCount; ++role)
        colorObject.insert(roleKey(role), colors.at(static_cast<size_t>(role)));
    return QJsonObject{{keyMas, mas},
                       {keyRsi, rsi},
                       {keyRsiPeriod, rsiPeriod},
                       {keyChartType, chartType.number()},
                       {keyChartShift, chartShift},
                       {keyAutoScroll, autoScroll},
                       {keyColors, colorObject}};
}

ChartSettingsChange ChartSettingsChange::fromJson(const QJsonObject &object)
{
    ChartSettingsChange change;
    const QJsonArray mas = object.value(keyMas).toArray();
    for (const QJsonValue value : mas) {
        const QJsonObject entry = value.toObject();
        change.averages.append(ChartSettings::Average{
            entry.value(keyType).toString() == u"ema", intOr(entry.value(keyPeriod), 20, 2, 400),
            colorOr(entry.value(keyColor), ChartSettings::defaultAverageColor())});
    }
    if (object.value(keyRsi).toBool())
        change.rsiPeriod = intOr(object.value(keyRsiPeriod), 14, 2, 10000);
    if (object.contains(keyChartType))
        change.chartType = ChartType(intOr(object.value(keyChartType), 0, -1, ChartType::count));
    if (object.contains(keyChartShift))
        change.chartShift = object.value(keyChartShift).toBool();
    change.autoScrollOff =
        object.contains(keyAutoScroll) && object.value(keyAutoScroll) == QJsonValue(false);
    if (object.contains(keyColors)) {
        const QJsonObject colorObject = object.value(keyColors).toObject();
        ChartSettings::ColorNames names = ChartSettings::defaultColors();
        for (int role = 0; role < ChartSettings::roleCount; ++role) {
            QString &name = names.at(static_cast<size_t>(role));
            name = colorOr(colorObject.value(ChartSettings::roleKey(role)), name);
        }
        change.colors = names;
    }
    return change;
}
