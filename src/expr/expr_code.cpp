// Compiled expressions: the process-wide pools of constants and literals, the
// function table and the opcode table, and the resets that commands call
// between compilations.
#include <cstring>
#include <iterator>

#include "expr_internal.h"
#include "zanto/core/matrix_state.h"
#include "zanto/output/print.h"

expr_state_t expr_state;
expr_bounds_t expr_bounds;

const expr_fn expr_functab[] = {
#define ONE expr_fnform::ONE
#define PLAIN expr_fnform::PLAIN
#define COUNT expr_fnform::COUNT
#define MATSCALAR expr_fnform::MATSCALAR
#define MATRIX expr_fnform::MATRIX
#define NAMEARG expr_fnform::NAMEARG
#define MATARGS expr_fnform::MATARGS
#define RESERVED expr_fnform::RESERVED
#define RESERVED_MAT expr_fnform::RESERVED_MAT
#define EXPR_FN(name, op, fewest, most, kinds, result, vfrom, vbelow, form) \
    {#name, op, fewest, most, kinds, result, vfrom, vbelow, form},
#include "function_table.def"
#undef EXPR_FN
#undef ONE
#undef PLAIN
#undef COUNT
#undef MATSCALAR
#undef MATRIX
#undef NAMEARG
#undef MATARGS
#undef RESERVED
#undef RESERVED_MAT
};
const int expr_nfunctab = sizeof(expr_functab) / sizeof(expr_functab[0]);

// ---- The opcode table (opcodes.def) -------------------------------------------

namespace {

// The rows of opcodes.def; names in lower case.
struct opname {
    char s[16] = {};
    constexpr opname(const char* n)
    {
        for (int i = 0; i < 15 && n[i]; ++i)
            s[i] = n[i] >= 'A' && n[i] <= 'Z' ? static_cast<char>(n[i] - 'A' + 'a') : n[i];
    }
};
constexpr opname opnames[] = {
#define EXPR_OP(c, n, w, r) opname(#n),
#include "zanto/expr/opcodes.def"
#undef EXPR_OP
};
struct opcols {
    int code, words;
    bool ready;
};
constexpr opcols opcolumns[] = {
#define EXPR_OP(c, n, w, r) {c, w, r != 0},
#include "zanto/expr/opcodes.def"
#undef EXPR_OP
};

// Opcode number -> row index + 1 (0: no such opcode).
struct opindex {
    int row[256] = {};
    constexpr opindex()
    {
        for (int i = 0; i < int(std::size(opcolumns)); ++i)
            row[opcolumns[i].code] = i + 1;
    }
};
constexpr opindex opidx;

const opcols* column(int op) { return op >= 0 && op < 256 && opidx.row[op] ? &opcolumns[opidx.row[op] - 1] : nullptr; }

}  // namespace

int expr_opwords(int op)
{
    const opcols* c = column(op);
    return c ? c->words : 0;
}

const char* expr_opname(int op) { return op >= 0 && op < 256 && opidx.row[op] ? opnames[opidx.row[op] - 1].s : "?"; }

bool expr_opready(int op)
{
    const opcols* c = column(op);
    return c && c->ready;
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
    int rc = out_errline("too many literals\n", 130);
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
