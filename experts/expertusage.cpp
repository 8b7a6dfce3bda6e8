#include "experts/expertusage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The whole of a small /proc file into buffer, terminated; its length, or -1.
ssize_t readSmall(const char *path, char *buffer, size_t size)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const ssize_t got = ::read(fd, buffer, size - 1);
    ::close(fd);
    if (got <= 0)
        return -1;
    buffer[got] = '\0';
    return got;
}

} // namespace

std::optional<ExpertUsage> ExpertUsage::read(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    static const long pageSize = ::sysconf(_SC_PAGESIZE);
    char path[64];
    char buffer[1024];

    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    if (readSmall(path, buffer, sizeof buffer) < 0)
        return std::nullopt;
    // The program name in parentheses may hold spaces: the fields start after its last ')'.
    const char *fields = std::strrchr(buffer, ')');
    if (!fields)
        return std::nullopt;
    ++fields;
    // Field 3 (state) is the first after the name; utime and stime are fields 14 and 15.
    unsigned long long utime = 0, stime = 0;
    const char *at = fields;
    for (int field = 3; field <= 15 && at && *at; ++field) {
        while (*at == ' ')
            ++at;
        if (field == 14)
            utime = std::strtoull(at, nullptr, 10);
        else if (field == 15)
            stime = std::strtoull(at, nullptr, 10);
        at = std::strchr(at, ' ');
    }

    std::snprintf(path, sizeof path, "/proc/%lld/statm", static_cast<long long>(pid));
    if (readSmall(path, buffer, sizeof buffer) < 0)
        return std::nullopt;
    char *end = nullptr;
    const unsigned long long size = std::strtoull(buffer, &end, 10);
    const unsigned long long resident = std::strtoull(end, nullptr, 10);

    ExpertUsage usage;
    usage.cpuMs = static_cast<qint64>((utime + stime) * 1000 / qMax(1L, ticksPerSecond));
    usage.residentBytes = static_cast<qint64>(resident) * pageSize;
    usage.addressBytes = static_cast<qint64>(size) * pageSize;
    return usage;
}
