// The macro store: the thin layer over the named-object store through which
// the rest of the system finds, reads, defines, changes, iterates and drops
// macros.  Globals live in namespace 2 under their own name; locals under
// "_" + name in the namespace of the current execution level.  A macro's
// payload is its text and a terminating zero; the object's len holds the text
// length plus one.
#include "zanto/lang/macros.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "zanto/expr/expr.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/data/command_record.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

// Stored names longer than the store's 32 characters cannot exist.  Callers
// check names before they define a macro; a long name here is refused rather
// than handed to the store, which copies names without checking.
bool name_fits(const char* name)
{
    if (!name)
        return false;
    // Looked at no further than the limit: stored names are short.
    for (int i = 0; i <= nobj_namelen; ++i)
        if (name[i] == '\0')
            return true;
    return false;
}

// Puts a fresh object holding text (n characters) under name in ns.
void* put_text(const char* name, int ns, const char* text, std::size_t n)
{
    char* p = static_cast<char*>(nobj_new(name, ns, static_cast<int>(n + 1), n + 1));
    if (!p)
        return nullptr;
    std::memcpy(p, text, n);
    p[n] = '\0';
    return p;
}

// Refills an object in place when freeing it and making a new one of the
// same size would leave nothing else changed: the object takes the text and
// the place of a new one at the head of its chains (the listing order of
// `macro dir` follows the chains).  size counts the terminator.
void refill_as_new(void* p, int ns, const char* text, std::size_t size)
{
    nobj_node* node = nobj_nodeof(p);
    std::memmove(p, text, size - 1);
    static_cast<char*>(p)[size - 1] = '\0';
    node->len = node->used = static_cast<std::int32_t>(size);
    node->hits = 0;
    if (node->tprev)
        nobj_settype(p, ns);  // to the head of the type chain
    if (node->hprev)
        nobj_rename(p, node->name);  // to the head of the bucket chain
}

// Objects smaller than this are never kept by nobj_renew: it frees them and
// makes new ones.
constexpr std::size_t renew_keeps_from = 128;

}  // namespace

std::size_t mac_fmtnumlen(double value, char* out)
{
    // Whole numbers of at most 15 digits (the usual loop counters and sums)
    // come out of "%18.0g" as their plain digits; write those directly.  The
    // comparisons are false for NaN, and negative zero prints as "0".
    if (value > -1e15 && value < 1e15) {
        const long long whole = static_cast<long long>(value);
        if (static_cast<double>(whole) == value) {
            static constexpr char pairs[] =
                "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                "8081828384858687888990919293949596979899";
            std::uint64_t m = whole < 0 ? 0ULL - static_cast<std::uint64_t>(whole) : static_cast<std::uint64_t>(whole);
            // The count of digits from the count of bits (1233/4096 is just
            // above log10(2)), put right by one comparison.
            static constexpr std::uint64_t powers[] = {1ULL,
                                                       10ULL,
                                                       100ULL,
                                                       1000ULL,
                                                       10000ULL,
                                                       100000ULL,
                                                       1000000ULL,
                                                       10000000ULL,
                                                       100000000ULL,
                                                       1000000000ULL,
                                                       10000000000ULL,
                                                       100000000000ULL,
                                                       1000000000000ULL,
                                                       10000000000000ULL,
                                                       100000000000000ULL,
                                                       1000000000000000ULL};
            // (m | 1 counts zero as one digit; the powers past 1 are even.)
            const std::uint64_t m1 = m | 1;
            const int approx = (std::bit_width(m1) * 1233) >> 12;
            const std::size_t digits = static_cast<std::size_t>(approx) + (m1 >= powers[approx] ? 1 : 0);
            // Straight into out, two digits at a time from the right: the
            // text is read back at once, so it is written only once.
            char* b = out;
            if (whole < 0)
                *b++ = '-';
            char* e = b + digits;
            *e = '\0';
            while (m >= 100) {
                const std::size_t d = static_cast<std::size_t>(m % 100);
                m /= 100;
                e -= 2;
                e[0] = pairs[d * 2];
                e[1] = pairs[d * 2 + 1];
            }
            if (m >= 10) {
                e[-2] = pairs[m * 2];
                e[-1] = pairs[m * 2 + 1];
            } else {
                e[-1] = static_cast<char>('0' + m);
            }
            return static_cast<std::size_t>(b - out) + digits;
        }
    }
    nfmt_periodguard period;
    char buf[64];
    nfmt_formatton("%18.0g", value, buf, sizeof buf);
    char* s = lex_trim(buf);
    const std::size_t n = std::strlen(s);
    std::memmove(out, s, n + 1);
    return n;
}

char* mac_fmtnum(double value, char* out)
{
    mac_fmtnumlen(value, out);
    return out;
}

int mac_ns(const char* name) { return name[0] == '_' ? interp_state.mac_localns : MAC_GLOBALNS; }

const char* mac_find(const char* name)
{
    if (!name_fits(name))
        return nullptr;
    return static_cast<const char*>(nobj_find(name, mac_ns(name), nullptr));
}

const char* mac_find_len(const char* name, int* len)
{
    int n = 0;
    const char* p = name_fits(name) ? static_cast<const char*>(nobj_find(name, mac_ns(name), &n)) : nullptr;
    if (len)
        *len = p ? n : 0;
    return p;
}

void mac_copytext(const char* text, int n, char* dest)
{
    if (n > 0)
        std::memcpy(dest, text, static_cast<std::size_t>(n));
}

char* mac_get(const char* name, char* dest) { return mac_getn(name, dest, mac_macrolen()); }

char* mac_getn(const char* name, char* dest, std::size_t size)
{
    if (size == 0)
        return dest;
    const char* t = mac_find(name);
    lex_copyn(dest, t ? t : "", size);
    return dest;
}

int mac_set(const char* name, const char* text) { return mac_setlen(name, text, text ? std::strlen(text) : 0); }

int mac_setlen(const char* name, const char* text, std::size_t n)
{
    if (!name_fits(name))
        return err_msg(198);
    const int ns = mac_ns(name);
    if (!text || n == 0) {
        if (void* p = nobj_lookup(name, ns))
            nobj_free(p);
        return 0;
    }
    // The text may be (part of) the macro being replaced, which renewing can free.
    std::string copy;
    if (void* old = nobj_lookup(name, ns)) {
        // A loop rewriting a short macro with a text of the same length.
        if (n + 1 < renew_keeps_from && static_cast<std::size_t>(nobj_capacity(old)) == n + 1) {
            refill_as_new(old, ns, text, n + 1);
            return 0;
        }
        const char* b = static_cast<const char*>(old);
        if (text >= b && text < b + nobj_capacity(old)) {
            copy.assign(text, n);
            text = copy.c_str();
        }
    }
    char* p = static_cast<char*>(nobj_renew(name, ns, static_cast<int>(n + 1), n + 1));
    if (!p)
        return 950;
    std::memmove(p, text, n);
    p[n] = '\0';
    return 0;
}

int mac_reset(const char* name, const char* text) { return mac_resetlen(name, text, std::strlen(text)); }

int mac_resetlen(const char* name, const char* text, std::size_t n)
{
    if (!name_fits(name))
        return err_msg(198);
    const int ns = mac_ns(name);
    void* old = nobj_lookup(name, ns);
    if (old && n > 0 && static_cast<std::size_t>(nobj_capacity(old)) == n + 1) {
        refill_as_new(old, ns, text, n + 1);
        return 0;
    }
    if (old)
        nobj_free(old);
    if (n == 0)
        return 0;
    return put_text(name, ns, text, n) ? 0 : 950;
}

int mac_incr(const char* name, char sign, char* out, int which)
{
    if (out)
        out[0] = '\0';
    int len = 0;
    const char* t = mac_find_len(name, &len);
    if (!t)
        return err_macnotfound(name);

    char work[40];
    lex_copyn(work, t, sizeof work);
    std::size_t n = std::strlen(work);
    while (n > 0 && work[n - 1] == ' ')
        work[--n] = '\0';
    double value = 0;
    if (lex_atod(lex_skipblanks(work), &value, false) != 0)
        return err_msg(109);
    if (which == -1 && out)
        std::strcpy(out, work);

    value += sign == '-' ? -1.0 : 1.0;
    char num[64];
    mac_fmtnum(value, num);
    if (which == 1 && out)
        std::strcpy(out, num);

    const std::size_t m = std::strlen(num);
    if (static_cast<int>(m + 1) == len) {
        std::memcpy(const_cast<char*>(t), num, m + 1);
        return 0;
    }
    nobj_free(t);
    return put_text(name, mac_ns(name), num, m) ? 0 : 950;
}

int mac_set_cquoted(const char* name, const char* text)
{
    if (!name_fits(name))
        return err_msg(198);
    const int ns = mac_ns(name);
    if (void* p = nobj_lookup(name, ns))
        nobj_free(p);
    const std::size_t limit = mac_macrolen() > 5 ? mac_macrolen() - 5 : 0;
    const std::size_t n = std::min(std::strlen(text), limit);
    std::string s;
    s.reserve(n + 4);
    s += "`\"";
    s.append(text, n);
    s += "\"'";
    return put_text(name, ns, s.data(), s.size()) ? 0 : 950;
}

int mac_set_caller(const char* name, const char* text)
{
    if (interp_state.mac_localns <= MAC_LOCALNS0)
        return err_msg(198);
    if (!name_fits(name))
        return err_msg(198);
    const int ns = interp_state.mac_localns - 1;
    if (!text || !*text) {
        if (void* p = nobj_lookup(name, ns))
            nobj_free(p);
        return 0;
    }
    const std::size_t n = std::strlen(text);
    char* p = static_cast<char*>(nobj_renew(name, ns, static_cast<int>(n + 1), n + 1));
    if (!p)
        return 950;
    std::memmove(p, text, n);
    p[n] = '\0';
    return 0;
}

int mac_add(const char* name, const char* text)
{
    if (!text || !*text)
        return 0;
    if (!name_fits(name))
        return err_msg(198);
    return put_text(name, mac_ns(name), text, std::strlen(text)) ? 0 : 950;
}

int mac_set_empty(const char* name)
{
    if (!name_fits(name))
        return err_msg(198);
    return put_text(name, mac_ns(name), "", 0) ? 0 : 950;
}

void mac_drop(const char* name)
{
    if (!name_fits(name))
        return;
    if (void* p = nobj_lookup(name, mac_ns(name)))
        nobj_free(p);
}

const char* mac_next(const char* prev, char* name_out)
{
    const int localns = interp_state.mac_localns;
    if (!prev) {
        if (void* p = nobj_next(nullptr, name_out, MAC_GLOBALNS, nullptr))
            return static_cast<const char*>(p);
        return static_cast<const char*>(nobj_next(nullptr, name_out, localns, nullptr));
    }
    const int type = nobj_typeof(prev);
    if (void* p = nobj_next(prev, name_out, type, nullptr))
        return static_cast<const char*>(p);
    if (type == MAC_GLOBALNS)
        return static_cast<const char*>(nobj_next(nullptr, name_out, localns, nullptr));
    return nullptr;
}

// replay() of expressions: true when the running program's local 0 is
// undefined, holds only blanks, or begins with a comma after blanks.
bool mac_replay()
{
    const char* t = mac_find("_0");
    if (!t)
        return true;
    t = lex_skipblanks(t);
    return *t == '\0' || *t == ',';
}
