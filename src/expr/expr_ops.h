// The arithmetic of the opcodes that compute a number from numbers, written
// once for both run times: the per-observation interpreter (interpreter.cpp)
// and the block evaluator (block_eval.cpp), so the two cannot differ.
//
// Each list row is (opcode name, value).  The value reads its operands by
// the names the list gives them and may read `ext` (version 8 or later:
// extended missing values compare by their letter).
#pragma once
#include <cmath>

#include "zanto/core/made_number.h"
#include "zanto/expr/column_condition.h"
#include "zanto/expr/expr.h"
#include "zanto/expr/mathfn.h"

namespace exop {

inline constexpr double MISS = MATH_MISSING;
inline bool miss(double x) { return !(x < MISS); }
// Either operand missing; both tests made, so a loop over rows needs no branch.
inline bool miss2(double a, double b) { return miss(a) | miss(b); }
// The result of an arithmetic operator on two numbers: a sum, product or
// quotient that overflows is "." (ds_madenum, the rule for every number made).
inline double arith(double r) { return ds_madenum(r); }

// Operand of a comparison: non-finite values and, without extended missing
// values, every missing code become "." (the one rule the loops that read a
// comparison straight from the records follow too).
inline double cmpval(double x, bool ext) { return expr_cmpval(x, ext); }

inline double sign(double x) { return miss(x) ? MISS : x > 0 ? 1 : x < 0 ? -1 : 0; }
inline double log10(double x)
{
    double l = miss(x) ? MISS : math_ln(x);
    return miss(l) ? MISS : l / std::log(10.0);
}

}  // namespace exop

// One operand x (the top of the stack), replaced by the value.
#define EXPR_UNARY_OPS(X)                                        \
    X(NOT, x == 0 ? 1 : 0)                                       \
    X(NEG, exop::miss(x) ? exop::MISS : exop::arith(-x))         \
    X(ABS, exop::miss(x) ? exop::MISS : std::fabs(x))            \
    X(FLOAT, math_float(x))                                      \
    X(LN, exop::miss(x) ? exop::MISS : math_ln(x))               \
    X(EXP, exop::miss(x) ? exop::MISS : math_exp(x))             \
    X(SQRT, exop::miss(x) ? exop::MISS : math_sqrt(x))           \
    X(NORMAL, exop::miss(x) ? exop::MISS : dist_normal(x))       \
    X(INVNORMAL, exop::miss(x) ? exop::MISS : dist_invnormal(x)) \
    X(ATAN, exop::miss(x) ? exop::MISS : math_atan(x))           \
    X(SIN, exop::miss(x) ? exop::MISS : math_sin(x))             \
    X(COS, exop::miss(x) ? exop::MISS : math_cos(x))             \
    X(SIGN, exop::sign(x))                                       \
    X(LOG10, exop::log10(x))                                     \
    X(TAN, exop::miss(x) ? exop::MISS : math_tan(x))             \
    X(ASIN, exop::miss(x) ? exop::MISS : math_asin(x))           \
    X(ACOS, exop::miss(x) ? exop::MISS : math_acos(x))           \
    X(NORMALDEN, exop::miss(x) ? exop::MISS : dist_normden(x))   \
    X(TRUNC, exop::miss(x) ? x : std::trunc(x))                  \
    X(FLOOR, exop::miss(x) ? x : std::floor(x))                  \
    X(CEIL, exop::miss(x) ? x : -std::floor(-x))                 \
    X(LOGIT, math_logit(x))                                      \
    X(INVLOGIT, math_invlogit(x))                                \
    X(CLOGLOG, math_cloglog(x))                                  \
    X(INVCLOGLOG, math_invcloglog(x))                            \
    X(TANH, math_tanh(x))                                        \
    X(ATANH, math_atanh(x))

// Two operands: a below, b on top; both are replaced by the value.  For the
// binary operators a is the left operand; for functions the first argument
// lies on top (b).
#define EXPR_BINARY_OPS(X)                                                   \
    X(OR, (a != 0 || b != 0) ? 1 : 0)                                        \
    X(AND, (a != 0 && b != 0) ? 1 : 0)                                       \
    X(EQ, exop::cmpval(a, ext) == exop::cmpval(b, ext) ? 1 : 0)              \
    X(NE, exop::cmpval(a, ext) != exop::cmpval(b, ext) ? 1 : 0)              \
    X(GE, exop::cmpval(a, ext) >= exop::cmpval(b, ext) ? 1 : 0)              \
    X(LE, exop::cmpval(a, ext) <= exop::cmpval(b, ext) ? 1 : 0)              \
    X(LT, exop::cmpval(a, ext) < exop::cmpval(b, ext) ? 1 : 0)               \
    X(GT, exop::cmpval(a, ext) > exop::cmpval(b, ext) ? 1 : 0)               \
    X(ADD, exop::miss2(a, b) ? exop::MISS : exop::arith(a + b))              \
    X(SUB, exop::miss2(a, b) ? exop::MISS : exop::arith(a - b))              \
    X(MUL, exop::miss2(a, b) ? exop::MISS : exop::arith(a* b))               \
    X(POW, exop::miss2(a, b) ? exop::MISS : math_pow(a, b))                  \
    X(DIV, (exop::miss2(a, b) | (b == 0)) ? exop::MISS : exop::arith(a / b)) \
    X(MOD, expr_mod(b, a))                                                   \
    X(RELDIF, math_reldif(b, a, ext))                                        \
    X(CHOP, expr_chop(b, a))                                                 \
    X(ATAN2, math_atan2(b, a))                                               \
    X(NORMALDEN2, dist_normden2(b, a))

// Three operands: a deepest, c on top (the first argument).
#define EXPR_TERNARY_OPS(X)               \
    X(CLIP, expr_clip(c, b, a))           \
    X(BINORMAL, dist_binormal(c, b, a))   \
    X(NORMALDEN3, dist_normden3(c, b, a)) \
    X(INRANGE, expr_inrange(c, b, a))

// Opcodes of several arguments whose count follows the opcode; the
// arguments lie on the stack last first.
#define EXPR_LIST_OPS(X)                \
    X(RECODE, expr_recode(args, n))     \
    X(MAX, expr_maxmin(args, n, true))  \
    X(MIN, expr_maxmin(args, n, false)) \
    X(INLIST, expr_inlist(args, n))     \
    X(IRECODE, expr_irecode(args, n))

// The opcodes the special-function, distribution and date routine runs
// (expr_runspecop, special_ops.cpp).
// The formatter lays a list of X(...) rows out differently on each run.
// clang-format off
#define EXPR_SPECIAL_OPS(X)                                                                          \
    X(CHI2TAIL) X(GAMMAP) X(TPROB) X(INVT) X(DATE) X(LNGAMMA) X(DIGAMMA) X(TRIGAMMA) X(FTAIL)         \
    X(IBETA) X(BINOMIAL) X(INVBINOMIAL) X(MDY) X(DOW) X(DAY) X(MONTH) X(YEAR) X(NCHI2) X(INVNCHI2)    \
    X(INVFTAIL) X(INVGAMMAP) X(NPNCHI2) X(INVCHI) X(COMB) X(LNFACTORIAL) X(DATE3) X(DOFY) X(DOFH)     \
    X(DOFQ) X(DOFM) X(DOFW) X(DOFD) X(HOFD) X(QOFD) X(MOFD) X(WOFD) X(HALFYEAR) X(QUARTER) X(WEEK)    \
    X(DOY) X(YEARLY) X(YEARLY3) X(HALFYEARLY) X(HALFYEARLY3) X(QUARTERLY) X(QUARTERLY3) X(MONTHLY)    \
    X(MONTHLY3) X(WEEKLY) X(WEEKLY3) X(YW) X(YM) X(YQ) X(YH) X(EABSK) X(CHI2) X(INVCHI2) X(TTAIL)     \
    X(INVTTAIL) X(FDIST) X(INVF) X(INVCHI2TAIL) X(LNBK) X(DIBK) X(TRIBK) X(GAMMADEN) X(BETADEN)       \
    X(INVIBETA) X(FDEN) X(NBETADEN) X(NIBETA) X(INVNIBETA) X(NFDEN) X(NFTAIL) X(INVNFTAIL)            \
    X(DGAMMAPDA) X(DGAMMAPDX) X(DGAMMAPDADA) X(DGAMMAPDADX) X(DGAMMAPDXDX) X(HYP2F1) X(TDEN)
// clang-format on
