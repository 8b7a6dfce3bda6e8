// The public configuration answer: an adopted address is never empty after trimming and never
// the stored one.
#include "fuzzsupport.h"

#include "base/publicconfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString stored = QStringLiteral("https://trade.korvane.test:5001");
    const QString adopted = adoptedServerUrl(fuzzBytes(data, size), stored);
    if (!adopted.isEmpty() && (adopted.trimmed() != adopted || adopted == stored))
        __builtin_trap();
    return 0;
}
