// Compiled expressions: the process-wide pools of constants and literals, the
// function tables, and the resets that commands call between compilations.
#include <cstring>

#include "expr_internal.h"
#include "zanto/matrix_state.h"

expr_state_t expr_state;
expr_bounds_t expr_bounds;

const expr_fn expr_functab[] = {
#define EXPR_FN(name, op, nargs, argkind, reskind) {#name, op, nargs, argkind, reskind},
#include "function_table.def"
#undef EXPR_FN
};
const int expr_nfunctab = sizeof(expr_functab) / sizeof(expr_functab[0]);
static_assert(sizeof(expr_functab) / sizeof(expr_functab[0]) == 149, "the main function table has 149 entries");

const expr_oldfn expr_oldfuncs[] = {
    {"invchi", 104, 2, 0, 0, 600},
    {"invt", 17, 2, 0, 0, 600},
};
const int expr_noldfuncs = sizeof(expr_oldfuncs) / sizeof(expr_oldfuncs[0]);

const expr_varfn expr_varfuncs[] = {
    {"recode", 78, 3, 255, 0, 0},
    {"irecode", 204, 2, 255, 0, 0},
    {"max", 87, 2, 255, 0, 0},
    {"min", 88, 2, 255, 0, 0},
    {"round", 89, 1, 2, 0, 0},
};
const int expr_nvarfuncs = sizeof(expr_varfuncs) / sizeof(expr_varfuncs[0]);

const expr_matscalfn expr_matscalfuncs[] = {
    {"trace", 44}, {"det", 45}, {"rowsof", 47}, {"colsof", 48},
    {"diag0cnt", 52}, {"matmissing", 208}, {"issym", 229}, {"issymmetric", 229},
};
const int expr_nmatscalfuncs = sizeof(expr_matscalfuncs) / sizeof(expr_matscalfuncs[0]);

const expr_matfn expr_matfuncs[] = {
    {"I", 113, 1, EK_NUM}, {"J", 114, 3, EK_NUM}, {"matuniform", 115, 2, EK_NUM},
    {"syminv", 127, 1, EK_MAT}, {"corr", 128, 1, EK_MAT}, {"diag", 129, 1, EK_MAT},
    {"vecdiag", 130, 1, EK_MAT}, {"cholesky", 131, 1, EK_MAT}, {"inv", 132, 1, EK_MAT},
    {"hadamard", 206, 2, EK_MAT}, {"vec", 207, 1, EK_MAT},
};
const int expr_nmatfuncs = sizeof(expr_matfuncs) / sizeof(expr_matfuncs[0]);

int expr_opwords(int op)
{
    switch (op) {
    case 21: case 22: case 28: case 35: case 36: case 37: case 74: case 75: case 78: case 79:
    case 87: case 88: case 89: case 91: case 110: case 112: case 136: case 137: case 143:
    case 144: case 145: case 180: case 181: case 204:
        return 1;
    case 109:
        return 2;
    default:
        return 0;
    }
}

void expr_resetpools()
{
    expr_state.nconst = 0;
    expr_state.litused = 0;
    // Matrices are looked up among the estimation results ("_b", "VCE") until
    // a command says otherwise.
    mat_state.curns = 5;
}

void expr_resetsums()
{
    if (expr_state.standing_exp)
        std::memset(expr_state.standing_exp->sums, 0, sizeof expr_state.standing_exp->sums);
    if (expr_state.standing_if)
        std::memset(expr_state.standing_if->sums, 0, sizeof expr_state.standing_if->sums);
}

void expr_resetall()
{
    expr_resetpools();
    expr_resetsums();
}

// A full pool: the message, then the end of the compilation in progress.
static int poolfull()
{
    int rc = expr_errtext("too many literals", 130);
    if (expr_state.compiling > 0)
        throw expr_abort{rc};
    return -rc;
}

int expr_addconst(double v)
{
    for (int i = 0; i < expr_state.nconst; i++)
        if (expr_state.consts[i] == v)
            return i + 1;
    if (expr_state.nconst >= EXPR_MAXCONST)
        return poolfull();
    expr_state.consts[expr_state.nconst++] = v;
    return expr_state.nconst;
}

int expr_addlit(std::string_view text)
{
    // The text ends at its first NUL, as the pool holds NUL-terminated strings.
    if (auto z = text.find('\0'); z != std::string_view::npos)
        text = text.substr(0, z);
    int off = 0;
    while (off < expr_state.litused) {
        const char* s = expr_state.lits + off;
        size_t n = std::strlen(s);
        if (n == text.size() && std::memcmp(s, text.data(), n) == 0)
            return off;
        off += static_cast<int>(n) + 1;
    }
    if (static_cast<int>(text.size()) + 1 > EXPR_LITSIZE - expr_state.litused)
        return poolfull();
    off = expr_state.litused;
    std::memcpy(expr_state.lits + off, text.data(), text.size());
    expr_state.lits[off + text.size()] = '\0';
    expr_state.litused += static_cast<int>(text.size()) + 1;
    return off;
}
