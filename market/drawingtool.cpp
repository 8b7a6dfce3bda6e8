#include "market/drawingtool.h"

#include <array>

namespace {

// By value, from HorizontalLine to Fibonacci.
constexpr std::array<QStringView, 5> names{u"hline", u"vline", u"trendline", u"rectangle",
                                           u"fibonacci"};

} // namespace

DrawingTool DrawingTool::fromName(QStringView name)
{
    if (name.isEmpty())
        return NoTool;
    for (size_t i = 0; i < names.size(); ++i) {
        if (name == names.at(i))
            return static_cast<Value>(HorizontalLine + i);
    }
    return Unknown;
}

QString DrawingTool::name() const
{
    if (!isKnown())
        return QString();
    return names.at(static_cast<size_t>(m_value - HorizontalLine)).toString();
}
