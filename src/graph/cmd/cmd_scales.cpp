// _natscale lo hi k and _tsnatscale lo hi k, unit: round axis ticks for the
// graph programs of the command language, left in r().
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "graph_cmd.h"
#include "zanto/graph_cmd/scales_cmd.h"
#include "zanto/data/dataset.h"
#include "zanto/core/lex.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/expr/mathfn.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/graph/scales.h"

namespace {

// The next word of the line, ended by a blank or (when stop_at_comma) a
// comma, which is left in place.
std::string next_word(const char*& p, bool stop_at_comma)
{
    while (*p == ' ')
        ++p;
    const char* b = p;
    while (*p && *p != ' ' && !(stop_at_comma && *p == ','))
        ++p;
    return std::string(b, std::size_t(p - b));
}

// lo hi k: the bounds may be missing values, the count may not.
int read_three(const char*& p, bool stop_at_comma, double* lo, double* hi, int* k)
{
    const std::string a = next_word(p, stop_at_comma), b = next_word(p, stop_at_comma), c = next_word(p, stop_at_comma);
    double kk = 0;
    if (lex_atod(a.c_str(), lo, true) || lex_atod(b.c_str(), hi, true) || lex_atod(c.c_str(), &kk, false) ||
        ds_ismissing(kk))
        return err_msg(RC_SYNTAX);
    *k = math_iround(kk);
    return 0;
}

// The time unit among the options: its code, or 0 after the message.
int scale_unitopt()
{
    static const struct {
        const char* name;
        int code;
    } units[] = {
        {"daily", SCALE_DAILY},         {"weekly", SCALE_WEEKLY},         {"monthly", SCALE_MONTHLY},
        {"quarterly", SCALE_QUARTERLY}, {"halfyearly", SCALE_HALFYEARLY}, {"yearly", SCALE_YEARLY},
    };
    int unit = 0, count = 0;
    for (const auto& u : units)
        if (prs_opt_onoff(u.name, 1, 0)) {
            unit = u.code;
            ++count;
        }
    if (count == 1)
        return unit;
    out_classguard g;
    out_err(count == 0 ? "Must specify a time unit (daily, weekly, etc.).\n" : "Only one time unit is allowed.\n");
    return 0;
}

}  // namespace

int cmd__natscale(int)
{
    res_r_clear();
    const char* p = tok_rest();
    double lo = 0, hi = 0;
    int k = 0;
    if (int rc = read_three(p, false, &lo, &hi, &k))
        return rc;
    if (!next_word(p, false).empty())
        return err_msg(RC_SYNTAX);
    double min = 0, max = 0, step = 0;
    const int n = scale_natural(lo, hi, k, &min, &max, &step);
    res_r_scalar("n", n);
    res_r_scalar("min", min);
    res_r_scalar("max", max);
    res_r_scalar("delta", step);
    return 0;
}

int cmd__tsnatscale(int)
{
    res_r_clear();
    const char* p = tok_rest();
    double lo = 0, hi = 0;
    int k = 0;
    if (int rc = read_three(p, true, &lo, &hi, &k))
        return rc;
    tok_setpos(tok_pos{p, nullptr});
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    const int unit = scale_unitopt();
    if (unit == 0 || *tok_peek_nonblank() != '\0')
        return err_msg(RC_SYNTAX);
    double min = 0, max = 0, ticks[SCALE_MAXTICKS];
    const int n = scale_timeseries(k, lo, hi, &min, &max, unit, ticks);
    res_r_scalar("n", n);
    res_r_scalar("min", min);
    res_r_scalar("max", max);
    if (ds_ismissing(ticks[1])) {
        res_r_scalar("delta", ticks[0]);
        return 0;
    }
    std::string list;
    const std::size_t room = mac_macrolen();
    for (int i = 0; i < SCALE_MAXTICKS && !ds_ismissing(ticks[i]); ++i) {
        int tick = 0;
        lex_dtoi(std::trunc(ticks[i]), &tick);
        char one[32];
        std::snprintf(one, sizeof one, "%i ", tick);
        if (list.size() + std::strlen(one) >= room)
            break;
        list += one;
    }
    return res_r_macro("list", list.c_str());
}
