// The hooks through which the lower layers reach the libraries above them,
// as the running program has them once it stands at its first prompt: every
// entry of every hook record is either filled by the library named here, or
// is left empty on purpose because the caller then runs the real routine
// itself (a test seam), or because the entry's work is done elsewhere.  An
// entry that nothing fills and whose empty form skips the work is the fault
// this test exists for: a behaviour that quietly never happens.
//
// Each record's entry count is checked against its size, so that a hook
// added to a record fails here until it is listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/zdriver.h"
#include "zanto/core/class_hooks.h"
#include "zanto/core/fileio.h"
#include "zanto/core/graph_hooks.h"
#include "zanto/core/nobj.h"
#include "zanto/core/summarize.h"
#include "zanto/dialogs/dialogs.h"
#include "zanto/estimation/estimation.h"
#include "zanto/expr/expr.h"
#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"
#include "zanto/help/help.h"
#include "zanto/interp/est_hooks.h"
#include "zanto/interp/interp.h"
#include "zanto/lang/macros.h"
#include "zanto/models_linear/linear.h"
#include "zanto/net/http.h"
#include "zanto/output/print.h"
#include "zanto/platform/clipboard.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/platform/platform.h"
#include "zanto/platform/settings.h"
#include "zanto/render/grec.h"
#include "zanto/textwin/textprint.h"
#include "zanto/textwin/textwin.h"

namespace {

// Records made of hooks only: the number of entries listed below for each.
template <typename T>
constexpr bool hooks_only(std::size_t n)
{
    return sizeof(T) == n * sizeof(void (*)());
}
static_assert(hooks_only<http_hooks_t>(6), "list the new http_hooks entry below");
static_assert(hooks_only<frontend_hooks_t>(8), "list the new frontend_hooks entry below");
static_assert(hooks_only<clip_hooks_t>(3), "list the new clip_hooks entry below");
static_assert(hooks_only<settings_hooks_t>(3), "list the new settings_hooks entry below");
static_assert(hooks_only<menu_hooks_t>(21), "list the new menu_hooks entry below");
static_assert(hooks_only<win_hooks_t>(14), "list the new win_hooks entry below");
static_assert(hooks_only<win_prefset_hooks>(3), "list the new win_prefsets entry below");
static_assert(hooks_only<reg_anova_hooks_t>(2), "list the new reg_anova_hooks entry below");
static_assert(hooks_only<grec_hooks_t>(13), "list the new grec_hooks entry below");
static_assert(hooks_only<dlg_hooks_t>(3), "list the new dlg_hooks entry below");
static_assert(hooks_only<prog_hooks_t>(14), "list the new prog_hooks entry below");
static_assert(hooks_only<est_hooks_t>(4), "list the new est_hooks entry below");
static_assert(hooks_only<view_reqhooks_t>(1), "list the new view_reqhooks entry below");
static_assert(hooks_only<mac_hooks_t>(3), "list the new mac_hooks entry below");
static_assert(hooks_only<sum_hooks_t>(2), "list the new sum_hooks entry below");
static_assert(hooks_only<cls_hooks_t>(14), "list the new cls_hooks entry below");
static_assert(hooks_only<nobj_hooks_t>(1), "list the new nobj_hooks entry below");
static_assert(hooks_only<ser_hooks_t>(4), "list the new ser_hooks entry below");
static_assert(hooks_only<expr_hooks_t>(17), "list the new expr_hooks entry below");
static_assert(hooks_only<view_prnhooks_t>(2), "list the new view_prnhooks entry below");
static_assert(hooks_only<view_hooks_t>(13), "list the new view_hooks entry below");
static_assert(hooks_only<est_designhook_t>(3), "list the new est_designhook entry below");

struct hook {
    const char* name;
    bool (*set)();     // the entry is filled
    bool filled;       // true: it must be filled at the prompt
    const char* note;  // who fills it, or why it may stay empty
};

#define FILLED(rec, field, who)                                         \
    {                                                                   \
#rec "." #field, [] { return rec.field != nullptr; }, true, who \
    }
#define EMPTY_OK(rec, field, why)                                        \
    {                                                                    \
#rec "." #field, [] { return rec.field != nullptr; }, false, why \
    }

// clang-format off
const std::vector<hook>& hook_table()
{
    static const std::vector<hook> table = {
        // The HTTP client: its defaults are the real routines.
        EMPTY_OK(http_hooks, statusline, "the output engine's status line (out_statusline)"),
        EMPTY_OK(http_hooks, status, "out_status"),
        EMPTY_OK(http_hooks, statusadd, "out_statusadd"),
        EMPTY_OK(http_hooks, statusreset, "out_statusreset"),
        EMPTY_OK(http_hooks, resolve, "plat_resolve4"),
        EMPTY_OK(http_hooks, loadprefs, "the front end's start-up loads the proxy settings itself (win_loadproxy)"),

        FILLED(frontend_hooks, pollmessages, "frontend (pumps.cpp)"),
        FILLED(frontend_hooks, pumpinput, "frontend (pumps.cpp)"),
        FILLED(frontend_hooks, sleep, "frontend (pumps.cpp)"),
        FILLED(frontend_hooks, break_refused, "frontend (pumps.cpp)"),
        FILLED(frontend_hooks, beep, "frontend (pumps.cpp)"),
        EMPTY_OK(frontend_hooks, startup_done, "frontend start-up: set while it runs, cleared once it is done"),
        FILLED(frontend_hooks, morekey, "frontend (pumps.cpp)"),
        FILLED(frontend_hooks, menubuild, "frontend (menu_commands.cpp)"),

        FILLED(clip_hooks, get, "frontend (pumps.cpp)"),
        FILLED(clip_hooks, set, "frontend (pumps.cpp)"),
        FILLED(clip_hooks, clear, "frontend (pumps.cpp)"),

        FILLED(settings_hooks, dialogs_open, "dialogs"),
        FILLED(settings_hooks, jitterseed, "render"),
        FILLED(settings_hooks, changed, "frontend"),

        FILLED(menu_hooks, viewfile, "viewer_window"),
        FILLED(menu_hooks, helpmenu, "viewer_window"),
        FILLED(menu_hooks, weblink, "viewer_window"),
        FILLED(menu_hooks, viewer_open, "viewer_window"),
        FILLED(menu_hooks, viewer_print, "viewer_window"),
        FILLED(menu_hooks, results_print, "viewer_window"),
        FILLED(menu_hooks, viewer_move, "viewer_window"),
        FILLED(menu_hooks, graph_show, "graphwin"),
        FILLED(menu_hooks, graph_drawn, "graphwin"),
        FILLED(menu_hooks, savegraph, "graphwin"),
        FILLED(menu_hooks, graphprefs_open, "graphwin"),
        FILLED(menu_hooks, doedit_open, "doeditor"),
        FILLED(menu_hooks, doedit_openfile, "doeditor"),
        FILLED(menu_hooks, dataeditor_browsing, "dataeditor"),
        FILLED(menu_hooks, dlg_invoke, "dialogs"),
        FILLED(menu_hooks, dlg_invokeerror, "dialogs"),
        FILLED(menu_hooks, dlg_builtin, "dialogs"),
        EMPTY_OK(menu_hooks, opendata, "a test seam: the front end's own win_opendata runs"),
        EMPTY_OK(menu_hooks, results_raise, "a test seam: the front end raises its Results window"),
        EMPTY_OK(menu_hooks, review_show, "a test seam: the front end shows its Review window"),
        EMPTY_OK(menu_hooks, variables_show, "a test seam: the front end shows its Variables window"),

        FILLED(win_hooks, register_classes, "viewer_window and graphwin"),
        FILLED(win_hooks, viewer_move, "viewer_window"),
        FILLED(win_hooks, topviewer, "viewer_window"),
        FILLED(win_hooks, graph_resize, "graphwin"),
        FILLED(win_hooks, doedit_resize, "doeditor"),
        FILLED(win_hooks, doedit_applyfont, "doeditor"),
        FILLED(win_hooks, doedit_window, "doeditor"),
        FILLED(win_hooks, doedit_exit, "doeditor"),
        FILLED(win_hooks, dataeditor_move, "dataeditor"),
        FILLED(win_hooks, dataeditor_applyfont, "dataeditor"),
        FILLED(win_hooks, dialogs_loadbitmaps, "dialogs"),
        FILLED(win_hooks, dialogs_freebitmaps, "dialogs"),
        EMPTY_OK(win_hooks, textwin_fontmetrics, "win_fontmetrics measures the kind's default font and line gap itself"),
        EMPTY_OK(win_hooks, textwin_freefonts, "the text windows hold font descriptions, no handles to free"),

        FILLED(reg_anova_hooks, describe, "models_anova"),
        FILLED(reg_anova_hooks, label, "models_anova"),

        FILLED(grec_hooks, cls_strbyname, "classes"),
        FILLED(grec_hooks, ser_curid, "render_cmd"),
        FILLED(grec_hooks, ser_setcurrent, "render_cmd"),
        FILLED(grec_hooks, ser_select, "render_cmd"),
        FILLED(grec_hooks, ser_nobs, "render_cmd"),
        FILLED(grec_hooks, ser_vartype, "render_cmd"),
        FILLED(grec_hooks, ser_varmin, "render_cmd"),
        FILLED(grec_hooks, ser_varmax, "render_cmd"),
        FILLED(grec_hooks, ser_getnum, "render_cmd"),
        FILLED(grec_hooks, ser_getstr, "render_cmd"),
        FILLED(grec_hooks, cls_memberstr, "render_cmd"),
        FILLED(grec_hooks, cls_arrstr, "render_cmd"),
        FILLED(grec_hooks, win_canvas, "graphwin"),

        FILLED(dlg_hooks, help, "app (hooks.cpp): the main Viewer"),
        EMPTY_OK(dlg_hooks, create_window, "a test seam: dlgw_createwindow runs"),
        EMPTY_OK(dlg_hooks, destroy_window, "a test seam: dlgw_destroywindow runs"),

        FILLED(prog_hooks, readline, "frontend"),
        FILLED(prog_hooks, input_ended, "frontend"),
        FILLED(prog_hooks, histadd, "frontend"),
        FILLED(prog_hooks, level_mark, "datafiles"),
        FILLED(prog_hooks, level_close, "datafiles"),
        FILLED(prog_hooks, graph_isopen, "graph7"),
        FILLED(prog_hooks, graph_close, "graph7"),
        FILLED(prog_hooks, level_restore, "datafiles"),
        FILLED(prog_hooks, at_exit, "datafiles"),
        FILLED(prog_hooks, loadnetprefs, "net (http_register)"),
        FILLED(prog_hooks, plugin_define, "interp_cmd"),
        FILLED(prog_hooks, plugin_run, "interp_cmd"),
        FILLED(prog_hooks, plugin_unload, "interp_cmd"),
        FILLED(prog_hooks, discard, "dialogs"),

        FILLED(est_hooks, level_enter, "estimation"),
        FILLED(est_hooks, level_leave, "estimation"),
        FILLED(est_hooks, discard, "estimation"),
        FILLED(est_hooks, by_done, "estimation"),

        FILLED(view_reqhooks, toolbar, "frontend"),

        FILLED(mac_hooks, xfn, "interp"),
        FILLED(mac_hooks, ferest, "interp"),
        FILLED(mac_hooks, gdi, "render_cmd"),

        FILLED(sum_hooks, varlist, "stats"),
        FILLED(sum_hooks, varlist_detail, "stats"),

        FILLED(cls_hooks, startup, "classes"),
        FILLED(cls_hooks, objcommand, "classes"),
        FILLED(cls_hooks, macroexpand, "classes"),
        FILLED(cls_hooks, dropresult, "classes"),
        FILLED(cls_hooks, exprnum, "classes"),
        FILLED(cls_hooks, exprstr, "classes"),
        FILLED(cls_hooks, temps_made, "classes"),
        FILLED(cls_hooks, set_temps_made, "classes"),
        FILLED(cls_hooks, droptemps, "classes"),
        FILLED(cls_hooks, reset, "classes"),
        FILLED(cls_hooks, profcharge, "classes"),
        FILLED(cls_hooks, profiling_on, "classes"),
        FILLED(cls_hooks, dump, "classes"),
        FILLED(cls_hooks, filevalue, "classes"),

        EMPTY_OK(nobj_hooks, settle, "data fills it before it first marks a value-label table pending; nothing is pending before"),

        FILLED(ser_hooks, macrofn, "graph_cmd"),
        FILLED(ser_hooks, blockwrite, "graph_cmd"),
        FILLED(ser_hooks, blockread, "graph_cmd"),
        FILLED(ser_hooks, dropall, "graph_cmd"),

        FILLED(expr_hooks, result, "lang"),
        FILLED(expr_hooks, estate, "lang"),
        FILLED(expr_hooks, result_table, "lang"),
        FILLED(expr_hooks, rc, "interp"),
        FILLED(expr_hooks, replay, "lang"),
        FILLED(expr_hooks, by_active, "interp"),
        FILLED(expr_hooks, by_lastcall, "interp"),
        FILLED(expr_hooks, by_index, "interp"),
        FILLED(expr_hooks, caller_version, "interp: _caller()"),
        FILLED(expr_hooks, scalar, "matrix"),
        FILLED(expr_hooks, matexists, "matrix"),
        FILLED(expr_hooks, matop, "matrix"),
        FILLED(expr_hooks, servalue, "graph_cmd"),
        FILLED(expr_hooks, serstr, "graph_cmd"),
        FILLED(expr_hooks, cval, "core_cmd"),
        FILLED(expr_hooks, cvaltext, "core_cmd"),
        FILLED(expr_hooks, coef, "estimation"),

        FILLED(view_prnhooks, enablemain, "viewer_window"),
        FILLED(view_prnhooks, mainwindow, "viewer_window"),

        FILLED(view_hooks, morewaiting, "frontend"),
        FILLED(view_hooks, keypending, "frontend"),
        FILLED(view_hooks, minimised, "frontend"),
        FILLED(view_hooks, cmdlinetext, "frontend"),
        FILLED(view_hooks, modalstate, "frontend"),
        FILLED(view_hooks, getkeymore, "frontend"),
        FILLED(view_hooks, morebutton, "frontend (the toolbar)"),
        FILLED(view_hooks, repaintvars, "frontend: the Variables window repainted before --more-- waits"),
        FILLED(view_hooks, sizesoutput, "frontend"),
        FILLED(view_hooks, pumpinput, "frontend"),
        FILLED(view_hooks, loadfont, "frontend"),
        FILLED(view_hooks, savefont, "frontend"),
        FILLED(view_hooks, request, "viewer_window"),

        FILLED(est_designhook, prepare, "models_anova"),
        FILLED(est_designhook, row, "models_anova"),
        FILLED(est_designhook, equation, "models_anova"),

        // Hooks inside records that hold other state too.
        FILLED(fio_state, fetch, "net (http_register)"),
        FILLED(fio_state, resultrc, "net (http_register)"),
        FILLED(fio_state, verify, "datafiles"),
        FILLED(out_state, cvaltext, "core_cmd"),
    };
    return table;
}
// clang-format on

// The single hooks outside records.
struct lone_hook {
    const char* name;
    bool (*set)();
    bool filled;
    const char* note;
};
const lone_hook lone_hooks[] = {
    {"est_termhook", [] { return est_termhook != nullptr; }, true, "models_anova"},
    {"est_anovatest_hook", [] { return est_anovatest_hook != nullptr; }, true, "models_anova"},
    {"est_collabelhook", [] { return est_collabelhook != nullptr; }, true, "models_anova"},
    {"con_waitfd_hook", [] { return con_waitfd_hook != nullptr; }, true, "frontend (pumps.cpp)"},
    {"plat_childwait_hook", [] { return plat_childwait_hook != nullptr; }, true, "frontend (pumps.cpp)"},
};

// The preference sets: each is loaded, reset and saved through its owner.
constexpr const char* prefset_owner[PSET_COUNT] = {
    "render_cmd", "render_cmd", "render_cmd", "render_cmd", "render_cmd", "render_cmd", "translate",
    "translate",  "translate",  "translate",  "translate",  "translate",  "translate",  "translate",
    "translate",  "translate",  "translate",  "translate",  "translate",  "translate",  "translate",
};

TEST(HookWiring, EveryHookIsFilledOrItsCallerDoesTheWork)
{
    zdriver d;
    d.step([&] {
        for (const hook& h : hook_table()) {
            if (h.filled) {
                EXPECT_TRUE(h.set()) << h.name << " is filled by nothing (expected: " << h.note << ")";
            }
        }
        for (const lone_hook& h : lone_hooks) {
            if (h.filled) {
                EXPECT_TRUE(h.set()) << h.name << " is filled by nothing (expected: " << h.note << ")";
            }
        }
        for (int id = 0; id < PSET_COUNT; ++id) {
            const win_prefset_hooks& p = win_prefsets[id];
            EXPECT_TRUE(p.defaults && p.load && p.save)
                << "preference set " << id << " is not filled (expected: " << prefset_owner[id] << ")";
        }
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// The table names each entry once.
TEST(HookWiring, TheTableNamesEachEntryOnce)
{
    std::vector<std::string> names;
    for (const hook& h : hook_table())
        names.emplace_back(h.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

}  // namespace
