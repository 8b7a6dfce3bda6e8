#include "trading/tradelevelkind.h"

#include <array>

namespace {

// By value.
constexpr std::array<QStringView, 4> names{u"ENTRY", u"SL", u"TP", u"PRICE"};

} // namespace

TradeLevelKind TradeLevelKind::fromName(QStringView name)
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (name == names.at(i))
            return static_cast<Value>(i);
    }
    return Entry;
}

QString TradeLevelKind::name() const
{
    return names.at(m_value).toString();
}
