// Block evaluation: runs a numeric program over a run of observations at
// once, one dispatch per opcode per block, each opcode a tight loop over the
// block.  It serves the programs whose value for one observation depends on
// that observation alone: no running sums, no generator, no strings,
// matrices or time-series operators, no by-group functions, and no
// subscripted read of the variable a command is writing.  Every operation is
// the one the per-observation interpreter runs (expr_ops.h, expr_runspecop),
// so the values are the same, observation by observation.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "expr_internal.h"
#include "expr_ops.h"
#include "special_ops.h"
#include "zanto/data/dataset.h"
#include "zanto/core/interp_state.h"

namespace {

using exop::MISS;
using exop::miss;

// Arguments of each special-function opcode run element by element (all of
// them numbers), taken from the function table; -1 for an opcode that takes
// a string or whose rows disagree.
struct specop_arity_table {
    int8_t n[256];
    specop_arity_table()
    {
        std::memset(n, -1, sizeof n);
#define EXPR_SPECIAL_ARITY(name) n[EXPR_OP_##name] = arity_of(EXPR_OP_##name);
        EXPR_SPECIAL_OPS(EXPR_SPECIAL_ARITY)
#undef EXPR_SPECIAL_ARITY
    }
    static int8_t arity_of(int op)
    {
        int count = -1;
        for (int i = 0; i < expr_nfunctab; i++) {
            const expr_fn& f = expr_functab[i];
            if (f.op != op)
                continue;
            if ((f.form != expr_fnform::ONE && f.form != expr_fnform::PLAIN) || f.fewest != f.most || f.result != 'n' ||
                f.fewest < 1 || f.fewest > 4)
                return -1;
            for (const char* k = f.kinds; *k; k++)
                if (*k != 'n')
                    return -1;
            if (!*f.kinds || (count >= 0 && count != f.fewest))
                return -1;
            count = f.fewest;
        }
        return static_cast<int8_t>(count);
    }
};

const specop_arity_table& specop_arity()
{
    static const specop_arity_table t;
    return t;
}

// The special-function opcodes that may run on worker threads: routines that
// compute from their arguments alone.  The others (the incomplete gamma
// function and its derivatives, the inverses found by search, the noncentral
// beta and F) pump the front end's messages through a shared counter and
// read the Break word inside their loops, so they stay on the calling thread.
struct specop_pure_table {
    bool ok[256] = {};
    specop_pure_table()
    {
        for (int op : {EXPR_OP_LNGAMMA,  EXPR_OP_DIGAMMA,  EXPR_OP_TRIGAMMA, EXPR_OP_LNFACTORIAL, EXPR_OP_HYP2F1,
                       EXPR_OP_COMB,     EXPR_OP_IBETA,    EXPR_OP_LNBK,     EXPR_OP_DIBK,        EXPR_OP_TRIBK,
                       EXPR_OP_GAMMADEN, EXPR_OP_FDEN,     EXPR_OP_FDIST,    EXPR_OP_FTAIL,       EXPR_OP_TDEN,
                       EXPR_OP_TTAIL,    EXPR_OP_TPROB,    EXPR_OP_BETADEN,  EXPR_OP_BINOMIAL,    EXPR_OP_NCHI2,
                       EXPR_OP_EABSK,    EXPR_OP_MDY,      EXPR_OP_DOW,      EXPR_OP_DAY,         EXPR_OP_MONTH,
                       EXPR_OP_YEAR,     EXPR_OP_DOFY,     EXPR_OP_DOFH,     EXPR_OP_DOFQ,        EXPR_OP_DOFM,
                       EXPR_OP_DOFW,     EXPR_OP_DOFD,     EXPR_OP_HOFD,     EXPR_OP_QOFD,        EXPR_OP_MOFD,
                       EXPR_OP_WOFD,     EXPR_OP_HALFYEAR, EXPR_OP_QUARTER,  EXPR_OP_WEEK,        EXPR_OP_DOY,
                       EXPR_OP_YW,       EXPR_OP_YM,       EXPR_OP_YQ,       EXPR_OP_YH})
            ok[op] = true;
    }
};

const specop_pure_table& specop_pure()
{
    static const specop_pure_table t;
    return t;
}

// Walks the program: -1 when it cannot run by blocks (or, with `threads`,
// not on worker threads), else the deepest stack it reaches.
int block_depth(const expr_code* rec, int target, bool threads = false)
{
    if (rec->kind != 0 || rec->lastcode < 0 || rec->lastcode >= EXPR_MAXCODE)
        return -1;
    int sp = -1, deepest = -1;
    bool inmissing = false;
    for (int pc = 0; pc <= rec->lastcode;) {
        const int op = rec->code[pc];
        const int words = expr_opwords(op);
        if (pc + words > rec->lastcode)
            return -1;
        const int operand = words > 0 ? rec->code[pc + 1] : 0;
        int pops = 0, pushes = 1;
        switch (op) {
#define EXPR_UNARY_DEPTH(name, value) \
    case EXPR_OP_##name: pops = 1; break;
            EXPR_UNARY_OPS(EXPR_UNARY_DEPTH)
#undef EXPR_UNARY_DEPTH
#define EXPR_BINARY_DEPTH(name, value) \
    case EXPR_OP_##name: pops = 2; break;
            EXPR_BINARY_OPS(EXPR_BINARY_DEPTH)
#undef EXPR_BINARY_DEPTH
#define EXPR_TERNARY_DEPTH(name, value) \
    case EXPR_OP_##name: pops = 3; break;
            EXPR_TERNARY_OPS(EXPR_TERNARY_DEPTH)
#undef EXPR_TERNARY_DEPTH
#define EXPR_LIST_DEPTH(name, value) case EXPR_OP_##name:
            EXPR_LIST_OPS(EXPR_LIST_DEPTH)
#undef EXPR_LIST_DEPTH
            if (operand < 1 || operand > 255)
                return -1;
            pops = operand;
            break;
        case EXPR_OP_COND:
            if (operand != 3 && operand != 4)
                return -1;
            pops = operand;
            break;
        case EXPR_OP_ROUND:
            if (operand != 1 && operand != 2)
                return -1;
            pops = operand;
            break;
        case EXPR_OP_AUTOCODE: pops = 4; break;
        case EXPR_OP_RC:
            if (threads)
                return -1;  // asks the interpreter through its hook
            break;
        case EXPR_OP_CONST:
        case EXPR_OP_CONS:
        case EXPR_OP_OBSNO:
        case EXPR_OP_NOBS:
        case EXPR_OP_NUMVAR: break;
        case EXPR_OP_NUMVAR_SUB:
            if (operand == target)
                return -1;  // reads values this command may already have replaced
            pops = 1;
            break;
        case EXPR_OP_MISSBEGIN:
            if (inmissing)
                return -1;
            inmissing = true;
            pushes = 0;
            break;
        case EXPR_OP_MISSNUM:
            pops = 1;
            pushes = 0;
            break;
        case EXPR_OP_MISSEND:
            if (!inmissing)
                return -1;
            inmissing = false;
            break;
        default: {
            if (op < 0 || op > 255 || specop_arity().n[op] < 0 || (threads && !specop_pure().ok[op]))
                return -1;
            const int k = specop_arity().n[op];
            pops = k;
            break;
        }
        }
        if (pops < 0 || pops > sp + 1)
            return -1;
        sp += pushes - pops;
        if (sp > deepest)
            deepest = sp;
        pc += 1 + words;
    }
    return sp == 0 && !inmissing ? deepest + 1 : -1;
}

// The block's value stacks: one row of EXPR_BLOCK values per stack slot,
// one set per thread.
std::vector<double>& stack_area()
{
    static thread_local std::vector<double> area;
    return area;
}

// Whether the n subscripts s are whole numbers counting up by one from
// *start (within the range of an observation number), as [_n+k] gives.
bool consecutive_subscripts(const double* s, int n, int64_t* start)
{
    const double s0 = s[0];
    if (!(s0 >= -2147483648.0 && s0 + (n - 1) <= 2147483647.0) || std::trunc(s0) != s0)
        return false;
    bool same = true;
    for (int j = 1; j < n; j++)
        same &= s[j] == s0 + j;
    *start = static_cast<int64_t>(s0);
    return same;
}

// Loads variable v for observations first..first+n-1.
void load_var(int v, int64_t first, int n, double* dst, bool in_order)
{
    const int t = ds_vartab.typ[v - 1];
    if (!ds_isnumtype(t)) {
        for (int j = 0; j < n; j++)
            dst[j] = MISS;
        return;
    }
    const unsigned char* col = ds_obsarea.xtraptr + std::size_t(std::uint32_t(ds_vartab.mapi[v - 1]));
    const std::uint32_t* idx = ds_obsarea.index + (first - 1);
    const std::size_t stride = std::size_t(std::uint32_t(ds_obsarea.stride));
    if (t == DS_DOUBLE) {
        if (in_order) {
            // Records known to lie in their made order: the first one without
            // reading the index.
            const std::size_t rec0 = ds_obsarea.index_identity ? std::size_t(first - 1) : std::size_t(idx[0]);
            const unsigned char* p = col + rec0 * stride;
            if (stride == 8) {
                std::memcpy(dst, p, std::size_t(n) * 8);
                return;
            }
            // Rows one block further on are asked for while these are read:
            // the processor does not always see the stride by itself.
            const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(p) + std::uintptr_t(EXPR_BLOCK) * stride;
            for (int j = 0; j < n; j++) {
                __builtin_prefetch(reinterpret_cast<const void*>(ahead + std::size_t(j) * stride));
                std::memcpy(dst + j, p + std::size_t(j) * stride, 8);
            }
            return;
        }
        for (int j = 0; j < n; j++)
            std::memcpy(dst + j, col + std::size_t(idx[j]) * stride, 8);
        return;
    }
    for (int j = 0; j < n; j++)
        dst[j] = ds_loadnum(t, col + std::size_t(idx[j]) * stride);
}

}  // namespace

bool expr_blockable(const expr_code* rec, int target) { return block_depth(rec, target) > 0; }

bool expr_blockable_mt(const expr_code* rec, int target) { return block_depth(rec, target, true) > 0; }

int expr_threadgrain = 16384;

std::atomic<long> expr_subscript_runs{0};

namespace {

// The block run proper: reads the program, the constant pool, the bounds and
// the data, and writes only `out` and this thread's stacks.
// With out null, the values stay in the stack's first row (returned) as
// the program leaves them; else they go to out, a non-finite one as ".".
// in_order: ds_records_in_order(first, n) when the caller knows it, else -1.
const double* evalblock(const expr_code* rec, int depth, int64_t first, int n, double* out, int in_order = -1)
{
    std::vector<double>& area = stack_area();
    if (area.size() < std::size_t(depth) * EXPR_BLOCK)
        area.resize(std::size_t(depth) * EXPR_BLOCK);
    auto S = [&](int k) { return area.data() + std::size_t(k) * EXPR_BLOCK; };
    int sp = -1;
    // Per slot: holds one number for the whole block (sval) instead of a
    // row, or (counts) the whole numbers sval, sval + 1, ... that _n and
    // _n plus or minus a whole number give, so that a subscript [_n+k]
    // reads a run of observations without a row of observation numbers.
    bool scal[256];
    bool counts[256];
    double sval[256];
    auto expand = [&](int k) {
        if (scal[k]) {
            double* s = S(k);
            for (int j = 0; j < n; j++)
                s[j] = sval[k];
            scal[k] = false;
        } else if (counts[k]) {
            double* s = S(k);
            for (int j = 0; j < n; j++)
                s[j] = sval[k] + j;
            counts[k] = false;
        }
    };
    auto push_row = [&]() {
        ++sp;
        scal[sp] = counts[sp] = false;
        return S(sp);
    };
    auto push_value = [&](double c) {
        ++sp;
        scal[sp] = true;
        counts[sp] = false;
        sval[sp] = c;
    };
    // A whole number small enough that sums of it and observation numbers
    // are exact.
    auto small_whole = [](double x) { return x >= -1e9 && x <= 1e9 && std::trunc(x) == x; };
    unsigned char missflag[EXPR_BLOCK];
    const expr_bounds_t& bd = expr_bounds;
    const bool ext = interp_state.version >= 800;

    const int16_t* pc = rec->code;
    const int16_t* const end = rec->code + rec->lastcode + 1;
    while (pc < end) {
        const int op = *pc++;
        if (op == EXPR_OP_ADD || op == EXPR_OP_SUB) {
            // Counting numbers plus or minus a whole number stay counting
            // numbers: the same sums, each exact.
            const int a = sp - 1, b = sp;
            if (counts[a] && scal[b] && small_whole(sval[b])) {
                sval[a] = op == EXPR_OP_ADD ? sval[a] + sval[b] : sval[a] - sval[b];
                --sp;
                continue;
            }
            if (op == EXPR_OP_ADD && scal[a] && counts[b] && small_whole(sval[a])) {
                sval[a] = sval[a] + sval[b];
                scal[a] = false;
                counts[a] = true;
                --sp;
                continue;
            }
        }
        const bool pushes_only = op == EXPR_OP_CONST || op == EXPR_OP_CONS || op == EXPR_OP_RC || op == EXPR_OP_NOBS ||
                                 op == EXPR_OP_OBSNO || op == EXPR_OP_NUMVAR || op == EXPR_OP_MISSBEGIN ||
                                 op == EXPR_OP_MISSEND;
        if (op != EXPR_OP_NUMVAR_SUB && !pushes_only) {
            // Every other operation reads rows (or one number).
            for (int k = std::max(sp - 1, 0); k <= sp; k++)
                if (counts[k])
                    expand(k);
        }
        switch (op) {
#define EXPR_UNARY_BLOCK(name, value)  \
    case EXPR_OP_##name: {             \
        if (scal[sp]) {                \
            const double x = sval[sp]; \
            sval[sp] = (value);        \
            break;                     \
        }                              \
        double* s = S(sp);             \
        for (int j = 0; j < n; j++) {  \
            const double x = s[j];     \
            s[j] = (value);            \
        }                              \
        break;                         \
    }
            EXPR_UNARY_OPS(EXPR_UNARY_BLOCK)
#undef EXPR_UNARY_BLOCK
// A constant operand (a constant, _N, ...) stays one number until an
// operation needs it as a row.
#define EXPR_BINARY_BLOCK(name, value)                   \
    case EXPR_OP_##name: {                               \
        sp--;                                            \
        double* s = S(sp);                               \
        const double* t = S(sp + 1);                     \
        if (scal[sp] && scal[sp + 1]) {                  \
            const double a = sval[sp], b = sval[sp + 1]; \
            sval[sp] = (value);                          \
        } else if (scal[sp + 1]) {                       \
            const double b = sval[sp + 1];               \
            for (int j = 0; j < n; j++) {                \
                const double a = s[j];                   \
                s[j] = (value);                          \
            }                                            \
        } else if (scal[sp]) {                           \
            const double a = sval[sp];                   \
            for (int j = 0; j < n; j++) {                \
                const double b = t[j];                   \
                s[j] = (value);                          \
            }                                            \
            scal[sp] = false;                            \
        } else {                                         \
            for (int j = 0; j < n; j++) {                \
                const double a = s[j], b = t[j];         \
                s[j] = (value);                          \
            }                                            \
        }                                                \
        break;                                           \
    }
            EXPR_BINARY_OPS(EXPR_BINARY_BLOCK)
#undef EXPR_BINARY_BLOCK
#define EXPR_TERNARY_BLOCK(name, value)                \
    case EXPR_OP_##name: {                             \
        sp -= 2;                                       \
        expand(sp);                                    \
        expand(sp + 1);                                \
        expand(sp + 2);                                \
        double* s = S(sp);                             \
        const double* t = S(sp + 1);                   \
        const double* u = S(sp + 2);                   \
        for (int j = 0; j < n; j++) {                  \
            const double a = s[j], b = t[j], c = u[j]; \
            s[j] = (value);                            \
        }                                              \
        break;                                         \
    }
            EXPR_TERNARY_OPS(EXPR_TERNARY_BLOCK)
#undef EXPR_TERNARY_BLOCK
#define EXPR_LIST_BLOCK(name, value) case EXPR_OP_##name:
            EXPR_LIST_OPS(EXPR_LIST_BLOCK)
            {
#undef EXPR_LIST_BLOCK
                const int count = *pc++;
                const int base = sp - count + 1;
                for (int k = base; k <= sp; k++)
                    expand(k);
                double args[256];
                for (int j = 0; j < n; j++) {
                    for (int k = 0; k < count; k++)
                        args[k] = S(sp - k)[j];  // the first argument lies on top
                    double r = 0;
                    switch (op) {
#define EXPR_LIST_BLOCK(name, value) \
    case EXPR_OP_##name: {           \
        const int n = count;         \
        r = (value);                 \
        break;                       \
    }
                        EXPR_LIST_OPS(EXPR_LIST_BLOCK)
#undef EXPR_LIST_BLOCK
                    }
                    S(base)[j] = r;
                }
                sp = base;
                break;
            }
        case EXPR_OP_COND: {
            const int count = *pc++;
            for (int k = sp - count + 1; k <= sp; k++)
                expand(k);
            const double* x = S(sp);
            const double* a = S(sp - 1);
            const double* b = S(sp - 2);
            const double* c = count == 4 ? S(sp - 3) : nullptr;
            double* r = S(sp - count + 1);
            for (int j = 0; j < n; j++)
                r[j] = x[j] == 0 ? b[j] : (c && miss(x[j])) ? c[j] : a[j];
            sp -= count - 1;
            break;
        }
        case EXPR_OP_ROUND: {
            expand(sp);
            if (sp > 0)
                expand(sp - 1);
            if (*pc++ == 1) {
                double* s = S(sp);
                for (int j = 0; j < n; j++)
                    s[j] = math_round(s[j], 1);
            } else {
                sp--;
                double* s = S(sp);
                const double* x = S(sp + 1);
                for (int j = 0; j < n; j++)
                    s[j] = math_round(x[j], s[j]);
            }
            break;
        }
        case EXPR_OP_AUTOCODE: {
            sp -= 3;
            for (int k = sp; k <= sp + 3; k++)
                expand(k);
            double* s = S(sp);
            const double *t = S(sp + 1), *u = S(sp + 2), *w = S(sp + 3);
            for (int j = 0; j < n; j++)
                s[j] = expr_autocode(w[j], u[j], t[j], s[j]);
            break;
        }
        case EXPR_OP_CONST: push_value(expr_state.consts[*pc++ - 1]); break;
        case EXPR_OP_CONS:
        case EXPR_OP_RC:
        case EXPR_OP_NOBS: {
            const double c = op == EXPR_OP_CONS ? 1
                             : op == EXPR_OP_RC ? expr_svc_rc()
                                                : static_cast<double>(bd.sublast - bd.subfirst + 1);
            push_value(c);
            break;
        }
        case EXPR_OP_OBSNO: {
            ++sp;
            scal[sp] = false;
            counts[sp] = true;
            sval[sp] = static_cast<double>(first - bd.subfirst + 1);
            break;
        }
        case EXPR_OP_NUMVAR:
            if (in_order < 0)
                in_order = ds_records_in_order(first, n) ? 1 : 0;
            load_var(*pc++, first, n, push_row(), in_order == 1);
            break;
        case EXPR_OP_NUMVAR_SUB: {
            const int v = *pc++;
            const bool counting = counts[sp];
            int64_t i0 = counting ? static_cast<int64_t>(sval[sp]) : 0;
            if (counting && !ds_isnumtype(ds_vartab.typ[v - 1]))
                expand(sp);
            counts[sp] = false;
            expand(sp);
            double* s = S(sp);
            const int64_t lo = std::max<int64_t>(bd.subfirst, 1), hi = std::min<int64_t>(bd.sublast, expr_ds_nobs());
            if (ds_isnumtype(ds_vartab.typ[v - 1]) && (counting || (n >= 16 && consecutive_subscripts(s, n, &i0)))) {
                // x[_n+k]: observations i0 + subfirst - 1 onwards, one row
                // of the column read as a variable is, "." outside the group
                // and the data.
                expr_subscript_runs.fetch_add(1, std::memory_order_relaxed);
                i0 += bd.subfirst - 1;
                const int jlo = int(std::clamp<int64_t>(lo - i0, 0, n));
                const int jhi = int(std::clamp<int64_t>(hi - i0 + 1, jlo, n));
                for (int j = 0; j < jlo; j++)
                    s[j] = MISS;
                if (jhi > jlo)
                    load_var(v, i0 + jlo, jhi - jlo, s + jlo, ds_records_in_order(i0 + jlo, jhi - jlo));
                for (int j = jhi; j < n; j++)
                    s[j] = MISS;
                break;
            }
            const int t = ds_vartab.typ[v - 1];
            for (int j = 0; j < n; j++) {
                const double sub = s[j];
                bool ok = !miss(sub) && sub >= -2147483648.0 && sub <= 2147483647.0;
                int64_t i = 0;
                if (ok) {
                    i = static_cast<int64_t>(std::trunc(sub)) + bd.subfirst - 1;
                    ok = i >= lo && i <= hi;
                }
                s[j] = ok ? ds_loadnum(t, ds_celladdr(v, int(i))) : MISS;
            }
            break;
        }
        case EXPR_OP_MISSBEGIN: std::memset(missflag, 1, std::size_t(n)); break;
        case EXPR_OP_MISSNUM: {
            expand(sp);
            const double* s = S(sp--);
            for (int j = 0; j < n; j++)
                if (miss(s[j]))
                    missflag[j] = 0;
            break;
        }
        case EXPR_OP_MISSEND: {
            double* s = push_row();
            for (int j = 0; j < n; j++)
                s[j] = missflag[j] ? 0 : 1;
            break;
        }
        default: {
            // A special function, element by element through the routine
            // the interpreter runs (block_depth admitted only these).
            const int k = specop_arity().n[op];
            const int base = sp - k + 1;
            for (int m = base; m <= sp; m++)
                expand(m);
            for (int j = 0; j < n; j++) {
                double num[4];
                for (int m = 0; m < k; m++)
                    num[m] = S(base + m)[j];
                int nsp = k - 1, ssp = -1;
                expr_runspecop(op, num, nsp, nullptr, ssp);
                S(base)[j] = num[0];
            }
            sp = base;
            break;
        }
        }
    }
    expand(0);
    const double* r = S(0);
    if (!out)
        return r;
    // As expr_evalnum: a non-finite value is ".".
    for (int j = 0; j < n; j++)
        out[j] = std::isfinite(r[j]) ? r[j] : MISS;
    return out;
}

}  // namespace

void expr_evalblock(expr_code* rec, int64_t first, int n, double* out)
{
    const int depth = block_depth(rec, -1);
    if (depth <= 0 || n <= 0 || n > EXPR_BLOCK) {
        // Not a block program: the per-observation run.
        for (int j = 0; j < n; j++)
            out[j] = expr_evalnum(rec, first + j);
        return;
    }
    evalblock(rec, depth, first, n, out);
    expr_state.lastresult = out[n - 1];
}

void expr_evalblock_mt(const expr_code* rec, int64_t first, int n, double* out)
{
    if (n <= 0)
        return;
    const int depth = block_depth(rec, -1, true);
    if (depth <= 0 || n > EXPR_BLOCK)
        throw std::logic_error("expr_evalblock_mt: not a program for worker threads");
    evalblock(rec, depth, first, n, out);
}

int expr_blockdepth_mt(const expr_code* rec)
{
    const int depth = block_depth(rec, -1, true);
    return depth > 0 ? depth : 0;
}

const double* expr_evalblock_row_mt(const expr_code* rec, int depth, int64_t first, int n, bool in_order)
{
    if (depth <= 0 || n <= 0 || n > EXPR_BLOCK)
        throw std::logic_error("expr_evalblock_row_mt: not a program for worker threads");
    return evalblock(rec, depth, first, n, nullptr, in_order ? 1 : 0);
}
