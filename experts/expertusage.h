#pragma once

#include <QtGlobal>

#include <optional>

// What an expert process uses, as the system counts it: processor time so far and memory now.
struct ExpertUsage
{
    qint64 cpuMs = 0;         // user and system time
    qint64 residentBytes = 0; // in memory
    qint64 addressBytes = 0;  // address space reserved

    // From /proc; nothing when the process is gone (or the system keeps no /proc).
    static std::optional<ExpertUsage> read(qint64 pid);
};
