#include "market/appliedprice.h"

#include <array>

double appliedPrice(const Candle &candle, AppliedPrice price)
{
    switch (price) {
    case AppliedPrice::Close:
        return candle.close;
    case AppliedPrice::Open:
        return candle.open;
    case AppliedPrice::High:
        return candle.high;
    case AppliedPrice::Low:
        return candle.low;
    case AppliedPrice::Median:
        return (candle.high + candle.low) / 2.0;
    case AppliedPrice::Typical:
        return (candle.high + candle.low + candle.close) / 3.0;
    }
    return candle.close;
}

namespace {

const std::array<QString, appliedPriceCount> &keys()
{
    static const std::array<QString, appliedPriceCount> all{
        QStringLiteral("close"), QStringLiteral("open"),   QStringLiteral("high"),
        QStringLiteral("low"),   QStringLiteral("median"), QStringLiteral("typical")};
    return all;
}

} // namespace

QString appliedPriceKey(AppliedPrice price)
{
    return keys().at(static_cast<size_t>(price));
}

std::optional<AppliedPrice> appliedPriceFromKey(const QString &key)
{
    for (size_t i = 0; i < keys().size(); ++i) {
        if (keys().at(i) == key)
            return static_cast<AppliedPrice>(i);
    }
    return std::nullopt;
}
