// Value-label tables: the block layout, building (alloc, insert, delete,
// append, the oldest file format), searching, the listing and the text
// `label save` writes, and the check of blocks read from files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/labels.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "data_private.h"

namespace {

// The value formatted with %12.0g and stripped of blanks.
std::string value_text(double v)
{
    std::string s;
    nfmt_formatto("%12.0g", v, s);
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

void copy_text(const char* src, char* buf, std::size_t size)
{
    // Also keeps size - 1 below from wrapping round to a huge count when size is 0.
    if (buf == nullptr || size == 0)
        return;
    // Whole when the buffer holds it; never past the buffer.
    std::size_t n = std::strlen(src);
    // One byte is kept back for the NUL: with size 5, "female" is stored as "fema".
    if (n > size - 1)
        n = size - 1;
    std::memcpy(buf, src, n);
    buf[n] = 0;
}

}  // namespace

lbl_table* lbl_find(const char* name) { return static_cast<lbl_table*>(nobj_find(name, NOBJ_VALLABEL, nullptr)); }

// Makes the object but sets only n and txtlen; the caller must fill offsets, values and texts. A
// table already using the name is not freed here: lbl_insert, lbl_delete and lbl_applypairs still
// read the old one while they fill the new one, and free it themselves. On failure the result is
// null and the reason is in lbl_lasterr.
lbl_table* lbl_alloc(const char* name, std::int32_t n, std::int32_t txtlen)
{
    if (n < 0 || n > LBL_MAXENTRIES || txtlen < 0) {
        ds_work.lbl_lasterr = RC_TOOMANYVALUES;
        return nullptr;
    }
    // Two counts of 4 bytes, then an offset and a value of 4 bytes per entry, then the texts with
    // their NULs. The labels "no" and "yes" need 8 + 16 + 7 = 31 bytes.
    const std::size_t size = 8 + 8 * std::size_t(n) + std::size_t(txtlen);
    if (size > std::size_t(std::numeric_limits<std::int32_t>::max())) {
        ds_work.lbl_lasterr = RC_TOOMANYVALUES;
        return nullptr;
    }
    void* p = nobj_new(name, NOBJ_VALLABEL, int(size), size);
    if (p == nullptr) {
        ds_work.lbl_lasterr = RC_NOMEM;
        return nullptr;
    }
    lbl_table* t = static_cast<lbl_table*>(p);
    t->n = n;
    t->txtlen = txtlen;
    ds_work.lbl_lasterr = 0;
    return t;
}

// Only the too-many-values case prints its message here; any other code is just returned. The code
// is not cleared.
int lbl_lasterror()
{
    if (ds_work.lbl_lasterr == RC_TOOMANYVALUES)
        err_msg(RC_TOOMANYVALUES);
    return ds_work.lbl_lasterr;
}

// Rebuilds the table with one more entry. On success t has been freed and only the returned
// pointer may be used; on failure t is untouched and still the caller's. The position is trusted
// to keep the values ascending: for a value lbl_search did not find, it is -result - 1.
lbl_table* lbl_insert(lbl_table* t, int pos, double value, const char* text)
{
    if (t == nullptr) {
        ds_work.lbl_lasterr = RC_LBL_NOTABLE;
        return nullptr;
    }
    const std::int32_t n = t->n;
    const std::size_t len = std::strlen(text);
    // The sums are taken in 64 bits, so they cannot overflow before they are compared with the
    // 32-bit limits on the text length and the whole block.
    if (n >= LBL_MAXENTRIES ||
        std::int64_t(t->txtlen) + std::int64_t(len) + 1 > std::numeric_limits<std::int32_t>::max() ||
        8 + 8 * (std::int64_t(n) + 1) + std::int64_t(t->txtlen) + std::int64_t(len) + 1 >
            std::numeric_limits<std::int32_t>::max()) {
        ds_work.lbl_lasterr = RC_TOOMANYVALUES;
        return nullptr;
    }
    // Positions outside the table are pulled to its ends, so any pos past n appends.
    if (pos < 0)
        pos = 0;
    if (pos > n)
        pos = n;
    // A copy, because the name is needed again after t is freed.
    const std::string name = nobj_name(t);
    const std::int32_t newtxt = t->txtlen + std::int32_t(len) + 1;
    lbl_table* nt = lbl_alloc(name.c_str(), n + 1, newtxt);  // newest object of the name: found first
    if (nt == nullptr)
        return nullptr;
    const std::int32_t* ooff = lbl_offs(t);
    const std::int32_t* oval = lbl_vals(t);
    std::int32_t* noff = lbl_offs(nt);
    std::int32_t* nval = lbl_vals(nt);
    // i runs over the n + 1 new slots and j over the old entries. Old texts keep their places, so
    // old offsets are copied unchanged and the new text goes behind them. With texts "no" and
    // "yes" (7 bytes), inserting "maybe" at 1 gives offsets 0, 7, 3 and a text length of 13.
    for (int i = 0, j = 0; i <= n; ++i) {
        if (i == pos) {
            noff[i] = t->txtlen;
            nval[i] = ds_dbltolong(value);
        } else {
            noff[i] = ooff[j];
            nval[i] = oval[j];
            ++j;
        }
    }
    char* ntext = lbl_texts(nt);
    std::memcpy(ntext, lbl_texts(t), std::size_t(t->txtlen));
    std::memcpy(ntext + t->txtlen, text, len + 1);
    nobj_free(t);
    ds_work.lbl_lasterr = 0;
    return lbl_find(name.c_str());
}

// Applies many pairs with one rebuild. The first pass only tracks what becomes of each value and
// the resulting sizes; the table is then built once from that. A pair with a text sets or replaces
// the label, an empty text removes an existing label, and an empty text for an unlabelled value
// adds an empty label. Later pairs for a value override earlier ones. If no new table can be
// allocated, t stands and *applied is 0.
lbl_table* lbl_applypairs(lbl_table* t, const lbl_pair* pairs, int count, int* applied)
{
    *applied = 0;
    if (t == nullptr) {
        ds_work.lbl_lasterr = RC_LBL_NOTABLE;
        return nullptr;
    }
    // The fate of every value a pair names, in the order of the pairs.
    struct fate {
        bool present = false;   // labelled after the pairs so far
        bool original = false;  // its entry is the table's own, untouched
        // Points into pairs, so the pairs must not change during the call.
        const std::string* text = nullptr;
        int seq = 0;  // the pair that inserted its text last
    };
    std::unordered_map<std::int32_t, fate> fates;
    fates.reserve(std::size_t(count) * 2);
    const std::int32_t* oval = lbl_vals(t);
    std::int64_t n = t->n, txtlen = t->txtlen;
    // Only for values known to be in the table: the index from lbl_search is used without a check
    // for a miss.
    auto textlen_of_original = [&](std::int32_t v) {
        const int i = lbl_search(t, double(v), nullptr, 0);
        return std::int64_t(std::strlen(lbl_texts(t) + lbl_offs(t)[i]));
    };
    int k = 0;
    bool stopped = false;
    for (; k < count; ++k) {
        const std::int32_t v = ds_dbltolong(pairs[k].value);
        auto [it, fresh] = fates.try_emplace(v);
        fate& f = it->second;
        // The table is asked only at the first mention of a value; after that the fate tells
        // whether it is labelled.
        if (fresh) {
            f.present = f.original = lbl_search(t, pairs[k].value, nullptr, 0) >= 0;
        }
        const bool was = f.present;
        // The present label is taken off before the limits are tested, so replacing a text in a
        // full table does not count as an extra entry. Going from "no" to "never" changes txtlen
        // by -3 and then +6.
        if (was) {
            --n;
            txtlen -= (f.original ? textlen_of_original(v) : std::int64_t(f.text->size())) + 1;
            f.present = false;
            f.original = false;
        }
        // False only for an empty text on a labelled value, where the removal above was the whole
        // job.
        if (!pairs[k].text.empty() || !was) {
            const std::int64_t len = std::int64_t(pairs[k].text.size());
            if (n >= LBL_MAXENTRIES || txtlen + len + 1 > std::numeric_limits<std::int32_t>::max() ||
                8 + 8 * (n + 1) + txtlen + len + 1 > std::numeric_limits<std::int32_t>::max()) {
                // k stays at the refused pair, so *applied counts the ones before it, and the
                // table is still rebuilt from what was reached.
                stopped = true;
                break;
            }
            ++n;
            txtlen += len + 1;
            f.present = true;
            f.text = &pairs[k].text;
            f.seq = k;
        }
    }

    // The new table: entries by value; the texts of the table's untouched
    // entries in their order, then the inserted texts in the order inserted.
    struct entry {
        std::int32_t value;
        const char* text;
        std::size_t len;
        std::int64_t order;  // original offset, or count + the pair's index
    };
    std::vector<entry> entries;
    entries.reserve(std::size_t(n));
    const std::int32_t* ooff = lbl_offs(t);
    const char* otext = lbl_texts(t);
    for (std::int32_t i = 0; i < t->n; ++i) {
        auto it = fates.find(oval[i]);
        // A value named by a pair is no longer original, so its old entry is dropped here; its new
        // text, if it has one, is added by the next loop.
        if (it != fates.end() && !it->second.original)
            continue;
        const char* text = otext + ooff[i];
        entries.push_back({oval[i], text, std::strlen(text), ooff[i]});
    }
    for (const auto& [v, f] : fates)
        if (f.present && !f.original)
            entries.push_back({v, f.text->c_str(), f.text->size(), std::int64_t(t->txtlen) + f.seq});
    // lbl_search needs ascending values. No two are equal, since the map holds each value once and
    // its values were skipped above.
    std::sort(entries.begin(), entries.end(), [](const entry& a, const entry& b) { return a.value < b.value; });
    std::vector<std::int32_t> byorder(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        byorder[i] = std::int32_t(i);
    // Old texts sort by their offsets, which are below the old txtlen, and inserted ones by txtlen
    // plus the pair's index, which puts them behind. With txtlen 7, the text of pair 0 gets order
    // 7 and that of pair 2 gets 9.
    std::sort(byorder.begin(), byorder.end(), [&](std::int32_t a, std::int32_t b) {
        return entries[std::size_t(a)].order < entries[std::size_t(b)].order;
    });

    const std::string name = nobj_name(t);
    lbl_table* nt = lbl_alloc(name.c_str(), std::int32_t(entries.size()), std::int32_t(txtlen));
    if (nt == nullptr)
        return nullptr;  // last error set; the old table stands
    std::int32_t* noff = lbl_offs(nt);
    std::int32_t* nval = lbl_vals(nt);
    char* ntext = lbl_texts(nt);
    std::int32_t at = 0;
    // Texts are laid down in text order, but idx is the entry's place in value order, so each
    // offset lands beside its own value. The copy takes the NUL along.
    for (std::int32_t idx : byorder) {
        const entry& e = entries[std::size_t(idx)];
        std::memcpy(ntext + at, e.text, e.len + 1);
        noff[idx] = at;
        at += std::int32_t(e.len + 1);
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        nval[i] = entries[i].value;
    // Not before this point: the texts of untouched entries were read straight from t.
    nobj_free(t);
    *applied = k;
    // Reaching a limit sets the error although a table is returned, so a non-null result alone
    // does not mean all pairs were applied.
    ds_work.lbl_lasterr = stopped ? RC_TOOMANYVALUES : 0;
    return lbl_find(name.c_str());
}

// ---- Labels kept for merging -------------------------------------------------
//
// While labels are kept, the object's payload is the table's block followed
// by the kept labels: a head (count, largest value, longest text of block and
// kept labels together, bytes of the labels) and per label its value, text
// length and text with its NUL.  A kept label takes exactly the bytes it will
// add to the block, so the merge fits the payload.

namespace {

struct kept_head {
    std::int32_t count, maxvalue, maxtextlen, bytes;
};
constexpr std::size_t KEPT_HEAD = sizeof(kept_head);

// Meaningful only while the table is pending. Copied bytewise because the texts before it can have
// any length, which leaves the head at an unaligned address.
kept_head read_head(const lbl_table* t)
{
    kept_head h;
    std::memcpy(&h, reinterpret_cast<const char*>(t) + lbl_size(t), KEPT_HEAD);
    return h;
}

// The place follows from the size of the block, so n and txtlen must not change between writing
// the head and reading it back.
void write_head(lbl_table* t, const kept_head& h)
{
    std::memcpy(reinterpret_cast<char*>(t) + lbl_size(t), &h, KEPT_HEAD);
}

}  // namespace

lbl_table* lbl_findraw(const char* name) { return static_cast<lbl_table*>(nobj_lookupraw(name, NOBJ_VALLABEL)); }

// Gives the largest value and longest text without merging kept labels. The last entry has the
// largest value because the values ascend; a null or empty table gives the smallest 32-bit integer
// and length 0.
void lbl_rawmax(const lbl_table* t, std::int32_t* maxvalue, int* maxtextlen)
{
    if (t != nullptr && nobj_ispending(t)) {
        const kept_head h = read_head(t);
        *maxvalue = h.maxvalue;
        *maxtextlen = h.maxtextlen;
        return;
    }
    *maxvalue = t != nullptr && t->n > 0 ? lbl_vals(t)[t->n - 1] : std::numeric_limits<std::int32_t>::min();
    *maxtextlen = lbl_maxtextlen(t);
}

// Adds labels behind the block without rebuilding it; lbl_settle merges them later. The pairs must
// ascend and lie above the value lbl_rawmax reports, which is not checked here, because the merge
// puts them after the last entry as they come. All limits are tested before anything is written,
// so a failure leaves t as it was. On success t may have moved: use the returned pointer.
lbl_table* lbl_appendabove(lbl_table* t, const lbl_pair* pairs, int count)
{
    if (t == nullptr) {
        ds_work.lbl_lasterr = RC_LBL_NOTABLE;
        return nullptr;
    }
    kept_head h{};
    const bool kept = nobj_ispending(t);
    if (kept) {
        h = read_head(t);
    } else {
        lbl_rawmax(t, &h.maxvalue, &h.maxtextlen);
    }
    // The limits of the block, with the kept labels counted.
    std::int64_t n = std::int64_t(t->n) + h.count,
                 txtlen = std::int64_t(t->txtlen) + h.bytes - 8 * std::int64_t(h.count);
    // Bytes the new labels need. "low" takes 4 + 4 + 4 = 12 here, and the same 12 after merging,
    // as offset, value and text.
    std::int64_t add = 0;
    for (int k = 0; k < count; ++k) {
        const std::int64_t len = std::int64_t(pairs[k].text.size());
        if (n >= LBL_MAXENTRIES || txtlen + len + 1 > std::numeric_limits<std::int32_t>::max() ||
            8 + 8 * (n + 1) + txtlen + len + 1 > std::numeric_limits<std::int32_t>::max()) {
            ds_work.lbl_lasterr = RC_TOOMANYVALUES;
            return nullptr;
        }
        ++n;
        txtlen += len + 1;
        add += 8 + len + 1;
    }
    const std::int64_t block = std::int64_t(lbl_size(t));
    // The end of what is in use. A table without kept labels has no head yet, so room for one is
    // counted.
    const std::int64_t used = block + (kept ? KEPT_HEAD + h.bytes : KEPT_HEAD);
    const std::int64_t need = used + add;
    if (need > nobj_capacity(t)) {
        // Room for as much again, so that growing costs a copy only now and then.
        const std::int64_t cap = std::min<std::int64_t>(std::max<std::int64_t>(need, 2 * used),
                                                        std::numeric_limits<std::int32_t>::max() - 4096);
        // The cap lies 4096 below the 32-bit maximum, so a need above that is refused rather than
        // cut short.
        if (cap < need) {
            ds_work.lbl_lasterr = RC_TOOMANYVALUES;
            return nullptr;
        }
        const std::string name = nobj_name(t);
        void* p = nobj_new(name.c_str(), NOBJ_VALLABEL, int(block), std::size_t(cap));
        if (p == nullptr) {
            ds_work.lbl_lasterr = RC_NOMEM;
            return nullptr;
        }
        // Without kept labels only the block is copied; the bytes for the head are filled by
        // write_head below.
        std::memcpy(p, t, std::size_t(kept ? used : block));
        nobj_free(t);
        t = static_cast<lbl_table*>(p);
    }
    char* at = reinterpret_cast<char*>(t) + used;
    for (int k = 0; k < count; ++k) {
        const std::int32_t v = ds_dbltolong(pairs[k].value);
        const std::int32_t len = std::int32_t(pairs[k].text.size());
        // Copied bytewise, since the text before it may leave this address unaligned.
        std::memcpy(at, &v, 4);
        std::memcpy(at + 4, &len, 4);
        std::memcpy(at + 8, pairs[k].text.c_str(), std::size_t(len) + 1);
        at += 8 + len + 1;
        // The pairs ascend, so the last one written is the largest.
        h.maxvalue = v;
        h.maxtextlen = std::max(h.maxtextlen, int(len));
        ++h.count;
        h.bytes += 8 + len + 1;
    }
    // n and txtlen in the block still count only the merged entries, so the head goes right behind
    // the block.
    write_head(t, h);
    nobj_setused(t, int(need));
    nobj_setpending(t, true);
    // A changed table counts as new: it goes to the front of the list of
    // labels, as a rebuilt one does (setting the type it has relinks it at
    // the head of its type chain).
    nobj_settype(t, NOBJ_VALLABEL);
    if (nobj_hooks.settle == nullptr)
        nobj_hooks.settle = lbl_settle;
    ds_work.lbl_lasterr = 0;
    return t;
}

// Merges the kept labels into the block in place. The payload must be one that lbl_appendabove
// left pending, since the head is read without a check. No allocation of the object is needed: the
// merged block is shorter than block, head and kept labels together by the size of the head.
void lbl_settle(int type, void* payload)
{
    if (type != NOBJ_VALLABEL || payload == nullptr)
        return;
    auto* t = static_cast<lbl_table*>(payload);
    const kept_head h = read_head(t);
    // The kept labels first, out of the way of the block's growth.
    const char* from = reinterpret_cast<const char*>(t) + lbl_size(t) + KEPT_HEAD;
    const std::vector<char> kept(from, from + h.bytes);
    const std::int32_t n0 = t->n, t0 = t->txtlen, k = h.count;
    char* base = reinterpret_cast<char*>(t);
    // Each kept label carries 8 bytes of value and length besides its text: one label of 12 bytes
    // adds 4 to txtlen.
    const std::int32_t txtadd = h.bytes - 8 * k;
    // Texts move up by 8k bytes, values by 4k; offsets stay.
    std::memmove(base + 8 + 8 * std::size_t(n0 + k), base + 8 + 8 * std::size_t(n0), std::size_t(t0));
    // The texts have to move first, because the values move into the place they leave. With 2
    // entries and 1 kept, texts go from byte 24 to 32 and values from 16 to 20, ending at 28, over
    // the old start of the texts.
    std::memmove(base + 8 + 4 * std::size_t(n0 + k), base + 8 + 4 * std::size_t(n0), 4 * std::size_t(n0));
    // Set before the arrays are located, as the places of values and texts depend on n.
    t->n = n0 + k;
    t->txtlen = t0 + txtadd;
    std::int32_t* off = lbl_offs(t);
    std::int32_t* val = lbl_vals(t);
    char* text = lbl_texts(t);
    std::size_t p = 0;
    // Kept texts follow the old ones, so the first offset is the old text length and the old
    // offsets still hold.
    std::int32_t at = t0;
    for (std::int32_t i = 0; i < k; ++i) {
        std::int32_t v, len;
        std::memcpy(&v, kept.data() + p, 4);
        std::memcpy(&len, kept.data() + p + 4, 4);
        off[n0 + i] = at;
        val[n0 + i] = v;
        std::memcpy(text + at, kept.data() + p + 8, std::size_t(len) + 1);
        at += len + 1;
        p += 8 + std::size_t(len) + 1;
    }
    nobj_setused(t, int(lbl_size(t)));
    nobj_setlen(t, int(lbl_size(t)));
}

// Rebuilds the table without one entry. As with lbl_insert, t is freed on success and stands on
// failure. An index out of range gives the same error code as a missing table.
lbl_table* lbl_delete(lbl_table* t, int index)
{
    if (t == nullptr || index < 0 || index >= t->n) {
        ds_work.lbl_lasterr = RC_LBL_NOTABLE;
        return nullptr;
    }
    const std::int32_t n = t->n;
    const std::int32_t* ooff = lbl_offs(t);
    const std::int32_t* oval = lbl_vals(t);
    const char* otext = lbl_texts(t);
    const std::int32_t at = ooff[index];
    // The bytes to close up, with the NUL.
    const std::int32_t gone = std::int32_t(std::strlen(otext + at)) + 1;
    const std::string name = nobj_name(t);
    lbl_table* nt = lbl_alloc(name.c_str(), n - 1, t->txtlen - gone);
    if (nt == nullptr)
        return nullptr;
    std::int32_t* noff = lbl_offs(nt);
    std::int32_t* nval = lbl_vals(nt);
    for (int i = 0, j = 0; i < n; ++i) {
        if (i == index)
            continue;
        // Only texts behind the removed one move. With offsets 0, 3, 7 for "no", "yes", "maybe",
        // deleting "yes" frees 4 bytes and turns 7 into 3.
        noff[j] = ooff[i] > at ? ooff[i] - gone : ooff[i];
        nval[j] = oval[i];
        ++j;
    }
    char* ntext = lbl_texts(nt);
    // The texts before the gap, then those after it.
    std::memcpy(ntext, otext, std::size_t(at));
    std::memcpy(ntext + at, otext + at + gone, std::size_t(t->txtlen - at - gone));
    nobj_free(t);
    ds_work.lbl_lasterr = 0;
    return lbl_find(name.c_str());
}

// Binary search by the stored integer code. Returns the index on a hit and -(insert position) - 1
// on a miss, so any negative result means not found. In 1, 5, 9 a search for 6 returns -3, which
// stands for position 2. A null or empty table gives -1, position 0. buf is written only on a hit.
int lbl_search(const lbl_table* t, double value, char* buf, std::size_t size)
{
    if (t == nullptr || t->n == 0)
        return -1;
    const std::int32_t key = ds_dbltolong(value);
    const std::int32_t* val = lbl_vals(t);
    int lo = 0, hi = t->n - 1, mid = hi / 2;
    while (key != val[mid]) {
        if (key < val[mid]) {
            hi = mid - 1;
            // The key belongs just before mid.
            if (hi < lo)
                return -mid - 1;
        } else {
            lo = mid + 1;
            // The key belongs just after mid.
            if (hi < lo)
                return -(mid + 1) - 1;
        }
        mid = (lo + hi) / 2;
    }
    if (buf != nullptr)
        copy_text(lbl_texts(t) + lbl_offs(t)[mid], buf, size);
    return mid;
}

int lbl_checkvalue(double value, bool print)
{
    bool ok;
    // From DS_MISSING upwards, only values equal to one of ds_missval(1) to ds_missval(26) may be
    // labelled.
    if (value >= DS_MISSING) {
        ok = false;
        for (int k = 1; k <= 26 && !ok; ++k)
            ok = value == ds_missval(k);
    } else {
        // The range is tested first so that the cast is defined; the comparison then turns down
        // fractions, as 2.5 becomes 2.
        ok = value >= DS_LONG_MIN && value <= DS_LONG_MAX && value == double(std::int64_t(value));
    }
    if (ok)
        return 0;
    if (print)
        out_errline("may not label " + value_text(value) + "\n");
    return RC_SYNTAX;
}

bool lbl_valuetext(const lbl_table* t, double value, char* buf, std::size_t size)
{
    // Checked before the search, which converts to an integer code and cannot itself turn down a
    // value like 2.5.
    if (t == nullptr || lbl_checkvalue(value, false) != 0)
        return false;
    return lbl_search(t, value, buf, size) >= 0;
}

// Returns true when the text is not found, and then leaves *value alone. The scan goes in value
// order, so if several entries share a text the lowest value is given.
bool lbl_findtext(const lbl_table* t, const char* text, double* value)
{
    if (t == nullptr)
        return true;
    const std::int32_t* off = lbl_offs(t);
    const char* texts = lbl_texts(t);
    for (int i = 0; i < t->n; ++i)
        if (!std::strcmp(texts + off[i], text)) {
            *value = ds_longtodbl(lbl_vals(t)[i]);
            return false;
        }
    return true;
}

double lbl_textvalue(const lbl_table* t, const char* text)
{
    double v;
    // v is read only when lbl_findtext has set it.
    return lbl_findtext(t, text, &v) ? DS_MISSING : v;
}

// The index must be valid and buf must have room for the text and its NUL; lbl_maxtextlen(t) + 1
// bytes is enough for any entry. The value is the stored code as a plain number, not passed
// through ds_longtodbl as in lbl_print.
void lbl_entry(const lbl_table* t, int index, char* buf, double* value)
{
    if (buf != nullptr)
        std::strcpy(buf, lbl_texts(t) + lbl_offs(t)[index]);
    if (value != nullptr)
        *value = double(lbl_vals(t)[index]);
}

// The text is not copied: the pointer goes stale once the table is changed or freed.
void lbl_entryref(const lbl_table* t, int index, const char** text, std::int32_t* code)
{
    if (text != nullptr)
        *text = lbl_texts(t) + lbl_offs(t)[index];
    if (code != nullptr)
        *code = lbl_vals(t)[index];
}

// Min and max cover ordinary values only, while count covers all entries. Codes above DS_LONG_MAX
// stand for missing values and sort to the end. Labels for 1, 2 and one missing code give min 1,
// max 2, flag 1 and count 3; if only missing codes are labelled, min and max stay DS_MISSING.
void lbl_range(const lbl_table* t, double* min, double* max, int* flag, int* count)
{
    *min = *max = DS_MISSING;
    *flag = 0;
    *count = 0;
    if (t == nullptr)
        return;
    *count = t->n;
    if (t->n == 0)
        return;
    const std::int32_t* val = lbl_vals(t);
    if (val[0] > DS_LONG_MAX) {  // the smallest is already a missing code
        *flag = 1;
        return;
    }
    *min = double(val[0]);
    int last = t->n - 1;
    if (val[last] > DS_LONG_MAX)
        *flag = 1;
    // Ends at entry 0 at the latest, which was shown above to be an ordinary value.
    while (last > 0 && val[last] > DS_LONG_MAX)
        --last;
    *max = double(val[last]);
}

int lbl_maxtextlen(const lbl_table* t)
{
    if (t == nullptr)
        return 0;
    // Counted afresh in bytes, without the NUL, on each call.
    int m = 0;
    const std::int32_t* off = lbl_offs(t);
    for (int i = 0; i < t->n; ++i)
        m = std::max(m, int(std::strlen(lbl_texts(t) + off[i])));
    return m;
}

int lbl_print(const lbl_table* t)
{
    if (t == nullptr)
        return 0;
    const std::int32_t* off = lbl_offs(t);
    for (int i = 0; i < t->n; ++i) {
        std::string v;
        nfmt_formatto("%12.0g", ds_longtodbl(lbl_vals(t)[i]), v);
        std::string line = v + " " + (lbl_texts(t) + off[i]);
        // The first output error ends the listing and is passed on.
        if (int rc = out_text(line))
            return rc;
        if (int rc = out_nl())
            return rc;
    }
    return 0;
}

// Writes one "label define" command per entry, in value order; a null table gives an empty string.
std::string lbl_savetext(const lbl_table* t, const char* name)
{
    std::string out;
    if (t == nullptr)
        return out;
    const std::int32_t* off = lbl_offs(t);
    for (int i = 0; i < t->n; ++i) {
        const char* text = lbl_texts(t) + off[i];
        out += "label define ";
        out += name;
        out += ' ';
        out += value_text(ds_longtodbl(lbl_vals(t)[i]));
        // From version 600 on, the text is written whole in compound quotes, with a backslash
        // before each backtick.
        if (interp_state.version >= 600) {
            out += " `\"";
            for (const char* c = text; *c; ++c) {
                if (*c == '`')
                    out += '\\';
                out += *c;
            }
            out += "\"'";
        } else {
            // The older form has plain quotes, so a quote inside the text becomes a bar, and only
            // the first 8 bytes are kept: say "hi" is written as say |hi|.
            out += " \"";
            for (int k = 0; k < 8 && text[k]; ++k)
                out += text[k] == '"' ? '|' : text[k];
            out += '"';
        }
        // lbl_write splits the text at this line end.
        out += ", modify\r\n";
    }
    return out;
}

int lbl_write(int fd, const lbl_table* t)
{
    if (t == nullptr)
        return 0;
    const std::string all = lbl_savetext(t, nobj_name(t));
    // Line by line, so that a pending Break stops between entries.
    std::size_t pos = 0;
    while (pos < all.size()) {
        // Every command ends in this pair, so the search always succeeds; the 2 takes the pair
        // into the write.
        const std::size_t end = all.find("\r\n", pos) + 2;
        const long w = plat_write(fd, all.data() + pos, end - pos);
        // A short write counts as a failure too. The sign is tested before the cast, which would
        // turn -1 into a huge number.
        if (w < 0 || std::size_t(w) != end - pos)
            return RC_IOWRITE;
        pos = end;
        // Looked at after a full line is out, so a Break leaves no half-written command.
        if (break_rc)
            return break_rc;
    }
    return 0;
}

// Labels the next free value with the text and returns that value, or 0 on failure or an empty
// name. A missing table is created and starts at 1.
double lbl_append(const char* name, const char* text)
{
    if (name == nullptr || name[0] == 0)
        return 0;
    lbl_table* t = lbl_find(name);
    if (t == nullptr) {
        t = lbl_alloc(name, 0, 0);
        if (t == nullptr) {
            ds_work.lbl_lasterr = RC_NOMEM;
            return 0;
        }
        lbl_table* nt = lbl_insert(t, 0, 1.0, text);
        // Frees the table just made, so that a failure does not leave an empty one under the name.
        if (nt == nullptr) {
            nobj_free(t);
            return 0;
        }
        return 1;
    }
    // The last entry is the largest, so values 1, 2, 7 give 8. If the largest is negative,
    // numbering starts at 1.
    double v = t->n > 0 ? double(lbl_vals(t)[t->n - 1]) + 1 : 1;
    if (v <= 0)
        v = 1;
    return lbl_insert(t, t->n, v, text) != nullptr ? v : 0;
}

// Builds a table from the oldest format, whose values may come in any order and repeat. Returns
// true on failure, after freeing what was built. Values 3, 1, 3 give the entries 1 and 3, with the
// text of the first 3.
bool lbl_fromold(const char* name, int count, const std::int16_t* values, const char (*texts)[8])
{
    lbl_table* t = lbl_alloc(name, 0, 0);
    if (t == nullptr) {
        ds_work.lbl_lasterr = RC_NOMEM;
        return true;
    }
    for (int i = 0; i < count; ++i) {
        char text[9];
        std::memcpy(text, texts[i], 8);
        // A text that fills all 8 bytes has no NUL of its own.
        text[8] = 0;
        const std::int32_t v = values[i];
        // Taken as a plain integer: no missing-value recoding.
        int pos = -1;
        {
            const std::int32_t* val = lbl_vals(t);
            int lo = 0, hi = t->n;
            // Finds the first entry not below v, which is either v itself or the place to insert
            // it.
            while (lo < hi) {
                int mid = (lo + hi) / 2;
                if (val[mid] < v)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            if (lo < t->n && val[lo] == v)
                continue;  // the first text for a value wins
            pos = lo;
        }
        lbl_table* nt = lbl_insert(t, pos, double(v), text);
        if (nt == nullptr) {
            // A failed lbl_insert leaves t alive, so it is freed here.
            nobj_free(t);
            return true;
        }
        // lbl_insert has freed the old table, so the next round must use the new one.
        t = nt;
    }
    return false;
}

namespace {
inline std::int32_t swap32(std::int32_t x)
{
    // Unsigned, so that the right shifts bring in zeros for negative numbers too. 1 becomes
    // 0x01000000.
    std::uint32_t u = std::uint32_t(x);
    u = (u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24);
    return std::int32_t(u);
}
}  // namespace

// Turns a block from the other byte order into this machine's. It works in that direction only,
// because n is used after its own swap.
void lbl_byteswap(lbl_table* t)
{
    t->n = swap32(t->n);
    t->txtlen = swap32(t->txtlen);
    if (t->n < 0 || t->n > LBL_MAXENTRIES)
        return;  // damaged: lbl_validate refuses it
    // Offsets and values lie side by side, so one run over 2n integers covers both.
    std::int32_t* a = lbl_offs(t);
    for (std::int32_t i = 0; i < 2 * t->n; ++i)
        a[i] = swap32(a[i]);
}

// Checks what the other functions take for granted about a block in this machine's byte order:
// counts in range, an exact size, offsets inside the texts and strictly ascending values. The
// fields are copied out, so the block may have any alignment.
bool lbl_validate(const void* block, std::size_t size)
{
    if (block == nullptr || size < 8)
        return false;
    std::int32_t n, txtlen;
    std::memcpy(&n, block, 4);
    std::memcpy(&txtlen, static_cast<const char*>(block) + 4, 4);
    if (n < 0 || n > LBL_MAXENTRIES || txtlen < 0)
        return false;
    if (8 + 8 * std::size_t(n) + std::size_t(txtlen) != size)
        return false;
    // With a NUL as the very last byte, a text starting at any valid offset ends inside the block.
    if (n > 0 && (txtlen == 0 || static_cast<const char*>(block)[size - 1] != 0))
        return false;
    const char* p = static_cast<const char*>(block) + 8;
    std::int32_t prev = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t off, val;
        std::memcpy(&off, p + 4 * std::size_t(i), 4);
        std::memcpy(&val, p + 4 * (std::size_t(n) + std::size_t(i)), 4);
        if (off < 0 || off >= txtlen)
            return false;
        // Equal values are refused as well, since lbl_search could reach only one of them. The
        // first entry has no predecessor to compare with.
        if (i > 0 && val <= prev)
            return false;
        prev = val;
    }
    return true;
}

// Makes a table from a block that is already in this machine's byte order. A refused block or a
// failed allocation leaves existing tables of the name in place; they are freed only once the new
// one is filled.
lbl_table* lbl_fromblock(const char* name, const void* block, std::size_t size)
{
    if (!lbl_validate(block, size)) {
        ds_work.lbl_lasterr = RC_FILECORRUPT;
        return nullptr;
    }
    void* p = nobj_new(name, NOBJ_VALLABEL, int(size), size);
    if (p == nullptr) {
        ds_work.lbl_lasterr = RC_NOMEM;
        return nullptr;
    }
    std::memcpy(p, block, size);
    // Only the new table of the name is kept.
    while (void* old = nobj_findnext(p, NOBJ_VALLABEL))
        nobj_free(old);
    ds_work.lbl_lasterr = 0;
    return static_cast<lbl_table*>(p);
}
