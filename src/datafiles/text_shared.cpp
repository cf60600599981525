// Small pieces shared by the text-data and file-utility commands, and the
// conversion of a text field into a number shared by the text readers.
#include <cstdio>
#include <cstring>
#include <string>

#include "infile_private.h"
#include "text_private.h"
#include "zanto/data/dataset.h"
#include "zanto/data/labels.h"
#include "zanto/core/lex.h"
#include "zanto/data/command_record.h"
#include "zanto/core/rc.h"

namespace txt_detail {

// Turns command text and data fields into the form the text commands need. The rest of a command
// line gets "using" in front unless that word, followed by a blank or the end, is there: "using a"
// stays, "usinga" becomes "using usinga", and null counts as empty. For fields, infl_labels pairs
// each variable with its value-label table, and infl_tonumber tries a number first, then that
// table.
std::string using_in_front(const char* rest)
{
    const char* p = lex_skipblanks(rest != nullptr ? rest : "");
    if (std::strncmp(p, "using", 5) == 0 && (p[5] == ' ' || p[5] == '\0'))
        return p;
    return std::string("using ") + p;
}

void print_obsread(int n)
{
    char text[80];
    std::snprintf(text, sizeof text, err_textptr(85), n);
    out_classguard keep;
    out_textin(OUT_TEXT, text);
}

}  // namespace txt_detail

// ---- Field conversion shared by the text readers --------------------------------

void infl_labels::from_varlist()
{
    vars.assign(ds_vartab.vl_vr, ds_vartab.vl_vr + prs_cmd.vl_count);
    refresh();
}

void infl_labels::from_range(int first, int last)
{
    vars.clear();
    for (int v = first; v <= last; ++v)
        vars.push_back(v);
    refresh();
}

// tables runs parallel to vars; an entry stays null when labels are off or the variable has no
// label name. Variable numbers start at 1, so variable 3 has its label name at index 2.
void infl_labels::refresh()
{
    tables.assign(vars.size(), nullptr);
    if (!enabled)
        return;
    for (std::size_t i = 0; i < vars.size(); ++i) {
        const int v = vars[i];
        if (v > 0 && ds_vartab.lbl[v - 1][0] != '\0')
            tables[i] = lbl_find(ds_vartab.lbl[v - 1]);
    }
}

// Replacements go to a separate string and are not scanned again, so the braces they contain are
// not escaped twice.
std::string qtx_literal(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '{')
            out += "{c -(}";
        else if (c == '}')
            out += "{c )-}";
        else
            out += c;
    }
    return out;
}

// item is a 0-based position in labels; a negative one becomes a huge index and fails the range
// tests. On failure *out is missing, a message is printed and -1 returned.
int infl_tonumber(const char* field, double* out, infl_labels& labels, int item, bool automatic, int obs)
{
    std::string trimmed = lex_skipblanks(field);
    while (!trimmed.empty() && trimmed.back() == ' ')
        trimmed.pop_back();
    double v = 0;
    if (lex_atod(trimmed.c_str(), &v, true) == 0) {
        *out = v;
        return 0;
    }
    const std::string text = infl_text(trimmed.c_str());
    v = DS_MISSING;
    const std::size_t i = std::size_t(item);
    if (labels.enabled && i < labels.tables.size() && labels.tables[i] != nullptr)
        v = lbl_textvalue(labels.tables[i], text.c_str());
    // Text without a code is added to the variable's label as a new entry; a result of 0 or less
    // leaves the field unreadable.
    if (v >= DS_MISSING && automatic && labels.enabled && i < labels.vars.size() && labels.vars[i] > 0) {
        const double code = lbl_append(ds_vartab.lbl[labels.vars[i] - 1], text.c_str());
        if (code > 0)
            v = code;
        labels.refresh();  // the tables move as they grow
    }
    if (v < DS_MISSING) {
        *out = v;
        return 0;
    }
    *out = DS_MISSING;
    std::string msg = "{bf:" + qtx_literal("'" + text + "' cannot be read as a number");
    if (obs > 0 && i < labels.vars.size() && labels.vars[i] > 0)
        msg += qtx_literal(std::string(" for ") + var_name(labels.vars[i]) + "[" + std::to_string(obs) + "]");
    msg += "}\n";
    out_classguard keep;
    out_markupin(OUT_TEXT, msg);
    return -1;
}
