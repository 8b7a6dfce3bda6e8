// The public configuration answer: an adopted address is never empty after trimming, never
// the stored one and never an insecure one.
#include "fuzzsupport.h"

#include "base/publicconfig.h"
#include "base/secureurl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString stored = QStringLiteral("https://trade.korvane.test:5001");
    const QString adopted = adoptedServerUrl(fuzzBytes(data, size), stored);
    if (!adopted.isEmpty() && (adopted.trimmed() != adopted || adopted == stored))
        __builtin_trap();
    // Only a secure address is adopted; no scheme means https.
    const QString full = adopted.contains(u"://") ? adopted : u"https://" + adopted;
    if (!adopted.isEmpty() && !isSecureUrl(QUrl(full)))
        __builtin_trap();
    return 0;
}
