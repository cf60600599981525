// The expression compiler's own declarations, shared by its files: the state
// of one compilation, emitting code, scanning the blank-free copy, the two
// extent scans and the cache of numbers-only shapes.  Nothing outside the
// compiler includes this.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expr_internal.h"
#include "zanto/core/interp_state.h"
#include "zanto/expr/mathfn.h"
#include "zanto/output/print.h"

namespace exprc {

constexpr double MISS = MATH_MISSING;

constexpr int shape_maxtext = 200;  // longer texts are compiled every time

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

}  // namespace exprc

// The state of one compilation.
struct expr_cstate {
    expr_code* rec = nullptr;
    const std::string* text = nullptr;  // the copy without blanks
    int kinds[250] = {};                // kind stack
    int nk = 0, nstr = 0, nmat = 0;
    bool matctx = false;                     // matrix-valued operators and functions allowed
    bool varsfirst = true;                   // a plain name is a variable before a matrix or scalar
    bool inmatarg = false;                   // the text names matrices
    bool joinops = false;                    // "," and "\" are join operators
    bool tsloaded = false;                   // time and panel variables fetched
    bool inmissing = false;                  // compiling the arguments of missing()
    int depth = 0;                           // nesting of the descent
    exprc::shape_recorder* shape = nullptr;  // set while a numbers-only shape is first compiled
};

namespace exprc {

// The compilation in progress and the constraint mode live in expr_state.
inline expr_cstate*& C = expr_state.cstate;
inline bool& cnsmode = expr_state.cnsmode;

[[noreturn]] inline void fail(int rc) { throw expr_abort{rc}; }
[[noreturn]] inline void failstd(int rc) { fail(expr_errstd(rc)); }
[[noreturn]] inline void failtext(std::string_view text, int rc) { fail(out_errline(std::string(text) + "\n", rc)); }

// Saves a flag and restores it when the construct's text is compiled.
struct flagguard {
    bool& f;
    bool saved;
    flagguard(bool& flag, bool v) : f(flag), saved(flag) { f = v; }
    ~flagguard() { f = saved; }
};

inline int version() { return interp_state.version; }

// ---- Emitting ---------------------------------------------------------------

inline void word(int w)
{
    expr_code* r = C->rec;
    if (r->lastcode + 1 >= EXPR_MAXCODE)
        failstd(130);
    r->code[++r->lastcode] = static_cast<int16_t>(w);
}

inline void push(int kind)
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

inline int pop()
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

inline void popk(int want)
{
    if (pop() != want)
        failstd(109);
}

inline int topkind() { return C->nk > 0 ? C->kinds[C->nk - 1] : -1; }

inline void expr_emit(int op, int operand, int pushkind)
{
    word(op);
    if (operand != -1)
        word(operand);
    push(pushkind);
}

inline void emitconst(double v)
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
inline void emitlit(std::string_view s) { expr_emit(EXPR_OP_LIT, expr_addlit(s), EK_STR); }

// ---- Scanning the copy (compiler.cpp) ------------------------------------------

inline const char& at(int i) { return (*C->text)[static_cast<size_t>(i)]; }
inline std::string sub(int b, int e) { return C->text->substr(static_cast<size_t>(b), static_cast<size_t>(e - b)); }

inline bool namechar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
inline bool isdig(char c) { return c >= '0' && c <= '9'; }
inline bool ishex(char c) { return isdig(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Position after a string starting at i (a double quote or a backquote and a
// double quote), or -1 when it is not closed before e.
int skipstring(int i, int e);
inline bool isstrstart(int i, int e) { return at(i) == '"' || (at(i) == '`' && i + 1 < e && at(i + 1) == '"'); }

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
void topmask(int b, int e, maskbuf& top);
// The comma-separated items of [b, e) at depth 0 outside strings.
std::vector<std::pair<int, int>> items(int b, int e);

// ---- The descent ------------------------------------------------------------

// Compiles the piece [b, e) of the copy (compiler.cpp).
void expr_parse(int b, int e);

// Names, function calls, subscripts and coefficient references
// (compiler_names.cpp).
void funcall(const std::string& name, int b, int e);
void namepiece(const std::string& name, bool brackets, int bb, int be);
void coeffront(int b, int e);

// ---- The extent scans (extent_scan.cpp) -----------------------------------------

bool isopchar(char c, bool join);
// Copies the expression starting at text into out; *endpos receives the
// offset where the scan stopped.  Returns 0 or a code after its message.
int extent(std::string_view text, bool join, bool stop_at_bracket, std::string& out, size_t* endpos);
// The one-pass scan of a plain text: of text[0, n), or of the text up to
// its NUL; false when it leaves the text to extent().  sh, when given,
// receives the numbers-only shape cut on the way.
bool plain_extent(std::string_view text, std::string& out, size_t* endpos, shape_text* sh = nullptr);
bool plain_extent_terminated(const char* text, std::string& out, size_t* endpos, shape_text* sh);

// ---- The shape cache (shape_cache.cpp) -----------------------------------------

// The settings the compilation of a numbers-only text reads, at the head of
// its shape's key.
constexpr int shape_prefixlen = 2 + 2 * static_cast<int>(sizeof(int));
void shape_prefix(shape_text& sh, int kind);
// Cuts a numbers-only copy into runs and its key; false for any other text.
bool shape_of(const std::string& copy, int kind, shape_text& sh);
// Keeps the first compilation of a shape when every constant word came from
// one run and the code holds nothing else that refers to the pools.
void shape_keep(const expr_code* rec, std::string_view key, const shape_recorder& r);
// Fills rec from a compiled shape; false (rec untouched) when the shape is
// not known or a number must take the compiler's own path.
bool shape_fill(expr_code* rec, const std::string& copy, const shape_text& sh);

// A string for the copy of one expression text, borrowed for one compilation
// from the strings the cache keeps with their capacity.
class copy_lease {
public:
    copy_lease();
    ~copy_lease();
    copy_lease(const copy_lease&) = delete;
    copy_lease& operator=(const copy_lease&) = delete;
    std::string& str() { return *s_; }

private:
    std::string own_;
    std::string* s_ = &own_;
};

}  // namespace exprc
