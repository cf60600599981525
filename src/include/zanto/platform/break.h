// The Break words.  A Break request (the interrupt signal, or later the front
// end's Break button) becomes pending in break_rc when Break is allowed, or
// waits in break_held while it is held off (`nobreak`, sorting, installs).
// Every print routine returns break_rc; long loops test it after polling.
//
// The one poller of long loops lives here.  Every loop counts its steps on
// the one shared poll counter and runs the periodic pump (con_pollmessages,
// which resets the counter) when the count reaches its limit: `pollrate` for
// loops over observations, records and rows, ten times `pollrate` for inner
// loops.  Right after, it tests the pending Break.
#pragma once
#include <type_traits>

#include "zanto/platform/frontend_services.h"

extern int break_rc;       // 0, or 1 (the Break return code) when a Break is pending
extern int break_held;     // a Break that arrived while held off: 0 or 1
extern int break_ok;       // 1 while Break is allowed (initially 1)
extern int break_blocked;  // always the complement of break_ok (initially 0)

// The poll counter shared by long loops, the print routines and the input
// pump (the pump resets it).
extern int brk_pollcount;

// The `pollrate` setting (a view of its field in the settings record, so
// that this header needs no settings header).  At least 1.
extern const int& brk_pollrate;

// Set when a terminate or hang-up signal asked the process to end.  From
// then on Break stays pending (nothing clears it, `nobreak` does not hold
// it), so every loop unwinds, and the interpreter leaves through its exit
// steps (temporary files erased, logs closed).  If that takes longer than
// BRK_EXITWITHIN_MS the process ends at once with the files registered for
// an emergency erased (plat_cleanup_add).
extern int brk_terminate;
inline constexpr unsigned BRK_EXITWITHIN_MS = 900;
inline constexpr int BRK_TERMINATED = 143;  // the exit status: 128 + the terminate signal

// Clears the pending Break at the start of a line or after `capture`,
// unless the process is to end.
inline void brk_clear()
{
    break_rc = brk_terminate ? 1 : 0;
    break_held = 0;
}

// Steps counted on the shared counter; the periodic pump runs once the count
// has reached limit.  Returns the pending Break.
inline int brk_pollsteps(int steps, int limit)
{
    brk_pollcount += steps;
    if (brk_pollcount >= limit)
        con_pollmessages();
    return break_rc;
}

// One step of a long loop: the periodic pump runs every `pollrate` steps.
// Returns the pending Break, so a loop stops as soon as it is nonzero:
//     if (int rc = brk_poll()) return rc;
inline int brk_poll() { return brk_pollsteps(1, brk_pollrate); }

// One step of an inner loop: the pump runs every ten times `pollrate` steps.
inline int brk_poll10() { return brk_pollsteps(1, 10 * brk_pollrate); }

// n steps at once, for a loop that counts a block of iterations at a time.
inline int brk_poll(int n) { return brk_pollsteps(n, brk_pollrate); }

// A poll point where the pump runs at once, whatever the count (it still
// dispatches at most once per `polltime`): the points that pump once per row
// of a k x k loop.  Returns the pending Break.
inline int brk_pollnow()
{
    con_pollmessages();
    return break_rc;
}

// One read of a long read: the bytes read count as poll steps, one per
// kilobyte (at least one per read), so that reading a huge file or an
// endless device or FIFO polls Break as a long loop does.
inline int brk_pollread(long bytes) { return brk_pollsteps(bytes > 1024 ? int(bytes / 1024) : 1, brk_pollrate); }

// The loop over first..last of a pass that calls nothing per step, in runs:
// run(i, end) handles steps i..end, the runs ending where the periodic pump is
// due and the counter advancing by the run, so that the run's sums can stay in
// registers.  The pump runs at the same steps as with brk_poll() before every
// step, and a pending Break stops the loop at the end of a run.  A run may
// also return a code (int): a nonzero one ends the loop and is returned.
// 0, the run's code or the Break code.
template <typename Run>
int brk_runs(int first, int last, Run run)
{
    for (int i = first; i <= last;) {
        const int left = brk_pollrate - brk_pollcount;
        const int room = left > 1 ? left : 1;
        const int end = last - i >= room ? i + room - 1 : last;
        brk_pollcount += end - i + 1;
        if constexpr (std::is_same_v<decltype(run(i, end)), int>) {
            if (const int rc = run(i, end))
                return rc;
        } else {
            run(i, end);
        }
        i = end + 1;
        if (brk_pollcount >= brk_pollrate)
            con_pollmessages();
        if (break_rc)
            return break_rc;
    }
    return 0;
}

// The same loop with body(i) per step.
template <typename Body>
int brk_blocks(int first, int last, Body body)
{
    return brk_runs(first, last, [&](int i, int end) {
        for (; i <= end; ++i)
            body(i);
    });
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
// Break allowed (true) or held off (false) while the scope lives; the state
// before comes back on every way out of the scope, an exception included.
class brk_allowscope {
public:
    explicit brk_allowscope(bool allow) : before_(con_setbreakable(allow)) {}
    ~brk_allowscope() { con_setbreakable(before_); }
    brk_allowscope(const brk_allowscope&) = delete;
    brk_allowscope& operator=(const brk_allowscope&) = delete;

private:
    bool before_;
};
// The Break command of the front end: requests a Break when allowed; a
// request while Break is held off is dropped after the front end's box
// "Break disallowed at this time".
void con_break();
