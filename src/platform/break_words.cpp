// The Break words and their switch.
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/platform/platform.h"
#include "zanto/platform/settings.h"

int break_rc = 0;
int break_held = 0;
int break_ok = 1;
int break_blocked = 0;
int brk_pollcount = 0;
const int& brk_pollrate = settings.pollrate;
int brk_terminate = 0;

void con_onsignal(int kind)
{
    // Only aligned int stores: safe in a handler on this platform.
    if (kind == PLAT_SIG_END) {
        // A second request does not wait for the first.
        if (brk_terminate)
            plat_emergency_exit(BRK_TERMINATED);
        brk_terminate = 1;
        break_rc = 1;
        break_held = 0;
        plat_exitwithin(BRK_EXITWITHIN_MS, BRK_TERMINATED);
        return;
    }
    break_rc = break_ok;
    break_held = break_blocked;
}

void con_catchsignals() { plat_catchsignals(con_onsignal); }

bool con_setbreakable(bool allow)
{
    const bool was = break_ok != 0;
    if (allow == was)
        return was;
    if (allow) {
        break_ok = 1;
        break_blocked = 0;
        break_rc = break_held;
        break_held = 0;
    } else {
        break_ok = 0;
        break_blocked = 1;
        break_held = break_rc;
        break_rc = 0;
    }
    // A request to end the process is never held off.
    if (brk_terminate)
        break_rc = 1;
    return was;
}

void con_break()
{
    if (!break_ok) {
        // Refused: the front end says so in a box.
        if (frontend_hooks.break_refused)
            frontend_hooks.break_refused();
        return;
    }
    break_rc = 1;
    break_held = 0;
}
