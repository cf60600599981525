// The command-history ring: every command line entered interactively (and
// every line of `push` and `window push`) in one circular byte buffer, from
// which the recall keys of the command line and "#review" fetch the n-th
// previous command.
//
// The ring has N + 1 bytes (N = the longest command line).  Entries are
// NUL-terminated texts stored one after another, wrapping from the last byte
// to the first; the byte 1 marks free space, and the write position always
// holds a 1 directly after the NUL of the newest entry.  A fetch walks back
// from the write position entry by entry and stops at the first 1, so the
// remains of an entry that newer ones have partly overwritten are never
// returned.
#include <cstring>
#include <new>
#include <vector>

#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/scratch_arena.h"

namespace {

constexpr unsigned char FREE = 1;

struct history_ring {
    std::vector<unsigned char> ring;  // N + 1 bytes; empty before revw_histinit
    std::size_t wp = 0;               // the write position
};
history_ring hist;

std::size_t last_index() { return hist.ring.size() - 1; }  // N

std::size_t back(std::size_t p) { return p == 0 ? last_index() : p - 1; }
std::size_t forward(std::size_t p) { return p == last_index() ? 0 : p + 1; }

bool ready() { return !hist.ring.empty() || revw_histinit() == 0; }

}  // namespace

int revw_histinit(std::size_t* used)
{
    const std::size_t n = mac_conslen();
    try {
        hist.ring.assign(n + 1, FREE);
    } catch (const std::bad_alloc&) {
        hist.ring.clear();
        return 1;
    }
    // One entry to start with, a single blank, so that every real entry is
    // preceded by a NUL.
    hist.ring[0] = 0;
    hist.ring[1] = ' ';
    hist.ring[2] = 0;
    hist.wp = 3;
    if (used)
        *used = 2 * n + 1;  // the console buffer and the ring
    return 0;
}

void revw_histfree()
{
    hist.ring.clear();
    hist.ring.shrink_to_fit();
    hist.wp = 0;
}

void revw_histadd(const char* text)
{
    if (text[0])
        revw_additem(text);
    if (!ready())
        return;
    std::size_t p = hist.wp;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        hist.ring[p] = *c;
        p = forward(p);
    }
    hist.ring[p] = 0;
    p = forward(p);
    hist.ring[p] = FREE;
    hist.wp = p;
}

void revw_histget(int n, char* buf, std::size_t size)
{
    if (size == 0)
        return;
    buf[0] = '\0';
    if (n < 0 || !ready())
        return;
    const std::size_t ringsize = hist.ring.size();
    std::size_t p = hist.wp;
    for (int i = 0; i <= n; ++i) {
        p = back(back(p));
        // Back to the NUL before this entry; the NUL of the newest entry is
        // always there, so the walk ends within one turn.
        for (std::size_t steps = 0; hist.ring[p] != 0 && steps < ringsize; ++steps)
            p = back(p);
        p = forward(p);
        if (hist.ring[p] == FREE)
            return;  // past the oldest whole entry
    }
    std::size_t k = 0;
    while (k + 1 < size && hist.ring[p] != 0 && k < ringsize) {
        buf[k++] = static_cast<char>(hist.ring[p]);
        p = forward(p);
    }
    buf[k] = '\0';
}

void revw_histrecall(int n)
{
    interp_state_t& st = interp_state;
    if (st.line && st.line_cap)
        revw_histget(n, st.line, st.line_cap);
}
