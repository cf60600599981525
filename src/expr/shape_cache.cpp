// The cache of numbers-only shapes.  Numbers-only expressions ("12 + 3*(4-1)",
// what a loop over macros compiles pass after pass with new numbers) are
// compiled once per shape: the text with every run of digits and periods
// written as one "0".  No name, string or function can occur in them, so
// nothing but the version, the constraint mode, the depth limit and the kind
// asked for can change what they compile to, and those are part of the key.
// Which number each constant word takes is recorded when the shape is first
// compiled.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler_internal.h"
#include "zanto/core/lex.h"
#include "zanto/core/short_copy.h"

namespace {

struct shape_entry {
    std::vector<int16_t> code;                // the record's words
    std::vector<std::pair<int, int>> consts;  // (operand word, number run) per constant, in code order
    uint8_t kind = 0;
};

constexpr size_t shape_maxentries = 512;  // the cache starts afresh beyond this

}  // namespace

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

namespace exprc {

namespace {

expr_shapecache& compiler_cache()
{
    if (!expr_state.shapes)
        expr_state.shapes = new expr_shapecache;
    return *expr_state.shapes;
}

}  // namespace

copy_lease::copy_lease()
{
    expr_shapecache& c = compiler_cache();
    if (c.copies_used < 4)
        s_ = &c.copies[c.copies_used++];
}

copy_lease::~copy_lease()
{
    if (s_ == &own_)
        return;
    if (s_->capacity() > 4096) {
        s_->clear();
        s_->shrink_to_fit();
    }
    compiler_cache().copies_used--;
}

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


namespace {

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


}  // namespace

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

}  // namespace exprc

void expr_shapes_forget()
{
    if (expr_state.shapes)
        expr_state.shapes->clear();
}

long expr_shapes_hits() { return expr_state.shapes ? expr_state.shapes->hits : 0; }
