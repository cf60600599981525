// The Break words.  A Break request (the interrupt signal, or later the front
// end's Break button) becomes pending in break_rc when Break is allowed, or
// waits in break_held while it is held off (`nobreak`, sorting, installs).
// Every print routine returns break_rc; long loops test it after polling.
#pragma once
#include "zanto/frontend_services.h"
#include "zanto/settings.h"

extern int break_rc;        // 0, or 1 (the Break return code) when a Break is pending
extern int break_held;      // a Break that arrived while held off: 0 or 1
extern int break_ok;        // 1 while Break is allowed (initially 1)
extern int break_blocked;   // always the complement of break_ok (initially 0)

// The poll counter shared by long loops, the print routines and the input
// pump (the pump resets it).
extern int brk_pollcount;

// Set when a terminate or hang-up signal asked the process to end.  From
// then on Break stays pending (nothing clears it, `nobreak` does not hold
// it), so every loop unwinds, and the interpreter leaves through its exit
// steps (temporary files erased, logs closed).  If that takes longer than
// BRK_EXITWITHIN_MS the process ends at once with the files registered for
// an emergency erased (plat_cleanup_add).
extern int brk_terminate;
inline constexpr unsigned BRK_EXITWITHIN_MS = 900;
inline constexpr int BRK_TERMINATED = 143;   // the exit status: 128 + the terminate signal

// Clears the pending Break at the start of a line or after `capture`,
// unless the process is to end.
inline void brk_clear()
{
    break_rc = brk_terminate ? 1 : 0;
    break_held = 0;
}

// One step of a long loop: every `pollrate` steps the front end's message
// pump runs (it may deliver a Break).  Returns the pending Break, so a loop
// stops as soon as it is nonzero:  if (int rc = brk_poll()) return rc;
inline int brk_poll()
{
    if (++brk_pollcount >= settings.pollrate) con_pollmessages();
    return break_rc;
}

// One read of a long read: the bytes read count as poll steps, one per
// kilobyte (at least one per read), so that reading a huge file or an
// endless device or FIFO polls Break as a long loop does.
inline int brk_pollread(long bytes)
{
    brk_pollcount += bytes > 1024 ? int(bytes / 1024) : 1;
    if (brk_pollcount >= settings.pollrate) con_pollmessages();
    return break_rc;
}

// Installs con_onsignal for the interrupt, abort, terminate and hang-up
// signals; called once at start-up.
void con_catchsignals();
inline void con_sighandlers() { con_catchsignals(); }
// The signal handler (kind PLAT_SIG_*): records a Break request, or for
// terminate and hang-up the request to end (brk_terminate), nothing else.
void con_onsignal(int kind);
// Allows (true) or holds off (false) Break; returns the previous state.
// Allowing delivers a held Break; holding off moves a pending one aside.
bool con_setbreakable(bool allow);
// The Break command of the front end: requests a Break when allowed; a
// request while Break is held off is dropped after the front end's box
// "Break disallowed at this time".
void con_break();
