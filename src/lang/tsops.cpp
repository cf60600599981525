// Time-series operators in varlists: interns operator records per varlist
// parse, reads operator elements of a varlist (with number lists and
// parenthesised variable lists), gives the values of operated elements and
// materialises them into scratch variables.  The operators themselves
// (parsing, texts, tsset, values) are in src/data/ts_operators.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/lang/argparse.h"
#include "zanto/platform/break.h"
#include "zanto/data/chars.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

bool is_string_var(int v) { return ds_isstrtype(var_type(v)); }

// Appends the elements of one operator element: for every variable, for
// every number of the list (or once), the operator text prefix + number +
// suffix followed by the variable's own operators.
int expand_element(const std::string& opprefix, const std::vector<int>* numbers, const std::string& opsuffix,
                   const std::string& varpart)
{
    tok_posguard keep;
    // The tokenizer reads straight from vars, so the copy has to live through the loop; keep gives
    // back the position in the command text on return.
    std::string vars = varpart;
    tok_begin(vars.c_str());
    std::vector<std::string> names;
    for (;;) {
        const char* t = tok_next(tok_delims_notilde);
        if (t[0] == '\0')
            break;
        names.emplace_back(t);
    }
    // Variables form the outer loop and numbers the inner one: `L(1 3).(x y)` appends L1.x, L3.x,
    // L1.y and L3.y in that order.
    for (const std::string& nm : names) {
        std::string ownops;
        std::string base = nm;
        std::size_t dot = nm.find('.');
        if (dot != std::string::npos) {
            ownops = nm.substr(0, dot);
            base = nm.substr(dot + 1);
        }
        int v = prs_varname_find(base.c_str());
        if (v < 0)
            return -v;
        if (is_string_var(v)) {
            std::string msg = base + ":  may not use time-series operators on string variables";
            err_print(msg.c_str());
            return 109;
        }
        const std::size_t reps = numbers ? numbers->size() : 1;
        for (std::size_t k = 0; k < reps; ++k) {
            std::string text = opprefix;
            if (numbers)
                text += std::to_string((*numbers)[k]);
            text += opsuffix;
            if (!ownops.empty())
                text += "." + ownops;
            prs_tsop rec;
            if (int rc = prs_tsop_parse(rec, text.c_str()))
                return rc;
            if (int rc = prs_vl_append(v, &rec))
                return rc;
        }
    }
    return 0;
}

}  // namespace

// Operator numbers count from 1, because 0 in a pair means no operator, which is also what a zero
// record gets. Equal records share one slot, so `L.x L.y` uses up one of the prs_maxtsops places,
// not two.
int prs_tsop_intern(prs_tspair& pair, const prs_tsop& rec)
{
    prs_cmdline& c = prs_cmd;
    if (prs_tsop_iszero(rec)) {
        pair.op = 0;
        return 0;
    }
    for (int k = 0; k < c.vl_nops; ++k) {
        if (c.tsops[k] == rec) {
            pair.op = k + 1;
            return 0;
        }
    }
    if (c.vl_nops >= prs_maxtsops) {
        err_print("too many time-series operators");
        return 1000;
    }
    c.tsops[c.vl_nops] = rec;
    pair.op = ++c.vl_nops;
    return 0;
}

// The pair is written back even when interning fails; its operator number is then unchanged.
int prs_vl_set_tsop(const prs_tsop& rec, int i)
{
    prs_tspair pair = prs_vl_pair(i);
    pair.basevar = prs_vl_var(i);
    int rc = prs_tsop_intern(pair, rec);
    prs_vl_setpair(i, pair);
    return rc;
}

// The variable the operator applies to. It differs from vl_vr[i] once the element has been
// materialised, because that replaces vl_vr[i] and leaves the pair alone.
int prs_vl_basevar(int i) { return prs_vl_pair(i).basevar; }

// Null means a plain element. The pointer leads into prs_cmd.tsops and holds only until another
// varlist is parsed there.
const prs_tsop* prs_vl_tsop(int i)
{
    if (prs_cmd.vl_nops == 0)
        return nullptr;
    int op = prs_vl_pair(i).op;
    if (op < 1 || op > prs_cmd.vl_nops)
        return nullptr;
    return &prs_cmd.tsops[op - 1];
}

const char* prs_vl_name(int i) { return prs_tsvar_text(prs_vl_tsop(i), prs_vl_basevar(i)); }

// Takes an element from the raw text at start, since its blanks and parentheses would split it
// into several tokens, and finally sets the tokenizer position just past it.
int prs_ts_element(const char* start)
{
    prs_cmdline& c = prs_cmd;
    if (c.spec_tsops == prs_notallowed)
        return err_msg(6101);
    // The element: up to a blank, comma or "[" outside parentheses; an
    // unbalanced ")" also ends it.
    const char* p = start;
    int depth = 0;
    while (*p) {
        char ch = *p;
        if (depth == 0 && (ch == ' ' || ch == ',' || ch == '['))
            break;
        if (ch == '(')
            ++depth;
        if (ch == ')') {
            if (depth == 0)
                break;
            --depth;
        }
        ++p;
    }
    const char* end = p;
    if (depth != 0)
        return err_invalid("varlist");
    std::string elem(start, static_cast<std::size_t>(end - start));

    std::string oppart, varpart;
    std::size_t lparen = elem.rfind('(');
    // `L.(x y)` splits at the last "(" into "L." and "x y"; `L2.D.x` does not end in ")" and
    // splits at the last dot into "L2.D" and "x".
    if (!elem.empty() && elem.back() == ')' && lparen != std::string::npos) {
        oppart = elem.substr(0, lparen);
        varpart = elem.substr(lparen + 1, elem.size() - lparen - 2);
    } else {
        std::size_t dot = elem.rfind('.');
        if (dot == std::string::npos)
            return err_invalid("varlist");
        oppart = elem.substr(0, dot);
        varpart = elem.substr(dot + 1);
    }
    if (oppart.size() > 239)
        return err_optoolong(oppart.c_str());

    std::string prefix = oppart, suffix;
    std::vector<int> numbers;
    bool have_list = false;
    std::size_t lp = oppart.find('(');
    if (lp != std::string::npos) {
        std::size_t rp = oppart.find(')', lp);
        if (rp == std::string::npos)
            return err_invalid("varlist");
        // For `L(1 3)` the prefix is "L", the list "1 3" and the suffix empty, so expand_element
        // builds "L1" and "L3". At most 100 numbers are taken.
        prefix = oppart.substr(0, lp);
        suffix = oppart.substr(rp + 1);
        std::string list = oppart.substr(lp + 1, rp - lp - 1);
        numbers.assign(100, 0);
        int n = prs_numlist_int_at(list.c_str(), numbers.data(), 1, 100, 0, 0, 0, "");
        if (n >= 0)
            numbers.resize(static_cast<std::size_t>(n));
        if (n < 0) {
            std::string msg = oppart + "\nnumlist in operator invalid";
            err_print(msg.c_str());
            return 198;
        }
        have_list = true;
    }
    int rc = expand_element(prefix, have_list ? &numbers : nullptr, suffix, varpart);
    if (rc)
        return rc;
    tok_pos after;
    after.cursor = end;
    after.last_start = start;
    tok_setpos(after);
    return 0;
}

double prs_vl_value(int i, int obs)
{
    const prs_tsop* rec = prs_vl_tsop(i);
    if (rec)
        return prs_ts_value(*rec, prs_vl_basevar(i), obs);
    return ds_getnum(prs_vl_var(i), obs);
}

int prs_vl_materialize1(int i)
{
    const prs_tsop* rec = prs_vl_tsop(i);
    if (!rec)
        return 0;
    const prs_tsop op = *rec;
    const int base = prs_vl_basevar(i);
    int type = var_type(base);
    // A difference can leave the range of the integer type or, for a long, the exact range of a
    // float, so the type is widened; a pure lag or lead only moves values and keeps its type.
    if (op.diff > 0 || op.nseas > 0) {
        if (type == DS_BYTE || type == DS_INT)
            type = DS_FLOAT;
        else if (type == DS_LONG)
            type = DS_DOUBLE;
    }
    int v = var_addtemp(type, false);
    if (v < 0)
        return -v;
    std::memcpy(ds_vartab.fmt[v - 1], ds_vartab.fmt[base - 1], sizeof ds_vartab.fmt[0]);
    // in_last can be 2147483646 for an unbounded range, so the number of observations bounds the
    // loop as well. Observations outside the range are not written here.
    for (int t = prs_cmd.in_first; t <= prs_cmd.in_last && t <= ds_nobs(); ++t)
        ds_putnum(v, t, prs_ts_value(op, base, t));
    // Only the variable number changes. The pair keeps base variable and operator, so prs_vl_name
    // still gives the operated name.
    ds_vartab.vl_vr[i] = v;
    return brk_poll();
}

int prs_vl_materialize()
{
    // An error or a break stops the loop with the earlier elements already switched to their
    // scratch variables.
    for (int i = 0; i < prs_cmd.vl_count; ++i)
        if (int rc = prs_vl_materialize1(i))
            return rc;
    return 0;
}
