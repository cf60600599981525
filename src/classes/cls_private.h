// Internals shared by the files of the class system: the record layout of the
// object store, the store's process-wide state and the routines that only the
// class system calls.  The member interface that other subsystems use is
// declared in zanto/classes/classes.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "zanto/classes/classes.h"

// ---- Records ----------------------------------------------------------------

// Header of every record.  The links and the handles stored in data are
// 32-bit handle ids (never addresses), so records keep their specified sizes.
struct cls_hdr {
    cls_h next;
    cls_h prev;
    std::uint32_t flags;  // size (bits 0-24), type (25-28), registered, global, named
    std::int32_t refcount;
};
static_assert(sizeof(cls_hdr) == 16, "the store reports 16 bytes of overhead per record");

inline constexpr std::uint32_t CLS_SIZEMASK = (1u << 25) - 1;
inline constexpr std::uint32_t CLS_FREGISTERED = 1u << 29;
inline constexpr std::uint32_t CLS_FGLOBAL = 1u << 30;
inline constexpr std::uint32_t CLS_FNAMED = 1u << 31;
inline constexpr int CLS_NAMELEN = 32;
inline constexpr int CLS_NBUCKETS = 7919;
inline constexpr int CLS_KEYS_PER_NODE = 10;
// Array indexes must stay below the largest span a 32-bit tree holds.
inline constexpr int CLS_MAXINDEX = 999999999;

inline int cls_rectype(const cls_hdr* r) { return static_cast<int>((r->flags >> 25) & 15u); }
inline std::uint32_t cls_recsize(const cls_hdr* r) { return r->flags & CLS_SIZEMASK; }
inline char* cls_recname(cls_hdr* r) { return reinterpret_cast<char*>(r + 1); }
inline char* cls_recdata(cls_hdr* r)
{
    return reinterpret_cast<char*>(r + 1) + ((r->flags & CLS_FNAMED) ? CLS_NAMELEN : 0);
}

// Data layouts (Part of the store's type table).
struct cls_instance {
    std::int32_t num_attribs;
    std::int32_t num_dynamics;
    cls_h instancemv;
    cls_h dynamicmv;
    cls_h classtype;
};
struct cls_classtype {
    std::int32_t num_inherits;
    std::int32_t num_class_attribs;
    cls_h superclass;
    cls_h classmv;
    cls_h prototype;
};
struct cls_array {
    std::int32_t keys_per_node;
    std::int32_t size;
    std::int32_t maxdex;
    cls_h node0;
};
static_assert(sizeof(cls_instance) == 20 && sizeof(cls_classtype) == 20 && sizeof(cls_array) == 16);

// ---- Process-wide state -------------------------------------------------------

struct cls_state_t {
    // Handle table: slot (low 26 bits of an id) -> record; the high 6 bits of
    // an id are the slot's generation, so an id of a freed record never
    // reaches the record that later takes its slot.
    std::vector<cls_hdr*> slots{nullptr};
    std::vector<std::uint8_t> gens{0};
    std::deque<std::uint32_t> freeslots;

    cls_h buckets[CLS_NBUCKETS] = {};
    cls_h anon_head = 0;  // newest anonymous record
    cls_h sentinel = 0;   // far end of the anonymous list
    bool initialized = false;

    int member_depth = 0;       // above 0: named records are created anonymous
    bool temp_globals = false;  // a global with a "__" name was made
    cls_h last_owner = 0;       // container of the last lookup's result
    int last_index = -1;        // its element index, -1 for a key
    cls_h cur_obj = 0;          // current object of member references
    cls_h cur_class = 0;        // its class type
    int log_level = 0;          // 0 off, 1 on, 2 allon
    cls_h undo_list = 0;        // array of strings of `class undo`

    // References in progress.
    bool value_is_copy = true;  // reference-assignment guard
    bool expr_mode = false;     // evaluating for an expression or a macro
    cls_h pending_array = 0;    // empty element at the end of a reference
    int pending_index = -1;
    cls_h pending_key = 0;     // a name at the end of a reference whose key names nothing
    char result_buf[36] = {};  // texts made by built-in members

    // The pending `class exit` result.
    int ret_state = 0;  // 0 none, 1 number, 2 text, 3 object
    double ret_num = 0;
    cls_h ret_obj = 0;
    std::string ret_text;

    // Object handed to cls_exprstr by an evaluation.
    cls_h expr_obj = 0;
    // Nesting of member-program calls (bounded by the interpreter's levels).
    int call_depth = 0;
    // Set by a walk that met an index no array can hold (message printed).
    int walk_rc = 0;
    // The classes whose files are being loaded, outermost first.
    std::vector<std::string> loading;
    // The classes, each with the arguments its "new" program was given, whose
    // "new" runs for an instance being made, or whose destructor runs for an
    // instance being dropped (no arguments), outermost first.
    std::vector<std::string> constructing;
    // An instance refused before its "new" program ran: dropped without its
    // destructor.
    cls_h refused = 0;
};

extern cls_state_t& cls_st;

inline cls_hdr* cls_rec(cls_h h)
{
    const std::uint32_t s = h & ((1u << 26) - 1);
    if (s == 0 || s >= cls_st.slots.size())
        return nullptr;
    cls_hdr* r = cls_st.slots[s];
    if (!r || cls_st.gens[s] != (h >> 26))
        return nullptr;
    return r;
}

// The data of a record of the given type, or null (no keys followed).
inline void* cls_typed(cls_h h, int type)
{
    cls_hdr* r = cls_rec(h);
    return r && cls_rectype(r) == type ? cls_recdata(r) : nullptr;
}

// ---- Text helpers ------------------------------------------------------------------
// Past leading blanks and tabs.
inline const char* cls_skipblanks(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}
// Without leading and trailing blanks and tabs.
inline std::string cls_trim(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}
// The first blank-separated word.
inline std::string cls_firstword(const std::string& s)
{
    const std::string t = cls_trim(s);
    return t.substr(0, t.find_first_of(" \t"));
}
// Points a key at an object (held), releasing the object it named before.
int cls_keyset(cls_h key, cls_h obj);
// Gives up an object made for an evaluation or an assignment: it goes when
// nothing holds it, unless it is a global record (owned by its name, as a
// class type is).
void cls_discard(cls_h h);

// The shared slot that always reads as the null handle.
cls_h* cls_nullslot();

// ---- Store internals (cls_store.cpp) ----------------------------------------------
std::uint32_t cls_hash(const char* name);
int cls_newrec(int type, const char* name, std::size_t size, const void* image, cls_h* out);
void cls_setlast(cls_h owner, int index);
int cls_typedrop(cls_h h);
// "%x" of a handle into the store's shared buffer.
const char* cls_hexname(cls_h h);
int cls_register(cls_h h);
bool cls_isregistered(cls_h h);
// Saved copies of process-wide buffers.
int cls_savetext(const char* text, cls_h* out);
void cls_restoretext(std::string& buf, cls_h h);
void cls_peektext(std::string& buf, cls_h h);
int cls_saveblock(const void* block, cls_h* out, std::size_t size);
std::size_t cls_restoreblock(void* block, cls_h h);
// The object's value as at most width - 1 characters.
std::string cls_valtext(int width, int type, const void* data, std::uint32_t size);
// Reads a declaration word: 0 with the type, else 198 (message when report).
int cls_parsetype(int* type, const char* word, bool report);
void cls_droptemps(std::int32_t start);

// ---- Arrays (cls_arrays.cpp) ---------------------------------------------------------
cls_h* cls_arrslot(cls_array* a, int i);
cls_h* cls_arrslotof(cls_h arr, int i);
cls_h* cls_arrsearchof(const char* name, cls_h arr, int n, int* index);
std::string cls_elemtext(cls_h arr, int i);
int cls_arrstore(cls_h arr, int i, cls_h h);
int cls_arrrelease(cls_h arr);
void cls_arrdrop(cls_h arr);
int cls_arrcopyof(cls_h* out, cls_h src, bool targets);
cls_h* cls_arrsearch(const char* name, cls_h arr, int n, int* index);
std::string cls_elemtext2(cls_array* a, int i);

// ---- Members (cls_members.cpp) ---------------------------------------------------------
// The slot of a member of an instance by the lookup order; *declared (when
// given) tells whether the name is a member even when its slot is empty.
cls_h* cls_instmember(cls_h inst, const char* name, bool* declared = nullptr);
cls_h* cls_typemember(cls_h ctype, const char* name);
cls_h* cls_membersslot(cls_h obj, const char* name);
int cls_newkey(const char* name, cls_h target, cls_h* out);
// A key of that name in the global name table, holding obj; 0 or a
// constructor code (no message; obj is not held then).
int cls_globalkey(const char* name, cls_h obj);
int cls_adddynamic(cls_h inst, cls_h value, const char* name, bool report);
int cls_loadclass(const char* name);
// Runs the "new" program of the instance `obj` that is being made, with
// `args` as its arguments; refuses (4000, with the class name) an instance
// of a class whose own "new" program or destructor is running.
int cls_runnew(cls_h obj, const char* args);
// Runs the destructor of the instance `obj` that is being dropped.
void cls_rundestructor(cls_h obj);
bool cls_isofclass(cls_h ctype, cls_h base);

// ---- Copies (cls_copy.cpp) ---------------------------------------------------------------
int cls_newclasstype(cls_h* out, const char* name);
int cls_addtoclass(const char* name, cls_h ctype, cls_h key, bool classwide);
int cls_declmember(cls_h* key, cls_h ctype, cls_h value, const char* name, bool classwide);
int cls_copy(cls_h* out, cls_h src, bool keepnames);
int cls_clone(cls_h* out, cls_h src, bool keepnames);
int cls_copyinst(cls_h* out, cls_h inst, bool clone);
int cls_clone1inst(cls_h* out, cls_h inst);
int cls_copyarray(cls_h* out, cls_h arr, bool clone, bool keepnames);
int cls_inherit(cls_h ctype, cls_h super);
int cls_inheritlist(const char* names, cls_h ctype, bool validate_only);

// ---- References (cls_refs.cpp, cls_builtins.cpp) --------------------------------------------
// Results of an evaluation: at most one of them is meaningful.
struct cls_result {
    int kind = 0;           // 0 nothing, 1 number, 2 text, 3 object
    double num = 0x1p1023;  // the missing value when there is no number
    std::string text;
    cls_h obj = 0;
};
void* cls_walk(const char* text, int* type, std::uint32_t* size, cls_h* h, const char** rest);
void* cls_resolveglobal(const char* text, int* type, std::uint32_t* size, cls_h* h, const char** rest);
void* cls_resolve(const char* text, int* type, cls_h* h);
void* cls_resolvecurrent(const char* text, int* type, cls_h* h);
void* cls_resolvetarget(const char* text, cls_h* owner, int* index, cls_h* h, int* type, cls_h* ctype,
                        bool globals_only);
bool cls_skipglobal(const char** text);
int cls_evalref(const char* text, cls_result& res, int* type);
int cls_evalmember(const char* rest, cls_h* h, int* type, cls_result& res);
int cls_builtin(const char* name, const char* args, cls_h h, int type, cls_result& res);
int cls_creatorkind(const char* word, std::size_t* len);
int cls_create(cls_h src, int kind, cls_h* out);
int cls_classcreator(const char* text, cls_h* h, int* type, const char** rest);
int cls_membername(const char* text, std::string& name);
void cls_valueof(cls_h h, cls_result& res);
// The first name component longer than a name may be, reported with 4011.
int cls_checknamelens(const char* text);

// ---- Member programs and hooks (cls_methods.cpp) -----------------------------------------------
using cls_native = int (*)();
int cls_callmethod(const char* name, cls_h h, const char* args);
int cls_evalin(const char* text, cls_h h);
std::string cls_macroexpand(const char* ref);
double cls_exprnum(const char* ref);
void cls_exprstr(const char* ref, char* out, std::size_t size);
cls_h cls_fileref(int* type);

// ---- Class exit (cls_exit.cpp) ---------------------------------------------------------------
int cmd_class_exit();
int cls_setresulttext(const char* first, const char* end);
std::string cls_resulttext();

// ---- Class command and object commands (cls_classcmd.cpp, cls_objcmd.cpp) ----------------------
int cls_subcmd();
int cls_readblock(bool body, cls_h ctype, const char* first, std::string* after);
int cls_parsedecl(std::string& name, cls_h* value);
int cls_declare_global();
int cls_declare_dynamic(cls_h inst, std::string* keytext);
void cls_log(const char* text);
// An object command from the text of its reference on; the _cmd form also
// drops a pending class-exit result afterwards.
int cls_objline_text(const char* text);
int cls_objcmd_text(const char* text);
int cls_assign(const char* text);
// A right-hand side: the object (possibly the null object) made from text.
int cls_rvalue_text(const char* text, cls_h* out, int exptype, cls_h expclass, bool decl);
int cls_arrayinit(cls_h* out, const char* text, const char** after);
const char* cls_matchclose(const char* p);
int cls_defaultobj(cls_h* out, int type, cls_h expclass);
int cls_typemismatch(int actual, int expected);
// The value of an expression of the command language (=exp at observation 1).
int cls_expvalue(const char* text, cls_result& res, bool* numeric);

// ---- Reports (cls_reports.cpp) -------------------------------------------------------------------
int cls_describe(const char* ref);
int cls_describeref(const char* ref);
int cls_inspect(const char* ref);
int cls_listnames();
int cls_dump(bool top, bool summary, int type);

// ---- Built-in classes (cls_grid_null.cpp, cls_style.cpp) -------------------------------------------
cls_native cls_grid_method(const char* name);
cls_native cls_null_method(const char* name);
cls_native cls_style_method(const char* name);
int cls_noop();

// ---- Profiler and file hooks (cls_install.cpp) -------------------------------------------------------
int cls_profcharge(const char* owner, const char* name, double secs, int count);
