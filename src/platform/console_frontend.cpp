// The front end's pumps, waits and beep as the lower layers call them, and
// their console stand-ins: with no window messages to dispatch, the pumps
// only reset the shared poll counter (an interrupt has already set break_rc
// through the signal handler).  The front end installs its own forms through
// frontend_hooks at start-up.
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/platform/platform.h"

frontend_hooks_t frontend_hooks;

void con_pollmessages()
{
    if (frontend_hooks.pollmessages)
        frontend_hooks.pollmessages();
    else
        brk_pollcount = 0;
}

void con_pumpinput()
{
    if (frontend_hooks.pumpinput)
        frontend_hooks.pumpinput();
    else
        con_pollmessages();
}

void con_startupdone()
{
    if (frontend_hooks.startup_done)
        frontend_hooks.startup_done();
}

int con_sleep(unsigned ms)
{
    if (frontend_hooks.sleep)
        return frontend_hooks.sleep(ms);
    const std::uint32_t start = plat_ticks();
    for (;;) {
        if (break_rc != 0)
            return break_rc;
        const std::uint32_t passed = plat_ticks() - start;  // unsigned: survives the wrap
        if (passed >= ms)
            break;
        con_pumpinput();
        const unsigned left = ms - passed;
        plat_sleep_ms(left < 10 ? left : 10);
    }
    return break_rc;
}

int (*con_waitfd_hook)(int fd, int events, int ms) = nullptr;

int con_waitfd(int fd, int events, int ms)
{
    if (con_waitfd_hook != nullptr)
        return con_waitfd_hook(fd, events, ms);
    return plat_waitfd(fd, events, ms);
}

void con_beep()
{
    if (frontend_hooks.beep)
        frontend_hooks.beep();
    else
        plat_stderr_write("\a", 1);
}

bool win_getcwd(std::string& out)
{
    std::string cwd;
    if (!plat_getcwd(cwd) || cwd.size() > 499) {
        out.clear();
        return false;
    }
    out = cwd;
    return true;
}

void win_moduledir(std::string& out)
{
    if (!plat_exepath(out))
        out.clear();
}

bool win_exedir_find(std::string& name)
{
    std::string exe;
    if (!plat_exepath(exe))
        return false;
    const auto slash = exe.rfind('/');
    std::string full = (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + name;
    if (plat_stat(full.c_str()) != PLAT_FILE)
        return false;
    name = full;
    return true;
}
