// Opcodes of the special functions, distributions and dates: pop the
// arguments (the first argument lies on top of its stack), push the value.
#include "special_ops.h"

#include <cmath>

#include "zanto/dates.h"
#include "zanto/mathfn.h"
#include "zanto/specialfn.h"

namespace {

constexpr double MISS = MATH_MISSING;
inline bool miss(double x) { return !(x < MISS); }

// Elapsed-date argument for dow/day/month/year: "." outside the 32-bit range.
double ymdpart(double x, int part)
{
    if (!(x >= -2147483648.0 && x <= 2147483647.0))
        return MISS;
    int e = static_cast<int>(std::trunc(x));
    int v = part == 3 ? date_dow(e) : date_ymdpart(e, part);
    return v == DATE_INVALID ? MISS : v;
}

}  // namespace

void expr_runspecop(int op, double* num, int& sp, char (*str)[EXPR_STRBUF], int& ssp)
{
    // One, two, three and four arguments, first argument first.
    auto a1 = [&](double (*f)(double)) { num[sp] = f(num[sp]); };
    auto pop2 = [&](double& x, double& y) {
        sp--;
        x = num[sp + 1];
        y = num[sp];
    };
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
    case 64: num[sp] = miss(num[sp]) ? MISS : math_lngamma(num[sp]); break;
    case 70: num[sp] = miss(num[sp]) ? MISS : math_digamma(num[sp]); break;
    case 71: num[sp] = miss(num[sp]) ? MISS : math_trigamma(num[sp]); break;
    case 106: a1(math_lnfactorial); break;
    case 241: num[sp] = math_hyp2f1(2.0 / 3, 1.0 / 3, 5.0 / 3, num[sp]); break;
    case 105: pop2(a, b); num[sp] = math_comb(a, b); break;
    case 15: pop2(a, b); num[sp] = math_gammap(a, b); break;
    case 230: pop2(a, b); num[sp] = math_dgammapda(a, b); break;
    case 231: pop2(a, b); num[sp] = math_dgammapdx(a, b); break;
    case 232: pop2(a, b); num[sp] = math_dgammapdada(a, b); break;
    case 233: pop2(a, b); num[sp] = math_dgammapdadx(a, b); break;
    case 234: pop2(a, b); num[sp] = math_dgammapdxdx(a, b); break;
    case 102: pop2(a, b); num[sp] = math_invgammap(a, b); break;
    case 81: pop3(a, b, c); num[sp] = math_ibeta(a, b, c); break;
    case 221: pop3(a, b, c); num[sp] = math_invibeta(a, b, c); break;
    case 215: pop2(a, b); num[sp] = math_lnbk(a, b); break;
    case 216: pop2(a, b); num[sp] = math_dibk(a, b); break;
    case 217: pop2(a, b); num[sp] = math_tribk(a, b); break;
    // ---- distributions (expression order -> routine order)
    case 187: pop2(a, b); num[sp] = dist_chi2(b, a); break;
    case 14: pop2(a, b); num[sp] = dist_chi2tail(b, a); break;
    case 188: pop2(a, b); num[sp] = dist_invchi2(a, b); break;
    case 193: pop2(a, b); num[sp] = dist_invchi2tail(a, b); break;
    case 104: pop2(a, b); num[sp] = dist_invchi(a, b); break;
    case 219: pop4(a, b, c, d); num[sp] = dist_gammaden(a, b, c, d); break;
    case 222: pop3(a, b, c); num[sp] = dist_fden(a, b, c); break;
    case 191:
        pop3(a, b, c);
        num[sp] = (miss(a) || miss(b) || miss(c)) ? MISS : dist_fcdf(c, a, b);
        break;
    case 80:
        pop3(a, b, c);
        num[sp] = (miss(a) || miss(b) || miss(c)) ? MISS : dist_ftail(c, a, b);
        break;
    case 192: pop3(a, b, c); num[sp] = dist_invf(a, b, c); break;
    case 101: pop3(a, b, c); num[sp] = dist_invftail(a, b, c); break;
    case 243: pop2(a, b); num[sp] = dist_tden(a, b); break;
    case 189: pop2(a, b); num[sp] = dist_ttail(b, a); break;
    case 16: pop2(a, b); num[sp] = dist_tprob(b, a); break;
    case 190: pop2(a, b); num[sp] = dist_invttail(b, a); break;
    case 17: pop2(a, b); num[sp] = dist_invt(b, a); break;
    case 220: pop3(a, b, c); num[sp] = dist_betaden(a, b, c); break;
    case 82: pop3(a, b, c); num[sp] = dist_binomial(math_trunc(a), math_trunc(b), c); break;
    case 83: pop3(a, b, c); num[sp] = dist_invbinomial(a, b, c); break;
    case 99: pop3(a, b, c); num[sp] = dist_nchi2(a, b, c); break;
    case 100: pop3(a, b, c); num[sp] = dist_invnchi2(a, b, c); break;
    case 103: pop3(a, b, c); num[sp] = dist_npnchi2(a, b, c); break;
    case 224: pop4(a, b, c, d); num[sp] = dist_nibeta(a, b, c, d); break;
    case 223: pop4(a, b, c, d); num[sp] = dist_nbetaden(a, b, c, d); break;
    case 225: pop4(a, b, c, d); num[sp] = dist_invnibeta(a, b, c, d); break;
    case 227: pop4(a, b, c, d); num[sp] = dist_nftail(a, b, c, d); break;
    case 226: pop4(a, b, c, d); num[sp] = dist_nfden(a, b, c, d); break;
    case 228: pop4(a, b, c, d); num[sp] = dist_invnftail(a, b, c, d); break;
    case 174: pop3(a, b, c); num[sp] = dist_eabsk(a, b, c); break;
    // ---- dates
    case 93:
        pop3(a, b, c);
        num[sp] = (miss(a) || miss(b) || miss(c)) ? MISS : date_mdy(a, b, c);
        break;
    case 94: num[sp] = ymdpart(num[sp], 3); break;
    case 95: num[sp] = ymdpart(num[sp], 2); break;
    case 96: num[sp] = ymdpart(num[sp], 1); break;
    case 97: num[sp] = ymdpart(num[sp], 0); break;
    case 146: a1(date_dofy); break;
    case 147: a1(date_dofh); break;
    case 148: a1(date_dofq); break;
    case 149: a1(date_dofm); break;
    case 150: a1(date_dofw); break;
    case 151: num[sp] = miss(num[sp]) ? MISS : num[sp]; break;
    case 152: a1(date_hofd); break;
    case 153: a1(date_qofd); break;
    case 154: a1(date_mofd); break;
    case 155: a1(date_wofd); break;
    case 156: a1(date_halfyear); break;
    case 157: a1(date_quarter); break;
    case 158: a1(date_week); break;
    case 159: a1(date_doy); break;
    case 170: pop2(a, b); num[sp] = date_yperiod('w', a, b); break;
    case 171: pop2(a, b); num[sp] = date_yperiod('m', a, b); break;
    case 172: pop2(a, b); num[sp] = date_yperiod('q', a, b); break;
    case 173: pop2(a, b); num[sp] = date_yperiod('h', a, b); break;
    case 26: case 142: case 160: case 161: case 162: case 163: case 164: case 165: case 166: case 167:
    case 168: case 169: {
        // Two strings (text on top, then the mask) and, for the odd forms
        // and 142, a top year on the number stack.
        bool three = op == 142 || (op >= 160 && op % 2 == 1);
        double top = three ? num[sp--] : MISS;
        const char* text = str[ssp];
        const char* mask = str[ssp - 1];
        double v;
        if (op == 26 || op == 142) {
            v = date_parse(text, mask, top);
        } else {
            static const char letters[] = {'y', 'h', 'q', 'm', 'w'};
            v = date_parse_periodic(letters[(op - 160) / 2], text, mask, top);
        }
        ssp -= 2;
        num[++sp] = v;
        break;
    }
    default:
        break;
    }
}
