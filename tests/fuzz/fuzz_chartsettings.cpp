// A stored per-chart settings object of any shape: what it changes stays within the ranges
// the chart accepts.
#include "fuzzsupport.h"

#include "market/chartsettings.h"

#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ChartSettingsChange change = ChartSettingsChange::fromJson(fuzzJson(data, size).object());
    if (change.chartType && (change.chartType->number() < 0 || change.chartType->number() > 2))
        __builtin_trap();
    for (const ChartSettings::Average &average : change.averages) {
        if (average.period < 2 || average.period > 400)
            __builtin_trap();
    }
    if (change.rsiPeriod && *change.rsiPeriod < 2)
        __builtin_trap();
    return 0;
}
