// The stored alerts text: whatever it holds, what was read is written back and reads again as
// the same number of alerts.
#include "fuzzsupport.h"

#include "trading/pricealert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const PriceAlertStore::Parsed parsed =
        PriceAlertStore::parse(QString::fromUtf8(fuzzBytes(data, size)));
    const PriceAlertStore::Parsed again =
        PriceAlertStore::parse(PriceAlertStore::serialize(parsed.alerts));
    if (again.alerts.size() != parsed.alerts.size())
        __builtin_trap();
    return 0;
}
