// Running another program on the terminal and waiting for it (the shell
// escape of the command language).
#include "zanto/platform/platform.h"
#include "zanto/platform/plat_child.h"
#include "sys_names.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

void (*plat_childwait_hook)(int pidfd) = nullptr;

namespace {
bool child_reads_terminal = true;
}

void plat_childinput_terminal(bool terminal) { child_reads_terminal = terminal; }

int plat_runwait(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty())
        return PLAT_RUN_NOTFOUND;
    // The program and its words go in the file system's encoding.
    std::vector<std::string> words;
    words.reserve(argv.size());
    for (const std::string& a : argv)
        words.push_back(plat_tosysname(a));
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (std::string& a : words)
        args.push_back(a.data());
    args.push_back(nullptr);

    // A pipe closed on exec tells the parent whether the exec itself failed:
    // the child writes its errno into it only when execvp returns.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return PLAT_RUN_FAILED;
    // The program gets the terminal with the modes it had before the line
    // editor's; they come back when it has ended.
    struct keymode_back {
        bool was = plat_term_inkeymode();
        keymode_back()
        {
            if (was)
                plat_term_restore();
        }
        ~keymode_back()
        {
            if (was)
                plat_term_keymode();
        }
    } modes;
    // Opened before the fork: the child only moves it into place.
    int devnull = -1;
    if (!child_reads_terminal) {
        devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (devnull < 0) {
            ::close(report[0]);
            ::close(report[1]);
            return PLAT_RUN_FAILED;
        }
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        if (devnull >= 0)
            ::close(devnull);
        return PLAT_RUN_FAILED;
    }
    if (pid == 0) {
        // The child takes the interrupt key as programs normally do.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGABRT, SIG_DFL);
        ::close(report[0]);
        // dup2 clears close-on-exec on the copy (on descriptor 0 itself,
        // when standard input was closed, it is cleared by hand).
        if (devnull >= 0 && (devnull == 0 ? ::fcntl(0, F_SETFD, 0) : ::dup2(devnull, 0)) < 0) {
            const int err = errno;
            (void)!::write(report[1], &err, sizeof err);
            ::_exit(127);
        }
        ::execvp(args[0], args.data());
        const int err = errno;
        (void)!::write(report[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(report[1]);
    if (devnull >= 0)
        ::close(devnull);
    int err = 0;
    long got;
    do {
        got = ::read(report[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);

    // The wait itself can be the front end's pump, over the child's pidfd.
    if (plat_childwait_hook != nullptr) {
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd >= 0) {
            plat_childwait_hook(pidfd);
            ::close(pidfd);
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return PLAT_RUN_FAILED;
    }
    if (got == static_cast<long>(sizeof err)) {
        return (err == ENOENT || err == ENOTDIR || err == EACCES || err == ENOEXEC) ? PLAT_RUN_NOTFOUND
                                                                                    : PLAT_RUN_FAILED;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 0;
}

plat_spawnresult plat_spawn(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty())
        return PLAT_SPAWN_NOTFOUND;
    // Nobody waits for these programs: the ones that have ended since the
    // last start are reaped now, so they do not stay behind as zombies.
    static std::vector<pid_t> started;
    std::erase_if(started, [](pid_t p) { return ::waitpid(p, nullptr, WNOHANG) != 0; });
    // The program and its words go in the file system's encoding.
    std::vector<std::string> words;
    words.reserve(argv.size());
    for (const std::string& a : argv)
        words.push_back(plat_tosysname(a));
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (std::string& a : words)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawnattr_t attr;
    ::posix_spawnattr_init(&attr);
    // The child takes the interrupt key as programs normally do.
    sigset_t deflt;
    ::sigemptyset(&deflt);
    ::sigaddset(&deflt, SIGINT);
    ::sigaddset(&deflt, SIGTERM);
    ::posix_spawnattr_setsigdefault(&attr, &deflt);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int err = ::posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
    ::posix_spawnattr_destroy(&attr);
    if (err == 0) {
        started.push_back(pid);
        return PLAT_SPAWN_OK;
    }
    if (err == ENOENT || err == ENOTDIR)
        return PLAT_SPAWN_NOTFOUND;
    if (err == ENOEXEC || err == EACCES)
        return PLAT_SPAWN_NOTPROGRAM;
    return PLAT_SPAWN_FAILED;
}
