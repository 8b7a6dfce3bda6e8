#pragma once

#include <QString>

class QObject;
class QProcess;

// How the terminal starts an expert process: the program with its end of the socket, its
// standard input and output on the null device and its errors on the terminal's, a plain event
// loop, and before the program runs an address space of limitMb, death with the terminal, and
// the socket kept across the start. Under the address sanitizer, which reserves terabytes of
// shadow memory up front, the address space is not limited (the terminal watches the resident
// size instead) and the process's own fatal-signal handlers report a crash.
namespace ExpertLaunch {

// Whether the address space is limited before the program runs.
bool limitsAddressSpace();

// A QProcess, set up and not started yet, child of parent.
QProcess *prepare(QObject *parent, const QString &program, int channelFd, int limitMb);

} // namespace ExpertLaunch
