// The expression compiler: finds the extent of an expression in the command
// line, copies it without blanks, and parses the copy by recursive descent,
// splitting each piece at its operator of lowest precedence and emitting
// postfix code while tracking the kind of every value the program will leave
// on the run-time stack.  Names are resolved and scalars, saved results and
// c() values folded while compiling.  Any error prints its message once and
// unwinds to the entry point, which returns the code.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "expr_internal.h"
#include "zanto/data/chars.h"
#include "zanto/data/dataset.h"
#include "zanto/core/dates.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/expr/mathfn.h"
#include "zanto/data/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/core/short_copy.h"

namespace {

constexpr double MISS = MATH_MISSING;

// Numbers-only expressions ("12 + 3*(4-1)", what a loop over macros compiles
// pass after pass with new numbers) are compiled once per shape: the text with
// every run of digits and periods written as one "0".  No name, string or
// function can occur in them, so nothing but the version, the constraint mode,
// the depth limit and the kind asked for can change what they compile to, and
// those are part of the key.  Which number each constant word takes is
// recorded when the shape is first compiled.
struct shape_entry {
    std::vector<int16_t> code;                // the record's words
    std::vector<std::pair<int, int>> consts;  // (operand word, number run) per constant, in code order
    uint8_t kind = 0;
};

constexpr int shape_maxtext = 200;        // longer texts are compiled every time
constexpr size_t shape_maxentries = 512;  // the cache starts afresh beyond this

// A numbers-only text cut into its runs and its shape.
struct shape_text {
    char key[shape_maxtext + 16];  // the settings that matter, then the shape
    int keylen = 0;
    struct run {
        int b, e;  // [b, e) of a run of digits and periods
    } runs[shape_maxtext];
    // The value of each run of at most 15 digits (no period), read while the
    // runs were cut; other runs are read by lex_atod when the shape is filled.
    double values[shape_maxtext];
    bool known[shape_maxtext];
    int nruns = 0;
    std::string_view keyview() const { return {key, static_cast<size_t>(keylen)}; }
};

// What the first compilation of a shape records: one entry per constant word.
struct shape_recorder {
    const shape_text* text = nullptr;
    std::vector<std::pair<int, int>> consts;
    int leafrun = -1;  // the run a constant about to be emitted reads, or -1
    bool ok = true;
};

}  // namespace

// What the compiler keeps between compilations (expr_state.shapes): the
// compiled shapes, found by a key's view, and the strings that hold the
// copies of expression texts, one per nesting of compilations, kept with
// their capacity.
struct expr_shapecache {
    struct hash {
        using is_transparent = void;
        size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
    };
    std::unordered_map<std::string, shape_entry, hash, std::equal_to<>> map;
    // The shape found last (a loop compiles the same shape pass after pass):
    // its key and entry, compared before the map is hashed.  Entries stay
    // where they are until the map is cleared, which forgets this too.
    std::string last_key;
    const shape_entry* last = nullptr;
    void clear()
    {
        map.clear();
        last = nullptr;
    }
    long hits = 0;
    std::string copies[4];
    int copies_used = 0;
};

namespace {

expr_shapecache& compiler_cache()
{
    if (!expr_state.shapes)
        expr_state.shapes = new expr_shapecache;
    return *expr_state.shapes;
}

// A string for the copy of one expression text, borrowed for one compilation.
class copy_lease {
public:
    copy_lease()
    {
        expr_shapecache& c = compiler_cache();
        if (c.copies_used < 4)
            s_ = &c.copies[c.copies_used++];
    }
    ~copy_lease()
    {
        if (s_ == &own_)
            return;
        if (s_->capacity() > 4096) {
            s_->clear();
            s_->shrink_to_fit();
        }
        compiler_cache().copies_used--;
    }
    copy_lease(const copy_lease&) = delete;
    copy_lease& operator=(const copy_lease&) = delete;
    std::string& str() { return *s_; }

private:
    std::string own_;
    std::string* s_ = &own_;
};

}  // namespace

// The state of one compilation.
struct expr_cstate {
    expr_code* rec = nullptr;
    const std::string* text = nullptr;  // the copy without blanks
    int kinds[250] = {};                // kind stack
    int nk = 0, nstr = 0, nmat = 0;
    bool matctx = false;              // matrix-valued operators and functions allowed
    bool varsfirst = true;            // a plain name is a variable before a matrix or scalar
    bool inmatarg = false;            // the text names matrices
    bool joinops = false;             // "," and "\" are join operators
    bool tsloaded = false;            // time and panel variables fetched
    bool inmissing = false;           // compiling the arguments of missing()
    int depth = 0;                    // nesting of the descent
    shape_recorder* shape = nullptr;  // set while a numbers-only shape is first compiled
};

namespace {

// The compilation in progress and the constraint mode live in expr_state.
expr_cstate*& C = expr_state.cstate;
bool& cnsmode = expr_state.cnsmode;

[[noreturn]] void fail(int rc) { throw expr_abort{rc}; }
[[noreturn]] void failstd(int rc) { fail(expr_errstd(rc)); }
[[noreturn]] void failtext(std::string_view text, int rc) { fail(out_errline(std::string(text) + "\n", rc)); }

// Saves a flag and restores it when the construct's text is compiled.
struct flagguard {
    bool& f;
    bool saved;
    flagguard(bool& flag, bool v) : f(flag), saved(flag) { f = v; }
    ~flagguard() { f = saved; }
};

int version() { return interp_state.version; }

// ---- Emitting ---------------------------------------------------------------

void word(int w)
{
    expr_code* r = C->rec;
    if (r->lastcode + 1 >= EXPR_MAXCODE)
        failstd(130);
    r->code[++r->lastcode] = static_cast<int16_t>(w);
}

void push(int kind)
{
    if (kind == EK_NONE)
        return;
    if (C->nk >= 250 || (kind == EK_STR && C->nstr >= 10) || (kind == EK_MAT && C->nmat >= 20))
        failstd(130);
    C->kinds[C->nk++] = kind;
    if (kind == EK_STR)
        C->nstr++;
    else if (kind == EK_MAT)
        C->nmat++;
}

int pop()
{
    if (C->nk <= 0)
        failstd(198);  // a construct that left no value (cannot happen for valid code)
    int k = C->kinds[--C->nk];
    if (k == EK_STR)
        C->nstr--;
    else if (k == EK_MAT)
        C->nmat--;
    return k;
}

void popk(int want)
{
    if (pop() != want)
        failstd(109);
}

int topkind() { return C->nk > 0 ? C->kinds[C->nk - 1] : -1; }

void expr_emit(int op, int operand, int pushkind)
{
    word(op);
    if (operand != -1)
        word(operand);
    push(pushkind);
}

void emitconst(double v)
{
    if (shape_recorder* r = C->shape) {
        // Only a number read from one run of the text can be renumbered later.
        if (r->leafrun < 0)
            r->ok = false;
        else
            r->consts.emplace_back(C->rec->lastcode + 2, r->leafrun);
        r->leafrun = -1;
    }
    expr_emit(EXPR_OP_CONST, expr_addconst(v), EK_NUM);
}
void emitlit(std::string_view s) { expr_emit(EXPR_OP_LIT, expr_addlit(s), EK_STR); }

// ---- Scanning the copy ------------------------------------------------------

const char& at(int i) { return (*C->text)[static_cast<size_t>(i)]; }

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

bool isstrstart(int i, int e) { return at(i) == '"' || (at(i) == '`' && i + 1 < e && at(i + 1) == '"'); }

// One flag per position of a piece; short pieces (nearly all) use the inline
// storage, so the descent allocates nothing for them.
class maskbuf {
public:
    maskbuf() = default;
    maskbuf(const maskbuf&) = delete;
    maskbuf& operator=(const maskbuf&) = delete;
    void reset(size_t n)
    {
        if (n <= sizeof small_) {
            p_ = small_;
            std::memset(small_, 0, n);
        } else {
            big_.assign(n, 0);
            p_ = big_.data();
        }
    }
    unsigned char& operator[](size_t i) { return p_[i]; }
    unsigned char operator[](size_t i) const { return p_[i]; }

private:
    unsigned char small_[128];
    std::vector<unsigned char> big_;
    unsigned char* p_ = small_;
};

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

bool namechar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
bool isdig(char c) { return c >= '0' && c <= '9'; }
bool ishex(char c) { return isdig(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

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

std::string sub(int b, int e) { return C->text->substr(static_cast<size_t>(b), static_cast<size_t>(e - b)); }

// ---- The descent ------------------------------------------------------------

void expr_parse(int b, int e);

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
    const char* f = ds_vartab.fmt[tv - 1];
    char letter = 'n';
    const char* p = f + 1;
    if (*p == '-' || *p == '~')
        ++p;
    if (p[0] == 't' && p[1])
        letter = p[1];
    else if (p[0] == 'd')
        letter = 'd';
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

// ---- The extent scan ----------------------------------------------------------

bool isopchar(char c, bool join)
{
    switch (c) {
    case '|':
    case '&':
    case '=':
    case '>':
    case '<':
    case '+':
    case '-':
    case '*':
    case '/':
    case '^':
    case ':':
    case '!':
    case '~':
    case '#': return true;
    case '\\':
    case ',': return join;
    default: return false;
    }
}

// Copies the expression starting at text into out; *endpos receives the
// offset where the scan stopped.  Returns 0 or a code after its message.
int extent(std::string_view text, bool join, bool stop_at_bracket, std::string& out, size_t* endpos)
{
    out.clear();
    out.reserve(text.size());
    size_t i = 0;
    const size_t n = text.size();
    auto ch = [&](size_t k) -> char { return k < n ? text[k] : '\0'; };
    int parens = 0, brackets = 0;
    char prev = '+';
    for (;;) {
        size_t start = i;
        if (parens == 0 && brackets == 0) {
            while (ch(i) == ' ')
                i++;
            bool skipped = i > start;
            char c = ch(i);
            bool stop = false;
            if (c != '\'') {
                if (c == ',' && !join)
                    stop = true;
                else if (c == '{' || c == '}')
                    stop = true;
                else if (c == '=' && ch(i + 1) != '=' && !isopchar(prev, join))
                    stop = true;
                else if (skipped && !isopchar(prev, join) && (!isopchar(c, join) || c == '\0'))
                    stop = true;
                else if (c == '\0' && !isopchar(prev, join))
                    stop = true;
            }
            if (stop) {
                *endpos = i;
                return 0;
            }
            if (c == '\0')
                return expr_errstd(198);
        } else {
            while (ch(i) == ' ')
                i++;
            if (ch(i) == '\0')
                return out_errline("too few ')' or ']'\n", 132);
        }
        char c = ch(i);
        if (c == '"' || (c == '`' && ch(i + 1) == '"')) {
            size_t j;
            if (c == '"') {
                j = i + 1;
                while (j < n && text[j] != '"' && text[j] != '\0')
                    j++;
                if (ch(j) != '"')
                    return out_errline("too few quotes\n", 132);
                j++;
            } else {
                int depth = 1;
                j = i + 2;
                while (depth > 0) {
                    if (ch(j) == '\0')
                        return out_errline("too few quotes\n", 132);
                    if (ch(j) == '`' && ch(j + 1) == '"') {
                        depth++;
                        j += 2;
                    } else if (ch(j) == '"' && ch(j + 1) == '\'') {
                        depth--;
                        j += 2;
                    } else {
                        j++;
                    }
                }
            }
            out.append(text.substr(i, j - i));
            prev = '"';
            i = j;
            continue;
        }
        if (c == '(') {
            parens++;
        } else if (c == '[') {
            brackets++;
        } else if (c == ')') {
            if (parens == 0)
                return out_errline("too many ')' or ']'\n", 132);
            parens--;
        } else if (c == ']') {
            if (brackets == 0) {
                if (stop_at_bracket && parens == 0) {
                    if (isopchar(prev, join))
                        return expr_errstd(198);
                    *endpos = i;
                    return 0;
                }
                return out_errline("too many ')' or ']'\n", 132);
            }
            brackets--;
        }
        out.push_back(c);
        prev = c;
        i++;
        // A run of name and number characters goes across at once: none of
        // them ends the expression or changes the depth.
        if (namechar(c) || c == '.') {
            size_t j = i;
            while (j < n && (namechar(text[j]) || text[j] == '.'))
                j++;
            if (j > i) {
                out.append(text.data() + i, j - i);
                prev = text[j - 1];
                i = j;
            }
        }
    }
}

// The settings the compilation of a numbers-only text reads, at the head of
// its shape's key.
constexpr int shape_prefixlen = 2 + 2 * static_cast<int>(sizeof(int));
void shape_prefix(shape_text& sh, int kind)
{
    const int ver = version();
    const int depth = expr_state.maxdepth;
    char* k = sh.key;
    *k++ = static_cast<char>(kind);
    *k++ = cnsmode ? 'c' : 'n';
    std::memcpy(k, &ver, sizeof ver);
    k += sizeof ver;
    std::memcpy(k, &depth, sizeof depth);
}

// The characters of a plain text: digits, periods, blanks, parentheses and
// the operators a numbers-only shape may hold; the terminator of a text read
// up to its NUL.
enum : unsigned char {
    PLAIN_NO,
    PLAIN_CHAR,
    PLAIN_DIGIT,
    PLAIN_PERIOD,
    PLAIN_BLANK,
    PLAIN_OPEN,
    PLAIN_CLOSE,
    PLAIN_END
};
constexpr auto plain_class = [] {
    std::array<unsigned char, 256> t{};
    for (const char* c = "+-*/^<>=!~&|"; *c; c++)
        t[static_cast<unsigned char>(*c)] = PLAIN_CHAR;
    for (const char* c = "0123456789"; *c; c++)
        t[static_cast<unsigned char>(*c)] = PLAIN_DIGIT;
    t['.'] = PLAIN_PERIOD;
    t[' '] = PLAIN_BLANK;
    t['('] = PLAIN_OPEN;
    t[')'] = PLAIN_CLOSE;
    t[0] = PLAIN_END;
    return t;
}();

inline unsigned char plain_of(char c) { return plain_class[static_cast<unsigned char>(c)]; }
inline bool plain_number(unsigned char cls) { return cls == PLAIN_DIGIT || cls == PLAIN_PERIOD; }

constexpr size_t plain_maxtext = 256;  // longer texts go to extent()

// The extent scan of a plain text that runs to its end (what a loop's
// `local s = <numbers>` compiles each pass), in one pass over a table: the
// same copy and end as extent() gives.  False, with nothing else to say,
// when the text holds any other character or when extent() would stop
// before the end or fail (its top-level stopping rules are tested here in
// the same order); extent() then runs as usual.  The text is text[0, n), or,
// when Terminated, the text up to its NUL (n unused), which spares the
// caller a pass to find its length.
template <bool Terminated>
bool plain_scan(const char* text, size_t n, std::string& out, size_t* endpos, shape_text* sh)
{
    if (!Terminated && n > plain_maxtext)
        return false;
    const size_t limit = Terminated ? plain_maxtext : n;
    char copy[plain_maxtext];
    // The shape is cut in the same pass when the text is short enough (the
    // copy is never longer than the text); its settings prefix is written by
    // shape_prefix.  A terminated text learns its length only at its end, so
    // the shape of a longer one is cut up to the limit and then dropped.
    char* key = nullptr;
    if (sh) {
        sh->nruns = 0;
        sh->keylen = 0;
        if (Terminated || n <= static_cast<size_t>(shape_maxtext))
            key = sh->key + shape_prefixlen;
    }
    size_t k = 0;
    int parens = 0;
    char prev = '+';
    bool skipped = false;
    size_t i = 0;
    for (;; i++) {
        if (i >= limit) {
            if (Terminated && text[i] != '\0')
                return false;  // longer than the one-pass scan takes
            break;
        }
        const char c = text[i];
        const unsigned char cls = plain_of(c);
        if (cls == PLAIN_END) {
            if (!Terminated)
                return false;
            break;
        }
        if (Terminated && i >= static_cast<size_t>(shape_maxtext))
            key = nullptr;  // too long for a shape
        if (cls == PLAIN_BLANK) {
            skipped = true;
            continue;
        }
        if (cls == PLAIN_NO)
            return false;
        if (parens == 0 && (skipped || c == '=')) {
            const bool prevop = isopchar(prev, false);
            if (c == '=' && (i + 1 >= limit || text[i + 1] != '=') && !prevop)
                return false;
            if (skipped && !prevop && !isopchar(c, false))
                return false;
        }
        if (cls == PLAIN_OPEN) {
            parens++;
        } else if (cls == PLAIN_CLOSE) {
            if (parens == 0)
                return false;
            parens--;
        }
        skipped = false;
        if (!plain_number(cls)) {
            copy[k++] = c;
            prev = c;
            if (key)
                *key++ = c;
            continue;
        }
        // A number goes across at once: it stops nothing.  Its value is read
        // on the way while it is digits only.
        const size_t b = k;
        copy[k++] = c;
        bool period = cls == PLAIN_PERIOD;
        std::uint64_t v = static_cast<std::uint64_t>(c - '0');
        if (!period) {
            while (i + 1 < limit && plain_of(text[i + 1]) == PLAIN_DIGIT) {
                const char d = text[++i];
                copy[k++] = d;
                v = v * 10 + static_cast<std::uint64_t>(d - '0');
            }
        }
        while (i + 1 < limit && plain_number(plain_of(text[i + 1]))) {
            period = true;  // the run holds a period (its value is read later)
            copy[k++] = text[++i];
        }
        prev = copy[k - 1];
        if (key) {
            // A run of digits and periods is one "0" of the shape; up to
            // 15 digits without a period are an exact integer, the value
            // lex_atod gives.
            const int r = sh->nruns++;
            sh->runs[r] = {static_cast<int>(b), static_cast<int>(k)};
            *key++ = '0';
            sh->known[r] = !period && k - b <= 15;
            sh->values[r] = static_cast<double>(v);
        }
    }
    if (parens != 0 || isopchar(prev, false))
        return false;
    out.assign(copy, k);
    *endpos = i;
    if (sh) {
        if (key && !(Terminated && i > static_cast<size_t>(shape_maxtext))) {
            sh->keylen = static_cast<int>(key - sh->key);
        } else {
            sh->nruns = 0;
            sh->keylen = 0;
        }
    }
    return true;
}

bool plain_extent(std::string_view text, std::string& out, size_t* endpos, shape_text* sh = nullptr)
{
    return plain_scan<false>(text.data(), text.size(), out, endpos, sh);
}

// ---- The shape cache -----------------------------------------------------------

// Cuts a numbers-only copy into runs and its key; false for any other text.
bool shape_of(const std::string& copy, int kind, shape_text& sh)
{
    const int n = static_cast<int>(copy.size());
    if (n > shape_maxtext)
        return false;
    shape_prefix(sh, kind);
    char* k = sh.key + shape_prefixlen;
    sh.nruns = 0;
    const char* t = copy.data();
    for (int i = 0; i < n;) {
        const char c = t[i];
        if (isdig(c) || c == '.') {
            int j = i + 1;
            while (j < n && (isdig(t[j]) || t[j] == '.'))
                j++;
            sh.known[sh.nruns] = false;
            sh.runs[sh.nruns++] = {i, j};
            *k++ = '0';
            i = j;
            continue;
        }
        switch (c) {
        case '+':
        case '-':
        case '*':
        case '/':
        case '^':
        case '(':
        case ')':
        case '<':
        case '>':
        case '=':
        case '!':
        case '~':
        case '&':
        case '|':
            *k++ = c;
            i++;
            continue;
        default: return false;
        }
    }
    sh.keylen = static_cast<int>(k - sh.key);
    return sh.nruns > 0;
}

// The opcodes a numbers-only text may compile to besides constants.
bool shape_op(int op)
{
    switch (op) {
    case EXPR_OP_OR:
    case EXPR_OP_AND:
    case EXPR_OP_EQ:
    case EXPR_OP_NE:
    case EXPR_OP_GE:
    case EXPR_OP_LE:
    case EXPR_OP_LT:
    case EXPR_OP_GT:
    case EXPR_OP_ADD:
    case EXPR_OP_SUB:
    case EXPR_OP_MUL:
    case EXPR_OP_POW:
    case EXPR_OP_DIV:
    case EXPR_OP_NOT:
    case EXPR_OP_NEG: return true;
    default: return false;
    }
}

// Keeps the first compilation of a shape when every constant word came from
// one run and the code holds nothing else that refers to the pools.
void shape_keep(const expr_code* rec, std::string_view key, const shape_recorder& r)
{
    if (!r.ok)
        return;
    size_t k = 0;
    for (int i = 0; i <= rec->lastcode;) {
        const int op = rec->code[i];
        if (op == EXPR_OP_CONST) {
            if (k >= r.consts.size() || r.consts[k].first != i + 1)
                return;
            k++;
            i += 2;
        } else if (shape_op(op)) {
            i++;
        } else {
            return;
        }
    }
    if (k != r.consts.size())
        return;
    auto& map = compiler_cache().map;
    if (map.size() >= shape_maxentries)
        compiler_cache().clear();
    shape_entry& e = map[std::string(key)];
    e.code.assign(rec->code, rec->code + rec->lastcode + 1);
    e.consts = r.consts;
    e.kind = rec->kind;
}

// Fills rec from a compiled shape: the same words, the constants added to the
// pool in the order the compiler adds them.  False (rec untouched) when the
// shape is not known or a number must take the compiler's own path.
bool shape_fill(expr_code* rec, const std::string& copy, const shape_text& sh)
{
    if (!expr_state.shapes)
        return false;
    expr_shapecache& cache = *expr_state.shapes;
    const std::string_view key = sh.keyview();
    if (!cache.last || cache.last_key.size() != key.size() ||
        !short_same(cache.last_key.data(), key.data(), key.size())) {
        auto it = cache.map.find(sh.keyview());
        if (it == cache.map.end())
            return false;
        cache.last_key.assign(sh.keyview());
        cache.last = &it->second;
    }
    const shape_entry& e = *cache.last;
    if (expr_state.nconst + static_cast<int>(e.consts.size()) > EXPR_MAXCONST)
        return false;  // the compiler reports a full pool
    double values[shape_maxtext];
    char t[32];
    for (int k = 0; k < sh.nruns; k++) {
        if (sh.known[k]) {
            values[k] = sh.values[k];
            continue;
        }
        const size_t n = static_cast<size_t>(sh.runs[k].e - sh.runs[k].b);
        if (n > 24)
            return false;  // read as a name by the compiler
        std::memcpy(t, copy.data() + sh.runs[k].b, n);
        t[n] = '\0';
        if (lex_atod(t, &values[k], true) != 0)
            return false;
    }
    rec->lastsum = -1;
    rec->tmpmat = 0;
    std::memset(rec->sums, 0, sizeof rec->sums);
    short_copy(reinterpret_cast<char*>(rec->code), reinterpret_cast<const char*>(e.code.data()),
               e.code.size() * sizeof(int16_t));
    rec->lastcode = static_cast<int32_t>(e.code.size()) - 1;
    for (const auto& [pos, run] : e.consts)
        rec->code[pos] = static_cast<int16_t>(expr_addconst(values[run]));
    rec->kind = e.kind;
    expr_state.shapes->hits++;
    return true;
}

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
    const bool plain = !join && plain_scan<true>(text, 0, copy, &end, extent_only ? nullptr : &shape);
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

void expr_shapes_forget()
{
    if (expr_state.shapes)
        expr_state.shapes->clear();
}

long expr_shapes_hits() { return expr_state.shapes ? expr_state.shapes->hits : 0; }

int expr_extent_full(std::string_view text, bool join, bool stop_at_bracket, std::string& out, size_t* endpos)
{
    return extent(text, join, stop_at_bracket, out, endpos);
}

namespace {

// The runs and key of a cut shape, written out for comparison.
std::string shape_account(const shape_text& sh)
{
    std::string a(sh.key + shape_prefixlen, sh.keylen > shape_prefixlen ? sh.keylen - shape_prefixlen : 0);
    for (int r = 0; r < sh.nruns; r++) {
        a += ' ' + std::to_string(sh.runs[r].b) + '-' + std::to_string(sh.runs[r].e);
        if (sh.known[r])
            a += '=' + std::to_string(static_cast<std::uint64_t>(sh.values[r]));
    }
    return a;
}

}  // namespace

bool expr_extent_plain(std::string_view text, std::string& out, size_t* endpos, std::string* shape)
{
    shape_text sh;
    const bool taken = plain_extent(text, out, endpos, shape ? &sh : nullptr);
    if (shape)
        *shape = taken ? shape_account(sh) : std::string();
    return taken;
}

bool expr_extent_plain_text(const char* text, std::string& out, size_t* endpos, std::string* shape)
{
    shape_text sh;
    const bool taken = plain_scan<true>(text, 0, out, endpos, shape ? &sh : nullptr);
    if (shape)
        *shape = taken ? shape_account(sh) : std::string();
    return taken;
}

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
