// An update feed of any shape: every release read has a valid version and only a secure web
// page address, the newest above a version is above it, and the notes stay within their bound.
#include "fuzzsupport.h"

#include "base/secureurl.h"
#include "updates/appcast.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    const Appcast appcast = Appcast::parse(fuzzBytes(data, size), &error);
    for (const AppcastRelease &release : appcast.releases()) {
        if (!isValidVersion(release.version))
            __builtin_trap();
        if (!release.pageUrl.isEmpty() && !isSecureUrl(release.pageUrl))
            __builtin_trap();
        if (release.notes.size() > 20000)
            __builtin_trap();
    }
    const std::optional<AppcastRelease> newest = appcast.newestAbove(QStringLiteral("1.0.1"));
    if (newest && compareVersions(newest->version, u"1.0.1") <= 0)
        __builtin_trap();
    return 0;
}
