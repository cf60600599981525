// Matrices that are not computed: get() of the current estimation results
// (the coefficient vector, the variance matrix scaled by s² after a
// regression, other results matrices) with their coefficient names, and
// submatrices selected by row and column ranges.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <sstream>

#include "matrix_private.h"
#include "zanto/platform/break.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

// Class codes of res_e_kind() that decide the names.
constexpr int CLASS_ANOVA = 2, CLASS_MULTI = 4, CLASS_POSTED1 = 6, CLASS_POSTED2 = 7, CLASS_MANOVA = 9;

// Splits on white space of any length, so blank text gives an empty vector; est_names tests for
// that before it divides by the number of words.
std::vector<std::string> words_of(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

// The label of outcome i of a multiple-outcome model: its "_bn" entry, else
// its value from "_bv" in %8.0g, else "#" and i + 1.
std::string outcome_label(int i)
{
    // The entries of "_bn" are 33 bytes wide. One is used only if i is below the element count,
    // the bytes in use reach its end and its first byte is not null; otherwise the search goes on
    // to "_bv".
    int n = 0;
    if (const char* bn = static_cast<const char*>(nobj_find("_bn", MAT_NS_EST, &n))) {
        if (i < n && static_cast<std::size_t>(i + 1) * 33 <= static_cast<std::size_t>(nobj_used(bn)) && bn[i * 33]) {
            char buf[33];
            mat_nameat(bn, i, buf);
            return buf;
        }
    }
    mat_nsguard g(MAT_NS_EST);
    mat_desc d;
    // Only row 0 of "_bv" is read. A column past its end or a missing value falls through to the
    // "#" label, so outcome 2 becomes "#3".
    if (mat_open("_bv", &d) && d.rows >= 1 && i < d.cols) {
        const double v = mat_get(&d, 0, i);
        if (!mat_ismiss(v)) {
            std::string t;
            nfmt_formatto("%8.0g", v, t);
            // The format pads to a width of 8, so a value of 2 arrives with leading blanks; they
            // are skipped to leave "2" as the label.
            return lex_skipblanks(t.c_str());
        }
    }
    return "#" + std::to_string(i + 1);
}

// Entry c of the coefficient-name table of the current results.
bool table_entry(int c, mat_stripe* out)
{
    // The two posted classes keep ready-made mat_stripe entries in "colnames"; the other classes
    // keep 33-byte names in "varname", from which an entry is built. False means that the table is
    // absent, shorter than its element count implies, or has no entry c, and *out is then left
    // alone.
    const int cls = res_e_kind();
    int n = 0;
    if (cls == CLASS_POSTED1 || cls == CLASS_POSTED2) {
        const void* p = nobj_find("colnames", MAT_NS_EST, &n);
        if (!p || c >= n || nobj_used(p) < static_cast<int>(sizeof(mat_stripe)) * n)
            return false;
        *out = static_cast<const mat_stripe*>(p)[c];
        return true;
    }
    const char* names = static_cast<const char*>(nobj_find("varname", MAT_NS_EST, &n));
    if (!names || c >= n || nobj_used(names) < 33 * n)
        return false;
    char name[33];
    mat_nameat(names, c, name);
    // "recipes" is optional: without a 20-byte record for c the operator part stays empty and the
    // entry is still good. At most 19 bytes are read from a record, so it needs no terminator.
    std::string op;
    int nr = 0;
    if (const char* rec = static_cast<const char*>(nobj_find("recipes", MAT_NS_EST, &nr)))
        if (c < nr && nobj_used(rec) >= 20 * (c + 1))
            op = std::string(rec + 20 * c, strnlen(rec + 20 * c, 19));
    *out = mat_stripe_make(nullptr, op.c_str(), name);
    return true;
}

bool has_table()
{
    mat_stripe e;
    return table_entry(0, &e);
}

// Columns of "_b" (the length of the coefficient-name table).
int bcols()
{
    // The callers must cope with 0 columns: est_names raises the count to 1 before dividing by it,
    // and expr_eqrange reports failure.
    mat_nsguard g(MAT_NS_EST);
    mat_desc d;
    mat_open("_b", &d);
    return d.cols;
}

// The names of k coefficients for one dimension (prefix "r" or "c").
// 0 when they came from the results, -1 when defaults were given.
int est_names(std::vector<mat_stripe>& out, const char* prefix, int k, bool multi)
{
    out.clear();
    char dv[2048];
    res_e_getmacro("depvars", dv, sizeof dv);
    const std::vector<std::string> eqs = words_of(dv);
    if (res_e_kind() == CLASS_MANOVA && !eqs.empty()) {
        // The k names are dealt out to the dependent variables in equal blocks. With k = 6 and two
        // variables, per is 3 and i = 4 gets the second variable and the number 2. When k does not
        // divide evenly, the cap on e keeps the surplus with the last variable instead of running
        // past eqs.
        const int per = std::max(1, k / static_cast<int>(eqs.size()));
        for (int i = 0; i < k; ++i) {
            const std::size_t e = std::min(eqs.size() - 1, static_cast<std::size_t>(i / per));
            out.push_back(mat_stripe_make(eqs[e].c_str(), nullptr, (prefix + std::to_string(i % per + 1)).c_str()));
        }
        return 0;
    }
    if (!has_table()) {
        out = mat_defentries(prefix, k);
        return -1;
    }
    const int cols = std::max(1, bcols());
    for (int i = 0; i < k; ++i) {
        // With multi, the k positions run through all coefficients of outcome 0, then outcome 1,
        // and so on. With cols = 3, position 4 is coefficient 1 of outcome 1 (both from 0).
        const int c = multi ? i % cols : i;
        mat_stripe e;
        if (!table_entry(c, &e))
            e = mat_stripe_make(nullptr, nullptr, (prefix + std::to_string(i + 1)).c_str());
        if (multi) {
            // The outcome label replaces any equation the table entry brought, because the same
            // entry serves every outcome.
            const std::string eq = outcome_label(i / cols);
            std::memset(e.eq, 0, sizeof e.eq);
            std::strncpy(e.eq, eq.c_str(), sizeof e.eq);
        }
        out.push_back(e);
    }
    return 0;
}

}  // namespace

int mat_est_colstripe(std::vector<mat_stripe>& out, int k, bool flatten, std::string* rowname)
{
    // Returns -1 only when est_names had no table and gave defaults. The ANOVA class also gets
    // default names, but by intent, so it returns 0.
    const int cls = res_e_kind();
    if (rowname)
        *rowname = cls == CLASS_ANOVA ? "r1" : "y1";
    if (cls == CLASS_ANOVA) {
        out = mat_defentries("c", k);
        return 0;
    }
    return est_names(out, "c", k, flatten && cls == CLASS_MULTI) < 0 ? -1 : 0;
}

int mat_getest_names(const char* name, bool rows, bool cols, int k, bool multi)
{
    // The result has three meanings: 0 for names from the results, -1 for defaults, and a positive
    // return code when a stripe could not be written. mat_getest tells them apart by sign.
    int from = 0;
    for (int dim : {MAT_ROWS, MAT_COLS}) {
        if (!(dim == MAT_ROWS ? rows : cols))
            continue;
        std::vector<mat_stripe> names;
        from = est_names(names, dim == MAT_ROWS ? "r" : "c", k, multi);
        if (mat_stripe_write(name, MAT_NS_USER, dim, names))
            return RC_NOMEM;
    }
    return from;
}

// Finds the k-th run (from 0) of neighbouring coefficients that expr_sameeq puts in one equation,
// as the half-open range *first to *end. True means failure, and both outputs are then untouched.
// For equations a a b b b and k = 1, the first pass skips columns 0 and 1, and the second gives
// first = 2 and end = 5.
bool expr_eqrange(int k, int* first, int* end)
{
    const int n = bcols();
    if (n == 0 || k < 0)
        return true;
    std::vector<mat_stripe> names;
    mat_est_colstripe(names, n, false, nullptr);
    int run = 0;
    for (int i = 0; i < n;) {
        int j = i;
        while (expr_sameeq(names.data(), i, j + 1, n))
            ++j;
        if (run++ == k) {
            *first = i;
            *end = j + 1;
            return false;
        }
        i = j + 1;
    }
    return true;
}

// ---- get() -------------------------------------------------------------------------

int mat_getest(const char* requested, double* work)
{
    if (res_store.estate == 0)
        return err_msg(301);
    const int cls = res_e_kind();
    const int m = settings.matsize;
    mat_nsguard g(MAT_NS_EST);
    mat_desc d;
    const std::string req = requested;
    const bool isV = req == "VCE", isb = req == "_b";
    // For the two standard results absence means that there are no usable estimates, hence 301;
    // any other name is reported as a matrix not found.
    if (!mat_open(requested, &d) || d.rows == 0 || d.cols == 0)
        return isV || isb ? err_msg(301) : err_matnotfound(requested);
    if (d.rows > m || d.cols > m)
        return err_msg(908);
    // work is laid out with a stride of matsize, not of cols, so element (i, j) is at i * m + j
    // here and in the steps below.
    mat_copyout_stride(&d, work, m);
    int rows = d.rows, cols = d.cols, kind = MAT_FULL;
    bool flat = false;
    if (isV) {
        if (cls == 1 || cls == CLASS_ANOVA) {
            // The regression classes keep the unscaled inverse: times s2 of
            // the model record (its sixth double).
            const char* rec = static_cast<const char*>(nobj_find("regress", MAT_NS_EST, nullptr));
            // 48 bytes are six doubles; the sixth starts at byte 40. It is copied out with memcpy
            // because the record is held as plain bytes.
            if (!rec || nobj_used(rec) < 48)
                return err_msg(301);
            double s2;
            std::memcpy(&s2, rec + 40, sizeof s2);
            for (int i = 0; i < rows; ++i)
                for (int j = 0; j < cols; ++j)
                    work[static_cast<std::size_t>(i) * m + j] *= s2;
        }
        kind = MAT_SYM;
    } else if (isb) {
        // From version 600 on, "_b" of a multiple-outcome model becomes one row. Earlier versions
        // keep one row per outcome, and the columns are then named without outcome labels.
        flat = cls == CLASS_MULTI && interp_state.version >= 600;
        if (flat && rows > 1) {
            const long k = static_cast<long>(rows) * cols;
            if (k > m)
                return err_msg(908);
            // The rows are packed through a separate buffer, since source and target share work.
            // For 2 x 3 coefficients and m = 40, the second row moves from work[40] to work[3],
            // giving a single row of 6 that fits the stride because k was held to m.
            std::vector<double> v(static_cast<std::size_t>(k));
            for (int i = 0; i < rows; ++i)
                for (int j = 0; j < cols; ++j)
                    v[static_cast<std::size_t>(i) * cols + j] = work[static_cast<std::size_t>(i) * m + j];
            std::memcpy(work, v.data(), sizeof(double) * v.size());
            cols = static_cast<int>(k);
            rows = 1;
        }
    }
    // Reading from the results is over; the copy is stored among the user matrices, where the
    // names are written and mat_fn_get looks for it.
    mat_state.curns = MAT_NS_USER;
    if (!mat_store("<mat1>", kind, work, m, 0, rows - 1, 0, cols - 1) || mat_defstripes("<mat1>")) {
        mat_dropname("<mat1>", MAT_NS_USER);
        return RC_NOMEM;
    }
    // Stays -1 for results other than "VCE" and "_b", which keep the default names just given by
    // mat_defstripes.
    int from = -1;
    if (isV)
        from = mat_getest_names("<mat1>", true, true, cols, cls == CLASS_MULTI);
    else if (isb)
        from = mat_getest_names("<mat1>", false, true, cols, flat);
    if (from > 0) {
        mat_dropname("<mat1>", MAT_NS_USER);
        return from;
    }
    // The rows of "_b" are renamed only if its column names came from the results; otherwise both
    // dimensions keep their defaults.
    if (isb && from == 0 && mat_stripe_write("<mat1>", MAT_NS_USER, MAT_ROWS, mat_defentries("y", rows))) {
        mat_dropname("<mat1>", MAT_NS_USER);
        return RC_NOMEM;
    }
    return break_rc;
}

// The result is built as "<mat1>" and moved to res only when complete, so a failed fetch leaves
// res as it was. The scratch matrix is dropped on the failure paths before the move.
int mat_fn_get(const char* res, const char* requested, double* work)
{
    char scratch[34];
    mat_tagname(scratch, "<mat1>", 'm');
    if (int rc = mat_getest(requested, work)) {
        mat_droptag(scratch);
        return rc;
    }
    // A matrix counts as whole only when its values, row names and column names all exist as
    // separate objects.
    const bool whole = nobj_lookup("<mat1>", MAT_NS_USER) && nobj_lookup("<mat1>", mat_rowns_of(MAT_NS_USER)) &&
                       nobj_lookup("<mat1>", mat_colns_of(MAT_NS_USER));
    if (!whole) {
        mat_droptag(scratch);
        return err_matnotfound(requested);
    }
    mat_droptag(res);
    if (int rc = mat_move(res, scratch, true))
        return rc;
    return break_rc;
}

// ---- submatrices -------------------------------------------------------------------

namespace {

// A bound rounded to the nearest integer, held within the int range.
int bound(double x)
{
    // Halves round upward: 2.5 gives 3 and -2.5 gives -2. The limits are applied before the cast,
    // because converting a double outside the int range is undefined.
    const double r = std::floor(x + 0.5);
    if (r > 1e9)
        return 1000000000;
    if (r < -1e9)
        return -1000000000;
    return static_cast<int>(r);
}

}  // namespace

int mat_submat_expr(const char* res, const char* a, double r0, double r1, double c0, double c1, double* work)
{
    int i0, i1, j0, j1;
    // A missing lower bound is accepted only with a missing upper bound, and the pair selects the
    // whole dimension. A lower bound of 2 with a missing upper bound selects from 2 to the end.
    if (mat_ismiss(r0)) {
        if (!mat_ismiss(r1))
            return err_msg(RC_CONFORMABILITY);
        i0 = 1;
    } else {
        i0 = bound(r0);
    }
    if (mat_ismiss(c0)) {
        if (!mat_ismiss(c1))
            return err_msg(RC_CONFORMABILITY);
        j0 = 1;
    } else {
        j0 = bound(c0);
    }
    i1 = mat_ismiss(r1) ? MAT_OPENEND : bound(r1);
    j1 = mat_ismiss(c1) ? MAT_OPENEND : bound(c1);
    return mat_submat_tag(a, work, res, i0, j0, i1, j1);
}

int mat_submat_tag(const char* a, double* work, const char* res, int r0, int c0, int r1, int c1)
{
    mat_desc d;
    mat_state.curns = mat_ns(a);
    mat_open(a + 1, &d);
    if (d.rows == 0 || d.cols == 0)
        return mat_refnotfound(a);
    // The open end can be resolved only now that the size is known, and must be before the range
    // check, which would otherwise test the marker itself.
    if (r1 == MAT_OPENEND)
        r1 = d.rows;
    if (c1 == MAT_OPENEND)
        c1 = d.cols;
    // Bounds count from 1 and include both ends, so rows 2 to 3 give 3 - 2 + 1 = 2 rows. Reversed,
    // non-positive or too large bounds are refused, not trimmed.
    if (r0 <= 0 || r1 <= 0 || c0 <= 0 || c1 <= 0 || r1 < r0 || c1 < c0 || r1 > d.rows || c1 > d.cols)
        return err_msg(RC_CONFORMABILITY);
    const int rows = r1 - r0 + 1, cols = c1 - c0 + 1, m = settings.matsize;
    if (int rc = mat_checksize(rows, cols))
        return rc;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            work[static_cast<std::size_t>(i) * m + j] = mat_get(&d, r0 - 1 + i, c0 - 1 + j);
    // Values and names are both copied out of a before res is dropped, so the order matters if the
    // two tags name the same matrix.
    const auto rall = mat_tagstripe(a, MAT_ROWS), call = mat_tagstripe(a, MAT_COLS);
    // The inclusive range from 1 becomes a half-open one from 0: r0 = 2 and r1 = 3 take entries 1
    // and 2.
    const std::vector<mat_stripe> rn(rall.begin() + (r0 - 1), rall.begin() + r1);
    const std::vector<mat_stripe> cn(call.begin() + (c0 - 1), call.begin() + c1);
    mat_droptag(res);
    int rc = mat_storetag(res, MAT_FULL, work, m, rows, cols);
    if (rc == 0)
        rc = mat_setnames(res, rn, cn);
    // If naming fails, the stored values are dropped too, so no result is left without its names.
    if (rc) {
        mat_droptag(res);
        return rc;
    }
    return break_rc;
}
