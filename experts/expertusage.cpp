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
    // One file holds all four figures: one read per look, several looks a second per expert.
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    if (readSmall(path, buffer, sizeof buffer) < 0)
        return std::nullopt;
    // The program name in parentheses may hold spaces: the fields start after its last ')'.
    const char *at = std::strrchr(buffer, ')');
    if (!at)
        return std::nullopt;
    ++at;
    // Field 3 (state) is the first after the name; utime and stime are fields 14 and 15, the
    // address space in bytes 23, the resident pages 24.
    unsigned long long utime = 0, stime = 0, vsize = 0, rss = 0;
    for (int field = 3; field <= 24 && at && *at; ++field) {
        while (*at == ' ')
            ++at;
        unsigned long long *into = field == 14   ? &utime
                                   : field == 15 ? &stime
                                   : field == 23 ? &vsize
                                   : field == 24 ? &rss
                                                 : nullptr;
        if (into)
            *into = std::strtoull(at, nullptr, 10);
        at = std::strchr(at, ' ');
    }
    ExpertUsage usage;
    usage.cpuMs = static_cast<qint64>((utime + stime) * 1000 / qMax(1L, ticksPerSecond));
    usage.residentBytes = static_cast<qint64>(rss) * pageSize;
    usage.addressBytes = static_cast<qint64>(vsize);
    return usage;
}
