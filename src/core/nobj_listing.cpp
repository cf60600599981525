// Listings of the named-object store for the diagnostics command: chain
// summaries, the map of every object, and the consistency check.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/output/print.h"
#include "err_private.h"

namespace {

// Prints one line of text (a trailing newline ends it) and returns the Break.
int line(const std::string& text)
{
    int rc = 0;
    std::string_view v = text;
    // A trailing newline is taken off and sent through out_nl, so "\n" alone gives just a line
    // end. Text without one leaves the line open for the next call, which is how summary builds
    // its "used" line.
    if (!v.empty() && v.back() == '\n') {
        v.remove_suffix(1);
        if (!v.empty())
            rc = out_text(v);
        rc = out_nl();
    } else {
        rc = out_text(v);
    }
    return rc;
}

// The format must match the arguments as for printf. Results longer than 255 characters are cut,
// so parts of unbounded length are appended by the caller instead.
std::string fmt(const char* f, auto... args)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, f, args...);
    return buf;
}

// Summary of chain lengths over a table of heads.
template <typename Next>
int summary(const char* title, nobj_node* const* heads, int nheads, Next next)
{
    int used = 0, minlen = INT_MAX, maxlen = 0;
    long total = 0;
    for (int i = 0; i < nheads; ++i) {
        int len = 0;
        for (const nobj_node* n = heads[i]; n; n = next(n))
            ++len;
        // Empty chains count only in the denominator of "used". Chains of 0, 1 and 3 nodes give
        // used = 2/3 = 0.6667, minimum 1, maximum 3 and average 2.
        if (len == 0)
            continue;
        ++used;
        total += len;
        if (len < minlen)
            minlen = len;
        if (len > maxlen)
            maxlen = len;
    }
    line(title);
    line(fmt("      used = %d/%d = ", used, nheads));
    line(fmt("%7.4f\n", static_cast<double>(used) / nheads));
    line(fmt("      min length = %d\n", minlen));
    line(fmt("      max length = %d\n", maxlen));
    line("      avg length = ");
    // With no occupied chain the average would divide by zero, so its value is left blank.
    if (used > 0) {
        nfmt_format("%9.0g", static_cast<double>(total) / used);
        line(out_buf);
    }
    return line("\n");
}

// 0-based position of a node in its bucket chain, -1 when it is not there.
int bucket_pos(const nobj_node* node)
{
    // A -1 in the map's pos column means that the node hangs on its type chain but cannot be
    // reached through the bucket it records.
    int pos = 0;
    for (const nobj_node* n = nobj_store.hash[node->bucket]; n; n = n->hnext, ++pos)
        if (n == node)
            return pos;
    return -1;
}

}  // namespace

// Measures the bucket chains that every search by name walks: the longer they are, the more nodes
// a lookup compares.
int nobj_queuesummary()
{
    out_classguard guard(OUT_TEXT);
    return summary("Queue summary:\n", nobj_store.hash, nobj_nbuckets, [](const nobj_node* n) { return n->hnext; });
}

int nobj_typesummary()
{
    out_classguard guard(OUT_TEXT);
    return summary("Type summary:\n", nobj_store.types, nobj_ntypes, [](const nobj_node* n) { return n->tnext; });
}

// Walks the type chains in ascending type order, each from its head, and returns as soon as a
// checked print gives a nonzero code, so a long listing can be stopped.
int nobj_map()
{
    out_classguard guard(OUT_TEXT);
    int rc = line("Map:\n");
    if (rc)
        return rc;
    for (int t = 0; t < nobj_ntypes; ++t) {
        const nobj_node* n = nobj_store.types[t];
        if (!n)
            continue;
        out_qtx("{hline}\n");
        line("    addr typ   len   user  pos              name\n");
        rc = out_qtx("{hline}\n");
        if (rc)
            return rc;
        for (; n; n = n->tnext) {
            std::string s =
                fmt("%08llx %3d %5d %6d %4d", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(n)),
                    n->type, n->len, n->used, bucket_pos(n));
            bool shown = false;
            // The payload is read as two 16-bit counts at bytes 4 and 6, hence the need for at
            // least 8 used bytes. The 1 to 800 range keeps out values that cannot be shown as
            // dimensions here.
            if (n->used > 7 && n->len >= 1 && n->len <= 3) {
                const unsigned char* p = static_cast<const unsigned char*>(const_cast<nobj_node*>(n)->payload());
                std::uint16_t rows, cols;
                std::memcpy(&rows, p + 4, 2);
                std::memcpy(&cols, p + 6, 2);
                if (rows >= 1 && rows <= 800 && cols >= 1 && cols <= 800) {
                    s += fmt("%5d x %5d ", rows, cols);
                    shown = true;
                }
            }
            // The blanks are as wide as the "%5d x %5d " text, 5 + 3 + 5 + 1 = 14, so the names
            // stay in one column.
            if (!shown)
                s += std::string(14, ' ');
            s += n->name;
            rc = line(s + "\n");
            if (rc)
                return rc;
        }
    }
    return rc;
}

// Every node belongs to one bucket chain and one type chain, so both walks must give the same
// count and capacity total. Differences are reported and nothing is repaired.
int nobj_check()
{
    out_classguard guard(OUT_TEXT);
    long n1 = 0, n2 = 0;
    unsigned long total1 = 0, total2 = 0;
    for (const nobj_node* h : nobj_store.hash)
        for (const nobj_node* n = h; n; n = n->hnext) {
            ++n1;
            total1 += static_cast<unsigned long>(n->capacity);
        }
    for (const nobj_node* h : nobj_store.types)
        for (const nobj_node* n = h; n; n = n->tnext) {
            ++n2;
            total2 += static_cast<unsigned long>(n->capacity);
        }
    // Each message is flushed at once, so it is out before the next walk follows links that may be
    // damaged.
    auto flushed = [](const std::string& s) {
        line(s);
        return out_flush();
    };
    flushed(fmt("n1=%ld total1=%lu\n", n1, total1));
    flushed(fmt("n2=%ld total2=%lu\n", n2, total2));
    if (n1 != n2 || total1 != total2)
        flushed("--> totals not equal\n");
    flushed("checking name back pointers\n");
    for (const nobj_node* h : nobj_store.hash) {
        if (!h)
            continue;
        // "failure 1" is a chain head that still has a predecessor; "failure 2" is a node whose
        // successor does not point back to it.
        if (h->hprev)
            flushed("failure 1\n");
        for (const nobj_node* n = h; n; n = n->hnext)
            if (n->hnext && n->hnext->hprev != n)
                flushed("failure 2\n");
    }
    flushed("checking type back pointers\n");
    for (const nobj_node* h : nobj_store.types) {
        if (!h)
            continue;
        if (h->tprev)
            flushed("failure 1\n");
        for (const nobj_node* n = h; n; n = n->tnext)
            if (n->tnext && n->tnext->tprev != n)
                flushed("failure 2\n");
    }
    nobj_queuesummary();
    nobj_typesummary();
    return nobj_map();
}
