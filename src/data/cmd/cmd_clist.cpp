// clist: the plain listing of observations, a line each, or a block each
// when the line is too narrow.
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/data/labels.h"
#include "zanto/core/mem.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"
#include "zanto/data/varlabels.h"
#include "zanto/data_cmd/commands.h"

// Lists the chosen observations either as lines or as blocks. The width of a line is summed from
// the variables' display formats and compared with the line size, unless the display option has
// settled the layout. Label tables are fetched once and shared by all rows, and each observation
// then goes to clist_line or clist_block after a check for a break.
constexpr prs_spec clist_syntax{.by = prs_allowed, .tsops = prs_allowed, .options = prs_allowed};

int cmd_clist(int)
{
    if (int rc = prs_standard(clist_syntax))
        return rc;
    // Later by-groups reuse the first group's parse: read the options again.
    if (prs_cmd.by_state == 2)
        prs_opt_unmark();
    const bool label = prs_opt_onoff("label", 1, 1) != 0;
    const bool obs = prs_opt_onoff("obs", 1, 1) != 0;
    const bool header = prs_opt_onoff("header", 1, 1) != 0;
    const bool dspace = prs_opt_onoff("doublespace", 2, 0) != 0;
    // -1 means the option was not given, and the width decides below.
    int display = prs_opt_onoff("display", 1, -1);
    if (int rc = prs_opt_check())
        return rc;
    const int last = prs_cmd.in_last;
    int width = obs ? (last <= 999 ? 4 : last <= 9999 ? 5 : 6) : 0;
    for (int i = 0; i < prs_cmd.vl_count; ++i) {
        const prs_tsop* r = prs_vl_tsop(i);
        // A column with a time-series operator is measured by the format of its base variable.
        const int v = (r && !prs_tsop_iszero(*r)) ? prs_vl_basevar(i) : prs_vl_var(i);
        width += nfmt_width(ds_vartab.fmt[v - 1]) + 2;
    }
    // Seven formats of width 9 with numbers up to 999 make 4 + 7 * 11 = 81: a line size of 80
    // gives lines, 79 gives blocks.
    if (display < 0)
        display = settings.linesize < width - 1 ? 1 : 0;
    const lbl_table** tables = nullptr;
    if (int rc = lbl_varlisttables(label, &tables))
        return rc;
    // Frees the table array on every way out, including the returns from inside the loop.
    struct freer {
        const lbl_table** t;
        ~freer()
        {
            if (t)
                mem_free(static_cast<void*>(t));
        }
    } guard{tables};
    if (prs_cmd.vl_count == 0)
        return 0;
    if (!display && header)
        if (int rc = var_printheader(obs))
            return rc;
    for (int i = prs_cmd.in_first; i <= prs_cmd.in_last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (prs_cmd.if_given && expr_evalnum(&prs_ifcode(), i) == 0)
            continue;
        int rc;
        if (display) {
            rc = clist_block(i, tables, header);
        } else {
            if (dspace)
                out_nl();
            rc = clist_line(i, tables, obs);
        }
        if (rc)
            return rc;
    }
    return break_rc;
}
