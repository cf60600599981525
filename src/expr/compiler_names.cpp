// The expression compiler's leaves: names (variables, time-series operated
// variables, matrices, scalars), function calls by the function table and
// the syntactic forms (sum(), missing(), date literals, r(), e(), c(), ...),
// matrix subscripts and coefficient references.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compiler_internal.h"
#include "zanto/core/dates.h"
#include "zanto/expr/date_parse.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/rc.h"
#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/data/command_record.h"
#include "zanto/expr/mathfn.h"

namespace exprc {

namespace {

// Date literal by letter; "." when invalid.
bool dateletter(const std::string& name) { return name.size() == 1 && std::strchr("dhmqwy", name[0]) != nullptr; }

void savedresult(const std::string& fn, int b, int e)
{
    std::string name = sub(b, e);
    int cls = fn == "r" ? 3 : fn == "return" ? 4 : fn == "e" ? 5 : 6;
    if (cls == 5 && name == "sample") {
        int v = 0;
        if (expr_svc_estate() != 0) {
            for (int i = 1; i <= expr_ds_committed(); i++)
                if (std::strcmp(expr_ds_name(i), "(e)") == 0)
                    v = i;
        }
        if (v)
            expr_emit(EXPR_OP_NUMVAR, v, EK_NUM);
        else
            emitconst(0);
        return;
    }
    if (cls == 5 && (name == "b" || name == "V")) {
        // The estimation results' "_b" and "VCE", fetched by get().
        if (!C->matctx)
            failstd(509);
        emitlit(name == "b" ? "_b" : "VCE");
        popk(EK_STR);
        expr_emit(EXPR_OP_MATBYSTR, -1, EK_MAT);
        popk(EK_MAT);
        C->rec->tmpmat = 1;
        expr_emit(EXPR_OP_GET, -1, EK_MAT);
        return;
    }
    double value = MISS;
    std::string text;
    int kind = expr_svc_result(cls, name.c_str(), &value, &text);
    switch (kind) {
    case 15: emitconst(value); return;
    case 258:
        if (text.size() > 79)
            text.resize(79);
        emitlit(text);
        return;
    case 9: {
        if (cls == 6)
            failstd(198);
        int off = expr_addlit(name);
        expr_emit(cls == 5 ? EXPR_OP_EMATRIX : cls == 3 ? EXPR_OP_RMATRIX : EXPR_OP_RETMATRIX, off, EK_MAT);
        return;
    }
    case 0:
        if (int rc = lex_chkname(name.c_str(), true))
            fail(rc);
        emitconst(MISS);
        return;
    default: failstd(198);
    }
}

void cvalue(int b, int e)
{
    std::string name = sub(b, e);
    if (name.empty() || name.find(',') != std::string::npos)
        failstd(133);
    std::string text;
    double value = 0;
    int kind = expr_svc_cval(name.c_str(), &text, &value);
    if (kind == 1) {
        emitconst(value);
    } else if (kind == 2) {
        if (text.size() > 80)
            text.resize(80);
        emitlit(text);
    } else {
        failtext("c(" + name + ") undefined", 133);
    }
}

[[noreturn]] void unknownfn(const std::string& name) { failtext("Unknown function " + name + "()", 133); }

// tin(a,b) and twithin(a,b): a <= t <= b (or a < t < b) for the time variable t
// named by the characteristic _dta[_TStvar], the bounds read by its display
// format.  An empty side has no bound; no bounds at all give the constant 1.
void timerange(bool inclusive, int b, int e)
{
    char tname[40] = {};
    ds_chargetn("_dta", "_TStvar", tname, sizeof tname);
    const int tv = tname[0] ? var_find(tname) : 0;
    if (tv == 0)
        fail(expr_errstd(6101));
    if (ds_isstrtype(var_type(tv)))
        failstd(109);
    // The letter of the time variable's format: "%t" + letter, or "%d".
    const char letter = nfmt_timeletter(ds_vartab.fmt[tv - 1], 'n');
    const std::string t = sub(b, e);
    const std::size_t comma = t.find(',');
    if (comma == std::string::npos)
        failstd(198);
    auto bound = [&](const std::string& side, bool* given) {
        std::size_t i = side.find_first_not_of(' ');
        *given = i != std::string::npos;
        if (!*given)
            return 0.0;
        const std::size_t j = side.find_last_not_of(' ');
        const std::string s2 = side.substr(i, j - i + 1);
        const double v = expr_datelit(letter, s2.data(), s2.data() + s2.size());
        if (v >= MISS)
            failstd(198);
        return v;
    };
    bool hasa = false, hasb = false;
    const double a = bound(t.substr(0, comma), &hasa);
    const double z = bound(t.substr(comma + 1), &hasb);
    const int cmp = inclusive ? EXPR_OP_LE : EXPR_OP_LT;
    if (hasa) {
        emitconst(a);
        expr_emit(EXPR_OP_NUMVAR, tv, EK_NUM);
        popk(EK_NUM);
        popk(EK_NUM);
        expr_emit(cmp, -1, EK_NUM);
    }
    if (hasb) {
        expr_emit(EXPR_OP_NUMVAR, tv, EK_NUM);
        emitconst(z);
        popk(EK_NUM);
        popk(EK_NUM);
        expr_emit(cmp, -1, EK_NUM);
    }
    if (hasa && hasb) {
        popk(EK_NUM);
        popk(EK_NUM);
        expr_emit(EXPR_OP_AND, -1, EK_NUM);
    }
    if (!hasa && !hasb)
        emitconst(1);
}

// Compiles the arguments last first; returns their count.
int compileargs(const std::vector<std::pair<int, int>>& args)
{
    for (size_t i = args.size(); i-- > 0;)
        expr_parse(args[i].first, args[i].second);
    return static_cast<int>(args.size());
}

// Kind of argument i (0 = first) after compileargs.
int argkind(int i) { return C->kinds[C->nk - 1 - i]; }

void checkready(const std::string& name, int op)
{
    if (!expr_opready(op))
        unknownfn(name);
}

int kindof(char letter) { return letter == 's' ? EK_STR : letter == 'm' ? EK_MAT : EK_NUM; }

// A matrix argument of a function that reads numbers from matrices: names
// are matrices first, and a string names the matrix.
void matargument(int b, int e)
{
    {
        flagguard vg(C->varsfirst, false);
        flagguard ig(C->inmatarg, true);
        expr_parse(b, e);
    }
    if (topkind() == EK_STR) {
        pop();
        expr_emit(EXPR_OP_MATBYSTR, -1, EK_MAT);
    }
}

// Kind of argument k of a table row (the last letter repeats).
int argkindof(const expr_fn& f, int k)
{
    const int n = static_cast<int>(std::strlen(f.kinds));
    return n == 0 ? EK_NONE : kindof(f.kinds[k < n ? k : n - 1]);
}

bool fits_version(const expr_fn& f, int ver)
{
    return (f.vfrom == 0 || ver >= f.vfrom) && (f.vbelow == 0 || ver < f.vbelow);
}

bool matrix_only(const expr_fn& f)
{
    return f.form == expr_fnform::MATRIX || f.form == expr_fnform::NAMEARG || f.form == expr_fnform::RESERVED_MAT;
}

// A function of the table: rows holds the rows of its name that apply now
// (several when the argument count or kind chooses the opcode).
void tablefn(const std::string& name, const expr_fn* const* rows, int nrows, int b, int e,
             const std::vector<std::pair<int, int>>& args)
{
    const int nargs = static_cast<int>(args.size());
    const expr_fn* f = rows[0];
    bool bykind = false;
    if (nrows == 1) {
        checkready(name, f->op);
    } else {
        bykind = true;
        for (int i = 1; i < nrows; i++)
            if (rows[i]->fewest != f->fewest || rows[i]->most != f->most)
                bykind = false;
        if (!bykind) {
            // The argument count chooses the row.
            f = nullptr;
            for (int i = 0; i < nrows && !f; i++)
                if (nargs >= rows[i]->fewest && nargs <= rows[i]->most)
                    f = rows[i];
            if (!f)
                failstd(198);
            checkready(name, f->op);
        }
    }
    switch (f->form) {
    case expr_fnform::RESERVED:
    case expr_fnform::RESERVED_MAT: unknownfn(name);
    case expr_fnform::ONE:
        expr_parse(b, e);
        popk(argkindof(*f, 0));
        expr_emit(f->op, -1, kindof(f->result));
        return;
    case expr_fnform::NAMEARG: {
        // The argument is a matrix name taken as text.
        const std::string arg = sub(b, e);
        if (arg.empty() || arg.size() > 32)
            failstd(198);
        emitlit(arg);
        popk(EK_STR);
        expr_emit(EXPR_OP_MATBYSTR, -1, EK_MAT);
        if (f->op != EXPR_OP_MATBYSTR) {
            popk(EK_MAT);
            C->rec->tmpmat = 1;
            expr_emit(f->op, -1, EK_MAT);
        }
        return;
    }
    case expr_fnform::MATARGS:
        if (nargs < f->fewest || nargs > f->most)
            failstd(198);
        // The later arguments first, so that the first is on top.
        for (int k = nargs - 1; k >= 0; k--) {
            if (argkindof(*f, k) == EK_MAT)
                matargument(args[k].first, args[k].second);
            else
                expr_parse(args[k].first, args[k].second);
        }
        for (int k = 0; k < nargs; k++)
            popk(argkindof(*f, k));
        expr_emit(f->op, -1, kindof(f->result));
        return;
    case expr_fnform::MATSCALAR:
        if (nargs != 1)
            failstd(198);
        matargument(b, e);
        popk(EK_MAT);
        expr_emit(f->op, -1, EK_NUM);
        return;
    default: break;
    }
    if (nargs < f->fewest || nargs > f->most)
        failstd(198);
    compileargs(args);
    if (bykind) {
        // The kind of the second argument chooses the row.
        const int k = argkind(1);
        for (int i = nrows - 1; i >= 0; i--)
            if (argkindof(*rows[i], 1) == k)
                f = rows[i];
        checkready(name, f->op);
    }
    for (int k = 0; k < nargs; k++)
        popk(argkindof(*f, k));
    if (f->form == expr_fnform::MATRIX)
        C->rec->tmpmat = 1;
    expr_emit(f->op, f->form == expr_fnform::COUNT ? nargs : -1, kindof(f->result));
}

// A function call: name( [b, e) ).

}  // namespace

void funcall(const std::string& name, int b, int e)
{
    flagguard jg(C->joinops, false);
    auto args = items(b, e);
    int nargs = static_cast<int>(args.size());
    const int ver = version();

    // The function table: every row of the name that applies now.
    const expr_fn* rows[8];
    int nrows = 0;
    for (int i = 0; i < expr_nfunctab && nrows < 8; i++) {
        const expr_fn& f = expr_functab[i];
        if (name == f.name && fits_version(f, ver) && (C->matctx || !matrix_only(f)))
            rows[nrows++] = &f;
    }
    if (nrows > 0) {
        tablefn(name, rows, nrows, b, e, args);
        return;
    }
    // The syntactic forms.
    if (name == "sum") {
        expr_code* r = C->rec;
        r->lastsum++;
        if (r->lastsum > 4)
            failtext("Too many SUMs", 130);
        int acc = r->lastsum + 1;
        expr_parse(b, e);
        popk(EK_NUM);
        expr_emit(EXPR_OP_SUM, acc, EK_NUM);
        return;
    }
    if (name == "scalar" || name == "matrix" || name == "variable") {
        flagguard vg(C->varsfirst, name == "variable");
        flagguard ig(C->inmatarg, true);
        expr_parse(b, e);
        return;
    }
    if (name == "r" || name == "return" || name == "e" || name == "s") {
        savedresult(name, b, e);
        return;
    }
    if (name == "_caller") {
        if (b != e)
            failstd(198);
        emitconst(expr_svc_caller_version() / 100.0);
        return;
    }
    if (name == "missing" || name == "mi") {
        if (C->inmissing) {
            out_errline("missing() may not be nested within missing()\n", 198);
            failstd(198);
        }
        flagguard mg(C->inmissing, true);
        int n = b == e ? 0 : nargs;
        if (n)
            compileargs(args);
        word(EXPR_OP_MISSBEGIN);
        for (int k = 0; k < n; k++) {
            int kind = pop();
            if (kind == EK_NUM)
                word(EXPR_OP_MISSNUM);
            else if (kind == EK_STR)
                word(EXPR_OP_MISSSTR);
            else
                failstd(109);
        }
        expr_emit(EXPR_OP_MISSEND, -1, EK_NUM);
        return;
    }
    if (dateletter(name)) {
        // A date literal: the text is taken literally and folded.
        const std::string t = sub(b, e);
        const double v = expr_datelit(name[0], t.data(), t.data() + t.size());
        if (v >= MISS)
            failtext(name + "(" + t + ") invalid", 198);
        emitconst(v);
        return;
    }
    if (name == "tin" || name == "twithin") {
        timerange(name == "tin", b, e);
        return;
    }
    if (name == "byteorder") {
        if (b != e)
            failstd(198);
        emitconst(2);  // least significant byte first
        return;
    }
    for (const ds_limit& k : ds_limits) {
        if (name != k.name)
            continue;
        if (b != e)
            failstd(198);
        emitconst(k.value);
        return;
    }
    if (name == "c") {
        cvalue(b, e);
        return;
    }
    unknownfn(name);
}

// A subscript item [b, e): a number, or a string naming rows or columns of
// the matrix, which op (136 a from-to pair, 137 one position) turns into
// numbers.  Returns true when the item was a number.
bool subscript_item(const std::string& mat, int dim, int op, int b, int e)
{
    if (b >= e)
        failstd(198);
    expr_parse(b, e);
    const int k = topkind();
    if (k == EK_MAT)
        failstd(109);
    if (k != EK_STR)
        return true;
    expr_emit(EXPR_OP_MATNAME, expr_addlit(mat), EK_MAT);
    popk(EK_MAT);
    popk(EK_STR);
    C->rec->tmpmat = 1;
    word(op);
    word(dim);
    push(EK_NUM);
    if (op == EXPR_OP_SUBNAME)
        push(EK_NUM);
    return false;
}

// One side of a matrix subscript, leaving its from-to pair on the stack
// (from on top).  Returns true for a single numeric item.
bool subscript_side(const std::string& mat, int dim, int b, int e)
{
    maskbuf top;
    topmask(b, e, top);
    int dots = -1;
    for (int i = b; i + 1 < e; i++)
        if (top[static_cast<size_t>(i - b)] && top[static_cast<size_t>(i + 1 - b)] && at(i) == '.' &&
            at(i + 1) == '.') {
            dots = i;
            break;
        }
    if (dots >= 0) {
        subscript_item(mat, dim, EXPR_OP_SUBNAMEEND, dots + 2, e);
        subscript_item(mat, dim, EXPR_OP_SUBNAMEEND, b, dots);
        return false;
    }
    if (!subscript_item(mat, dim, EXPR_OP_SUBNAME, b, e))
        return false;
    popk(EK_NUM);
    word(EXPR_OP_SUBPAIR);
    push(EK_NUM);
    push(EK_NUM);
    return true;
}

// A matrix subscript M[rows, cols]: the column side, then the row side, then
// the matrix; an element when both sides are single numbers, else a submatrix.
void matsubscript(const std::string& name, std::pair<int, int> rows, std::pair<int, int> cols)
{
    const bool cnum = subscript_side(name, 2, cols.first, cols.second);
    const bool rnum = subscript_side(name, 1, rows.first, rows.second);
    expr_emit(EXPR_OP_MATNAME, expr_addlit(name), EK_MAT);
    popk(EK_MAT);
    for (int k = 0; k < 4; k++)
        popk(EK_NUM);
    if (cnum && rnum) {
        expr_emit(EXPR_OP_MATELEMENT, -1, EK_NUM);
        return;
    }
    if (!C->matctx)
        failstd(509);
    C->rec->tmpmat = 1;
    expr_emit(EXPR_OP_SUBMATRIX, -1, EK_MAT);
}

// A coefficient reference: kind 1 (_b, _coef) marks the coefficient's
// position (opcode 91) and pushes its value, 0 in constraint mode; kind 2
// (_se) pushes the standard error.
void coefref(int kind, const std::string* eq, const std::string& text)
{
    double value = 0;
    int pos = -1;
    const int rc = expr_svc_coef(kind, eq ? eq->c_str() : nullptr, text.c_str(), &value, &pos);
    if (rc < 0)
        failstd(301);
    if (rc)
        fail(rc);
    if (kind == 1) {
        expr_emit(EXPR_OP_COEF, pos, EK_NONE);
        emitconst(cnsmode ? 0 : value);
    } else {
        emitconst(value);
    }
}

// A reference with the equation in front: [eq]_b[x], [eq]_coef[x], [eq]_se[x],
// [eq][x] and [eq]x (the last read as [eq]_b[x]).
void coeffront(int b, int e)
{
    int close = b + 1;
    while (close < e && at(close) != ']')
        close++;
    if (close >= e)
        failstd(198);
    const std::string eq = sub(b + 1, close);
    std::string rest = sub(close + 1, e);
    int kind = 1;
    for (const char* w : {"_b", "_coef", "_se"}) {
        if (rest.compare(0, std::strlen(w), w) == 0) {
            kind = std::strcmp(w, "_se") == 0 ? 2 : 1;
            rest.erase(0, std::strlen(w));
            break;
        }
    }
    if (rest.empty())
        failstd(198);
    if (rest[0] != '[')
        rest = "[" + rest + "]";
    else if (rest.back() != ']')
        failstd(198);
    coefref(kind, &eq, rest);
}

// A name, optionally followed by a bracketed text [bb, be).
void namepiece(const std::string& name, bool brackets, int bb, int be)
{
    if (name == "_n" || name == "_N" || name == "_cons" || name == "_rc") {
        if (brackets)
            failstd(198);
        expr_emit(name == "_n"      ? EXPR_OP_OBSNO
                  : name == "_N"    ? EXPR_OP_NOBS
                  : name == "_cons" ? EXPR_OP_CONS
                                    : EXPR_OP_RC,
                  -1, EK_NUM);
        return;
    }
    if (name == "_pi") {
        if (brackets)
            failstd(198);
        emitconst(3.141592653589793);
        return;
    }
    if (brackets && (name.empty() || name == "_b" || name == "_coef" || name == "_se")) {
        coefref(name == "_se" ? 2 : 1, nullptr, sub(bb - 1, be + 1));
        return;
    }
    if (name.empty())
        failstd(198);
    const int committed = expr_ds_committed();
    if (C->varsfirst && !brackets) {
        if (name.find('.') != std::string::npos) {
            // A variable with time-series operators, such as L2D.gdp.
            prs_tsop op;
            int v = 0;
            if (int rc = prs_tsvar_parse(op, &v, name.c_str()))
                fail(rc);
            if (!C->tsloaded) {
                if (int rc = prs_tsset_load())
                    fail(rc);
                C->tsloaded = true;
            }
            if (v < 1 || v > committed)
                fail(err_notfound(name.c_str()));
            if (prs_tsop_iszero(op)) {
                expr_emit(EXPR_OP_NUMVAR, v, EK_NUM);
            } else {
                if (expr_ds_isstr(v))
                    failstd(109);
                int off = expr_addlit(prs_tsop_text(&op, true));
                word(EXPR_OP_TSVAR);
                word(off);
                expr_emit(v, -1, EK_NUM);
            }
            return;
        }
        int v = expr_ds_lookup(name.c_str());
        if (v < 0)
            fail(-v);
        if (v > 0 && v <= committed) {
            if (expr_ds_isstr(v))
                expr_emit(EXPR_OP_STRVAR, v, EK_STR);
            else
                expr_emit(EXPR_OP_NUMVAR, v, EK_NUM);
            return;
        }
    }
    if (brackets) {
        auto its = items(bb, be);
        if (its.size() == 1 && (C->varsfirst || !C->inmatarg)) {
            int v = expr_ds_lookup(name.c_str());
            if (v < 0)
                fail(-v);
            if (v > 0 && v <= committed) {
                expr_parse(bb, be);
                popk(EK_NUM);
                if (expr_ds_isstr(v))
                    expr_emit(EXPR_OP_STRVAR_SUB, v, EK_STR);
                else
                    expr_emit(EXPR_OP_NUMVAR_SUB, v, EK_NUM);
                return;
            }
        }
        if (its.size() == 2 && expr_svc_matexists(name.c_str())) {
            matsubscript(name, its[0], its[1]);
            return;
        }
        fail(err_notfound(name.c_str()));
    }
    if (expr_svc_matexists(name.c_str())) {
        expr_emit(EXPR_OP_MATNAME, expr_addlit(name), EK_MAT);
        return;
    }
    double value = 0;
    std::string text;
    int sk = expr_svc_scalar(name.c_str(), &value, &text);
    if (sk == 1) {
        emitconst(value);
        return;
    }
    if (sk == 2) {
        if (text.size() > EXPR_STRMAX)
            text.resize(EXPR_STRMAX);
        emitlit(text);
        return;
    }
    if (lex_chkname(name.c_str(), false) != 0 && name.find('.') == std::string::npos)
        fail(lex_chkname(name.c_str(), true));
    fail(err_notfound(name.c_str()));
}

}  // namespace exprc

double expr_datelit(char letter, const char* b, const char* e)
{
    // d by the daily parser with the mask "dmy"; h, m, q, w, y by the periodic
    // parser; any other letter reads a plain number.  No top year.
    if (!b || !e)
        return MATH_MISSING;
    std::string t(b, static_cast<size_t>(e - b));
    if (t.size() > 78)
        t.resize(78);
    switch (letter) {
    case 'd': return date_parse(t.c_str(), "dmy", MATH_MISSING);
    case 'h': return date_parse_periodic('h', t.c_str(), "yh", MATH_MISSING);
    case 'm': return date_parse_periodic('m', t.c_str(), "ym", MATH_MISSING);
    case 'q': return date_parse_periodic('q', t.c_str(), "yq", MATH_MISSING);
    case 'w': return date_parse_periodic('w', t.c_str(), "yw", MATH_MISSING);
    case 'y': return date_parse_periodic('y', t.c_str(), "y", MATH_MISSING);
    default: break;
    }
    double v;
    if (lex_atod(t.c_str(), &v, true) != 0)
        return MATH_MISSING;
    return v;
}
