// The 23 similarity and dissimilarity measures of the cluster engines: the
// measure option of `_cluster` and the formulas on the scale each engine
// works with.  Binary similarities come from the 2 x 2 table a, b, c, d of
// present/absent values (or proportions), the continuous ones from sums over
// the variables of the varlist.
#include <cmath>
#include <cstring>

#include "cluster_private.h"
#include "zanto/expr/mathfn.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/parse.h"

namespace {

// Turns the measure option into a code and a power, then computes that measure for pairs of value
// rows. Parsing tries the word groups and the two power options in turn, with a code of zero
// meaning that no measure has been chosen yet. Binary codes reduce two rows to a table and take a
// similarity from it; the others share a few summing helpers. Three entry points put the result on
// different scales: clus_measure_value gives similarities or rooted distances, while
// clus_slinkdiss and clus_kdist give values that grow with dissimilarity and skip the roots.
struct measure_word {
    const char* word;
    int min;
};

// A measure option spelled without parentheses, with the code it selects;
// the groups in the order they are tested.
struct measure_group {
    int code;
    measure_word words[4];
};

// Slots after the last word hold nullptr, and take_group stops at the first of them, so real words
// must come first in a row.
constexpr measure_group kPlainGroups[] = {
    {CLUS_L1, {{"L1", 2}, {"absolute", 3}, {"Manhattan", 6}, {"cityblock", 5}}},
    {CLUS_L2, {{"L2", 2}, {"Euclidean", 3}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_L2SQUARED, {{"L2squared", 9}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_LINF, {{"Linfinity", 4}, {"maximum", 3}, {nullptr, 0}, {nullptr, 0}}},
};

// After L() and Lpower().
constexpr measure_group kLaterGroups[] = {
    {CLUS_CANBERRA, {{"Canberra", 4}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_CORRELATION, {{"correlation", 4}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_ANGLE, {{"angle", 3}, {"angular", 3}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_MATCHING, {{"matching", 5}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_JACCARD, {{"Jaccard", 3}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_RUSSELL, {{"Russell", 4}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_HAMANN, {{"Hamann", 6}, {"Hamman", 6}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_DICE, {{"Dice", 4}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_ANTIDICE, {{"antiDice", 8}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_ROGERS, {{"Rogers", 6}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_SNEATH, {{"Sneath", 6}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_OCHIAI, {{"Ochiai", 6}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_YULE, {{"Yule", 4}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_ANDERBERG, {{"Anderberg", 5}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_KULCZYNSKI, {{"Kulczynski", 4}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_GOWER2, {{"Gower2", 6}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}},
    {CLUS_PEARSON, {{"Pearson", 7}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}}},
};

// The message of a measure that needs two or more variables, by code.
const char* twovar_message(int code)
{
    // A null result means the measure also works with one variable, which holds for the L measures
    // and Canberra.
    switch (code) {
    case CLUS_CORRELATION: return "correlation distance requires two or more variables";
    case CLUS_ANGLE: return "angle distance requires two or more variables";
    case CLUS_MATCHING: return "matching coefficient requires two or more variables";
    case CLUS_JACCARD: return "Jaccard matching coefficient requires two or more variables";
    case CLUS_RUSSELL: return "Russell--Rao matching coefficient requires two or more variables";
    case CLUS_HAMANN: return "Hamann matching coefficient requires two or more variables";
    case CLUS_DICE: return "Dice matching coefficient requires two or more variables";
    case CLUS_ANTIDICE: return "anti Dice matching coefficient requires two or more variables";
    case CLUS_ROGERS: return "Rogers--Tanimoto matching coefficient requires two or more variables";
    case CLUS_SNEATH: return "Sneath--Sokal matching coefficient requires two or more variables";
    case CLUS_OCHIAI: return "Ochiai matching coefficient requires two or more variables";
    case CLUS_YULE: return "Yule matching coefficient requires two or more variables";
    case CLUS_ANDERBERG: return "Anderberg matching coefficient requires two or more variables";
    case CLUS_KULCZYNSKI: return "Kulczynski matching coefficient requires two or more variables";
    case CLUS_GOWER2: return "Gower2 matching coefficient requires two or more variables";
    case CLUS_PEARSON: return "Pearson matching coefficient requires two or more variables";
    default: return nullptr;
    }
}

// Looks for the words of one group; sets *code, or fails on a second measure.
int take_group(const measure_group& g, int* code)
{
    // The loop goes on after a match, so two synonyms given together, such as L1 and absolute,
    // count as a second measure and fail.
    for (const measure_word& w : g.words) {
        if (!w.word)
            break;
        if (!prs_opt_find_nc(false, w.min, w.word))
            continue;
        // A non-zero code was set by an earlier word, group or power option.
        if (*code)
            return err_msg(RC_SYNTAX);
        *code = g.code;
    }
    return 0;
}

// L(#) or Lpower(#): the code for the power given (whole 1 and 2 have codes
// of their own).  0 when absent; 198 for a second measure, a power <= 0 or an
// argument that is not one number.
int take_power(const char* name, int min, bool lpower, int* code, double* power)
{
    double v = 0;
    const int n = prs_opt_numbers(name, min, &v, 1, false);
    if (n != 1) {
        // last_found is zero when the option is absent and otherwise one more than the index that
        // prs_opt_check_one takes.
        const int found = prs_cmd.opts.last_found;
        return found ? prs_opt_check_one(found - 1) : 0;
    }
    if (*code)
        return err_msg(RC_SYNTAX);
    // Written as a negation so that NaN is refused too.
    if (!(v > 0))
        return clus_error("invalid L() option");
    // Without the root, a power of 2 is the squared Euclidean distance, so Lpower(2) and L(2) get
    // different codes, while a power of 1 gives the same sum either way. In these cases *power
    // keeps the zero from clus_parsemeasure and only the code counts.
    if (v == 1) {
        *code = CLUS_L1;
    } else if (v == 2) {
        *code = lpower ? CLUS_L2SQUARED : CLUS_L2;
    } else {
        *code = lpower ? CLUS_LPOWER : CLUS_LPOW;
        *power = v;
    }
    return 0;
}

inline double sq(double x) { return x * x; }

// The sums of one-pass correlation: centred cross-product and the two
// centred sums of squares from raw sums.
struct onepass {
    double cxy, cxx, cyy;
};
// Needs a single pass and no means: for x = 1, 2, 3 the raw sums are 6 and 14, and 14 - 36 / 3 = 2
// is the centred sum of squares. Rounding can differ in the last digits from the two passes in
// clus_measure_value.
onepass onepass_sums(const double* x, const double* y, int p)
{
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int k = 0; k < p; ++k) {
        sx += x[k];
        sy += y[k];
        sxx += x[k] * x[k];
        syy += y[k] * y[k];
        sxy += x[k] * y[k];
    }
    const double pv = p;
    return {sxy - sx * sy / pv, sxx - sx * sx / pv, syy - sy * sy / pv};
}

// The raw sums of squares and cross-products of two observations.
struct dot_sums {
    double sxx = 0, syy = 0, sxy = 0;
};
dot_sums dots(const double* x, const double* y, int p)
{
    dot_sums s;
    for (int k = 0; k < p; ++k) {
        s.sxx += x[k] * x[k];
        s.syy += y[k] * y[k];
        s.sxy += x[k] * y[k];
    }
    return s;
}

// S from a cross-product and two sums of squares: 1 when both are zero, 0
// when one is.
double cosine(double sxy, double sxx, double syy)
{
    // Both-zero has to be tested before either-zero, or two zero rows would score 0 instead of 1.
    // For correlation a zero sum means a constant row, so (2, 2) and (5, 5) score 1.
    if (sxx == 0 && syy == 0)
        return 1;
    if (sxx == 0 || syy == 0)
        return 0;
    return sxy / std::sqrt(sxx * syy);
}

// The continuous dissimilarities as sums (no root for L2 and L(p)).
double sum_powers(const double* x, const double* y, int p, double power)
{
    // Differences of 1 and 2 with power 3 give 1 + 8 = 9; only clus_measure_value goes on to take
    // the cube root for L(3).
    double s = 0;
    for (int k = 0; k < p; ++k)
        s += math_pow(std::fabs(x[k] - y[k]), power);
    return s;
}
double sum_squares(const double* x, const double* y, int p)
{
    double s = 0;
    for (int k = 0; k < p; ++k)
        s += sq(x[k] - y[k]);
    return s;
}
double sum_abs(const double* x, const double* y, int p)
{
    double s = 0;
    for (int k = 0; k < p; ++k)
        s += std::fabs(x[k] - y[k]);
    return s;
}
double max_abs(const double* x, const double* y, int p)
{
    double m = 0;
    // fmax returns the other argument when one is NaN, so a NaN difference leaves the maximum as
    // it was.
    for (int k = 0; k < p; ++k)
        m = std::fmax(m, std::fabs(x[k] - y[k]));
    return m;
}
double canberra(const double* x, const double* y, int p)
{
    double s = 0;
    // Skipping equal values avoids 0 / 0 when both are zero. Unequal finite values have a positive
    // denominator and add at most 1: 1 against 3 adds 2 / 4 = 0.5, and 0 against 5 adds 1.
    for (int k = 0; k < p; ++k)
        if (x[k] != y[k])
            s += std::fabs(x[k] - y[k]) / (std::fabs(x[k]) + std::fabs(y[k]));
    return s;
}

}  // namespace

int clus_parsemeasure(int* code, double* power)
{
    *code = 0;
    *power = 0;
    for (const measure_group& g : kPlainGroups)
        if (int rc = take_group(g, code))
            return rc;
    if (int rc = take_power("L", 1, false, code, power))
        return rc;
    if (int rc = take_power("Lpower", 4, true, code, power))
        return rc;
    for (const measure_group& g : kLaterGroups)
        if (int rc = take_group(g, code))
            return rc;
    // There is no default measure at this level; naming none is a syntax error.
    if (!*code)
        return err_msg(RC_SYNTAX);
    if (prs_cmd.vl_count < 2)
        if (const char* msg = twovar_message(*code))
            return clus_error(msg);
    // A Break here returns non-zero although *code is already set, so the return value must be
    // tested first.
    return brk_poll();
}

// Each variable spreads a total weight of 1 over the four cells, so a + b + c + d equals p. A
// present value against a proportion of 0.7 adds 0.7 to a and 0.3 to b. A side flagged as
// proportions must lie in 0 to 1, or cells turn negative; on the other side any non-zero value
// counts as present.
clus_table clus_maketable(const double* x, const double* y, int p, bool xprop, bool yprop)
{
    clus_table t;
    for (int k = 0; k < p; ++k) {
        const double xv = xprop ? x[k] : (x[k] != 0 ? 1.0 : 0.0);
        const double yv = yprop ? y[k] : (y[k] != 0 ? 1.0 : 0.0);
        t.a += xv * yv;
        t.b += xv * (1 - yv);
        t.c += (1 - xv) * yv;
        t.d += (1 - xv) * (1 - yv);
    }
    return t;
}

// pv must be the number of variables behind the table. The special cases come before the divisions
// they protect, and their order decides the result when several apply.
double clus_binsim(int code, const clus_table& t, double pv)
{
    const double a = t.a, b = t.b, c = t.c, d = t.d;
    switch (code) {
    case CLUS_KULCZYNSKI:
        if (a + b + c == 0)
            return 1;
        // With a above zero, both a + b and a + c are positive, so the divisions below are
        // defined.
        if (a == 0)
            return 0;
        return 0.5 * (a / (a + b) + a / (a + c));
    case CLUS_ANDERBERG:
        // Full agreement is tested first: two rows of all ones have c + d = 0 and would otherwise
        // score 0.
        if (b + c == 0)
            return 1;
        if (a + b == 0 || a + c == 0 || c + d == 0 || b + d == 0)
            return 0;
        return 0.25 * (a / (a + b) + a / (a + c) + d / (c + d) + d / (b + d));
    // Stretches simple matching from 0..1 to -1..1; agreement on 3 of 4 variables gives 0.5.
    case CLUS_HAMANN: return 2 * ((a + d) / pv) - 1;
    case CLUS_MATCHING: return (a + d) / pv;
    // Joint absences in d are ignored here and in the Dice pair. With a = 2, b = 1, c = 1, Jaccard
    // gives 0.5, Dice 4 / 6 and antiDice 2 / 6.
    case CLUS_JACCARD: return a + b + c == 0 ? 1 : a / (a + b + c);
    case CLUS_RUSSELL: return a / pv;
    case CLUS_DICE: return a + b + c == 0 ? 1 : 2 * a / (2 * a + b + c);
    case CLUS_ANTIDICE: return a + b + c == 0 ? 1 : a / (a + 2 * (b + c));
    // No zero test is needed here or for Sneath, since the cells add up to p and the denominator
    // is positive for one or more variables.
    case CLUS_ROGERS: return (a + d) / ((a + d) + 2 * (b + c));
    case CLUS_SNEATH: return 2 * (a + d) / (2 * (a + d) + b + c);
    case CLUS_OCHIAI:
        if (a + b + c == 0)
            return 1;
        if (a == 0)
            return 0;
        return a / std::sqrt((a + b) * (a + c));
    case CLUS_YULE:
    case CLUS_PEARSON:
        // The same special cases; the denominators differ.
        if (b + c == 0)
            return 1;
        if (a + d == 0)
            return -1;
        // This also catches every empty margin, since a zero row or column makes both products
        // zero, so neither denominator below can vanish. With a = d = 2 and b = c = 1, Yule gives
        // 3 / 5 and Pearson 3 / 9.
        if (a * d - b * c == 0)
            return 0;
        return (a * d - b * c) / (code == CLUS_YULE ? a * d + b * c : std::sqrt((a + b) * (a + c) * (d + b) * (d + c)));
    case CLUS_GOWER2:
        if (b + c == 0)
            return 1;
        // When a and d are both positive, so are all four margins under the root.
        if (a * d == 0)
            return 0;
        return a * d / std::sqrt((a + b) * (a + c) * (d + b) * (d + c));
    default: return 0;
    }
}

// The direction depends on the code: binary measures, correlation and angle grow with likeness,
// the rest with distance. stored_diss in linkage_matrix.cpp turns the similarities round with 1 -
// S.
double clus_measure_value(int code, const double* x, const double* y, int p, double power)
{
    if (clus_isbinary(code))
        return clus_binsim(code, clus_maketable(x, y, p, false, false), p);
    switch (code) {
    case CLUS_CORRELATION: {
        double mx = 0, my = 0;
        for (int k = 0; k < p; ++k) {
            mx += x[k];
            my += y[k];
        }
        mx /= p;
        my /= p;
        double sxx = 0, syy = 0, sxy = 0;
        for (int k = 0; k < p; ++k) {
            sxx += sq(x[k] - mx);
            syy += sq(y[k] - my);
            sxy += (x[k] - mx) * (y[k] - my);
        }
        return cosine(sxy, sxx, syy);
    }
    case CLUS_ANGLE: {
        const dot_sums s = dots(x, y, p);
        return cosine(s.sxy, s.sxx, s.syy);
    }
    case CLUS_LPOW: return math_pow(sum_powers(x, y, p, power), 1 / power);
    case CLUS_LPOWER: return sum_powers(x, y, p, power);
    case CLUS_L1: return sum_abs(x, y, p);
    case CLUS_L2: return std::sqrt(sum_squares(x, y, p));
    case CLUS_L2SQUARED: return sum_squares(x, y, p);
    case CLUS_LINF: return max_abs(x, y, p);
    case CLUS_CANBERRA: return canberra(x, y, p);
    default: return DS_MISSING;
    }
}

// Leaving out the root for L2 and L(p) keeps the ordering of pairs, because the root is
// increasing, but the values are on the powered scale.
double clus_slinkdiss(int code, const double* x, const double* y, int p, double power)
{
    if (clus_isbinary(code)) {
        const clus_table t = clus_maketable(x, y, p, false, false);
        switch (code) {
        // The factor cancels the 0.5 averaging in clus_binsim, leaving 2 minus the sum of two
        // ratios; the 4 for Anderberg does the same for its four ratios.
        case CLUS_KULCZYNSKI: return 2 * (1 - clus_binsim(code, t, p));
        case CLUS_ANDERBERG: return 4 * (1 - clus_binsim(code, t, p));
        // One minus matching is half of one minus Hamann, so pairs rank alike: 3 agreements out of
        // 4 give 0.25 rather than 0.5.
        case CLUS_HAMANN:
        case CLUS_MATCHING: return 1 - clus_binsim(CLUS_MATCHING, t, p);
        default: return 1 - clus_binsim(code, t, p);
        }
    }
    switch (code) {
    case CLUS_CORRELATION: {
        const onepass s = onepass_sums(x, y, p);
        return 1 - cosine(s.cxy, s.cxx, s.cyy);
    }
    case CLUS_ANGLE: return 1 - clus_measure_value(code, x, y, p, power);
    case CLUS_LPOW:
    case CLUS_LPOWER: return sum_powers(x, y, p, power);
    case CLUS_L1: return sum_abs(x, y, p);
    case CLUS_L2:
    case CLUS_L2SQUARED: return sum_squares(x, y, p);
    case CLUS_LINF: return max_abs(x, y, p);
    case CLUS_CANBERRA: return canberra(x, y, p);
    default: return -1;
    }
}

// The rows are not interchangeable for binary codes: x is read as present or absent, c as
// proportions, which is the form kpropupd gives the centres.
double clus_kdist(int code, const double* x, const double* c, int p, double power)
{
    if (clus_isbinary(code)) {
        const clus_table t = clus_maketable(x, c, p, false, true);
        const double s = clus_binsim(code, t, p);
        if (code == CLUS_KULCZYNSKI)
            return 2 * (1 - s);
        if (code == CLUS_ANDERBERG)
            return 4 * (1 - s);
        return 1 - s;
    }
    switch (code) {
    case CLUS_CORRELATION: {
        const onepass s = onepass_sums(x, c, p);
        // Differs from clus_slinkdiss when both rows are constant: the distance is 1 here and 0
        // there. The angle case treats two zero rows the same way.
        if (s.cxx == 0 || s.cyy == 0)
            return 1;
        return 1 - s.cxy / std::sqrt(s.cxx * s.cyy);
    }
    case CLUS_ANGLE: {
        const dot_sums s = dots(x, c, p);
        if (s.sxx == 0 || s.syy == 0)
            return 1;
        return 1 - s.sxy / std::sqrt(s.sxx * s.syy);
    }
    case CLUS_LPOW:
    case CLUS_LPOWER: return sum_powers(x, c, p, power);
    case CLUS_L1: return sum_abs(x, c, p);
    // distances() in kmeans.cpp sums these two codes itself, so a change here must be made there
    // too.
    case CLUS_L2:
    case CLUS_L2SQUARED: return sum_squares(x, c, p);
    case CLUS_LINF: return max_abs(x, c, p);
    case CLUS_CANBERRA: return canberra(x, c, p);
    // No real distance is negative, so -1 marks an unknown code; clus_kmeans rejects codes out of
    // range before its first pass.
    default: return -1;
    }
}
