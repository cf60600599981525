// The built-in member functions that every object understands (classname,
// isa, arrnels, Arrpush, ref, objkey, ref_n, ...), applied after the last
// object of a reference.  cls_builtin returns -1 when it handled the word, 0
// when the word is no built-in, and a code (after its message) on failure.
#include <cstdio>
#include <cstring>
#include <string>

#include "cls_private.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"

namespace {

constexpr int kHandled = -1;

// The next word of an argument text; a double-quoted text is one word
// without its quotes.
std::string next_word(const char* args)
{
    const char* p = cls_skipblanks(args);
    if (*p == '"') {
        const char* e = std::strchr(p + 1, '"');
        // Without a closing quote, the rest of the text is the word.
        return e ? std::string(p + 1, static_cast<std::size_t>(e - p - 1)) : std::string(p + 1);
    }
    const char* e = p;
    while (*e && *e != ' ' && *e != '\t')
        ++e;
    return std::string(p, static_cast<std::size_t>(e - p));
}

void set_text(cls_result& res, const std::string& text)
{
    // kind tells the reader which field holds the answer: 1 for num, 2 for text, 3 for obj.
    res.kind = 2;
    res.text = text;
}

void set_num(cls_result& res, double v)
{
    res.kind = 1;
    res.num = v;
}

// The references that exist to an object: the slots of the store that hold
// its handle (keys, array elements, member arrays and class types of
// instances, superclass and member arrays and prototypes of class types) and
// a pending class-exit result.
int count_holders(cls_h h)
{
    int n = cls_st.ret_state == 3 && cls_st.ret_obj == h ? 1 : 0;
    for (std::size_t s = 1; s < cls_st.slots.size(); ++s) {
        cls_hdr* r = cls_st.slots[s];
        if (!r)
            continue;
        const char* d = cls_recdata(r);
        // Counts references, not owners: an array holding the object in two slots adds 2.
        auto count = [&](cls_h v) {
            if (v == h)
                ++n;
        };
        switch (cls_rectype(r)) {
        case CLS_KEY: {
            cls_h t;
            std::memcpy(&t, d, sizeof t);
            count(t);
            break;
        }
        case CLS_ARRAYNODE:
            for (std::uint32_t k = 0; k + sizeof(cls_h) <= cls_recsize(r); k += sizeof(cls_h)) {
                cls_h t;
                std::memcpy(&t, d + k, sizeof t);
                count(t);
            }
            break;
        case CLS_INSTANCE: {
            cls_instance in;
            std::memcpy(&in, d, sizeof in);
            count(in.instancemv);
            count(in.dynamicmv);
            // A prototype names its class type without holding it.
            cls_classtype ct;
            const void* cd = cls_deref(in.classtype, nullptr, nullptr, nullptr);
            bool prototype = false;
            if (cd && cls_typeof(in.classtype) == CLS_CLASSTYPE) {
                std::memcpy(&ct, cd, sizeof ct);
                prototype = cls_rec(ct.prototype) == r;
            }
            // Counting this link would set the floor in builtin_refn too high, since the
            // prototype's reference is not part of the class type's count.
            if (!prototype)
                count(in.classtype);
            break;
        }
        case CLS_CLASSTYPE: {
            cls_classtype ct;
            std::memcpy(&ct, d, sizeof ct);
            count(ct.superclass);
            count(ct.classmv);
            count(ct.prototype);
            break;
        }
        default: break;
        }
    }
    return n;
}

// Reports the reference count, after changing it when the argument starts with a sign. With a
// count of 3 and two references found by count_holders, "-1" gives 2, while "-2" would give 1 and
// is refused with 4001.
int builtin_refn(const char* args, cls_h h, cls_result& res)
{
    const char* p = cls_skipblanks(args);
    if (h && (*p == '+' || *p == '-')) {
        const char sign = *p;
        std::string num = cls_skipblanks(p + 1);
        while (!num.empty() && (num.back() == ' ' || num.back() == '\t'))
            num.pop_back();
        int n = 0;
        if (lex_atoi(num.c_str(), &n) != 0)
            return err_msg(RC_SYNTAX);
        // The sum is taken in long long so that neither the negation nor the addition can overflow
        // before the range check.
        const long long want = static_cast<long long>(cls_refcount(h)) + (sign == '+' ? n : -static_cast<long long>(n));
        // A count below the references that exist would free the object
        // while they still reach it.
        if (want < count_holders(h) || want > 2147483647LL)
            return err_msg(4001);
        cls_setrefcount(h, static_cast<int>(want));
    }
    set_num(res, cls_refcount(h));
    return kHandled;
}

// Appends the argument as one string. A quoted argument loses its delimiters and must be followed
// by nothing but blanks; an unquoted one is taken whole, trailing blanks included.
int builtin_arrpush(const char* args, cls_h arr)
{
    const char* p = cls_skipblanks(args);
    std::string text;
    if (*p == '"' || (p[0] == '`' && p[1] == '"')) {
        const char* close = cls_matchclose(p);
        if (!close)
            return err_quotes();
        if (*cls_skipblanks(close + 1))
            return err_msg(RC_SYNTAX);
        if (*p == '"')
            text.assign(p + 1, static_cast<std::size_t>(close - p - 1));
        else
            text.assign(p + 2, static_cast<std::size_t>(close - 1 - (p + 2)));
    } else {
        text = p;
    }
    if (int rc = cls_arrpushstr(arr, text.c_str()))
        return err_msg(rc);
    return kHandled;
}

// Removes the latest entry from the object's __LOG array, or the whole group when that entry is an
// <EndCmd> line. An object without such an array is left alone and still counts as handled.
int builtin_undolog(cls_h h)
{
    if (cls_typeof(h) != CLS_INSTANCE)
        return kHandled;
    cls_h log = cls_member(h, "__LOG");
    int type = 0;
    cls_derefkeys(&log, &type, nullptr, nullptr);
    if (type != CLS_ARRAY)
        return kHandled;
    // This is the condition under which cls_log writes. While it holds, the newest entry is
    // dropped first and the undo applies to the one before it.
    const bool logging = cls_st.log_level == 2 || (cls_st.log_level == 1 && !interp_state.running_program);
    if (logging)
        cls_arrpop(log);
    int last = cls_arrmaxindex(log);
    if (last < 0)
        return kHandled;
    if (cls_firstword(cls_elemtext(log, last)) == "<EndCmd>") {
        while ((last = cls_arrmaxindex(log)) >= 0) {
            // The text is tested before the pop that removes it. The group ends with its
            // <BeginCmd> line, which goes too; if there is none, the log is emptied.
            const bool begin = cls_firstword(cls_elemtext(log, last)) == "<BeginCmd>";
            cls_arrpop(log);
            if (begin)
                break;
        }
    } else {
        cls_arrpop(log);
    }
    return kHandled;
}

bool is_class(int type) { return type == CLS_INSTANCE || type == CLS_CLASSTYPE; }

}  // namespace

int cls_builtin(const char* name, const char* args, cls_h h, int type, cls_result& res)
{
    // Most member words are programs: the initials of the built-ins decide fast.
    if (!name[0]) {
        // An empty word in an expression asks for the value of a plain object; anywhere else it is
        // no built-in.
        if (cls_st.expr_mode && (type == CLS_DOUBLE || type == CLS_STRING || type == CLS_CODE || type == CLS_BLOB)) {
            cls_valueof(h, res);
            return kHandled;
        }
        return 0;
    }
    // A built-in whose initial is missing from this list would never reach its test below, so
    // extend the list along with the words. The empty word must be dealt with earlier, because
    // strchr also matches the terminating zero.
    if (!std::strchr("cDaiu_Aro", name[0]))
        return 0;
    char buf[64];
    const std::string w = name;
    if (w == "classname") {
        if (!is_class(type))
            return err_msg(4014);
        char nm[CLS_NAMELEN + 1];
        set_text(res, cls_classname(h, nm));
        return kHandled;
    }
    if (w == "Declare") {
        if (type != CLS_INSTANCE)
            return err_msg(4014);
        res_r_clear();
        std::string key;
        tok_stateguard tokens;
        tok_begin(args);
        if (int rc = cls_declare_dynamic(h, &key))
            return rc;
        res_r_macro("key", key.c_str());
        set_text(res, key);
        return kHandled;
    }
    if (w == "arrindexof") {
        if (type != CLS_ARRAY)
            return err_msg(4020);
        // cls_arrfind is 0-based and gives -1 for no match; adding 1 makes positions start at 1
        // and leaves 0 for not found.
        set_num(res, cls_arrfind(h, next_word(args).c_str()) + 1);
        return kHandled;
    }
    if (w == "isofclass") {
        // Objects without a class answer 0 here, where classname fails with 4014.
        int found = 0;
        if (is_class(type))
            found = cls_isa(h, next_word(args).c_str());
        set_num(res, found);
        return kHandled;
    }
    if (w == "uname") {
        cls_uname(buf, sizeof buf, h);
        set_text(res, buf);
        return kHandled;
    }
    if (w == "_loglevel") {
        static const char* const levels[] = {"off", "on", "allon"};
        set_text(res, levels[cls_st.log_level >= 0 && cls_st.log_level <= 2 ? cls_st.log_level : 0]);
        return kHandled;
    }
    if (w == "_lref") {
        // Names the place through which the object was last reached, not the object: the owner's
        // key text, with the element index when the owner is an array. If the owner is gone, the
        // word is handled without a result.
        const cls_h owner = cls_st.last_owner;
        const int index = cls_st.last_index;
        if (!cls_rec(owner))
            return kHandled;
        if (int rc = cls_register(owner))
            return err_msg(rc);
        const bool array_owner = cls_typeof(owner) == CLS_ARRAY;
        cls_keytext(buf, sizeof buf, owner, array_owner ? index : -1);
        set_text(res, buf);
        if (!array_owner && cls_typeof(owner) == CLS_KEY && !cls_st.expr_mode) {
            // The key is also the object result, after the text.
            res.obj = owner;
        }
        cls_st.value_is_copy = false;
        return kHandled;
    }
    if (w == "arrnels") {
        if (type != CLS_ARRAY)
            return err_msg(4020);
        // This is the highest index plus one, so holes are counted as well.
        set_num(res, cls_arrmaxindex(h) + 1);
        return kHandled;
    }
    if (w == "Arrpop" || w == "Arrdropall" || w == "Arrpush") {
        if (type != CLS_ARRAY)
            return err_msg(4020);
        if (w == "Arrpush")
            return builtin_arrpush(args, h);
        if (w == "Arrpop") {
            if (int rc = cls_arrpop(h))
                return err_msg(rc);
            return kHandled;
        }
        // The highest index is read afresh on each pass, since a destructor may change the array.
        // A failing pop stops the loop and leaves the remaining elements in place.
        while (cls_arrmaxindex(h) >= 0) {
            if (int rc = cls_arrpop(h))
                return err_msg(rc);
        }
        return kHandled;
    }
    if (w == "ref_n")
        return builtin_refn(args, h, res);
    if (w == "ref") {
        res.kind = 3;
        res.obj = h;
        cls_st.value_is_copy = false;
        return kHandled;
    }
    if (w == "objkey") {
        if (h) {
            if (int rc = cls_register(h))
                return err_msg(rc);
            cls_keytext(buf, sizeof buf, h);
            set_text(res, buf);
        }
        cls_st.value_is_copy = false;
        return kHandled;
    }
    if (w == "objtype") {
        char nm[CLS_NAMELEN + 1];
        // For instances and class types this is the class name, where isa gives the name of the
        // record type.
        set_text(res, is_class(type) ? cls_classname(h, nm) : cls_typename(type));
        return kHandled;
    }
    if (w == "isa") {
        set_text(res, cls_typename(type));
        return kHandled;
    }
    if (w == "_typecode") {
        set_num(res, type);
        return kHandled;
    }
    if (w == "Arrdropel") {
        // Works on the array and index last passed through, not on h. If the object was not
        // reached through an array element, nothing is dropped and the word still counts as
        // handled.
        if (cls_typeof(cls_st.last_owner) == CLS_ARRAY && cls_st.last_index >= 0) {
            if (int rc = cls_arrdropel(cls_st.last_owner, cls_st.last_index))
                return err_msg(rc);
        }
        return kHandled;
    }
    if (w == "_set_to_active_context") {
        if (!is_class(type))
            return err_msg(4014);
        if (int rc = cls_setcurrent(h))
            return err_msg(rc);
        return kHandled;
    }
    if (w == "_clear_active_context") {
        cls_clearcurrent();
        return kHandled;
    }
    if (w == "_undoLOG")
        return builtin_undolog(h);
    // Words that share an initial with a built-in but match none end here, and the caller goes on
    // looking.
    return 0;
}
