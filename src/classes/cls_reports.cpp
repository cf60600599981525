// Reports on the raw structure of the class system: the description of any
// object as r() values, the printed inspection of an instance or class type
// with its member tables, the list of global names, and the dump of the
// whole object store with its summary.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cls_private.h"
#include "zanto/platform/break.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/data/scratch_arena.h"
#include "zanto/core/nfmt.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"

namespace {

// Reports how objects are stored, without changing them. cls_describeref and cls_inspect resolve a
// reference first and then decode the record's data by its type, one into r() values and the other
// into printed tables. cls_listnames and cls_dump take no reference: they walk the hash buckets of
// cls_st, following each record's prev handle, and the dump can add a second chain that starts at
// the sentinel. Both poll for input at each record and stop early with break_rc when it is set.
std::string hex(cls_h h)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", h);
    return buf;
}

// Any failure to store the macro is reported as lack of memory.
int save_text(const char* name, const std::string& text)
{
    return res_r_macro(name, text.c_str()) ? err_msg(RC_NOMEM) : 0;
}

// Copies the bytes out instead of casting the pointer, so the alignment of the record data does
// not matter. T must be trivially copyable, and changes to the result do not reach the store.
template <class T>
T read_as(const void* d)
{
    T v;
    std::memcpy(&v, d, sizeof v);
    return v;
}

}  // namespace

// ---- Description into r() --------------------------------------------------------------------

int cls_describeref(const char* ref)
{
    // Adds to the existing r() values without clearing them; cls_describe clears first.
    int type = 0;
    cls_h h = 0;
    const void* d = cls_resolvecurrent(ref, &type, &h);
    if (!d)
        return err_msgctx(ref, 4012, true);
    // Taken right after the resolve, because last_owner is shared state that another walk would
    // overwrite.
    const cls_h owner = cls_st.last_owner;
    std::uint32_t size = 0;
    char name[CLS_NAMELEN + 1];
    cls_deref(h, &type, &size, name);
    // Texts are saved as r() macros, numbers as r() scalars.
    std::vector<std::pair<const char*, std::string>> texts;
    // Everything is collected before anything is saved, so an unknown type returns its error with
    // r() untouched.
    std::vector<std::pair<const char*, double>> numbers;
    switch (type) {
    case CLS_DOUBLE:
        texts = {{"type", "double"}};
        numbers = {{"value", read_as<double>(d)}};
        break;
    case CLS_STRING: texts = {{"type", "string"}, {"value", static_cast<const char*>(d)}}; break;
    case CLS_INSTANCE: {
        const auto in = read_as<cls_instance>(d);
        texts = {{"type", "class"},
                 {"classtype", hex(in.classtype)},
                 {"attrib_array", hex(in.instancemv)},
                 {"dynamic_array", hex(in.dynamicmv)}};
        numbers = {{"num_attribs", in.num_attribs}, {"num_dynamics", in.num_dynamics}};
        break;
    }
    case CLS_ARRAY: {
        const auto a = read_as<cls_array>(d);
        std::string keys;
        const std::size_t room = mac_macrolen();
        // maxdex is the highest 0-based index, so the loop includes it; a value of -1 gives no
        // keys.
        for (int i = 0; i <= a.maxdex; ++i) {
            // A key adds at most 11 characters, one blank and 10 digits, so 12 free places leave
            // at least one over. This also keeps the unsigned subtraction from wrapping on the
            // next round.
            if (room - keys.size() < 12) {
                out_classguard g;
                out_textin(OUT_TEXT, "note: too many keys for macro\n");
                break;
            }
            std::string k = hex(*cls_arrslotof(h, i));
            if (k.size() > 10)
                k.resize(10);
            if (!keys.empty())
                keys += ' ';
            keys += k;
        }
        texts = {{"type", "array"}, {"node0", hex(a.node0)}, {"array_keys", keys}};
        numbers = {{"keys_per_node", a.keys_per_node}, {"size", a.size}, {"nels", a.maxdex}};
        break;
    }
    case CLS_CLASSTYPE: {
        const auto ct = read_as<cls_classtype>(d);
        texts = {{"type", "classtype"},
                 {"prototype", hex(ct.prototype)},
                 {"inherits_array", hex(ct.superclass)},
                 {"class_attrib_array", hex(ct.classmv)}};
        numbers = {{"num_inherits", ct.num_inherits}, {"num_class_attribs", ct.num_class_attribs}};
        break;
    }
    case CLS_BLOB: texts = {{"type", "blob"}}; break;
    default: return err_msg(4006);
    }
    // These entries apply to each type, while the name is added only for a named object.
    numbers.push_back({"length", size});
    numbers.push_back({"typecode", type});
    if (name[0])
        texts.push_back({"name", name});
    texts.push_back({"key", hex(h)});
    texts.push_back({"own_key", hex(owner)});
    for (const auto& [n, v] : numbers)
        res_r_scalar(n, v);
    // Saving stops at the first failure, and values stored before it remain in r().
    for (const auto& [n, t] : texts)
        if (int rc = save_text(n, t))
            return rc;
    return 0;
}

int cls_describe(const char* ref)
{
    res_r_clear();
    return cls_describeref(ref);
}

// ---- Inspection ------------------------------------------------------------------------------

namespace {

// column is the 1-based position where the value starts. "Object type:" has 12 characters, so with
// column 18 it gets 17 - 12 = 5 blanks. A label must be shorter than the column to leave a gap.
int heading_line(const char* label, int column, const std::string& value)
{
    out_textin(OUT_TEXT, label);
    out_spaces(column - 1 - static_cast<int>(std::strlen(label)));
    out_textin(OUT_RESULT, value);
    return out_nl();
}

// Both forms put "value" at the same position: 33 + 9 + 3 and 36 + 3 + 6 are both 45. Only the
// heading above the reference column differs, and the widths below it must match the row format in
// inspect_row.
int table_heading(bool prototype_column)
{
    if (prototype_column) {
        out_spacesin(OUT_TEXT, 33);
        out_text("prototype");
        out_spaces(3);
    } else {
        out_spacesin(OUT_TEXT, 36);
        out_text("key");
        out_spaces(6);
    }
    out_text("value\n");
    out_spaces(28);
    out_text("name reference reference type");
    out_spaces(15);
    out_text("value\n");
    out_spaces(2);
    out_repeat('-', 30);
    out_text(" ");
    out_repeat('-', 9);
    out_text(" ");
    out_repeat('-', 9);
    out_text(" ");
    out_repeat('-', 9);
    out_text(" ");
    out_repeat('-', 14);
    return out_nl();
}

// One member row: its name, the element's handle, the object reached from
// it after keys, that object's type and a short value text.
int inspect_row(const char* name, cls_h elem)
{
    cls_h obj = elem;
    int type = 0;
    // obj moves along the keys while elem keeps the slot's own handle, so the two reference
    // columns differ when the slot holds a key.
    const void* d = cls_derefkeys(&obj, &type, nullptr, nullptr);
    std::string value;
    if (d && type == CLS_DOUBLE) {
        nfmt_formatto("%14.0g", read_as<double>(d), value);
        value = cls_trim(value);
    } else if (d && type == CLS_STRING) {
        value = static_cast<const char*>(d);
        // The value column is 14 wide. A text of 15 or more characters is shown as its first 11
        // plus three dots, which makes exactly 14.
        if (value.size() >= 15)
            value = value.substr(0, 11) + "...";
    }
    char buf[160];
    std::snprintf(buf, sizeof buf, "%32s %8s  %8s  %-9s %14s", name, hex(elem).c_str(), hex(obj).c_str(),
                  cls_typename(type), value.c_str());
    out_textin(OUT_RESULT, buf);
    return out_nl();
}

// Prints a row for each element of arr. With values given, names still come from arr but the
// objects come from the same index in values, so the two arrays must be parallel.
int member_rows(cls_h arr, cls_h values)
{
    const int n = cls_arrmaxindex(arr);
    for (int i = 0; i <= n; ++i) {
        const cls_h e = *cls_arrslotof(arr, i);
        char nm[CLS_NAMELEN + 1] = {};
        cls_deref(e, nullptr, nullptr, nm);
        const cls_h shown = values ? *cls_arrslotof(values, i) : e;
        if (int rc = inspect_row(nm, shown))
            return rc;
    }
    return 0;
}

}  // namespace

// Prints the structure of an instance or a class type. The class type, the prototype and their
// types are all checked before the first line is printed, so an error leaves no partial report.
int cls_inspect(const char* ref)
{
    if (!ref || !*ref)
        return 0;
    int type = 0;
    cls_h h = 0;
    const void* d = cls_resolvecurrent(ref, &type, &h);
    if (!d)
        return err_msgctx(ref, 4012, true);
    cls_h ctype = 0;
    // An instance leads to its class type through its stored handle, which may no longer have a
    // record; a class type is used directly.
    if (type == CLS_INSTANCE) {
        ctype = read_as<cls_instance>(d).classtype;
        if (!cls_rec(ctype))
            return err_msg(4018);
        if (cls_typeof(ctype) != CLS_CLASSTYPE)
            return err_msg(4013);
    } else if (type == CLS_CLASSTYPE) {
        ctype = h;
    } else {
        return err_msgctx(ref, 4014, true);
    }
    const auto ct = read_as<cls_classtype>(cls_deref(ctype, nullptr, nullptr, nullptr));
    if (!cls_rec(ct.prototype))
        return err_msg(4018);
    if (cls_typeof(ct.prototype) != CLS_INSTANCE)
        return err_msg(4014);
    const auto proto = read_as<cls_instance>(cls_deref(ct.prototype, nullptr, nullptr, nullptr));
    const bool inst = type == CLS_INSTANCE;
    // For a class type the prototype stands in for the instance, so the attribute count below is
    // the prototype's.
    const cls_instance in = inst ? read_as<cls_instance>(d) : proto;
    char cname[CLS_NAMELEN + 1];
    cls_deref(ctype, nullptr, nullptr, cname);
    char num[16];

    out_classguard output;
    heading_line("Inspecting:", 18, ref);
    heading_line("Object type:", 18, inst ? "class" : "classtype");
    heading_line("Reference:", 18, hex(h));
    std::snprintf(num, sizeof num, "%-6d", in.num_attribs);
    heading_line("Attributes:", 18, num);
    if (inst) {
        std::snprintf(num, sizeof num, "%-6d", in.num_dynamics);
        heading_line("Dynamic Attribs:", 18, num);
    }
    heading_line("Classtype:", 18, cname);
    if (inst)
        heading_line("Classtype reference:", 33, hex(ctype));
    heading_line("Class attrib array reference:", 33, hex(ct.classmv));
    if (inst) {
        heading_line("Attribute array reference:", 33, hex(in.instancemv));
        heading_line("Dynamic attrib array reference:", 33, hex(in.dynamicmv));
    }
    heading_line("Prototype reference:", 33, hex(ct.prototype));
    int rc = heading_line("Prototype array reference:", 33, hex(proto.instancemv));

    out_textin(OUT_TEXT, "Class attributes:\n");
    // The column headings are printed only when there is at least one row to go under them.
    if (cls_arrmaxindex(ct.classmv) >= 0) {
        table_heading(false);
        if ((rc = member_rows(ct.classmv, 0)) != 0)
            return rc;
    }
    out_textin(OUT_TEXT, inst ? "Instance attributes:\n" : "Prototype attributes:\n");
    if (cls_arrmaxindex(proto.instancemv) >= 0) {
        table_heading(true);
        // For an instance, the prototype supplies the names and the instance's own array the
        // values. For a class type the 0 makes the rows show the prototype's elements themselves.
        if ((rc = member_rows(proto.instancemv, inst ? in.instancemv : 0)) != 0)
            return rc;
    }
    if (inst) {
        out_textin(OUT_TEXT, "Dynamic attributes:\n");
        if (cls_arrmaxindex(in.dynamicmv) >= 0) {
            table_heading(false);
            if ((rc = member_rows(in.dynamicmv, 0)) != 0)
                return rc;
        }
    }
    return break_rc;
}

// ---- Global names and the store dump ------------------------------------------------------------

namespace {

// Counts a visited record; every fifth one lets queued input through.
int poll()
{
    if (++out_pollcount >= 5) {
        out_pollcount = 0;
        con_pumpinput();
    }
    return break_rc;
}

}  // namespace

// Saves the names found in the buckets as the blank-separated macro r(list). Unless class types
// are excluded they are listed with the other objects.
int cls_listnames()
{
    res_r_clear();
    if (int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    const bool classtypes = prs_opt_onoff("classtype", 9, 1) != 0;
    const bool dots = prs_opt_onoff("dots", 4, 0) != 0;
    if (int rc = prs_opt_check())
        return rc;
    mac_scratch_mark mark;
    char* line = mac_scratch_line();
    if (!line)
        return 9710;
    const std::size_t limit = mac_macrolen();
    std::string list;
    for (int b = 0; b < CLS_NBUCKETS; ++b) {
        for (cls_h c = cls_st.buckets[b]; c;) {
            cls_hdr* r = cls_rec(c);
            if (!r)
                break;
            // The link is read before poll runs, since poll may let queued input through.
            const cls_h older = r->prev;
            if ((r->flags & CLS_FNAMED) && (classtypes || cls_rectype(r) != CLS_CLASSTYPE)) {
                // The buffer has one byte more than a name and starts zeroed, so a name that fills
                // all CLS_NAMELEN bytes is still terminated.
                char nm[CLS_NAMELEN + 1] = {};
                std::memcpy(nm, cls_recname(r), CLS_NAMELEN);
                const std::string item = std::string(list.empty() ? "" : " ") + (dots ? "." : "") + nm;
                // item already includes its separator and dot, so the sum is the true new length.
                if (list.size() + item.size() >= limit) {
                    out_classguard g;
                    out_textin(OUT_TEXT, "note: names exceed macro length, list truncated\n");
                    // Ends the outer loop as well; the break alone would only leave this chain.
                    // The names gathered so far are still saved and the command succeeds.
                    b = CLS_NBUCKETS;
                    break;
                }
                list += item;
            }
            if (int brk = poll())
                return brk;
            c = older;
        }
    }
    return save_text("list", list);
}

namespace {

// Running sums over the records that passed the type filter, kept for both the printed summary and
// r().
struct dump_totals {
    long long data = 0, overhead = 0, names = 0, count = 0;
};

// Prints one record, unless only the summary is wanted, and adds it to the totals. A type of 0
// accepts each record; otherwise the others are neither printed nor counted. A negative bucket
// means the record did not come from a bucket, and its label then has no bucket number.
int dump_record(cls_h h, int bucket, bool summary, int type, dump_totals& t)
{
    cls_hdr* r = cls_rec(h);
    if (!r)
        return 0;
    if (type == 0 || type == cls_rectype(r)) {
        char nm[CLS_NAMELEN + 1] = {};
        if (r->flags & CLS_FNAMED)
            std::memcpy(nm, cls_recname(r), CLS_NAMELEN);
        char label[64] = {};
        if (nm[0] && bucket >= 0)
            std::snprintf(label, sizeof label, "[%4d] %20s", bucket, nm);
        else if (nm[0])
            std::snprintf(label, sizeof label, "%s", nm);
        if (!summary) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "%28s %1d %1d %1d %4u %3d %9s %8s ", label, (r->flags & CLS_FNAMED) ? 1 : 0,
                          (r->flags & CLS_FGLOBAL) ? 1 : 0, (r->flags & CLS_FREGISTERED) ? 1 : 0, cls_recsize(r),
                          r->refcount, cls_typename(cls_rectype(r)), hex(h).c_str());
            out_text(buf);
            out_text(cls_valtext(16, cls_rectype(r), cls_recdata(r), cls_recsize(r)));
            out_nl();
        }
        // A named record with 8 data bytes adds 8 + 16 + 32 = 56 to the total memory, an unnamed
        // one 24.
        t.data += cls_recsize(r);
        t.overhead += 16;
        if (r->flags & CLS_FNAMED)
            t.names += 32;
        ++t.count;
    }
    // Polled for skipped records too, so a dump filtered to a rare type can still be interrupted.
    return poll();
}

}  // namespace

// With top set only the records in the buckets are visited. summary drops the record rows, while
// the headings, totals and r() results stay. A break during either walk returns at once, before
// the summary is printed.
int cls_dump(bool top, bool summary, int type)
{
    res_r_clear();
    out_classguard output(OUT_TEXT);
    for (const char* marks : {"h t c", "a o h", "s p k", "n l e", "m v d"}) {
        out_spaces(28);
        out_text(marks);
        out_nl();
    }
    char buf[200];
    std::snprintf(buf, sizeof buf, "%28s %1s %1s %1s %4s %3s %9s %8s value\n", "name", "m", "v", "y", "len", "rct",
                  "type", "key");
    out_text(buf);
    // The widths repeat those of the heading and row formats, with 16 for the value text requested
    // from cls_valtext. A change to one must be made in all of them.
    const int rule[] = {28, 1, 1, 1, 4, 3, 9, 8, 16};
    for (std::size_t i = 0; i < std::size(rule); ++i) {
        if (i)
            out_text(" ");
        out_repeat('-', rule[i]);
    }
    out_nl();
    dump_totals t;
    for (int b = 0; b < CLS_NBUCKETS; ++b) {
        for (cls_h c = cls_st.buckets[b]; c;) {
            cls_hdr* r = cls_rec(c);
            if (!r)
                break;
            const cls_h older = r->prev;
            if (int brk = dump_record(c, b, summary, type, t))
                return brk;
            c = older;
        }
    }
    if (!top) {
        // Oldest first: from the record after the sentinel to the head.
        cls_hdr* s = cls_rec(cls_st.sentinel);
        // Follows the same prev field as the bucket walk, but along this chain it leads to newer
        // records.
        for (cls_h c = s ? s->prev : 0; c;) {
            cls_hdr* r = cls_rec(c);
            if (!r)
                break;
            const cls_h newer = r->prev;
            if (int brk = dump_record(c, -1, summary, type, t))
                return brk;
            c = newer;
        }
    }
    out_text("cls system summary:\n");
    std::snprintf(buf, sizeof buf, "   Number of items/objects=%-8lld\n", t.count);
    out_text(buf);
    std::snprintf(buf, sizeof buf, "   Sizes:  total=%-8lld  data=%-8lld  overhead=%-8lld  names=%-8lld\n",
                  t.data + t.overhead + t.names, t.data, t.overhead, t.names);
    out_text(buf);
    res_r_scalar("N", static_cast<double>(t.count));
    // The same sum as the printed total: data, overhead and names together.
    res_r_scalar("memory", static_cast<double>(t.data + t.overhead + t.names));
    return break_rc;
}
