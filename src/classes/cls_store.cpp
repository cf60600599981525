// The class object store: records of every type, the global name table of
// 7919 buckets, the list of anonymous records, reference counts and the
// type-directed destructor, moving contents between records, key texts,
// saved buffers, value texts and the store's life (init, reset, the temporary
// globals of a program level).
#include <cstdio>
#include <cstring>
#include <string>

#include "cls_private.h"
#include "zanto/platform/break.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/mem.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"

// The store lives as long as the process and is never destroyed: its
// records are reached only through its tables, and the program may end from
// anywhere (the page's `exit` returns through main); a table torn down by a
// static destructor would leave every record behind unreachable.
cls_state_t& cls_st = *new cls_state_t;

namespace {

// A handle packs a slot index in its low 26 bits and a 6-bit generation above them. Slot 5 in
// generation 2 gives 5 + (2 << 26) = 0x8000005.
constexpr int kSlotBits = 26;
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr std::uint32_t kGenMask = (1u << (32 - kSlotBits)) - 1;

// One shared slot for the whole process, so whatever is written through its pointer lasts only
// until the next cls_nullslot call.
cls_h null_slot_value = 0;

// Small records are kept for reuse in lists by size (multiples of 8 bytes up
// to 128): objects are made and dropped by the million in loops, and most
// are a few dozen bytes.  The lists are bounded; larger records and what
// does not fit go back to the allocator.
constexpr std::size_t kPoolStep = 8;
// Classes run from 0 to 16, and class c holds blocks of c * 8 bytes, so the last one covers 121 to
// 128 bytes.
constexpr std::size_t kPoolClasses = 17;
constexpr std::size_t kPoolDepth = 4096;
std::vector<void*>* const pools = new std::vector<void*>[kPoolClasses];  // never destroyed, as cls_st

std::size_t record_bytes(std::size_t named_data) { return sizeof(cls_hdr) + named_data; }

// Rounds the size up to a class: 45 bytes give (45 + 7) / 8 = 6, a block of 48. A reused block
// still has its old contents, so the caller must set every header field and clear the data itself.
void* record_alloc(std::size_t bytes)
{
    const std::size_t c = (bytes + kPoolStep - 1) / kPoolStep;
    if (c < kPoolClasses) {
        if (!pools[c].empty()) {
            void* p = pools[c].back();
            pools[c].pop_back();
            return p;
        }
        // The full class size is allocated, not the bytes asked for, because the block may later
        // be reused for the largest record of its class.
        return mem_alloc(c * kPoolStep);
    }
    return mem_alloc(bytes);
}

// The size is worked out again from the record's own flags, so the size bits and CLS_FNAMED must
// be right before this is called, even for a record that was never finished. Otherwise the block
// would land in the wrong pool.
void record_free(cls_hdr* r)
{
    const std::size_t bytes = record_bytes(((r->flags & CLS_FNAMED) ? CLS_NAMELEN : 0) + cls_recsize(r));
    const std::size_t c = (bytes + kPoolStep - 1) / kPoolStep;
    if (c < kPoolClasses && pools[c].size() < kPoolDepth) {
        pools[c].push_back(r);
        return;
    }
    mem_free(r);
}

// A slot for a new record: freed slots are reused oldest first, so that the
// id of a freed record is taken again as late as possible.
std::uint32_t take_slot()
{
    if (!cls_st.freeslots.empty()) {
        const std::uint32_t s = cls_st.freeslots.front();
        cls_st.freeslots.pop_front();
        return s;
    }
    const std::size_t n = cls_st.slots.size();
    if (n > kSlotMask)
        return 0;
    cls_st.slots.push_back(nullptr);
    cls_st.gens.push_back(0);
    return static_cast<std::uint32_t>(n);
}

cls_h slot_handle(std::uint32_t s) { return s | (static_cast<cls_h>(cls_st.gens[s]) << kSlotBits); }

// Raising the generation makes the next handle for this slot differ from the one just given up. It
// wraps from 63 to 0, so the same handle value comes back after 64 uses of the slot.
void give_slot(cls_h h)
{
    const std::uint32_t s = h & kSlotMask;
    cls_st.slots[s] = nullptr;
    cls_st.gens[s] = static_cast<std::uint8_t>((cls_st.gens[s] + 1) & kGenMask);
    cls_st.freeslots.push_back(s);
}

// A name of full length fills its field with no terminator, so the comparison has to be bounded by
// CLS_NAMELEN.
bool name_eq(const char* field, const char* name) { return std::strncmp(field, name, CLS_NAMELEN) == 0; }

void registration_name(char* buf, std::size_t size, cls_h h) { std::snprintf(buf, size, "K%x", h); }

// The sentinel is an empty, unnamed record that starts the anonymous list; later records are put
// in front of it. When memory or slots run out, both handles become 0, and cls_init reads that as
// failure.
void new_sentinel()
{
    cls_h h = 0;
    auto* r = static_cast<cls_hdr*>(record_alloc(sizeof(cls_hdr)));
    const std::uint32_t s = r ? take_slot() : 0;
    if (!r || !s) {
        if (r) {
            // Flags of 0 describe an unnamed record without data, which is the size that was
            // allocated here, so record_free finds the right pool.
            r->flags = 0;
            record_free(r);
        }
        cls_st.sentinel = 0;
        cls_st.anon_head = 0;
        return;
    }
    r->next = r->prev = 0;
    r->flags = 0;
    r->refcount = 0;
    cls_st.slots[s] = r;
    h = slot_handle(s);
    cls_st.sentinel = h;
    cls_st.anon_head = h;
}

}  // namespace

cls_h* cls_nullslot()
{
    null_slot_value = 0;
    return &null_slot_value;
}

// Reads at most CLS_NAMELEN characters, so it gives the same bucket for a caller's string and for
// the unterminated name field in a record. With 7919 buckets, "abc" gives 96354 % 7919 = 1326.
std::uint32_t cls_hash(const char* name)
{
    std::uint32_t h = 0;
    for (int i = 0; i < CLS_NAMELEN && name[i]; ++i)
        h = h * 31u + static_cast<unsigned char>(name[i]);
    return h % static_cast<std::uint32_t>(CLS_NBUCKETS);
}

void cls_setlast(cls_h owner, int index)
{
    cls_st.last_owner = owner;
    cls_st.last_index = index;
}

// ---- Creation ---------------------------------------------------------------------------

int cls_newrec(int type, const char* name, std::size_t size, const void* image, cls_h* out)
{
    if (out)
        *out = 0;
    if (!cls_st.initialized)
        cls_init();
    std::size_t dsize = size;
    // A string gets at least 4 bytes, so that cls_rekey can later turn the record into a key,
    // which has to store a handle in the same space.
    if (type == CLS_STRING && dsize < 4)
        dsize = 4;
    // The data size is kept in the low 25 bits of the flags; a larger value would run into the
    // type bits.
    if (dsize >= (std::size_t{1} << 25))
        return 4052;
    const bool named = name && *name;
    auto* r = static_cast<cls_hdr*>(record_alloc(record_bytes((named ? CLS_NAMELEN : 0) + dsize)));
    if (!r)
        return RC_NOMEM;
    const std::uint32_t s = take_slot();
    if (!s) {
        // record_free reads the size and the name flag from the record, so they are filled in even
        // though the record is being given up.
        r->flags = static_cast<std::uint32_t>(dsize) | (named ? CLS_FNAMED : 0u);
        record_free(r);
        return 4000;
    }
    // A named record made while member_depth is not 0 keeps its name but goes on the anonymous
    // list, so cls_find does not see it.
    const bool global = named && cls_st.member_depth == 0;
    // Size in bits 0 to 24, type in the four bits from 25 up, then the flag bits. Type 1 with 8
    // bytes gives 0x2000008 before the flags are added.
    r->flags = static_cast<std::uint32_t>(dsize) | (static_cast<std::uint32_t>(type) << 25) |
               (global ? CLS_FGLOBAL : 0u) | (named ? CLS_FNAMED : 0u);
    r->refcount = 0;
    r->next = r->prev = 0;
    if (named) {
        char* field = cls_recname(r);
        std::memset(field, 0, CLS_NAMELEN);
        const std::size_t n = strnlen(name, CLS_NAMELEN);
        std::memcpy(field, name, n);
    }
    char* data = cls_recdata(r);
    if (image && size)
        std::memcpy(data, image, size);
    else if (size)
        std::memset(data, 0, size);
    if (dsize > size)
        std::memset(data + size, 0, dsize - size);
    cls_st.slots[s] = r;
    const cls_h h = slot_handle(s);
    if (global) {
        // In a bucket, prev leads to the older record and next to the newer one. A name that
        // already exists is not refused: the newer record goes to the head and hides the older one
        // until it is freed.
        cls_h& bucket = cls_st.buckets[cls_hash(name)];
        r->prev = bucket;
        if (cls_hdr* old = cls_rec(bucket))
            old->next = h;
        bucket = h;
        if (name[0] == '_' && name[1] == '_')
            cls_st.temp_globals = true;
    } else {
        // The anonymous list is linked the other way round: next leads to the older record and
        // prev to the newer one. cls_free depends on this difference.
        r->next = cls_st.anon_head;
        if (cls_hdr* old = cls_rec(cls_st.anon_head))
            old->prev = h;
        cls_st.anon_head = h;
    }
    if (out)
        *out = h;
    return 0;
}

int cls_newdbl(cls_h* out, const char* name, double value)
{
    return cls_newrec(CLS_DOUBLE, name, sizeof value, &value, out);
}

int cls_newstr(cls_h* out, const char* name, const char* text)
{
    if (!text)
        text = "";
    // The terminator is counted in the size, so "abcd" takes 5 bytes; the empty string takes 1,
    // which cls_newrec raises to 4.
    return cls_newrec(CLS_STRING, name, std::strlen(text) + 1, text, out);
}

int cls_newblob(cls_h* out, const char* name, const void* bytes, std::size_t length)
{
    return cls_newrec(CLS_BLOB, name, length, bytes, out);
}

// ---- Access ------------------------------------------------------------------------------

void* cls_deref(cls_h h, int* type, std::uint32_t* size, char* name)
{
    cls_hdr* r = cls_rec(h);
    if (!r || h == cls_st.sentinel) {
        if (type)
            *type = 0;
        if (size)
            *size = 0;
        if (name)
            name[0] = '\0';
        return nullptr;
    }
    if (type)
        *type = cls_rectype(r);
    if (size)
        *size = cls_recsize(r);
    if (name) {
        if (r->flags & CLS_FNAMED) {
            std::memcpy(name, cls_recname(r), CLS_NAMELEN);
            name[CLS_NAMELEN] = '\0';
        } else {
            name[0] = '\0';
        }
    }
    return cls_recdata(r);
}

// Follows keys until something else is reached and leaves the handle of that final record in *h.
// If the chain ends at a missing record, *h, the type and the size all become 0.
void* cls_derefkeys(cls_h* h, int* type, std::uint32_t* size, char* name)
{
    int t = 0;
    void* d = cls_deref(*h, &t, size, name);
    // A chain of keys is short; the bound only guards against a cycle.
    for (int steps = 0; d && t == CLS_KEY; ++steps) {
        if (steps > 100000) {
            d = nullptr;
            *h = 0;
            break;
        }
        // Each key passed is noted, so after the loop the last owner is the key that points
        // directly at the data. Index -1 stands for a plain key rather than an array element.
        cls_setlast(*h, -1);
        cls_h target;
        std::memcpy(&target, d, sizeof target);
        *h = target;
        d = cls_deref(*h, &t, size, name);
    }
    if (!d) {
        *h = 0;
        t = 0;
        if (size)
            *size = 0;
        if (name)
            name[0] = '\0';
    }
    if (type)
        *type = t;
    return d;
}

// *type is read as well as written: a nonzero value on entry accepts only records of that type, so
// callers must set it first. It is left unchanged when nothing is found.
void* cls_find(const char* name, int* type, std::uint32_t* size, cls_h* h)
{
    const int filter = type ? *type : 0;
    if (h)
        *h = 0;
    if (!name || !*name || std::strlen(name) > CLS_NAMELEN || !cls_st.initialized) {
        if (size)
            *size = 0;
        return nullptr;
    }
    for (cls_h c = cls_st.buckets[cls_hash(name)]; c;) {
        cls_hdr* r = cls_rec(c);
        if (!r)
            break;
        // A record of the wrong type is passed over rather than ending the search, so an older
        // global of the same name and the wanted type can still be found behind it.
        if (name_eq(cls_recname(r), name) && (filter == 0 || cls_rectype(r) == filter)) {
            if (type)
                *type = cls_rectype(r);
            if (size)
                *size = cls_recsize(r);
            if (h)
                *h = c;
            if (cls_rectype(r) == CLS_KEY)
                cls_setlast(c, -1);
            return cls_recdata(r);
        }
        c = r->prev;
    }
    if (size)
        *size = 0;
    return nullptr;
}

int cls_typeof(cls_h h)
{
    cls_hdr* r = cls_rec(h);
    return r && h != cls_st.sentinel ? cls_rectype(r) : 0;
}

// ---- Reference counts ----------------------------------------------------------------------

void cls_hold(cls_h h)
{
    if (cls_hdr* r = cls_rec(h))
        ++r->refcount;
}

// Lowers the count without freeing anything, and the result may be negative. The caller decides
// what to do with a record that reaches 0.
int cls_unhold(cls_h h)
{
    cls_hdr* r = cls_rec(h);
    return r ? --r->refcount : 0;
}

int cls_refcount(cls_h h)
{
    cls_hdr* r = cls_rec(h);
    return r ? r->refcount : 0;
}

void cls_setrefcount(cls_h h, int n)
{
    if (cls_hdr* r = cls_rec(h))
        r->refcount = n;
}

int cls_release(cls_h h)
{
    cls_hdr* r = cls_rec(h);
    if (!r)
        return 0;
    // A record that was never held goes from 0 to -1 and is dropped as well, which is how unowned
    // temporaries are disposed of.
    if (--r->refcount > 0)
        return 0;
    // A class type stays defined while its name is a global, also when its
    // last instance goes; it ends when its name is dropped or the store reset.
    if (cls_rectype(r) == CLS_CLASSTYPE && (r->flags & CLS_FGLOBAL))
        return 0;
    return cls_unlink(h);
}

// Drops the record whatever its count was. The count is set to 0 first because cls_unlink leaves
// records with a positive count alone; a global class type is not spared here as it is in
// cls_release.
int cls_releasecount(cls_h h)
{
    cls_setrefcount(h, 0);
    return cls_unlink(h);
}

int cls_releaseerr(cls_h h, int code)
{
    cls_release(h);
    return err_msg(code);
}

// ---- Destruction ----------------------------------------------------------------------------

void cls_free(cls_h h)
{
    cls_hdr* r = cls_rec(h);
    if (!r || h == cls_st.sentinel)
        return;
    if (r->flags & CLS_FREGISTERED) {
        char nm[16];
        registration_name(nm, sizeof nm, h);
        nobj_free(nobj_lookup(nm, NOBJ_CLASSGLOBALS));
    }
    if (r->flags & CLS_FGLOBAL) {
        const cls_h older = r->prev, newer = r->next;
        // A record with no newer neighbour should be the head of its bucket, so the bucket itself
        // is moved to the older one.
        if (cls_hdr* n = cls_rec(newer)) {
            n->prev = older;
        } else {
            cls_h& bucket = cls_st.buckets[cls_hash(cls_recname(r))];
            if (bucket == h)
                bucket = older;
        }
        if (cls_hdr* o = cls_rec(older))
            o->next = newer;
    } else {
        const cls_h older = r->next, newer = r->prev;
        if (cls_hdr* n = cls_rec(newer))
            n->next = older;
        else if (cls_st.anon_head == h)
            cls_st.anon_head = older;
        if (cls_hdr* o = cls_rec(older))
            o->prev = newer;
    }
    // The current object and class must not go on naming a record whose slot is about to be
    // reused.
    if (cls_st.cur_obj == h || cls_st.cur_class == h)
        cls_clearcurrent();
    // The flags are needed until here, both for the list and for the block size; after this call
    // the block may be handed out again, so nothing may read r.
    record_free(r);
    give_slot(h);
}

namespace {

int unlink_instance(cls_h h)
{
    // The destructor runs with the instance held, so that nothing it does
    // can free the instance under it; an instance that it made reachable
    // again stays.
    cls_hold(h);
    cls_rundestructor(h);
    if (cls_unhold(h) > 0)
        return 0;
    // The destructor can run arbitrary code, so the record is looked up again instead of being
    // kept from before the call.
    cls_hdr* r = cls_rec(h);
    if (!r)
        return 0;
    // Works on a copy of the handles, because the releases below can run other destructors. An
    // error stops the sequence and leaves the instance's record in the store.
    cls_instance inst;
    std::memcpy(&inst, cls_recdata(r), sizeof inst);
    int rc = cls_release(inst.instancemv);
    if (rc == 0)
        rc = cls_release(inst.dynamicmv);
    if (rc == 0)
        rc = cls_release(inst.classtype);
    if (rc)
        return rc;
    cls_free(h);
    return 0;
}

}  // namespace

// Ends a record according to its type, and does nothing while its count is positive. Instances,
// keys, arrays and class types release what they refer to; plain values are just freed.
int cls_unlink(cls_h h)
{
    cls_hdr* r = cls_rec(h);
    if (!r || h == cls_st.sentinel || r->refcount > 0)
        return 0;
    switch (cls_rectype(r)) {
    case CLS_DOUBLE:
    case CLS_STRING:
    case CLS_TMPSTRING:
    case CLS_BLOB: cls_free(h); return 0;
    case CLS_INSTANCE: return unlink_instance(h);
    case CLS_CODE:
    case CLS_ATTRIBUTE:
    // Records of these types are left in place here, and the call still reports success.
    case CLS_ENCODING: return 0;
    case CLS_KEY: {
        cls_h target;
        std::memcpy(&target, cls_recdata(r), sizeof target);
        // The key is held while its target goes, so that a destructor run
        // meanwhile cannot unlink it a second time.
        cls_hold(h);
        const int rc = cls_release(target);
        cls_free(h);
        return rc;
    }
    case CLS_ARRAY: cls_arrdrop(h); return 0;
    case CLS_CLASSTYPE: return cls_typedrop(h);
    case CLS_CONTEXT: return err_msgctx("attempt to cls_unlink() a context", 4051, false);
    case CLS_ARRAYNODE: return err_msgctx("attempt to cls_unlink() an array node ", 4051, false);
    default: err_msgctx("attempt to cls_unlink() an object of unknown type", 4051, false); return 0;
    }
}

int cls_typedrop(cls_h h)
{
    cls_hdr* r = cls_rec(h);
    // A negative count marks a drop already under way, so a release that comes back to this type
    // through its own members ends here.
    if (!r || r->refcount < 0)
        return 0;
    cls_classtype ct;
    std::memcpy(&ct, cls_recdata(r), sizeof ct);
    char name[CLS_NAMELEN + 1] = {};
    if (r->flags & CLS_FNAMED)
        std::memcpy(name, cls_recname(r), CLS_NAMELEN);
    // Keep the record alive (and out of a second drop) while its arrays go.
    r->refcount = -1;
    if (int rc = cls_release(ct.superclass))
        return rc;
    if (int rc = cls_release(ct.classmv))
        return rc;
    // The prototype is taken apart by hand rather than through cls_unlink, so no destructor runs
    // for it. Only its two member arrays are released before its record is freed.
    if (cls_typeof(ct.prototype) == CLS_INSTANCE) {
        cls_instance proto;
        std::memcpy(&proto, cls_deref(ct.prototype, nullptr, nullptr, nullptr), sizeof proto);
        int rc = cls_release(proto.instancemv);
        if (rc == 0)
            rc = cls_release(proto.dynamicmv);
        if (rc)
            return rc;
        cls_free(ct.prototype);
    }
    if (name[0])
        prog_drop(name);
    cls_free(h);
    return 0;
}

// ---- Moving contents ------------------------------------------------------------------------

int cls_rekey(cls_h source, cls_h target)
{
    if (!source || !target || source == target)
        return 0;
    // Keys are followed first, so the change lands in the final record and is seen through every
    // key that leads to it.
    cls_h t = target;
    int ttype = 0;
    std::uint32_t tsize = 0;
    if (!cls_derefkeys(&t, &ttype, &tsize, nullptr))
        return 0;
    cls_hdr* s = cls_rec(source);
    if (!s || t == source)
        return 0;
    cls_hdr* tr = cls_rec(t);
    const std::uint32_t ssize = cls_recsize(s);
    // For example, a double of 8 bytes cannot take a string of 20, so it becomes a key, and the
    // source gets one more hold on its behalf.
    if (tsize < ssize && tsize >= 4) {
        // What the target held is given back before it becomes a key.
        if (ttype == CLS_INSTANCE) {
            cls_instance old;
            std::memcpy(&old, cls_recdata(tr), sizeof old);
            // The handles are cleared before they are released, so that a destructor that reaches
            // this record cannot release them a second time.
            std::memset(cls_recdata(tr), 0, sizeof old);
            cls_release(old.instancemv);
            cls_release(old.dynamicmv);
            cls_release(old.classtype);
        } else if (ttype == CLS_ARRAY) {
            cls_arrrelease(t);
        }
        // The releases may have run destructors that freed the target, so its pointer is fetched
        // again.
        tr = cls_rec(t);
        if (!tr)
            return err_msg(4050);
        tr->flags = (tr->flags & ~(15u << 25)) | (static_cast<std::uint32_t>(CLS_KEY) << 25);
        std::memcpy(cls_recdata(tr), &source, sizeof source);
        cls_hold(source);
        return 0;
    }
    if (tsize < ssize) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "cls_rekey, target (%lx) too small for source (%lx)\n",
                      static_cast<unsigned long>(t), static_cast<unsigned long>(source));
        out_err(buf);
        break_rc = RC_BREAK;
        if (s->refcount <= 0)
            cls_free(source);
        return err_msg(4050);
    }
    // The target's old contents are released before they are overwritten.
    if (ttype == CLS_INSTANCE) {
        cls_instance old;
        std::memcpy(&old, cls_recdata(tr), sizeof old);
        int rc = cls_release(old.instancemv);
        if (rc == 0)
            rc = cls_release(old.dynamicmv);
        if (rc == 0)
            rc = cls_release(old.classtype);
        if (rc)
            return rc;
    } else if (ttype == CLS_ARRAY) {
        if (int rc = cls_arrrelease(t))
            return rc;
    } else if (ttype == CLS_KEY) {
        // Not reached: keys were followed above.
    }
    tr = cls_rec(t);
    s = cls_rec(source);
    if (!tr || !s)
        return err_msg(4050);
    // Only the type bits change. The target keeps its own size, which record_free needs to find
    // the right pool: an 8-byte source moved into 20 bytes leaves a 20-byte record.
    tr->flags = (tr->flags & ~(15u << 25)) | (s->flags & (15u << 25));
    std::memcpy(cls_recdata(tr), cls_recdata(s), ssize);
    if (s->refcount <= 0) {
        // Its contents now belong to the target: free the record alone.
        cls_free(source);
    } else {
        // Still held elsewhere: the contents are shared no longer; give the
        // source copies of what it held, counted again.
        const int st = cls_rectype(s);
        if (st == CLS_INSTANCE) {
            cls_instance in;
            std::memcpy(&in, cls_recdata(s), sizeof in);
            cls_hold(in.instancemv);
            cls_hold(in.dynamicmv);
            cls_hold(in.classtype);
        } else if (st == CLS_KEY) {
            cls_h k;
            std::memcpy(&k, cls_recdata(s), sizeof k);
            cls_hold(k);
        } else if (st == CLS_ARRAY) {
            // Both records would own one tree: the target keeps it and the
            // source becomes an empty array.
            cls_array a;
            std::memcpy(&a, cls_recdata(s), sizeof a);
            a.size = 0;
            a.maxdex = -1;
            a.node0 = 0;
            std::memcpy(cls_recdata(s), &a, sizeof a);
        }
    }
    return 0;
}

// For results nobody kept: globals are spared here, and cls_unlink spares a record that is still
// held.
void cls_discard(cls_h h)
{
    cls_hdr* r = cls_rec(h);
    if (r && !(r->flags & CLS_FGLOBAL))
        cls_unlink(h);
}

int cls_keyset(cls_h key, cls_h obj)
{
    void* d = cls_typed(key, CLS_KEY);
    if (!d)
        return 4028;
    cls_h old;
    std::memcpy(&old, d, sizeof old);
    // The new object is held before the old one is released. If both are the same record with a
    // count of 1, it goes to 2 and back to 1 instead of being destroyed in between.
    cls_hold(obj);
    std::memcpy(d, &obj, sizeof obj);
    return cls_release(old);
}

// ---- Keys in text ---------------------------------------------------------------------------

int cls_register(cls_h h)
{
    cls_hdr* r = cls_rec(h);
    if (!r)
        return 0;
    char nm[16];
    registration_name(nm, sizeof nm, h);
    if (!nobj_lookup(nm, NOBJ_CLASSGLOBALS)) {
        if (!nobj_new(nm, NOBJ_CLASSGLOBALS, 0, 0))
            return RC_NOMEM;
    }
    r->flags |= CLS_FREGISTERED;
    return 0;
}

int cls_registerkey(cls_h h) { return cls_register(h); }

bool cls_isregistered(cls_h h)
{
    cls_hdr* r = cls_rec(h);
    if (!r || !(r->flags & CLS_FREGISTERED))
        return false;
    char nm[16];
    registration_name(nm, sizeof nm, h);
    return nobj_lookup(nm, NOBJ_CLASSGLOBALS) != nullptr;
}

void cls_uname(char* buf, std::size_t size, cls_h h) { registration_name(buf, size, h); }

const char* cls_hexname(cls_h h)
{
    // The buffer is shared by all calls, so a caller must copy the text before asking for another
    // one.
    static char buf[16];
    std::snprintf(buf, sizeof buf, "%x", h);
    return buf;
}

// The index counts from 0 inside and from 1 in the text: handle 0x1a with index 2 gives
// "__key(1a)[3]", and a negative index leaves the brackets out.
void cls_keytext(char* buf, std::size_t size, cls_h h, int index)
{
    if (index < 0)
        std::snprintf(buf, size, "__key(%x)", h);
    else
        std::snprintf(buf, size, "__key(%x)[%d]", h, index + 1);
}

// Reads the handle back from a key text. Parsing stops at the closing parenthesis, so
// "__key(1a)[3]" gives handle 0x1a and the index is ignored.
int cls_parsekey(cls_h* out, const char* text)
{
    *out = 0;
    const char* p = text;
    while (*p == ' ')
        ++p;
    if (std::strncmp(p, "__key(", 6) != 0)
        return 4009;
    p += 6;
    while (*p == ' ')
        ++p;
    std::uint64_t v = 0;
    int digits = 0;
    for (;; ++p) {
        const char c = *p;
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        v = v * 16 + static_cast<unsigned>(d);
        // Eight hex digits fill a 32-bit handle; a ninth is refused, even when the leading ones
        // are zeros.
        if (++digits > 8)
            return 4009;
    }
    while (*p == ' ')
        ++p;
    if (digits == 0 || *p != ')')
        return 4009;
    const cls_h h = static_cast<cls_h>(v);
    // A well-formed number is not enough: the record must exist and be registered, or the text is
    // refused like any other bad key.
    if (!cls_isregistered(h))
        return 4009;
    *out = h;
    return 0;
}

// ---- Saved buffers --------------------------------------------------------------------------

int cls_savetext(const char* text, cls_h* out)
{
    if (!text)
        text = "";
    return cls_newrec(CLS_TMPSTRING, nullptr, std::strlen(text) + 1, text, out);
}

void cls_peektext(std::string& buf, cls_h h)
{
    int type = 0;
    std::uint32_t size = 0;
    const char* d = static_cast<const char*>(cls_deref(h, &type, &size, nullptr));
    // The buffer keeps its old text when the handle is missing or is not a saved buffer.
    if (d && type == CLS_TMPSTRING)
        buf.assign(d, strnlen(d, size));
}

void cls_restoretext(std::string& buf, cls_h h)
{
    cls_peektext(buf, h);
    cls_release(h);
}

int cls_saveblock(const void* block, cls_h* out, std::size_t size)
{
    return cls_newrec(CLS_TMPSTRING, nullptr, size, block, out);
}

// The caller's block must have room for the full size given to cls_saveblock, since there is no
// limit to pass here. With a wrong handle nothing is copied or released and the result is 0.
std::size_t cls_restoreblock(void* block, cls_h h)
{
    int type = 0;
    std::uint32_t size = 0;
    const void* d = cls_deref(h, &type, &size, nullptr);
    if (!d || type != CLS_TMPSTRING)
        return 0;
    std::memcpy(block, d, size);
    cls_release(h);
    return size;
}

// ---- Value text and type words ------------------------------------------------------------------

const char* cls_typename(int type)
{
    // The type number is the index, so the order here must follow the type codes.
    static const char* const names[] = {"",          "double",   "string",    "class",     "code",
                                        "key",       "array",    "classtype", "attribute", "context",
                                        "arraynode", "encoding", "tmpstring", "blob"};
    return type >= 0 && type <= 13 ? names[type] : "";
}

// A positive width limits the result to width - 1 characters, while 0 or less leaves it uncut.
// Null data is treated as type 0 and gives an empty text.
std::string cls_valtext(int width, int type, const void* data, std::uint32_t size)
{
    std::string out;
    const char* d = static_cast<const char*>(data);
    switch (data ? type : 0) {
    case CLS_DOUBLE: {
        double v;
        std::memcpy(&v, d, sizeof v);
        char fmt[16];
        // The format is built from the width: 10 gives "%9.0g".
        std::snprintf(fmt, sizeof fmt, "%%%d.0g", width - 1);
        nfmt_formatto(fmt, v, out);
        break;
    }
    case CLS_STRING:
    case CLS_TMPSTRING: out.assign(d, strnlen(d, size)); break;
    case CLS_INSTANCE: {
        cls_instance in;
        std::memcpy(&in, d, sizeof in);
        char nm[CLS_NAMELEN + 1];
        cls_deref(in.classtype, nullptr, nullptr, nm);
        out = nm;
        break;
    }
    case CLS_KEY: {
        cls_h t;
        std::memcpy(&t, d, sizeof t);
        out = cls_hexname(t);
        break;
    }
    case CLS_ARRAY: {
        cls_array a;
        std::memcpy(&a, d, sizeof a);
        out = "maxdex=" + std::to_string(a.maxdex);
        break;
    }
    case CLS_BLOB: {
        // Starting from 0 lets a blob shorter than 4 bytes be shown too. The bytes are read as one
        // machine integer, so 01 02 03 04 appears as 4030201 on a little-endian machine.
        std::uint32_t w = 0;
        std::memcpy(&w, d, size < 4 ? size : 4);
        char buf[32];
        std::snprintf(buf, sizeof buf, "(blob) %x...", w);
        out = buf;
        break;
    }
    default: break;
    }
    if (width > 0 && out.size() > static_cast<std::size_t>(width - 1))
        out.resize(static_cast<std::size_t>(width - 1));
    return out;
}

int cls_parsetype(int* type, const char* word, bool report)
{
    struct tw {
        const char* word;
        int type;
    };
    static const tw words[] = {{"double", CLS_DOUBLE},  {"number", CLS_DOUBLE}, {"string", CLS_STRING},
                               {"class", CLS_INSTANCE}, {"code", CLS_CODE},     {"array", CLS_ARRAY}};
    for (const tw& w : words) {
        // The limit is longer than the table's words, so terminators are compared too and only
        // whole words match: "str" is not taken for "string".
        if (std::strncmp(word, w.word, 33) == 0) {
            *type = w.type;
            return 0;
        }
    }
    *type = 0;
    if (report)
        out_err(std::string(word) + " not a valid attribute type\n");
    return RC_SYNTAX;
}

// ---- Life of the store ----------------------------------------------------------------------

int cls_init()
{
    if (cls_st.initialized)
        return 0;
    cls_st.member_depth = 0;
    cls_st.cur_obj = cls_st.cur_class = 0;
    cls_st.log_level = 0;
    cls_st.undo_list = 0;
    for (cls_h& b : cls_st.buckets)
        b = 0;
    cls_st.initialized = true;
    new_sentinel();
    if (!cls_st.sentinel) {
        cls_st.initialized = false;
        return -RC_NOMEM;
    }
    return 0;
}

void cls_reset()
{
    if (!cls_st.initialized) {
        cls_init();
        return;
    }
    // Every record goes, without destructors or releases.
    for (std::size_t s = 1; s < cls_st.slots.size(); ++s) {
        if (cls_hdr* r = cls_st.slots[s]) {
            record_free(r);
            // Going through give_slot raises the generation, so handles from before the reset do
            // not equal the next ones issued for the same slots.
            give_slot(slot_handle(static_cast<std::uint32_t>(s)));
        }
    }
    // The records were freed without cls_free, so their registrations are still in the table and
    // are removed here in one go.
    nobj_freetype(NOBJ_CLASSGLOBALS);
    nobj_freetype(NOBJ_CLASSRET);
    for (cls_h& b : cls_st.buckets)
        b = 0;
    cls_st.cur_obj = cls_st.cur_class = 0;
    cls_st.last_owner = 0;
    cls_st.last_index = -1;
    cls_st.pending_array = 0;
    cls_st.pending_index = -1;
    cls_st.log_level = 0;
    cls_st.undo_list = 0;
    cls_st.ret_state = 0;
    cls_st.ret_obj = 0;
    cls_st.ret_text.clear();
    cls_st.expr_obj = 0;
    cls_st.refused = 0;
    cls_st.temp_globals = false;
    new_sentinel();
}

void cls_droptemps(std::int32_t start)
{
    const std::int32_t now = paths_state.namecounter;
    if (start >= now)
        return;
    for (std::int32_t n = start; n < now; ++n) {
        // Setting the counter back makes tmp_newvarname produce the same names again: with start 3
        // and a counter of 6, names 3, 4 and 5 are looked up. The counter is restored after the
        // loop.
        paths_state.namecounter = n;
        char name[16];
        tmp_newvarname(name);
        // Must be 0 on each pass, because cls_find would take a type left from the last record as
        // a filter.
        int type = 0;
        cls_h h = 0;
        if (!cls_find(name, &type, nullptr, &h))
            continue;
        if (type == CLS_KEY) {
            cls_release(h);
        } else if (type == CLS_CLASSTYPE) {
            // cls_release would keep a class type that is still global, so the count is lowered
            // and the type unlinked directly. A negative count is raised to 0 first, since
            // cls_typedrop ignores records below 0.
            if (cls_unhold(h) < 0)
                cls_setrefcount(h, 0);
            if (cls_refcount(h) <= 0)
                cls_unlink(h);
        }
    }
    paths_state.namecounter = now;
}
