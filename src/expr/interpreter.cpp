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

// Opcodes whose routines the library carries.
constexpr int ready_ops[] = {
    1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  18,  19,  20,  21,  22,  23,  35,
    36,  37,  38,  39,  40,  41,  42,  43,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  65,
    66,  67,  68,  69,  72,  73,  74,  75,  76,  77,  78,  79,  84,  85,  86,  87,  88,  89,  90,  92,
    107, 108, 109, 110, 112, 140, 141, 143, 144, 145, 178, 180, 184, 185, 186, 194, 195, 196, 197, 198, 199,
    200, 201, 204, 209, 210, 211, 212, 218, 235, 236, 237, 238, 239, 240, 248,
    // strings, uniform(), regular expressions
    24,  25,  27,  28,  29,  30,  31,  32,  33,  34,  98,  175, 176, 177, 179, 181, 182, 183, 202, 203,
    205, 213, 214, 242, 244, 245, 246, 247,
    // matrix operations (run by the matrix library)
    44,  45,  46,  47,  48,  49,  50,  52,  139, 208, 229, 51,  111, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130,
    131, 132, 133, 134, 135, 136, 137, 138, 206, 207,
    // special functions, distributions, dates
    14,  15,  16,  17,  26,  64,  70,  71,  80,  81,  82,  83,  93,  94,  95,  96,  97,  99,  100, 101,
    102, 103, 104, 105, 106, 142, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159,
    160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 187, 188, 189, 190, 191,
    192, 193, 215, 216, 217, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 230, 231, 232, 233, 234,
    241, 243,
};

struct readytable {
    bool ok[256] = {};
    constexpr readytable()
    {
        for (int op : ready_ops)
            ok[op] = true;
    }
};
constexpr readytable readiness;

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

bool expr_opready(int op) { return op >= 1 && op <= 248 && readiness.ok[op]; }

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
        case 1: sp--; num[sp] = (num[sp] != 0 || num[sp + 1] != 0) ? 1 : 0; break;
        case 2: sp--; num[sp] = (num[sp] != 0 && num[sp + 1] != 0) ? 1 : 0; break;
        case 3: sp--; num[sp] = cmpval(num[sp], ext) == cmpval(num[sp + 1], ext) ? 1 : 0; break;
        case 4: sp--; num[sp] = cmpval(num[sp], ext) != cmpval(num[sp + 1], ext) ? 1 : 0; break;
        case 5: sp--; num[sp] = cmpval(num[sp], ext) >= cmpval(num[sp + 1], ext) ? 1 : 0; break;
        case 6: sp--; num[sp] = cmpval(num[sp], ext) <= cmpval(num[sp + 1], ext) ? 1 : 0; break;
        case 7: sp--; num[sp] = cmpval(num[sp], ext) < cmpval(num[sp + 1], ext) ? 1 : 0; break;
        case 8: sp--; num[sp] = cmpval(num[sp], ext) > cmpval(num[sp + 1], ext) ? 1 : 0; break;
        case 18: num[sp] = num[sp] == 0 ? 1 : 0; break;
        // ---- arithmetic
        case 9: {
            sp--;
            double a = num[sp], b = num[sp + 1];
            num[sp] = (miss(a) || miss(b)) ? MISS : a + b;
            break;
        }
        case 10: {
            sp--;
            double a = num[sp], b = num[sp + 1];
            num[sp] = (miss(a) || miss(b)) ? MISS : a - b;
            break;
        }
        case 11: {
            sp--;
            double a = num[sp], b = num[sp + 1];
            num[sp] = (miss(a) || miss(b)) ? MISS : a * b;
            break;
        }
        case 12: {
            sp--;
            double a = num[sp], b = num[sp + 1];
            num[sp] = (miss(a) || miss(b)) ? MISS : math_pow(a, b);
            break;
        }
        case 13: {
            sp--;
            double a = num[sp], b = num[sp + 1];
            num[sp] = (miss(a) || miss(b) || b == 0) ? MISS : a / b;
            break;
        }
        case 54: num[sp] = miss(num[sp]) ? MISS : -num[sp]; break;
        // ---- constants, literals, observation numbers
        case 21: num[++sp] = expr_state.consts[*pc++ - 1]; break;
        case 35: litcopy(str[++ssp], *pc++, EXPR_STRMAX); break;
        case 84: num[++sp] = 1; break;
        case 85: num[++sp] = expr_svc_rc(); break;
        case 76: num[++sp] = static_cast<double>(obs - bd.subfirst + 1); break;
        case 77: num[++sp] = static_cast<double>(bd.sublast - bd.subfirst + 1); break;
        case 91: pc++; break;
        case 109: {
            // The operator text is parsed at every run into the scratch record.
            char text[EXPR_STRBUF];
            litcopy(text, *pc++, EXPR_STRMAX);
            int v = *pc++;
            prs_tsop rec;
            num[++sp] = prs_tsop_parse(rec, text) == 0 ? prs_ts_value(rec, v, static_cast<int>(obs)) : MISS;
            break;
        }
        // ---- running sums
        case 22: {
            int k = *pc++ - 1;
            double x = num[sp];
            if (!miss(x))
                rec->sums[k] += x;
            num[sp] = rec->sums[k];
            break;
        }
        // ---- variables
        case 74: num[++sp] = ds_getnum(*pc++, static_cast<int>(obs)); break;
        case 37: expr_ds_getstr(*pc++, obs, str[++ssp]); break;
        case 75:
        case 36: {
            int v = *pc++;
            double s = num[sp--];
            bool ok = !miss(s) && s >= -2147483648.0 && s <= 2147483647.0;
            int64_t i = 0;
            if (ok) {
                i = static_cast<int64_t>(std::trunc(s)) + bd.subfirst - 1;
                ok = i >= bd.subfirst && i <= bd.sublast && i >= 1 && i <= expr_ds_nobs();
            }
            if (op == 75)
                num[++sp] = ok ? expr_ds_getnum(v, i) : MISS;
            else if (ok)
                expr_ds_getstr(v, i, str[++ssp]);
            else
                str[++ssp][0] = '\0';
            break;
        }
        // ---- strings
        case 23: {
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
        case 38: case 39: case 40: case 41: case 42: case 43: {
            ssp -= 2;
            int c = std::strcmp(str[ssp + 1], str[ssp + 2]);   // unsigned byte order
            bool r = op == 38 ? c == 0 : op == 39 ? c >= 0 : op == 40 ? c <= 0 : op == 41 ? c < 0 : op == 42 ? c > 0 : c != 0;
            num[++sp] = r ? 1 : 0;
            break;
        }
        // ---- elementary functions
        case 19: num[sp] = miss(num[sp]) ? MISS : std::fabs(num[sp]); break;
        case 53: num[sp] = math_float(num[sp]); break;
        case 55: num[sp] = miss(num[sp]) ? MISS : math_ln(num[sp]); break;
        case 56: num[sp] = miss(num[sp]) ? MISS : math_exp(num[sp]); break;
        case 57: num[sp] = miss(num[sp]) ? MISS : math_sqrt(num[sp]); break;
        case 58: num[sp] = miss(num[sp]) ? MISS : dist_normal(num[sp]); break;
        case 59: num[sp] = miss(num[sp]) ? MISS : dist_invnormal(num[sp]); break;
        case 60: num[sp] = miss(num[sp]) ? MISS : math_atan(num[sp]); break;
        case 61: num[sp] = miss(num[sp]) ? MISS : math_sin(num[sp]); break;
        case 62: num[sp] = miss(num[sp]) ? MISS : math_cos(num[sp]); break;
        case 63: {
            double x = num[sp];
            num[sp] = miss(x) ? MISS : x > 0 ? 1 : x < 0 ? -1 : 0;
            break;
        }
        case 65: {
            double l = miss(num[sp]) ? MISS : math_ln(num[sp]);
            num[sp] = miss(l) ? MISS : l / std::log(10.0);
            break;
        }
        case 66: num[sp] = miss(num[sp]) ? MISS : math_tan(num[sp]); break;
        case 67: num[sp] = miss(num[sp]) ? MISS : math_asin(num[sp]); break;
        case 68: num[sp] = miss(num[sp]) ? MISS : math_acos(num[sp]); break;
        case 69: num[sp] = miss(num[sp]) ? MISS : dist_normden(num[sp]); break;
        case 72: num[sp] = miss(num[sp]) ? num[sp] : std::trunc(num[sp]); break;
        case 196: num[sp] = miss(num[sp]) ? num[sp] : std::floor(num[sp]); break;
        case 197: num[sp] = miss(num[sp]) ? num[sp] : -std::floor(-num[sp]); break;
        case 89: {
            int n = *pc++;
            if (n == 1) {
                num[sp] = math_round(num[sp], 1);
            } else {
                sp--;
                num[sp] = math_round(num[sp + 1], num[sp]);
            }
            break;
        }
        case 90: sp--; num[sp] = expr_mod(num[sp + 1], num[sp]); break;
        case 108: sp--; num[sp] = math_reldif(num[sp + 1], num[sp], interp_state.version >= 800); break;
        case 198: sp -= 2; num[sp] = expr_clip(num[sp + 2], num[sp + 1], num[sp]); break;
        case 199: sp--; num[sp] = expr_chop(num[sp + 1], num[sp]); break;
        case 86: sp -= 3; num[sp] = expr_autocode(num[sp + 3], num[sp + 2], num[sp + 1], num[sp]); break;
        case 235: num[sp] = math_logit(num[sp]); break;
        case 236: num[sp] = math_invlogit(num[sp]); break;
        case 237: num[sp] = math_cloglog(num[sp]); break;
        case 238: num[sp] = math_invcloglog(num[sp]); break;
        case 239: num[sp] = math_tanh(num[sp]); break;
        case 240: num[sp] = math_atanh(num[sp]); break;
        case 248: sp--; num[sp] = math_atan2(num[sp + 1], num[sp]); break;
        // ---- normal distribution
        case 107: sp -= 2; num[sp] = dist_binormal(num[sp + 2], num[sp + 1], num[sp]); break;
        case 141: sp--; num[sp] = dist_normden2(num[sp + 1], num[sp]); break;
        case 218: sp -= 2; num[sp] = dist_normden3(num[sp + 2], num[sp + 1], num[sp]); break;
        // ---- functions of several arguments (first argument on top)
        case 78: case 87: case 88: case 180: case 204: {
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
            num[sp] = op == 78 ? expr_recode(args, n)
                    : op == 87 ? expr_maxmin(args, n, true)
                    : op == 88 ? expr_maxmin(args, n, false)
                    : op == 204 ? expr_irecode(args, n)
                    : expr_inlist(args, n);
            break;
        }
        case 178: sp -= 2; num[sp] = expr_inrange(num[sp + 2], num[sp + 1], num[sp]); break;
        case 79: {
            int n = *pc++;
            double x = num[sp], a = num[sp - 1], b = num[sp - 2];
            double r = x == 0 ? b : (n == 4 && miss(x)) ? num[sp - 3] : a;
            sp -= n - 1;
            num[sp] = r;
            break;
        }
        case 110: {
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
        case 209: missflag = true; break;
        case 210: if (miss(num[sp--])) missflag = false; break;
        case 211: if (str[ssp--][0] == '\0') missflag = false; break;
        case 212: num[++sp] = missflag ? 0 : 1; break;
        // ---- by-groups, saved results, generator
        case 73: {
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
        case 92: {
            double n = num[sp];
            if (!miss(n)) {
                double t = std::trunc(n);
                num[sp] = (t >= 0 && t <= 20) ? expr_svc_result_table(static_cast<int>(t)) : MISS;
            }
            break;
        }
        case 140: num[++sp] = expr_svc_replay() ? 1 : 0; break;
        case 184: num[++sp] = expr_svc_by_active(); break;
        case 185: num[++sp] = expr_svc_by_lastcall(); break;
        case 186: num[++sp] = expr_svc_by_index(); break;
        case 20: num[++sp] = rng_uniform0(); break;
        // ---- strings, uniform(), regular expressions
        case 24: case 25: case 27: case 28: case 29: case 30: case 31: case 32: case 33: case 34:
        case 98: case 175: case 176: case 177: case 179: case 181: case 182: case 183: case 202:
        case 203: case 205: case 213: case 214: case 242: case 244: case 245: case 246: case 247:
            expr_runstrop(op, pc, num, sp, str, ssp);
            break;
        // ---- special functions, distributions, dates
        case 14: case 15: case 16: case 17: case 26: case 64: case 70: case 71: case 80: case 81:
        case 82: case 83: case 93: case 94: case 95: case 96: case 97: case 99: case 100: case 101:
        case 102: case 103: case 104: case 105: case 106: case 142: case 146: case 147: case 148:
        case 149: case 150: case 151: case 152: case 153: case 154: case 155: case 156: case 157:
        case 158: case 159: case 160: case 161: case 162: case 163: case 164: case 165: case 166:
        case 167: case 168: case 169: case 170: case 171: case 172: case 173: case 174: case 187:
        case 188: case 189: case 190: case 191: case 192: case 193: case 215: case 216: case 217:
        case 219: case 220: case 221: case 222: case 223: case 224: case 225: case 226: case 227:
        case 228: case 230: case 231: case 232: case 233: case 234: case 241: case 243:
            expr_runspecop(op, num, sp, str, ssp);
            break;
        // ---- graph series and class values
        case 194: sp--; num[sp] = expr_svc_servalue(num[sp + 1], num[sp]); break;
        case 195: {
            sp -= 2;
            expr_svc_serstr(num[sp + 2], num[sp + 1], str[++ssp], EXPR_STRMAX + 1);
            break;
        }
        case 200: {
            double v = expr_svc_clsnum(str[ssp--]);
            num[++sp] = v;
            break;
        }
        case 201: {
            char tmp[EXPR_STRBUF];
            expr_svc_clsstr(str[ssp], tmp, EXPR_STRMAX + 1);
            strcopy(str[ssp], tmp);
            break;
        }
        // ---- matrix names
        case 112: case 143: case 144: case 145: {
            char* m = mat[++msp];
            m[0] = op == 112 ? 'm' : op == 143 ? 'e' : op == 144 ? 'r' : 'R';
            litcopy(m + 1, *pc++, 32);
            break;
        }
        case 111: {
            char* m = mat[++msp];
            m[0] = 'm';
            size_t n = strnlen(str[ssp], 32);
            std::memcpy(m + 1, str[ssp], n);
            m[n + 1] = '\0';
            ssp--;
            break;
        }
        case 44: case 45: case 46: case 47: case 48: case 49: case 50: case 52: case 139: case 208:
        case 229:
        case 51: case 113: case 114: case 115: case 116: case 117: case 118: case 119: case 120:
        case 121: case 122: case 123: case 124: case 125: case 126: case 127: case 128: case 129:
        case 130: case 131: case 132: case 133: case 134: case 135: case 138: case 206: case 207: {
            expr_stacks st{num, sp, str, ssp, mat, msp};
            expr_svc_matop(op, -1, st);
            break;
        }
        case 136: case 137: {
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
