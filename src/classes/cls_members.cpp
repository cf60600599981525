// The member interface: finding objects and members by name (in the order
// every reference of the language relies on), the current object, reading
// and writing values in place, adding dynamic members and global objects,
// dropping and renaming globals, and loading class files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "cls_private.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/expr/mathfn.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"

namespace {

// Finds, reads, creates, changes and drops class objects, which callers hold as cls_h handles. Key
// records stand between a name or slot and its object, so entry points usually follow keys first
// and then search the member arrays by name. New instances are made from their class type, run
// their "new" program, and only then get a member key or global key that holds them; values added
// by name take the same last step through cls_adddynamic. The current object, the member depth and
// the lists of running loads and lifecycle programs live in the shared cls_st, so code that
// changes them for a call puts them back.
template <class T>
bool read_data(cls_h h, int want, T* out)
{
    int type = 0;
    const void* d = cls_deref(h, &type, nullptr, nullptr);
    if (!d || type != want)
        return false;
    // The copy lets a caller keep using the fields while it makes further handle calls, as the
    // superclass walk in cls_isofclass does.
    std::memcpy(out, d, sizeof *out);
    return true;
}

cls_instance* inst_data(cls_h h) { return static_cast<cls_instance*>(cls_typed(h, CLS_INSTANCE)); }

cls_classtype* type_data(cls_h h) { return static_cast<cls_classtype*>(cls_typed(h, CLS_CLASSTYPE)); }

// The handle must be an instance (after keys): 0, else 4010 / 4005 with message.
int need_instance(cls_h* h)
{
    int type = 0;
    // The caller's handle is replaced by what its keys lead to, so after a 0 return it names the
    // instance itself.
    cls_derefkeys(h, &type, nullptr, nullptr);
    if (!*h)
        return err_msg(4010);
    if (type != CLS_INSTANCE)
        return err_msg(4005);
    return 0;
}

// A member of name `member` made from a value: added as a dynamic member.
int add_value(cls_h inst, const char* member, int rc, cls_h value)
{
    // The result code of the value's creation comes in here, so the cls_setmember functions share
    // one error path; a value that was not made is never added.
    if (rc)
        return err_msg(rc);
    return cls_adddynamic(inst, value, member, false);
}

}  // namespace

// ---- Member lookup ----------------------------------------------------------------------

cls_h* cls_instmember(cls_h h, const char* name, bool* declared)
{
    if (declared)
        *declared = false;
    cls_instance* in = inst_data(h);
    if (!in)
        return cls_nullslot();
    if (std::strcmp(name, "dynamicmv") == 0)
        return &in->dynamicmv;
    if (std::strcmp(name, "instancemv") == 0)
        return &in->instancemv;
    // Dynamic members are searched before everything that belongs to the class, and so before the
    // names classmv and superclass too.
    if (in->num_dynamics > 0) {
        int idx = -1;
        cls_h* slot = cls_arrsearch(name, in->dynamicmv, in->num_dynamics, &idx);
        if (idx >= 0)
            return slot;
    }
    const cls_h ctype = in->classtype;
    cls_classtype* ct = type_data(ctype);
    if (!ct)
        return cls_nullslot();
    if (std::strcmp(name, "classmv") == 0)
        return &ct->classmv;
    if (std::strcmp(name, "superclass") == 0)
        return &ct->superclass;
    // Member names are looked up in the prototype's array, but the slot returned is the one at the
    // same position in this instance's own array. A name found at index 2 of the prototype
    // therefore gives slot 2 of the instance, which relies on both arrays keeping the same order.
    if (cls_instance* proto = inst_data(ct->prototype)) {
        int idx = -1;
        cls_arrsearch(name, proto->instancemv, proto->num_attribs, &idx);
        if (idx >= 0) {
            in = inst_data(h);
            cls_setlast(in->instancemv, idx);
            // Only a match through the prototype sets this; dynamic members, class members and the
            // fixed names leave it false.
            if (declared)
                *declared = true;
            return cls_arrslotof(in->instancemv, idx);
        }
    }
    // The class type is fetched again after the searches above instead of reusing the earlier
    // pointer.
    ct = type_data(ctype);
    int idx = -1;
    cls_h* slot = cls_arrsearch(name, ct->classmv, ct->num_class_attribs, &idx);
    if (idx >= 0)
        return slot;
    return cls_nullslot();
}

// For a class type, its class members come before the instance members of its prototype, the
// reverse of the order for an instance. Without a prototype, instancemv and _prototype give the
// null slot like any unknown name.
cls_h* cls_typemember(cls_h h, const char* name)
{
    cls_classtype* ct = type_data(h);
    if (!ct)
        return cls_nullslot();
    if (std::strcmp(name, "classmv") == 0)
        return &ct->classmv;
    if (std::strcmp(name, "superclass") == 0)
        return &ct->superclass;
    int idx = -1;
    cls_h* slot = cls_arrsearch(name, ct->classmv, ct->num_class_attribs, &idx);
    if (idx >= 0)
        return slot;
    ct = type_data(h);
    if (cls_instance* proto = inst_data(ct->prototype)) {
        if (std::strcmp(name, "instancemv") == 0)
            return &proto->instancemv;
        if (std::strcmp(name, "_prototype") == 0)
            return &ct->prototype;
        slot = cls_arrsearch(name, proto->instancemv, proto->num_attribs, &idx);
        if (idx >= 0)
            return slot;
    }
    return cls_nullslot();
}

// The handle is taken as it stands: a key is neither an instance nor a class type and gives the
// null slot. Follow keys first, as cls_member does.
cls_h* cls_membersslot(cls_h obj, const char* name)
{
    switch (cls_typeof(obj)) {
    case CLS_INSTANCE: return cls_instmember(obj, name);
    case CLS_CLASSTYPE: return cls_typemember(obj, name);
    default: return cls_nullslot();
    }
}

cls_h cls_member(cls_h h, const char* name)
{
    int type = 0;
    cls_derefkeys(&h, &type, nullptr, nullptr);
    return *cls_membersslot(h, name);
}

// ---- Finding objects -----------------------------------------------------------------------

cls_h cls_objbyname(const char* ref)
{
    int type = 0;
    cls_h h = 0;
    return cls_resolve(ref, &type, &h) ? h : 0;
}

cls_h cls_curmember(const char* ref)
{
    int type = 0;
    cls_h h = 0;
    return cls_resolvecurrent(ref, &type, &h) ? h : 0;
}

cls_h cls_relref(cls_h h, const char* ref)
{
    if (!ref || !*ref)
        return 0;
    int type = 0;
    cls_derefkeys(&h, &type, nullptr, nullptr);
    std::uint32_t size = 0;
    const char* rest = nullptr;
    // The walk must use up the whole reference; when text is left over the result is 0, not the
    // object reached so far.
    if (!cls_walk(ref, &type, &size, &h, &rest) || (rest && *rest))
        return 0;
    return h;
}

int cls_loadclass(const char* name)
{
    // A class file asks for its own class while it runs (a member reference
    // in its body, a member program it has not defined yet): running the
    // file again would ask again at the same line, without end.  The load
    // under way decides what the class holds; the inner one is refused.
    std::vector<std::string>& loading = cls_st.loading;
    // The refusal is only a code, without a message, and comes before any caller state is touched.
    if (std::find(loading.begin(), loading.end(), name) != loading.end())
        return 4018;
    loading.emplace_back(name);
    struct loaded {
        std::vector<std::string>& list;
        ~loaded() { list.pop_back(); }
    } unmark{loading};
    // From here on the caller's state is put aside in locals and guards, because the class file
    // runs in the middle of the caller's command.
    interp_state_t& st = interp_state;
    // The line, the tokenizer and the command word are the caller's; the
    // loader uses all three.
    const std::string line = st.line ? st.line : "";
    tok_stateguard tokens;
    char cmdword[sizeof st.cmdword];
    std::memcpy(cmdword, st.cmdword, sizeof cmdword);
    out_classguard output(OUT_COMMAND);
    out_quiet = OUT_COMMAND;
    const int depth = cls_st.member_depth;
    // The class file starts at member depth 0 even when the caller is in the middle of making a
    // member, where cls_newkey has raised the counter.
    cls_st.member_depth = 0;
    // prog_autoload is not passed the class name; it travels in the command word, which is why
    // that word was saved above.
    std::snprintf(st.cmdword, sizeof st.cmdword, "%s", name);
    const int rc = prog_autoload("class", false);
    cls_st.member_depth = depth;
    std::memcpy(st.cmdword, cmdword, sizeof cmdword);
    // The text goes back into the line buffer before the tokens guard ends at the return, so
    // restored token positions meet the same text again.
    if (st.line) {
        std::snprintf(st.line, st.line_cap, "%s", line.c_str());
    }
    return rc;
}

// A class that is not found is loaded once and searched for again, also when the loader answers
// RC_UNRECOGNIZED. The return value is 0 in every case, so callers must judge by the handle in
// out, as instance_of does.
int cls_findclass(cls_h* out, const char* name)
{
    int type = CLS_CLASSTYPE;
    cls_h h = 0;
    if (!cls_find(name, &type, nullptr, &h)) {
        const int rc = cls_loadclass(name);
        // The type is passed by address to the first search, so it is set again to ask for a class
        // type in the second.
        type = CLS_CLASSTYPE;
        if (rc == 0 || rc == RC_UNRECOGNIZED)
            cls_find(name, &type, nullptr, &h);
    }
    *out = h;
    return 0;
}

// ---- The current object -----------------------------------------------------------------------

int cls_setcurrent(cls_h h)
{
    if (!h) {
        cls_clearcurrent();
        return 0;
    }
    int type = 0;
    if (!cls_derefkeys(&h, &type, nullptr, nullptr))
        return 4010;
    // Setting the class of the current instance changes nothing: with instance a of class c
    // current, a call with c keeps a as the current object instead of switching to c's prototype.
    if (h == cls_st.cur_obj || h == cls_st.cur_class)
        return 0;
    if (type == CLS_INSTANCE) {
        cls_st.cur_obj = h;
        cls_st.cur_class = inst_data(h)->classtype;
        return 0;
    }
    if (type == CLS_CLASSTYPE) {
        // A class has no instance of its own to work on, so its prototype stands in as the current
        // object.
        cls_st.cur_class = h;
        cls_st.cur_obj = type_data(h)->prototype;
        return 0;
    }
    // Any other type is refused and the current pair stays as it was.
    return 4013;
}

void cls_clearcurrent()
{
    cls_st.cur_obj = 0;
    cls_st.cur_class = 0;
}

cls_h cls_current() { return cls_st.cur_obj; }

cls_h cls_dynmembers(cls_h h)
{
    cls_instance* in = inst_data(h);
    return in ? in->dynamicmv : 0;
}

cls_h cls_instmembers(cls_h h)
{
    cls_instance* in = inst_data(h);
    return in ? in->instancemv : 0;
}

// The pointer leads into the instance's own data, so writing through it changes the instance's
// class.
cls_h* cls_classslot(cls_h h)
{
    cls_instance* in = inst_data(h);
    return in ? &in->classtype : cls_nullslot();
}

// ---- Reading ---------------------------------------------------------------------------------

double cls_getdbl(cls_h h)
{
    int type = 0;
    const void* d = cls_derefkeys(&h, &type, nullptr, nullptr);
    // An absent object or one of another type reads as a missing value, which the caller cannot
    // tell from a stored missing.
    if (!d || type != CLS_DOUBLE)
        return MATH_MISSING;
    double v;
    std::memcpy(&v, d, sizeof v);
    return v;
}

// The pointer leads into the record, not to a copy, and cls_setstr may overwrite that text in
// place. Copy it if it must outlast a change to the object.
const char* cls_getstr(cls_h h)
{
    int type = 0;
    const void* d = cls_derefkeys(&h, &type, nullptr, nullptr);
    return d && type == CLS_STRING ? static_cast<const char*>(d) : nullptr;
}

const char* cls_getmemberstr(cls_h h, const char* member) { return cls_getstr(cls_member(h, member)); }

const void* cls_getblob(cls_h h)
{
    int type = 0;
    const void* d = cls_derefkeys(&h, &type, nullptr, nullptr);
    return d && type == CLS_BLOB ? d : nullptr;
}

// The buffer needs CLS_NAMELEN + 1 bytes, as the callers here provide. An instance gives the name
// of its class type; an object that is neither instance nor class type gives an empty string.
char* cls_classname(cls_h h, char* buf)
{
    buf[0] = '\0';
    int type = 0;
    const void* d = cls_derefkeys(&h, &type, nullptr, nullptr);
    if (!d)
        return buf;
    if (type == CLS_INSTANCE) {
        cls_instance in;
        std::memcpy(&in, d, sizeof in);
        cls_deref(in.classtype, nullptr, nullptr, buf);
    } else if (type == CLS_CLASSTYPE) {
        cls_deref(h, nullptr, nullptr, buf);
    }
    return buf;
}

// Searches the superclasses depth first and compares handles, so both arguments must be class
// types with their keys already followed. A class counts as being of its own class.
bool cls_isofclass(cls_h a, cls_h b)
{
    static int depth = 0;
    // The counter is shared by the nested calls and stops the recursion if the superclass chain is
    // circular; the guard below lowers it on every return path.
    if (!a || depth > 200)
        return false;
    struct depth_guard {
        depth_guard() { ++depth; }
        ~depth_guard() { --depth; }
    } guard;
    if (a == b)
        return true;
    cls_classtype ct;
    if (!read_data(a, CLS_CLASSTYPE, &ct) || cls_typeof(ct.superclass) != CLS_ARRAY)
        return false;
    const int n = cls_arrmaxindex(ct.superclass);
    // The bound is the last index, not a count: with a last index of 1, elements 0 and 1 are
    // visited.
    for (int i = 0; i <= n; ++i) {
        cls_h s = *cls_arrslotof(ct.superclass, i);
        int t = 0;
        cls_derefkeys(&s, &t, nullptr, nullptr);
        if (cls_isofclass(s, b))
            return true;
    }
    return false;
}

int cls_isa(cls_h h, const char* classname)
{
    int type = 0;
    cls_derefkeys(&h, &type, nullptr, nullptr);
    cls_h own = 0;
    if (type == CLS_INSTANCE)
        own = inst_data(h)->classtype;
    else if (type == CLS_CLASSTYPE)
        own = h;
    else
        return 0;
    int gtype = 0;
    cls_h g = 0;
    // This searches without calling cls_loadclass, so a class that is not found gives 0 instead of
    // being loaded.
    if (!cls_find(classname, &gtype, nullptr, &g))
        return 0;
    // The name may also be that of an instance; the test is then against that instance's class.
    if (gtype == CLS_INSTANCE)
        g = inst_data(g)->classtype;
    else if (gtype != CLS_CLASSTYPE)
        return 0;
    return cls_isofclass(own, g) ? 1 : 0;
}

// ---- Writing values in place -------------------------------------------------------------------

int cls_setdbl(cls_h h, double value)
{
    int type = 0;
    void* d = cls_derefkeys(&h, &type, nullptr, nullptr);
    if (!d || type != CLS_DOUBLE)
        return 4005;
    std::memcpy(d, &value, sizeof value);
    return 0;
}

int cls_setstr(cls_h h, const char* text)
{
    if (!text)
        text = "";
    int type = 0;
    std::uint32_t size = 0;
    void* d = cls_derefkeys(&h, &type, &size, nullptr);
    if (!d || type != CLS_STRING)
        return 4005;
    const std::size_t n = std::strlen(text);
    // The terminator must fit as well: with a size of 6, "hello" (5 characters) is written in
    // place, while a text of 6 characters needs a new record. memmove is used because the text may
    // lie in this same record, as when it came from cls_getstr.
    if (n < size) {
        std::memmove(d, text, n + 1);
        return 0;
    }
    cls_h s = 0;
    if (int rc = cls_newstr(&s, nullptr, text))
        return rc;
    return cls_rekey(s, h);
}

int cls_setblob(cls_h h, const void* bytes, std::size_t length)
{
    int type = 0;
    std::uint32_t size = 0;
    void* d = cls_derefkeys(&h, &type, &size, nullptr);
    if (!d || type != CLS_BLOB)
        return 4005;
    // With a size of 8, a blob of 7 bytes is written in place and one of 8 bytes gets a new
    // record.
    if (length < size) {
        std::memmove(d, bytes, length);
        return 0;
    }
    cls_h b = 0;
    if (int rc = cls_newblob(&b, nullptr, bytes, length))
        return rc;
    return cls_rekey(b, h);
}

// ---- Adding members and objects ---------------------------------------------------------------

int cls_newkey(const char* name, cls_h target, cls_h* out)
{
    *out = 0;
    // The target passes into this function's care: when the name is refused or the key cannot be
    // made it is unlinked here, so callers must not unlink it again. An empty name skips the
    // check.
    if (name && *name) {
        if (int rc = lex_chkclsname(true, name, true)) {
            cls_unlink(target);
            return rc;
        }
    }
    if (!target || !cls_rec(target))
        return 4312;
    // The depth is raised only while the key record is made, which sets a member key apart from
    // the global ones that cls_globalkey makes at depth 0.
    ++cls_st.member_depth;
    const int rc = cls_newrec(CLS_KEY, name, sizeof target, &target, out);
    --cls_st.member_depth;
    if (rc) {
        cls_unlink(target);
        return rc;
    }
    // Each key made here counts as one hold on its target.
    cls_hold(target);
    return 0;
}

// Makes a key at depth 0, whatever the caller is building, and holds the object for it. On failure
// the object is left alone, unlike in cls_newkey, so cls_newglobal unlinks it itself.
int cls_globalkey(const char* name, cls_h obj)
{
    const int depth = cls_st.member_depth;
    cls_st.member_depth = 0;
    cls_h key = 0;
    const int rc = cls_newrec(CLS_KEY, name, sizeof obj, &obj, &key);
    cls_st.member_depth = depth;
    if (rc == 0)
        cls_hold(obj);
    return rc;
}

// An unused name gets a new key at the end of the dynamic array. A name whose target is gone gets
// the value in its old key, and a name in use collects its values in an array. The early refusals
// already release or unlink the value, so callers must not clean it up after an error.
int cls_adddynamic(cls_h inst, cls_h value, const char* name, bool report)
{
    int type = 0;
    cls_derefkeys(&inst, &type, nullptr, nullptr);
    if (type != CLS_INSTANCE) {
        cls_release(value);
        return err_msg(4014);
    }
    char cname[CLS_NAMELEN + 1];
    if (!name || !*name)
        name = cls_classname(inst, cname);
    const cls_h ctype = inst_data(inst)->classtype;
    // A dynamic member may not take the name of a member the class already fills, since
    // cls_instmember would find the dynamic one first.
    if (*cls_typemember(ctype, name)) {
        cls_unlink(value);
        return err_msgctx(name, 4017, true);
    }
    cls_instance* in = inst_data(inst);
    int idx = -1;
    // The dynamic array is only created with the first member, so the search runs only when the
    // count says there is something in it.
    cls_h* slot = in->num_dynamics > 0 ? cls_arrsearch(name, in->dynamicmv, in->num_dynamics, &idx) : cls_nullslot();
    if (idx < 0) {
        if (!in->dynamicmv) {
            cls_h arr = 0;
            if (int rc = cls_newarray(&arr, nullptr, CLS_KEYS_PER_NODE)) {
                cls_unlink(value);
                return err_msg(rc);
            }
            cls_hold(arr);
            inst_data(inst)->dynamicmv = arr;
        }
        cls_h key = 0;
        if (int rc = cls_newkey(name, value, &key))
            return err_msg(rc);
        in = inst_data(inst);
        if (int rc = cls_arrstore(in->dynamicmv, in->num_dynamics, key))
            return err_msg(rc);
        // The count is raised only after the store succeeds. With two members the key goes to
        // index 2 and the count becomes 3; a failed store leaves it at 2.
        ++inst_data(inst)->num_dynamics;
        if (report)
            res_r_macro("name", name);
        return 0;
    }
    const cls_h key = *slot;
    cls_h target = 0;
    std::memcpy(&target, cls_deref(key, nullptr, nullptr, nullptr), sizeof target);
    // The key is still there but its target no longer exists. The value goes straight into that
    // key, which keeps its index, and is held by hand because cls_newkey is not involved.
    if (!cls_rec(target)) {
        cls_hold(value);
        std::memcpy(cls_deref(key, nullptr, nullptr, nullptr), &value, sizeof value);
        if (report)
            res_r_macro("name", name);
        return 0;
    }
    int ttype = 0;
    cls_h t = target;
    cls_derefkeys(&t, &ttype, nullptr, nullptr);
    char text[CLS_NAMELEN + 24];
    if (ttype == CLS_ARRAY) {
        // Indexes are zero-based in the array and one-based in the reported name: with a last
        // index of 1 the value is stored at 2 and reported as name[3].
        const int at = cls_arrmaxindex(t) + 1;
        if (int rc = cls_arrstore(t, at, value))
            return err_msg(rc);
        if (report) {
            std::snprintf(text, sizeof text, "%s[%d]", name, at + 1);
            res_r_macro("name", text);
        }
        return 0;
    }
    // A second value of the name turns the member into an array of both.
    cls_h arr = 0;
    if (int rc = cls_newarray(&arr, nullptr, CLS_KEYS_PER_NODE)) {
        cls_unlink(value);
        return err_msg(rc);
    }
    // The old value enters the new array before its key is replaced below, so it has a holder when
    // the old key goes.
    int rc = cls_arrstore(arr, 0, target);
    if (rc == 0)
        rc = cls_arrstore(arr, 1, value);
    cls_h newkey = 0;
    // cls_newkey unlinks the array itself when it fails, so the array is unlinked here only if
    // that call was never reached.
    if (rc == 0)
        rc = cls_newkey(name, arr, &newkey);
    else
        cls_unlink(arr);
    if (rc)
        return err_msg(rc);
    in = inst_data(inst);
    if ((rc = cls_arrstore(in->dynamicmv, idx, newkey)) != 0)
        return err_msg(rc);
    if (report) {
        std::snprintf(text, sizeof text, "%s[%d]", name, 2);
        res_r_macro("name", text);
    }
    return 0;
}

// The value is added, not overwritten: setting "a" and then "b" under a new name x leaves an array
// with x[1] and x[2]. The number and blob forms work the same way.
int cls_setmemberstr(cls_h inst, const char* member, const char* text)
{
    if (int rc = need_instance(&inst))
        return rc;
    cls_h v = 0;
    const int rc = cls_newstr(&v, nullptr, text);
    return add_value(inst, member, rc, v);
}

int cls_setmemberdbl(cls_h inst, const char* member, double value)
{
    if (int rc = need_instance(&inst))
        return rc;
    cls_h v = 0;
    const int rc = cls_newdbl(&v, nullptr, value);
    return add_value(inst, member, rc, v);
}

int cls_setmemberblob(cls_h inst, const char* member, const void* bytes, std::size_t length)
{
    if (int rc = need_instance(&inst))
        return rc;
    cls_h v = 0;
    const int rc = cls_newblob(&v, nullptr, bytes, length);
    return add_value(inst, member, rc, v);
}

// Adds an empty array. If the member is already an array, the new one becomes its next element.
int cls_setmemberarray(cls_h inst, const char* member)
{
    if (int rc = need_instance(&inst))
        return rc;
    cls_h v = 0;
    const int rc = cls_newarray(&v, nullptr, CLS_KEYS_PER_NODE);
    return add_value(inst, member, rc, v);
}

namespace {

// The key of a running "new" program or destructor: the class and the
// arguments it was given (none for a destructor).
std::string lifecycle_key(const char* cname, const char* args)
{
    // The separator keeps class and arguments apart, so "ab" with "c" and "a" with "bc" give
    // different keys.
    std::string key = cname;
    key += '\x1f';
    key += args;
    return key;
}

// Marks the class of an instance, with its arguments, as having its "new"
// program or destructor running, for as long as the mark lives.
struct lifecycle_mark {
    // The list works as a stack: each mark removes the last entry, which is its own as long as
    // marks end in reverse order. Copying is forbidden because a copy would remove an entry it
    // never added.
    std::vector<std::string>& list = cls_st.constructing;
    explicit lifecycle_mark(std::string key) { list.push_back(std::move(key)); }
    ~lifecycle_mark() { list.pop_back(); }
    lifecycle_mark(const lifecycle_mark&) = delete;
    lifecycle_mark& operator=(const lifecycle_mark&) = delete;
};

}  // namespace

int cls_runnew(cls_h obj, const char* args)
{
    // A "new" program or destructor that makes an instance of its own class
    // with the same arguments, directly or through other classes, starts the
    // same program again (the new instance's "new", or its destructor when
    // it is dropped), which does the same: the instances pile up (doubling
    // when it makes two) until the program levels run out.  Such an instance
    // is refused at once.  Other arguments (a chain built to a length) may
    // nest.
    char cname[CLS_NAMELEN + 1] = {};
    cls_classname(obj, cname);
    std::string key = lifecycle_key(cname, args != nullptr ? args : "");
    const std::vector<std::string>& busy = cls_st.constructing;
    // The comparison is on the exact text: while "new" runs with argument 3, another instance of
    // the class with 2 may start, but one with 3 is refused. A running destructor is marked with
    // empty arguments, so it blocks instances made without arguments.
    if (std::find(busy.begin(), busy.end(), key) != busy.end()) {
        // Its destructor would make the same instances again.
        cls_st.refused = obj;
        return err_msgctx(cname, 4000, true);
    }
    // The mark takes over the key only after the search above has used it, and lasts until the
    // program has returned.
    lifecycle_mark mark(std::move(key));
    return cls_runprog("new", obj, args);
}

void cls_rundestructor(cls_h obj)
{
    // Destructors of one class may nest (an instance holding another of its
    // class drops it); only new instances of the class are refused meanwhile.
    if (obj == cls_st.refused) {
        // The exemption serves one call only; clearing it lets a later object with the same handle
        // run its destructor.
        cls_st.refused = 0;
        return;
    }
    char cname[CLS_NAMELEN + 1] = {};
    cls_classname(obj, cname);
    lifecycle_mark mark(lifecycle_key(cname, ""));
    cls_runprog("destructor", obj, "");
}

namespace {

// A new instance of the class: a copy of its class type's prototype.
int instance_of(const char* classname, cls_h* out)
{
    *out = 0;
    cls_h ctype = 0;
    // The return value says nothing about success, so the handle is tested instead.
    cls_findclass(&ctype, classname);
    if (!ctype)
        return err_msg(4010);
    return cls_copy(out, ctype, false);
}

int new_member(cls_h inst, const char* member, const char* classname, cls_h* out, bool run_new)
{
    if (out)
        *out = 0;
    char name[CLS_NAMELEN + 1] = {};
    // A local copy keeps the member name independent of the caller's buffer while "new" runs; a
    // null name becomes empty.
    lex_copyn(name, member ? member : "", sizeof name);
    if (int rc = need_instance(&inst))
        return rc;
    cls_h obj = 0;
    int rc = instance_of(classname, &obj);
    if (rc == 0 && run_new) {
        // cls_callmethod gives -1 when no program is found, so a class without a "new" program
        // counts as success here; only a positive code is a failure.
        rc = cls_runnew(obj, "");
        if (rc < 0)
            rc = 0;
    }
    // Once cls_adddynamic is called, the object is its concern even on failure; only an object
    // that never got that far is unlinked here.
    if (rc == 0)
        rc = cls_adddynamic(inst, obj, name, false);
    else
        cls_unlink(obj);
    // What "new" left as its result is dropped only after the object has been added to its owner.
    if (run_new)
        cls_dropresult();
    if (rc == 0 && out)
        *out = obj;
    return rc;
}

}  // namespace

int cls_newmember(cls_h inst, const char* member, const char* classname, cls_h* out)
{
    return new_member(inst, member, classname, out, true);
}

int cls_newmemberraw(cls_h inst, const char* member, const char* classname, cls_h* out)
{
    return new_member(inst, member, classname, out, false);
}

// With allow_existing the check for a taken name is merely skipped: a new object is still made and
// the existing one is not returned. cls_getglobal is the call that reuses it.
int cls_newglobal(cls_h* out, const char* name, const char* classname, bool allow_existing)
{
    if (out)
        *out = 0;
    if (!allow_existing) {
        int type = 0;
        if (cls_find(name, &type, nullptr, nullptr))
            return err_msgctx(name, 4031, false);
    }
    cls_h obj = 0;
    int rc = instance_of(classname, &obj);
    if (rc)
        return rc;
    rc = cls_runnew(obj, "");
    if (rc > 0) {
        cls_dropresult();
        // A half-made instance is not left behind.
        cls_unlink(obj);
        return rc;
    }
    // The name is attached only after "new" has succeeded, so the program runs while its object is
    // not yet global.
    rc = cls_globalkey(name, obj);
    cls_dropresult();
    if (rc) {
        cls_unlink(obj);
        return err_msg(rc);
    }
    if (out)
        *out = obj;
    return 0;
}

// The instance comes back without a key or name, so the caller must attach or discard it. The
// result of "new" is not dropped here, unlike in cls_newglobal.
int cls_newinstance(const char* classname, cls_h* out)
{
    *out = 0;
    cls_h obj = 0;
    if (int rc = instance_of(classname, &obj))
        return rc;
    int rc = cls_runnew(obj, "");
    if (rc > 0) {
        cls_unlink(obj);
        return rc;
    }
    *out = obj;
    return 0;
}

// An object already reachable by that name is returned whatever its class; classname matters only
// when a new one is made.
int cls_getglobal(cls_h* out, const char* name, const char* classname, bool allow_existing)
{
    if (cls_h h = cls_objbyname(name)) {
        *out = h;
        return 0;
    }
    return cls_newglobal(out, name, classname, allow_existing);
}

// ---- Dropping and renaming ---------------------------------------------------------------------

int cls_dropbyname(const char* name, bool report)
{
    const char* p = name;
    cls_skipglobal(&p);
    int type = 0;
    cls_h h = 0;
    if (!cls_find(p, &type, nullptr, &h))
        return report ? err_msgctx(p, 4012, true) : 4012;
    int rc = 0;
    // A class type still in use stays where it is, and the call nevertheless returns 0.
    if (type == CLS_CLASSTYPE) {
        // Unlinked only when no instance holds it.
        if (cls_refcount(h) <= 0)
            rc = cls_unlink(h);
    } else {
        rc = cls_release(h);
    }
    if (rc && report)
        return err_msg(rc);
    return rc;
}

int cls_renameglobal(const char* newname, const char* oldname)
{
    int type = 0;
    cls_h old = 0;
    if (!cls_find(oldname, &type, nullptr, &old))
        return err_msgctx(oldname, 4012, true);
    cls_h obj = old;
    cls_derefkeys(&obj, &type, nullptr, nullptr);
    if (!obj)
        return err_msgctx(oldname, 4012, true);
    // The new key holds the object before the old one is released, so the object is never without
    // a holder. If the new key cannot be made, the old name remains.
    if (int rc = cls_globalkey(newname, obj))
        return err_msg(rc);
    return cls_release(old);
}

int cls_clearmember(cls_h inst, const char* ref)
{
    int type = 0;
    cls_derefkeys(&inst, &type, nullptr, nullptr);
    if (!inst)
        return err_msg(4010);
    if (type != CLS_INSTANCE)
        return err_msg(4005);
    const cls_h saved_obj = cls_st.cur_obj, saved_class = cls_st.cur_class;
    // The reference is resolved relative to this instance, so it becomes the current object for
    // that one call.
    cls_setcurrent(inst);
    cls_h owner = 0, h = 0, ctype = 0;
    int index = -1, ttype = 0;
    const void* d = cls_resolvetarget(ref, &owner, &index, &h, &ttype, &ctype, false);
    // Both handles are put back directly, because cls_setcurrent would derive one from the other
    // and might not give the same pair.
    cls_st.cur_obj = saved_obj;
    cls_st.cur_class = saved_class;
    if (!d && !owner)
        return err_msg(4012);
    // Storing 0 empties the place: a plain member through its key (no index), an array element
    // through its index. Any other pairing of owner and index is refused with 4028.
    const int otype = cls_typeof(owner);
    if (otype == CLS_KEY && index < 0)
        return cls_keyset(owner, 0);
    if (otype == CLS_ARRAY && index >= 0)
        return cls_arrstore(owner, index, 0);
    return err_msg(4028);
}

int cls_defclassprog(const char* classname)
{
    interp_state_t& st = interp_state;
    // The program gets the class's name and a one-line body; for a class box the body is
    // "_a_cls_msg box".
    const std::string body = std::string("_a_cls_msg ") + classname;
    const bool saved = st.classfile;
    // The class file flag is raised only while the program is defined, then returns to its
    // previous value even if the definition fails.
    st.classfile = true;
    const int rc = prog_define(classname, 0, 0, false, body.c_str());
    st.classfile = saved;
    return rc;
}
