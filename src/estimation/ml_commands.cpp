// The support commands of likelihood programs written in the command
// language: mleval (an equation's linear predictor), mlsum (the log
// likelihood), mlvecsum (a gradient row), mlmatsum (a block of the negative
// Hessian), and mlmatbysum / _mlmatbysum (the block of a grouped likelihood).
//
// The model is described by global macros ML_samp, ML_w, ML_wtyp, ML_n and,
// per equation #, ML_x#, ML_xc#, ML_xo#, ML_xe#, ML_fp#, ML_lp#, ML_ip#.  A
// value that cannot be computed sets the scalar named first to "." instead of
// failing: the calling program treats that as a failed evaluation.
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "est_private.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/expr/expr.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/lang/macros.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/core/rc.h"

constexpr prs_spec parse_exp_line_syntax{
    .varlist = prs_notallowed, .exp = prs_required, .in_range = prs_notallowed, .options = prs_allowed};

namespace {

// One element of an equation: a variable with its operator, or the constant.
struct element {
    int var = 0;  // 0: the constant
    bool hasop = false;
    prs_tsop op;
    std::string name;  // as shown in the result's row and column names
};
using eqlist = std::vector<element>;

std::string macro(const std::string& name)
{
    const char* t = mac_find(name.c_str());
    return t ? t : "";
}
bool macro_exists(const std::string& name) { return mac_find(name.c_str()) != nullptr; }

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

bool read_int(const std::string& text, int* out)
{
    const std::vector<std::string> w = words(text);
    return w.size() == 1 && lex_atoi(w[0].c_str(), out) == 0;
}

int ml_checkeq(int eq)
{
    const std::string n = macro("ML_n");
    if (!macro_exists("ML_n"))
        return err_msg(304);
    int neq = 0;
    if (!read_int(n, &neq))
        return err_msg(305);
    if (eq < 1 || eq > neq || eq >= 1000)
        return out_errline("equation " + std::to_string(eq) + " out of range\n", RC_SYNTAX);
    return 0;
}

int ml_getsample(int* v)
{
    if (!macro_exists("ML_samp"))
        return err_msg(304);
    const int found = varname_lookup(lex_skipblanks(macro("ML_samp").c_str()), 1, true);
    if (found < 0)
        return -found;
    if (var_type(found) != DS_BYTE) {
        err_msg(RC_TYPEMISMATCH);
        return 305;
    }
    *v = found;
    return 0;
}

namespace {

// The variable the first of the words w names into *v (0 when there are
// none); 0 or the lookup's code.
int first_word_var(const std::vector<std::string>& w, int* v)
{
    *v = 0;
    if (w.empty())
        return 0;
    const int found = varname_lookup(w[0].c_str(), 1, true);
    if (found < 0)
        return -found;
    *v = found;
    return 0;
}

}  // namespace

int ml_getweight(int* v) { return first_word_var(words(macro("ML_w")), v); }

int ml_getoffset(int eq, int* offset, int* exposure)
{
    *offset = *exposure = 0;
    const std::string e = std::to_string(eq);
    std::vector<std::string> w = words(macro("ML_xo" + e));
    int* target = offset;
    if (w.empty()) {
        w = words(macro("ML_xe" + e));
        target = exposure;
    }
    return first_word_var(w, target);
}

int ml_eqrange(int eq, int cols, int* first, int* last)
{
    const std::string e = std::to_string(eq);
    int f = 0, l = 0;
    if (!read_int(macro("ML_fp" + e), &f) || !read_int(macro("ML_lp" + e), &l) || f < 1 || l < f || cols < l)
        return err_msg(304);
    *first = f - 1;
    *last = l;
    return 0;
}

// An element from a name with an optional operator prefix ("L.gdp").
int parse_element(const std::string& text, element* out)
{
    element el;
    if (text == "_cons") {
        el.name = "_cons";
        *out = el;
        return 0;
    }
    int v = 0;
    if (int rc = prs_tsvar_parse(el.op, &v, text.c_str()))
        return rc;
    el.var = v;
    el.hasop = !prs_tsop_iszero(el.op);
    el.name = el.hasop ? prs_tsvar_text(&el.op, v) : var_name(v);
    *out = el;
    return 0;
}

int ml_eqvarlist(int eq, eqlist* out)
{
    out->clear();
    const std::string e = std::to_string(eq);
    for (const std::string& w : words(macro("ML_x" + e))) {
        element el;
        if (int rc = parse_element(w, &el))
            return rc;
        out->push_back(el);
    }
    if (!macro_exists("ML_xc" + e)) {
        element c;
        c.name = "_cons";
        out->push_back(c);
    }
    if (out->empty())
        return err_msg(RC_TOOFEWVARS);
    return 0;
}

int load_tsops(const eqlist& a, const eqlist* b = nullptr)
{
    bool any = false;
    for (const element& el : a)
        any = any || el.hasop;
    if (b)
        for (const element& el : *b)
            any = any || el.hasop;
    return any ? prs_tsset_load() : 0;
}

inline double elem_value(const element& el, int obs)
{
    if (el.var == 0)
        return 1.0;
    return el.hasop ? prs_ts_value(el.op, el.var, obs) : ds_getnum(el.var, obs);
}

// Where the cells of an equation's elements lie within an observation's
// record, so that the loops read them without per-cell lookups.
struct layout {
    std::vector<std::size_t> off;
    std::vector<int> type;  // 0 for the constant
    bool direct = true;     // no operators: every cell is read from the record
};

layout layout_of(const eqlist& eq)
{
    layout L;
    for (const element& el : eq) {
        L.direct = L.direct && !el.hasop;
        L.off.push_back(el.var ? static_cast<std::size_t>(static_cast<std::uint32_t>(ds_vartab.mapi[el.var - 1])) : 0);
        L.type.push_back(el.var ? ds_vartab.typ[el.var - 1] : 0);
    }
    return L;
}

// The record of observation obs.
inline const unsigned char* record(int obs)
{
    return ds_obsarea.xtraptr +
           static_cast<std::size_t>(ds_obsarea.index[obs - 1]) * static_cast<std::size_t>(ds_obsarea.stride);
}

// Variable v's cell within a record.
inline double cellat(const unsigned char* rec, int v)
{
    return ds_loadnum(ds_vartab.typ[v - 1], rec + static_cast<std::uint32_t>(ds_vartab.mapi[v - 1]));
}

inline std::uint8_t byteat(const unsigned char* rec, int v)
{
    return rec[static_cast<std::uint32_t>(ds_vartab.mapi[v - 1])];
}

// Reads the values of an equation's elements at obs into x; false when one is missing.
inline bool read_elems(const eqlist& eq, const layout& L, int obs, const unsigned char* rec, double* x)
{
    const std::size_t n = eq.size();
    if (!L.direct) {
        for (std::size_t j = 0; j < n; ++j) {
            const double v = elem_value(eq[j], obs);
            if (est_missing(v))
                return false;
            x[j] = v;
        }
        return true;
    }
    for (std::size_t j = 0; j < n; ++j) {
        if (!L.type[j]) {
            x[j] = 1.0;
            continue;
        }
        const double v = ds_loadnum(L.type[j], rec + L.off[j]);
        if (est_missing(v))
            return false;
        x[j] = v;
    }
    return true;
}

std::vector<mat_stripe> stripe_of(const eqlist& eq)
{
    std::vector<mat_stripe> s;
    for (const element& el : eq) {
        std::string op;
        std::string nm = el.name;
        const std::size_t dot = nm.rfind('.');
        if (dot != std::string::npos) {
            op = nm.substr(0, dot);
            nm = nm.substr(dot + 1);
        }
        s.push_back(mat_stripe_make(nullptr, op.c_str(), nm.c_str()));
    }
    return s;
}

// Stores a result as a user matrix with its names; 0 or 950 (the partly
// stored matrix dropped).
int store_result(const char* name, int kind, const double* work, int rows, int cols,
                 const std::vector<mat_stripe>& rownames, const std::vector<mat_stripe>& colnames)
{
    mat_nsguard g(MAT_NS_USER);
    mat_drop(name);
    mat_state.curns = MAT_NS_USER;
    if (!mat_store(name, kind, work, settings.matsize, 0, rows - 1, 0, cols - 1) ||
        mat_stripe_write(name, MAT_NS_USER, 0, rownames) || mat_stripe_write(name, MAT_NS_USER, 1, colnames)) {
        mat_drop(name);
        return RC_NOMEM;
    }
    return 0;
}

int set_scalar(const char* name, double v) { return sca_set(name, &v); }

int set_missing(const char* name) { return set_scalar(name, DS_MISSING); }

// Reads the name words in front of the standard part of the line.
int read_name(std::string* out)
{
    *out = tok_next(tok_delims_std);
    if (out->empty())
        return err_msg(RC_SYNTAX);
    return lex_chkname(out->c_str(), true);
}

// The scalar name and the matrix name in front of the matrix commands.
int read_two_names(std::string* sname, std::string* mname)
{
    if (int rc = read_name(sname))
        return rc;
    return read_name(mname);
}

// The equations option of the matrix commands: one or two numbers.
int read_equations(int* e1, int* e2)
{
    double v[2] = {1, 1};
    const int n = prs_opt_numbers("equations", 2, v, 2, true);
    if (n == 1)
        v[1] = v[0];
    for (double& x : v)
        if (x != std::floor(x) || est_missing(x) || std::fabs(x) > 1e9)
            return out_errline("equation " + est_fmttrim("%9.0g", x) + " out of range\n", RC_SYNTAX);
    *e1 = static_cast<int>(v[0]);
    *e2 = static_cast<int>(v[1]);
    if (int rc = ml_checkeq(*e1))
        return rc;
    return ml_checkeq(*e2);
}

// A fast path for the usual expression: a single numeric variable.
int plain_variable(expr_code* rec)
{
    if (rec->lastcode == 1 && rec->code[0] == EXPR_OP_NUMVAR)
        return rec->code[1];
    return 0;
}

inline double exp_value(expr_code* code, int var, int obs, const unsigned char* rec)
{
    return var ? cellat(rec, var) : expr_evalnum(code, obs);
}

// The common start of mlsum, mlvecsum and mlmatsum: "= exp [if] [, options]".
int parse_exp_line() { return prs_standard(parse_exp_line_syntax); }

// The start of mlvecsum and mlmatsum: the scalar's and the result's names,
// then "= exp [if] [, options]".
int read_sum_start(std::string* sname, std::string* rname)
{
    if (int rc = read_two_names(sname, rname))
        return rc;
    return parse_exp_line();
}

// What a sum's step returns to end the loop early (not a return code).
constexpr int stop_sum = -1;

// The observations first..last a likelihood sum adds: take(i, record) for
// each one in the estimation sample samp that passes the `if` test (when
// use_if), a Break looked for before each.  0, the Break code, or the first
// value other than 0 take returns.
template <class Take>
int each_sample_obs(int samp, bool use_if, int first, int last, Take&& take)
{
    for (int i = first; i <= last; ++i) {
        if (brk_poll())
            return break_rc;
        const unsigned char* r = record(i);
        if (byteat(r, samp) == 0 || (use_if && !prs_ifobs(i)))
            continue;
        if (int rc = take(i, r))
            return rc;
    }
    return 0;
}

// The row mlvecsum and mlmatsum add at observation i: the expression's
// value times the weight (w, 0 for none) into *v, the elements of equation
// a into x and, unless b is null, those of b into z.  False when any of them
// is missing: the observation is left out.
bool score_row(expr_code* rec, int var, int w, int i, const unsigned char* r, const eqlist& a, const layout& La,
               double* x, const eqlist* b, const layout* Lb, double* z, double* v)
{
    const double e = exp_value(rec, var, i, r);
    const double wi = w ? cellat(r, w) : 1.0;
    if (est_missing(e) || est_missing(wi) || !read_elems(a, La, i, r, x) || (b && !read_elems(*b, *Lb, i, r, z)))
        return false;
    *v = e * wi;
    return true;
}

// The estimation sample's marker and the weight variable (0 for none) of
// the sums that take the weight always; 0 or a code.
int sample_and_weight(int* samp, int* w)
{
    if (int rc = ml_getsample(samp))
        return rc;
    return ml_getweight(w);
}

// What a matrix sum over two equations works with: the sample's marker,
// the weight variable, each equation's elements (b empty when the equations
// are the same), their layouts and a row of their values, and the sums H.
struct matrix_sum {
    int samp = 0, w = 0;
    bool same = false;
    eqlist a, b;
    int na = 0, nb = 0;
    layout La, Lb;
    std::vector<double> x, z;
    mat_work H;
};

// The start of a matrix sum over equations e1 and e2: the lists, their
// time-series operators loaded, and H room for matsize x matsize with its
// first na rows x nb columns cleared; 0 or a code.
int matrix_sum_start(int e1, int e2, matrix_sum& s)
{
    if (int rc = sample_and_weight(&s.samp, &s.w))
        return rc;
    if (int rc = ml_eqvarlist(e1, &s.a))
        return rc;
    if (static_cast<int>(s.a.size()) >= settings.matsize)
        return err_msg(908);
    s.same = e1 == e2;
    if (!s.same) {
        if (int rc = ml_eqvarlist(e2, &s.b))
            return rc;
        if (static_cast<int>(s.b.size()) >= settings.matsize)
            return err_msg(908);
    }
    if (int rc = load_tsops(s.a, s.same ? nullptr : &s.b))
        return rc;
    if (int rc = s.H.alloc())
        return rc;
    s.na = static_cast<int>(s.a.size());
    s.nb = s.same ? s.na : static_cast<int>(s.b.size());
    const std::size_t m = static_cast<std::size_t>(settings.matsize);
    for (int i = 0; i < s.na; ++i)
        for (int j = 0; j < s.nb; ++j)
            s.H[static_cast<std::size_t>(i) * m + j] = 0;
    s.La = layout_of(s.a);
    s.Lb = layout_of(s.b);
    s.x.assign(static_cast<std::size_t>(s.na), 0.0);
    s.z.assign(static_cast<std::size_t>(s.nb), 0.0);
    return 0;
}

}  // namespace

// ---- mleval ------------------------------------------------------------------------------

int cmd_mleval(int)
{
    std::string newname;
    if (int rc = read_name(&newname))
        return rc;
    if (int rc = tok_expect('='))
        return rc;
    std::string vecname;
    if (int rc = read_name(&vecname))
        return rc;
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    const bool scalar = prs_opt_find(false, 3, "scalar") != 0;
    const int eq = prs_opt_int("equation", 2, 1);
    if (int rc = prs_opt_check())
        return rc;
    if (int rc = ml_checkeq(eq))
        return rc;
    mat_nsguard g(MAT_NS_USER);
    mat_desc b;
    if (!mat_open(vecname.c_str(), &b) || b.rows == 0 || b.cols == 0)
        return out_errline("vector " + vecname + " not found\n", RC_NOTFOUND);
    int first = 0, last = 0;
    if (int rc = ml_eqrange(eq, b.cols, &first, &last))
        return rc;
    int offset = 0, exposure = 0;
    if (int rc = ml_getoffset(eq, &offset, &exposure))
        return rc;
    const std::string e = std::to_string(eq);
    if (scalar) {
        const std::string ip = macro("ML_ip" + e);
        if (!ip.empty() && ip[0] == '1' && !offset && !exposure)
            return set_scalar(newname.c_str(), mat_get(&b, 0, first));
        return out_errline("mleval, scalar: eq(" + e +
                               (offset || exposure ? ") may not have offset\n" : ") not constant\n"),
                           RC_SYNTAX);
    }
    int samp = 0;
    if (int rc = ml_getsample(&samp))
        return rc;
    // The equation's elements from the vector's column names.
    const mat_stripe* cn = nullptr;
    int ncn = 0;
    if (void* p = nobj_find(vecname.c_str(), NOBJ_MATCOLS, &ncn))
        cn = static_cast<const mat_stripe*>(p);
    if (!cn || ncn < last)
        return err_msg(305);
    eqlist elems;
    for (int j = first; j < last; ++j) {
        element el;
        const std::string op = cn[j].optext(), nm = cn[j].nametext();
        if (int rc = parse_element(op.empty() ? nm : op + "." + nm, &el))
            return rc;
        elems.push_back(el);
    }
    if (int rc = load_tsops(elems))
        return rc;
    if (last - first > settings.matsize)
        return err_msg(908);
    std::vector<double> coef(static_cast<std::size_t>(last - first));
    for (int j = first; j < last; ++j)
        coef[static_cast<std::size_t>(j - first)] = mat_get(&b, 0, j);
    if (int rc = var_add(newname.c_str(), DS_DOUBLE))
        return rc;
    const int nv = ds_nvar();
    const int n = static_cast<int>(elems.size());
    const layout L = layout_of(elems);
    const std::size_t nvoff = static_cast<std::uint32_t>(ds_vartab.mapi[nv - 1]);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (int i = 1; i <= ds_nobs(); ++i) {
        if (brk_poll())
            return break_rc;
        const unsigned char* rec = record(i);
        double xb = DS_MISSING;
        if (byteat(rec, samp) != 0 && read_elems(elems, L, i, rec, x.data())) {
            double s = 0;
            for (int j = 0; j < n; ++j)
                s += x[static_cast<std::size_t>(j)] * coef[static_cast<std::size_t>(j)];
            bool ok = true;
            if (offset) {
                const double o = cellat(rec, offset);
                ok = !est_missing(o);
                s += o;
            } else if (exposure) {
                const double e = cellat(rec, exposure);
                ok = !est_missing(e) && e > 0;
                if (ok)
                    s += std::log(e);
            }
            if (ok)
                xb = s;
        }
        // The new variable's cell lies in the same record.
        ds_storenum(DS_DOUBLE, const_cast<unsigned char*>(rec) + nvoff, xb);
    }
    ds_obsarea.nvar_committed = ds_nvar();
    var_changed(nv);
    return 0;
}

// ---- mlsum -----------------------------------------------------------------------------------

int cmd_mlsum(int)
{
    std::string name;
    if (int rc = read_name(&name))
        return rc;
    if (int rc = parse_exp_line())
        return rc;
    const bool useweight = prs_opt_onoff("weight", 3, 1) != 0;
    if (int rc = prs_opt_check())
        return rc;
    int samp = 0, w = 0;
    if (int rc = ml_getsample(&samp))
        return rc;
    if (useweight)
        if (int rc = ml_getweight(&w))
            return rc;
    bool use_if = prs_cmd.if_given != 0;
    // The `if` test evaluated ahead: the sums write no data, and the
    // likelihood program runs only between these commands, each of which
    // evaluates its condition anew.
    prs_ifahead ahead;
    if (w && use_if && macro_exists("ML_wtyp")) {
        for (int i = 1; i <= ds_nobs(); ++i) {
            if (ds_getbyte(samp, i) != 0 && !prs_ifobs(i))
                return out_errline("mlsum must be over entire estimation sample when weights\nare specified\n", 499);
        }
        use_if = false;
    }
    expr_code* rec = &prs_expcode();
    const int var = plain_variable(rec);
    double s = 0, c = 0;
    bool missing = false;
    const int ended = each_sample_obs(samp, use_if, 1, ds_nobs(), [&](int i, const unsigned char* r) {
        double v = exp_value(rec, var, i, r);
        if (w) {
            const double wi = cellat(r, w);
            missing = est_missing(wi);
            v *= wi;
        }
        if (missing || est_missing(v)) {
            missing = true;
            return stop_sum;
        }
        const double old = s;
        s = old + v;
        sum_kahan(&c, &s, &old, v);
        return 0;
    });
    if (missing)
        return set_missing(name.c_str());
    if (ended)
        return ended;
    double total = s + c;
    if (!std::isfinite(total) || est_missing(total))
        total = DS_MISSING;
    return set_scalar(name.c_str(), total);
}

// ---- mlvecsum --------------------------------------------------------------------------------

int cmd_mlvecsum(int)
{
    std::string sname, vname;
    if (int rc = read_sum_start(&sname, &vname))
        return rc;
    const int eq = prs_opt_int("equation", 2, 1);
    if (int rc = prs_opt_check())
        return rc;
    if (int rc = ml_checkeq(eq))
        return rc;
    int samp = 0, w = 0;
    if (int rc = sample_and_weight(&samp, &w))
        return rc;
    eqlist elems;
    if (int rc = ml_eqvarlist(eq, &elems))
        return rc;
    const int n = static_cast<int>(elems.size());
    if (n >= settings.matsize)
        return err_msg(908);
    if (int rc = load_tsops(elems))
        return rc;
    expr_code* rec = &prs_expcode();
    const int var = plain_variable(rec);
    const bool use_if = prs_cmd.if_given != 0;
    std::vector<double> gsum(static_cast<std::size_t>(n), 0.0), x(static_cast<std::size_t>(n));
    const layout L = layout_of(elems);
    bool leftout = false;
    prs_ifahead ahead;  // the `if` test evaluated ahead (the sums write no data)
    const int ended = each_sample_obs(samp, use_if, 1, ds_nobs(), [&](int i, const unsigned char* r) {
        double v = 0;
        if (!score_row(rec, var, w, i, r, elems, L, x.data(), nullptr, nullptr, nullptr, &v)) {
            leftout = true;
            return 0;
        }
        for (int j = 0; j < n; ++j)
            gsum[static_cast<std::size_t>(j)] += v * x[static_cast<std::size_t>(j)];
        return 0;
    });
    if (ended)
        return ended;
    if (int rc = store_result(vname.c_str(), MAT_FULL, gsum.data(), 1, n, {mat_stripe_make(nullptr, nullptr, "r1")},
                              stripe_of(elems)))
        return rc;
    return leftout ? set_missing(sname.c_str()) : 0;
}

// ---- mlmatsum --------------------------------------------------------------------------------

int cmd_mlmatsum(int)
{
    std::string sname, mname;
    if (int rc = read_sum_start(&sname, &mname))
        return rc;
    int e1 = 1, e2 = 1;
    if (int rc = read_equations(&e1, &e2))
        return rc;
    if (int rc = prs_opt_check())
        return rc;
    matrix_sum s;
    if (int rc = matrix_sum_start(e1, e2, s))
        return rc;
    const int m = settings.matsize;
    expr_code* rec = &prs_expcode();
    const int var = plain_variable(rec);
    const bool use_if = prs_cmd.if_given != 0;
    bool leftout = false;
    double* h = s.H.get();
    prs_ifahead ahead;  // the `if` test evaluated ahead (the sums write no data)
    const int ended = each_sample_obs(s.samp, use_if, 1, ds_nobs(), [&](int i, const unsigned char* rw) {
        double v = 0;
        if (!score_row(rec, var, s.w, i, rw, s.a, s.La, s.x.data(), s.same ? nullptr : &s.b, &s.Lb, s.z.data(), &v)) {
            leftout = true;
            return 0;
        }
        if (s.same) {
            for (int r = 0; r < s.na; ++r) {
                const double vx = v * s.x[static_cast<std::size_t>(r)];
                double* hr = h + static_cast<std::size_t>(r) * m;
                int c = 0;
                for (; c + 3 <= r; c += 4) {
                    hr[c] += vx * s.x[static_cast<std::size_t>(c)];
                    hr[c + 1] += vx * s.x[static_cast<std::size_t>(c + 1)];
                    hr[c + 2] += vx * s.x[static_cast<std::size_t>(c + 2)];
                    hr[c + 3] += vx * s.x[static_cast<std::size_t>(c + 3)];
                }
                for (; c <= r; ++c)
                    hr[c] += vx * s.x[static_cast<std::size_t>(c)];
            }
        } else {
            for (int r = 0; r < s.na; ++r) {
                const double vx = v * s.x[static_cast<std::size_t>(r)];
                double* hr = h + static_cast<std::size_t>(r) * m;
                for (int c = 0; c < s.nb; ++c)
                    hr[c] += vx * s.z[static_cast<std::size_t>(c)];
            }
        }
        return 0;
    });
    if (ended)
        return ended;
    const std::vector<mat_stripe> an = stripe_of(s.a);
    if (int rc =
            store_result(mname.c_str(), s.same ? MAT_SYM : MAT_FULL, h, s.na, s.nb, an, s.same ? an : stripe_of(s.b)))
        return rc;
    return leftout ? set_missing(sname.c_str()) : 0;
}

// ---- mlmatbysum and _mlmatbysum ------------------------------------------------------------

namespace {

// The grouped accumulation shared by both commands.
int matbysum(const std::string& sname, const std::string& mname, int byvar, int va, int vb, int vc, int e1, int e2)
{
    matrix_sum s;
    if (int rc = matrix_sum_start(e1, e2, s))
        return rc;
    const int m = settings.matsize;
    double* h = s.H.get();
    const bool use_if = prs_cmd.if_given != 0;
    std::vector<double> u(static_cast<std::size_t>(s.na)), t(static_cast<std::size_t>(s.nb));
    bool leftout = false;
    const int N = ds_nobs();
    prs_ifahead ahead;  // the `if` test evaluated ahead (the sums write no data)
    for (int i = 1; i <= N;) {
        const double key = ds_getnum(byvar, i);
        double sa = 0;
        bool used = false;
        std::fill(u.begin(), u.end(), 0.0);
        std::fill(t.begin(), t.end(), 0.0);
        int j = i;
        while (j <= N && ds_getnum(byvar, j) == key)
            ++j;
        const int ended = each_sample_obs(s.samp, use_if, i, j - 1, [&](int o, const unsigned char* r) {
            const double wj = s.w ? ds_getnum(s.w, o) : 1.0;
            const double aj = ds_getnum(va, o), bj = ds_getnum(vb, o);
            const double cj = vc ? ds_getnum(vc, o) : 0.0;
            if (est_missing(wj) || est_missing(bj) || (vc && est_missing(cj)) ||
                !read_elems(s.a, s.La, o, r, s.x.data()) || (!s.same && !read_elems(s.b, s.Lb, o, r, s.z.data()))) {
                leftout = true;
                return 0;
            }
            used = true;
            sa += est_missing(aj) ? 0.0 : wj * aj;
            for (int r = 0; r < s.na; ++r)
                u[static_cast<std::size_t>(r)] += bj * s.x[static_cast<std::size_t>(r)];
            if (!s.same)
                for (int r = 0; r < s.nb; ++r)
                    t[static_cast<std::size_t>(r)] += cj * s.z[static_cast<std::size_t>(r)];
            return 0;
        });
        if (ended)
            return ended;
        if (j == i)
            ++j;  // a missing key ends its own group
        if (used) {
            for (int r = 0; r < s.na; ++r) {
                double* hr = h + static_cast<std::size_t>(r) * m;
                const double su = sa * u[static_cast<std::size_t>(r)];
                if (s.same)
                    for (int c = 0; c <= r; ++c)
                        hr[c] += su * u[static_cast<std::size_t>(c)];
                else
                    for (int c = 0; c < s.nb; ++c)
                        hr[c] += su * t[static_cast<std::size_t>(c)];
            }
        }
        i = j;
    }
    const std::vector<mat_stripe> an = stripe_of(s.a);
    if (int rc =
            store_result(mname.c_str(), s.same ? MAT_SYM : MAT_FULL, h, s.na, s.nb, an, s.same ? an : stripe_of(s.b)))
        return rc;
    return leftout ? set_missing(sname.c_str()) : 0;
}

int one_var_option(const char* name, int min, int* v)
{
    *v = 0;
    int vars[1] = {0};
    if (prs_opt_varlist(name, min, vars, 1) == 1)
        *v = vars[0];
    return 0;
}

// The start both commands share: the scalar's and the matrix's names, the
// standard parse (the varlist as varlist says; no in range) and the by()
// variable (0 when not given).
int read_matbysum_start(unsigned char varlist, std::string* sname, std::string* mname, int* byvar)
{
    if (int rc = read_two_names(sname, mname))
        return rc;
    if (int rc = prs_standard({.varlist = varlist, .in_range = prs_notallowed, .options = prs_allowed}))
        return rc;
    return one_var_option("by", 2, byvar);
}

// The end of both commands' options: the equation numbers, then nothing else.
int read_matbysum_end(int* e1, int* e2)
{
    if (int rc = read_equations(e1, e2))
        return rc;
    return prs_opt_check();
}

}  // namespace

int cmd_mlmatbysum(int)
{
    std::string sname, mname;
    int byvar = 0;
    if (int rc = read_matbysum_start(prs_required, &sname, &mname, &byvar))
        return rc;
    int e1 = 1, e2 = 1;
    if (int rc = read_matbysum_end(&e1, &e2))
        return rc;
    const int n = prs_cmd.vl_count;
    if (n < 2)
        return err_msg(RC_TOOFEWVARS);
    if (n > 3)
        return err_msg(RC_TOOMANYVARS);
    if (!byvar)
        return out_errline("mlmatbysum: option -by()- required\n", RC_SYNTAX);
    if (ds_vartab.srt[0] != byvar)
        return out_errline("mlmatbysum: data not sorted\n", RC_NOTSORTED);
    if (e1 == e2 && n == 3)
        return out_errline("mlmatbysum: only two variables allowed when equation numbers are equal\n", RC_TOOMANYVARS);
    if (e1 != e2 && n == 2)
        return out_errline("mlmatbysum: three variables required when equation numbers are not equal\n", RC_TOOFEWVARS);
    return matbysum(sname, mname, byvar, prs_vl_var(0), prs_vl_var(1), n == 3 ? prs_vl_var(2) : 0, e1, e2);
}

int cmd__mlmatbysum(int)
{
    std::string sname, mname;
    int byvar = 0, va = 0, vb = 0, vc = 0;
    if (int rc = read_matbysum_start(prs_notallowed, &sname, &mname, &byvar))
        return rc;
    one_var_option("a", 1, &va);
    one_var_option("b", 1, &vb);
    one_var_option("c", 1, &vc);
    int e1 = 1, e2 = 1;
    if (int rc = read_matbysum_end(&e1, &e2))
        return rc;
    if (!byvar)
        return out_errline("_mlmatbysum: option -by()- required\n", RC_SYNTAX);
    if (vc && e1 == e2)
        return out_errline("_mlmatbysum: option c() not allowed when equation numbers equal\n", RC_SYNTAX);
    if (!va)
        return out_errline("_mlmatbysum: option a() required\n", RC_SYNTAX);
    if (!vb)
        return out_errline("_mlmatbysum: option b() required\n", RC_SYNTAX);
    if (!vc && e1 != e2)
        return out_errline("_mlmatbysum: option c() required when equation numbers are not equal\n", RC_SYNTAX);
    return matbysum(sname, mname, byvar, va, vb, vc, e1, e2);
}
