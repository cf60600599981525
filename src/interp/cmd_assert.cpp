// assert: verifies that an expression is true for every observation of the
// sample; counts and reports the contradictions.  Under `by` the counts run
// over all groups and the report comes once, at the last group.
#include <cstdio>
#include <string>

#include "commands.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

constexpr prs_spec assert_syntax{
    .by = prs_allowed, .varlist = prs_notallowed, .exp = prs_required, .options = prs_allowed};

namespace {

// Counts that survive from one by-group to the next.
struct assert_state_t {
    long contradictions = 0;
    long evaluations = 0;
    bool constant = false;  // neither the expression nor the condition depends on the observation
};
assert_state_t assert_st;

// True when the compiled expression reads the observation.
bool depends_on_obs(const expr_code& e)
{
    for (int k = 0; k <= e.lastcode; ++k) {
        switch (e.code[k]) {
        case 20:
        case 22:
        case 37:
        case 74:
        case 76:
        case 109: return true;
        case 21:
        case 35:
        case 36:
        case 75:
        case 78:
        case 87:
        case 88:
        case 91:
        case 180:
        case 181: ++k; break;
        default: break;
        }
    }
    return false;
}

}  // namespace

// assert exp [if] [in] [, rc0 null]
int cmd_assert(int)
{
    const int by = prs_cmd.by_state;
    if (by <= 1)
        tok_push("=");
    if (int rc = prs_standard(assert_syntax))
        return rc;
    if (by != 0)
        prs_opt_unmark();
    const bool rc0 = prs_opt_onoff("rc0", 1, 0) != 0;
    const bool null = prs_opt_onoff("null", 1, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;

    expr_code& e = prs_expcode();
    if (by <= 1) {
        assert_st.contradictions = 0;
        assert_st.evaluations = 0;
        bool constant = !depends_on_obs(e);
        if (constant && prs_cmd.if_given)
            constant = !depends_on_obs(prs_ifcode());
        assert_st.constant = constant;
        if (constant && settings.debug) {
            out_textin(OUT_TEXT, "*");
        }
    }
    const int first = prs_cmd.in_first;
    const int last = assert_st.constant ? (prs_cmd.in_first <= prs_cmd.in_last ? first : first - 1) : prs_cmd.in_last;
    for (int i = first; i <= last; ++i) {
        if (int rc = brk_poll())
            return rc;
        if (prs_cmd.if_given && expr_evalnum(&prs_ifcode(), i) == 0)
            continue;
        ++assert_st.evaluations;
        if (expr_evalnum(&e, i) == 0)
            ++assert_st.contradictions;
    }
    if (by != 0 && !interp_state.last_group)
        return 0;

    const long c = assert_st.contradictions, n = assert_st.evaluations;
    if (out_quiet < 3) {
        out_class = OUT_TEXT;  // kept on purpose: also when the report below shows nothing
        if (n == 0) {
            out_text("(null assertion)");
            out_nl();
        } else if (c > 0 && n > 1) {
            char buf[96];
            std::snprintf(buf, sizeof buf, "%ld contradiction%sin %ld%s", c, c == 1 ? " " : "s ", n,
                          assert_st.constant ? " by-groups" : " observations");
            out_text(buf);
            out_nl();
        }
        if (c > 0) {
            out_textin(OUT_ERROR, "assertion is false");
            out_nl();
        }
    }
    if (c > 0)
        return rc0 ? 0 : 9;
    return null && n == 0 ? 8 : 0;
}
