// The open-dialog table: the instance names of the dialogs built and kept in
// memory, oldest first, bounded by `set maxdb`; when it overflows, the oldest
// dialog without a window is released.  Also the map from the last
// estimation command to its predict dialog.
#include <cstring>
#include <string>

#include "dlg_file.h"
#include "dlg_window.h"
#include "zanto/frontend/frontend.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

// Slots 0 to g_count - 1 hold the names with no gaps: dlgtab_add appends at the end and
// dlgtab_remove shifts the rest down, so index order is age order.
constexpr int kSlots = 500;
std::string g_slots[kSlots];
int g_count = 0;

// Clamps maxdb to 0..500, so -3 gives 0 and 800 gives 500; loops bounded by this value cannot
// index past g_slots.
int limit() { return std::min(std::max(settings.maxdb, 0), kSlots); }

// An empty slot gives CLS_NULL without a class lookup, and dlg_window answers 0 for that.
cls_h object_of(const std::string& name) { return name.empty() ? CLS_NULL : dlg_deref(cls_objbyname(name.c_str())); }

bool has_window(const std::string& name) { return dlg_window(object_of(name)) != 0; }

}  // namespace

pal_hwnd dlg_window(cls_h dialog)
{
    // The window handle is stored as raw bytes in the "hwnd" member; a null dialog or an absent
    // member yields 0, meaning no window.
    const void* b = dialog ? dlg_memberblob(dialog, "hwnd") : nullptr;
    pal_hwnd h = 0;
    if (b)
        std::memcpy(&h, b, sizeof h);
    return h;
}

void dlgtab_reset()
{
    for (std::string& s : g_slots)
        s.clear();
    g_count = 0;
}

void dlgtab_destroyall()
{
    for (int i = 0, n = limit(); i < n; ++i) {
        const cls_h obj = object_of(g_slots[i]);
        if (const pal_hwnd h = dlg_window(obj)) {
            // A destroy_window hook, when set, replaces the default call.
            if (dlg_hooks.destroy_window)
                dlg_hooks.destroy_window(obj, h);
            else
                dlgw_destroywindow(obj, h);
        }
    }
    dlgtab_reset();
}

bool dlgtab_has(const char* name)
{
    for (int i = 0, n = limit(); i < n; ++i)
        if (g_slots[i] == name)
            return true;
    return false;
}

int dlgtab_count()
{
    int k = 0;
    for (int i = 0, n = limit(); i < n; ++i)
        k += !g_slots[i].empty();
    return k;
}

int dlgtab_countshown()
{
    int k = 0;
    for (int i = 0, n = limit(); i < n; ++i)
        k += !g_slots[i].empty() && has_window(g_slots[i]);
    return k;
}

// Scanning from index 0 makes the result the oldest candidate. Names that no longer resolve to an
// object are passed over, and -1 means nothing can be evicted.
int dlgtab_findhidden()
{
    for (int i = 0; i < g_count && i < kSlots; ++i)
        if (!g_slots[i].empty() && object_of(g_slots[i]) && !has_window(g_slots[i]))
            return i;
    return -1;
}

void dlgtab_remove(int i)
{
    if (i < 0 || i >= g_count)
        return;
    // The object must be dropped before the shift, which overwrites the name at i.
    cls_dropbyname(g_slots[i].c_str(), false);
    for (int j = i; j + 1 < g_count; ++j)
        g_slots[j] = std::move(g_slots[j + 1]);
    --g_count;
    // With four names and i = 1, slots 2 and 3 move to 1 and 2 and slot 3 is cleared, because a
    // moved-from string need not be empty.
    g_slots[g_count].clear();
}

void dlgtab_removename(const char* name)
{
    for (int i = 0; i < g_count; ++i)
        if (g_slots[i] == name) {
            dlgtab_remove(i);
            return;
        }
}

// Returns 0 when the name is listed, also if it already was, in which case its place does not
// change; 1000 means it was not added.
int dlgtab_add(const char* name)
{
    if (dlgtab_has(name))
        return 0;
    // With maxdb 3 and three names, 3 + 1 > 3, so one windowless dialog has to go first.
    if (g_count + 1 > limit()) {
        const int i = dlgtab_findhidden();
        if (i < 0) {
            // Nothing can be evicted: the table stays within maxdb and the
            // caller releases the new dialog.
            win_msgbox(0, "This error box should never appear.", "If you see it, call ZantoCorp tech support",
                       "and report dialog error 1057.");
            return 1000;
        }
        dlgtab_remove(i);
    }
    if (g_count >= kSlots)
        return 1000;
    g_slots[g_count++] = name;
    return 0;
}

bool dlg_predictname(std::string& out)
{
    out.clear();
    std::string cmd(5401, '\0');
    res_e_getmacro("cmd", cmd.data(), cmd.size());
    // Cuts the zero padding, which would otherwise make the == comparisons below fail.
    cmd.resize(std::strlen(cmd.c_str()));
    struct pair {
        const char* from;
        const char* to;
    };
    static constexpr pair by_cmd[] = {
        {"cnsreg", "cnsreg_p"},   {"eivreg", "cnsreg_p"},       {"svyintreg", "svyintreg_p"}, {"xtintreg", "xttobit_p"},
        {"xttobit", "xttobit_p"}, {"svymlogit", "svymlogit_p"}, {"sqreg", "sqreg_p"},         {"vwls", "vwls_p"},
    };
    for (const pair& p : by_cmd)
        if (cmd == p.from) {
            out = p.to;
            return true;
        }
    char predict[33] = {};
    res_e_getmacro("predict", predict, sizeof predict);
    out = predict;
    std::string cmd2(5401, '\0');
    res_e_getmacro("cmd2", cmd2.data(), cmd2.size());
    // After streg the predict name is mapped once more: "weibul_p" becomes "streg1_p", while a
    // name not in the table stays as it is.
    if (std::strcmp(cmd2.c_str(), "streg") == 0) {
        static constexpr pair by_predict[] = {
            {"gomper_p", "streg1_p"},       {"weibul_p", "streg1_p"},      {"ereg_p", "streg1_p"},
            {"gomphet_ip", "streghet1_p"},  {"weibhet_ip", "streghet1_p"}, {"ereghet_ip", "streghet1_p"},
            {"gomphet_gp", "streghet1_p"},  {"weibhet_gp", "streghet1_p"}, {"ereghet_gp", "streghet1_p"},
            {"lnorma_p", "streg2_p"},       {"llogis_p", "streg2_p"},      {"gamma_p", "streg2_p"},
            {"lnormhet_ip", "streghet2_p"}, {"lloghet_ip", "streghet2_p"}, {"gamhet_ip", "streghet2_p"},
            {"lnormhet_gp", "streghet2_p"}, {"lloghet_gp", "streghet2_p"}, {"gamhet_gp", "streghet2_p"},
        };
        for (const pair& p : by_predict)
            if (out == p.from) {
                out = p.to;
                break;
            }
    }
    return !out.empty();
}
