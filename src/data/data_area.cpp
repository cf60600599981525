// The partition of the data area between the observation index and the
// fixed-width records: repartitioning for a wider record or more
// observations, moving the records to their new places, the geometric
// growth that commands ask for, the stride the records lie at within the
// partition's width, and laying the records out again in index order after
// a sort.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "zanto/data/chars.h"
#include "zanto/data/datamgmt.h"
#include "zanto/data/dataset.h"
#include "zanto/data/record_copy.h"
#include "zanto/core/nobj.h"
#include "zanto/core/rc.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"
#include "zanto/platform/workers.h"
#include "big_array.h"
#include "data_private.h"

namespace {

inline std::uintptr_t addr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// A candidate layout for an even record width w.
struct partition {
    std::int64_t tobs = 0;
    unsigned char* xtraptr = nullptr;
    std::size_t memsize = 0;
    std::int64_t mobs = 0;
    std::int32_t mvar = 0;
};

std::int64_t available_bytes()
{
    const ds_obsarea_t& a = ds_obsarea;
    if (a.begin_of_memory == nullptr || a.vlblptr < a.begin_of_memory + 16)
        return 0;
    return std::int64_t(a.vlblptr - a.begin_of_memory) - 16;
}

partition make_partition(std::int64_t w)
{
    partition p;
    const std::int64_t avail = available_bytes();
    p.tobs = avail / (w + 4);
    if (p.tobs > INT32_MAX)
        p.tobs = INT32_MAX;
    std::uintptr_t x = addr(ds_obsarea.begin_of_memory) + std::uintptr_t(4 * p.tobs);
    x = (x + 15) & ~std::uintptr_t(15);
    p.xtraptr = ds_obsarea.begin_of_memory + (x - addr(ds_obsarea.begin_of_memory));
    p.memsize = p.xtraptr <= ds_obsarea.vlblptr ? std::size_t(ds_obsarea.vlblptr - p.xtraptr) : 0;
    p.mobs = std::min<std::int64_t>(std::int64_t(p.memsize) / w, p.tobs);
    p.mvar = std::int32_t(std::min<std::int64_t>(w, settings.maxvar));
    return p;
}

// Packs the index so that observations 1..nobs occupy records 0..nobs-1,
// copying the used bytes of each observation that lies above.
int obs_packindex(int used)
{
    ds_obsarea_t& a = ds_obsarea;
    if (a.index_identity)
        return 0;  // observation i already on record i - 1
    const std::uint32_t nobs = std::uint32_t(a.nobs);
    std::uint32_t* idx = a.index;
    std::uint32_t spare = nobs;  // next index entry >= nobs to look at for an unused low record
    for (std::uint32_t i = 0; i < nobs; ++i) {
        if (idx[i] < nobs)
            continue;
        while (spare < std::uint32_t(a.tobs) && idx[spare] >= nobs)
            ++spare;
        if (spare >= std::uint32_t(a.tobs)) {
            out_errline("System failure\n");
            return 9999;
        }
        std::memcpy(a.xtraptr + std::size_t(idx[spare]) * std::size_t(a.stride),
                    a.xtraptr + std::size_t(idx[i]) * std::size_t(a.stride), std::size_t(used));
        ds_index_changed();
        std::swap(idx[i], idx[spare]);
    }
    return 0;
}

// Below this many records a round of the widening move is not worth the
// threads: the rest moves one record at a time.
constexpr std::int64_t move_round = 4096;

// Moves the first len bytes of records 0..nobs-1 to a wider layout (nw
// greater than ow) in rounds on worker threads.  A record moves up when its
// new place lies above its old one: those are the records from some k0 on,
// the others move down.  The records that move up go from the top in rounds
// whose new places all lie above the old places of the round's own records
// and of every record below it, so that no record of a round overwrites one
// that has yet to move and the round's records can move in any order; the
// ones that move down go from the bottom alike.  The two directions never
// touch each other's old places (every record moving down ends below where
// the first one moving up starts), so the n-th round of each runs in one
// pass of the threads.  Near k0, where records move by less than a round's
// width, they move one at a time in the order of the one-thread move.  Each
// record is written once, from its old bytes: the result is that of the
// one-thread move.  Nothing is written but the len bytes of each new place;
// the fresh pages the wider layout reaches into are those of the first
// round moving up, first touched (and cleared by the system) by its threads.
void move_wider(unsigned char* oldbase, unsigned char* newbase, std::int64_t nobs, std::size_t ow, std::size_t nw,
                std::size_t len)
{
    const std::int64_t gap = std::int64_t(addr(oldbase)) - std::int64_t(addr(newbase));  // old - new
    const std::int64_t o = std::int64_t(ow), w = std::int64_t(nw), l = std::int64_t(len);
    // First record that moves up: newbase + k w > oldbase + k o.
    std::int64_t k0 = gap < 0 ? 0 : gap / (w - o) + 1;
    k0 = std::min(k0, nobs);
    auto src = [=](std::int64_t k) { return oldbase + std::size_t(k) * ow; };
    auto dst = [=](std::int64_t k) { return newbase + std::size_t(k) * nw; };
    struct span {
        std::int64_t lo = 0, hi = 0;
    };
    // Up, from the top: records lo..hi-1 once newbase + lo w reaches above
    // the old place of record hi - 1 (len bytes); the ones left below
    // up_rest one at a time.
    std::vector<span> ups, downs;
    std::int64_t up_rest = k0, down_rest = k0;
    for (std::int64_t hi = nobs; hi > k0;) {
        const std::int64_t need = gap + (hi - 1) * o + l;
        const std::int64_t lo = std::max(k0, need <= 0 ? 0 : (need + w - 1) / w);
        if (hi - lo < move_round) {
            up_rest = hi;
            break;
        }
        ups.push_back({lo, hi});
        hi = lo;
    }
    // Down, from the bottom: records lo..hi-1 once the new place of record
    // hi - 1 ends below the old place of record lo; the ones from down_rest
    // on one at a time.
    for (std::int64_t lo = 0; lo < k0;) {
        const std::int64_t room = gap + lo * o - l;
        const std::int64_t hi = std::min(k0, room < 0 ? lo : room / w + 1);
        if (hi - lo < move_round) {
            down_rest = lo;
            break;
        }
        downs.push_back({lo, hi});
        lo = hi;
    }
    for (std::size_t r = 0; r < std::max(ups.size(), downs.size()); ++r) {
        const span u = r < ups.size() ? ups[r] : span{}, d = r < downs.size() ? downs[r] : span{};
        const std::size_t nu = std::size_t(u.hi - u.lo), nd = std::size_t(d.hi - d.lo);
        plat_parallel(nu + nd, std::size_t(1) << 16, [=](std::size_t b, std::size_t e) {
            // The records of the up round, then those of the down round.
            if (b < nu) {
                const std::int64_t k = u.lo + std::int64_t(b);
                ds_copyrecords(dst(k), nw, src(k), ow, std::min(e, nu) - b, len);
            }
            if (e > nu) {
                const std::size_t f = std::max(b, nu);
                const std::int64_t k = d.lo + std::int64_t(f - nu);
                ds_copyrecords(dst(k), nw, src(k), ow, e - f, len);
            }
        });
    }
    for (std::int64_t k = up_rest - 1; k >= k0; --k)
        std::memmove(dst(k), src(k), len);
    for (std::int64_t k = down_rest; k < k0; ++k)
        std::memmove(dst(k), src(k), len);
}

// Moves the first len bytes of records 0..nobs-1 to a narrower layout (neww
// less than the old width) a chunk at a time through a buffer, on worker
// threads: a chunk's records are copied out, then written to their new
// places.  The records that move up (the first ones) go in chunks from the
// top, those that move down in chunks from the bottom: a chunk's new places
// then hold no record that has yet to move except the chunk's own, which
// are in the buffer.  The result is that of the one-thread move.  False
// when no buffer could be had (nothing moved).
bool move_narrower(unsigned char* oldbase, unsigned char* newbase, std::int64_t nobs, std::size_t ow, std::size_t nw,
                   std::size_t len)
{
    const std::int64_t rise = std::int64_t(addr(newbase)) - std::int64_t(addr(oldbase));  // new - old
    const std::int64_t shrink = std::int64_t(ow - nw);
    // Records 0..k1-1 move up: newbase + k nw > oldbase + k ow.
    const std::int64_t k1 = rise <= 0 ? 0 : std::min(nobs, (rise + shrink - 1) / shrink);
    const std::int64_t chunk = std::max<std::int64_t>(1, std::int64_t((std::size_t(16) << 20) / len));
    big_ptr<unsigned char> buf;
    try {
        buf = big_new<unsigned char>(std::size_t(std::min(chunk, nobs)) * len);
    } catch (const std::bad_alloc&) {
        return false;
    }
    unsigned char* const b = buf.get();
    auto move = [=](std::int64_t lo, std::int64_t hi) {
        const std::size_t grain = std::size_t(1) << 16;
        plat_parallel(std::size_t(hi - lo), grain, [=](std::size_t first, std::size_t end) {
            ds_copyrecords(b + first * len, len, oldbase + (std::size_t(lo) + first) * ow, ow, end - first, len);
        });
        plat_parallel(std::size_t(hi - lo), grain, [=](std::size_t first, std::size_t end) {
            ds_copyrecords(newbase + (std::size_t(lo) + first) * nw, nw, b + first * len, len, end - first, len);
        });
    };
    for (std::int64_t hi = k1; hi > 0;) {
        const std::int64_t lo = std::max<std::int64_t>(0, hi - chunk);
        move(lo, hi);
        hi = lo;
    }
    for (std::int64_t lo = k1; lo < nobs;) {
        const std::int64_t hi = std::min(nobs, lo + chunk);
        move(lo, hi);
        lo = hi;
    }
    return true;
}

// Moves records 0..nobs-1 from where they lie (xtraptr, stride apart) to
// newbase, neww apart.  Records that move up are done from the top down,
// then the ones that move down from the bottom up, so that no record is
// overwritten before it has moved; on worker threads with many records
// (move_wider, move_narrower).  At an unchanged stride the records, packed,
// are one block that moves whole.
int ds_moverecords(unsigned char* newbase, std::int32_t neww)
{
    ds_obsarea_t& a = ds_obsarea;
    if (a.nvar == 0 || a.nobs == 0)
        return 0;
    const int used = ds_usedwidth();
    if (int rc = obs_packindex(used))
        return rc;
    const std::size_t n = std::min<std::size_t>({std::size_t(used) + 32, std::size_t(a.stride), std::size_t(neww)});
    unsigned char* const oldbase = a.xtraptr;
    const std::size_t ow = std::size_t(a.stride), nw = std::size_t(neww);
    if (nw == ow) {
        if (newbase != oldbase)
            std::memmove(newbase, oldbase, std::size_t(a.nobs - 1) * ow + n);
        return 0;
    }
    if (nw > ow) {
        move_wider(oldbase, newbase, a.nobs, ow, nw, n);
        return 0;
    }
    if (nw < ow && a.nobs >= move_round && move_narrower(oldbase, newbase, a.nobs, ow, nw, n))
        return 0;
    auto up = [&](std::int64_t k) { return newbase + k * nw > oldbase + k * ow; };
    for (std::int64_t k = a.nobs - 1; k >= 0; --k)
        if (up(k))
            std::memmove(newbase + k * nw, oldbase + k * ow, n);
    for (std::int64_t k = 0; k < a.nobs; ++k)
        if (!up(k))
            std::memmove(newbase + k * nw, oldbase + k * ow, n);
    return 0;
}

// Numbers index entries from..to-1 as records from..to-1.  A large data
// area holds millions of entries on fresh pages, which the system zeroes on
// first touch: large fills run on worker threads, each over its own entries.
void fill_index(std::int64_t from, std::int64_t to)
{
    if (to <= from)
        return;
    std::uint32_t* const idx = ds_obsarea.index;
    plat_parallel(std::size_t(to - from), std::size_t(1) << 20, [idx, from](std::size_t b, std::size_t e) {
        for (std::size_t j = b; j < e; ++j)
            idx[std::size_t(from) + j] = std::uint32_t(std::size_t(from) + j);
    });
}

// The re-layout moves at most this many bytes of each record per pass
// through its buffer, so that the buffer never holds more than this many
// bytes per observation (less than the sort's own arrays).
constexpr int relayout_slice = 32;

// Record lowest + k, for every place k of the range, gets the bytes
// [off, off+len) of record idx[k]: gathered into buf on worker threads,
// then written back, each thread over its own places.
void relayout_pass(const std::uint32_t* idx, std::size_t n, std::uint32_t lowest, int off, int len, unsigned char* buf)
{
    unsigned char* const base = ds_obsarea.xtraptr;
    const std::size_t stride = std::size_t(ds_obsarea.stride), l = std::size_t(len), o = std::size_t(off);
    const std::size_t grain = std::size_t(1) << 16;
    plat_parallel(n, grain, [=](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k) {
            if (k + 32 < e)
                __builtin_prefetch(base + std::size_t(idx[k + 32]) * stride + o);
            ds_copyrecords(buf + k * l, l, base + std::size_t(idx[k]) * stride + o, stride, 1, l);
        }
    });
    plat_parallel(n, grain, [=](std::size_t b, std::size_t e) {
        ds_copyrecords(base + (lowest + b) * stride + o, stride, buf + b * l, l, e - b, l);
    });
}

// The same without a buffer of the range's size: each cycle of the
// permutation is followed through one record's bytes, on this thread.
// False when not even that could be had.
bool relayout_cycles(std::uint32_t* idx, std::size_t n, std::uint32_t lowest, int used)
{
    unsigned char* const base = ds_obsarea.xtraptr;
    const std::size_t stride = std::size_t(ds_obsarea.stride);
    std::unique_ptr<unsigned char[]> saved(new (std::nothrow) unsigned char[std::size_t(used)]);
    if (!saved)
        return false;
    auto rec = [&](std::uint32_t r) { return base + std::size_t(r) * stride; };
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t start = lowest + std::uint32_t(k);
        if (idx[k] == start)
            continue;
        // Place k's own record is saved; then each place j gets the bytes
        // of its observation, and the place whose record those bytes left
        // is next, until the saved bytes close the cycle.
        std::memcpy(saved.get(), rec(start), std::size_t(used));
        std::size_t j = k;
        for (;;) {
            const std::uint32_t from = idx[j], to = lowest + std::uint32_t(j);
            idx[j] = to;
            if (from == start) {
                std::memcpy(rec(to), saved.get(), std::size_t(used));
                break;
            }
            std::memcpy(rec(to), rec(from), std::size_t(used));
            j = from - lowest;
        }
    }
    return true;
}

}  // namespace

void ds_relayout(int first, int last) { relayout_range(first, last, true); }

void relayout_range(int first, int last, bool buffered)
{
    ds_obsarea_t& a = ds_obsarea;
    if (a.nvar == 0 || first < 1 || last > a.nobs || last <= first)
        return;
    const std::size_t n = std::size_t(last) - std::size_t(first) + 1;
    std::uint32_t* const idx = a.index + (first - 1);
    // How the index reads the range: the places where the next record is
    // not the one after, and the lowest and highest record.
    struct piece_scan {
        std::size_t breaks = 0;
        std::uint32_t lowest = UINT32_MAX, highest = 0;
    };
    const std::size_t grain = std::size_t(1) << 18;
    std::vector<piece_scan> scans((n + grain - 1) / grain);
    auto scan = [&] {
        plat_parallel(n, grain, [&](std::size_t b, std::size_t e) {
            piece_scan s;
            for (std::size_t k = b; k < e; ++k) {
                s.breaks += k > 0 && idx[k] != idx[k - 1] + 1;
                s.lowest = std::min(s.lowest, idx[k]);
                s.highest = std::max(s.highest, idx[k]);
            }
            scans[b / grain] = s;
        });
        piece_scan all;
        for (const piece_scan& s : scans) {
            all.breaks += s.breaks;
            all.lowest = std::min(all.lowest, s.lowest);
            all.highest = std::max(all.highest, s.highest);
        }
        return all;
    };
    piece_scan s = scan();
    // Runs of 64 records and more on average read nearly as fast as one:
    // the records stay where they are.
    if (s.breaks * 64 < n)
        return;
    const int used = ds_usedwidth();
    if (first == 1 && last == a.nobs && s.highest >= std::uint32_t(a.nobs)) {
        if (obs_packindex(used) != 0)
            return;
        s = scan();
    }
    // The range's records, all different, are consecutive exactly when
    // they span as many records as there are places.
    if (std::size_t(s.highest - s.lowest) != n - 1)
        return;
    ds_index_changed();
    const int passes = (used + relayout_slice - 1) / relayout_slice;
    const int slice = (used + passes - 1) / passes;
    big_ptr<unsigned char> buf;
    try {
        if (buffered)
            buf = big_new<unsigned char>(n * std::size_t(slice));
    } catch (const std::bad_alloc&) {}
    if (!buf) {
        relayout_cycles(idx, n, s.lowest, used);
        return;
    }
    for (int off = 0; off < used; off += slice)
        relayout_pass(idx, n, s.lowest, off, std::min(slice, used - off), buf.get());
    const std::uint32_t lowest = s.lowest;
    plat_parallel(n, grain, [=](std::size_t b, std::size_t e) {
        for (std::size_t k = b; k < e; ++k)
            idx[k] = lowest + std::uint32_t(k);
    });
}

int ds_usedwidth() noexcept
{
    const int nvar = ds_obsarea.nvar;
    if (nvar == 0)
        return 0;
    return ds_vartab.mapi[nvar - 1] + ds_typewidth(ds_vartab.typ[nvar - 1]);
}

int ds_repartition(int dwidth, std::int64_t dobs)
{
    ds_obsarea_t& a = ds_obsarea;
    if (dwidth == 0 && dobs == 0)
        return 0;
    const std::int64_t used = ds_usedwidth();
    const std::int64_t maxlrecl = ds_vartab.maxlrecl > 0 ? ds_vartab.maxlrecl : 12 * std::int64_t(settings.maxvar);
    std::int64_t w;
    partition p;
    if (dwidth != 0) {
        w = std::int64_t(a.lrecl) + dwidth;
        if (w & 1)
            ++w;
        if (w < 4)
            return RC_NOROOM_OBS;
        if (w > maxlrecl)
            return RC_WIDTHLIMIT;
        p = make_partition(w);
    } else {
        const std::int64_t target = std::int64_t(a.mobs) + dobs;
        if (target > INT32_MAX || target < 1)
            return RC_NOROOM_OBS;
        w = available_bytes() / target - 4;
        // The observation path narrows the record; it never asks for a width
        // beyond the largest allowed.
        if (w > maxlrecl)
            w = maxlrecl;
        if (w & 1)
            --w;
        for (;;) {
            if (w < used || w <= 0)
                return RC_NOROOM_OBS;
            if (w < 4)
                return RC_NOROOM_OBS;
            p = make_partition(w);
            if (p.mobs >= target)
                break;
            w -= 2;
        }
    }
    if (p.mobs < 1)
        return RC_NOROOM_VARS;
    if (w == a.lrecl)
        return 0;
    if (w < used)
        return RC_NOROOM_OBS;
    if (p.mobs < a.nobs)
        return RC_NOROOM_VARS;

    ++a.n_repart;
    // The records keep their stride unless the new width is narrower.
    const std::int32_t stride = std::int32_t(std::min<std::int64_t>(a.stride, w));
    if (a.nvar > 0) {
        if (a.nobs > 0)
            ++a.n_shift;
        if (int rc = ds_moverecords(p.xtraptr, stride))
            return rc;
        fill_index(a.nobs, p.tobs);
        // Packing may have brought the records back to their made order.
        a.index_identity = ds_index_isidentity(0, a.nobs);
    } else {
        fill_index(0, p.tobs);
        a.index_identity = true;
    }
    a.tobs = std::int32_t(p.tobs);
    a.xtraptr = p.xtraptr;
    a.lrecl = std::int32_t(w);
    a.stride = stride;
    a.memsize = p.memsize;
    a.mobs = std::int32_t(p.mobs);
    a.mvar = p.mvar;
    return 0;
}

int ds_widenstride(int need)
{
    ds_obsarea_t& a = ds_obsarea;
    assert(need <= a.lrecl);
    if (need <= a.stride)
        return 0;
    // With no records to move the records lie as close as they can; else
    // the stride grows by half at least, so that adding variables one by
    // one moves the records a few times, not once for each.
    std::int32_t s = std::int32_t(need);
    if (a.nvar > 0 && a.nobs > 0)
        s = std::min<std::int32_t>(a.lrecl, std::max<std::int32_t>(s, a.stride + a.stride / 2));
    if (int rc = ds_moverecords(a.xtraptr, s))
        return rc;
    if (a.nvar > 0 && a.nobs > 0) {
        // Packing left the observations on records 0..nobs-1 and the spare
        // records above them in any order: they follow in order again, so
        // that an index in made order is the identity over every record.
        fill_index(a.nobs, a.tobs);
        a.index_identity = ds_index_isidentity(0, a.nobs);
    }
    a.stride = s;
    return 0;
}

int ds_maxobs() noexcept
{
    std::int64_t u = std::max(ds_usedwidth(), 1);
    if (u & 1)
        ++u;
    std::int64_t m = available_bytes() / (u + 8);
    m = std::max<std::int64_t>(m, ds_obsarea.mobs);
    return int(std::min<std::int64_t>(m, INT32_MAX));
}

int ds_maxwidth() noexcept
{
    const std::int64_t k = std::max(ds_obsarea.nobs, 1);
    std::int64_t w = (available_bytes() - 4 * (k + 1)) / k;
    const std::int64_t maxlrecl = ds_vartab.maxlrecl > 0 ? ds_vartab.maxlrecl : 12 * std::int64_t(settings.maxvar);
    if (w > maxlrecl)
        w = maxlrecl;
    if (w & 1)
        --w;
    return int(std::max<std::int64_t>(w, ds_obsarea.lrecl));
}

int ds_maxvars() noexcept { return std::min(ds_maxwidth(), settings.maxvar); }

int ds_growobs(int n)
{
    const std::int64_t half = (std::int64_t(ds_maxobs()) - ds_obsarea.mobs) / 2;
    std::int64_t ask = std::max<std::int64_t>(n, half);
    const std::int32_t before = ds_obsarea.mobs;
    int rc = ds_repartition(0, ask);
    if (rc != 0 && rc < 9000 && half >= n && ask != n) {
        ask = n;
        rc = ds_repartition(0, ask);
    }
    if (rc)
        return rc;
    return std::int64_t(ds_obsarea.mobs) - before < ask ? 9996 : 0;
}

int ds_growwidth(int n)
{
    if (n == 1)
        n = 2;
    const int half = (ds_maxwidth() - ds_obsarea.lrecl) / 2;
    int ask = std::max(n, half);
    const std::int32_t before = ds_obsarea.lrecl;
    int rc = ds_repartition(ask, 0);
    if (rc != 0 && rc < 9000 && half >= n && ask != n) {
        ask = n;
        rc = ds_repartition(ask, 0);
    }
    if (rc)
        return rc;
    return ds_obsarea.lrecl - before < ask ? 9997 : 0;
}

void obs_compactmarked(int markvar, int kept)
{
    int placed = 0, q = 1;
    const int nobs = ds_nobs();
    for (int p = 1; p <= nobs && placed < kept; ++p) {
        if (ds_getlong(markvar, p) == 0) {
            ++placed;
            continue;
        }
        if (q <= p)
            q = p + 1;
        while (q <= nobs && ds_getlong(markvar, q) != 0)
            ++q;
        if (q > nobs)
            break;
        obs_swap(p, q);
        ++placed;
    }
}

void ds_empty(bool labels)
{
    ds_obsarea_t& a = ds_obsarea;
    if (labels)
        nobj_freetype(1);
    ds_chardrop(nullptr);
    a.nvar = 0;
    a.nobs = 0;
    a.nvar_committed = 0;
    a.changed = false;
    a.datalabel[0] = 0;
    if (ds_vartab.srt)
        ds_vartab.srt[0] = 0;
}
