// `edit` and `browse`: parsing, the column list, the subset of observations
// an `if` or `in` selects (two temporary variables: a marker and an index),
// the refresh after every change, and the editor's life around its window.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/data/dataset.h"
#include "zanto/dataeditor/dedit.h"
#include "zanto/dataeditor/dedit_grid.h"
#include "zanto/frontend/frontend.h"
#include "zanto/core/interp_state.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

constexpr prs_spec browse_syntax{.options = prs_allowed};

namespace {

// The variable now called name, 0 when there is none.
int find_var(const std::string& name) { return name.empty() ? 0 : var_find(name.c_str()); }

// Removes the subset's two variables: the later of the two is moved to the
// last place and dropped by lowering the count, then the other.
void drop_subsetvars()
{
    dedit_state& s = dedit_st;
    for (int k = 0; k < 2; ++k) {
        const int a = find_var(s.index_name), b = find_var(s.marker_name);
        const int v = std::max(a, b);
        if (v == 0)
            break;
        if (v != ds_nvar())
            var_move(v, ds_nvar(), false);
        --ds_obsarea.nvar;
    }
    if (ds_obsarea.nvar_committed > ds_nvar())
        ds_obsarea.nvar_committed = ds_nvar();
    s.index_name.clear();
    s.marker_name.clear();
    s.index_var = s.marker_var = 0;
    s.subset = false;
}

// dedit_setupsubset: 0, or a return code with the editor not opened.
int setup_subset(bool has_if, bool has_in, int first, int last)
{
    dedit_state& s = dedit_st;
    s.subset = false;
    s.index_var = s.marker_var = 0;
    if (!has_if && !has_in) {
        s.subset_rows = ds_nobs();
        return 0;
    }
    if (ds_nobs() == 0) {
        err_msg(RC_NOOBS);
        return RC_NOOBS;
    }
    char iname[33], mname[33];
    tmp_newvarname(iname);
    tmp_newvarname(mname);
    {
        out_classguard keep;
        out_quiet = 5;
        if (int rc = var_add(iname, DS_LONG))
            return rc;
        if (int rc = var_add(mname, DS_BYTE)) {
            --ds_obsarea.nvar;
            return rc;
        }
    }
    s.index_name = iname;
    s.marker_name = mname;
    s.index_var = ds_nvar() - 1;
    s.marker_var = ds_nvar();
    int selected = 0;
    for (int i = 1; i <= ds_nobs(); ++i) {
        const bool in = i >= first && i <= last && prs_ifobs(i);
        ds_putnum(s.marker_var, i, in ? DS_MISSING : 0);
        ds_putlong(s.index_var, i, 0);
        selected += in;
    }
    if (selected == 0 || (selected == ds_nobs() && first == 1 && last == ds_nobs())) {
        drop_subsetvars();
        if (selected == 0) {
            err_msg(RC_NOOBS);
            return RC_NOOBS;
        }
        s.subset_rows = ds_nobs();
        return 0;
    }
    s.subset = true;
    dedit_buildindex();
    return 0;
}

}  // namespace

int dedit_iseditmode() { return dedit_st.edit_mode ? 1 : 0; }

void dedit_refresh(int mask)
{
    dedit_state& s = dedit_st;
    if (mask == 0)
        return;
    if (s.subset) {
        s.index_var = find_var(s.index_name);
        s.marker_var = find_var(s.marker_name);
    }
    dedit_buildindex();
    if (mask & (DEDIT_REDRAW_HEADINGS | DEDIT_REDRAW_COLUMNS))
        dedit_colwidths();
    if (mask & (DEDIT_REDRAW_CELLS | DEDIT_REDRAW_HEADINGS | DEDIT_REDRAW_OBS | DEDIT_REDRAW_COLUMNS))
        s.changed_since_preserve = true;
    if (mask & (DEDIT_REDRAW_HEADINGS | DEDIT_REDRAW_OBS | DEDIT_REDRAW_COLUMNS)) {
        dedit_clamp(0);
        dedit_layout(2);
    }
    if (s.grid_window)
        dedit_paint();
}

// Opens the editor over the parsed command: the column list without
// repeats, the subset, the back end's mode.  0 or a return code (the
// editor is then not open and nothing is left behind).
int dedit_open(int mode, bool show_labels)
{
    dedit_state& s = dedit_st;
    s = dedit_state{};
    dedit_sel = dedit_selection{};
    s.edit_mode = mode != 0;
    s.show_labels = show_labels;
    std::vector<int>& cols = dedit_columns();
    cols.clear();
    // The parsed varlist; without one the parser's default list, every
    // variable but the hidden estimation sample "(e)".
    std::vector<bool> seen(std::size_t(ds_nvar()) + 1, false);
    for (int i = 0; i < prs_cmd.vl_count; ++i) {
        const int v = prs_vl_var(i);
        if (v < 1 || v > ds_nvar() || seen[std::size_t(v)])
            continue;
        seen[std::size_t(v)] = true;
        cols.push_back(v);
    }
    const int shown = var_findlast("(e)") ? ds_nvar() - 1 : ds_nvar();
    s.all_vars = int(cols.size()) == shown;
    if (int rc = setup_subset(prs_cmd.if_given != 0, prs_cmd.in_given != 0, prs_cmd.in_first, prs_cmd.in_last)) {
        cols.clear();
        return rc;
    }
    int flags = DEDIT_MODE_SORT;
    if (mode) {
        flags |= DEDIT_MODE_CHANGE | DEDIT_MODE_DROP;
        if (ds_nobs() > 0 && ds_nvar() > 0)
            flags |= DEDIT_MODE_ECHO;
    }
    dedit_begin(flags);
    dedit_colwidths();
    dedit_layout(0);
    return 0;
}

// Closes the editor: the back end's end, the variables reordered as the
// columns stand when none was hidden, the subset's variables removed.
void dedit_close()
{
    dedit_state& s = dedit_st;
    dedit_end();
    if (s.all_vars) {
        // The columns first, in their order; every other variable after.
        std::vector<int>& cols = dedit_columns();
        const int saved = prs_cmd.vl_count;
        int n = 0;
        for (int v : cols)
            if (v >= 1 && v <= ds_nvar())
                ds_vartab.vl_vr[n++] = v;
        prs_cmd.vl_count = n;
        if (n > 0)
            var_ordertofront();
        prs_cmd.vl_count = saved;
    }
    drop_subsetvars();
    dedit_columns().clear();
    dedit_sel.mode = 0;
    dedit_sel.running = false;
}

int cmd_browse(int mode)
{
    if (interp_state.batch)
        return err_msg(RC_BATCHIGNORED);
    if (int rc = prs_standard(browse_syntax))
        return rc;
    const bool labels = prs_opt_onoff("label", 1, 1) != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (!pal_getview() || con_consoleview()) {
        // The terminal cannot show the editor.
        err_msg(RC_BATCHIGNORED);
        out_textin(OUT_TEXT, "(the Data Editor shows in the browser page of zanto --web)\n");
        return 0;
    }
    return dedit_run(mode, labels);
}
