// The named-object store.  Every long-lived, user-visible object of the
// command language (macros, programs, matrices, scalars, labels, saved
// results, file handles ...) lives here under a name (at most 32 characters,
// case-sensitive) and a numeric type code, the namespace: the same name may
// exist once per type.  Objects are found through a 1009-bucket hash and
// listed and freed by type through per-type chains.  Callers hold the payload
// address; the node header sits in front of it.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int nobj_nbuckets = 1009;
inline constexpr int nobj_ntypes = 692;   // type codes 0 to 691
inline constexpr int nobj_endtype = 693;  // end record of the file image
inline constexpr int nobj_namelen = 32;   // longest name
inline constexpr int nobj_imagehdr = 72;  // bytes of one header in the file image

// Type codes (the namespaces) the store's users share.
enum nobj_type : int {
    NOBJ_VALLABEL = 1,   // value-label tables
    NOBJ_GLOBAL = 2,     // global macros
    NOBJ_VARLIST = 3,    // parsed varlist kept for later by-groups ("symbol")
    NOBJ_LASTGRAPH = 4,  // remembered arguments of the version-7 graph command
    NOBJ_EST = 5,        // estimation results ("_b", "VCE", "Cns", model records)
    NOBJ_VARLABEL = 6,   // variable labels
    NOBJ_PROGRAM = 7,    // programs
    NOBJ_MATRIX = 9,     // matrices; row names at +1, column names at +2
    NOBJ_MATROWS = 10,
    NOBJ_MATCOLS = 11,
    NOBJ_CMDBUF = 12,  // saved program contexts while an ado-file loads
    NOBJ_CONSTRAINT = 13,
    NOBJ_SCALAR = 15,
    NOBJ_PRESERVE = 16,  // what preserve keeps besides the data
    NOBJ_CHAR = 17,      // characteristics
    NOBJ_POSTFILE = 18,
    NOBJ_TEMPMAT = 19,  // internal temporary matrices
    NOBJ_R_SCALAR = 20,
    NOBJ_R_MACRO = 21,
    NOBJ_R_MATRIX = 22,
    NOBJ_E_SCALAR = 25,
    NOBJ_E_MACRO = 26,
    NOBJ_E_MATRIX = 27,
    NOBJ_S_MACRO = 30,
    NOBJ_PLUGIN = 31,
    NOBJ_PENDINGCMD = 32,  // command line saved while the start-up profile runs
    NOBJ_BYOBS = 33,       // _byobs subcommands
    NOBJ_SORTPRESERVE = 34,
    NOBJ_CLUSTERMAT = 35,
    NOBJ_FILEHANDLE = 36,
    NOBJ_RHOLDNAMES = 38,  // names of held r() results; len = slot
    NOBJ_CLASSRET = 39,
    NOBJ_CLASSGLOBALS = 40,
    NOBJ_USINGNOTES = 41,
    NOBJ_USINGCHARS = 42,
    NOBJ_ESTHOLD = 48,     // held estimation results, 48 to 257 (21 slots)
    NOBJ_LOCAL = 258,      // local macros of level L: 258 + L (L = 0 to 64)
    NOBJ_RETSCALAR = 322,  // pending return() scalars of level L: 322 + L
    NOBJ_RETMACRO = 386,   // pending return() macros of level L: 386 + L
    NOBJ_RETMATRIX = 450,  // pending return() matrices: 450 + L values, 514 + L rows, 578 + L cols
    NOBJ_RHOLD = 642,      // held r() results, 642 to 691 (10 slots)
};

// One object: the header, then the payload (8-byte aligned).
struct alignas(8) nobj_node {
    nobj_node* hprev;  // previous node in the hash-bucket chain (null at the head)
    nobj_node* hnext;
    nobj_node* tprev;  // previous node in the type chain (null at the head)
    nobj_node* tnext;
    std::int32_t capacity;  // payload bytes allocated
    std::int32_t used;      // payload bytes in use (at most capacity)
    std::int32_t bucket;    // hash bucket of the name
    std::int32_t len;       // a value the owner of the type defines
    std::int32_t type;      // type code 0 to 691
    char name[nobj_namelen + 1];
    std::uint8_t hits;     // finds since the last move to the front
    std::uint8_t pending;  // the owner has work to finish before the payload is read (nobj_hooks.settle)
    void* payload() { return reinterpret_cast<char*>(this) + sizeof(nobj_node); }
};
static_assert(sizeof(nobj_node) % 8 == 0, "payload must start on an 8-byte boundary");

// The node of a payload address handed out by the store.
inline nobj_node* nobj_nodeof(const void* payload)
{
    return reinterpret_cast<nobj_node*>(const_cast<char*>(static_cast<const char*>(payload)) - sizeof(nobj_node));
}

// The store's process-wide record.
struct nobj_store_t {
    nobj_node* hash[nobj_nbuckets] = {};  // bucket chain heads
    nobj_node* types[nobj_ntypes] = {};   // type chain heads
    // The program body the interpreter is executing; cleared when that object
    // is freed, so the interpreter can tell that its body is gone.
    const void* running_body = nullptr;
};
extern nobj_store_t nobj_store;

// An owner may leave work in an object's spare capacity and finish it only
// when the object is next handed out (a value-label table takes many added
// labels that way, in time that does not grow with the table).  Such an
// object is marked pending; every lookup and iteration that hands it out
// first calls settle(type, payload), which must finish the work in place.
struct nobj_hooks_t {
    void (*settle)(int type, void* payload) = nullptr;
};
extern nobj_hooks_t nobj_hooks;
void nobj_setpending(const void* payload, bool pending);
// Settles every pending object (before the store is written out whole).
void nobj_settleall();
// nobj_lookup without settling: for the owner that adds more pending work.
void* nobj_lookupraw(const char* name, int type);

void nobj_init();
int nobj_hash(const char* name);
void* nobj_new(const char* name, int type, int len, std::size_t size);
void* nobj_put(const char* name, int type, int len, const void* data, std::size_t size);
void* nobj_find(const char* name, int type, int* len);
void* nobj_lookup(const char* name, int type);
void* nobj_findany(const char* name);
void* nobj_findnext(const void* payload, int type);
// Iteration: namebuf (at least 33 bytes, or null) receives the name; out the
// len for a given type, the type code for -1.
void* nobj_next(const void* payload, char* namebuf, int type, int* out);
void* nobj_firstfrom(int type, int* out, char* namebuf);
void nobj_free(const void* payload);
void nobj_freetype(int type);
void nobj_freeall();
void nobj_settype(const void* payload, int type);
void nobj_movetype(int from, int to);
void nobj_rename(const void* payload, const char* newname);
void* nobj_renew(const char* name, int type, int len, std::size_t size);
void* nobj_get(const char* name, int type, int* len, void* dst, int n);
void* nobj_copy(const char* dname, int dtype, const char* sname, int stype, bool drop);
void nobj_totals(std::int64_t* capacity, std::int64_t* used);
void* nobj_nomem(int type, const char* name);
// The payload's header fields.
inline int nobj_used(const void* p) { return nobj_nodeof(p)->used; }
inline int nobj_capacity(const void* p) { return nobj_nodeof(p)->capacity; }
inline int nobj_len(const void* p) { return nobj_nodeof(p)->len; }
inline int nobj_typeof(const void* p) { return nobj_nodeof(p)->type; }
inline const char* nobj_name(const void* p) { return nobj_nodeof(p)->name; }
inline void nobj_setlen(void* p, int len) { nobj_nodeof(p)->len = len; }
inline void nobj_setused(void* p, int used) { nobj_nodeof(p)->used = used; }
inline bool nobj_ispending(const void* p) { return nobj_nodeof(p)->pending != 0; }

// File image for `set memory`: writes every object through the file layer's
// sticky-error write (the caller tests the sticky flag); reads it back:
// 0 at the end record, 2 when some object could not be allocated, 1 on a
// short read or a damaged image.
void nobj_writeall(int fd);
int nobj_readall(int fd);

// Listings for the diagnostics command; each returns the pending Break.
int nobj_queuesummary();
int nobj_typesummary();
int nobj_map();
int nobj_check();
