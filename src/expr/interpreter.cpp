// The expression interpreter: runs a compiled record for one observation.
//
// One dispatch loop over the flat code array, with the three value stacks in
// the run's own frame, so evaluating an observation allocates nothing.  The
// compiler has checked every operand word and bounded the stacks (250
// numbers, 10 strings, 20 matrix names), so the loop checks neither.
#include <cmath>
#include <cstring>

#include "expr_internal.h"
#include "expr_ops.h"
#include "zanto/data/dataset.h"
#include "zanto/core/interp_state.h"
#include "zanto/expr/mathfn.h"
#include "zanto/data/command_record.h"
#include "string_functions.h"
#include "special_ops.h"

namespace {

// Runs a compiled record by walking its 16-bit code words: operands are pushed on a number, string
// or matrix-name stack, and each opcode replaces its operands by its result. What is left at the
// bottom of the stack chosen by the record's kind is the value. Numbers go out through
// expr_state.lastresult, text through the caller's buffer. The pools in expr_state, the limits in
// expr_bounds and the sums inside the record must be set up before a run. The two wrappers at the
// end are the entries for a number and for a string.
constexpr double MISS = MATH_MISSING;
// The negated test makes NaN and plus infinity count as missing along with every code from MISS
// upward; x >= MISS would let NaN through.
inline bool miss(double x) { return !(x < MISS); }

// Copies at most EXPR_STRMAX bytes and terminates the result, so dst needs one byte more than
// that. The two buffers must not overlap.
inline void strcopy(char* dst, const char* src)
{
    size_t n = strnlen(src, EXPR_STRMAX);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// A literal from the pool, bounded by the pool's end.
inline void litcopy(char* dst, int off, size_t maxlen)
{
    // An offset outside the pool gives an empty string instead of a read beyond it.
    if (off < 0 || off >= EXPR_LITSIZE) {
        dst[0] = '\0';
        return;
    }
    const char* s = expr_state.lits + off;
    // The search for the NUL stops at the pool's end, so a last literal without a terminator
    // cannot run over. Only then is the length cut to maxlen, and dst must hold maxlen + 1 bytes.
    size_t n = strnlen(s, static_cast<size_t>(EXPR_LITSIZE - off));
    if (n > maxlen)
        n = maxlen;
    std::memcpy(dst, s, n);
    dst[n] = '\0';
}

}  // namespace

// Evaluates rec at observation obs, counted from 1 over the whole dataset. buf may be null when no
// text is wanted; otherwise it needs EXPR_STRMAX + 1 bytes for a string record and 34 for a matrix
// name. Running sums are kept in rec between calls, so one record cannot serve two interleaved
// passes.
void expr_run(expr_code* rec, int64_t obs, char* buf)
{
    const expr_bounds_t& bd = expr_bounds;
    // Sums restart only at the first observation of the range. A pass must therefore begin there
    // and go upward, or it would continue from the totals of an earlier pass.
    if (obs == bd.sumfirst) {
        for (int k = 0; k <= rec->lastsum && k < EXPR_MAXSUMS; k++)
            rec->sums[k] = 0;
    }
    double num[256];
    char str[10][EXPR_STRBUF];
    char mat[20][34];
    // Each index points at the top element, so -1 is an empty stack: a push increments first and a
    // pop decrements after reading.
    int sp = -1, ssp = -1, msp = -1;
    bool missflag = false;
    // Versions are held times 100, so 800 is version 8. The comparison rows of the operator lists
    // read this name directly.
    const bool ext = interp_state.version >= 800;

    const int16_t* pc = rec->code;
    const int last = rec->lastcode < EXPR_MAXCODE ? rec->lastcode : -1;  // a record never compiled runs empty
    // With last at -1 the end equals the start, the loop is skipped and the result is the empty
    // one of the record's kind.
    const int16_t* const end = rec->code + last + 1;
    while (pc < end) {
        const int op = *pc++;
        switch (op) {
            // ---- operators and functions of one, two and three numbers (expr_ops.h)
#define EXPR_UNARY_CASE(name, value) \
    case EXPR_OP_##name: {           \
        const double x = num[sp];    \
        num[sp] = (value);           \
        break;                       \
    }
            // Each list row becomes a case. Operands are copied to constants before the result
            // overwrites num[sp], since a value may read them more than once. With two operands sp
            // drops first: for 6 / 2, a is 6 at the new top and b is 2 just above it.
            EXPR_UNARY_OPS(EXPR_UNARY_CASE)
#undef EXPR_UNARY_CASE
#define EXPR_BINARY_CASE(name, value)              \
    case EXPR_OP_##name: {                         \
        sp--;                                      \
        const double a = num[sp], b = num[sp + 1]; \
        num[sp] = (value);                         \
        break;                                     \
    }
            EXPR_BINARY_OPS(EXPR_BINARY_CASE)
#undef EXPR_BINARY_CASE
#define EXPR_TERNARY_CASE(name, value)                              \
    case EXPR_OP_##name: {                                          \
        sp -= 2;                                                    \
        const double a = num[sp], b = num[sp + 1], c = num[sp + 2]; \
        num[sp] = (value);                                          \
        break;                                                      \
    }
            EXPR_TERNARY_OPS(EXPR_TERNARY_CASE)
#undef EXPR_TERNARY_CASE
        // ---- constants, literals, observation numbers
        case EXPR_OP_CONST: num[++sp] = expr_state.consts[*pc++ - 1]; break;
        // The operand word is a byte offset into the literal pool, whereas a constant's word is an
        // index counted from 1.
        case EXPR_OP_LIT: litcopy(str[++ssp], *pc++, EXPR_STRMAX); break;
        case EXPR_OP_CONS: num[++sp] = 1; break;
        case EXPR_OP_RC: num[++sp] = expr_svc_rc(); break;
        // Observation numbers count within the current group: with subfirst 11, observation 13
        // gives 3.
        case EXPR_OP_OBSNO: num[++sp] = static_cast<double>(obs - bd.subfirst + 1); break;
        case EXPR_OP_NOBS: num[++sp] = static_cast<double>(bd.sublast - bd.subfirst + 1); break;
        case EXPR_OP_COEF: pc++; break;
        case EXPR_OP_TSVAR: {
            // The operator text is parsed at every run into the scratch record.
            char text[EXPR_STRBUF];
            // Two operand words are read, the text's offset and then the variable. Both must be
            // consumed even if parsing fails, or the next word would be taken for an opcode.
            litcopy(text, *pc++, EXPR_STRMAX);
            int v = *pc++;
            prs_tsop rec;
            num[++sp] = prs_tsop_parse(rec, text) == 0 ? prs_ts_value(rec, v, static_cast<int>(obs)) : MISS;
            break;
        }
        // ---- running sums
        case EXPR_OP_SUM: {
            // The word numbers the accumulator from 1. A missing x adds nothing but still yields
            // the total so far: 1, ., 3 gives 1, 1, 4.
            int k = *pc++ - 1;
            double x = num[sp];
            // The accumulator follows the operators' rule: a sum that
            // overflows is ".", and "." plus a number stays ".".
            if (!miss(x) && !miss(rec->sums[k]))
                rec->sums[k] = exop::arith(rec->sums[k] + x);
            num[sp] = rec->sums[k];
            break;
        }
        // ---- variables
        case EXPR_OP_NUMVAR: num[++sp] = ds_getnum(*pc++, static_cast<int>(obs)); break;
        case EXPR_OP_STRVAR: expr_ds_getstr(*pc++, obs, str[++ssp]); break;
        case EXPR_OP_NUMVAR_SUB:
        case EXPR_OP_STRVAR_SUB: {
            int v = *pc++;
            double s = num[sp--];
            // The range is tested before the cast because converting a missing or huge double to
            // an integer would be undefined.
            bool ok = !miss(s) && s >= -2147483648.0 && s <= 2147483647.0;
            int64_t i = 0;
            if (ok) {
                // The subscript is truncated and counted within the group: with subfirst 11, 2.9
                // becomes 2 and reads observation 12. Anything outside the group or the dataset
                // gives missing or an empty string.
                i = static_cast<int64_t>(std::trunc(s)) + bd.subfirst - 1;
                ok = i >= bd.subfirst && i <= bd.sublast && i >= 1 && i <= expr_ds_nobs();
            }
            if (op == EXPR_OP_NUMVAR_SUB)
                num[++sp] = ok ? expr_ds_getnum(v, i) : MISS;
            else if (ok)
                expr_ds_getstr(v, i, str[++ssp]);
            else
                str[++ssp][0] = '\0';
            break;
        }
        // ---- strings
        case EXPR_OP_SCONCAT: {
            ssp--;
            char* l = str[ssp];
            size_t ln = strnlen(l, EXPR_STRMAX);
            size_t rn = strnlen(str[ssp + 1], EXPR_STRMAX);
            // The right part is cut so that the joined string fits EXPR_STRMAX; the left part is
            // kept whole.
            if (ln + rn > EXPR_STRMAX)
                rn = EXPR_STRMAX - ln;
            std::memcpy(l + ln, str[ssp + 1], rn);
            l[ln + rn] = '\0';
            break;
        }
        case EXPR_OP_SEQ:
        case EXPR_OP_SGE:
        case EXPR_OP_SLE:
        case EXPR_OP_SLT:
        case EXPR_OP_SGT:
        case EXPR_OP_SNE: {
            // Both strings are popped, the left operand being the lower one, and the answer goes
            // on the number stack.
            ssp -= 2;
            int c = std::strcmp(str[ssp + 1], str[ssp + 2]);  // unsigned byte order
            bool r = op == EXPR_OP_SEQ   ? c == 0
                     : op == EXPR_OP_SGE ? c >= 0
                     : op == EXPR_OP_SLE ? c <= 0
                     : op == EXPR_OP_SLT ? c < 0
                     : op == EXPR_OP_SGT ? c > 0
                                         : c != 0;
            num[++sp] = r ? 1 : 0;
            break;
        }
        // ---- rounding and autocode
        case EXPR_OP_ROUND: {
            int n = *pc++;
            if (n == 1) {
                num[sp] = math_round(num[sp], 1);
            } else {
                // With two arguments the value to round lies on top and the rounding unit below
                // it; one argument rounds to units of 1.
                sp--;
                num[sp] = math_round(num[sp + 1], num[sp]);
            }
            break;
        }
        case EXPR_OP_AUTOCODE:
            sp -= 3;
            num[sp] = expr_autocode(num[sp + 3], num[sp + 2], num[sp + 1], num[sp]);
            break;
            // ---- functions of several arguments (first argument on top)
#define EXPR_LIST_CASE(name, value) case EXPR_OP_##name:
            EXPR_LIST_OPS(EXPR_LIST_CASE)
            {
#undef EXPR_LIST_CASE
                // The arguments lie on the stack last first; reverse them in
                // place so that args[0] is the first argument.
                int n = *pc++;
                // For three arguments with sp at 2, args is num + 0 and the order c, b, a becomes
                // a, b, c. After sp drops by n - 1, num[sp] is args[0], so the result lands where
                // the arguments began.
                double* args = num + sp - n + 1;
                for (int lo = 0, hi = n - 1; lo < hi; lo++, hi--) {
                    double t = args[lo];
                    args[lo] = args[hi];
                    args[hi] = t;
                }
                sp -= n - 1;
                // The list is expanded twice: first as labels sharing the reversal above, then
                // here to choose the function.
                switch (op) {
#define EXPR_LIST_CASE(name, value) \
    case EXPR_OP_##name: num[sp] = (value); break;
                    EXPR_LIST_OPS(EXPR_LIST_CASE)
#undef EXPR_LIST_CASE
                }
                break;
            }
        case EXPR_OP_COND: {
            int n = *pc++;
            // From the top lie x, a, b and, with four arguments, c. Zero picks b and other values
            // pick a; a missing x picks c only when there are four arguments, and a otherwise.
            double x = num[sp], a = num[sp - 1], b = num[sp - 2];
            double r = x == 0 ? b : (n == 4 && miss(x)) ? num[sp - 3] : a;
            sp -= n - 1;
            num[sp] = r;
            break;
        }
        case EXPR_OP_SCOND: {
            int n = *pc++;
            // The condition leaves the number stack while the n - 1 candidates lie on the string
            // stack, the first on top.
            double x = num[sp--];
            int pick = x == 0 ? 1 : (n == 4 && miss(x)) ? 2 : 0;  // 0 a, 1 b, 2 c
            int deepest = ssp - (n - 2);
            // The copy is skipped when the chosen string already lies deepest, since memcpy may
            // not copy a buffer onto itself.
            if (ssp - pick != deepest)
                std::memcpy(str[deepest], str[ssp - pick], EXPR_STRBUF);
            ssp = deepest;
            break;
        }
        // ---- missing()
        case EXPR_OP_MISSBEGIN: missflag = true; break;
        // The flag stays true while no argument has been missing, so the closing opcode pushes its
        // opposite. There is one flag per run, and each argument is popped as it is tested.
        case EXPR_OP_MISSNUM:
            if (miss(num[sp--]))
                missflag = false;
            break;
        case EXPR_OP_MISSSTR:
            if (str[ssp--][0] == '\0')
                missflag = false;
            break;
        case EXPR_OP_MISSEND: num[++sp] = missflag ? 0 : 1; break;
        // ---- by-groups, saved results, generator
        case EXPR_OP_GROUP: {
            double x = num[sp];
            double first = static_cast<double>(bd.sumfirst), last = static_cast<double>(bd.sumlast);
            double i = static_cast<double>(obs);
            if (miss(x))
                num[sp] = MISS;
            else if (x > 0 && last > first)
                num[sp] = std::floor((x - 0.000001) / (last - first) * (i - first) + 1);
            else
                num[sp] = first == last ? 1 : MISS;
            break;
        }
        case EXPR_OP_RESULT: {
            double n = num[sp];
            if (!miss(n)) {
                double t = std::trunc(n);
                // The number is truncated before the test, so 20.7 reads entry 20 and 21 is
                // missing.
                num[sp] = (t >= 0 && t <= 20) ? expr_svc_result_table(static_cast<int>(t)) : MISS;
            }
            break;
        }
        case EXPR_OP_REPLAY: num[++sp] = expr_svc_replay() ? 1 : 0; break;
        case EXPR_OP_BY: num[++sp] = expr_svc_by_active(); break;
        case EXPR_OP_BYLASTCALL: num[++sp] = expr_svc_by_lastcall(); break;
        case EXPR_OP_BYINDEX: num[++sp] = expr_svc_by_index(); break;
        case EXPR_OP_UNIFORM0: num[++sp] = rng_uniform0(); break;
        // ---- strings, uniform(), regular expressions
        case EXPR_OP_STRLEN:
        case EXPR_OP_REAL:
        case EXPR_OP_STRPOS:
        case EXPR_OP_STRING:
        case EXPR_OP_SUBSTR:
        case EXPR_OP_LOWER:
        case EXPR_OP_UPPER:
        case EXPR_OP_LTRIM:
        case EXPR_OP_RTRIM:
        case EXPR_OP_TRIM:
        case EXPR_OP_UNIFORM:
        case EXPR_OP_REVERSE:
        case EXPR_OP_SUBINSTR:
        case EXPR_OP_SUBINWORD:
        case EXPR_OP_SINRANGE:
        case EXPR_OP_SINLIST:
        case EXPR_OP_MATCH:
        case EXPR_OP_ABBREV:
        case EXPR_OP_PLURAL:
        case EXPR_OP_PLURAL3:
        case EXPR_OP_CHAR:
        case EXPR_OP_WORD:
        case EXPR_OP_WORDCOUNT:
        case EXPR_OP_PROPER:
        case EXPR_OP_INDEXNOT:
        case EXPR_OP_REGEXM:
        case EXPR_OP_REGEXR:
        case EXPR_OP_REGEXS:
            // The code pointer goes along with the stacks, which the special-function call below
            // does without; an opcode that has operand words could not be served there.
            expr_runstrop(op, pc, num, sp, str, ssp);
            break;
            // ---- special functions, distributions, dates
#define EXPR_SPECIAL_CASE(name) case EXPR_OP_##name:
            EXPR_SPECIAL_OPS(EXPR_SPECIAL_CASE)
#undef EXPR_SPECIAL_CASE
            expr_runspecop(op, num, sp, str, ssp);
            break;
        // ---- graph series and class values
        case EXPR_OP_SERSET:
            sp--;
            num[sp] = expr_svc_servalue(num[sp + 1], num[sp]);
            break;
        case EXPR_OP_STRSERSET: {
            sp -= 2;
            // Two numbers are popped and a string is pushed; the first argument was on top.
            expr_svc_serstr(num[sp + 2], num[sp + 1], str[++ssp], EXPR_STRMAX + 1);
            break;
        }
        case EXPR_OP_CLS: {
            double v = expr_svc_clsnum(str[ssp--]);
            num[++sp] = v;
            break;
        }
        case EXPR_OP_SCLS: {
            char tmp[EXPR_STRBUF];
            // The result goes through tmp because the reference lies in the very slot that
            // receives it; writing there directly would clear the name before it was used.
            expr_svc_clsstr(str[ssp], tmp, EXPR_STRMAX + 1);
            strcopy(str[ssp], tmp);
            break;
        }
        // ---- matrix names
        case EXPR_OP_MATNAME:
        case EXPR_OP_EMATRIX:
        case EXPR_OP_RMATRIX:
        case EXPR_OP_RETMATRIX: {
            // A matrix name is one letter for its source, up to 32 characters and a NUL, which
            // fills the 34 bytes of a slot.
            char* m = mat[++msp];
            m[0] = op == EXPR_OP_MATNAME ? 'm' : op == EXPR_OP_EMATRIX ? 'e' : op == EXPR_OP_RMATRIX ? 'r' : 'R';
            litcopy(m + 1, *pc++, 32);
            break;
        }
        case EXPR_OP_MATBYSTR: {
            char* m = mat[++msp];
            m[0] = 'm';
            size_t n = strnlen(str[ssp], 32);
            std::memcpy(m + 1, str[ssp], n);
            m[n + 1] = '\0';
            ssp--;
            break;
        }
        case EXPR_OP_TRACE:
        case EXPR_OP_DET:
        case EXPR_OP_MRELDIF:
        case EXPR_OP_ROWSOF:
        case EXPR_OP_COLSOF:
        case EXPR_OP_ROWNUMB:
        case EXPR_OP_COLNUMB:
        case EXPR_OP_DIAG0CNT:
        case EXPR_OP_EL:
        case EXPR_OP_MATMISSING:
        case EXPR_OP_ISSYM:
        case EXPR_OP_MATELEMENT:
        case EXPR_OP_MAT_I:
        case EXPR_OP_MAT_J:
        case EXPR_OP_MATUNIFORM:
        case EXPR_OP_MATNEG:
        case EXPR_OP_NUMPLUSMAT:
        case EXPR_OP_MATADD:
        case EXPR_OP_NUMTOMAT:
        case EXPR_OP_MATMUL:
        case EXPR_OP_MATDIVNUM:
        case EXPR_OP_MATSCALE:
        case EXPR_OP_TRANSPOSE:
        case EXPR_OP_JOINCOLS:
        case EXPR_OP_JOINROWS:
        case EXPR_OP_KRONECKER:
        case EXPR_OP_SYMINV:
        case EXPR_OP_CORR:
        case EXPR_OP_DIAG:
        case EXPR_OP_VECDIAG:
        case EXPR_OP_CHOLESKY:
        case EXPR_OP_INV:
        case EXPR_OP_SWEEP:
        case EXPR_OP_GET:
        case EXPR_OP_SUBPAIR:
        case EXPR_OP_SUBMATRIX:
        case EXPR_OP_HADAMARD:
        case EXPR_OP_VEC: {
            expr_stacks st{num, sp, str, ssp, mat, msp};
            // These opcodes have no operand word, so -1 is passed in its place; the two
            // submatrix-name opcodes below pass theirs.
            expr_svc_matop(op, -1, st);
            break;
        }
        case EXPR_OP_SUBNAME:
        case EXPR_OP_SUBNAMEEND: {
            expr_stacks st{num, sp, str, ssp, mat, msp};
            expr_svc_matop(op, *pc++, st);
            break;
        }
        default:
            // Opcodes whose routines are not in the library are refused by the
            // compiler; operand words of known opcodes are consumed above.
            pc += expr_opwords(op);
            break;
        }
    }
    // The result is read from the bottom slot, not from the top index. An empty stack gives
    // missing or an empty string, and the default case copies a whole matrix slot, source letter
    // included.
    switch (rec->kind) {
    case 0: expr_state.lastresult = sp >= 0 ? num[0] : MISS; break;
    case 1:
        if (buf) {
            if (ssp >= 0)
                strcopy(buf, str[0]);
            else
                buf[0] = '\0';
        }
        break;
    default:
        if (buf) {
            if (msp >= 0)
                std::memcpy(buf, mat[0], 34);
            else
                buf[0] = '\0';
        }
        break;
    }
}

// Turns an infinite or NaN result into MISS and stores it back, so that the return value and
// expr_state.lastresult agree.
double expr_evalnum(expr_code* rec, int64_t obs)
{
    expr_run(rec, obs, nullptr);
    double v = expr_state.lastresult;
    if (!std::isfinite(v)) {
        v = MISS;
        expr_state.lastresult = v;
    }
    return v;
}

// Returns buf itself for use inside a call. A record of the number kind leaves its contents
// unchanged.
char* expr_evalstr(expr_code* rec, int64_t obs, char* buf)
{
    expr_run(rec, obs, buf);
    return buf;
}
