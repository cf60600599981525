// List contents of list and combo boxes: a contents() text names either a
// LIST block of the dialog file or a source of things the system holds when
// the dialog is built (matrices, scalars, globals, constraints, held
// estimates, value labels, graph style choices, graphs, the words of a
// characteristic or an e() result).  A source fills string arrays on the
// dialog object ("_dclst_N" shown, "_dvlst_N" values) and the control's
// contents and values texts are replaced by their names.
#include <cstring>
#include <string>
#include <vector>

#include "dlg_file.h"
#include "zanto/data/chars.h"
#include "zanto/estimation/estimation.h"
#include "zanto/core/lex.h"
#include "zanto/matrix/matrix.h"
#include "zanto/core/matrix_state.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/lang/results.h"
#include "zanto/graph_cmd/stylelists.h"

namespace {

// A new source needs a value here, a row in kSources, and a case in the switch of cr_lists; if its
// values differ from its shown texts, it must also join with_values, or push2 has no second array
// to fill.
enum class source {
    list,
    matrix,
    vector,
    column,
    row,
    square,
    scalar,
    global,
    constraint,
    estimates,
    valuelabels,
    style,
    graphs,
    chars,
    ereturn,
};

// One recognised word of a contents() text. Several rows share source::style, so the family is
// what tells them apart, and it is non-null in exactly those rows.
struct keyword {
    const char* word;
    int min;  // 0: the exact word
    source src;
    const char* family;  // graph style choices: the style family
};

// In the order they are compared.
constexpr keyword kSources[] = {
    {"matrix", 3, source::matrix, nullptr},
    {"vector", 3, source::vector, nullptr},
    {"column", 3, source::column, nullptr},
    {"row", 3, source::row, nullptr},
    {"square", 2, source::square, nullptr},
    {"scalar", 3, source::scalar, nullptr},
    {"global", 3, source::global, nullptr},
    {"constraint", 6, source::constraint, nullptr},
    {"estimates", 3, source::estimates, nullptr},
    {"valuelabels", 8, source::valuelabels, nullptr},
    {"symbols", 0, source::style, "symbol"},
    {"symbolsizes", 0, source::style, "symbolsize"},
    {"linepatterns", 0, source::style, "linepattern"},
    {"linewidths", 0, source::style, "linewidth"},
    {"connecttypes", 0, source::style, "connectstyle"},
    {"textsizes", 0, source::style, "gsize"},
    {"justification", 0, source::style, "horizontal"},
    {"alignment", 0, source::style, "vertical_text"},
    {"margin", 0, source::style, "margin"},
    {"clockpos", 0, source::style, "clockdir"},
    {"tickposition", 7, source::style, "tickposition"},
    {"yesno", 0, source::style, "yesno"},
    {"angles", 0, source::style, "anglestyle"},
    {"compass", 0, source::style, "compass2dir"},
    {"bygraph", 0, source::style, "bygraphstyle"},
    {"colors", 0, source::style, "color"},
    {"schemes", 0, source::style, "scheme"},
    {"graphs", 0, source::graphs, nullptr},
    {"char", 4, source::chars, nullptr},
    {"ereturn", 4, source::ereturn, nullptr},
};

// With min 3, "mat" and "matri" both reach matrix. A word like "symbols" has min 0 because it must
// not be taken as a short form of "symbolsizes".
bool matches(const std::string& w, const keyword& k)
{
    return k.min == 0 ? w == k.word : prs_isabbrev(w.c_str(), k.word, k.min);
}

// The first free array name of the prefix on the dialog object; 1001 when
// the 300 names are taken.
int new_array(cls_h dialog, const char* prefix, std::string& name, cls_h* arr)
{
    // Names are tried from 0 up, so each call takes the lowest free number. With "_dclst_0" and
    // "_dclst_1" present on the dialog, the next shown list becomes "_dclst_2". The two prefixes
    // are numbered separately, so the numbers of one control's two arrays may differ.
    for (int i = 0; i < 300; ++i) {
        name = prefix + std::to_string(i);
        if (!cls_member(dialog, name.c_str())) {
            if (const int rc = cls_setmemberarray(dialog, name.c_str()))
                return rc;
            *arr = dlg_deref(cls_member(dialog, name.c_str()));
            // The array was created without an error code but cannot be reached, so the caller
            // gets 4012 and not a null handle to push to.
            return *arr ? 0 : 4012;
        }
    }
    return 1001;
}

// Text split at single blanks: every blank ends an item; a last non-empty
// word is added.
std::vector<std::string> split_blanks(const std::string& text)
{
    // Double and leading blanks give empty items: "a  b" becomes "a", "", "b". A single trailing
    // blank adds nothing, so "a b " is just "a" and "b", and an empty text gives no items.
    std::vector<std::string> items;
    std::string cur;
    for (char c : text) {
        if (c == ' ') {
            items.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        items.push_back(cur);
    return items;
}

// Collects the names of a namespace before the caller does anything with them, so the work done
// for each name cannot disturb the walk through the table.
std::vector<std::string> names_of(int ns)
{
    std::vector<std::string> out;
    char name[40] = {};
    int len = 0;
    for (void* p = nobj_next(nullptr, name, ns, &len); p; p = nobj_next(p, name, ns, &len))
        out.emplace_back(name);
    return out;
}

}  // namespace

// Decides the source from the text, creates the arrays, fills them, and only then replaces
// contents and values. Returns 0 or an error code. An empty text or a plain list name returns 0
// without creating an array.
int cr_lists(std::string& contents, cls_h dialog, std::string& values)
{
    if (!cls_member(dialog, "version"))
        dlg_debug("cr_lists did not get version key");
    // No source is named, so the control simply has no list; the dialog object is left as it was.
    if (contents.empty())
        return 0;

    source src = source::list;
    const keyword* style = nullptr;
    std::string ename;  // e() name
    char owner[40] = {}, charname[40] = {};
    {
        // The tokenizer's state is shared with the caller, so the guard spans all the tokenizing
        // below and gives the state back when this block ends.
        tok_stateguard keep;
        if (contents.size() > 1 && contents[1] == '(') {
            if (contents[0] != 'e')
                return 133;
            // In "e(cmd)" the closing parenthesis is at 5, so the name is the 3 characters from
            // position 2, "cmd". Without a parenthesis the rest of the text is the name. Either
            // way it is cut to 32 characters.
            std::size_t close = contents.find(')', 2);
            ename = contents.substr(2, close == std::string::npos ? std::string::npos : close - 2);
            if (ename.size() > 32)
                ename.resize(32);
            if (close != std::string::npos)
                contents.erase(close, 1);
            src = source::ereturn;
        } else {
            // contents is assigned below while tokenizing is still going on, so the tokenizer
            // needs a text of its own that lives until the last tok_next.
            std::string text = contents;  // the tokenizer reads a copy
            tok_begin(text.c_str());
            std::string w = tok_next(tok_delims_std);
            // The optional word list is dropped and the next word becomes the contents: "list foo"
            // leaves "foo". That word is still compared with the sources below, so "list matrix"
            // selects the matrices.
            if (w.size() >= 4 && prs_isabbrev(w.c_str(), "list", 4)) {
                w = tok_next(tok_delims_std);
                contents = w;
            }
            // The first matching row wins, so the order of kSources matters whenever a new row's
            // abbreviation overlaps an older one.
            for (const keyword& k : kSources)
                if (matches(w, k)) {
                    src = k.src;
                    style = &k;
                    break;
                }
            if (src == source::chars) {
                // No text is passed: the reference is read from where the tokenizer stands, just
                // after the source word, so nothing may consume a token in between.
                if (const int rc = ds_charparseref(owner, charname, false, false))
                    return rc;
            } else if (src == source::ereturn) {
                ename = tok_next(tok_delims_std);
                if (lex_chkname(ename.c_str(), false) != 0)
                    return 198;
            }
        }
    }
    // No source word matched, so contents is the name of a LIST block and stays as it is for later
    // lookup.
    if (src == source::list)
        return 0;

    // These sources show one text and hand another to the command. For the others values is left
    // alone, and a list box without a values list uses the shown text.
    const bool with_values = src == source::matrix || src == source::vector || src == source::column ||
                             src == source::row || src == source::square || src == source::constraint ||
                             src == source::style;
    std::string cname, vname;
    cls_h carr = CLS_NULL, varr = CLS_NULL;
    if (const int rc = new_array(dialog, "_dclst_", cname, &carr))
        return rc;
    if (with_values)
        if (const int rc = new_array(dialog, "_dvlst_", vname, &varr))
            return rc;

    auto push = [&](const std::string& shown) { return cls_arrpushstr(carr, shown.c_str()); };
    // Both arrays grow by one entry per call, which keeps index i of the values belonging to index
    // i of the shown texts. varr is null unless with_values is true, so other sources must use
    // push.
    auto push2 = [&](const std::string& shown, const std::string& value) {
        const int rc = cls_arrpushstr(carr, shown.c_str());
        return rc ? rc : cls_arrpushstr(varr, value.c_str());
    };

    switch (src) {
    case source::matrix:
    case source::vector:
    case source::column:
    case source::row:
    case source::square: {
        mat_nsguard ns(MAT_NS_USER);
        for (const std::string& n : names_of(MAT_NS_USER)) {
            mat_desc d;
            if (!mat_open(n.c_str(), &d) && !d.payload)
                continue;
            const int r = d.rows, c = d.cols;
            // A 1 by 5 matrix is listed for matrix, vector and row, but not for column or square;
            // a 1 by 1 matrix is listed for all five.
            const bool keep = src == source::matrix || (src == source::vector && (r == 1 || c == 1)) ||
                              (src == source::column && c == 1) || (src == source::row && r == 1) ||
                              (src == source::square && r == c);
            if (!keep)
                continue;
            // The dimensions are for the user only: a 3 by 4 matrix A is shown as "A[3,4]" and its
            // value is "A".
            if (const int rc = push2(n + "[" + std::to_string(r) + "," + std::to_string(c) + "]", n))
                return rc;
        }
        contents = cname;
        values = vname;
        return 0;
    }
    case source::scalar:
    case source::global:
    case source::valuelabels: {
        // These three differ only in the namespace walked. The name is both what is shown and what
        // is used, so no values array is needed.
        const int ns = src == source::scalar ? NOBJ_SCALAR : src == source::global ? NOBJ_GLOBAL : NOBJ_VALLABEL;
        for (const std::string& n : names_of(ns))
            if (const int rc = push(n))
                return rc;
        contents = cname;
        return 0;
    }
    case source::constraint: {
        char name[40] = {};
        int len = 0;
        for (void* p = nobj_next(nullptr, name, NOBJ_CONSTRAINT, &len); p;
             p = nobj_next(p, name, NOBJ_CONSTRAINT, &len)) {
            const std::string text = static_cast<const char*>(p);
            // A text of 33 characters is shown whole; one of 40 is cut to its first 33 and gets
            // "...". The value is the bare name, so the cut never reaches the command.
            std::string shown = std::string(name) + ": " + text.substr(0, 33);
            if (text.size() > 33)
                shown += "...";
            if (const int rc = push2(shown, name))
                return rc;
        }
        contents = cname;
        values = vname;
        return 0;
    }
    case source::estimates:
        for (int slot = 0; slot <= 20; ++slot) {
            const char* n = est_holdname(slot);
            // Unused slots have a null or empty name and are skipped, so list positions do not
            // correspond to slot numbers.
            if (n && *n)
                if (const int rc = push(n))
                    return rc;
        }
        contents = cname;
        return 0;
    case source::style: {
        const std::string family = style->family;
        // The style objects must be filled before they are looked up by name below. Schemes take
        // the variant that is also given the extension ".scheme".
        if (family == "scheme")
            gsty_populate_ext("__STYLES", family.c_str(), ".scheme");
        else
            gsty_populate("__STYLES", family.c_str());
        const cls_h names = dlg_deref(cls_objbyname(("__STYLES." + family).c_str()));
        const cls_h labels = dlg_deref(cls_objbyname(("__STYLES_LABEL." + family).c_str()));
        if (dlg_typeof(names) != CLS_ARRAY || dlg_typeof(labels) != CLS_ARRAY)
            return 4012;
        // Default leads every style list with an empty value. The first real style is therefore at
        // index 1, or at 2 for colors, where Custom comes in between.
        if (const int rc = push2("Default", ""))
            return rc;
        if (family == "color")
            if (const int rc = push2("Custom", "custom color"))
                return rc;
        for (int i = 0, n = cls_arrmaxindex(names); i <= n; ++i) {
            // Labels and names are parallel, with the count taken from names. A missing element
            // becomes an empty text and is still pushed, so that later entries keep their places.
            const cls_h le = cls_arrelem(labels, i), ne = cls_arrelem(names, i);
            const char* l = le ? cls_getstr(dlg_deref(le)) : nullptr;
            const char* v = ne ? cls_getstr(dlg_deref(ne)) : nullptr;
            if (const int rc = push2(l ? l : "", v ? v : ""))
                return rc;
        }
        contents = cname;
        // A values text that the dialog gave itself is kept for styles, unlike for matrices and
        // constraints, where it is overwritten.
        if (values.empty())
            values = vname;
        return 0;
    }
    case source::graphs: {
        const cls_h g = dlg_deref(cls_objbyname("_Gr_Global.graphlist"));
        // When the graph list object does not exist the list is just empty, which is no error.
        const char* t = g ? cls_getstr(g) : nullptr;
        for (const std::string& item : split_blanks(t ? t : ""))
            if (const int rc = push(item))
                return rc;
        contents = cname;
        return 0;
    }
    case source::chars: {
        // The buffer starts as all zeros, so if nothing is written to it the length found by
        // strlen is 0 and the list has no items.
        std::string text(5401, '\0');
        ds_chargetn(owner, charname, text.data(), text.size());
        text.resize(std::strlen(text.c_str()));
        for (const std::string& item : split_blanks(text))
            if (const int rc = push(item))
                return rc;
        contents = cname;
        return 0;
    }
    case source::ereturn: {
        if (res_e_find(ename.c_str()) != RES_KIND_MACRO)
            return 0;  // a number, a matrix or nothing: the array stays empty
        std::string text(5401, '\0');
        res_e_getmacro(ename.c_str(), text.data(), text.size());
        text.resize(std::strlen(text.c_str()));
        for (const std::string& item : split_blanks(text))
            if (const int rc = push(item))
                return rc;
        contents = cname;
        return 0;
    }
    // source::list has returned before the arrays were made, so this branch is here only to
    // complete the switch.
    default: return 0;
    }
}
