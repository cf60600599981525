// Class types and their prototypes, declaring members into them, the three
// depths of copying (deep copy, clone, shallow clone) and the merge of
// superclasses into a class when it is defined.
#include <cstring>
#include <string>

#include "cls_private.h"
#include "zanto/core/lex.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"

namespace {

cls_instance* inst_data(cls_h h) { return static_cast<cls_instance*>(cls_typed(h, CLS_INSTANCE)); }

cls_classtype* type_data(cls_h h) { return static_cast<cls_classtype*>(cls_typed(h, CLS_CLASSTYPE)); }

// Raises the member depth for the life of the guard.
struct member_depth_guard {
    member_depth_guard() { ++cls_st.member_depth; }
    ~member_depth_guard() { --cls_st.member_depth; }
};

// The member arrays of instances and class types, made (and held by their
// owner) when first needed.
enum class member_array { instancemv, classmv, superclass };

int ensure_array(cls_h owner, member_array which, cls_h* arr)
{
    if (*arr)
        return 0;
    if (int rc = cls_newarray(arr, nullptr, CLS_KEYS_PER_NODE))
        return rc;
    cls_hold(*arr);
    switch (which) {
    case member_array::instancemv: inst_data(owner)->instancemv = *arr; break;
    case member_array::classmv: type_data(owner)->classmv = *arr; break;
    case member_array::superclass: type_data(owner)->superclass = *arr; break;
    }
    return 0;
}

// Copies nest this deep at most: an object that contains itself (through
// reference assignments) is refused instead of being copied forever.
constexpr int kMaxCopyDepth = 500;
int copy_depth = 0;

int copy_or_clone(cls_h* out, cls_h src, bool keepnames, bool clone)
{
    *out = 0;
    if (!src)
        return err_msg(4010);
    if (copy_depth >= kMaxCopyDepth)
        return err_msg(4000);
    struct depth_guard {
        depth_guard() { ++copy_depth; }
        ~depth_guard() { --copy_depth; }
    } depth;
    int type = 0;
    std::uint32_t size = 0;
    char name[CLS_NAMELEN + 1];
    const void* d = cls_deref(src, &type, &size, name);
    if (!d)
        return err_msg(4010);
    switch (type) {
    case CLS_DOUBLE:
    case CLS_STRING:
    case CLS_BLOB: {
        if (clone) {
            *out = src;
            return 0;
        }
        // The source's record stays where it is while the copy is made.
        return cls_newrec(type, keepnames && name[0] ? name : nullptr, size, d, out);
    }
    case CLS_INSTANCE: return cls_copyinst(out, src, clone);
    case CLS_CLASSTYPE: {
        cls_classtype ct;
        std::memcpy(&ct, d, sizeof ct);
        return cls_copyinst(out, ct.prototype, clone);
    }
    case CLS_KEY: {
        cls_h target;
        std::memcpy(&target, d, sizeof target);
        const std::string keyname = keepnames ? name : "";
        cls_h copy = 0;
        if (cls_rec(target)) {
            const int rc = copy_or_clone(&copy, target, keepnames, clone);
            if (rc)
                return rc;
        }
        if (keyname.empty()) {
            *out = copy;
            return 0;
        }
        // A named key is made again with its name (a key may name nothing).
        member_depth_guard depth;
        const int rc = cls_newrec(CLS_KEY, keyname.c_str(), sizeof copy, &copy, out);
        if (rc) {
            cls_unlink(copy);
            return rc;
        }
        cls_hold(copy);
        return 0;
    }
    case CLS_ARRAY: return cls_copyarray(out, src, clone, keepnames);
    case CLS_CODE: return -1;
    default: return clone ? err_msg(4305) : 4305;
    }
}

// The instance record of a copy with its (held) member arrays, holding the
// class type; a failure so far, or of the record, gives the arrays back.
int finish_instance(cls_h* out, const cls_instance& src, cls_h imv, cls_h dmv, int rc)
{
    cls_h h = 0;
    if (rc == 0) {
        const cls_instance copy{src.num_attribs, src.num_dynamics, imv, dmv, src.classtype};
        rc = cls_newrec(CLS_INSTANCE, nullptr, sizeof copy, &copy, &h);
    }
    if (rc) {
        cls_release(imv);
        cls_release(dmv);
        return err_msg(rc);
    }
    cls_hold(src.classtype);
    *out = h;
    return 0;
}

// Stores a key at the end of a member array counted by *count (a field of a
// record that stays put while the key is stored).
int append_key(cls_h arr, std::int32_t* count, cls_h key)
{
    if (int rc = cls_arrstore(arr, *count, key))
        return err_msg(rc);
    ++*count;
    return 0;
}

// Appends to dst, from *count on, the keys among the first n of src whose
// names the class c does not have yet (the keys are shared, held once more).
// The count lives in a record that stays put while keys are stored.
int merge_keys(cls_h c, cls_h src, int n, cls_h dst, std::int32_t* count)
{
    for (int i = 0; i < n; ++i) {
        const cls_h key = *cls_arrslotof(src, i);
        char name[CLS_NAMELEN + 1];
        if (!cls_deref(key, nullptr, nullptr, name) || *cls_typemember(c, name))
            continue;
        if (int rc = append_key(dst, count, key))
            return rc;
    }
    return 0;
}

}  // namespace

int cls_newclasstype(cls_h* out, const char* name)
{
    *out = 0;
    if (int rc = lex_chkclsname(false, name, true))
        return rc;
    if (int rc = lex_chkreserved(name))
        return rc;
    const cls_classtype ct{0, 0, 0, 0, 0};
    cls_h ctype = 0;
    if (int rc = cls_newrec(CLS_CLASSTYPE, name, sizeof ct, &ct, &ctype))
        return err_msg(rc);
    const cls_instance proto{0, 0, 0, 0, ctype};
    cls_h ph = 0;
    if (int rc = cls_newrec(CLS_INSTANCE, nullptr, sizeof proto, &proto, &ph)) {
        cls_free(ctype);
        return err_msg(rc);
    }
    cls_hold(ph);
    type_data(ctype)->prototype = ph;
    *out = ctype;
    return 0;
}

int cls_addtoclass(const char* name, cls_h ctype, cls_h key, bool classwide)
{
    int type = 0;
    cls_derefkeys(&ctype, &type, nullptr, nullptr);
    if (!ctype) {
        cls_unlink(key);
        return err_msg(4010);
    }
    if (type != CLS_CLASSTYPE) {
        cls_unlink(key);
        return err_msg(4013);
    }
    if (*cls_typemember(ctype, name)) {
        cls_unlink(key);
        return err_msgctx(name, 4017, true);
    }
    if (classwide) {
        cls_h arr = type_data(ctype)->classmv;
        if (int rc = ensure_array(ctype, member_array::classmv, &arr)) {
            cls_unlink(key);
            return err_msg(rc);
        }
        return append_key(arr, &type_data(ctype)->num_class_attribs, key);
    }
    const cls_h proto = type_data(ctype)->prototype;
    if (!proto) {
        cls_unlink(key);
        return err_msg(4010);
    }
    if (!inst_data(proto)) {
        cls_unlink(key);
        return err_msg(4014);
    }
    cls_h arr = inst_data(proto)->instancemv;
    if (int rc = ensure_array(proto, member_array::instancemv, &arr)) {
        cls_unlink(key);
        return err_msg(rc);
    }
    return append_key(arr, &inst_data(proto)->num_attribs, key);
}

int cls_declmember(cls_h* key, cls_h ctype, cls_h value, const char* name, bool classwide)
{
    *key = 0;
    if (int rc = cls_newkey(name, value, key))
        return rc;
    return cls_addtoclass(name, ctype, *key, classwide);
}

int cls_copy(cls_h* out, cls_h src, bool keepnames) { return copy_or_clone(out, src, keepnames, false); }

int cls_clone(cls_h* out, cls_h src, bool keepnames) { return copy_or_clone(out, src, keepnames, true); }

int cls_copyinst(cls_h* out, cls_h inst, bool clone)
{
    *out = 0;
    cls_instance* in = inst_data(inst);
    if (!in)
        return err_msg(4010);
    const cls_instance src = *in;
    cls_h imv = 0, dmv = 0;
    int rc = 0;
    if (src.num_attribs > 0) {
        if (cls_typeof(src.instancemv) != CLS_ARRAY)
            return err_msg(4306);
        rc = cls_copyarray(&imv, src.instancemv, clone, false);
        cls_hold(imv);
    }
    if (rc == 0 && src.num_dynamics > 0) {
        if (cls_typeof(src.dynamicmv) != CLS_ARRAY) {
            rc = 4306;
        } else {
            rc = cls_copyarray(&dmv, src.dynamicmv, clone, true);
            cls_hold(dmv);
        }
    }
    return finish_instance(out, src, imv, dmv, rc);
}

int cls_clone1inst(cls_h* out, cls_h inst)
{
    *out = 0;
    cls_instance* in = inst_data(inst);
    if (!in)
        return err_msg(4010);
    const cls_instance src = *in;
    cls_h imv = 0, dmv = 0;
    int rc = 0;
    {
        member_depth_guard depth;
        rc = cls_arrcopyof(&imv, src.instancemv, true);
        cls_hold(imv);
        if (rc == 0) {
            rc = cls_arrcopyof(&dmv, src.dynamicmv, true);
            cls_hold(dmv);
        }
    }
    return finish_instance(out, src, imv, dmv, rc);
}

int cls_copyarray(cls_h* out, cls_h arr, bool clone, bool keepnames)
{
    *out = 0;
    cls_h copy = 0;
    if (int rc = cls_newarray(&copy, nullptr, CLS_KEYS_PER_NODE))
        return err_msg(rc);
    *out = copy;
    member_depth_guard depth;
    const int n = cls_arrmaxindex(arr);
    for (int i = 0; i <= n; ++i) {
        const cls_h e = *cls_arrslotof(arr, i);
        if (!e)
            continue;
        cls_h c = 0;
        int rc = copy_or_clone(&c, e, keepnames, clone);
        if (rc < 0)
            continue;
        if (rc == 0)
            rc = cls_arrstore(copy, i, c);
        if (rc) {
            // What was copied so far goes with the failure.
            cls_unlink(copy);
            *out = 0;
            return rc;
        }
    }
    return 0;
}

int cls_inherit(cls_h c, cls_h s)
{
    cls_classtype* ct = type_data(c);
    cls_classtype* st = type_data(s);
    // A class cannot derive from itself.
    if (!ct || !st || c == s || cls_isofclass(s, c))
        return 4313;
    // Class-wide members of the superclass that the class does not declare.
    if (st->num_class_attribs > 0) {
        if (cls_typeof(st->classmv) != CLS_ARRAY)
            return 4313;
        cls_h arr = ct->classmv;
        if (int rc = ensure_array(c, member_array::classmv, &arr))
            return err_msg(rc);
        if (int rc = merge_keys(c, type_data(s)->classmv, type_data(s)->num_class_attribs, arr,
                                &type_data(c)->num_class_attribs))
            return rc;
    }
    // Declared members of the superclass's prototype, likewise.
    cls_instance* sp = inst_data(type_data(s)->prototype);
    if (sp && sp->num_attribs > 0) {
        const cls_h cproto = type_data(c)->prototype;
        if (!inst_data(cproto) || cls_typeof(sp->instancemv) != CLS_ARRAY)
            return 4313;
        cls_h arr = inst_data(cproto)->instancemv;
        if (int rc = ensure_array(cproto, member_array::instancemv, &arr))
            return err_msg(rc);
        sp = inst_data(type_data(s)->prototype);
        if (int rc = merge_keys(c, sp->instancemv, sp->num_attribs, arr, &inst_data(cproto)->num_attribs))
            return rc;
    }
    cls_h arr = type_data(c)->superclass;
    if (int rc = ensure_array(c, member_array::superclass, &arr))
        return err_msg(rc);
    return append_key(arr, &type_data(c)->num_inherits, s);
}

int cls_inheritlist(const char* names, cls_h ctype, bool validate_only)
{
    std::string list = names ? names : "";
    std::size_t pos = 0;
    while (pos < list.size()) {
        std::size_t end = list.find(' ', pos);
        if (end == std::string::npos)
            end = list.size();
        const std::string name = list.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty())
            continue;
        if (int rc = lex_chkclsname(false, name.c_str(), true))
            return rc;
        cls_h super = 0;
        cls_findclass(&super, name.c_str());
        if (!super)
            return err_msgctx(name.c_str(), 4018, true);
        if (!validate_only) {
            if (int rc = cls_inherit(ctype, super))
                return rc;
        }
    }
    return 0;
}
