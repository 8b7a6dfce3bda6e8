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
const QString keyPrice = QStringLiteral("price");
const QString keyRsiLevels = QStringLiteral("rsiLevels");
const QString keyBands = QStringLiteral("bands");
const QString keyMacd = QStringLiteral("macd");
const QString keyStochastic = QStringLiteral("stochastic");
const QString keyAtr = QStringLiteral("atr");
const QString keyShown = QStringLiteral("shown");
const QString keyDeviations = QStringLiteral("deviations");
const QString keyFast = QStringLiteral("fast");
const QString keySlow = QStringLiteral("slow");
const QString keySignal = QStringLiteral("signal");
const QString keyK = QStringLiteral("k");
const QString keyD = QStringLiteral("d");
const QString keySlowing = QStringLiteral("slowing");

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

double numberOr(const QJsonValue &value, double fallback)
{
    const double number = value.toDouble(fallback);
    return value.isDouble() && std::isfinite(number) ? number : fallback;
}

// The parameters read beyond any sane range are clamped by Studies::sane afterwards; here they
// only have to fit an int.
constexpr int anyPeriod = 1000000;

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

QString ChartSettings::defaultBandsColor()
{
    return QStringLiteral("#4db6ac");
}

QJsonObject ChartSettings::toJson() const
{
    QJsonArray mas;
    for (const Average &average : averages) {
        QJsonObject entry{
            {keyType, average.exponential ? QStringLiteral("ema") : QStringLiteral("sma")},
            {keyPeriod, average.period},
            {keyColor, average.color}};
        if (average.price != AppliedPrice::Close)
            entry.insert(keyPrice, appliedPriceKey(average.price));
        mas.append(entry);
    }
    QJsonObject colorObject;
    for (int role = 0; role < roleCount; ++role)
        colorObject.insert(roleKey(role), colors.at(static_cast<size_t>(role)));
    return QJsonObject{
        {keyMas, mas},
        {keyRsi, rsi},
        {keyRsiPeriod, rsiPeriod},
        {keyChartType, chartType.number()},
        {keyChartShift, chartShift},
        {keyAutoScroll, autoScroll},
        {keyColors, colorObject},
        {keyRsiLevels, QJsonArray{rsiLevels.low, rsiLevels.high}},
        {keyBands, QJsonObject{{keyShown, bands.shown},
                               {keyPeriod, bands.params.period},
                               {keyDeviations, bands.params.deviations},
                               {keyColor, bands.color}}},
        {keyMacd, QJsonObject{{keyShown, macd.shown},
                              {keyFast, macd.params.fast},
                              {keySlow, macd.params.slow},
                              {keySignal, macd.params.signal}}},
        {keyStochastic, QJsonObject{{keyShown, stochastic.shown},
                                    {keyK, stochastic.params.kPeriod},
                                    {keyD, stochastic.params.dPeriod},
                                    {keySlowing, stochastic.params.slowing}}},
        {keyAtr, QJsonObject{{keyShown, atr.shown}, {keyPeriod, atr.params.period}}}};
}

ChartSettingsChange ChartSettingsChange::fromJson(const QJsonObject &object)
{
    ChartSettingsChange change;
    const QJsonArray mas = object.value(keyMas).toArray();
    for (const QJsonValue value : mas) {
        const QJsonObject entry = value.toObject();
        change.averages.append(ChartSettings::Average{
            entry.value(keyType).toString() == u"ema", intOr(entry.value(keyPeriod), 20, 2, 400),
            colorOr(entry.value(keyColor), ChartSettings::defaultAverageColor()),
            appliedPriceFromKey(entry.value(keyPrice).toString()).value_or(AppliedPrice::Close)});
    }
    const QJsonArray levels = object.value(keyRsiLevels).toArray();
    if (levels.size() == 2 && levels.at(0).isDouble() && levels.at(1).isDouble()) {
        const double low = levels.at(0).toDouble();
        const double high = levels.at(1).toDouble();
        if (low > 0 && low < high && high < 100)
            change.rsiLevels = ChartSettings::RsiLevels{low, high};
    }
    // An indicator's member read whole: a member that is not an object reads as the default
    // indicator, hidden.
    const auto member = [&object](const QString &key) -> std::optional<QJsonObject> {
        if (!object.contains(key))
            return std::nullopt;
        return object.value(key).toObject();
    };
    if (const auto o = member(keyBands)) {
        ChartSettings::Bands bands;
        bands.shown = o->value(keyShown).toBool();
        bands.params = Studies::sane(Studies::BandsParams{
            intOr(o->value(keyPeriod), 20, 0, anyPeriod), numberOr(o->value(keyDeviations), 2.0)});
        bands.color = colorOr(o->value(keyColor), ChartSettings::defaultBandsColor());
        change.bands = bands;
    }
    if (const auto o = member(keyMacd)) {
        change.macd = ChartSettings::Macd{
            o->value(keyShown).toBool(),
            Studies::sane(Studies::MacdParams{intOr(o->value(keyFast), 12, 0, anyPeriod),
                                              intOr(o->value(keySlow), 26, 0, anyPeriod),
                                              intOr(o->value(keySignal), 9, 0, anyPeriod)})};
    }
    if (const auto o = member(keyStochastic)) {
        change.stochastic = ChartSettings::Stochastic{
            o->value(keyShown).toBool(),
            Studies::sane(Studies::StochasticParams{intOr(o->value(keyK), 14, 0, anyPeriod),
                                                    intOr(o->value(keyD), 3, 0, anyPeriod),
                                                    intOr(o->value(keySlowing), 3, 0, anyPeriod)})};
    }
    if (const auto o = member(keyAtr)) {
        change.atr = ChartSettings::Atr{
            o->value(keyShown).toBool(),
            Studies::sane(Studies::AtrParams{intOr(o->value(keyPeriod), 14, 0, anyPeriod)})};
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
