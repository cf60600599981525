// The expression compiler: finds the extent of an expression in the command
// line, copies it without blanks, and parses the copy by recursive descent,
// splitting each piece at its operator of lowest precedence and emitting
// postfix code while tracking the kind of every value the program will leave
// on the run-time stack.  Names are resolved and scalars, saved results and
// c() values folded while compiling (compiler_names.cpp).  Any error prints
// its message once and unwinds to the entry point, which returns the code.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compiler_internal.h"
#include "zanto/core/lex.h"
#include "zanto/core/rc.h"
#include "zanto/data/command_record.h"
#include "zanto/expr/mathfn.h"

namespace exprc {

// ---- Scanning the copy ------------------------------------------------------

// Position after a string starting at i (a double quote or a backquote and a
// double quote), or -1 when it is not closed before e.
int skipstring(int i, int e)
{
    if (at(i) == '"') {
        for (int j = i + 1; j < e; j++)
            if (at(j) == '"')
                return j + 1;
        return -1;
    }
    int depth = 1;
    int j = i + 2;
    while (j < e) {
        if (at(j) == '`' && j + 1 < e && at(j + 1) == '"') {
            depth++;
            j += 2;
        } else if (at(j) == '"' && j + 1 < e && at(j + 1) == '\'') {
            j += 2;
            if (--depth == 0)
                return j;
        } else {
            j++;
        }
    }
    return -1;
}

// Marks the positions of [b, e) that lie at depth 0 outside strings.
void topmask(int b, int e, maskbuf& top)
{
    top.reset(static_cast<size_t>(e - b));
    int depth = 0;
    int i = b;
    while (i < e) {
        if (isstrstart(i, e)) {
            int j = skipstring(i, e);
            if (j < 0)
                j = e;
            i = j;
            continue;
        }
        char c = at(i);
        if (c == '(' || c == '[') {
            depth++;
        } else if (c == ')' || c == ']') {
            depth--;
        } else if (depth == 0) {
            top[static_cast<size_t>(i - b)] = 1;
        }
        i++;
    }
}

// Position of the partner of the opening bracket at i, or -1.
int partner(int i, int e)
{
    int depth = 0;
    int j = i;
    while (j < e) {
        if (isstrstart(j, e)) {
            int k = skipstring(j, e);
            if (k < 0)
                return -1;
            j = k;
            continue;
        }
        char c = at(j);
        if (c == '(' || c == '[')
            depth++;
        else if (c == ')' || c == ']') {
            if (--depth == 0)
                return j;
        }
        j++;
    }
    return -1;
}

// True when the sign at i belongs to a number (1e-5, 1.0X-34) rather than
// being an infix operator.
bool signinnumber(int i, int b, int e)
{
    char after = i + 1 < e ? at(i + 1) : '\0';
    char prev = at(i - 1);
    if (prev == 'e' || prev == 'E' || prev == 'd' || prev == 'D') {
        if (!(after == '\0' || isdig(after)))
            return false;
        int j = i - 2;
        bool digits = false;
        while (j >= b && (isdig(at(j)) || at(j) == '.')) {
            if (isdig(at(j)))
                digits = true;
            j--;
        }
        return digits && j < i - 2 && (j < b || !namechar(at(j)));
    }
    if (prev == 'x' || prev == 'X') {
        if (!(after == '\0' || ishex(after)))
            return false;
        int j = i - 2;
        while (j >= b && ishex(at(j)))
            j--;
        // Now at the "." of "0." or "1.".
        if (j - 1 < b || at(j) != '.' || (at(j - 1) != '0' && at(j - 1) != '1'))
            return false;
        int k = j - 2;
        return k < b || !namechar(at(k));
    }
    return false;
}

// The characters that occur at depth 0 outside strings in (b, e): lets the
// descent skip at once every operator whose first character is absent.
struct charset {
    uint64_t bits[4] = {};
    void add(unsigned char c) { bits[c >> 6] |= uint64_t{1} << (c & 63); }
    bool has(char c) const
    {
        auto u = static_cast<unsigned char>(c);
        return (bits[u >> 6] >> (u & 63)) & 1;
    }
};

charset topchars(int b, int e, const maskbuf& top)
{
    charset cs;
    for (int i = b + 1; i < e; i++)
        if (top[static_cast<size_t>(i - b)])
            cs.add(static_cast<unsigned char>(at(i)));
    return cs;
}

// Rightmost position of operator op (one or two characters) at depth 0 in
// [b, e), skipping the first character; -1 when there is none.
int findop(int b, int e, const maskbuf& top, const char* op)
{
    const char c0 = op[0];
    const char c1 = c0 ? op[1] : '\0';
    const int n = c1 ? 2 : 1;
    for (int i = e - n; i > b; i--) {
        if (at(i) != c0 || !top[static_cast<size_t>(i - b)])
            continue;
        if (n == 2 && at(i + 1) != c1)
            continue;
        if (n == 1 && (c0 == '+' || c0 == '-')) {
            char prev = at(i - 1);
            if (prev == '#' || prev == '*' || prev == '-' || prev == '/' || prev == '^')
                continue;
            if (signinnumber(i, b, e))
                continue;
        }
        return i;
    }
    return -1;
}

// The comma-separated items of [b, e) at depth 0 outside strings.
std::vector<std::pair<int, int>> items(int b, int e)
{
    std::vector<std::pair<int, int>> out;
    if (b >= e)
        return out;
    maskbuf top;
    topmask(b, e, top);
    int s = b;
    for (int i = b; i < e; i++) {
        if (top[static_cast<size_t>(i - b)] && at(i) == ',') {
            out.emplace_back(s, i);
            s = i + 1;
        }
    }
    out.emplace_back(s, e);
    return out;
}


// ---- The descent ------------------------------------------------------------

// Compiles a piece and makes a number a 1 x 1 matrix (join operands).
void parse_matoperand(int b, int e)
{
    expr_parse(b, e);
    int k = topkind();
    if (k == EK_STR)
        failstd(109);
    if (k == EK_NUM) {
        pop();
        expr_emit(EXPR_OP_NUMTOMAT, -1, EK_MAT);
    }
}

struct infixop {
    const char* text;
    int numop;
    int strop;  // 0 when there is no string form
};
const infixop infixops[] = {
    {"|", EXPR_OP_OR, 0},
    {"&", EXPR_OP_AND, 0},
    {"==", EXPR_OP_EQ, EXPR_OP_SEQ},
    {">=", EXPR_OP_GE, EXPR_OP_SGE},
    {"<=", EXPR_OP_LE, EXPR_OP_SLE},
    {"<", EXPR_OP_LT, EXPR_OP_SLT},
    {">", EXPR_OP_GT, EXPR_OP_SGT},
    {"!=", EXPR_OP_NE, EXPR_OP_SNE},
    {"~=", EXPR_OP_NE, EXPR_OP_SNE},
    {"+", EXPR_OP_ADD, EXPR_OP_SCONCAT},
    {"-", EXPR_OP_SUB, 0},
    {"*", EXPR_OP_MUL, 0},
    {"/", EXPR_OP_DIV, 0},
};

void infix(const infixop& op, int b, int pos, int e)
{
    int n = static_cast<int>(std::strlen(op.text));
    expr_parse(b, pos);
    expr_parse(pos + n, e);
    int rk = topkind();
    int lk = C->nk >= 2 ? C->kinds[C->nk - 2] : -1;
    if (lk == EK_MAT || rk == EK_MAT) {
        if (!C->matctx)
            failstd(509);
        if (lk == EK_STR || rk == EK_STR)
            failstd(109);
        C->rec->tmpmat = 1;
        char o = op.text[0];
        if (n != 1 || (o != '+' && o != '-' && o != '*' && o != '/'))
            failstd(109);
        if (o == '-') {
            // Negate the right operand, then the "+" rules.
            pop();
            expr_emit(rk == EK_MAT ? EXPR_OP_MATNEG : EXPR_OP_NEG, -1, rk);
            o = '+';
        }
        pop();
        pop();
        if (o == '+') {
            if (lk == EK_MAT && rk == EK_MAT)
                expr_emit(EXPR_OP_MATADD, -1, EK_MAT);
            else if (lk == EK_NUM)
                expr_emit(EXPR_OP_NUMPLUSMAT, -1, EK_MAT);
            else {
                word(EXPR_OP_NUMTOMAT);
                expr_emit(EXPR_OP_MATADD, -1, EK_MAT);
            }
        } else if (o == '*') {
            expr_emit((lk == EK_MAT && rk == EK_MAT) ? EXPR_OP_MATMUL : EXPR_OP_MATSCALE, -1, EK_MAT);
        } else {
            if (!(lk == EK_MAT && rk == EK_NUM))
                failstd(109);
            expr_emit(EXPR_OP_MATDIVNUM, -1, EK_MAT);
        }
        return;
    }
    if (op.strop && rk == EK_STR) {
        pop();
        if (pop() != EK_STR)
            failstd(109);
        expr_emit(op.strop, -1, op.strop == EXPR_OP_SCONCAT ? EK_STR : EK_NUM);
        return;
    }
    popk(EK_NUM);
    popk(EK_NUM);
    expr_emit(op.numop, -1, EK_NUM);
}

// Prefix "!"/"~" and "-" at the start of a piece; true when handled.
bool prefix(int b, int e)
{
    char c = at(b);
    if (c == '!' || c == '~') {
        expr_parse(b + 1, e);
        popk(EK_NUM);
        expr_emit(EXPR_OP_NOT, -1, EK_NUM);
        return true;
    }
    if (c == '-') {
        expr_parse(b + 1, e);
        int k = pop();
        if (k == EK_NUM) {
            expr_emit(EXPR_OP_NEG, -1, EK_NUM);
        } else if (k == EK_MAT) {
            if (!C->matctx)
                failstd(509);
            C->rec->tmpmat = 1;
            expr_emit(EXPR_OP_MATNEG, -1, EK_MAT);
        } else {
            failstd(109);
        }
        return true;
    }
    return false;
}

// A string literal [b, e), possibly followed by ":" and a value-label name.
void stringliteral(int b, int e)
{
    int close = skipstring(b, e);
    if (close < 0)
        failstd(198);
    std::string inner;
    if (at(b) == '"')
        inner = sub(b + 1, close - 1);
    else
        inner = sub(b + 2, close - 2);
    if (inner.size() > 81)
        inner.resize(81);
    if (close == e) {
        emitlit(inner);
        return;
    }
    if (at(close) != ':')
        failstd(198);
    std::string lbl = sub(close + 1, e);
    if (lbl.empty())
        failstd(198);
    if (lex_chkname(lbl.c_str(), true))
        fail(198);
    double v = expr_svc_labelvalue(lbl.c_str(), inner.c_str());
    if (v == MISS) {
        expr_notetext("(value label " + inner + " not found)");
    }
    emitconst(v);
}

void expr_parse(int b, int e)
{
    struct depthguard {
        depthguard()
        {
            if (++C->depth > expr_state.maxdepth)
                failstd(130);
        }
        ~depthguard() { --C->depth; }
    } dg;

    // 1. Strip enclosing pairs.
    bool paren = false;
    while (e - b >= 2 && (at(b) == '(' || at(b) == '[') && partner(b, e) == e - 1) {
        if (at(b) == '(')
            paren = true;
        b++;
        e--;
    }
    if (paren && C->matctx && !C->joinops) {
        flagguard jg(C->joinops, true);
        expr_parse(b, e);
        return;
    }
    // 2. Empty piece.
    if (b >= e)
        failstd(198);

    maskbuf top;
    topmask(b, e, top);
    const charset present = topchars(b, e, top);

    // 3. Join operators.
    if (C->joinops) {
        for (const char* j : {"\\", ","}) {
            int pos = present.has(j[0]) ? findop(b, e, top, j) : -1;
            if (pos < 0)
                continue;
            parse_matoperand(b, pos);
            parse_matoperand(pos + 1, e);
            pop();
            pop();
            C->rec->tmpmat = 1;
            expr_emit(j[0] == '\\' ? EXPR_OP_JOINROWS : EXPR_OP_JOINCOLS, -1, EK_MAT);
            return;
        }
    }
    // 4. Infix operators, loosest first.
    for (const infixop& op : infixops) {
        if (!present.has(op.text[0]))
            continue;
        int pos = findop(b, e, top, op.text);
        if (pos >= 0) {
            infix(op, b, pos, e);
            return;
        }
    }
    // 5. Kronecker product.
    if (C->matctx) {
        int pos = present.has('#') ? findop(b, e, top, "#") : -1;
        if (pos >= 0) {
            expr_parse(b, pos);
            expr_parse(pos + 1, e);
            popk(EK_MAT);
            popk(EK_MAT);
            C->rec->tmpmat = 1;
            expr_emit(EXPR_OP_KRONECKER, -1, EK_MAT);
            return;
        }
    }
    // 6. Prefix operators bind more loosely than "^" from version 5 on.
    const int ver = version();
    if (ver >= 500 && prefix(b, e))
        return;
    // 7. Power.
    {
        int pos = present.has('^') ? findop(b, e, top, "^") : -1;
        if (pos >= 0) {
            expr_parse(b, pos);
            expr_parse(pos + 1, e);
            popk(EK_NUM);
            popk(EK_NUM);
            expr_emit(EXPR_OP_POW, -1, EK_NUM);
            return;
        }
    }
    // 8. Prefix operators of older versions bind more tightly than "^".
    if (ver < 500 && prefix(b, e))
        return;
    // 9. Transpose.
    if (C->matctx && at(e - 1) == '\'' && !(e - 2 >= b && at(e - 2) == '"')) {
        expr_parse(b, e - 1);
        int k = topkind();
        if (k == EK_MAT) {
            pop();
            C->rec->tmpmat = 1;
            expr_emit(EXPR_OP_TRANSPOSE, -1, EK_MAT);
        } else if (k == EK_STR) {
            failstd(109);
        }
        return;
    }
    // 10. String literals.
    if (isstrstart(b, e)) {
        stringliteral(b, e);
        return;
    }
    // 11. Numeric constants (missing values included).
    if (e - b <= 24) {
        std::string t = sub(b, e);
        double v;
        if (lex_atod(t.c_str(), &v, true) == 0) {
            if (shape_recorder* r = C->shape) {
                r->leafrun = -1;
                for (int k = 0; k < r->text->nruns; k++)
                    if (r->text->runs[k].b == b && r->text->runs[k].e == e)
                        r->leafrun = static_cast<int>(k);
            }
            emitconst(v);
            return;
        }
    }
    // 12. Coefficient references with the equation in front, names and
    // function calls.
    if (at(b) == '[') {
        coeffront(b, e);
        return;
    }
    int i = b;
    while (i < e && at(i) != '(' && at(i) != '[')
        i++;
    if (i - b > 273)
        failstd(198);
    std::string name = sub(b, i);
    if (i == e) {
        namepiece(name, false, 0, 0);
        return;
    }
    int close = partner(i, e);
    if (close != e - 1)
        failstd(198);
    if (at(i) == '(') {
        if (name.empty() || at(e - 1) != ')')
            failstd(198);
        funcall(name, i + 1, e - 1);
    } else {
        if (at(e - 1) != ']')
            failstd(198);
        namepiece(name, true, i + 1, e - 1);
    }
}

namespace {

// Resets the record and the compiler flags, parses the copy and checks the
// kind of the result against the request.
int compilecopy(expr_code* rec, const std::string& copy, int kind, bool join, shape_text* cut = nullptr)
{
    shape_text own;
    shape_text& shape = cut ? *cut : own;
    shape_recorder recorder;
    bool numbers_only = !join && kind != EXPR_KIND_MAT && kind != EXPR_KIND_NUMMAT;
    if (numbers_only && cut && cut->keylen > 0) {
        shape_prefix(shape, kind);
        numbers_only = shape.nruns > 0;
    } else if (numbers_only) {
        numbers_only = shape_of(copy, kind, shape);
    }
    if (numbers_only && shape_fill(rec, copy, shape))
        return 0;
    expr_cstate st;
    if (numbers_only) {
        recorder.text = &shape;
        st.shape = &recorder;
    }
    st.rec = rec;
    st.text = &copy;
    st.joinops = join;
    st.matctx = kind == EXPR_KIND_MAT || kind == EXPR_KIND_NUMMAT;
    st.varsfirst = !st.matctx;
    rec->lastcode = -1;
    rec->lastsum = -1;
    rec->tmpmat = 0;
    std::memset(rec->sums, 0, sizeof rec->sums);
    expr_cstate* saved = C;
    C = &st;
    expr_state.compiling++;
    int rc = 0;
    try {
        expr_parse(0, static_cast<int>(copy.size()));
        if (C->nk != 1)
            failstd(198);
        int k = C->kinds[0];
        int got = k == EK_NUM ? 0 : k == EK_STR ? 1 : k == EK_MAT ? 4 : -1;
        if (got < 0)
            failstd(109);
        bool ok = kind == EXPR_KIND_ANY      ? (got == 0 || got == 1)
                  : kind == EXPR_KIND_NUMMAT ? (got == 0 || got == 4)
                                             : got == kind;
        if (!ok)
            failstd(109);
        rec->kind = static_cast<uint8_t>(got);
    } catch (const expr_abort& a) {
        rc = a.rc;
    }
    C = saved;
    expr_state.compiling--;
    if (rc)
        rec->lastcode = -1;
    else if (numbers_only)
        shape_keep(rec, shape.keyview(), recorder);
    return rc;
}

int compile_at_tokenizer(expr_code* rec, int kind, bool stop_at_bracket, bool extent_only, bool join)
{
    const char* text = tok_rest();
    if (!text)
        text = "";
    copy_lease lease;
    std::string& copy = lease.str();
    size_t end = 0;
    rec->srcbeg = text;
    shape_text shape;
    shape.keylen = 0;
    // The one-pass scan reads the text up to its NUL; the full scan needs
    // its length.
    const bool plain = !join && plain_extent_terminated(text, copy, &end, extent_only ? nullptr : &shape);
    int rc = plain ? 0 : extent(std::string_view(text), join, stop_at_bracket, copy, &end);
    if (rc)
        return rc;
    rec->srcend = text + end;
    tok_begin(text + end);
    if (extent_only)
        return 0;
    return compilecopy(rec, copy, kind, join, plain ? &shape : nullptr);
}

}  // namespace
}  // namespace exprc

using namespace exprc;


int expr_compile(expr_code* rec, int kind, bool stop_at_bracket, bool extent_only)
{
    return compile_at_tokenizer(rec, kind, stop_at_bracket, extent_only, false);
}

int expr_compilemat(expr_code* rec, int kind, bool stop_at_bracket, bool extent_only, bool join)
{
    return compile_at_tokenizer(rec, kind, stop_at_bracket, extent_only, join);
}

int expr_compilecns(expr_code* rec, int kind, bool stop_at_bracket, bool extent_only)
{
    cnsmode = true;
    int rc = compile_at_tokenizer(rec, kind, stop_at_bracket, extent_only, false);
    cnsmode = false;
    return rc;
}

int expr_compile_text(expr_code* rec, std::string_view text, int kind, bool stop_at_bracket, bool join, size_t* endp)
{
    copy_lease lease;
    std::string& copy = lease.str();
    size_t end = 0;
    rec->srcbeg = text.data();
    rec->srcend = text.data();
    shape_text shape;
    shape.keylen = 0;
    const bool plain = !join && plain_extent(text, copy, &end, &shape);
    int rc = plain ? 0 : extent(text, join, stop_at_bracket, copy, &end);
    if (endp)
        *endp = end;
    if (rc)
        return rc;
    rec->srcend = text.data() + end;
    return compilecopy(rec, copy, kind, join, plain ? &shape : nullptr);
}
