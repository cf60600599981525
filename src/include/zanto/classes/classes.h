// The member interface of the class system: how compiled code outside the
// object language (graph commands and devices, dialog run time, the profiler,
// the `set` and `file` commands) reads and builds class objects.  See
// src/classes/README.md for the conventions: handles, reference counts, the
// order in which member names are looked up, and who owns what.
//
// Handles are 32-bit ids of records of the class object store; 0 (CLS_NULL)
// is "no object".  Routines that take a handle follow keys from it (a member
// slot may hold a key whose target is the value) unless said otherwise.
// Routines that return a code return 0 or one of the 4000-4099 return codes;
// routines that resolve or call something return -1 when the thing was not
// handled there.
#pragma once
#include <cstddef>
#include <cstdint>

using cls_h = std::uint32_t;
inline constexpr cls_h CLS_NULL = 0;

// Type codes of records.
enum : int {
    CLS_NONE = 0,
    CLS_DOUBLE = 1,
    CLS_STRING = 2,
    CLS_INSTANCE = 3,  // "class"
    CLS_CODE = 4,
    CLS_KEY = 5,
    CLS_ARRAY = 6,
    CLS_CLASSTYPE = 7,
    CLS_ATTRIBUTE = 8,
    CLS_CONTEXT = 9,
    CLS_ARRAYNODE = 10,
    CLS_ENCODING = 11,
    CLS_TMPSTRING = 12,
    CLS_BLOB = 13,
};

// Registers the class system's hooks and sets up its store; called once by
// main before the interpreter starts.
void cls_install();

// ---- Store ------------------------------------------------------------------------
// Sets up the store once (start-up); cls_reset frees every object and
// invalidates every key text.
int cls_init();
void cls_reset();

// Constructors: 0 or a code (4052 too large, 950 no memory; no message) and the
// new handle through out.  A new object has reference count 0 and lives until
// something holds and releases it, or it is unlinked.  A non-empty name makes
// a global name while no member is being built.
int cls_newdbl(cls_h* out, const char* name, double value);
int cls_newstr(cls_h* out, const char* name, const char* text);
int cls_newblob(cls_h* out, const char* name, const void* bytes, std::size_t length);
int cls_newarray(cls_h* out, const char* name, int keys_per_node);

// Data of an object (NULL for the null handle) with its type, size and name
// (a 33-byte buffer); each output may be null.  cls_derefkeys follows keys
// first and updates the handle.
void* cls_deref(cls_h h, int* type, std::uint32_t* size, char* name);
void* cls_derefkeys(cls_h* h, int* type, std::uint32_t* size, char* name);
// The newest global of that name and type (0 = any; the type found is written
// back).  NULL and the null handle when there is none.
void* cls_find(const char* name, int* type, std::uint32_t* size, cls_h* h);

// Reference counts: every slot that keeps a handle owns one reference.
void cls_hold(cls_h h);
int cls_unhold(cls_h h);
int cls_refcount(cls_h h);
void cls_setrefcount(cls_h h, int n);
// Count - 1; at 0 or below the object is destroyed.  0 or a code.
int cls_release(cls_h h);
int cls_releasecount(cls_h h);
int cls_releaseerr(cls_h h, int code);
// Destroys an object whose count is 0 or below; nothing otherwise.
int cls_unlink(cls_h h);
void cls_free(cls_h h);
// Moves the contents of source into target (every holder of target sees them).
int cls_rekey(cls_h source, cls_h target);

// Key texts "__key(%x)": accepted only while the object is registered.
int cls_registerkey(cls_h h);
// "__key(%x)" (index < 0) or "__key(%x)[%d]" with index + 1.
void cls_keytext(char* buf, std::size_t size, cls_h h, int index = -1);
// 0 with the handle, or 4009 (no message) when the text is no registered key.
int cls_parsekey(cls_h* out, const char* text);
// "K%x" of the handle.
void cls_uname(char* buf, std::size_t size, cls_h h);

// Display name of a type ("double", "string", "class", ...; empty for 0).
const char* cls_typename(int type);

// ---- Finding objects ----------------------------------------------------------------
// A dotted reference from the globals; the null handle unless it all resolves.
cls_h cls_objbyname(const char* ref);
// The same relative to the current object first, then from the globals.
cls_h cls_curmember(const char* ref);
// A dotted reference relative to an object.
cls_h cls_relref(cls_h h, const char* ref);
// The handle held by the member slot of that name of an instance or class type.
cls_h cls_member(cls_h h, const char* name);
// 0, with the class type of that name (loading its class file when needed) or
// the null handle.
int cls_findclass(cls_h* out, const char* name);
// Current object of member references: an instance (its class type becomes the
// current class) or a class type (its prototype becomes the current object).
int cls_setcurrent(cls_h h);
void cls_clearcurrent();
cls_h cls_current();
cls_h cls_dynmembers(cls_h h);
cls_h cls_instmembers(cls_h h);
cls_h* cls_classslot(cls_h h);

// ---- Reading ----------------------------------------------------------------------------
double cls_getdbl(cls_h h);       // missing when not a double
const char* cls_getstr(cls_h h);  // NULL when not a string
const char* cls_getmemberstr(cls_h h, const char* member);
const void* cls_getblob(cls_h h);
int cls_typeof(cls_h h);
char* cls_classname(cls_h h, char* buf);  // buf: 33 bytes
int cls_isa(cls_h h, const char* classname);
cls_h cls_arrelem(cls_h arr, int index);  // 0-based
int cls_arrmaxindex(cls_h arr);           // -1 when empty or not an array
int cls_arrfindstr(cls_h arr, const char* text);
int cls_arrfind(cls_h arr, const char* text);

// ---- Writing values in place ----------------------------------------------------------
int cls_setdbl(cls_h h, double value);
int cls_setstr(cls_h h, const char* text);
int cls_setblob(cls_h h, const void* bytes, std::size_t length);
int cls_arrsetstr(cls_h arr, int index, const char* text);
int cls_arrpushstr(cls_h arr, const char* text);
int cls_arrput(cls_h arr, int index, cls_h h);
int cls_arrpush(cls_h arr, cls_h h);
int cls_arrpop(cls_h arr);
int cls_arrdropel(cls_h arr, int index);

// ---- Adding members and objects ------------------------------------------------------------
// Dynamic members of an instance; a name added twice becomes an array of values.
int cls_setmemberstr(cls_h inst, const char* member, const char* text);
int cls_setmemberdbl(cls_h inst, const char* member, double value);
int cls_setmemberblob(cls_h inst, const char* member, const void* bytes, std::size_t length);
int cls_setmemberarray(cls_h inst, const char* member);
int cls_newmember(cls_h inst, const char* member, const char* classname, cls_h* out);
int cls_newmemberraw(cls_h inst, const char* member, const char* classname, cls_h* out);
int cls_newglobal(cls_h* out, const char* name, const char* classname, bool allow_existing);
int cls_newinstance(const char* classname, cls_h* out);
int cls_getglobal(cls_h* out, const char* name, const char* classname, bool allow_existing);
int cls_dropbyname(const char* name, bool report);
int cls_renameglobal(const char* newname, const char* oldname);
int cls_clearmember(cls_h inst, const char* ref);
int cls_defclassprog(const char* classname);

// ---- Running members -------------------------------------------------------------------------
// Runs member program `name` (with the argument text) of the object's class or
// its superclasses; -1 when there is none, else its return code.
int cls_runprog(const char* name, cls_h h, const char* args);
// Evaluates a reference or member call with the object as current object.
int cls_evalin(const char* text, cls_h h);

// Native member routines of a built-in class: (method name) -> routine or
// NULL.  A routine takes no arguments, works on the current object, reads its
// arguments with cls_nativeargs and returns a return code.  The dialog
// library registers its control classes here at start-up.
using cls_native_routine = int (*)();
using cls_native_table = cls_native_routine (*)(const char* method);
void cls_native_register(const char* classname, cls_native_table table);
const char* cls_nativeargs();

// The pending `class exit` result.
void cls_dropresult();
void cls_setresultnum(double value);
int cls_setresultstr(const char* text);
void cls_setresultobj(cls_h h);
cls_h cls_resultobj();
double cls_resultnum();
