// The expression interpreter: runs a compiled record for one observation.
//
// One dispatch loop over the flat code array, with the three value stacks in
// the run's own frame, so evaluating an observation allocates nothing.  The
// compiler has checked every operand word and bounded the stacks (250
// numbers, 10 strings, 20 matrix names), so the loop checks neither.
#include <cmath>
#include <cstring>

#include "expr_internal.h"
#include "zanto/dataset.h"
#include "zanto/interp_state.h"
#include "zanto/mathfn.h"
#include "zanto/parse.h"
#include "string_functions.h"
#include "special_ops.h"

namespace {

constexpr double MISS = MATH_MISSING;
inline bool miss(double x) { return !(x < MISS); }

inline void strcopy(char* dst, const char* src)
{
    size_t n = strnlen(src, EXPR_STRMAX);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// A literal from the pool, bounded by the pool's end.
inline void litcopy(char* dst, int off, size_t maxlen)
{
    if (off < 0 || off >= EXPR_LITSIZE) {
        dst[0] = '\0';
        return;
    }
    const char* s = expr_state.lits + off;
    size_t n = strnlen(s, static_cast<size_t>(EXPR_LITSIZE - off));
    if (n > maxlen)
        n = maxlen;
    std::memcpy(dst, s, n);
    dst[n] = '\0';
}

// Operand of a comparison: non-finite values and, without extended missing
// values, every missing code become ".".
inline double cmpval(double x, bool ext)
{
    if (!std::isfinite(x))
        return MISS;
    if (!ext && x >= MISS)
        return MISS;
    return x;
}

}  // namespace

void expr_run(expr_code* rec, int64_t obs, char* buf)
{
    const expr_bounds_t& bd = expr_bounds;
    if (obs == bd.sumfirst) {
        for (int k = 0; k <= rec->lastsum && k < EXPR_MAXSUMS; k++)
            rec->sums[k] = 0;
    }
    double num[256];
    char str[10][EXPR_STRBUF];
    char mat[20][34];
    int sp = -1, ssp = -1, msp = -1;
    bool missflag = false;
    const bool ext = interp_state.version >= 800;

    const int16_t* pc = rec->code;
    const int last = rec->lastcode < EXPR_MAXCODE ? rec->lastcode : -1;   // a record never compiled runs empty
    const int16_t* const end = rec->code + last + 1;
    while (pc < end) {
        const int op = *pc++;
        switch (op) {
        // ---- logical and comparisons
        case EXPR_OP_OR: sp--; num[sp] = (num[sp] != 0 || num[sp + 1] != 0) ? 1 : 0; break;
        case EXPR_OP_AND: sp--; num[sp] = (num[sp] != 0 && num[sp + 1] != 0) ? 1 : 0; break;
        case EXPR_OP_EQ: sp--; num[sp] = cmpval(num[sp], ext) == cmpval(num[sp + 1], ext) ? 1 : 0; break;
        case EXPR_OP_NE: sp--; num[sp] = cmpval(num[sp], ext) != cmpval(num[sp + 1], ext) ? 1 : 0; break;
        case EXPR_OP_GE: sp--; num[sp] = cmpval(num[sp], ext) >= cmpval(num[sp + 1], ext) ? 1 : 0; break;
        case EXPR_OP_LE: sp--; num[sp] = cmpval(num[sp], ext) <= cmpval(num[sp + 1], ext) ? 1 : 0; break;
        case EXPR_OP_LT: sp--; num[sp] = cmpval(num[sp], ext) < cmpval(num[sp + 1], ext) ? 1 : 0; break;
        case EXPR_OP_GT: sp--; num[sp] = cmpval(num[sp], ext) > cmpval(num[sp + 1], ext) ? 1 : 0; break;
        case EXPR_OP_NOT: num[sp] = num[sp] == 0 ? 1 : 0; break;
        // ---- arithmetic
        case EXPR_OP_ADD: {
            sp--;
            double a = num[sp], b = num[sp + 1];
            num[sp] = (miss(a) || miss(b)) ? MISS : a + b;
            break;
        }
        case EXPR_OP_SUB: {
            sp--;
            double a = num[sp], b = num[sp + 1];
            num[sp] = (miss(a) || miss(b)) ? MISS : a - b;
            break;
        }
        case EXPR_OP_MUL: {
            sp--;
            double a = num[sp], b = num[sp + 1];
            num[sp] = (miss(a) || miss(b)) ? MISS : a * b;
            break;
        }
        case EXPR_OP_POW: {
            sp--;
            double a = num[sp], b = num[sp + 1];
            num[sp] = (miss(a) || miss(b)) ? MISS : math_pow(a, b);
            break;
        }
        case EXPR_OP_DIV: {
            sp--;
            double a = num[sp], b = num[sp + 1];
            num[sp] = (miss(a) || miss(b) || b == 0) ? MISS : a / b;
            break;
        }
        case EXPR_OP_NEG: num[sp] = miss(num[sp]) ? MISS : -num[sp]; break;
        // ---- constants, literals, observation numbers
        case EXPR_OP_CONST: num[++sp] = expr_state.consts[*pc++ - 1]; break;
        case EXPR_OP_LIT: litcopy(str[++ssp], *pc++, EXPR_STRMAX); break;
        case EXPR_OP_CONS: num[++sp] = 1; break;
        case EXPR_OP_RC: num[++sp] = expr_svc_rc(); break;
        case EXPR_OP_OBSNO: num[++sp] = static_cast<double>(obs - bd.subfirst + 1); break;
        case EXPR_OP_NOBS: num[++sp] = static_cast<double>(bd.sublast - bd.subfirst + 1); break;
        case EXPR_OP_COEF: pc++; break;
        case EXPR_OP_TSVAR: {
            // The operator text is parsed at every run into the scratch record.
            char text[EXPR_STRBUF];
            litcopy(text, *pc++, EXPR_STRMAX);
            int v = *pc++;
            prs_tsop rec;
            num[++sp] = prs_tsop_parse(rec, text) == 0 ? prs_ts_value(rec, v, static_cast<int>(obs)) : MISS;
            break;
        }
        // ---- running sums
        case EXPR_OP_SUM: {
            int k = *pc++ - 1;
            double x = num[sp];
            if (!miss(x))
                rec->sums[k] += x;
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
            bool ok = !miss(s) && s >= -2147483648.0 && s <= 2147483647.0;
            int64_t i = 0;
            if (ok) {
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
            if (ln + rn > EXPR_STRMAX)
                rn = EXPR_STRMAX - ln;
            std::memcpy(l + ln, str[ssp + 1], rn);
            l[ln + rn] = '\0';
            break;
        }
        case EXPR_OP_SEQ: case EXPR_OP_SGE: case EXPR_OP_SLE: case EXPR_OP_SLT: case EXPR_OP_SGT: case EXPR_OP_SNE: {
            ssp -= 2;
            int c = std::strcmp(str[ssp + 1], str[ssp + 2]);   // unsigned byte order
            bool r = op == EXPR_OP_SEQ ? c == 0 : op == EXPR_OP_SGE ? c >= 0 : op == EXPR_OP_SLE ? c <= 0 : op == EXPR_OP_SLT ? c < 0 : op == EXPR_OP_SGT ? c > 0 : c != 0;
            num[++sp] = r ? 1 : 0;
            break;
        }
        // ---- elementary functions
        case EXPR_OP_ABS: num[sp] = miss(num[sp]) ? MISS : std::fabs(num[sp]); break;
        case EXPR_OP_FLOAT: num[sp] = math_float(num[sp]); break;
        case EXPR_OP_LN: num[sp] = miss(num[sp]) ? MISS : math_ln(num[sp]); break;
        case EXPR_OP_EXP: num[sp] = miss(num[sp]) ? MISS : math_exp(num[sp]); break;
        case EXPR_OP_SQRT: num[sp] = miss(num[sp]) ? MISS : math_sqrt(num[sp]); break;
        case EXPR_OP_NORMAL: num[sp] = miss(num[sp]) ? MISS : dist_normal(num[sp]); break;
        case EXPR_OP_INVNORMAL: num[sp] = miss(num[sp]) ? MISS : dist_invnormal(num[sp]); break;
        case EXPR_OP_ATAN: num[sp] = miss(num[sp]) ? MISS : math_atan(num[sp]); break;
        case EXPR_OP_SIN: num[sp] = miss(num[sp]) ? MISS : math_sin(num[sp]); break;
        case EXPR_OP_COS: num[sp] = miss(num[sp]) ? MISS : math_cos(num[sp]); break;
        case EXPR_OP_SIGN: {
            double x = num[sp];
            num[sp] = miss(x) ? MISS : x > 0 ? 1 : x < 0 ? -1 : 0;
            break;
        }
        case EXPR_OP_LOG10: {
            double l = miss(num[sp]) ? MISS : math_ln(num[sp]);
            num[sp] = miss(l) ? MISS : l / std::log(10.0);
            break;
        }
        case EXPR_OP_TAN: num[sp] = miss(num[sp]) ? MISS : math_tan(num[sp]); break;
        case EXPR_OP_ASIN: num[sp] = miss(num[sp]) ? MISS : math_asin(num[sp]); break;
        case EXPR_OP_ACOS: num[sp] = miss(num[sp]) ? MISS : math_acos(num[sp]); break;
        case EXPR_OP_NORMALDEN: num[sp] = miss(num[sp]) ? MISS : dist_normden(num[sp]); break;
        case EXPR_OP_TRUNC: num[sp] = miss(num[sp]) ? num[sp] : std::trunc(num[sp]); break;
        case EXPR_OP_FLOOR: num[sp] = miss(num[sp]) ? num[sp] : std::floor(num[sp]); break;
        case EXPR_OP_CEIL: num[sp] = miss(num[sp]) ? num[sp] : -std::floor(-num[sp]); break;
        case EXPR_OP_ROUND: {
            int n = *pc++;
            if (n == 1) {
                num[sp] = math_round(num[sp], 1);
            } else {
                sp--;
                num[sp] = math_round(num[sp + 1], num[sp]);
            }
            break;
        }
        case EXPR_OP_MOD: sp--; num[sp] = expr_mod(num[sp + 1], num[sp]); break;
        case EXPR_OP_RELDIF: sp--; num[sp] = math_reldif(num[sp + 1], num[sp], interp_state.version >= 800); break;
        case EXPR_OP_CLIP: sp -= 2; num[sp] = expr_clip(num[sp + 2], num[sp + 1], num[sp]); break;
        case EXPR_OP_CHOP: sp--; num[sp] = expr_chop(num[sp + 1], num[sp]); break;
        case EXPR_OP_AUTOCODE: sp -= 3; num[sp] = expr_autocode(num[sp + 3], num[sp + 2], num[sp + 1], num[sp]); break;
        case EXPR_OP_LOGIT: num[sp] = math_logit(num[sp]); break;
        case EXPR_OP_INVLOGIT: num[sp] = math_invlogit(num[sp]); break;
        case EXPR_OP_CLOGLOG: num[sp] = math_cloglog(num[sp]); break;
        case EXPR_OP_INVCLOGLOG: num[sp] = math_invcloglog(num[sp]); break;
        case EXPR_OP_TANH: num[sp] = math_tanh(num[sp]); break;
        case EXPR_OP_ATANH: num[sp] = math_atanh(num[sp]); break;
        case EXPR_OP_ATAN2: sp--; num[sp] = math_atan2(num[sp + 1], num[sp]); break;
        // ---- normal distribution
        case EXPR_OP_BINORMAL: sp -= 2; num[sp] = dist_binormal(num[sp + 2], num[sp + 1], num[sp]); break;
        case EXPR_OP_NORMALDEN2: sp--; num[sp] = dist_normden2(num[sp + 1], num[sp]); break;
        case EXPR_OP_NORMALDEN3: sp -= 2; num[sp] = dist_normden3(num[sp + 2], num[sp + 1], num[sp]); break;
        // ---- functions of several arguments (first argument on top)
        case EXPR_OP_RECODE: case EXPR_OP_MAX: case EXPR_OP_MIN: case EXPR_OP_INLIST: case EXPR_OP_IRECODE: {
            // The arguments lie on the stack last first; reverse them in
            // place so that args[0] is the first argument.
            int n = *pc++;
            double* args = num + sp - n + 1;
            for (int lo = 0, hi = n - 1; lo < hi; lo++, hi--) {
                double t = args[lo];
                args[lo] = args[hi];
                args[hi] = t;
            }
            sp -= n - 1;
            num[sp] = op == EXPR_OP_RECODE ? expr_recode(args, n)
                    : op == EXPR_OP_MAX ? expr_maxmin(args, n, true)
                    : op == EXPR_OP_MIN ? expr_maxmin(args, n, false)
                    : op == EXPR_OP_IRECODE ? expr_irecode(args, n)
                    : expr_inlist(args, n);
            break;
        }
        case EXPR_OP_INRANGE: sp -= 2; num[sp] = expr_inrange(num[sp + 2], num[sp + 1], num[sp]); break;
        case EXPR_OP_COND: {
            int n = *pc++;
            double x = num[sp], a = num[sp - 1], b = num[sp - 2];
            double r = x == 0 ? b : (n == 4 && miss(x)) ? num[sp - 3] : a;
            sp -= n - 1;
            num[sp] = r;
            break;
        }
        case EXPR_OP_SCOND: {
            int n = *pc++;
            double x = num[sp--];
            int pick = x == 0 ? 1 : (n == 4 && miss(x)) ? 2 : 0;   // 0 a, 1 b, 2 c
            int deepest = ssp - (n - 2);
            if (ssp - pick != deepest)
                std::memcpy(str[deepest], str[ssp - pick], EXPR_STRBUF);
            ssp = deepest;
            break;
        }
        // ---- missing()
        case EXPR_OP_MISSBEGIN: missflag = true; break;
        case EXPR_OP_MISSNUM: if (miss(num[sp--])) missflag = false; break;
        case EXPR_OP_MISSSTR: if (str[ssp--][0] == '\0') missflag = false; break;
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
        case EXPR_OP_STRLEN: case EXPR_OP_REAL: case EXPR_OP_STRPOS: case EXPR_OP_STRING: case EXPR_OP_SUBSTR: case EXPR_OP_LOWER: case EXPR_OP_UPPER: case EXPR_OP_LTRIM: case EXPR_OP_RTRIM: case EXPR_OP_TRIM:
        case EXPR_OP_UNIFORM: case EXPR_OP_REVERSE: case EXPR_OP_SUBINSTR: case EXPR_OP_SUBINWORD: case EXPR_OP_SINRANGE: case EXPR_OP_SINLIST: case EXPR_OP_MATCH: case EXPR_OP_ABBREV: case EXPR_OP_PLURAL:
        case EXPR_OP_PLURAL3: case EXPR_OP_CHAR: case EXPR_OP_WORD: case EXPR_OP_WORDCOUNT: case EXPR_OP_PROPER: case EXPR_OP_INDEXNOT: case EXPR_OP_REGEXM: case EXPR_OP_REGEXR: case EXPR_OP_REGEXS:
            expr_runstrop(op, pc, num, sp, str, ssp);
            break;
        // ---- special functions, distributions, dates
        case EXPR_OP_CHI2TAIL: case EXPR_OP_GAMMAP: case EXPR_OP_TPROB: case EXPR_OP_INVT: case EXPR_OP_DATE: case EXPR_OP_LNGAMMA: case EXPR_OP_DIGAMMA: case EXPR_OP_TRIGAMMA: case EXPR_OP_FTAIL: case EXPR_OP_IBETA:
        case EXPR_OP_BINOMIAL: case EXPR_OP_INVBINOMIAL: case EXPR_OP_MDY: case EXPR_OP_DOW: case EXPR_OP_DAY: case EXPR_OP_MONTH: case EXPR_OP_YEAR: case EXPR_OP_NCHI2: case EXPR_OP_INVNCHI2: case EXPR_OP_INVFTAIL:
        case EXPR_OP_INVGAMMAP: case EXPR_OP_NPNCHI2: case EXPR_OP_INVCHI: case EXPR_OP_COMB: case EXPR_OP_LNFACTORIAL: case EXPR_OP_DATE3: case EXPR_OP_DOFY: case EXPR_OP_DOFH: case EXPR_OP_DOFQ:
        case EXPR_OP_DOFM: case EXPR_OP_DOFW: case EXPR_OP_DOFD: case EXPR_OP_HOFD: case EXPR_OP_QOFD: case EXPR_OP_MOFD: case EXPR_OP_WOFD: case EXPR_OP_HALFYEAR: case EXPR_OP_QUARTER:
        case EXPR_OP_WEEK: case EXPR_OP_DOY: case EXPR_OP_YEARLY: case EXPR_OP_YEARLY3: case EXPR_OP_HALFYEARLY: case EXPR_OP_HALFYEARLY3: case EXPR_OP_QUARTERLY: case EXPR_OP_QUARTERLY3: case EXPR_OP_MONTHLY:
        case EXPR_OP_MONTHLY3: case EXPR_OP_WEEKLY: case EXPR_OP_WEEKLY3: case EXPR_OP_YW: case EXPR_OP_YM: case EXPR_OP_YQ: case EXPR_OP_YH: case EXPR_OP_EABSK: case EXPR_OP_CHI2:
        case EXPR_OP_INVCHI2: case EXPR_OP_TTAIL: case EXPR_OP_INVTTAIL: case EXPR_OP_FDIST: case EXPR_OP_INVF: case EXPR_OP_INVCHI2TAIL: case EXPR_OP_LNBK: case EXPR_OP_DIBK: case EXPR_OP_TRIBK:
        case EXPR_OP_GAMMADEN: case EXPR_OP_BETADEN: case EXPR_OP_INVIBETA: case EXPR_OP_FDEN: case EXPR_OP_NBETADEN: case EXPR_OP_NIBETA: case EXPR_OP_INVNIBETA: case EXPR_OP_NFDEN: case EXPR_OP_NFTAIL:
        case EXPR_OP_INVNFTAIL: case EXPR_OP_DGAMMAPDA: case EXPR_OP_DGAMMAPDX: case EXPR_OP_DGAMMAPDADA: case EXPR_OP_DGAMMAPDADX: case EXPR_OP_DGAMMAPDXDX: case EXPR_OP_HYP2F1: case EXPR_OP_TDEN:
            expr_runspecop(op, num, sp, str, ssp);
            break;
        // ---- graph series and class values
        case EXPR_OP_SERSET: sp--; num[sp] = expr_svc_servalue(num[sp + 1], num[sp]); break;
        case EXPR_OP_STRSERSET: {
            sp -= 2;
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
            expr_svc_clsstr(str[ssp], tmp, EXPR_STRMAX + 1);
            strcopy(str[ssp], tmp);
            break;
        }
        // ---- matrix names
        case EXPR_OP_MATNAME: case EXPR_OP_EMATRIX: case EXPR_OP_RMATRIX: case EXPR_OP_RETMATRIX: {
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
        case EXPR_OP_TRACE: case EXPR_OP_DET: case EXPR_OP_MRELDIF: case EXPR_OP_ROWSOF:
        case EXPR_OP_COLSOF: case EXPR_OP_ROWNUMB: case EXPR_OP_COLNUMB: case EXPR_OP_DIAG0CNT:
        case EXPR_OP_EL: case EXPR_OP_MATMISSING: case EXPR_OP_ISSYM:
        case EXPR_OP_MATELEMENT: case EXPR_OP_MAT_I: case EXPR_OP_MAT_J: case EXPR_OP_MATUNIFORM:
        case EXPR_OP_MATNEG: case EXPR_OP_NUMPLUSMAT: case EXPR_OP_MATADD: case EXPR_OP_NUMTOMAT:
        case EXPR_OP_MATMUL: case EXPR_OP_MATDIVNUM: case EXPR_OP_MATSCALE: case EXPR_OP_TRANSPOSE:
        case EXPR_OP_JOINCOLS: case EXPR_OP_JOINROWS: case EXPR_OP_KRONECKER: case EXPR_OP_SYMINV:
        case EXPR_OP_CORR: case EXPR_OP_DIAG: case EXPR_OP_VECDIAG: case EXPR_OP_CHOLESKY:
        case EXPR_OP_INV: case EXPR_OP_SWEEP: case EXPR_OP_GET: case EXPR_OP_SUBPAIR:
        case EXPR_OP_SUBMATRIX: case EXPR_OP_HADAMARD: case EXPR_OP_VEC: {
            expr_stacks st{num, sp, str, ssp, mat, msp};
            expr_svc_matop(op, -1, st);
            break;
        }
        case EXPR_OP_SUBNAME: case EXPR_OP_SUBNAMEEND: {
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
    switch (rec->kind) {
    case 0:
        expr_state.lastresult = sp >= 0 ? num[0] : MISS;
        break;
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

char* expr_evalstr(expr_code* rec, int64_t obs, char* buf)
{
    expr_run(rec, obs, buf);
    return buf;
}
