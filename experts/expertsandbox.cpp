#include "experts/expertsandbox.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#endif

namespace ExpertSandbox {

namespace {

int statmFd = -1;
long pageSize = 4096;
qint64 memoryLimit = 0;
// Without an address-space limit (the sanitizers reserve terabytes up front) the terminal
// watches the resident size, and so does the crash path.
bool residentOnly = false;

// The address that the script engine's allocator writes to when the system refuses it memory.
constexpr quintptr allocatorCrashAddress = 0xbbadbeef;

// The fatal-signal path runs on its own small stack, maybe with the process in any state: no
// allocation, no locks, no sanitizer bookkeeping (which would look up the thread's stack in
// files the filter keeps closed), only plain system calls.
#define KORVANE_SIGNAL_SAFE __attribute__((no_sanitize("address", "undefined")))

// The memory in use that the limit is about (address space, or resident without a limit on
// it), from the descriptor opened before the filter came up.
KORVANE_SIGNAL_SAFE qint64 memoryInUse()
{
    if (statmFd < 0)
        return 0;
    char buffer[128];
    const long got = ::syscall(SYS_pread64, statmFd, buffer, sizeof buffer - 1, 0);
    if (got <= 0)
        return 0;
    // "size resident shared ...", in pages.
    long i = 0;
    if (residentOnly) {
        while (i < got && buffer[i] != ' ')
            ++i;
        ++i;
    }
    qint64 pages = 0;
    for (; i < got && buffer[i] >= '0' && buffer[i] <= '9'; ++i)
        pages = pages * 10 + (buffer[i] - '0');
    return pages * pageSize;
}

KORVANE_SIGNAL_SAFE bool nearLimit()
{
    return memoryLimit > 0 && memoryInUse() >= memoryLimit / 4 * 3;
}

KORVANE_SIGNAL_SAFE void onFatalSignal(int signal, siginfo_t *info, void *)
{
    const bool allocator = signal == SIGSEGV && info &&
                           reinterpret_cast<quintptr>(info->si_addr) == allocatorCrashAddress;
    if (allocator || nearLimit())
        ::syscall(SYS_exit_group, exitMemory);
    // Die of the signal itself, so the terminal can say which: the handler was reset on entry,
    // and the signal comes again as soon as the handler returns.
    ::syscall(SYS_tgkill, ::syscall(SYS_getpid), ::syscall(SYS_gettid), signal);
}

void onOutOfMemory()
{
    ::_exit(exitMemory);
}

void onTerminate()
{
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc &) {
            ::_exit(exitMemory);
        } catch (...) {
        }
    }
    std::abort();
}

void closeInherited(int keep)
{
#if defined(SYS_close_range)
    const auto closeRange = [](unsigned first, unsigned last) {
        return ::syscall(SYS_close_range, first, last, 0) == 0;
    };
    const unsigned k = unsigned(keep);
    bool done = true;
    if (k > 3)
        done = closeRange(3, k - 1);
    if (done && closeRange(k + 1, ~0U))
        return;
#endif
    const long highest = qMin<long>(::sysconf(_SC_OPEN_MAX), 65536);
    for (int fd = 3; fd < highest; ++fd) {
        if (fd != keep)
            ::close(fd);
    }
}

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))

#if defined(__x86_64__)
constexpr quint32 auditArch = AUDIT_ARCH_X86_64;
#else
constexpr quint32 auditArch = AUDIT_ARCH_AARCH64;
#endif

class Filter
{
public:
    void load(quint32 offset) { add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
    void ret(quint32 action) { add(BPF_STMT(BPF_RET | BPF_K, action)); }
    // Jumps to the next instruction when the loaded word equals value, else over it.
    void ifEquals(quint32 value) { add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1)); }
    void ifNotEquals(quint32 value) { add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 1, 0)); }
    void deny(long nr, int error)
    {
        load(offsetof(seccomp_data, nr));
        ifEquals(quint32(nr));
        ret(SECCOMP_RET_ERRNO | (quint32(error) & SECCOMP_RET_DATA));
    }
    // nr passes only when its first argument is one of the values; else error.
    void onlyFirstArgument(long nr, std::initializer_list<quint32> allowed, int error)
    {
        load(offsetof(seccomp_data, nr));
        // Skip the block below unless this is nr.
        const std::size_t jump = instructions.size();
        add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, quint32(nr), 0, 0));
        load(offsetof(seccomp_data, args[0]));
        for (quint32 value : allowed) {
            ifEquals(value);
            ret(SECCOMP_RET_ALLOW);
        }
        ret(SECCOMP_RET_ERRNO | (quint32(error) & SECCOMP_RET_DATA));
        instructions[jump].jf = quint8(instructions.size() - jump - 1);
    }

    std::vector<sock_filter> instructions;

private:
    void add(sock_filter instruction) { instructions.push_back(instruction); }
};

bool installFilter(QString *note)
{
    const quint32 self = quint32(::getpid());
    Filter f;
    // Another architecture's system-call numbers mean something else: refuse them outright.
    f.load(offsetof(seccomp_data, arch));
    f.ifNotEquals(auditArch);
    f.ret(SECCOMP_RET_KILL_PROCESS);
#if defined(__x86_64__)
    // The x32 calls of the same architecture.
    f.load(offsetof(seccomp_data, nr));
    f.instructions.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1));
    f.ret(SECCOMP_RET_ERRNO | EPERM);
#endif

    const long refused[] = {
#if defined(SYS_open)
        SYS_open,
#endif
#if defined(SYS_creat)
        SYS_creat,
#endif
        SYS_openat,
#if defined(SYS_openat2)
        SYS_openat2,
#endif
        SYS_open_by_handle_at,
        SYS_name_to_handle_at,
        SYS_socket,
        SYS_socketpair,
        SYS_connect,
        SYS_bind,
        SYS_listen,
        SYS_accept4,
#if defined(SYS_accept)
        SYS_accept,
#endif
        SYS_execve,
        SYS_execveat,
#if defined(SYS_fork)
        SYS_fork,
        SYS_vfork,
#endif
#if defined(SYS_mknod)
        SYS_mknod,
        SYS_link,
        SYS_symlink,
        SYS_unlink,
        SYS_rename,
        SYS_mkdir,
        SYS_rmdir,
        SYS_chmod,
        SYS_chown,
        SYS_lchown,
        SYS_inotify_init,
#endif
        SYS_mknodat,
        SYS_linkat,
        SYS_symlinkat,
        SYS_unlinkat,
        SYS_renameat,
        SYS_renameat2,
        SYS_mkdirat,
        SYS_truncate,
        SYS_fchmodat,
        SYS_fchownat,
        SYS_inotify_init1,
        SYS_fanotify_init,
        SYS_memfd_create,
        SYS_ptrace,
        SYS_process_vm_readv,
        SYS_process_vm_writev,
        SYS_io_uring_setup,
        SYS_userfaultfd,
        SYS_perf_event_open,
        SYS_bpf,
        SYS_mount,
        SYS_umount2,
        SYS_chroot,
        SYS_pivot_root,
        SYS_setns,
        SYS_unshare,
        SYS_tkill,
#if defined(SYS_pidfd_open)
        SYS_pidfd_open,
#endif
    };
    for (long nr : refused)
        f.deny(nr, EACCES);
    // Signals only to ourselves; limits only of ourselves.
    f.onlyFirstArgument(SYS_kill, {0, self}, EPERM);
    f.onlyFirstArgument(SYS_tgkill, {self}, EPERM);
    f.onlyFirstArgument(SYS_prlimit64, {0, self}, EPERM);
    // Threads, but no new processes; the newer clone3 is refused as unknown, so that the C
    // library falls back to clone, whose flags the filter can read.
#if defined(SYS_clone3)
    f.deny(SYS_clone3, ENOSYS);
#endif
    f.load(offsetof(seccomp_data, nr));
    f.instructions.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 0, 3));
    f.load(offsetof(seccomp_data, args[0]));
    f.instructions.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 1, 0));
    f.ret(SECCOMP_RET_ERRNO | EPERM);
    f.ret(SECCOMP_RET_ALLOW);

    sock_fprog program{static_cast<unsigned short>(f.instructions.size()), f.instructions.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        *note = QStringLiteral("no-new-privileges refused: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        *note = QStringLiteral("system-call filter refused: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

#else

bool installFilter(QString *note)
{
    *note = QStringLiteral("no system-call filter on this platform");
    return false;
}

#endif

} // namespace

int prepare(int channelFd, qint64 limitBytes)
{
    // The channel right above the standard descriptors and nothing else, so that the
    // descriptors opened from here on follow without gaps (see lockDown).
    constexpr int channel = 3;
    if (channelFd != channel && channelFd >= 0) {
        if (::dup2(channelFd, channel) == channel)
            ::close(channelFd);
    }
    closeInherited(channel);
    memoryLimit = limitBytes;
    rlimit space{};
    residentOnly = ::getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur == RLIM_INFINITY;
    pageSize = ::sysconf(_SC_PAGESIZE);
    statmFd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);

    static std::vector<char> altStack(std::size_t{64} * 1024);
    stack_t stack{};
    stack.ss_sp = altStack.data();
    stack.ss_size = altStack.size();
    ::sigaltstack(&stack, nullptr);
    struct sigaction action
    {
    };
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        ::sigaction(signal, &action, nullptr);
    std::set_new_handler(onOutOfMemory);
    std::set_terminate(onTerminate);

    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    return channel;
}

bool lockDown(QString *note)
{
    if (installFilter(note))
        return true;
    // Without the filter, at least no new descriptors: the highest one open now is the last,
    // since the ones opened after prepare() follow without gaps. (With the filter, pipes and
    // event descriptors stay possible, which the sanitizers' own checks need.)
    int highest = 2;
    for (int fd = 3; fd < 4096; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1)
            highest = fd;
    }
    const rlimit files{rlim_t(highest + 1), rlim_t(highest + 1)};
    ::setrlimit(RLIMIT_NOFILE, &files);
    return false;
}

} // namespace ExpertSandbox
