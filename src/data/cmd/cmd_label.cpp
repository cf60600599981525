// The label command: variable, values, data, dir, list, drop, define, save;
// `label language` is in cmd_label_language.cpp, the store of variable
// labels in src/data/var_labels.cpp.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/core/fileio.h"
#include "zanto/core/pending_file.h"
#include "zanto/data/labels.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/core/nobj.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"
#include "zanto/data/varlabels.h"
#include "zanto/data_cmd/commands.h"
#include "data_private.h"

constexpr prs_spec label_define_syntax{
    .varlist = prs_notallowed, .if_clause = prs_notallowed, .in_range = prs_notallowed, .options = prs_allowed};

namespace {

bool is_tok(const char* t, const char* s) { return std::strcmp(t, s) == 0; }

// The next token as a label text: a quoted string without its quotes, or one
// word.  Sets cut when the text was longer than 80 characters.  Returns false
// at the end of the line.
bool read_labeltext(std::string& text, bool& cut, const char* delims)
{
    const char* t = tok_next(delims);
    cut = false;
    if (t[0] == 0) {
        text.clear();
        return false;
    }
    text = t[0] == '"' ? t + 1 : t;
    if (text.size() > std::size_t(VAR_LABELMAX)) {
        text.resize(VAR_LABELMAX);
        cut = true;
    }
    return true;
}

void truncation_note()
{
    out_classguard keep(OUT_TEXT);
    char buf[64];
    std::snprintf(buf, sizeof buf, "note: label truncated to %d characters", VAR_LABELMAX);
    out_text(buf);
    out_nl();
}

const char blank_comma[] = " ,";

// A variable named on the line (an abbreviation, "~" allowed): its number or
// minus the code after the message.
int read_varname()
{
    const char* t = tok_next(tok_delims_varlist);
    if (t[0] == 0 || is_tok(t, ",")) {
        return -err_required("varname");
    }
    std::string name = t;
    return prs_varname_find(name.c_str());
}

int label_variable()
{
    const int v = read_varname();
    if (v < 0)
        return -v;
    std::string text;
    bool cut = false;
    read_labeltext(text, cut, tok_delims_blank);
    if (tok_next(tok_delims_blank)[0] != 0)
        return err_msg(RC_SYNTAX);
    if (cut)
        truncation_note();
    var_setlabel(v, text.c_str());
    return 0;
}

int label_data()
{
    std::string text;
    bool cut = false;
    read_labeltext(text, cut, tok_delims_blank);
    if (tok_next(tok_delims_blank)[0] != 0)
        return err_msg(RC_SYNTAX);
    if (cut)
        truncation_note();
    lex_copyn(ds_obsarea.datalabel, text.c_str(), sizeof ds_obsarea.datalabel);
    return 0;
}

int label_values()
{
    const int v = read_varname();
    if (v < 0)
        return -v;
    if (ds_isstrtype(var_type(v)))
        return err_msg(181);
    const char* t = tok_next(tok_delims_std);
    if (t[0] == 0) {
        ds_vartab.lbl[v - 1][0] = 0;
        return 0;
    }
    const std::string name = t;
    if (int rc = lex_chkname(name.c_str(), true))
        return rc;
    bool fix = true;
    t = tok_next(tok_delims_std);
    if (t[0] != 0) {
        if (!is_tok(t, ","))
            return err_msg(RC_SYNTAX);
        t = tok_next(tok_delims_std);
        if (t[0] != 0) {
            if (is_tok(t, "nofix"))
                fix = false;
            else if (!is_tok(t, "fix"))
                return err_notallowed(t);
            t = tok_next(tok_delims_std);
            if (t[0] != 0)
                return err_notallowed(t);
        }
    }
    lex_copyn(ds_vartab.lbl[v - 1], name.c_str(), sizeof ds_vartab.lbl[0]);
    if (fix)
        nfmt_widenlabeled(v, v);
    return 0;
}

// The names of all value labels in store order.
std::vector<std::string> all_labels()
{
    std::vector<std::string> names;
    char name[64];
    int len = 0;
    for (void* p = nobj_next(nullptr, name, NOBJ_VALLABEL, &len); p; p = nobj_next(p, name, NOBJ_VALLABEL, &len))
        names.push_back(nobj_name(p));
    return names;
}

int label_dir()
{
    const char* t = tok_next(tok_delims_std);
    if (t[0] != 0)
        return err_notallowed(tok_laststart());
    res_rclass_begin();
    std::string joined;
    const std::size_t limit = std::size_t(ds_vartab.macrolen > 0 ? ds_vartab.macrolen : 1 << 20);
    out_classguard keep;
    for (const std::string& n : all_labels()) {
        out_textin(OUT_RESULT, n);
        if (int rc = out_nl())
            return rc;
        const std::size_t add = (joined.empty() ? 0 : 1) + n.size();
        if (joined.size() + add <= limit) {
            if (!joined.empty())
                joined += ' ';
            joined += n;
        }
    }
    if (!joined.empty())
        res_r_macro("names", joined.c_str());
    return 0;
}

// Reads the label names up to `stop` (an empty stop: the end of the line):
// none or _all gives every label.  0 or 111 after the message.
int read_labelnames(std::vector<std::string>& names, bool& all, const char* stop)
{
    all = false;
    for (;;) {
        const char* t = tok_next(tok_delims_std);
        if (t[0] == 0)
            break;
        if (stop[0] && is_tok(t, stop)) {
            tok_unget();
            break;
        }
        if (is_tok(t, ",")) {
            tok_unget();
            break;
        }
        if (is_tok(t, "_all")) {
            all = true;
            continue;
        }
        if (!lbl_find(t)) {
            out_errline("value label ");
            return err_notfound(t);
        }
        names.push_back(t);
    }
    if (names.empty())
        all = true;
    if (all)
        names = all_labels();
    return 0;
}

int label_list()
{
    res_rclass_begin();
    std::vector<std::string> names;
    bool all = false;
    if (int rc = read_labelnames(names, all, ""))
        return rc;
    const lbl_table* last = nullptr;
    out_classguard keep;
    for (const std::string& n : names) {
        const lbl_table* t = lbl_find(n.c_str());
        if (!t)
            continue;
        out_textin(OUT_TEXT, n + ":");
        if (int rc = out_nl())
            return rc;
        {
            out_classkeep values(OUT_RESULT);
            if (int rc = lbl_print(t))
                return rc;
        }
        last = t;
    }
    if (last) {
        double mn = 0, mx = 0;
        int flag = 0, count = 0;
        lbl_range(last, &mn, &mx, &flag, &count);
        res_r_scalar("min", mn);
        res_r_scalar("max", mx);
        res_r_scalar("hasemiss", flag);
        res_r_scalar("k", count);
    }
    return 0;
}

int label_drop()
{
    std::vector<std::string> names;
    bool all = false;
    for (;;) {
        const char* t = tok_next(tok_delims_std);
        if (t[0] == 0)
            break;
        if (is_tok(t, "_all")) {
            all = true;
            continue;
        }
        if (!lbl_find(t)) {
            out_errline("value label ");
            return err_notfound(t);
        }
        names.push_back(t);
    }
    if (!all && names.empty())
        return err_required("name or _all");
    if (all)
        nobj_freetype(NOBJ_VALLABEL);
    else
        for (const std::string& n : names)
            if (lbl_table* t = lbl_find(n.c_str()))
                nobj_free(t);
    return 0;
}

// Every variable whose value-label name is `name` gets its display format
// widened to the label's longest text.
void widen_users(const char* name)
{
    bool used = false;
    for (int v = 1; v <= ds_nvar() && !used; ++v)
        used = std::strcmp(ds_vartab.lbl[v - 1], name) == 0;
    if (!used)
        return;
    // The longest text with the labels kept for merging counted (rawmax),
    // so that a table growing label by label is not merged at every step.
    std::int32_t maxvalue = 0;
    int w = 0;
    lbl_rawmax(lbl_findraw(name), &maxvalue, &w);
    for (int v = 1; v <= ds_nvar(); ++v)
        if (std::strcmp(ds_vartab.lbl[v - 1], name) == 0 && ds_isnumtype(var_type(v)))
            nfmt_widen(ds_vartab.fmt[v - 1], w);
}

int label_define()
{
    // Find a comma among the tokens (a quoted text is one token).
    const char* after_name_pos = nullptr;
    const char* comma_pos = nullptr;
    {
        tok_posguard keep;
        for (;;) {
            const char* t = tok_next(tok_delims_nominus);
            if (t[0] == 0)
                break;
            if (is_tok(t, ",")) {
                comma_pos = tok_laststart();
                break;
            }
        }
    }
    bool add = false, modify = false, fix = true;
    const char* t = tok_next(tok_delims_std);
    if (t[0] == 0 || is_tok(t, ","))
        return err_msg(RC_SYNTAX);
    const std::string name = t;
    if (int rc = lex_chkname(name.c_str(), true))
        return rc;
    after_name_pos = tok_rest();
    if (comma_pos) {
        tok_begin(comma_pos);
        if (int rc = prs_standard(label_define_syntax))
            return rc;
        add = prs_opt_find(false, 1, "add") != 0;
        modify = prs_opt_find(false, 6, "modify") != 0;
        fix = prs_opt_onoff("fix", 3, 1) != 0;
        if (int rc = prs_opt_check())
            return rc;
        if (modify)
            add = true;
    }
    // Found without merging labels kept from earlier commands: labels above
    // every value of the table are added without touching the table's block
    // (lbl_appendabove); anything else merges them first.
    lbl_table* table = lbl_findraw(name.c_str());
    if (table && !add) {
        out_errline("label " + name + " already defined\n");
        return RC_ALREADYDEFINED;
    }
    // Read the pairs between the name and the comma.
    std::string region =
        comma_pos ? std::string(after_name_pos, std::size_t(comma_pos - after_name_pos)) : std::string(after_name_pos);
    tok_begin(region.c_str());
    std::vector<lbl_pair> pairs;
    bool any = false;
    bool above = true;  // every pair so far labels a value above all others, with a text
    std::int32_t top = 0;
    int toplen = 0;
    lbl_rawmax(table, &top, &toplen);
    for (;;) {
        const char* vt = tok_next(tok_delims_nominus);
        if (vt[0] == 0)
            break;
        any = true;
        double value = 0;
        if (vt[0] == '"' || lex_atod(vt, &value, true) != 0) {
            tok_begin("");
            return err_msg(RC_SYNTAX);
        }
        if (lbl_checkvalue(value, true)) {
            tok_begin("");
            return RC_SYNTAX;
        }
        const char* tt = tok_next(blank_comma);
        if (tt[0] == 0) {
            tok_begin("");
            return err_msg(RC_SYNTAX);
        }
        std::string text = tt[0] == '"' ? tt + 1 : tt;
        const std::int32_t code = ds_dbltolong(value);
        if (above && (code <= top || text.empty())) {
            above = false;
            table = lbl_find(name.c_str());
        }
        if (above)
            top = code;
        const bool present = !above && lbl_search(table, value, nullptr, 0) >= 0;
        if ((text.empty() || present) && !modify) {
            tok_begin("");
            return err_msg(RC_BADLABELMOD);
        }
        pairs.push_back({value, std::move(text)});
    }
    tok_begin("");
    if (!any && !comma_pos)
        return err_msg(RC_SYNTAX);
    bool created = false;
    if (!table) {
        table = lbl_alloc(name.c_str(), 0, 0);
        if (!table)
            return lbl_lasterror();
        created = true;
    }
    // All pairs in one rebuild of the table: adding many labels at once
    // costs one copy of the table, not one per label.
    for (lbl_pair& p : pairs)
        if (p.text.size() > std::size_t(VAR_LABELMAX))
            p.text.resize(VAR_LABELMAX);
    int applied = 0;
    if (above && !pairs.empty()) {
        table = lbl_appendabove(lbl_findraw(name.c_str()), pairs.data(), int(pairs.size()));
        // The limits refuse the pairs as a whole here: one at a time they
        // stop part way, as the general path does.
        if (table)
            applied = int(pairs.size());
        else
            table = lbl_applypairs(lbl_find(name.c_str()), pairs.data(), int(pairs.size()), &applied);
    } else {
        table = lbl_applypairs(lbl_find(name.c_str()), pairs.data(), int(pairs.size()), &applied);
    }
    if (table && applied == int(pairs.size())) {
        if (fix)
            widen_users(name.c_str());
        return 0;
    }
    // The limit stopped the pairs part way, or there was no memory: a table
    // this command created goes again; the changes made to an existing one
    // stay.
    const int rc = lbl_lasterror();
    if (created) {
        if (lbl_table* t2 = lbl_find(name.c_str()))
            nobj_free(t2);
    } else if (fix) {
        widen_users(name.c_str());
    }
    return rc ? rc : RC_NOMEM;
}

int label_save()
{
    std::vector<std::string> names;
    bool all = false;
    if (int rc = read_labelnames(names, all, "using"))
        return rc;
    const char* t = tok_next(tok_delims_std);
    if (!is_tok(t, "using"))
        return err_required("using");
    char file[512] = {};
    if (int rc = tok_filespec(file))
        return rc;
    if (file[0] == 0)
        return err_required("using");
    bool replace = false;
    t = tok_next(tok_delims_std);
    if (t[0] != 0) {
        if (!is_tok(t, ","))
            return err_msg(RC_SYNTAX);
        for (t = tok_next(tok_delims_std); t[0] != 0; t = tok_next(tok_delims_std)) {
            if (is_tok(t, "replace"))
                replace = true;
            else
                return err_notallowed(t);
        }
    }
    std::string fname = file;
    {
        const std::size_t slash = fname.rfind('/');
        const std::size_t dot = fname.rfind('.');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
            fname += ".do";
    }
    // The file is erased on every way out but the one that wrote it whole.
    fio_inplacefile out;
    const int fd = out.open(fname.c_str(), FIO_WRITE | FIO_TEXT | (replace ? FIO_REPLACE : 0));
    if (fd < 0)
        return -fd;
    int rc = 0;
    for (const std::string& n : names) {
        rc = lbl_write(fd, lbl_find(n.c_str()));
        if (rc)
            break;
    }
    out.close();
    if (rc) {
        out.discard();
        if (rc == RC_IOWRITE)
            return err_file(RC_IOWRITE, fname.c_str());
        return rc;
    }
    out.keep();
    out_classguard keep;
    out_textin(OUT_TEXT, "file " + fname + " saved");
    out_nl();
    return 0;
}

}  // namespace

int cmd_label(int)
{
    const char* t = tok_next(tok_delims_std);
    const std::string w = t;
    const char* s = w.c_str();
    if (prs_isabbrev(s, "variable", 3))
        return label_variable();
    if (prs_isabbrev(s, "values", 3))
        return label_values();
    if (prs_isabbrev(s, "data", 2))
        return label_data();
    if (prs_isabbrev(s, "dir", 2))
        return label_dir();
    if (prs_isabbrev(s, "list", 1))
        return label_list();
    if (prs_isabbrev(s, "drop", 4))
        return label_drop();
    if (prs_isabbrev(s, "define", 2))
        return label_define();
    if (prs_isabbrev(s, "save", 4))
        return label_save();
    if (prs_isabbrev(s, "language", 4))
        return lang_command();
    return err_msg(RC_SYNTAX);
}
