// Signal handlers: the only asynchronous entry of the system.
//
// The interrupt (SIGINT) is Break; terminate and hang-up (SIGTERM, SIGHUP)
// ask the process to end; abort keeps its handler so that a Break request is
// noted before the abort ends the program.  A broken pipe is not a signal
// here but a failed write (EPIPE), reported like any other.  The emergency
// exit runs when a requested end does not come in time: it erases the files
// registered for it and ends the process at once.
#include "zanto/platform/platform.h"
#include "sys_names.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include "signal_wake.h"

namespace {

void (*user_handler)(int) = nullptr;

// The files the emergency exit erases: fixed slots, so that the signal
// handler needs no allocation.
constexpr int CLEANUP_SLOTS = 16;
constexpr std::size_t CLEANUP_PATH = 1024;
char cleanup_path[CLEANUP_SLOTS][CLEANUP_PATH];
std::atomic<bool> cleanup_used[CLEANUP_SLOTS];
volatile sig_atomic_t exit_status = 1;

// The wake pipe: every caught signal writes a byte into it, and the pump's
// poll watches its read end, so a signal that arrives just before the poll
// starts still ends the wait (poll alone would sleep through it).
int wake_pipe[2] = {-1, -1};

void on_signal(int sig)
{
    if (wake_pipe[1] >= 0) {
        const int saved = errno;
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &b, 1);  // full pipe: already awake
        errno = saved;
    }
    // An abort ends the program once the handler returns: the terminal gets
    // its modes back first.
    if (sig == SIGABRT)
        plat_term_restore_now();
    if (user_handler == nullptr)
        return;
    const int kind = sig == SIGINT ? PLAT_SIG_BREAK : sig == SIGABRT ? PLAT_SIG_ABORT : PLAT_SIG_END;
    user_handler(kind);
}

void on_alarm(int) { plat_emergency_exit(exit_status); }

}  // namespace

int plat_signalwakefd() { return wake_pipe[0]; }

void plat_signalwakedrain()
{
    if (wake_pipe[0] < 0)
        return;
    char buf[64];
    while (::read(wake_pipe[0], buf, sizeof buf) > 0) {}
}

void plat_catchsignals(void (*handler)(int))
{
    user_handler = handler;
    if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        wake_pipe[0] = wake_pipe[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    // No automatic restart: a read waiting on the terminal or a pipe, an open
    // of a FIFO and a sleep all end when the signal arrives, so that a Break
    // is noticed without delay.  Writes retry by themselves (plat_write).
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGABRT, &sa, nullptr);
    struct sigaction alarm {};
    alarm.sa_handler = on_alarm;
    sigemptyset(&alarm.sa_mask);
    sigaction(SIGALRM, &alarm, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void plat_exitwithin(unsigned ms, int status)
{
    exit_status = status;
    struct itimerval t {};
    t.it_value.tv_sec = time_t(ms / 1000);
    t.it_value.tv_usec = suseconds_t((ms % 1000) * 1000);
    setitimer(ITIMER_REAL, &t, nullptr);
}

int plat_cleanup_add(const char* name)
{
    if (name == nullptr)
        return -1;
    // Removed from the signal handler: kept as the file system names it.
    const plat_sysname sys(name);
    const char* path = sys.c_str();
    if (std::strlen(path) >= CLEANUP_PATH)
        return -1;
    for (int i = 0; i < CLEANUP_SLOTS; ++i) {
        if (cleanup_used[i].load())
            continue;
        std::memcpy(cleanup_path[i], path, std::strlen(path) + 1);
        cleanup_used[i].store(true);
        return i;
    }
    return -1;
}

void plat_cleanup_remove(int slot)
{
    if (slot >= 0 && slot < CLEANUP_SLOTS)
        cleanup_used[slot].store(false);
}

void plat_emergency_exit(int status)
{
    // Only async-signal-safe calls from here on.
    plat_term_restore_now();
    for (int i = 0; i < CLEANUP_SLOTS; ++i)
        if (cleanup_used[i].load())
            ::unlink(cleanup_path[i]);
    ::_exit(status);
}
