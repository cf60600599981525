// The hooks through which the lower layers reach the libraries above them,
// as the running program has them once it stands at its first prompt: every
// entry of every hook record is either filled by the library named here, or
// is left empty on purpose because every caller then runs the real routine
// itself (a test seam, whose fallback routine is named here and checked at
// each call), or is filled by its owner just before its first use.  An
// entry that nothing fills and whose empty form skips the work is the fault
// this test exists for: a behaviour that quietly never happens.
//
// The records are found in the headers themselves, the shared ones and each
// library's private ones (every global of a type with function-pointer
// members, and every global function pointer, declared extern, inline or
// static at namespace scope; a const global is a table fixed when the program
// is built, never a hook), so that a hook added anywhere fails here until it
// is listed; the entry counts below say the same at compile time for the
// records this file includes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "dta_private.h"
#include "pal_internal.h"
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
static_assert(hooks_only<win_hooks_t>(12), "list the new win_hooks entry below");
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

// How an entry stands at the prompt.
enum class stands {
    filled,    // filled by the library named in the note
    fallback,  // may stay empty: every caller runs the routine named in the note instead
    lazy,      // filled by its owner (the note) just before its first use
};

struct hook {
    const char* name;  // "record.entry"
    bool (*set)();     // the entry is filled
    stands how;
    const char* note;  // who fills it, or the fallback routine
};

#define FILLED(rec, field, who)                                                   \
    {                                                                             \
#rec "." #field, [] { return rec.field != nullptr; }, stands::filled, who \
    }
#define FALLBACK(rec, field, routine)                                                   \
    {                                                                                   \
#rec "." #field, [] { return rec.field != nullptr; }, stands::fallback, routine \
    }
#define LAZY(rec, field, who)                                                   \
    {                                                                           \
#rec "." #field, [] { return rec.field != nullptr; }, stands::lazy, who \
    }

// clang-format off
const std::vector<hook>& hook_table()
{
    static const std::vector<hook> table = {
        // The HTTP client: its defaults are the real routines.
        FALLBACK(http_hooks, statusline, "out_statusline"),
        FALLBACK(http_hooks, status, "out_status"),
        FALLBACK(http_hooks, statusadd, "out_statusadd"),
        FALLBACK(http_hooks, statusreset, "out_statusreset"),
        FALLBACK(http_hooks, resolve, "plat_resolve4"),
        FILLED(http_hooks, loadprefs, "frontend: the stored proxy settings (win_loadproxy)"),

        FILLED(frontend_hooks, pollmessages, "frontend (pumps.cpp)"),
        FILLED(frontend_hooks, pumpinput, "frontend (pumps.cpp)"),
        FILLED(frontend_hooks, sleep, "frontend (pumps.cpp)"),
        FILLED(frontend_hooks, break_refused, "frontend (pumps.cpp)"),
        FILLED(frontend_hooks, beep, "frontend (pumps.cpp)"),
        LAZY(frontend_hooks, startup_done, "frontend: the frame's start-up (win_startup)"),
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
        FALLBACK(menu_hooks, opendata, "win_opendata"),
        FALLBACK(menu_hooks, results_raise, "view_raise"),
        FALLBACK(menu_hooks, review_show, "revw_show"),
        FALLBACK(menu_hooks, variables_show, "varw_show"),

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
        FALLBACK(dlg_hooks, create_window, "dlgw_createwindow"),
        FALLBACK(dlg_hooks, destroy_window, "dlgw_destroywindow"),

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

        LAZY(nobj_hooks, settle, "data: value labels, before a table is first marked pending (lbl_settle)"),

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
const hook lone_hooks[] = {
    {"est_termhook", [] { return est_termhook != nullptr; }, stands::filled, "models_anova"},
    {"est_anovatest_hook", [] { return est_anovatest_hook != nullptr; }, stands::filled, "models_anova"},
    {"est_collabelhook", [] { return est_collabelhook != nullptr; }, stands::filled, "models_anova"},
    {"con_waitfd_hook", [] { return con_waitfd_hook != nullptr; }, stands::filled, "frontend (pumps.cpp)"},
    {"plat_childwait_hook", [] { return plat_childwait_hook != nullptr; }, stands::filled, "frontend (pumps.cpp)"},
    // The dataset writer's seams: only tests fill them.
    {"dta_pwrite", [] { return dta_detail::dta_pwrite != nullptr; }, stands::fallback, "plat_pwrite"},
    // The window that takes a key no window has the focus for.
    {"pal_st.keyfallback", [] { return pal_st.keyfallback != nullptr; }, stands::filled,
     "frontend (install.cpp): the Command line"},
    {"dta_pread", [] { return dta_detail::dta_pread != nullptr; }, stands::fallback, "plat_pread"},
    {"dta_startwriteback", [] { return dta_detail::dta_startwriteback != nullptr; }, stands::fallback,
     "plat_startwriteback"},
};

// The preference sets: each is loaded, reset and saved through its owner.
constexpr const char* prefset_owner[PSET_COUNT] = {
    "render_cmd", "render_cmd", "render_cmd", "render_cmd", "render_cmd", "render_cmd", "translate",
    "translate",  "translate",  "translate",  "translate",  "translate",  "translate",  "translate",
    "translate",  "translate",  "translate",  "translate",  "translate",  "translate",  "translate",
};
const char* const prefset_entries[] = {"win_prefsets[].defaults", "win_prefsets[].load", "win_prefsets[].save"};

// Function pointers in shared records that are state, not hooks.
const char* const not_hooks[] = {
    // The Command field's own window procedure, kept while a Viewer subclasses it.
    "view_results.cmdproc",
    "view_viewer.cmdproc",
};

// Records of routines that are tables, not hooks: every entry of these is left
// out of the listing.
const char* const not_hook_records[] = {
    // The callback table a plugin is handed; plugin_table_fill writes every slot.
    "plugin_table",
    // The entry points of the database library, found by name when it loads.
    "haver_state",
};

// Whether a declared entry belongs to one of the records above.
bool in_not_hook_record(const std::string& entry)
{
    for (const char* r : not_hook_records)
        if (entry.rfind(std::string(r) + ".", 0) == 0)
            return true;
    return false;
}

// ---- What the sources say --------------------------------------------------------------------------------

namespace fs = std::filesystem;

const fs::path source_root{ZANTO_SOURCE_SRC};

std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The text with its comments blanked (string literals are left alone: no
// header declares a hook inside one).
std::string without_comments(const std::string& t)
{
    std::string out = t;
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '/' && out[i + 1] == '/') {
            while (i < out.size() && out[i] != '\n')
                out[i++] = ' ';
        } else if (out[i] == '/' && out[i + 1] == '*') {
            while (i + 1 < out.size() && !(out[i] == '*' && out[i + 1] == '/'))
                out[i] = out[i] == '\n' ? '\n' : ' ', ++i;
            if (i + 1 < out.size())
                out[i] = out[i + 1] = ' ';
        }
    }
    return out;
}

std::vector<fs::path> files_under(const fs::path& dir, std::initializer_list<const char*> exts)
{
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            for (const char* x : exts)
                if (e.path().extension() == x)
                    files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The statements that stand at namespace scope (in no record and no
// function body), each without its closing semicolon: preprocessor lines are
// left out, an initialiser's braces stay in its statement, and a record's or
// a function's body is passed over whole.
std::vector<std::string> namespace_scope_statements(const std::string& text)
{
    std::string t = text;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t first = t.find_first_not_of(" \t", i);
        std::size_t eol = t.find('\n', i);
        if (eol == std::string::npos)
            eol = t.size();
        if (first != std::string::npos && first < eol && t[first] == '#')
            std::fill(t.begin() + static_cast<std::ptrdiff_t>(first), t.begin() + static_cast<std::ptrdiff_t>(eol),
                      ' ');
        i = eol + 1;
    }
    auto trimmed = [](const std::string& x) {
        const std::size_t b = x.find_first_not_of(" \t\n");
        return b == std::string::npos ? std::string() : x.substr(b, x.find_last_not_of(" \t\n") - b + 1);
    };
    auto has_word = [](const std::string& x, const char* w) {
        const std::size_t n = std::strlen(w);
        for (std::size_t at = x.find(w); at != std::string::npos; at = x.find(w, at + 1))
            if ((at == 0 || !word_char(x[at - 1])) && (at + n >= x.size() || !word_char(x[at + n])))
                return true;
        return false;
    };
    auto opens_namespace = [&](const std::string& head) {
        const std::string h = head.rfind("inline ", 0) == 0 ? trimmed(head.substr(7)) : head;
        if (h.rfind("namespace", 0) == 0 && h.find_first_of("=(") == std::string::npos)
            return true;
        return h.rfind("extern", 0) == 0 && trimmed(h.substr(6)) == "\"C\"";
    };
    auto after_braces = [&](std::size_t i) {  // i at '{': the position after its '}'
        int depth = 0;
        for (; i < t.size(); ++i) {
            if (t[i] == '{')
                ++depth;
            else if (t[i] == '}' && --depth == 0)
                return i + 1;
        }
        return t.size();
    };
    std::vector<std::string> out;
    std::string stmt;
    for (std::size_t i = 0; i < t.size();) {
        const char c = t[i];
        if (c == ';') {
            const std::string done = trimmed(stmt);
            if (!done.empty())
                out.push_back(done);
            stmt.clear();
            ++i;
        } else if (c == '}') {  // the end of a namespace
            stmt.clear();
            ++i;
        } else if (c == '{') {
            const std::string head = trimmed(stmt);
            if (opens_namespace(head)) {
                stmt.clear();
                ++i;
            } else if (head.find('=') == std::string::npos &&
                       (has_word(head, "struct") || has_word(head, "class") || has_word(head, "union") ||
                        has_word(head, "enum") || head.find('(') != std::string::npos)) {
                i = after_braces(i);
                stmt.clear();
            } else {  // an initialiser
                const std::size_t end = after_braces(i);
                stmt.append(t, i, end - i);
                i = end;
            }
        } else {
            stmt += c;
            ++i;
        }
    }
    return out;
}

// Every hook entry the given headers declare: "global.entry" for each
// function-pointer member of a global record ("global[].entry" for an array
// of records), and "global" for a global function pointer.
std::set<std::string> declared_hooks(const std::vector<std::string>& headers)
{
    std::string all;
    for (const std::string& h : headers)
        all += without_comments(h) + "\n";
    // Function-pointer types given a name.
    std::set<std::string> fptypes;
    static const std::regex alias(R"(\busing\s+(\w+)\s*=[^;]*\(\s*\*\s*\)\s*\()");
    static const std::regex tdef(R"(\btypedef\b[^;]*\(\s*\*\s*(\w+)\s*\)\s*\()");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), alias); it != std::sregex_iterator(); ++it)
        fptypes.insert((*it)[1]);
    for (auto it = std::sregex_iterator(all.begin(), all.end(), tdef); it != std::sregex_iterator(); ++it)
        fptypes.insert((*it)[1]);
    // Records and their function-pointer members.
    std::map<std::string, std::vector<std::string>> records;
    static const std::regex head(R"(\bstruct\s+(\w+)\s*(?:final\s*)?(?::[^{;]*)?\{)");
    static const std::regex member(R"(\(\s*\*\s*(\w+)\s*\)\s*\()");
    static const std::regex typed(R"((?:^|[;{}\s])(\w+)\s+(\w+)\s*(?:=[^;]*)?;)");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), head); it != std::sregex_iterator(); ++it) {
        std::size_t i = static_cast<std::size_t>(it->position(0) + it->length(0)), depth = 1;
        const std::size_t start = i;
        while (i < all.size() && depth > 0) {
            if (all[i] == '{')
                ++depth;
            else if (all[i] == '}')
                --depth;
            ++i;
        }
        const std::string body = all.substr(start, i - start);
        std::vector<std::string>& fields = records[(*it)[1]];
        for (auto m = std::sregex_iterator(body.begin(), body.end(), member); m != std::sregex_iterator(); ++m)
            fields.push_back((*m)[1]);
        for (auto m = std::sregex_iterator(body.begin(), body.end(), typed); m != std::sregex_iterator(); ++m)
            if (fptypes.count((*m)[1]))
                fields.push_back((*m)[2]);
    }
    std::set<std::string> found;
    // A global of a record type or of a named pointer type, then a global
    // pointer written out; the specifiers before them are dropped.
    static const std::regex specifiers(R"(^(?:(?:extern|inline|static|thread_local)\s+)*)");
    static const std::regex typed_global(R"(^([\w:]+)\s+(\w+)\s*(\[[^\]]*\])?\s*(?:=[\s\S]*|\{[\s\S]*\})?$)");
    static const std::regex lone(R"(^[^()]*\(\s*\*\s*(\w+)\s*\)\s*\()");
    static const std::regex not_a_variable(R"(^(?:typedef|using|template|friend|static_assert|return)\b)");
    static const std::regex constant(R"(\b(?:const|constexpr|constinit)\b)");
    for (std::string stmt : namespace_scope_statements(all)) {
        // Only a statement that names a pointer or a record or pointer type
        // can declare a hook; the patterns are tried on those alone.
        bool candidate = stmt.find("(*") != std::string::npos || stmt.find("( *") != std::string::npos;
        for (std::size_t i = 0; !candidate && i < stmt.size();) {
            if (!word_char(stmt[i])) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < stmt.size() && word_char(stmt[j]))
                ++j;
            const std::string w = stmt.substr(i, j - i);
            candidate = fptypes.count(w) || records.count(w);
            i = j;
        }
        if (!candidate || std::regex_search(stmt, not_a_variable))
            continue;
        // A constant (const, constexpr, constinit before the name) is a table
        // fixed when the program is built, never a hook.
        if (std::regex_search(stmt.substr(0, stmt.find_first_of("=({[")), constant))
            continue;
        stmt = std::regex_replace(stmt, specifiers, "");
        std::smatch m;
        if (std::regex_match(stmt, m, typed_global)) {
            std::string type = m[1];
            type = type.substr(type.rfind(':') == std::string::npos ? 0 : type.rfind(':') + 1);
            const std::string name = m[2];
            const bool array = m[3].matched;
            if (fptypes.count(type) && !array) {
                found.insert(name);
                continue;
            }
            const auto r = records.find(type);
            if (r != records.end())
                for (const std::string& f : r->second)
                    found.insert(name + (array ? "[]." : ".") + f);
        } else if (std::regex_search(stmt, m, lone)) {
            // A pointer that is itself const is fixed when the program is built.
            if (stmt.find("* const") == std::string::npos)
                found.insert(m[1]);
        }
    }
    return found;
}

// The hook entries of every header under root, shared or private.
std::set<std::string> headers_hooks(const fs::path& root)
{
    std::vector<std::string> texts;
    for (const fs::path& p : files_under(root, {".h"}))
        texts.push_back(read_file(p));
    return declared_hooks(texts);
}

// The sources of src/, read once, with their comments blanked.
struct source_file {
    std::string name;
    std::string text;
};
const std::vector<source_file>& sources()
{
    static const std::vector<source_file> all = [] {
        std::vector<source_file> files;
        for (const fs::path& p : files_under(source_root, {".cpp", ".h"}))
            files.push_back({p.filename().string(), without_comments(read_file(p))});
        return files;
    }();
    return all;
}

// Each place where the entry's name stands as a whole name, with whether it
// is filled there ("entry = ...", not "entry == ...").
template <typename Visit>
void each_use(const std::string& entry, Visit visit)
{
    for (const source_file& f : sources()) {
        const std::string& t = f.text;
        for (std::size_t at = t.find(entry); at != std::string::npos; at = t.find(entry, at + 1)) {
            const std::size_t end = at + entry.size();
            if ((at > 0 && (word_char(t[at - 1]) || t[at - 1] == '.')) || (end < t.size() && word_char(t[end])))
                continue;
            const std::size_t next = t.find_first_not_of(" \t\n", end);
            const bool fills = next != std::string::npos && t[next] == '=' && next + 1 < t.size() && t[next + 1] != '=';
            visit(f, at, fills);
        }
    }
}

// Every place in src/ that calls a hook entry: the text from the entry's
// name to the end of the statement after it (an `if` and its `else`, or a
// conditional expression, hold the fallback there).  Places that fill it
// are left out.
struct call_site {
    std::string file;
    std::string text;
};
std::vector<call_site> call_sites(const std::string& entry)
{
    std::vector<call_site> sites;
    // A pointer's own declaration or definition, "type (*name)(...)" or
    // "type (*space::name)(...)", is no call.
    static const std::regex declares(R"((?:^|[;{}\n])\s*(?!return\b)[\w:<>,\s]*\w[\w:<>,\s]*\(\s*\*\s*(?:\w+::)*$)");
    each_use(entry, [&](const source_file& f, std::size_t at, bool fills) {
        if (fills)
            return;
        const std::string& t = f.text;
        const std::size_t from = at < 200 ? 0 : at - 200;
        if (std::regex_search(t.substr(from, at - from), declares))
            return;
        std::size_t end = t.find(';', at);
        const std::size_t next = end == std::string::npos ? end : t.find_first_not_of(" \t\n", end + 1);
        if (next != std::string::npos && t.compare(next, 4, "else") == 0)
            end = t.find(';', next);
        sites.push_back({f.name, t.substr(at, end == std::string::npos ? 200 : end - at)});
    });
    return sites;
}

// Whether some place in src/ fills the entry.
bool filled_somewhere(const std::string& entry)
{
    bool filled = false;
    each_use(entry, [&](const source_file&, std::size_t, bool fills) { filled = filled || fills; });
    return filled;
}

std::set<std::string> listed_hooks()
{
    std::set<std::string> listed;
    for (const hook& h : hook_table())
        listed.insert(h.name);
    for (const hook& h : lone_hooks)
        listed.insert(h.name);
    for (const char* e : prefset_entries)
        listed.insert(e);
    for (const char* e : not_hooks)
        listed.insert(e);
    return listed;
}

// ---- The tests -------------------------------------------------------------------------------------------

TEST(HookWiring, EveryHookIsFilledOrItsCallerDoesTheWork)
{
    zdriver d;
    d.step([&] {
        for (const hook& h : hook_table()) {
            if (h.how == stands::filled) {
                EXPECT_TRUE(h.set()) << h.name << " is filled by nothing (expected: " << h.note << ")";
            }
        }
        for (const hook& h : lone_hooks) {
            if (h.how == stands::filled) {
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

// Every hook a header declares, shared or private, is listed here, and every
// entry listed here is still declared.
TEST(HookWiring, EveryDeclaredHookIsListed)
{
    const std::set<std::string> declared = headers_hooks(source_root), listed = listed_hooks();
    ASSERT_FALSE(declared.empty()) << "no hook found under " << source_root;
    for (const std::string& name : declared)
        EXPECT_TRUE(listed.count(name) || in_not_hook_record(name))
            << name << " is declared in a header but not listed in this test";
    for (const std::string& name : listed)
        EXPECT_TRUE(declared.count(name)) << name << " is listed in this test but no header declares it";
}

// The finder sees the forms a hook is declared in: a record's pointer
// members, a member of a named pointer type, an array of records, a named
// pointer type, a plain global pointer; a record without pointers or one
// with no global instance is no hook.
TEST(HookWiring, TheFinderSeesEveryFormOfHook)
{
    const std::set<std::string> found = declared_hooks({R"(
        using pick_fn = int (*)(int);
        typedef void (*done_fn)();
        struct planted_hooks_t {
            int (*first)(const char* s) = nullptr;  // a comment (*notamember)(
            pick_fn second = nullptr;
            void (
                *third)(int a,
                        int b);
        };
        extern planted_hooks_t planted_hooks;
        struct planted_set { done_fn go; };
        extern planted_set planted_sets[4];
        extern done_fn planted_lone;
        extern void (*planted_plain)(int);
        struct not_a_hook { int n; };
        extern not_a_hook plain_record;
        struct unused_hooks_t { void (*never)(); };
        #include "some/header.h"
        namespace inner {
        inline done_fn planted_inline = nullptr;
        inline planted_hooks_t planted_inline_hooks{};
        static void (*planted_static)(int) = nullptr;
        namespace deeper { extern int (*planted_nested)(const char* s, int n); }
        }
        // Not hooks: a function taking a pointer, a pointer type, constant
        // tables, a local and a member of an inline function's body.
        void takes(void (*send)(const char* s), int n);
        using other_fn = void (*)(int);
        extern const planted_hooks_t fixed_table[];
        constexpr done_fn fixed_pointer = nullptr;
        inline void body() { done_fn local = nullptr; static pick_fn kept = nullptr; }
        struct holder { done_fn member; static pick_fn shared; };
    )"});
    const std::set<std::string> expected = {"planted_hooks.first",
                                            "planted_hooks.second",
                                            "planted_hooks.third",
                                            "planted_sets[].go",
                                            "planted_lone",
                                            "planted_plain",
                                            "planted_inline",
                                            "planted_inline_hooks.first",
                                            "planted_inline_hooks.second",
                                            "planted_inline_hooks.third",
                                            "planted_static",
                                            "planted_nested"};
    EXPECT_EQ(found, expected);
}

// A hook declared in a library's private header, beside its sources, is
// found as one in a shared header is: a tree with one planted there fails
// the listing until the hook is listed.
TEST(HookWiring, AHookInAPrivateHeaderIsFound)
{
    const fs::path root = fs::temp_directory_path() / ("hook_wiring_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "include" / "zanto" / "lib");
    fs::create_directories(root / "lib");
    std::ofstream(root / "include" / "zanto" / "lib" / "lib.h") << "extern void (*shared_hook)();\n";
    std::ofstream(root / "lib" / "lib_private.h")
        << "namespace lib_detail {\nextern long (*private_hook)(int fd);\ninline void (*inline_hook)() = nullptr;\n}\n";
    const std::set<std::string> found = headers_hooks(root);
    fs::remove_all(root);
    EXPECT_EQ(found, (std::set<std::string>{"shared_hook", "private_hook", "inline_hook"}));
}

// An entry that may stay empty is called only with its fallback routine
// beside it; an entry filled before its first use is filled somewhere.
TEST(HookWiring, AnEmptyEntryHasItsFallbackAtEveryCall)
{
    std::vector<hook> all = hook_table();
    all.insert(all.end(), std::begin(lone_hooks), std::end(lone_hooks));
    for (const hook& h : all) {
        if (h.how == stands::fallback) {
            const std::vector<call_site> sites = call_sites(h.name);
            EXPECT_FALSE(sites.empty()) << h.name << " is called nowhere";
            for (const call_site& c : sites)
                EXPECT_NE(c.text.find(h.note), std::string::npos)
                    << h.name << " is called in " << c.file << " without its fallback " << h.note << ": " << c.text;
        } else if (h.how == stands::lazy) {
            EXPECT_TRUE(filled_somewhere(h.name)) << h.name << " is filled nowhere (expected: " << h.note << ")";
        }
    }
}

}  // namespace
