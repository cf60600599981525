// Numbered constraints: the `constraint` command (define, dir/list, drop,
// free, get), the constraint matrix "Cns" built from a list of constraint
// numbers (or copied from a user matrix), and its listing; `matrix makeCns`
// and `matrix dispCns`.
#include <cstring>
#include <string>
#include <vector>

#include "est_private.h"
#include "zanto/lang/argparse.h"
#include "zanto/platform/break.h"
#include "zanto/estimation/est_tests.h"
#include "zanto/expr/expr.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"

namespace {

// Keeps numbered constraints as texts and turns lists of them into the estimation matrix Cns. The
// constraint command reads a subcommand word and passes on to a handler, which takes the rest of
// the line from the same tokenizer, so words must be consumed in order. est_makecns looks up each
// stored text and gives it to cns_apply, which adds rows through an expression or one of the list
// forms; est_dispcns loads the rows back for listing. Both work through the globals est_kind and
// est_tsflag, which the matrix commands depend on.
constexpr int kMaxCns = 2000;

// Returns the text kept under the number's decimal name, or null if it is not defined. The pointer
// is no longer good once that object is freed.
const char* stored(int n) { return static_cast<const char*>(nobj_lookup(std::to_string(n).c_str(), NOBJ_CONSTRAINT)); }

// Turns a null remainder into an empty string, so callers test for emptiness alone.
std::string rest_of_line()
{
    const char* r = tok_rest();
    return r ? lex_skipblanks(r) : "";
}

// A number list or "_all" (empty: all) into the numbers 1..2000.
int number_list(const std::string& text, std::vector<int>* out)
{
    out->clear();
    std::string t = text;
    // Trailing blanks go first, so that "_all " is still recognised and a blank remainder counts
    // as empty.
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    if (t.empty() || t == "_all") {
        for (int i = 1; i <= kMaxCns; ++i)
            out->push_back(i);
        return 0;
    }
    std::vector<int> nums(2001);
    int count = 0;
    if (int rc = prs_intlist(t.c_str(), &count, nums.data()))
        return rc;
    // Only the first count entries were filled in; the rest of the buffer is left out.
    out->assign(nums.begin(), nums.begin() + count);
    return 0;
}

// Stores the rest of the line as the constraint's text without compiling it, so a mistake in it
// shows up when the constraint is used.
int cns_define(const std::string& word)
{
    int n = 0;
    if (lex_atoi(word.c_str(), &n) != 0)
        return err_msg(RC_SYNTAX);
    if (n < 1 || n > kMaxCns)
        return out_errline("constraint number must be between 1 and 1999\n", RC_SYNTAX);
    const std::string text = rest_of_line();
    const std::string name = std::to_string(n);
    // A number with no text removes the definition, and removing one that does not exist is no
    // error.
    if (text.empty()) {
        if (void* p = nobj_lookup(name.c_str(), NOBJ_CONSTRAINT))
            nobj_free(p);
        return 0;
    }
    if (text[0] == '"' || text.size() >= mac_conslen())
        return err_msg(RC_SYNTAX);
    // The old text is freed first, so defining a number again replaces it.
    if (void* p = nobj_lookup(name.c_str(), NOBJ_CONSTRAINT))
        nobj_free(p);
    // The extra byte stores the closing NUL, which stored() relies on when it returns the object
    // as a C string.
    if (!nobj_put(name.c_str(), NOBJ_CONSTRAINT, 0, text.c_str(), text.size() + 1))
        return RC_NOMEM;
    return 0;
}

int cns_list()
{
    std::vector<int> nums;
    if (int rc = number_list(rest_of_line(), &nums))
        return rc;
    out_classguard g;
    for (int n : nums) {
        const char* t = stored(n);
        // Undefined numbers are passed over, so a bare list shows just what is defined.
        if (!t)
            continue;
        char head[16];
        std::snprintf(head, sizeof head, "%6d:  ", n);
        out_textin(OUT_TEXT, head);
        out_textin(OUT_RESULT, t);
        // A nonzero result from the line output ends the listing with the break code.
        if (out_nl())
            return RC_BREAK;
    }
    return 0;
}

int cns_drop()
{
    const std::string text = rest_of_line();
    std::vector<int> nums;
    if (int rc = number_list(text, &nums))
        return rc;
    // number_list reads an empty text as all numbers. Refusing it here means that dropping
    // everything takes an explicit "_all".
    if (text.empty())
        return err_msg(RC_SYNTAX);
    for (int n : nums)
        if (void* p = nobj_lookup(std::to_string(n).c_str(), NOBJ_CONSTRAINT))
            nobj_free(p);
    return 0;
}

int cns_free()
{
    if (!rest_of_line().empty())
        return err_msg(RC_SYNTAX);
    res_r_clear();
    // Searches downwards from 1999 and returns the highest free number: with 1999 defined and 1998
    // not, the result is 1998.
    for (int n = kMaxCns - 1; n >= 1; --n)
        if (!stored(n))
            return res_r_macro("free", std::to_string(n).c_str());
    return out_errline("no free constraints\n", RC_LIMIT);
}

int cns_get()
{
    // Cleared before the arguments are checked, so a failed call does not leave earlier results
    // behind.
    res_r_clear();
    const std::string word = tok_next(tok_delims_std);
    int n = 0;
    if (lex_atoi(word.c_str(), &n) != 0 || n < 1 || n > kMaxCns || !rest_of_line().empty())
        return err_msg(RC_SYNTAX);
    const char* t = stored(n);
    // An undefined number is an answer, not an error: defined is 0 and contents is not set.
    res_r_scalar("defined", t ? 1 : 0);
    if (t)
        return res_r_macro("contents", t);
    return 0;
}

// Compiles one side of a form-1 text in constraint mode.
int compile_side(const std::string& text, expr_code* rec)
{
    tok_stateguard g;
    tok_begin(text.c_str());
    if (int rc = expr_compilecns(rec, EXPR_KIND_NUM, false, false))
        return rc;
    // The expression must use up the whole side; anything but blanks after it is a syntax error.
    const char* r = tok_rest();
    if (r && *lex_skipblanks(r))
        return err_msg(RC_SYNTAX);
    return 0;
}

}  // namespace

// The position of the top-level character c in text (outside brackets,
// parentheses and quotes), or npos.
std::size_t est_toplevel(const std::string& text, char c)
{
    // In "[a=b]x = 2" the search for = passes the one at position 2, where depth is 1, and returns
    // 7. Brackets inside quotes do not change the depth.
    int depth = 0;
    bool quote = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '"')
            quote = !quote;
        if (quote)
            continue;
        if (ch == '(' || ch == '[')
            ++depth;
        else if (ch == ')' || ch == ']')
            --depth;
        else if (ch == c && depth == 0)
            return i;
    }
    return std::string::npos;
}

int est_exprrow(test_rowreq& req, const std::string& text)
{
    const std::size_t eq = est_toplevel(text, '=');
    if (eq == std::string::npos)
        return err_msg(RC_SYNTAX);
    std::string left = text.substr(0, eq), right = text.substr(eq + 1);
    // Done once before the first side and not between the two, since the left record is still
    // needed when the row is made.
    expr_resetpools();
    // Both sides stay compiled at once: the second one goes into its own record.
    expr_code lrec, rrec;
    if (int rc = compile_side(left, &lrec))
        return rc;
    if (int rc = compile_side(right, &rrec))
        return rc;
    return test_exprow(req, &lrec, &rrec);
}

// The number given with each word is its shortest accepted abbreviation, so "de" is enough for
// define while drop and free must be written out.
int cmd_constraint(int)
{
    const std::string word = tok_next(tok_delims_std);
    const char* w = word.c_str();
    if (prs_isabbrev(w, "define", 2))
        return cns_define(tok_next(tok_delims_std));
    if (prs_isabbrev(w, "dir", 1) || prs_isabbrev(w, "list", 1))
        return cns_list();
    if (prs_isabbrev(w, "drop", 4))
        return cns_drop();
    if (prs_isabbrev(w, "free", 4))
        return cns_free();
    if (prs_isabbrev(w, "get", 3))
        return cns_get();
    // A bare number is short for define. A sign is let through so that "-5" gets the range message
    // from cns_define; a sign alone is a syntax error.
    std::size_t p = (w[0] == '-' || w[0] == '+') ? 1 : 0;
    if (p < word.size() && word.find_first_not_of("0123456789", p) == std::string::npos)
        return cns_define(word);
    return err_msg(RC_SYNTAX);
}

// Adds what one constraint text says to Cns. test_spectype settles the form; an empty text
// succeeds without adding anything.
int cns_apply(const char* text)
{
    test_rowreq req;
    if (int rc = test_initreq(req, "Cns", TEST_FORM_EMPTY, true, false))
        return rc;
    std::string t = text;
    req.form = test_spectype(t);
    switch (req.form) {
    case TEST_FORM_EMPTY: return 0;
    case TEST_FORM_INVALID: return err_msg(RC_SYNTAX);
    case TEST_FORM_EXPR: return est_exprrow(req, t);
    default: return test_listforms(req, t, false);
    }
}

int est_makecns(int kind, const char* list)
{
    std::string l = list ? lex_skipblanks(list) : "";
    while (!l.empty() && l.back() == ' ')
        l.pop_back();
    // An empty list is a success that builds no Cns, and the estimation globals are not touched.
    if (l.empty())
        return 0;
    tok_stateguard tg;
    const int saved_kind = est_kind;
    est_kind = kind;
    est_tsflag = 0;
    int rc = 0;
    // A valid name means a user matrix to copy; anything else is read as a number list.
    if (lex_chkname(l.c_str(), false) == 0) {
        rc = mat_put_estobj("Cns", l.c_str());
    } else {
        std::vector<int> nums(2001);
        int count = 0;
        rc = prs_intlist(l.c_str(), &count, nums.data());
        // Undefined numbers are skipped, and the first failure stops the loop. For "1 2" with only
        // 2 defined, Cns comes from 2 alone.
        for (int i = 0; i < count && !rc; ++i)
            if (const char* t = stored(nums[static_cast<std::size_t>(i)]))
                rc = cns_apply(t);
        // Catches a list in which no number produced a row.
        if (!rc && !nobj_lookup("Cns", NOBJ_EST))
            rc = out_errline("constraint Cns not found\n", RC_NOTFOUND);
    }
    (void)saved_kind;
    // Leaves both globals at 0 and not at their earlier values, so a caller that still needs them
    // saves them before the call.
    est_kind = 0;
    est_tsflag = 0;
    return rc;
}

int est_dispcns(int kind, bool rbuf)
{
    tok_stateguard tg;
    // Unlike est_makecns, this puts both globals back as it found them.
    const int saved_kind = est_kind;
    const unsigned char saved_ts = est_tsflag;
    est_kind = kind;
    est_tsflag = 0;
    int rc = 0;
    test_rowreq req;
    const bool ok = test_initreq(req, "Cns", TEST_FORM_EMPTY, true, true) == 0;
    std::vector<double> rows;
    int count = 0;
    // Having no constraints to load is not an error: nothing is listed, and with rbuf the count k
    // is returned as 0.
    if (ok && test_loadrows(req, &rows, &count)) {
        rc = test_listrows(req, rbuf, rows, count);
    } else if (rbuf) {
        res_r_clear();
        res_r_scalar("k", 0);
    }
    est_kind = saved_kind;
    est_tsflag = saved_ts;
    return rc;
}

// ---- matrix makeCns and dispCns -----------------------------------------------------------

int cmd_matrix_makecns(int)
{
    const int cls = res_e_kind();
    if (cls != EST_CLASS_POSTED && cls != EST_CLASS_POSTEDEQ)
        return err_msg(301);
    const int kind = est_kind;
    const unsigned char ts = est_tsflag;
    // The old matrix goes first, so its rows cannot remain and est_makecns cannot mistake it for a
    // new result.
    mat_dropname("Cns", MAT_NS_EST);
    const int rc = est_makecns(kind, rest_of_line().c_str());
    // A failure part way through the list may leave some rows in place, so the partial matrix is
    // removed.
    if (rc)
        mat_dropname("Cns", MAT_NS_EST);
    est_kind = kind;
    est_tsflag = ts;
    return rc;
}

int cmd_matrix_dispcns(int)
{
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    const bool r = prs_opt_find(false, 1, "r") != 0;
    if (int rc = prs_opt_check())
        return rc;
    // Accepts EST_CLASS_MULTI as well, which makeCns refuses.
    const int cls = res_e_kind();
    if (cls != EST_CLASS_POSTED && cls != EST_CLASS_POSTEDEQ && cls != EST_CLASS_MULTI)
        return err_msg(301);
    mac_scratch_mark mark;
    // The scratch line is needed only when the r option asks for results to be returned.
    if (r && !mac_scratch_line())
        return 9710;
    return est_dispcns(est_kind, r);
}
