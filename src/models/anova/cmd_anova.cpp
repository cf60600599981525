// The anova command (fit or replay, posting, display) and what the lower
// layers reach through hooks after anova: the regression display of the
// results (column headings), coefficient references such as _b[a[2]*b[1]],
// the design rows of _predict, and `test` with model terms (a b*c / d, the
// symbolic display of estimable functions).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "anova_private.h"
#include "manova_private.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/expr/expr.h"
#include "zanto/models_anova/install.h"
#include "zanto/core/interp_state.h"
#include "zanto/models_linear/linear.h"
#include "zanto/core/matrix_state.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

// The model of the current results, rebuilt for the hooks of one command.
std::unique_ptr<anova_model> current;

// Builds the model in a local object and hands it to current only when loading succeeds, so a
// failure leaves current as it was. Returns 301 without a message when the results are not from
// anova or manova; the hooks decide what that means.
int load_current()
{
    const int cls = res_e_kind();
    if (cls != EST_CLASS_ANOVA && cls != EST_CLASS_MANOVA)
        return 301;
    auto m = std::make_unique<anova_model>();
    mat_nsguard g(MAT_NS_EST);
    if (int rc = anova_loadmodel(*m, cls == EST_CLASS_MANOVA))
        return rc;
    current = std::move(m);
    return 0;
}

// ---- regress after anova ----

int describe_hook()
{
    // Results of another command need no anova labels, so 301 is not a failure here; other codes
    // are passed on.
    const int rc = load_current();
    return rc == 301 ? 0 : rc;
}

// Relies on current having been loaded by an earlier hook, and gives no label for a manova model,
// recognized by its list of deps.
std::vector<std::string> label_hook(int coef)
{
    if (!current || !current->deps.empty())
        return {};
    return anova_colname(*current, coef);
}

// The labels of the design columns for the rows of `_test`: the k
// coefficients after anova, the columns of one equation after manova.
std::vector<std::string> collabel_hook(int cls)
{
    if (cls != EST_CLASS_ANOVA && cls != EST_CLASS_MANOVA)
        return {};
    anova_model m;
    {
        mat_nsguard g(MAT_NS_EST);
        if (anova_loadmodel(m, cls == EST_CLASS_MANOVA))
            return {};
    }
    std::vector<std::string> out;
    for (int j = 0; j < m.k(); ++j)
        out.push_back(cls == EST_CLASS_MANOVA ? manova_collabel(m, j) : anova_collabel(m, j));
    return out;
}

// ---- the anova variables by name: exact, else a unique abbreviation ----

// A model variable by name: exact, else a unique abbreviation.  With who,
// the messages of an ambiguous or unknown name ("<who> variable x not found").
int model_var(const anova_model& m, const std::string& name, int* pos, const char* who)
{
    // Exact names are tried first, so that a name which also begins another is still reachable:
    // with a and ab, a gives position 0 instead of an ambiguity.
    for (std::size_t i = 0; i < m.names.size(); ++i)
        if (m.names[i] == name) {
            *pos = static_cast<int>(i);
            return 0;
        }
    int found = -1, count = 0;
    for (std::size_t i = 0; i < m.names.size(); ++i)
        if (m.names[i].compare(0, name.size(), name) == 0) {
            found = static_cast<int>(i);
            ++count;
        }
    if (count == 1) {
        *pos = found;
        return 0;
    }
    // Without who, an ambiguous and an unknown name return the same code and print nothing.
    if (!who)
        return RC_NOTFOUND;
    if (count > 1)
        return err_name(4, name.c_str());
    out_classguard g;
    out_textin(OUT_ERROR, std::string(who) + " variable ");
    return err_name(5, name.c_str());
}

// ---- coefficient references ----

// A variable of a coefficient reference among the saved names and, with a
// constant, "_cons" (index names.size()): exact, else the only name it
// abbreviates.  0, or 111 after the ambiguous-abbreviation or the
// regressor-not-found message.
int coef_name(const anova_model& m, const std::string& name, int* pos)
{
    std::vector<std::string> names(m.names);
    if (m.constant)
        names.emplace_back("_cons");
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) {
            *pos = static_cast<int>(i);
            return 0;
        }
    int count = 0;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].compare(0, name.size(), name) == 0) {
            *pos = static_cast<int>(i);
            ++count;
        }
    if (count > 1)
        return err_name(4, name.c_str());
    if (count == 0)
        return err_regnotfound(name.c_str());
    return 0;
}

// Turns a reference into a column of the coefficient row: names become positions, the positions
// select one term, and the level codes select one of its levels. A negative second member of an
// item means that no level was given, which is required of a continuous variable and refused for
// any other.
int term_hook(int cls, int front, const std::vector<std::pair<std::string, int>>& terms, const char* ref, int* row,
              int* col)
{
    if (cls != EST_CLASS_ANOVA && cls != EST_CLASS_MANOVA)
        return err_notfound(ref);
    if (int rc = load_current())
        return rc == 301 ? err_notfound(ref) : err_msg(rc);
    const anova_model& m = *current;
    // After manova the coefficients of equation e follow those of the
    // equations before it in the one row of "_b".
    const int offset = cls == EST_CLASS_MANOVA && front > 0 ? front * m.k() : 0;
    if (cls == EST_CLASS_MANOVA && front >= m.ndep())
        return err_noequation(std::to_string(front + 1).c_str());
    *row = 0;
    const int cons = static_cast<int>(m.names.size());
    std::vector<int> pos, varnums;
    for (const auto& t : terms) {
        int p = -1;
        if (int rc = coef_name(m, t.first, &p))
            return rc;
        pos.push_back(p);
    }
    // The constant alone, never inside an interaction.
    if (std::find(pos.begin(), pos.end(), cons) != pos.end()) {
        // The constant is the first coefficient of its equation, so its column is just the offset;
        // a level given with it is an error.
        if (terms.size() != 1 || terms[0].second >= 0)
            return err_notfound(ref);
        *col = offset;
        return 0;
    }
    for (int p : pos)
        varnums.push_back(m.vars[static_cast<std::size_t>(p)]);
    for (const anova_term& t : m.terms) {
        if (!anova_findterm(m, t, varnums))
            continue;
        // The codes in the term's own order; each reference item is used once.
        std::vector<int> codes(static_cast<std::size_t>(t.nvars()), 0);
        // Each item is matched to one place of the term, in whatever order it was written: for a
        // term b*a, the reference a[2]*b[1] gives the codes 1, 2. Marking used items keeps x*x
        // from taking the same item twice.
        std::vector<char> used(terms.size(), 0);
        for (int v = 0; v < t.nvars(); ++v) {
            const int p = t.pos[static_cast<std::size_t>(v)];
            for (std::size_t r = 0; r < terms.size(); ++r)
                if (!used[r] && pos[r] == p) {
                    used[r] = 1;
                    const bool cont = m.kind[static_cast<std::size_t>(p)] == 1;
                    if (cont != (terms[r].second < 0))
                        return err_notfound(ref);
                    codes[static_cast<std::size_t>(v)] = cont ? 0 : terms[r].second;
                    break;
                }
        }
        for (const anova_level& l : t.levels) {
            bool same = true;
            for (int v = 0; v < t.nvars() && same; ++v)
                same = l.code[static_cast<std::size_t>(v)] == codes[static_cast<std::size_t>(v)];
            if (same) {
                *col = offset + m.coefofcol(l.col);
                return 0;
            }
        }
        break;
    }
    return err_notfound(ref);
}

// ---- design rows of _predict ----

// The equations of a prediction after manova (eq2 -1: none).
int pred_eq1 = 0, pred_eq2 = -1;

// Has to run before predict_row: it loads current, keeps the equations in pred_eq1 and pred_eq2
// and binds the model's variables to the data. After manova the row length covers all equations,
// so 6 coefficients and 3 equations set *k to 18.
int predict_prepare(int cls, int eq1, int eq2, int* k, int* depvar)
{
    if (cls != EST_CLASS_ANOVA && cls != EST_CLASS_MANOVA)
        return err_msg(301);
    if (int rc = load_current())
        return err_msg(rc);
    const bool manova = cls == EST_CLASS_MANOVA;
    pred_eq1 = manova ? eq1 : 0;
    pred_eq2 = manova ? eq2 : -1;
    const int p = current->ndep();
    if (pred_eq1 < 0 || pred_eq1 >= p || pred_eq2 >= p)
        return err_msg(RC_NOEQUATION);
    *k = current->k() * (manova ? p : 1);
    // The variables by the names saved with the fit, wherever they are now.
    if (depvar) {
        const int v = varname_lookup(current->depnames[static_cast<std::size_t>(pred_eq1)].c_str(), 1, true);
        if (v < 0)
            return -v;
        *depvar = v;
    }
    return anova_bindvars(*current);
}

// Fills the design row of one observation so that its product with the coefficients is the
// prediction of the first equation, or its difference from the second when one is set. False means
// no prediction: a missing variable, or a cell without a column in the model.
bool predict_row(int obs, double* x)
{
    if (!current)
        return false;
    const anova_model& m = *current;
    const int q = m.k();
    std::fill(x, x + q * (m.deps.empty() ? 1 : m.ndep()), 0.0);
    for (int v : m.vars)
        if (ds_ismissing(ds_getnum(v, obs)))
            return false;
    const int o1 = pred_eq1 * q, o2 = pred_eq2 * q;
    if (m.constant) {
        x[o1] = 1;
        // Subtracting instead of assigning -1 matters when both equations are the same: 1 - 1
        // leaves 0, which is their difference.
        if (pred_eq2 >= 0)
            x[o2] -= 1;
    }
    for (const anova_term& t : m.terms) {
        double value = 1;
        const int col = anova_obscell(m, t, obs, &value);
        if (col == 0)
            return false;
        x[o1 + m.coefofcol(col)] = value;
        if (pred_eq2 >= 0)
            x[o2 + m.coefofcol(col)] -= value;
    }
    return true;
}

// MANOVA's equation(): "#k" or a dependent variable's name.
int predict_equation(const char* text)
{
    if (load_current() || current->deps.empty())
        return -1;
    const std::string t = text ? text : "";
    const int p = current->ndep();
    if (!t.empty() && t[0] == '#') {
        const std::string digits = t.substr(1);
        // At most 6 digits are let through, so std::stoi cannot overflow. The text #2 gives
        // equation index 1, and #0 or a number above p gives -1.
        if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        const int e = std::stoi(digits);
        return e >= 1 && e <= p ? e - 1 : -1;
    }
    int found = -1;
    for (int e = 0; e < p; ++e)
        if (t == current->depnames[static_cast<std::size_t>(e)])
            found = e;
    return found;
}

// ---- test after anova ----

bool stopword(const char* t) { return prs_is_stopword(t); }

// The magnitude of a symbolic coefficient as shown; empty for 1.
std::string magnitude(double x)
{
    // Rounds to the nearest integer and accepts it within 1e-5, so 0.3333333, whose inverse is
    // 3.0000003, shows as 1/3, while 0.4 (inverse 2.5) falls to the %8.0g format. The rounding
    // needs a nonnegative v; symbolic_line passes absolute values.
    auto integer = [](double v, long* n) {
        *n = static_cast<long>(std::trunc(v + 0.5));
        return v < 32000 && std::fabs(v - static_cast<double>(*n)) < 1e-5;
    };
    long n = 0;
    if (integer(x, &n))
        return n == 1 ? "" : std::to_string(n);
    if (x < 1 && integer(1 / x, &n))
        return "1/" + std::to_string(n);
    return est_fmttrim("%8.0g", x);
}

// Writes the sum of the coefficients times their r symbols, joining neighbours of equal size in
// one bracket. Coefficients 1, -0.5, -0.5 with labels 1, 2, 3 come out as r1 - 1/2 (r2+r3).
// Entries below 1e-5 in size count as 0, and if nothing else is left the result is 0.
std::string symbolic_line(const std::vector<double>& c, const std::vector<int>& labels)
{
    std::string out;
    bool first = true;
    const std::size_t n = c.size();
    std::size_t i = 0;
    while (i < n) {
        if (std::fabs(c[i]) < 1e-5) {
            ++i;
            continue;
        }
        const bool neg = c[i] < 0;
        const double mag = std::fabs(c[i]);
        std::vector<std::size_t> members{i};
        std::size_t j = i + 1;
        // A coefficient of exactly 1 stands alone, and it also ends a group begun by -1: the pair
        // -1, 1 with labels 1, 2 shows as -r1 + r2, not as -(r1-r2).
        const bool plusone = !neg && mag == 1;
        if (!plusone) {
            while (j < n) {
                if (std::fabs(c[j]) < 1e-5) {
                    ++j;
                    continue;
                }
                if (std::fabs(c[j]) != mag || c[j] == 1)
                    break;
                members.push_back(j);
                ++j;
            }
        }
        // Trailing zeros belong to no group: resume after the last member.
        i = members.back() + 1;
        if (first)
            out += neg ? "-" : " ";
        else
            out += std::string(" ") + (neg ? "-" : "+") + " ";
        first = false;
        const std::string ms = magnitude(mag);
        if (!ms.empty())
            out += ms + " ";
        if (members.size() > 1)
            out += "(";
        out += "r" + std::to_string(labels[members[0]]);
        for (std::size_t k = 1; k < members.size(); ++k) {
            const bool mneg = c[members[k]] < 0;
            out += (mneg != neg) ? "-" : "+";
            out += "r" + std::to_string(labels[members[k]]);
        }
        if (members.size() > 1)
            out += ")";
    }
    return first ? "0" : out;
}

// Shows, for each coefficient of the fit, its entry in the hypothesis as a sum over the free
// symbols: column j of H read down its rows. With no terms H is the whole of L and the symbols are
// numbered by coefficient.
int test_symbolic(const anova_model& m, const anova_termspec& spec)
{
    anova_mats a;
    if (int rc = anova_loadmats(a))
        return err_msg(rc);
    const int n = a.k;
    std::vector<double> H;
    int rows = 0;
    std::vector<int> labels;
    if (!spec.empty()) {
        if (int rc = anova_hypmat(m, a, spec, H, &rows, &labels))
            return rc;
    } else {
        H = a.L;
        rows = n;
        for (int j = 0; j < n; ++j)
            labels.push_back(j);
    }
    for (int j = 0; j < n; ++j) {
        std::vector<std::string> pieces = anova_colname(m, j);
        for (std::size_t p = 0; p + 1 < pieces.size(); ++p)
            out_textin(OUT_TEXT, pieces[p] + "\n");
        const std::string& last = pieces.back();
        if (last.size() >= 14)
            out_textin(OUT_TEXT, last + "\n" + out_blanks(14));
        else
            out_textin(OUT_TEXT, last + out_blanks(14 - static_cast<int>(last.size())));
        std::vector<double> c(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r)
            c[static_cast<std::size_t>(r)] = H[static_cast<std::size_t>(r) * n + j];
        out_textin(OUT_RESULT, symbolic_line(c, labels));
        if (int rc = out_textin(OUT_TEXT, "\n"))
            return rc;
    }
    return 0;
}

// Returns -1 when the text holds no terms: the caller runs the Wald test of
// what is accumulated.
int test_hook(const char* text)
{
    // Splits the text into terms, an optional error term and options, then runs the symbolic
    // display or the F test. The options are parsed first because symbolic decides whether an
    // error term is allowed.
    const std::string s = text ? text : "";
    const std::size_t b = s.find_first_not_of(' ');
    if (b != std::string::npos && s[b] == '/')
        return err_msg(RC_SYNTAX);
    anova_model m;
    {
        mat_nsguard g(MAT_NS_EST);
        if (int rc = anova_loadmodel(m))
            return err_msg(rc);
    }
    tok_stateguard guard;
    // The options after the first stop word.
    tok_begin(s.c_str());
    const char* t;
    do
        t = tok_next(tok_delims_std);
    while (!prs_is_stopword(t));
    // The offset is valid because the tokenizer was started on s itself, so s must not change
    // before this is taken. With no stop word before the end of the text, optstart is its length
    // and opts is empty.
    const std::size_t optstart = t[0] ? static_cast<std::size_t>(tok_laststart() - s.c_str()) : s.size();
    const std::string opts = s.substr(optstart);
    bool symbolic = false;
    char errtext[100] = {};
    {
        tok_begin(opts.c_str());
        // The option parser works in shared state, which is saved here and restored ahead of the
        // check of rc, so that a bad option does not leave it changed.
        prs_specsave save;
        prs_spec_save(save);
        prs_spec_reset();
        int rc = prs_standard_plain(prs_notallowed, prs_optional);
        if (!rc) {
            symbolic = prs_opt_onoff("symbolic", 1, 0) != 0;
            if (interp_state.version < 600)
                prs_opt_words("error", 1, errtext, sizeof errtext, 98);
            rc = prs_opt_check();
        }
        prs_spec_restore(save);
        if (rc)
            return rc;
    }
    const std::string terms = s.substr(0, optstart);
    std::string hyp = terms, err;
    // Below version 600 the error term comes from the error() option; from 600 on it is what
    // follows the first slash: "a / b" gives hyp "a " and err " b". Either way it cannot be
    // combined with symbolic.
    if (interp_state.version < 600) {
        err = errtext;
        if (symbolic && !err.empty())
            return err_msg(RC_SYNTAX);
    } else {
        const std::size_t slash = terms.find('/');
        if (slash != std::string::npos) {
            hyp = terms.substr(0, slash);
            err = terms.substr(slash + 1);
            if (symbolic)
                return err_msg(RC_SYNTAX);
            if (err.find_first_not_of(' ') == std::string::npos)
                return err_msg(RC_SYNTAX);
        }
    }
    anova_termspec spec, errspec;
    tok_begin(hyp.c_str());
    const bool noterms = stopword(tok_next(tok_delims_std));
    if (noterms) {
        if (!err.empty())
            return err_msg(RC_SYNTAX);
        if (symbolic)
            return test_symbolic(m, spec);
        return -1;
    }
    tok_begin(hyp.c_str());
    if (int rc = anova_termlist(m, spec, "anova"))
        return rc;
    // anova_termlist also stops at a slash and puts it back, so what ended the list has to be
    // looked at again here.
    if (!stopword(tok_next(tok_delims_std)))
        return err_msg(RC_SYNTAX);
    if (!err.empty()) {
        tok_begin(err.c_str());
        if (int rc = anova_termlist(m, errspec, "anova"))
            return rc;
        if (!stopword(tok_next(tok_delims_std)))
            return err_msg(RC_SYNTAX);
    }
    if (symbolic)
        return test_symbolic(m, spec);
    return anova_termtest(m, spec, errspec);
}

// ---- the command ----

int parse_display(anova_model& m, anova_opts& o)
{
    if (int rc = prs_opt_level(1))
        return rc;
    // partial is looked at first and is also the default, so a replay without sequential shows
    // partial sums even after a sequential fit; anova_tablerows then computes them anew.
    if (prs_opt_onoff("partial", 1, 0))
        m.sstype = 1;
    else if (prs_opt_onoff("sequential", 2, 0))
        m.sstype = 2;
    else
        m.sstype = 1;
    m.dev = prs_opt_onoff("dev", 3, m.dev ? 1 : 0) != 0;
    o.output = prs_opt_onoff("output", 1, 1) != 0;
    o.regress = prs_opt_onoff("regress", 1, 0) != 0;
    // Asking for regress turns the table off unless anova is given too; switching output off
    // clears all three displays.
    o.table = prs_opt_onoff("anova", 2, o.regress ? 0 : 1) != 0;
    o.detail = prs_opt_onoff("detail", 1, 0) != 0;
    if (!o.output) {
        o.regress = o.table = o.detail = false;
    }
    return 0;
}

// Fits a model or replays the stored one. After a fit the order matters: anova_saveresults reads
// what anova_post stored, and the table reads the sums that anova_saveresults stored in turn.
int run(anova_model& m)
{
    res_rclass_begin();
    if (int rc = est_esamplevar())
        return rc;
    // The text of the terms is kept because the scan below runs past it to the options; the model
    // is parsed from this copy after the standard parts of the command.
    const char* rest = tok_rest();
    const std::string line = rest ? rest : "";
    const char* t = tok_next(tok_delims_std);
    const bool replay = prs_is_stopword_w(t);
    tok_unget();
    if (!replay) {
        do
            t = tok_next(tok_delims_std);
        while (!prs_is_stopword_w(t));
        tok_unget();
    }
    prs_cmdline& c = prs_cmd;
    if (int rc = prs_standard({.by = replay ? prs_notallowed : prs_allowed,
                               .varlist = prs_notallowed,
                               .weights = prs_optional,
                               .options = prs_allowed}))
        return rc;
    if (c.by_state != 0)
        prs_opt_unmark();
    anova_opts o;
    if (replay) {
        if (res_e_kind() != EST_CLASS_ANOVA)
            return err_msg(301);
        mat_nsguard g(MAT_NS_EST);
        if (int rc = anova_loadmodel(m))
            return err_msg(rc);
    } else {
        m.capacity = settings.matsize;
        {
            tok_stateguard g;
            tok_begin(line.c_str());
            if (int rc = anova_parsemodel(m))
                return rc;
        }
        if (int rc = anova_classify(m))
            return rc;
        anova_keyterms(m);
        if (int rc = anova_repopts(m, o))
            return rc;
        m.normwgt = prs_wgt_default(prs_aweight, 1) != 0 || !est_hasweights();
        m.constant = prs_opt_onoff("constant", 4, 1) != 0;
    }
    m.dev = true;
    if (int rc = parse_display(m, o))
        return rc;
    m.centre = replay ? m.centre : 0;
    // Left until the options have been asked for, so that what remains is unknown, and done before
    // the fit so that a misspelt option costs no computing.
    if (int rc = prs_opt_check())
        return rc;
    if (!replay) {
        if (int rc = anova_checkfweights())
            return rc;
        int rc = anova_fitsteps(m, o);
        if (rc)
            return anova_fitfailed(rc);
        rc = anova_post(m.centre);
        if (!rc)
            rc = anova_saveresults(m);
        if (!rc)
            rc = res_e_macro("varnames", anova_joinnames(m.names, m.vars.size()).c_str());
        if (int done = anova_postdone(rc, "anova", m.depname.c_str(), 2))
            return done;
    } else if (o.detail) {
        if (int rc = anova_detail(m))
            return rc;
    }
    if (o.regress)
        if (int rc = reg_replay(false, true, "", false))
            return rc;
    if (o.table)
        return anova_table(m);
    return 0;
}

}  // namespace

// Reads terms up to a stop word or slash, which is put back for the caller to check. The positions
// and operators stored are those of the model's term, not as typed, so b*a finds a*b. An empty
// list or a dangling operator is a syntax error; a term not in the model gives 147.
int anova_termlist(const anova_model& m, anova_termspec& spec, const char* who)
{
    auto stop = [](const char* t) { return prs_is_stopword(t) || std::strcmp(t, "/") == 0; };
    const char* t = tok_next(tok_delims_std);
    if (stop(t))
        return err_msg(RC_SYNTAX);
    while (!stop(t)) {
        std::vector<int> pos;
        for (;;) {
            int p = -1;
            if (int rc = model_var(m, t, &p, who))
                return rc;
            pos.push_back(p);
            const char* op = tok_next(tok_delims_std);
            if (std::strcmp(op, "*") == 0 || std::strcmp(op, "|") == 0) {
                t = tok_next(tok_delims_std);
                if (stop(t))
                    return err_msg(RC_SYNTAX);
                continue;
            }
            t = op;
            break;
        }
        std::sort(pos.begin(), pos.end());
        const int ti = anova_matchterm(m, pos);
        if (ti < 0)
            return err_msg(147);
        spec.terms.push_back(m.terms[static_cast<std::size_t>(ti)].pos);
        spec.ops.push_back(m.terms[static_cast<std::size_t>(ti)].ops);
    }
    tok_unget();
    return 0;
}

// Only a positive frequency weight with a fraction fails: 2.5 gives 401. Missing, zero and
// negative weights are passed over here. The if condition is evaluated last, so it is worked out
// only for weights that would fail.
int anova_checkfweights()
{
    const prs_cmdline& c = prs_cmd;
    if (!est_hasweights() || c.wgt_typeeff != prs_fweight)
        return 0;
    for (int i = c.in_first; i <= c.in_last; ++i) {
        const double w = expr_evalnum(&prs_expcode(), i);
        if (!ds_ismissing(w) && w > 0 && std::trunc(w) != w && prs_ifobs(i))
            return err_msg(401);
    }
    return 0;
}

// Sets tol1 to tol2 and tolr to 0 while the object lives. The destructor puts the old values back
// on early returns too, so the object should be a local that outlives the sweeps it is meant for.
anova_sweepsettings::anova_sweepsettings() : tol1(settings.tol1), tolr(settings.tolr)
{
    settings.tol1 = settings.tol2;
    settings.tolr = 0;
}

anova_sweepsettings::~anova_sweepsettings()
{
    settings.tol1 = tol1;
    settings.tolr = tolr;
}

int anova_error(std::string_view text, int rc)
{
    out_classguard g;
    out_markupin(OUT_ERROR, text);
    return rc;
}

// Line breaks go between names, not after the last one, so the output stays behind the bar and the
// caller adds the numbers to that line. Empty names are skipped, and a name is cut at 63
// characters.
void anova_namelines(const std::vector<std::string>& names)
{
    bool first = true;
    for (const std::string& n : names) {
        if (n.empty())
            continue;
        if (!first)
            out_textin(OUT_TEXT, "\n");
        first = false;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%24s", n.c_str());
        out_textin(OUT_TEXT, buf);
        out_markupin(OUT_TEXT, " {c |} ");
    }
}

int cmd_anova(int)
{
    out_classguard g;
    anova_model m;
    const int rc = run(m);
    // Drops the model that a hook may have loaded during the display, after errors too, so a later
    // command does not take labels from it.
    current.reset();
    return rc;
}

void zanto_install_models_anova()
{
    reg_anova_hooks.describe = describe_hook;
    reg_anova_hooks.label = label_hook;
    est_termhook = term_hook;
    est_anovatest_hook = test_hook;
    est_collabelhook = collabel_hook;
    est_designhook.prepare = predict_prepare;
    est_designhook.row = predict_row;
    est_designhook.equation = predict_equation;
}
