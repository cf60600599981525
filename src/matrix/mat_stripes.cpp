// Row and column names of matrices (stripes): the stored entries
// eq:op.name, default names, splitting and validating the text form, looking
// rows and columns up by name, and the subscripts of the older submatrix form.
#include <algorithm>
#include <cstring>

#include "matrix_private.h"
#include "zanto/core/lex.h"
#include "zanto/core/nobj.h"
#include "zanto/data/command_record.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

// Clears the whole field before copying, so no bytes of a longer old value stay behind the new
// one. Text that fills the width leaves no terminator, so code reading the raw field must bound
// itself by the field size, as expr_sameeq does.
void setfield(char* field, std::size_t width, const char* text)
{
    std::memset(field, 0, width);
    if (text)
        std::strncpy(field, text, width);
}

// Maps the namespace of a matrix's values to the one holding its row or column names; a dim other
// than MAT_ROWS is taken as columns.
int stripe_ns(int values_ns, int dim) { return dim == MAT_ROWS ? mat_rowns_of(values_ns) : mat_colns_of(values_ns); }

}  // namespace

// ---- entries -------------------------------------------------------------------

mat_stripe mat_stripe_make(const char* eq, const char* op, const char* name)
{
    mat_stripe e;
    mat_stripeset(&e, 0, eq, op, name);
    return e;
}

// An empty part drops its separator too: equation "price", operator "L" and name "x" give
// "price:L.x", while a blank equation and operator give just "x".
std::string mat_stripe_full(const mat_stripe& e)
{
    std::string s;
    const std::string eq = e.eqtext(), op = e.optext();
    if (!eq.empty())
        s += eq + ":";
    if (!op.empty())
        s += op + ".";
    return s + e.nametext();
}

mat_stripe* mat_stripealloc(const char* name, int ns, int dim, int count)
{
    const int sns = stripe_ns(ns, dim);
    int n = 0;
    void* p = nobj_find(name, sns, &n);
    // An object with the same count and enough bytes is reused with its old contents, whereas a
    // new one comes back zeroed. Callers must therefore fill the entries themselves and not count
    // on blanks.
    if (p && n == count && nobj_used(p) >= static_cast<int>(sizeof(mat_stripe)) * count)
        return static_cast<mat_stripe*>(p);
    if (p)
        nobj_free(p);
    p = nobj_new(name, sns, count, sizeof(mat_stripe) * static_cast<std::size_t>(count));
    if (p)
        std::memset(p, 0, sizeof(mat_stripe) * static_cast<std::size_t>(count));
    return static_cast<mat_stripe*>(p);
}

// The equation "_" is stored as an empty field, so a blank equation has one stored form. The texts
// must not point into the entry being set, since each field is cleared before its text is copied.
void mat_stripeset(mat_stripe* s, int index, const char* eq, const char* op, const char* name)
{
    mat_stripe& e = s[index];
    setfield(e.eq, sizeof e.eq, (eq && std::strcmp(eq, "_") != 0) ? eq : "");
    setfield(e.op, sizeof e.op, op ? op : "");
    setfield(e.name, sizeof e.name, name ? name : "");
}

// Any output may be null and is then skipped; otherwise the buffers need 33, 20 and 33 bytes.
// Without stored names, the equation and operator come back empty and the name is "_" plus the
// zero-based index, so index 0 gives "_0".
void mat_stripeget(const mat_stripe* s, int index, char* eq, char* op, char* name)
{
    if (!s) {
        if (eq)
            eq[0] = '\0';
        if (op)
            op[0] = '\0';
        if (name)
            lex_copyn(name, ("_" + std::to_string(index)).c_str(), 33);
        return;
    }
    const mat_stripe& e = s[index];
    if (eq)
        lex_copyn(eq, e.eqtext().c_str(), 33);
    if (op)
        lex_copyn(op, e.optext().c_str(), 20);
    if (name)
        lex_copyn(name, e.nametext().c_str(), 33);
}

// Gives a pointer into the stored object, not a copy, so it must not be used after mat_stripealloc
// or nobj_free releases that object. An object too small for its count is treated as absent, with
// a count of 0.
const mat_stripe* mat_stripe_obj(const char* name, int ns, int dim, int* count)
{
    int n = 0;
    void* p = nobj_find(name, stripe_ns(ns, dim), &n);
    if (p && (n < 0 || nobj_used(p) < static_cast<int>(sizeof(mat_stripe)) * n))
        p = nullptr;
    if (count)
        *count = p ? n : 0;
    return static_cast<const mat_stripe*>(p);
}

// Returns exactly count entries, or none if count is negative. With 2 stored and count 4, the last
// two become "_2" and "_3"; stored entries past count are left out.
std::vector<mat_stripe> mat_stripe_read(const char* name, int values_ns, int dim, int count)
{
    int n = 0;
    const mat_stripe* s = mat_stripe_obj(name, values_ns, dim, &n);
    std::vector<mat_stripe> out(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        if (s && i < n)
            out[i] = s[i];
        else
            out[i] = mat_stripe_make(nullptr, nullptr, ("_" + std::to_string(i)).c_str());
    }
    return out;
}

int mat_stripe_write(const char* name, int values_ns, int dim, const std::vector<mat_stripe>& entries)
{
    // The entries may come from the object being replaced: copy them first.
    const std::vector<mat_stripe> copy = entries;
    mat_stripe* s = mat_stripealloc(name, values_ns, dim, static_cast<int>(copy.size()));
    if (!s)
        return RC_NOMEM;
    if (!copy.empty())
        std::memcpy(s, copy.data(), sizeof(mat_stripe) * copy.size());
    return 0;
}

// Numbering starts at 1 here, unlike the "_0" placeholders: prefix "r" with n = 3 gives r1, r2,
// r3.
std::vector<mat_stripe> mat_defentries(const char* prefix, int n)
{
    std::vector<mat_stripe> v(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        v[i] = mat_stripe_make(nullptr, nullptr, (prefix + std::to_string(i + 1)).c_str());
    return v;
}

// ---- default and copied stripes -------------------------------------------------

int mat_defstripe_ns(const char* name, int ns, int dim, const char* prefix)
{
    // mat_open takes no namespace argument, so the guard must be set up before it is called; it
    // stays in force until the function returns.
    mat_nsguard g(ns);
    mat_desc d;
    mat_open(name, &d);
    return mat_stripe_write(name, ns, dim, mat_defentries(prefix, dim == MAT_ROWS ? d.rows : d.cols));
}

int mat_defstripe(const char* name, int dim, const char* prefix)
{
    return mat_defstripe_ns(name, MAT_NS_USER, dim, prefix);
}

int mat_defstripes_ns(const char* name, int ns)
{
    // Rows come first, and a failure there returns before the column names are touched.
    if (int rc = mat_defstripe_ns(name, ns, MAT_ROWS, "r"))
        return rc;
    return mat_defstripe_ns(name, ns, MAT_COLS, "c");
}

int mat_defstripes(const char* name) { return mat_defstripes_ns(name, MAT_NS_USER); }

// The two dimensions may differ, so row names can be copied to column names, even within one
// matrix.
int mat_copystripe(const char* target, int tdim, const char* source, int sdim)
{
    if (std::strcmp(target, source) == 0 && tdim == sdim)
        return 0;
    int n = 0;
    const mat_stripe* s = mat_stripe_obj(source, MAT_NS_USER, sdim, &n);
    // A source without names leaves the target without names as well, rather than keeping the
    // target's old ones.
    if (!s) {
        if (void* p = nobj_lookup(target, stripe_ns(MAT_NS_USER, tdim)))
            nobj_free(p);
        return 0;
    }
    return mat_stripe_write(target, MAT_NS_USER, tdim, std::vector<mat_stripe>(s, s + n));
}

int mat_fillstripes(const char* tag)
{
    // The tag carries one leading character before the matrix name; mat_ns takes the whole tag,
    // the lookups only the part after it.
    const int ns = mat_ns(tag);
    const char* name = tag + 1;
    for (int dim : {MAT_ROWS, MAT_COLS}) {
        int n = 0;
        if (!mat_stripe_obj(name, ns, dim, &n))
            continue;
        std::vector<mat_stripe> e = mat_stripe_read(name, ns, dim, n);
        bool placeholder = false;
        // Names beginning with "|" are placeholders and are replaced by "r" or "c" plus the
        // one-based position, keeping equation and operator. In the third row, "|x" becomes "r3".
        for (int i = 0; i < n; ++i)
            if (e[i].name[0] == '|') {
                mat_stripeset(&e[i], 0, e[i].eqtext().c_str(), e[i].optext().c_str(),
                              ((dim == MAT_ROWS ? "r" : "c") + std::to_string(i + 1)).c_str());
                placeholder = true;
            }
        // The names are written back only if something was replaced.
        if (placeholder)
            if (int rc = mat_stripe_write(name, ns, dim, e))
                return rc;
    }
    return 0;
}

void mat_fullname(const mat_stripe* s, int index, char* eq, char* op, char* name, std::string* full)
{
    char e[33], o[20], n[33];
    mat_stripeget(s, index, e, o, n);
    if (eq) {
        std::string t = e;
        if (!t.empty())
            t += ":";
        // One byte more than the 33 used for a bare equation, to make room for the colon; the
        // operator likewise gets 21 instead of 20 for its dot.
        lex_copyn(eq, t.c_str(), 34);
    }
    if (op) {
        std::string t = o;
        if (!t.empty())
            t += ".";
        lex_copyn(op, t.c_str(), 21);
    }
    if (name)
        lex_copyn(name, n, 33);
    if (full)
        *full = std::string(e[0] ? std::string(e) + ":" : "") + (o[0] ? std::string(o) + "." : "") + n;
}

void mat_stripewidths(const mat_stripe* s, int count, int* weq, int* wop, int* wname, int* wfull)
{
    int a = 0, b = 0, c = 0, f = 0;
    for (int i = 0; i < count; ++i) {
        char e[33], o[20], n[33];
        mat_stripeget(s, i, e, o, n);
        const int le = static_cast<int>(std::strlen(e)), lo = static_cast<int>(std::strlen(o)),
                  ln = static_cast<int>(std::strlen(n));
        a = std::max(a, le);
        b = std::max(b, lo);
        c = std::max(c, ln);
        // The full width is the longest single entry, separators included, not the sum of the part
        // widths. For "a:x" and "longname" it is max(3, 8) = 8, although the widest parts are 1
        // and 8.
        f = std::max(f, (le ? le + 1 : 0) + (lo ? lo + 1 : 0) + ln);
    }
    if (weq)
        *weq = a;
    if (wop)
        *wop = b;
    if (wname)
        *wname = c;
    if (wfull)
        *wfull = f;
}

// ---- the text form ------------------------------------------------------------

int expr_splitstripe(const char* text, char* eq, char* op, char* name, bool validate)
{
    std::string t = text ? text : "";
    // Only the opening quote is dropped; a closing one would stay part of the text.
    if (!t.empty() && t[0] == '"')
        t.erase(0, 1);
    std::string e, rest = t;
    const std::size_t colon = t.find(':'), dot = t.find('.');
    // A colon ends the equation only if it comes before the first dot. In "a.b:c" the dot comes
    // first, so there is no equation, the operator is "a" and the name is "b:c".
    bool haseq = colon != std::string::npos && (dot == std::string::npos || colon < dot);
    if (haseq) {
        e = t.substr(0, colon);
        rest = t.substr(colon + 1);
        if (validate && e.size() > 32)
            return err_name(1, e.c_str());
        // A text such as ":x" names the blank equation explicitly; "_" stands for it, and
        // expr_stripecmp matches that to an empty stored field.
        if (e.empty())
            e = "_";
    }
    std::string o, n = rest;
    // Splitting at the last dot lets the operator contain dots itself: "L2.D.x" gives operator
    // "L2.D" and name "x".
    const std::size_t last = rest.rfind('.');
    if (last != std::string::npos) {
        o = rest.substr(0, last);
        n = rest.substr(last + 1);
    }
    if (validate) {
        if (!o.empty()) {
            prs_tsop rec;
            if (int rc = prs_tsop_parse(rec, o.c_str()))
                return rc;
            // The typed operator is replaced by the text rebuilt from its parsed record, and that
            // spelling is what mat_stripefind compares with the stored one. Without validate, the
            // operator stays as typed and overlong parts are cut by the copies below.
            o = prs_tsop_text(&rec, false);
        }
        if (n.size() > 32)
            return err_name(1, n.c_str());
    }
    lex_copyn(eq, e.c_str(), 33);
    lex_copyn(op, o.c_str(), 20);
    lex_copyn(name, n.c_str(), 33);
    return 0;
}

// The special case works one way: a given "_" matches an empty stored text, but a given empty text
// does not match a stored "_". Other results are reduced to -1, 0 or 1.
int expr_stripecmp(const char* given, const char* stored)
{
    if (std::strcmp(given, "_") == 0 && stored[0] == '\0')
        return 0;
    const int c = std::strcmp(given, stored);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The bound check on b lets callers probe j + 1 at the end of the list without reading past it; a
// is not checked.
bool expr_sameeq(const mat_stripe* s, int a, int b, int count)
{
    if (b >= count)
        return false;
    return std::strncmp(s[a].eq, s[b].eq, sizeof s[a].eq) == 0;
}

// Finds a run of adjacent entries sharing an equation and returns zero-based, inclusive bounds.
// Empty text means the first run, "#k" the k-th, and other text the first run of that name; a
// later separate run of the same equation is not joined to it.
int mat_eqfind(int* first, int* last, const char* text, int count, const mat_stripe* s)
{
    const std::string t = text ? text : "";
    if (t.empty()) {
        *first = 0;
        int j = 0;
        // With count 0 the first probe fails at once, and the result is the empty range 0 to -1.
        while (expr_sameeq(s, 0, j + 1, count))
            ++j;
        *last = count > 0 ? j : -1;
        return 0;
    }
    if (t[0] == '#') {
        int k = 0;
        if (lex_atoi(t.c_str() + 1, &k) != 0)
            return err_msg(RC_SYNTAX);
        int run = 0;
        // Each pass steps over one whole run. Equations a, a, b, a form the runs 0-1, 2-2 and 3-3,
        // so "#3" gives 3 to 3; "#0" matches nothing because counting starts at 1.
        for (int i = 0; i < count;) {
            int j = i;
            while (expr_sameeq(s, i, j + 1, count))
                ++j;
            if (++run == k) {
                *first = i;
                *last = j;
                return 0;
            }
            i = j + 1;
        }
        return err_eqnotfound(t.c_str());
    }
    for (int i = 0; i < count; ++i) {
        char e[33];
        mat_stripeget(s, i, e, nullptr, nullptr);
        if (expr_stripecmp(t.c_str(), e) != 0)
            continue;
        int j = i;
        while (expr_sameeq(s, i, j + 1, count))
            ++j;
        *first = i;
        *last = j;
        return 0;
    }
    return err_eqnotfound(t.c_str());
}

// Here ns is the namespace of the names themselves, not of the values. Positions are one-based,
// and *last tells the kinds of match apart: -1 for a single named entry, otherwise the end of an
// equation's range, even when that holds just one entry.
int mat_stripefind(const char* name, int* first, int* last, int ns, const char* text)
{
    char e[33], o[20], n[33];
    if (int rc = expr_splitstripe(text, e, o, n, true))
        return rc;
    int count = 0;
    void* p = nobj_find(name, ns, &count);
    if (!p || nobj_used(p) < static_cast<int>(sizeof(mat_stripe)) * count)
        return err_msg(RC_CONFORMABILITY);
    const mat_stripe* s = static_cast<const mat_stripe*>(p);
    if (n[0]) {
        for (int i = 0; i < count; ++i) {
            char se[33], so[20], sn[33];
            mat_stripeget(s, i, se, so, sn);
            // All three parts must agree, so a plain "x" finds only an entry with blank equation
            // and operator. Among duplicates the first one wins.
            if (expr_stripecmp(e, se) == 0 && std::strcmp(n, sn) == 0 && std::strcmp(o, so) == 0) {
                *first = i + 1;
                *last = -1;
                return 0;
            }
        }
        std::string shown = text;
        if (!shown.empty() && shown[0] == '"')
            shown.erase(0, 1);
        return err_notfound(shown.c_str());
    }
    // Reached when the name part is empty, as in "b:". With equations a, a, b that gives 3 to 3,
    // and "a:" gives 1 to 2. The operator plays no part here.
    for (int i = 0; i < count; ++i) {
        char se[33];
        mat_stripeget(s, i, se, nullptr, nullptr);
        if (expr_stripecmp(e, se) != 0)
            continue;
        int j = i;
        while (expr_sameeq(s, i, j + 1, count))
            ++j;
        *first = i + 1;
        *last = j + 1;
        return 0;
    }
    return err_eqnotfound(e);
}

int mat_stripeindex(const char* tag, int dim, const char* text, double* first, double* last)
{
    const int ns = dim == 1 ? mat_rowns(tag) : mat_colns(tag);
    int f = 0, l = -1;
    if (int rc = mat_stripefind(tag + 1, &f, &l, ns, text))
        return rc;
    // A single entry is turned into a range of one, so callers need not know about the -1 marker.
    if (l < 0)
        l = f;
    // A caller that passes no last can accept only one position, so an equation covering several
    // entries is refused.
    if (!last && l != f)
        return err_msg(RC_SYNTAX);
    *first = f;
    if (last)
        *last = l;
    return 0;
}

// ---- subscripts of the older submatrix form ------------------------------------

namespace {

// A numeric subscript: 1 <= i < 32768 (else 198) and below matsize (else 908).
int subscript_number(const char* t, int* out)
{
    double v = 0;
    // Stating the range positively and negating it also rejects NaN, for which both comparisons
    // are false. Fractions pass and are cut below, so 2.7 becomes 2.
    if (lex_atod(t, &v, false) != 0 || !(v >= 1 && v < 32768))
        return err_msg(RC_SYNTAX);
    const int i = static_cast<int>(v);
    if (i >= settings.matsize)
        return err_msg(908);
    *out = i;
    return 0;
}

// One end: a number, or a quoted text naming a single entry.
int subscript_end(const char* name, int ns, const char* t, int* out)
{
    if (t[0] == '"') {
        int f = 0, l = -1;
        if (int rc = mat_stripefind(name, &f, &l, ns, t))
            return rc;
        // A range end must be one position, so an equation is accepted only if it covers a single
        // entry.
        if (l >= 0 && l != f)
            return err_msg(RC_SYNTAX);
        *out = f;
        return 0;
    }
    return subscript_number(t, out);
}

}  // namespace

// Reads one subscript from the token stream: ".", a number or quoted name, or a range such as
// "2..5" or the open "2...". The outputs may already have been changed when an error is returned.
int mat_subscript(const char* name, int ns, int* first, int* last)
{
    std::string t = tok_next(tok_delims_dot);
    if (t == ".") {
        *first = 1;
        *last = MAT_OPENEND;
        return 0;
    }
    if (t.empty())
        return err_msg(RC_SYNTAX);
    if (t[0] == '"') {
        int f = 0, l = -1;
        if (int rc = mat_stripefind(name, &f, &l, ns, t.c_str()))
            return rc;
        // Returning here means an equation cannot be followed by a ".." range; such tokens stay
        // unread.
        if (l >= 0) {  // an equation: its range
            *first = f;
            *last = l;
            return 0;
        }
        *first = *last = f;
    } else {
        if (int rc = subscript_number(t.c_str(), first))
            return rc;
        *last = *first;
    }
    // An optional ".." range.
    std::string d = tok_next(tok_delims_dot);
    if (d != ".") {
        // The token belongs to whatever follows the subscript, so it is put back for the caller.
        tok_unget();
        return 0;
    }
    // The dots arrive as separate tokens, so ".." takes two reads, and a lone dot after the start
    // is a syntax error.
    if (std::string(tok_next(tok_delims_dot)) != ".")
        return err_msg(RC_SYNTAX);
    std::string e = tok_next(tok_delims_dot);
    // A third dot leaves the end open: "2..." runs from 2 to MAT_OPENEND, skipping the order check
    // below.
    if (e == ".") {
        *last = MAT_OPENEND;
        return 0;
    }
    if (e.empty())
        return err_msg(RC_SYNTAX);
    if (int rc = subscript_end(name, ns, e.c_str(), last))
        return rc;
    // Equal ends are allowed, so "3..3" is one position, but "5..2" is refused.
    if (*last < *first)
        return err_msg(RC_SYNTAX);
    return 0;
}
