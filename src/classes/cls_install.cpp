// Start-up of the class system: the hooks through which the lower layers
// reach it (object commands, macro expansion, cls() and scls(), level end,
// discard, the profiler, `set profiling`, `debug class`, `file classwrite`;
// the graph recorder's scheme lookup),
// and the profiler's charge to the global object __profile.
#include <cstring>
#include <string>

#include "cls_private.h"
#include "zanto/core/class_hooks.h"
#include "zanto/render/grec.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/expr/mathfn.h"
#include "zanto/data/command_record.h"
#include "zanto/core/rc.h"

namespace {

// Only a negative code from cls_init counts as a failed start and is turned into 1.
int hook_startup() { return cls_init() < 0 ? 1 : 0; }

int hook_objcommand()
{
    const char* start = tok_laststart();
    const std::string text = start ? start : "";
    return cls_objcmd_text(text.c_str());
}

void hook_macroexpand(const char* ref, std::string* out)
{
    *out = cls_macroexpand(ref);
    // The expansion is already in the caller's string, so a result left by a member program can go
    // without harming it.
    cls_dropresult();
}

bool hook_temps_made() { return cls_st.temp_globals; }

void hook_set_temps_made(bool made) { cls_st.temp_globals = made; }

int hook_profiling_on()
{
    prog_stamp now{};
    prog_clock(now, false);
    // The clock is stamped again each time profiling is switched on, even when __profile exists;
    // its earlier totals are kept and added to.
    interp_state.prof_clock = now.clock;
    if (cls_objbyname("__profile"))
        return 0;
    return cls_newglobal(nullptr, "__profile", "null", false);
}

int hook_filevalue(std::string* text)
{
    int type = 0;
    const cls_h h = cls_fileref(&type);
    // The code goes back bare, without err_msg, so reporting it is left to the caller.
    if (!h)
        return 4012;
    std::uint32_t size = 0;
    const void* d = cls_deref(h, &type, &size, nullptr);
    // A string is taken as stored; other types are turned into text by cls_valtext.
    if (type == CLS_STRING)
        *text = static_cast<const char*>(d);
    else
        *text = cls_valtext(63, type, d, size);
    return 0;
}

}  // namespace

// Charges build a tree under the global object: owner "f" and name "run" end up in
// __profile.f.Prun, with the time in t and the count in n. Missing levels are made on the way as
// null objects, but __profile itself must exist, which hook_profiling_on sees to.
int cls_profcharge(const char* owner, const char* name, double secs, int count)
{
    const cls_h prof = cls_objbyname("__profile");
    if (!prof)
        return err_msg(4050);
    cls_h file = cls_member(prof, owner);
    if (!file) {
        if (int rc = cls_newmemberraw(prof, owner, "null", &file))
            return rc;
    }
    std::string member = std::string("P") + name;
    // The P takes one character of the limit, so names that agree in their first CLS_NAMELEN - 1
    // characters share one entry.
    if (member.size() > CLS_NAMELEN)
        member.resize(CLS_NAMELEN);
    cls_h prog = cls_member(file, member.c_str());
    if (!prog) {
        if (int rc = cls_newmemberraw(file, member.c_str(), "null", &prog))
            return rc;
        if (int rc = cls_setmemberdbl(prog, "t", secs))
            return rc;
        return cls_setmemberdbl(prog, "n", count);
    }
    const cls_h t = cls_member(prog, "t");
    const cls_h n = cls_member(prog, "n");
    // A charge with count 0 adds time only, so it does not need n to exist.
    if (cls_typeof(t) == CLS_NONE || (count != 0 && cls_typeof(n) == CLS_NONE))
        return err_msg(4050);
    // Time accumulates: 0.5 in t and a charge of 0.25 leave 0.75.
    cls_setdbl(t, cls_getdbl(t) + secs);
    if (count != 0)
        cls_setdbl(n, cls_getdbl(n) + 1);
    return 0;
}

// Initialises the class system before any hook is set, so a call through the tables finds it
// ready. The startup hook calls cls_init again, so that function has to bear repeated calls.
void cls_install()
{
    cls_init();
    cls_hooks.startup = hook_startup;
    cls_hooks.objcommand = hook_objcommand;
    cls_hooks.macroexpand = hook_macroexpand;
    cls_hooks.dropresult = cls_dropresult;
    cls_hooks.exprnum = cls_exprnum;
    cls_hooks.exprstr = cls_exprstr;
    cls_hooks.temps_made = hook_temps_made;
    cls_hooks.set_temps_made = hook_set_temps_made;
    cls_hooks.droptemps = cls_droptemps;
    cls_hooks.reset = cls_reset;
    cls_hooks.profcharge = cls_profcharge;
    cls_hooks.profiling_on = hook_profiling_on;
    cls_hooks.dump = cls_dump;
    cls_hooks.filevalue = hook_filevalue;
    // The graph recorder reads the current scheme's system.naturally_white.
    grec_hooks.cls_strbyname = [](const char* ref) { return cls_getstr(cls_objbyname(ref)); };
}
