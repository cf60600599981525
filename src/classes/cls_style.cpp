// The built-in class `style`: objects of classes derived from it take their
// attributes from the current scheme (the object named by `set curscm`) or
// from a named style.  The native members here decide when the programs of
// the graph class files (_populate_stylenames, _read_style, Restyle,
// _Set_Attrib and the scheme's `style`) run and with which arguments; what
// those programs do is theirs.
#include <cstdio>
#include <cstring>
#include <string>

#include "cls_private.h"
#include "zanto/core/lex.h"
#include "zanto/expr/mathfn.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"

namespace {

// Negative, so it stays apart from the positive return codes, and different from the -1 that run()
// gives for a member that is not there. named and style_set pass it up to style_setspec, which
// answers it with a second try using the word scheme.
constexpr int kNotFound = -2;  // cls_style_set: the style does not exist

// A note of qtx lines, each ended by a newline, in the command class.
void qtx_note(std::initializer_list<std::string> lines)
{
    out_classguard g(OUT_COMMAND);
    for (const std::string& l : lines)
        out_qtx(l + "\n");
}

void plain_note(const char* text)
{
    out_classguard g;
    out_textin(OUT_COMMAND, std::string("(note:  in style._restyle ") + text + ")\n");
}

std::string class_of(cls_h obj)
{
    // The name is copied into the returned string before this buffer goes out of scope. Callers
    // take an empty string to mean that the object has no class name to look up.
    char nm[CLS_NAMELEN + 1];
    return cls_classname(obj, nm);
}

// The current scheme object, from the key text of `set curscm`.
cls_h current_scheme()
{
    cls_h h = 0;
    // An empty setting and a key text that does not parse both give 0, as does a key that leads to
    // something other than a class instance. Callers have to test for 0 before they use the
    // scheme.
    if (settings.curscm.empty() || cls_parsekey(&h, settings.curscm.c_str()) != 0)
        return 0;
    int type = 0;
    cls_derefkeys(&h, &type, nullptr, nullptr);
    return type == CLS_INSTANCE ? h : 0;
}

// The object's member, following keys.
cls_h member_obj(cls_h obj, const char* name)
{
    // A missing member shows up as 0 in the result, which scheme_entry relies on to decide whether
    // to create one.
    cls_h m = cls_member(obj, name);
    int type = 0;
    cls_derefkeys(&m, &type, nullptr, nullptr);
    return m;
}

// Runs a member of obj with an argument text; -1 when it has none.
int run(cls_h obj, const char* member, const std::string& args) { return cls_callmethod(member, obj, args.c_str()); }

// The scheme's entry for a class, with its _styles and _refs arrays (made
// when missing); false when any of them cannot be had.
bool scheme_entry(cls_h scheme, const std::string& cname, cls_h* entry, cls_h* styles, cls_h* refs, bool make)
{
    *entry = member_obj(scheme, cname.c_str());
    // A new entry is stored in the scheme under the class name itself, starting from the text
    // "null". It still has to pass the instance test below, so creating the member is not enough
    // for success.
    if (!*entry) {
        if (!make || cls_newmember(scheme, cname.c_str(), "null", entry) != 0)
            return false;
    }
    if (cls_typeof(*entry) != CLS_INSTANCE)
        return false;
    // Each pair joins an array's name to the caller's handle for it, so both arrays go through the
    // same steps. The handles are good only when the function returns true, since a failure on
    // _refs leaves styles already filled.
    for (auto [name, out] : {std::pair<const char*, cls_h*>{"_styles", styles}, {"_refs", refs}}) {
        *out = member_obj(*entry, name);
        // cls_setmemberarray reports only a status here, so the member is looked up again to get
        // its handle. A member that exists but is not an array is not replaced; it fails the type
        // test.
        if (!*out && make) {
            if (cls_setmemberarray(*entry, name) != 0)
                return false;
            *out = member_obj(*entry, name);
        }
        if (cls_typeof(*out) != CLS_ARRAY)
            return false;
    }
    return true;
}

// Makes attribute attr of obj refer to the attribute object of src. Depending on how obj holds the
// name now, it redirects a key, fills an array slot or adds a dynamic member, and then runs
// _Set_Attrib if obj asks for it. A missing source or an empty name only writes a note and gives
// 0; an attribute that src lacks is an error.
int resetattrib(cls_h obj, cls_h src, const std::string& attr)
{
    if (!src) {
        plain_note("source class not specified or found.");
        return 0;
    }
    if (attr.empty()) {
        plain_note("attribute not specified.");
        return 0;
    }
    // These two are left as obj has them. restyle stores the new styledex before it copies
    // attributes, and taking the source's value here would overwrite it.
    if (attr == "styledex" || attr == "from_scheme")
        return 0;
    const cls_h value = member_obj(src, attr.c_str());
    if (!value)
        return err_msgctx(attr.c_str(), 4012, true);
    // The member refers to the source's attribute object: shared, not copied.
    const cls_h saved_obj = cls_st.cur_obj, saved_class = cls_st.cur_class;
    // cls_resolvetarget is not told which object to search, so obj is made the current one for the
    // call. No return stands between here and the restoring lines below, and none may be added
    // without restoring first.
    cls_setcurrent(obj);
    cls_h owner = 0, target = 0, ctype = 0;
    int index = -1, type = 0;
    // Cleared first, so that a nonzero value after the call is known to come from this lookup and
    // not from an earlier one.
    cls_st.pending_key = 0;
    const void* d = cls_resolvetarget(attr.c_str(), &owner, &index, &target, &type, &ctype, false);
    // The lookup can find no target and still leave a pending key. That key then becomes the owner
    // with index -1, which is what the key branch below tests for.
    if (!d && cls_st.pending_key) {
        owner = cls_st.pending_key;
        index = -1;
        d = cls_deref(owner, nullptr, nullptr, nullptr);
    }
    cls_st.cur_obj = saved_obj;
    cls_st.cur_class = saved_class;
    int rc = 0;
    // The key case needs the member to exist in obj itself and no array index. Only the key's
    // target changes then, so the member stays in its place.
    if (d && cls_member(obj, attr.c_str()) && cls_typeof(owner) == CLS_KEY && index < 0) {
        rc = cls_keyset(owner, value);
    } else if (d && cls_typeof(owner) == CLS_ARRAY && index >= 0) {
        rc = cls_arrstore(owner, index, value);
    } else {
        // The hold and its release enclose the add whatever its outcome, which is why rc is tested
        // only after all three branches.
        cls_hold(value);
        rc = cls_adddynamic(obj, value, attr.c_str(), false);
        cls_unhold(value);
    }
    if (rc)
        return rc;
    if (attr.size() <= CLS_NAMELEN) {
        // For attr "color" the flag is the member color_hasset. When it exists and is neither
        // missing nor zero, _Set_Attrib runs with " color". Missing is tested by itself so that it
        // does not count as a set flag.
        const double hasset = cls_getdbl(cls_member(obj, (attr + "_hasset").c_str()));
        if (cls_member(obj, (attr + "_hasset").c_str()) && !math_ismissing(hasset) && hasset != 0) {
            const int r = run(obj, "_Set_Attrib", " " + attr);
            // A negative result means obj has no _Set_Attrib member, which is not an error.
            return r < 0 ? 0 : r;
        }
    }
    return 0;
}

// Applies the style with the 1-based number n from the current scheme to obj, by passing each
// dynamic member of the style object to resetattrib. Nothing is created in the scheme here, and a
// style that cannot be found gives a note and 0.
int restyle(cls_h obj, int n)
{
    const std::string cname = class_of(obj);
    const cls_h scheme = current_scheme();
    cls_h entry = 0, styles = 0, refs = 0;
    // The && chain tests n before the array is touched, so 0 and negative numbers never reach
    // cls_arrelem. Style 3 is element 2 of _refs.
    const cls_h style =
        scheme && scheme_entry(scheme, cname, &entry, &styles, &refs, false) && n >= 1 ? cls_arrelem(refs, n - 1) : 0;
    if (!style) {
        qtx_note({"{p 0 4}", "{txt}(note:  _restyle could not find style indexed ", std::to_string(n),
                  " in the current scheme for class", cname, ")", "{p_end}"});
        return 0;
    }
    // The index is stored before any attribute is copied, so a _Set_Attrib program run from the
    // loop already sees the new number. An existing member is changed in place.
    if (const cls_h dex = cls_member(obj, "styledex"))
        cls_setdbl(dex, n);
    else
        cls_setmemberdbl(obj, "styledex", n);
    cls_h src = style;
    int type = 0;
    cls_derefkeys(&src, &type, nullptr, nullptr);
    const cls_h dyn = cls_dynmembers(src);
    // The last index is taken once and the loop includes it; a negative one, meaning an empty
    // array, gives no turns.
    const int last = cls_arrmaxindex(dyn);
    for (int i = 0; i <= last; ++i) {
        char nm[CLS_NAMELEN + 1] = {};
        cls_deref(*cls_arrslotof(cls_dynmembers(src), i), nullptr, nullptr, nm);
        // The first error ends the loop, and the attributes handled before it keep their new
        // values.
        if (int rc = resetattrib(obj, src, nm))
            return rc;
    }
    return 0;
}

// Turns a style name into an index and applies it. The class's list in __STYLES is searched first,
// then the scheme's own styles, and last an object of that name derived from style. The index
// found in either list is used for refs, so the lists have to number the styles alike.
int named(cls_h obj, cls_h styles, const std::string& name, cls_h refs)
{
    const std::string cname = class_of(obj);
    int index = -1;
    const cls_h all = cls_objbyname("__STYLES");
    if (cls_typeof(all) == CLS_INSTANCE && !cname.empty())
        index = cls_arrfindstr(member_obj(all, cname.c_str()), name.c_str());
    if (index < 0)
        index = cls_arrfindstr(styles, name.c_str());
    if (index < 0) {
        const cls_h other = cls_curmember(name.c_str());
        if (other && cls_isa(other, "style")) {
            const int rc = run(obj, "Restyle", " " + name);
            // A negative rc says that obj has no Restyle member and counts as done.
            return rc < 0 ? 0 : rc;
        }
        qtx_note({"{p 0 4}", "{txt}(note:  named style", name, " not found in class", cname,
                  ",  default attributes used", "{p_end}"});
        return kNotFound;
    }
    // A style is read only when first asked for. With the name small at index 4, _read_style gets
    // " small 5", because the class programs count from 1. If obj lacks that member, rc is -1 and
    // restyle writes the note about the empty reference.
    if (!cls_arrelem(refs, index)) {
        const int rc = run(obj, "_read_style", " " + name + " " + std::to_string(index + 1));
        if (rc > 0)
            return rc;
    }
    return restyle(obj, index + 1);
}

int style_set(cls_h obj, const std::string& spec)
{
    const std::string cname = class_of(obj);
    if (cname.empty())
        return 0;
    // A proxy member changes only the class name handed to the scheme's program. The scheme entry
    // is still chosen by the real class name.
    std::string passed = cname;
    if (const char* proxy = cls_getmemberstr(obj, "proxy"); proxy && *proxy)
        passed = proxy;
    const cls_h scheme = current_scheme();
    cls_h entry = 0, styles = 0, refs = 0;
    if (!scheme || !scheme_entry(scheme, cname, &entry, &styles, &refs, true)) {
        qtx_note(
            {"{p 0 4}", "{txt}(note:  could not create style for class ", cname, " in the current scheme)", "{p_end}"});
        return 0;
    }
    // An empty _styles array means the names for this class have not been filled in yet. Both
    // arrays are looked up again after the program, which may have put other array objects in
    // their place.
    if (cls_arrmaxindex(styles) < 0) {
        const int rc = run(obj, "_populate_stylenames", "");
        if (rc > 0)
            return rc;
        styles = member_obj(entry, "_styles");
        refs = member_obj(entry, "_refs");
    }
    // Unless the first word is scheme, the whole text is taken as one style name.
    if (cls_firstword(spec) != "scheme")
        return named(obj, styles, spec, refs);
    res_r_clear();
    // For class axis and the text "scheme x", the scheme's program gets " axis scheme x"; the word
    // scheme stays in the arguments.
    const int rc = run(scheme, "style", " " + passed + " " + spec);
    if (rc == 0 && cls_st.ret_state == 2 && !cls_st.ret_text.empty()) {
        // The name is copied before the result holding it is dropped. The arrays are fetched
        // afresh below because a program has run in between.
        const std::string name = cls_st.ret_text;
        cls_dropresult();
        return named(obj, member_obj(entry, "_styles"), name, member_obj(entry, "_refs"));
    }
    // An error from the scheme's program ends here too, as does a result in another state or an
    // empty one.
    return kNotFound;
}

// Makes at most two tries: the text as given, and then the plain word scheme if that style was not
// found. It gives 0 on every path, so a style that cannot be applied does not stop the calling
// program.
int style_setspec(cls_h obj, const std::string& spec)
{
    for (std::string s = spec;;) {
        const std::string ref = "_unabbrev " + s;
        const cls_h saved_obj = cls_st.cur_obj, saved_class = cls_st.cur_class;
        // The _unabbrev reference is expanded as a member of the current object, so obj has to be
        // current while cls_macroexpand runs.
        cls_setcurrent(obj);
        const std::string unabbrev = cls_trim(cls_macroexpand(ref.c_str()));
        cls_st.cur_obj = saved_obj;
        cls_st.cur_class = saved_class;
        if (unabbrev.empty())
            return 0;
        const int rc = style_set(obj, unabbrev);
        cls_dropresult();
        // This test ends the loop: once s is scheme, a second kNotFound is final.
        if (rc != kNotFound || cls_trim(s) == "scheme")
            return 0;
        s = "scheme";
    }
}

// ---- The native members ----------------------------------------------------------------------

int style_setstyle_cmd()
{
    // Taken before parsing, so the style goes to the object the member was called on.
    const cls_h obj = cls_st.cur_obj;
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    char spec[600] = {};
    // Zeroed first, so that a nonzero value shows style() was given. An empty spec alone could not
    // tell an absent option from an empty one.
    prs_cmd.opts.last_found = 0;
    prs_opt_words("style", 1, spec, 504, 503);
    const bool given = prs_cmd.opts.last_found != 0;
    if (int rc = prs_opt_check())
        return rc;
    if (!given)
        return 0;
    return style_setspec(obj, spec);
}

// Hands its own arguments on to setstyle, called by name as a member of the new object. A negative
// rc, meaning no such member, counts as success, and any result setstyle leaves is dropped.
int style_new()
{
    const int rc = run(cls_st.cur_obj, "setstyle", cls_nativeargs());
    cls_dropresult();
    return rc < 0 ? 0 : rc;
}

// Returns the name of the style in use, worked out from styledex. When the number or the lists
// cannot give one, it returns 0 and sets no result.
int style_name()
{
    const cls_h obj = cls_st.cur_obj;
    const cls_h dex = member_obj(obj, "styledex");
    if (cls_typeof(dex) != CLS_DOUBLE)
        return 0;
    const double n = cls_getdbl(dex);
    const cls_h all = cls_objbyname("__STYLES");
    const std::string cname = class_of(obj);
    if (cls_typeof(all) != CLS_INSTANCE || cname.empty())
        return 0;
    cls_h list = member_obj(all, cname.c_str());
    if (cls_typeof(list) != CLS_ARRAY)
        return 0;
    // Missing and small values are turned away before the cast to int and the subtraction below.
    if (math_ismissing(n) || n < 1)
        return 0;
    const int i = static_cast<int>(n);
    // With 10 names in __STYLES the largest index is 9: styledex 10 reads element 9 there, while
    // 11 is past the end and reads element 10 of the scheme's own list.
    if (i > cls_arrmaxindex(list) + 1) {
        const cls_h scheme = current_scheme();
        cls_h entry = 0, styles = 0, refs = 0;
        if (!scheme || !scheme_entry(scheme, cname, &entry, &styles, &refs, false))
            return 0;
        list = styles;
    }
    const char* text = cls_getstr(cls_arrelem(list, i - 1));
    if (text && cls_setresultstr(text))
        return err_msg(4050);
    return 0;
}

int style_restyle_cmd()
{
    const std::string w = tok_next(tok_delims_blank);
    int n = 0;
    if (lex_atoi(w.c_str(), &n) != 0)
        return err_msg(RC_SYNTAX);
    return restyle(cls_st.cur_obj, n);
}

int style_resetattrib_cmd()
{
    const cls_h obj = cls_st.cur_obj;
    const std::string ref = tok_next(tok_delims_blank);
    const std::string attr = tok_next(tok_delims_blank);
    // With no first word the source is 0, and resetattrib answers that with a note instead of an
    // error.
    const cls_h src = ref.empty() ? 0 : cls_curmember(ref.c_str());
    return resetattrib(obj, src, attr);
}

int style_unabbrev()
{
    // Drops leading blanks only; style_setspec trims the expanded text itself.
    const char* p = cls_nativeargs();
    while (*p == ' ')
        ++p;
    return cls_setresultstr(p) ? RC_NOMEM : 0;
}

}  // namespace

cls_native cls_style_method(const char* name)
{
    struct entry {
        const char* name;
        cls_native fn;
    };
    // Names are compared whole and with case. Three of them share style_name, and a name not
    // listed gives a null pointer.
    static const entry table[] = {
        {"new", style_new},
        {"setstyle", style_setstyle_cmd},
        {"setting", style_name},
        {"snm", style_name},
        {"stylename", style_name},
        {"_reset_attrib", style_resetattrib_cmd},
        {"_restyle", style_restyle_cmd},
        {"_unabbrev", style_unabbrev},
    };
    for (const entry& e : table)
        if (std::strcmp(name, e.name) == 0)
            return e.fn;
    return nullptr;
}
