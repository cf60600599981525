// Opcodes of the special functions, distributions and dates: pop the
// arguments (the first argument lies on top of its stack), push the value.
#include "special_ops.h"

#include <cmath>

#include "expr_internal.h"
#include "zanto/core/dates.h"
#include "zanto/expr/date_parse.h"
#include "zanto/expr/mathfn.h"
#include "zanto/expr/specialfn.h"

namespace {

constexpr double MISS = MATH_MISSING;
// The negated comparison makes NaN count as missing too, since NaN < MISS is false. Values at or
// above MISS, including positive infinity, are caught the same way.
inline bool miss(double x) { return !(x < MISS); }

// Elapsed-date argument for dow/day/month/year: "." outside the 32-bit range.
double ymdpart(double x, int part)
{
    // This test has to come before the cast, because converting an out-of-range double to int is
    // undefined. Written as a negated range, it also turns NaN away, which fails both comparisons.
    if (!(x >= -2147483648.0 && x <= 2147483647.0))
        return MISS;
    // Fractions are dropped toward zero, so 10.9 gives day 10 and -1.5 gives day -1, not -2.
    int e = static_cast<int>(std::trunc(x));
    // Part 3 selects the day of the week; the other codes go straight to date_ymdpart, where the
    // callers below use 0 for year, 1 for month and 2 for day.
    int v = part == 3 ? date_dow(e) : date_ymdpart(e, part);
    // DATE_INVALID is an int marker, so it is mapped to MISS here to keep it from entering the
    // number stack as an ordinary value.
    return v == DATE_INVALID ? MISS : v;
}

}  // namespace

// sp and ssp index the current top entries and are references, so the caller sees every pop and
// push. The opcode's operands must already be on the stacks, as no depth is checked here.
void expr_runspecop(int op, double* num, int& sp, char (*str)[EXPR_STRBUF], int& ssp)
{
    // One, two, three and four arguments, first argument first.
    auto a1 = [&](double (*f)(double)) { num[sp] = f(num[sp]); };
    // With sp = 5, this sets sp = 4 and reads x from slot 5 and y from slot 4. The result is then
    // stored in slot 4, over y, which is why the operands are copied out first.
    auto pop2 = [&](double& x, double& y) {
        sp--;
        x = num[sp + 1];
        y = num[sp];
    };
    // Net effect is two entries fewer: from sp = 5 the arguments come from slots 5, 4 and 3, and
    // the result lands in slot 3.
    auto pop3 = [&](double& x, double& y, double& z) {
        sp -= 2;
        x = num[sp + 2];
        y = num[sp + 1];
        z = num[sp];
    };
    auto pop4 = [&](double& w, double& x, double& y, double& z) {
        sp -= 3;
        w = num[sp + 3];
        x = num[sp + 2];
        y = num[sp + 1];
        z = num[sp];
    };
    double a, b, c, d;
    switch (op) {
    // ---- special functions
    case EXPR_OP_LNGAMMA: num[sp] = miss(num[sp]) ? MISS : math_lngamma(num[sp]); break;
    // Missing input is answered here and never reaches the routine, whereas opcodes that use a1
    // hand over the raw value.
    case EXPR_OP_DIGAMMA: num[sp] = miss(num[sp]) ? MISS : math_digamma(num[sp]); break;
    case EXPR_OP_TRIGAMMA: num[sp] = miss(num[sp]) ? MISS : math_trigamma(num[sp]); break;
    case EXPR_OP_LNFACTORIAL: a1(math_lnfactorial); break;
    // Only the last parameter comes from the stack. The literals 2.0, 1.0 and 5.0 force floating
    // division; 2 / 3 in integers would be 0.
    case EXPR_OP_HYP2F1: num[sp] = math_hyp2f1(2.0 / 3, 1.0 / 3, 5.0 / 3, num[sp]); break;
    case EXPR_OP_COMB:
        pop2(a, b);
        num[sp] = math_comb(a, b);
        break;
    case EXPR_OP_GAMMAP:
        pop2(a, b);
        num[sp] = math_gammap(a, b);
        break;
    case EXPR_OP_DGAMMAPDA:
        pop2(a, b);
        num[sp] = math_dgammapda(a, b);
        break;
    case EXPR_OP_DGAMMAPDX:
        pop2(a, b);
        num[sp] = math_dgammapdx(a, b);
        break;
    case EXPR_OP_DGAMMAPDADA:
        pop2(a, b);
        num[sp] = math_dgammapdada(a, b);
        break;
    case EXPR_OP_DGAMMAPDADX:
        pop2(a, b);
        num[sp] = math_dgammapdadx(a, b);
        break;
    case EXPR_OP_DGAMMAPDXDX:
        pop2(a, b);
        num[sp] = math_dgammapdxdx(a, b);
        break;
    case EXPR_OP_INVGAMMAP:
        pop2(a, b);
        num[sp] = math_invgammap(a, b);
        break;
    case EXPR_OP_IBETA:
        pop3(a, b, c);
        num[sp] = math_ibeta(a, b, c);
        break;
    case EXPR_OP_INVIBETA:
        pop3(a, b, c);
        num[sp] = math_invibeta(a, b, c);
        break;
    case EXPR_OP_LNBK:
        pop2(a, b);
        num[sp] = math_lnbk(a, b);
        break;
    case EXPR_OP_DIBK:
        pop2(a, b);
        num[sp] = math_dibk(a, b);
        break;
    case EXPR_OP_TRIBK:
        pop2(a, b);
        num[sp] = math_tribk(a, b);
        break;
    // ---- distributions (expression order -> routine order)
    case EXPR_OP_CHI2:
        // The operands are swapped for the routine: expression arguments (2, 5) become
        // dist_chi2(5, 2). The inverse forms below keep expression order, so check each call
        // separately.
        pop2(a, b);
        num[sp] = dist_chi2(b, a);
        break;
    case EXPR_OP_CHI2TAIL:
        pop2(a, b);
        num[sp] = dist_chi2tail(b, a);
        break;
    case EXPR_OP_INVCHI2:
        pop2(a, b);
        num[sp] = dist_invchi2(a, b);
        break;
    case EXPR_OP_INVCHI2TAIL:
        pop2(a, b);
        num[sp] = dist_invchi2tail(a, b);
        break;
    case EXPR_OP_INVCHI:
        pop2(a, b);
        num[sp] = dist_invchi(a, b);
        break;
    case EXPR_OP_GAMMADEN:
        pop4(a, b, c, d);
        num[sp] = dist_gammaden(a, b, c, d);
        break;
    case EXPR_OP_FDEN:
        pop3(a, b, c);
        num[sp] = dist_fden(a, b, c);
        break;
    case EXPR_OP_FDIST:
        pop3(a, b, c);
        // The third argument moves to the front: (3, 10, 4.5) becomes dist_fcdf(4.5, 3, 10). One
        // missing operand is enough to make the result missing.
        num[sp] = (miss(a) || miss(b) || miss(c)) ? MISS : dist_fcdf(c, a, b);
        break;
    case EXPR_OP_FTAIL:
        pop3(a, b, c);
        num[sp] = (miss(a) || miss(b) || miss(c)) ? MISS : dist_ftail(c, a, b);
        break;
    case EXPR_OP_INVF:
        pop3(a, b, c);
        num[sp] = dist_invf(a, b, c);
        break;
    case EXPR_OP_INVFTAIL:
        pop3(a, b, c);
        num[sp] = dist_invftail(a, b, c);
        break;
    case EXPR_OP_TDEN:
        pop2(a, b);
        // The density keeps expression order, while the tail, two-sided and inverse t opcodes that
        // follow swap their operands.
        num[sp] = dist_tden(a, b);
        break;
    case EXPR_OP_TTAIL:
        pop2(a, b);
        num[sp] = dist_ttail(b, a);
        break;
    case EXPR_OP_TPROB:
        pop2(a, b);
        num[sp] = dist_tprob(b, a);
        break;
    case EXPR_OP_INVTTAIL:
        pop2(a, b);
        num[sp] = dist_invttail(b, a);
        break;
    case EXPR_OP_INVT:
        pop2(a, b);
        num[sp] = dist_invt(b, a);
        break;
    case EXPR_OP_BETADEN:
        pop3(a, b, c);
        num[sp] = dist_betaden(a, b, c);
        break;
    case EXPR_OP_BINOMIAL:
        pop3(a, b, c);
        // The first two arguments pass through math_trunc before the call; the third is handed
        // over unchanged. The inverse below gets all three as they are.
        num[sp] = dist_binomial(math_trunc(a), math_trunc(b), c);
        break;
    case EXPR_OP_INVBINOMIAL:
        pop3(a, b, c);
        num[sp] = dist_invbinomial(a, b, c);
        break;
    case EXPR_OP_NCHI2:
        pop3(a, b, c);
        num[sp] = dist_nchi2(a, b, c);
        break;
    case EXPR_OP_INVNCHI2:
        pop3(a, b, c);
        num[sp] = dist_invnchi2(a, b, c);
        break;
    case EXPR_OP_NPNCHI2:
        pop3(a, b, c);
        num[sp] = dist_npnchi2(a, b, c);
        break;
    case EXPR_OP_NIBETA:
        pop4(a, b, c, d);
        num[sp] = dist_nibeta(a, b, c, d);
        break;
    case EXPR_OP_NBETADEN:
        pop4(a, b, c, d);
        num[sp] = dist_nbetaden(a, b, c, d);
        break;
    case EXPR_OP_INVNIBETA:
        pop4(a, b, c, d);
        num[sp] = dist_invnibeta(a, b, c, d);
        break;
    case EXPR_OP_NFTAIL:
        pop4(a, b, c, d);
        num[sp] = dist_nftail(a, b, c, d);
        break;
    case EXPR_OP_NFDEN:
        pop4(a, b, c, d);
        num[sp] = dist_nfden(a, b, c, d);
        break;
    case EXPR_OP_INVNFTAIL:
        pop4(a, b, c, d);
        num[sp] = dist_invnftail(a, b, c, d);
        break;
    case EXPR_OP_EABSK:
        pop3(a, b, c);
        num[sp] = dist_eabsk(a, b, c);
        break;
    // ---- dates
    case EXPR_OP_MDY:
        pop3(a, b, c);
        num[sp] = (miss(a) || miss(b) || miss(c)) ? MISS : date_mdy(a, b, c);
        break;
    case EXPR_OP_DOW: num[sp] = ymdpart(num[sp], 3); break;
    case EXPR_OP_DAY: num[sp] = ymdpart(num[sp], 2); break;
    case EXPR_OP_MONTH: num[sp] = ymdpart(num[sp], 1); break;
    case EXPR_OP_YEAR: num[sp] = ymdpart(num[sp], 0); break;
    case EXPR_OP_DOFY: a1(date_dofy); break;
    case EXPR_OP_DOFH: a1(date_dofh); break;
    case EXPR_OP_DOFQ: a1(date_dofq); break;
    case EXPR_OP_DOFM: a1(date_dofm); break;
    case EXPR_OP_DOFW: a1(date_dofw); break;
    // Daily dates need no conversion, so the value stays as it is, fraction included; only NaN and
    // values at or above MISS are normalised to MISS.
    case EXPR_OP_DOFD: num[sp] = miss(num[sp]) ? MISS : num[sp]; break;
    case EXPR_OP_HOFD: a1(date_hofd); break;
    case EXPR_OP_QOFD: a1(date_qofd); break;
    case EXPR_OP_MOFD: a1(date_mofd); break;
    case EXPR_OP_WOFD: a1(date_wofd); break;
    case EXPR_OP_HALFYEAR: a1(date_halfyear); break;
    case EXPR_OP_QUARTER: a1(date_quarter); break;
    case EXPR_OP_WEEK: a1(date_week); break;
    case EXPR_OP_DOY: a1(date_doy); break;
    case EXPR_OP_YW:
        pop2(a, b);
        // The four year-and-period opcodes share one routine, and the letter picks the period.
        num[sp] = date_yperiod('w', a, b);
        break;
    case EXPR_OP_YM:
        pop2(a, b);
        num[sp] = date_yperiod('m', a, b);
        break;
    case EXPR_OP_YQ:
        pop2(a, b);
        num[sp] = date_yperiod('q', a, b);
        break;
    case EXPR_OP_YH:
        pop2(a, b);
        num[sp] = date_yperiod('h', a, b);
        break;
    case EXPR_OP_DATE:
    case EXPR_OP_DATE3:
    case EXPR_OP_YEARLY:
    case EXPR_OP_YEARLY3:
    case EXPR_OP_HALFYEARLY:
    case EXPR_OP_HALFYEARLY3:
    case EXPR_OP_QUARTERLY:
    case EXPR_OP_QUARTERLY3:
    case EXPR_OP_MONTHLY:
    case EXPR_OP_MONTHLY3:
    case EXPR_OP_WEEKLY:
    case EXPR_OP_WEEKLY3: {
        // Two strings (text on top, then the mask) and, for the odd forms
        // and 142, a top year on the number stack.
        bool three = op == EXPR_OP_DATE3 || (op >= 160 && op % 2 == 1);
        // The year is popped before the result is pushed, so the result can reuse its slot.
        // Two-string forms leave the number stack alone and pass MISS instead.
        double top = three ? num[sp--] : MISS;
        const char* text = str[ssp];
        const char* mask = str[ssp - 1];
        double v;
        if (op == EXPR_OP_DATE || op == EXPR_OP_DATE3) {
            v = date_parse(text, mask, top);
        } else {
            // The letter order must follow the opcode order, with each period owning two
            // consecutive codes starting at 160.
            static const char letters[] = {'y', 'h', 'q', 'm', 'w'};
            // Integer division folds each pair onto one letter: 160 and 161 give index 0, 'y'; 165
            // gives 5 / 2 = 2, 'q'; 169 gives 4, 'w'.
            v = date_parse_periodic(letters[(op - 160) / 2], text, mask, top);
        }
        ssp -= 2;
        // From sp = 2, a two-string form ends at sp = 3, while a form with a year drops to 1 and
        // returns to 2.
        num[++sp] = v;
        break;
    }
    // An opcode not listed above leaves both stacks untouched and reports nothing.
    default: break;
    }
}
