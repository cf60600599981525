// Conditions read straight from the records (zanto/expr/column_condition.h): the
// program of a comparison of two operands, each a numeric variable, one
// read through a subscript _n, _n+k or _n-k, or a constant, recognised once
// and then answered by a loop that loads the operands from the records and
// compares them, with no program run and no row of values in between.
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <functional>
#include <limits>

#include "expr_internal.h"
#include "expr_ops.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/dataset.h"
#include "zanto/expr/column_condition.h"

namespace {

bool is_comparison(int op)
{
    return op == EXPR_OP_EQ || op == EXPR_OP_NE || op == EXPR_OP_GE || op == EXPR_OP_LE || op == EXPR_OP_LT ||
           op == EXPR_OP_GT;
}

bool numeric_var(int v) { return v >= 1 && v <= ds_obsarea.nvar && ds_isnumtype(ds_vartab.typ[v - 1]); }

// The value of unary operator op on x, by the row both run times use;
// false for another opcode.
bool unary_value(int op, double x, double* out)
{
    switch (op) {
#define EXPR_UNARY_FOLD(name, value) \
    case EXPR_OP_##name: *out = (value); return true;
        EXPR_UNARY_OPS(EXPR_UNARY_FOLD)
#undef EXPR_UNARY_FOLD
    default: return false;
    }
}

// A constant operand at code[at] (a pooled constant or _cons, which is 1,
// with the unary operators applied to it, as in -0.5): its value and the
// words it takes, or 0 words.
int constant_at(const int16_t* code, int at, int end, double* value)
{
    int w = 0;
    if (at < end && code[at] == EXPR_OP_CONS) {
        *value = 1;
        w = 1;
    } else if (at + 1 < end && code[at] == EXPR_OP_CONST && code[at + 1] >= 1 && code[at + 1] <= EXPR_MAXCONST) {
        *value = expr_state.consts[code[at + 1] - 1];
        w = 2;
    }
    if (w == 0)
        return 0;
    while (at + w < end && unary_value(code[at + w], *value, value))
        ++w;
    return w;
}

// A shift the subscript arithmetic gives exactly for every observation
// number (as the block evaluator's counting subscripts take it).
bool whole_shift(double k) { return k >= -1e9 && k <= 1e9 && std::trunc(k) == k; }

// One operand at code[at..]: the words it takes, or 0 when it is none of
// the forms.  Forms: NUMVAR v; CONST/CONS; OBSNO NUMVAR_SUB v;
// OBSNO k ADD|SUB NUMVAR_SUB v; k OBSNO ADD NUMVAR_SUB v.
int operand_at(const int16_t* code, int at, int end, bool ext, expr_column_test::operand* o)
{
    *o = expr_column_test::operand{};
    double c = 0;
    if (int w = constant_at(code, at, end, &c)) {
        // k + _n as a subscript, else the constant itself.
        if (at + w + 3 < end && code[at + w] == EXPR_OP_OBSNO && code[at + w + 1] == EXPR_OP_ADD &&
            code[at + w + 2] == EXPR_OP_NUMVAR_SUB && whole_shift(c) && numeric_var(code[at + w + 3])) {
            o->var = code[at + w + 3];
            o->subscript = true;
            o->shift = int(c);
            return w + 4;
        }
        o->value = expr_cmpval(c, ext);
        return w;
    }
    if (at + 1 < end && code[at] == EXPR_OP_NUMVAR && numeric_var(code[at + 1])) {
        o->var = code[at + 1];
        return 2;
    }
    if (at < end && code[at] == EXPR_OP_OBSNO) {
        if (at + 2 < end && code[at + 1] == EXPR_OP_NUMVAR_SUB && numeric_var(code[at + 2])) {
            o->var = code[at + 2];
            o->subscript = true;
            return 3;
        }
        const int w = constant_at(code, at + 1, end, &c);
        if (w && at + w + 3 < end && (code[at + 1 + w] == EXPR_OP_ADD || code[at + 1 + w] == EXPR_OP_SUB) &&
            code[at + w + 2] == EXPR_OP_NUMVAR_SUB && whole_shift(c) && numeric_var(code[at + w + 3])) {
            o->var = code[at + w + 3];
            o->subscript = true;
            o->shift = code[at + 1 + w] == EXPR_OP_ADD ? int(c) : -int(c);
            return w + 4;
        }
    }
    return 0;
}

// Where an operand is read for a run of observations.
struct column {
    const unsigned char* col = nullptr;  // the variable's cells in the data area
    int type = 0;
};

// The operand's stored value at observation obs, "." where a subscripted
// read falls outside the bounds.
double operand_value(const expr_column_test& t, int s, const column& c, std::int64_t obs)
{
    const expr_column_test::operand& o = t.side[s];
    if (o.var == 0)
        return o.value;
    const std::int64_t i = obs + o.shift;
    if (o.subscript && (i < t.lo || i > t.hi))
        return MATH_MISSING;
    const std::size_t stride = std::size_t(std::uint32_t(ds_obsarea.stride));
    return ds_loadnum(c.type, c.col + std::size_t(ds_obsarea.index[i - 1]) * stride);
}

// take(j, passes) for observations first + j, j = 0..n-1, in order.
template <class Cmp, class Take>
void each_answer(const expr_column_test& t, Cmp cmp, std::int64_t first, int n, Take&& take)
{
    const std::size_t stride = std::size_t(std::uint32_t(ds_obsarea.stride));
    column c[2];
    const unsigned char* p[2] = {nullptr, nullptr};
    bool straight = true;
    for (int s = 0; s < 2; ++s) {
        const expr_column_test::operand& o = t.side[s];
        if (o.var == 0)
            continue;
        c[s].col = ds_obsarea.xtraptr + std::size_t(std::uint32_t(ds_vartab.mapi[o.var - 1]));
        c[s].type = ds_vartab.typ[o.var - 1];
        const std::int64_t f = first + o.shift;
        // A run wholly within the bounds whose records lie in order is read
        // with one stride.
        if ((o.subscript && (f < t.lo || f + n - 1 > t.hi)) || !ds_records_in_order(f, n))
            straight = false;
        else
            p[s] = c[s].col + std::size_t(ds_obsarea.index[f - 1]) * stride;
    }
    const bool ext = t.ext;
    const double k0 = t.side[0].value, k1 = t.side[1].value;
    if (straight && (p[0] || p[1])) {
        // The loop kit over the records of the first variable operand; a
        // second one is read at its own stride (its records lie in order
        // too, as far from these as its shift is from the first's).
        const int s0 = p[0] ? 0 : 1;
        const std::size_t off = std::size_t(std::uint32_t(ds_vartab.mapi[t.side[s0].var - 1]));
        const int t0 = c[s0].type, t1 = c[1].type;
        const unsigned char* q = p[0] ? p[1] : nullptr;
        const std::int64_t f = first + t.side[s0].shift;
        if (s0 == 1) {
            expr_each_record(f, n, [&](int j, const unsigned char* rec) {
                take(j, cmp(k0, expr_cmpval(ds_loadnum(t1, rec + off), ext)));
            });
        } else if (q) {
            expr_each_record(f, n, [&](int j, const unsigned char* rec) {
                take(j, cmp(expr_cmpval(ds_loadnum(t0, rec + off), ext),
                            expr_cmpval(ds_loadnum(t1, q + std::size_t(j) * stride), ext)));
            });
        } else {
            expr_each_record(f, n, [&](int j, const unsigned char* rec) {
                take(j, cmp(expr_cmpval(ds_loadnum(t0, rec + off), ext), k1));
            });
        }
        return;
    }
    for (int j = 0; j < n; ++j) {
        const double a = expr_cmpval(operand_value(t, 0, c[0], first + j), ext);
        const double b = expr_cmpval(operand_value(t, 1, c[1], first + j), ext);
        take(j, cmp(a, b));
    }
}

// each_answer with the comparison of t.op made once for the whole run.
template <class Take>
void each_answer(const expr_column_test& t, std::int64_t first, int n, Take&& take)
{
    switch (t.op) {
    case EXPR_OP_EQ: return each_answer(t, std::equal_to<double>{}, first, n, take);
    case EXPR_OP_NE: return each_answer(t, std::not_equal_to<double>{}, first, n, take);
    case EXPR_OP_GE: return each_answer(t, std::greater_equal<double>{}, first, n, take);
    case EXPR_OP_LE: return each_answer(t, std::less_equal<double>{}, first, n, take);
    case EXPR_OP_LT: return each_answer(t, std::less<double>{}, first, n, take);
    default: return each_answer(t, std::greater<double>{}, first, n, take);
    }
}

}  // namespace

bool expr_column_inline(const expr_column_reading& r)
{
    if (expr_column_way != 0)
        return expr_column_way == 1;
    return r.variables == 1 && r.stride <= expr_cache_line && (r.passes == 1 || r.first_variable == r.tested);
}

bool expr_column_test_of(const expr_code* rec, expr_column_test* t)
{
    const int end = rec->lastcode + 1;
    if (end < 3 || !is_comparison(rec->code[end - 1]))
        return false;
    expr_column_test r;
    r.op = rec->code[end - 1];
    r.ext = interp_state.version >= 800;
    const int w0 = operand_at(rec->code, 0, end - 1, r.ext, &r.side[0]);
    if (w0 == 0)
        return false;
    const int w1 = operand_at(rec->code, w0, end - 1, r.ext, &r.side[1]);
    if (w1 == 0 || w0 + w1 != end - 1)
        return false;
    r.lo = std::max<std::int64_t>(expr_bounds.subfirst, 1);
    r.hi = std::min<std::int64_t>(expr_bounds.sublast, expr_ds_nobs());
    *t = r;
    return true;
}

bool expr_column_range_of(const expr_column_test& t, expr_column_range* r)
{
    const int s = t.side[0].var != 0 && t.side[1].var == 0 ? 0 : t.side[0].var == 0 && t.side[1].var != 0 ? 1 : -1;
    if (s < 0 || t.side[s].subscript)
        return false;
    // The variable on the left: c op v turned into v op' c.
    int op = t.op;
    if (s == 1)
        op = op == EXPR_OP_LT   ? EXPR_OP_GT
             : op == EXPR_OP_GT ? EXPR_OP_LT
             : op == EXPR_OP_LE ? EXPR_OP_GE
             : op == EXPR_OP_GE ? EXPR_OP_LE
                                : op;
    const double c = t.side[1 - s].value;  // finite: through expr_cmpval
    constexpr double inf = std::numeric_limits<double>::infinity();
    expr_column_range q;
    q.var = t.side[s].var;
    q.ext = t.ext;
    q.lo = -inf;
    q.hi = inf;
    switch (op) {
    case EXPR_OP_EQ: q.lo = q.hi = c; break;
    case EXPR_OP_NE:
        q.lo = q.hi = c;
        q.outside = true;
        break;
    case EXPR_OP_LT: q.hi = std::nextafter(c, -inf); break;
    case EXPR_OP_LE: q.hi = c; break;
    case EXPR_OP_GT: q.lo = std::nextafter(c, inf); break;
    default: q.lo = c; break;
    }
    *r = q;
    return true;
}

void expr_column_marks(const expr_column_test& t, std::int64_t first, int n, unsigned char* out)
{
    each_answer(t, first, n, [out](int j, bool pass) { out[j] = pass; });
}

long expr_column_count(const expr_column_test& t, std::int64_t first, std::int64_t last)
{
    long total = 0;
    for (std::int64_t i = first; i <= last;) {
        // Runs of at most a block, so that the test of the records' order
        // reads little of the index.
        const int n = int(std::min<std::int64_t>(EXPR_BLOCK, last - i + 1));
        long k = 0;
        each_answer(t, i, n, [&k](int, bool pass) { k += pass; });
        total += k;
        i += n;
    }
    return total;
}
