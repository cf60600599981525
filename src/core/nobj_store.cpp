// The named-object store: typed names in one hash of 1009 buckets with
// move-to-front on frequent finds, per-type chains for listing and freeing a
// whole namespace, and the file image that `set memory` writes and reads back.
#include "zanto/core/nobj.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>

#include "zanto/core/mem.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "nobj_private.h"

// Each object is on two doubly linked chains at once, that of its name's bucket and that of its
// type. A change of name or type must keep the matching chain in step.
nobj_store_t nobj_store;

namespace {

nobj_node* node_of(const void* payload) { return nobj_nodeof(payload); }

bool valid_type(int type) { return type >= 0 && type < nobj_ntypes; }

// Needs n->bucket to be set already. The head slot is taken by reference, so the last assignment
// updates the table itself.
void link_hash_head(nobj_node* n)
{
    nobj_node*& head = nobj_store.hash[n->bucket];
    n->hprev = nullptr;
    n->hnext = head;
    if (head)
        head->hprev = n;
    head = n;
}

// A node without a predecessor is taken to be the head of the bucket it records, so n->bucket must
// still hold the old value when this runs.
void unlink_hash(nobj_node* n)
{
    if (n->hprev)
        n->hprev->hnext = n->hnext;
    else
        nobj_store.hash[n->bucket] = n->hnext;
    if (n->hnext)
        n->hnext->hprev = n->hprev;
    n->hprev = n->hnext = nullptr;
}

void link_type_head(nobj_node* n)
{
    nobj_node*& head = nobj_store.types[n->type];
    n->tprev = nullptr;
    n->tnext = head;
    if (head)
        head->tprev = n;
    head = n;
}

// Like unlink_hash, this relies on the old n->type to find the head slot.
void unlink_type(nobj_node* n)
{
    if (n->tprev)
        n->tprev->tnext = n->tnext;
    else
        nobj_store.types[n->type] = n->tnext;
    if (n->tnext)
        n->tnext->tprev = n->tprev;
    n->tprev = n->tnext = nullptr;
}

// Names longer than 32 characters are cut: the store never writes past the
// name field, whatever a caller hands it.
void set_name(nobj_node* n, const char* name)
{
    std::memset(n->name, 0, sizeof n->name);
    if (name)
        std::memcpy(n->name, name, strnlen(name, nobj_namelen));
}

// The bucket of a name as stored: at most its first 32 characters count.
int bucket_of(const char* name)
{
    // Must give the same result as nobj_hash does for the stored, cut name; otherwise searches
    // would look in the wrong bucket.
    std::uint32_t h = 0;
    for (int i = 0; i < nobj_namelen && name[i]; ++i)
        h = h * 31u + static_cast<unsigned char>(name[i]);
    return static_cast<int>(h % nobj_nbuckets);
}

// Stored names are cut at 32 characters, so only the first 32 compare.
// Written out (strncmp's test): the names looked up most are a few
// characters long, and a call costs more than the comparison.
bool name_is(const nobj_node* n, const char* name)
{
    const char* a = n->name;
    for (int i = 0; i < nobj_namelen; ++i) {
        if (a[i] != name[i])
            return false;
        // Both strings end here, so neither is read past its terminator.
        if (a[i] == '\0')
            return true;
    }
    // All 32 characters agree: a 40-character name matches the object stored under its first 32.
    return true;
}

// Returns the first match from the bucket's head, so among objects of equal name and type the one
// nearer the head hides the others.
nobj_node* search(const char* name, int type)
{
    if (!name)
        return nullptr;
    for (nobj_node* n = nobj_store.hash[bucket_of(name)]; n; n = n->hnext)
        if (n->type == type && name_is(n, name))
            return n;
    return nullptr;
}

// A caller's buffer must hold 33 bytes, the full name field with its terminator.
void copy_name(char* namebuf, const nobj_node* n)
{
    if (namebuf)
        std::memcpy(namebuf, n->name, nobj_namelen + 1);
}

// The word naming a type in the out-of-memory message; nullptr for none.
const char* type_word(int type)
{
    // Words that end in an open parenthesis belong to types 20 to 30 and 322 to 641, for which
    // nobj_nomemtext adds the name and the closing one. Keep the two in step.
    switch (type) {
    case 1: return "value label";
    case 2: return "global macro";
    case 3: return "varlist";
    case 4: return "last command";
    case 5: return "saved estimation result";
    case 6: return "variable label";
    case 7: return "program";
    case 9:
    case 10:
    case 11: return "matrix";
    case 12: return "command buffer";
    case 13: return "constraint";
    case 14: return "saved graph";
    case 15: return "scalar";
    case 16: return "estimates preserve/restore";
    case 17: return "characteristic";
    case 18: return "tracking the postfile";
    case 19: return "internal temporary matrix";
    case 20: return "scalar r(";
    case 21: return "local macro r(";
    case 22:
    case 23:
    case 24: return "matrix r(";
    case 25: return "scalar e(";
    case 26: return "local macro e(";
    case 27:
    case 28:
    case 29: return "matrix e(";
    case 30: return "local macro s(";
    case 31: return "plugin";
    case 33: return "byobs subcommand";
    case 36: return "file handle";
    case 37: return "program index";
    default: break;
    }
    if (type >= 48 && type <= 257)
        return "held estimates";
    if (type >= 258 && type <= 321)
        return "local macro";
    if (type >= 322 && type <= 385)
        return "scalar return(";
    if (type >= 386 && type <= 449)
        return "local macro return(";
    if (type >= 450 && type <= 641)
        return "matrix return(";
    return nullptr;
}

}  // namespace

std::string nobj_nomemtext(int type, const char* name)
{
    const std::string nm = name ? name : "";
    std::string text = "insufficient memory for ";
    const char* word = type_word(type);
    // Every type in these ranges must have a word, since a string cannot be built from a null
    // pointer. Type 20 with name "N" gives "scalar r(N)".
    if ((type >= 20 && type <= 30) || (type >= 322 && type <= 641)) {
        text += std::string(word) + nm + ")";
    } else if (word) {
        text += std::string(word) + " ";
        // Types 258 to 321 drop the first character of the stored name, so "_x" is reported as
        // "local macro x".
        text += (type >= 258 && type <= 321 && !nm.empty()) ? nm.substr(1) : nm;
    } else {
        text += " " + nm;
    }
    return text;
}

// Clears the chain heads without freeing anything, so objects still linked would become
// unreachable; nobj_freeall has to come first if there are any.
void nobj_init()
{
    std::fill(std::begin(nobj_store.hash), std::end(nobj_store.hash), nullptr);
    std::fill(std::begin(nobj_store.types), std::end(nobj_store.types), nullptr);
    nobj_store.running_body = nullptr;
}

// Hashes the whole string, while bucket_of stops after 32 characters; the two agree on stored
// names. With 1009 buckets, "ab" gives 97 * 31 + 98 = 3105 and so bucket 78.
int nobj_hash(const char* name)
{
    std::uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        h = h * 31u + *p;
    return static_cast<int>(h % nobj_nbuckets);
}

// Always returns nullptr, so an allocating function can report the failure and return in one
// statement.
void* nobj_nomem(int type, const char* name)
{
    out_classkeep keep;
    out_textin(OUT_ERROR, nobj_nomemtext(type, name));
    out_nl();
    return nullptr;
}

nobj_hooks_t nobj_hooks;

namespace {
// The node, with its owner's pending work finished first.
nobj_node* settled(nobj_node* n)
{
    if (n != nullptr && n->pending) {
        // The flag is cleared before the hook runs, so a lookup of the same object from inside the
        // hook does not call it again.
        n->pending = 0;
        if (nobj_hooks.settle)
            nobj_hooks.settle(n->type, n->payload());
    }
    return n;
}
}  // namespace

// Marks an object whose payload its owner will complete later. The lookups that go through settled
// run the hook on next access; nobj_lookupraw does not.
void nobj_setpending(const void* payload, bool pending)
{
    if (payload)
        node_of(payload)->pending = pending ? 1 : 0;
}

// The chain link is read after the hook returns, so a settle hook must not free the object it is
// given.
void nobj_settleall()
{
    for (int t = 0; t < nobj_ntypes; ++t)
        for (nobj_node* n = nobj_store.types[t]; n; n = n->tnext)
            settled(n);
}

// Returns the payload as it stands, with pending work left pending and no hit counted.
void* nobj_lookupraw(const char* name, int type)
{
    nobj_node* n = search(name, type);
    return n ? n->payload() : nullptr;
}

// Does not look for an existing object of the same name and type: the new one goes to the head of
// both chains, ahead of any older one. The payload is not filled here.
void* nobj_new(const char* name, int type, int len, std::size_t size)
{
    assert(valid_type(type));
    if (!valid_type(type))
        return nullptr;
    // Capacities are 32-bit: a larger payload is refused like memory the
    // system cannot provide.
    void* block = size <= 0x7fffffffu - sizeof(nobj_node) ? mem_xalloc(sizeof(nobj_node) + size) : nullptr;
    if (!block)
        return nobj_nomem(type, name);
    nobj_node* n = static_cast<nobj_node*>(block);
    n->capacity = n->used = static_cast<std::int32_t>(size);
    n->len = len;
    n->type = type;
    set_name(n, name);
    // Hashes the name as stored, after the cut, so that the recorded bucket is the one searches
    // compute.
    n->bucket = nobj_hash(n->name);
    n->hits = 0;
    n->pending = 0;
    link_hash_head(n);
    link_type_head(n);
    return n->payload();
}

// With size 0 nothing is copied, so data is then not read.
void* nobj_put(const char* name, int type, int len, const void* data, std::size_t size)
{
    void* p = nobj_new(name, type, len, size);
    if (p && size)
        std::memcpy(p, data, size);
    return p;
}

// Unlike nobj_lookup, this counts the hit and may reorder the bucket chain.
void* nobj_find(const char* name, int type, int* len)
{
    nobj_node* n = settled(search(name, type));
    if (!n)
        return nullptr;
    if (len)
        *len = n->len;
    // The eleventh find since the last reset moves the node to the front of its bucket and starts
    // the count again. A node already at the head only has its count reset.
    if (++n->hits > 10) {
        n->hits = 0;
        if (n->hprev) {
            unlink_hash(n);
            link_hash_head(n);
        }
    }
    return n->payload();
}

void* nobj_lookup(const char* name, int type)
{
    nobj_node* n = settled(search(name, type));
    return n ? n->payload() : nullptr;
}

// Ignores the type, so with several objects of one name the result depends on their order in the
// bucket.
void* nobj_findany(const char* name)
{
    if (!name)
        return nullptr;
    for (nobj_node* n = nobj_store.hash[bucket_of(name)]; n; n = n->hnext)
        if (name_is(n, name))
            return settled(n)->payload();
    return nullptr;
}

// Goes on from the given object towards the end of its bucket; type -1 accepts every type. A
// nobj_find between two calls can move nodes to the front and so change what is still ahead.
void* nobj_findnext(const void* payload, int type)
{
    const nobj_node* from = node_of(payload);
    for (nobj_node* n = from->hnext; n; n = n->hnext)
        if ((type == -1 || n->type == type) && std::strcmp(n->name, from->name) == 0)
            return settled(n)->payload();
    return nullptr;
}

// A negative start counts as 0. Here out receives the type code of the object found.
void* nobj_firstfrom(int type, int* out, char* namebuf)
{
    for (int t = std::max(type, 0); t < nobj_ntypes; ++t) {
        if (nobj_node* n = settled(nobj_store.types[t])) {
            copy_name(namebuf, n);
            if (out)
                *out = t;
            return n->payload();
        }
    }
    return nullptr;
}

// Steps through one type, or through all types in ascending order when type is -1; a null payload
// starts the walk. Mind that out receives the type in the -1 walk but the object's len in the
// other. The current object must still exist, since its link is followed.
void* nobj_next(const void* payload, char* namebuf, int type, int* out)
{
    if (type == -1) {
        if (!payload)
            return nobj_firstfrom(0, out, namebuf);
        const nobj_node* cur = node_of(payload);
        if (nobj_node* n = settled(cur->tnext)) {
            copy_name(namebuf, n);
            if (out)
                *out = n->type;
            return n->payload();
        }
        return nobj_firstfrom(cur->type + 1, out, namebuf);
    }
    if (!valid_type(type))
        return nullptr;
    nobj_node* n = settled(payload ? node_of(payload)->tnext : nobj_store.types[type]);
    if (!n)
        return nullptr;
    copy_name(namebuf, n);
    if (out)
        *out = n->len;
    return n->payload();
}

// Pending work is not settled first; the object simply goes. A null payload is accepted, which
// lets nobj_copy pass on a failed lookup.
void nobj_free(const void* payload)
{
    if (!payload)
        return;
    nobj_node* n = node_of(payload);
    unlink_hash(n);
    unlink_type(n);
    // Clears the record of the running body so that it does not point into freed memory.
    if (nobj_store.running_body == payload)
        nobj_store.running_body = nullptr;
    mem_free(n);
}

void nobj_freetype(int type)
{
    if (!valid_type(type))
        return;
    // Each nobj_free unlinks the head, which brings the next node forward until the chain is
    // empty.
    while (nobj_node* n = nobj_store.types[type])
        nobj_free(n->payload());
}

void nobj_freeall()
{
    for (int t = 0; t < nobj_ntypes; ++t)
        nobj_freetype(t);
}

void nobj_settype(const void* payload, int type)
{
    assert(valid_type(type));
    if (!valid_type(type))
        return;
    nobj_node* n = node_of(payload);
    // The unlinking must come before the type changes, because it uses the old type to find the
    // chain head. The bucket depends on the name alone and stays as it is.
    unlink_type(n);
    n->type = type;
    link_type_head(n);
}

// Relabels each node and puts the whole chain in front of the target's: moving A, B to a type
// holding C leaves A, B, C. The hash chains need no change.
void nobj_movetype(int from, int to)
{
    if (!valid_type(from) || !valid_type(to) || from == to)
        return;
    nobj_node* head = nobj_store.types[from];
    if (!head)
        return;
    nobj_node* last = head;
    for (nobj_node* n = head;; n = n->tnext) {
        n->type = to;
        if (!n->tnext) {
            last = n;
            break;
        }
    }
    last->tnext = nobj_store.types[to];
    if (last->tnext)
        last->tnext->tprev = last;
    nobj_store.types[to] = head;
    nobj_store.types[from] = nullptr;
}

// The type chain is not touched, and no check is made for another object with the new name.
void nobj_rename(const void* payload, const char* newname)
{
    nobj_node* n = node_of(payload);
    char copy[nobj_namelen + 1] = {};
    std::strncpy(copy, newname, nobj_namelen);  // the new name may be the node's own
    // Unlinking needs the old bucket, so it comes before the name and bucket are replaced.
    unlink_hash(n);
    set_name(n, copy);
    n->bucket = nobj_hash(n->name);
    link_hash_head(n);
}

// Gives an object of the wanted size, in the old block where that fits well, otherwise in a new
// one. Old contents are not carried over to a new block, and name must not point into the object
// being replaced.
void* nobj_renew(const char* name, int type, int len, std::size_t size)
{
    if (void* p = nobj_find(name, type, nullptr)) {
        nobj_node* n = node_of(p);
        // A block is kept if it is large enough without wasting more than the slack. Size 1000
        // gives slack 500, so a capacity of 1500 is kept and one of 1600 replaced. The test cap >=
        // slack stops the unsigned subtraction from wrapping.
        const std::size_t slack = std::clamp<std::size_t>(size / 2, 128, 1024);
        const std::size_t cap = static_cast<std::size_t>(n->capacity);
        if (size <= cap && cap >= slack && cap - slack <= size) {
            n->used = static_cast<std::int32_t>(size);
            n->len = len;
            return p;
        }
        nobj_free(p);
    }
    return nobj_new(name, type, len, size);
}

void* nobj_get(const char* name, int type, int* len, void* dst, int n)
{
    void* p = nobj_find(name, type, len);
    if (!p)
        return nullptr;
    const nobj_node* node = node_of(p);
    // len is the owner's value and n the caller's count; neither may read past
    // the payload.
    long want = n == -1 ? node->len : n;
    // A len of 40 with capacity 32 copies 32 bytes, and a negative n other than -1 copies none.
    // The caller still receives the unclamped len.
    want = std::clamp<long>(want, 0, node->capacity);
    if (want > 0 && dst)
        std::memcpy(dst, p, static_cast<std::size_t>(want));
    return p;
}

void* nobj_copy(const char* dname, int dtype, const char* sname, int stype, bool drop)
{
    void* src = nobj_find(sname, stype, nullptr);
    if (!src) {
        // With drop set, a missing source also removes the destination, so the destination does
        // not keep an outdated value.
        if (drop)
            nobj_free(nobj_lookup(dname, dtype));
        return nullptr;
    }
    // Copying an object onto itself leaves it as it is (renewing the
    // destination could otherwise free the source).
    if (dtype == stype && std::strncmp(dname, sname, nobj_namelen) == 0)
        return src;
    const nobj_node* s = node_of(src);
    void* dst = nobj_renew(dname, dtype, s->len, static_cast<std::size_t>(s->used));
    if (dst && s->used)
        std::memcpy(dst, src, static_cast<std::size_t>(s->used));
    return dst;
}

// Sums payload bytes only, without node headers, in 64 bits because the 32-bit sizes of many
// objects can add up to more. Either pointer may be null.
void nobj_totals(std::int64_t* capacity, std::int64_t* used)
{
    std::int64_t c = 0, u = 0;
    for (int t = 0; t < nobj_ntypes; ++t)
        for (const nobj_node* n = nobj_store.types[t]; n; n = n->tnext) {
            c += n->capacity;
            u += n->used;
        }
    if (capacity)
        *capacity = c;
    if (used)
        *used = u;
}
