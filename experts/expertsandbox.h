#pragma once

#include <QString>
#include <QtGlobal>

// What an expert process does to itself so that a script, or the engine running it, can reach
// nothing but its channel to the terminal. The terminal sets the address-space limit before the
// program starts; this part runs inside it.
namespace ExpertSandbox {

// Exit code of an expert process that ran out of memory under its limit.
constexpr int exitMemory = 42;

// First thing in main(): closes every inherited descriptor except the standard ones and the
// channel, and installs handlers for fatal signals on a stack of their own. A crash still ends
// the process by its signal; one that comes from memory running out (a refused allocation, or
// an address space near limitBytes) ends it with exitMemory instead, so that the terminal can
// name the cause. limitBytes 0: no limit to compare with. The channel's descriptor afterwards.
int prepare(int channelFd, qint64 limitBytes);

// Once the engine and the event loop exist: where the kernel offers it, a system-call filter
// that refuses opening files, creating sockets, starting programs and touching other processes.
// True when the filter is installed; otherwise *note says why, no new descriptors can be made,
// and the engine's own sandbox is what remains.
bool lockDown(QString *note);

} // namespace ExpertSandbox
