// The Data Editor's back end: every change the editor makes to the dataset.
//
// Each entry is one transaction: the counts of observations, variables and
// columns are saved, the work is done with the store's routines while the
// quiet level hides their messages, and on failure the counts go back (which
// discards appended observations, variables and columns) and one stop box
// explains why.  On success the data are marked changed and, when echoing,
// the command lines with the same effect are printed, so the Results window
// and the logs keep a record of what was done by hand.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/data/chars.h"
#include "zanto/data/datamgmt.h"
#include "zanto/data_cmd/dropkeep.h"
#include "zanto/data/dataset.h"
#include "zanto/dataeditor/dedit.h"
#include "zanto/datafiles/dtafile.h"
#include "zanto/frontend/frontend.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/core/nfmt.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/data/sort.h"
#include "zanto/data/varlabels.h"

namespace {

constexpr int FAILED = 128;      // a step's result when it failed
constexpr int ECHO_MAX = 20;     // echo records kept per operation
constexpr int TEXT_MAX = 80;     // characters of the transaction's text
constexpr int VARNAME_MAX = 32;  // characters of a variable name
constexpr int STR_MAX = 80;      // widest string variable the editor makes

// Error codes of the transaction and their boxes.
enum : int {
    E_DROPVAR = 100,
    E_ADDVAR = 101,
    E_ADDOBS = 102,
    E_DROPOBS = 103,
    E_NUMERIC = 104,
    E_BADNAME = 105,
    E_NAMEUSED = 106,
    E_LONGNAME = 107,
    E_NOVAR = 108,
    E_BADFORMAT = 109,
};

struct dedit_echorec {
    unsigned char kind = 0;  // 2..15
    int var = 0;             // the variable (kind 2: the first of a range)
    int var2 = 0;            // kind 2: the last of the range
    int number = 0;          // observation number or new observation count
};

struct dedit_txn {
    int error = 0;
    unsigned char saved_quiet = 0;
    int saved_obs = 0, saved_vars = 0, saved_cols = 0;
    std::string name;    // the text an error message quotes
    bool quiet = false;  // a pasted cell
    int echo_count = 0;
    dedit_echorec echo[ECHO_MAX];
    std::string text;  // the text the echo lines quote
};

struct editor_state {
    int mode = 0;
    bool preserved = false;  // the editor holds a preserved copy of its own
    int parked_mark = -1;    // the caller's preserve marker while the editor is open
    pres_state_t parked;     // and the caller's snapshot
    std::vector<int> columns;
    char newname[33] = {};
};
editor_state ed;

int fail(dedit_txn& t, int code)
{
    t.error = code;
    return FAILED;
}

void add_echo(dedit_txn& t, int kind, int var, int number = 0)
{
    if (t.echo_count >= ECHO_MAX)
        return;
    t.echo[t.echo_count++] = dedit_echorec{static_cast<unsigned char>(kind), var, var, number};
}

void set_text(dedit_txn& t, const char* text)
{
    t.text.assign(text != nullptr ? text : "");
    if (t.text.size() > std::size_t(TEXT_MAX))
        t.text.resize(TEXT_MAX);
}

std::string trimmed(const char* text)
{
    std::string s = lex_skipblanks(text != nullptr ? text : "");
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

bool is_string(int v) { return ds_isstrtype(var_type(v)); }

void fill_missing(int v, int from, int to)
{
    const bool str = is_string(v);
    for (int i = from; i <= to; ++i) {
        if (str)
            ds_putstrz(v, i, "");
        else
            ds_putnum(v, i, DS_MISSING);
    }
}

// Runs the store's routines on a one-element varlist (and the whole range,
// no condition) and puts the parser's varlist and range back afterwards.
class parsed_scope {
public:
    explicit parsed_scope(int v, int first, int last)
        : count_(prs_cmd.vl_count), first_(prs_cmd.in_first), last_(prs_cmd.in_last), if_(prs_cmd.if_given),
          by_(prs_cmd.by_state)
    {
        for (int k = 0; k < 2; ++k)
            saved_[k] = ds_vartab.vl_vr[k];
        ds_vartab.vl_vr[0] = v;
        prs_cmd.vl_count = v > 0 ? 1 : 0;
        prs_cmd.in_first = first;
        prs_cmd.in_last = last;
        prs_cmd.if_given = 0;
        prs_cmd.by_state = 0;
    }
    ~parsed_scope()
    {
        for (int k = 0; k < 2; ++k)
            ds_vartab.vl_vr[k] = saved_[k];
        prs_cmd.vl_count = count_;
        prs_cmd.in_first = first_;
        prs_cmd.in_last = last_;
        prs_cmd.if_given = if_;
        prs_cmd.by_state = by_;
    }
    parsed_scope(const parsed_scope&) = delete;
    parsed_scope& operator=(const parsed_scope&) = delete;

private:
    int saved_[2] = {};
    int count_, first_, last_;
    unsigned char if_;
    int by_;
};

// ---- The transaction frame -------------------------------------------------------------------

dedit_txn begin_txn(bool quiet)
{
    dedit_txn t;
    t.quiet = quiet;
    t.saved_quiet = out_quiet;
    t.saved_obs = ds_nobs();
    t.saved_vars = ds_nvar();
    t.saved_cols = int(ed.columns.size());
    out_quiet = 5;  // the level of `capture`: nothing the store prints is shown
    return t;
}

void print_echo(const dedit_txn& t)
{
    out_classguard keep(OUT_TEXT);
    char line[400];
    auto put = [&](const char* s) {
        out_text(s);
        out_nl();
    };
    for (int k = 0; k < t.echo_count; ++k) {
        const dedit_echorec& r = t.echo[k];
        const bool known = r.var >= 1 && r.var <= ds_nvar();
        const char* name = known ? var_name(r.var) : "";
        const char* text = t.text.c_str();
        switch (r.kind) {
        case 2:
            for (int v = r.var; v <= r.var2 && v <= ds_nvar(); ++v) {
                std::snprintf(line, sizeof line, "- gen byte %s = .", var_name(v));
                put(line);
            }
            continue;
        case 3: std::snprintf(line, sizeof line, "- set obs %d", r.number); break;
        case 4: std::snprintf(line, sizeof line, "- drop %s", text); break;
        case 5: std::snprintf(line, sizeof line, "- drop in %d", r.number); break;
        case 6:
            if (known && is_string(r.var))
                std::snprintf(line, sizeof line, "- drop if %s == \"%s\"", name, text);
            else
                std::snprintf(line, sizeof line, "- drop if %s == %s", name, text);
            break;
        case 7: std::snprintf(line, sizeof line, "- sort %s", name); break;
        case 8: std::snprintf(line, sizeof line, "- drop %s", name); break;
        case 9:
            std::snprintf(line, sizeof line, "- gen %s %s = \"%s\" in %d", known ? var_typename(var_type(r.var)) : "",
                          name, text, r.number);
            break;
        case 10: std::snprintf(line, sizeof line, "- replace %s = \"%s\" in %d", name, text, r.number); break;
        case 11:
            std::snprintf(line, sizeof line, "- gen %s %s = %s in %d", known ? var_typename(var_type(r.var)) : "", name,
                          text, r.number);
            break;
        case 12: std::snprintf(line, sizeof line, "- replace %s = %s in %d", name, *text ? text : ".", r.number); break;
        case 13: std::snprintf(line, sizeof line, "- rename %s %s", text, name); break;
        case 14: std::snprintf(line, sizeof line, "- label var %s \"%s\"", name, text); break;
        case 15: std::snprintf(line, sizeof line, "- format %s %s", name, text); break;
        default: continue;
        }
        put(line);
    }
    out_flush();
}

void show_error(const dedit_txn& t, int col_var)
{
    char l1[200] = "", l2[80] = "", l3[80] = "";
    const char* name = t.name.c_str();
    switch (t.error) {
    case E_DROPVAR: std::snprintf(l1, sizeof l1, "data full; unable to drop variable"); break;
    case E_ADDVAR: std::snprintf(l1, sizeof l1, "data full; no room to add more variables"); break;
    case E_ADDOBS: std::snprintf(l1, sizeof l1, "data full; no room to add more observations"); break;
    case E_DROPOBS: std::snprintf(l1, sizeof l1, "data full; unable to drop observation"); break;
    case E_NUMERIC:
        std::snprintf(l1, sizeof l1, "No; %s is a numeric variable",
                      col_var >= 1 && col_var <= ds_nvar() ? var_name(col_var) : "");
        break;
    case E_BADNAME:
    case E_LONGNAME:
        if (t.error == E_BADNAME)
            std::snprintf(l1, sizeof l1, "%s is not a valid name", name);
        else
            std::snprintf(l1, sizeof l1, "The new name is too long.");
        std::snprintf(l2, sizeof l2, "Names are 1-%d characters long and start with", VARNAME_MAX);
        std::snprintf(l3, sizeof l3, "a letter or underscore");
        break;
    case E_NAMEUSED: std::snprintf(l1, sizeof l1, "Another variable is already named %s", name); break;
    case E_NOVAR:
        std::snprintf(l1, sizeof l1, "Variable does not exist yet.");
        std::snprintf(l2, sizeof l2, "Put some data in the column first.");
        break;
    case E_BADFORMAT: std::snprintf(l1, sizeof l1, "%.13s is not a valid display format.", name); break;
    default: std::snprintf(l1, sizeof l1, "Edit:  error code %d", t.error); break;
    }
    win_msgbox(0, l1, l2, l3, "");
}

// dedit_finish: the end of every transaction.  col_var is the variable the
// operation worked on (for the message of 104).
int finish_txn(dedit_txn& t, int mask, int col_var)
{
    out_quiet = t.saved_quiet;
    if (mask != FAILED) {
        ds_obsarea.changed = true;
        ds_obsarea.nvar_committed = ds_nvar();
        if ((ed.mode & DEDIT_MODE_ECHO) && !t.quiet)
            print_echo(t);
        return mask;
    }
    // Roll the counts back: what the operation appended goes.
    if (ds_nobs() > t.saved_obs)
        ds_obsarea.nobs = t.saved_obs;
    if (ds_nvar() > t.saved_vars)
        ds_obsarea.nvar = t.saved_vars;
    if (ds_obsarea.nvar_committed > ds_nvar())
        ds_obsarea.nvar_committed = ds_nvar();
    if (int(ed.columns.size()) > t.saved_cols)
        ed.columns.resize(std::size_t(t.saved_cols));
    if (t.error == E_NUMERIC && t.quiet)
        return 2;
    show_error(t, col_var);
    return t.quiet ? 1 : 0;
}

// ---- Steps -----------------------------------------------------------------------------------

// dedit_setobs: the dataset extended to n observations.
int set_obs(dedit_txn& t, int n)
{
    ds_obsarea_t& a = ds_obsarea;
    if (n <= a.nobs)
        return 0;
    if (n >= a.mobs - 1) {
        (void)ds_growobs(n - a.mobs + 1);  // a refused growth shows as too few observations
        if (n >= a.mobs)
            return fail(t, E_ADDOBS);
    }
    const int from = a.nobs + 1;
    for (int v = 1; v <= a.nvar; ++v)
        fill_missing(v, from, n);
    a.nobs = n;
    add_echo(t, 3, 0, n);
    return DEDIT_REDRAW_OBS;
}

// dedit_addvar: a new last variable and column of the type, all missing.
int add_var(dedit_txn& t, int type)
{
    const char* name = dedit_newname(1);
    if (var_add(name, type) != 0)
        return fail(t, E_ADDVAR);
    const int v = ds_nvar();
    fill_missing(v, 1, ds_nobs());
    ed.columns.push_back(v);
    return DEDIT_REDRAW_COLUMNS;
}

// dedit_fillcols: byte variables of missing values until column `col` exists.
int fill_cols(dedit_txn& t, int col)
{
    int mask = 0;
    while (int(ed.columns.size()) < col) {
        const int m = add_var(t, DS_BYTE);
        if (m == FAILED)
            return FAILED;
        mask |= m;
        const int v = ds_nvar();
        if (t.echo_count > 0 && t.echo[t.echo_count - 1].kind == 2 && t.echo[t.echo_count - 1].var2 == v - 1)
            t.echo[t.echo_count - 1].var2 = v;
        else
            add_echo(t, 2, v);
    }
    return mask;
}

// dedit_dropcol: the column's variable dropped from the dataset.
int drop_col(dedit_txn& t, int col, bool echo)
{
    if (col < 1 || col > int(ed.columns.size()))
        return 0;
    const int v = ed.columns[std::size_t(col - 1)];
    if (v < 1 || v > ds_nvar())
        return 0;
    set_text(t, var_name(v));
    const int nobs = ds_nobs();
    {
        parsed_scope scope(v, 1, nobs);
        if (var_dropvarlist(false) != 0)
            return fail(t, E_DROPVAR);
    }
    ed.columns.erase(ed.columns.begin() + (col - 1));
    for (int& c : ed.columns)
        if (c > v)
            --c;
    if (echo)
        add_echo(t, 4, 0);
    return ds_nobs() != nobs ? 7 : 3;
}

// dedit_widenstr, dedit_tostring, dedit_promote: the variable replaced by a
// copy of another type that keeps its name, position, variable label and
// characteristics (a string keeps no value label).
int replace_var(dedit_txn& t, int v, int newtype)
{
    if (var_retype(v, newtype, ds_nobs()) != 0)
        return fail(t, E_ADDVAR);
    if (ds_isstrtype(newtype))
        ds_vartab.lbl[v - 1][0] = '\0';
    return DEDIT_REDRAW_CELLS | DEDIT_REDRAW_HEADINGS;
}

// dedit_classify: a number (missing codes included) or a string, whose
// double quotes are removed in place.
bool classify(std::string& text, double* value)
{
    *value = DS_MISSING;
    std::string copy = lex_skipblanks(text.c_str());
    if (copy.size() > 81)
        copy.resize(81);
    while (!copy.empty() && copy.back() == ' ')
        copy.pop_back();
    double x = 0;
    if (!copy.empty() && lex_atod(copy.c_str(), &x, true) == 0) {
        *value = x;
        return true;
    }
    if (copy.empty() || copy == ".")
        return true;
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    return false;
}

// dedit_setcell: the ten steps of storing a cell.
int set_cell(dedit_txn& t, int col, int obs, const char* oldtext, const char* newtext, int* col_var)
{
    const char* typed = newtext != nullptr ? newtext : "";
    if (std::strcmp(oldtext != nullptr ? oldtext : "", typed) == 0)
        return 0;
    if (col < 1 || obs < 1)
        return fail(t, RC_SYNTAX);
    std::string text = typed;
    double value = DS_MISSING;
    const bool number = classify(text, &value);
    // A text wider than the widest string variable is refused whole rather
    // than cut (only a paste can hand one in).
    if (!number && int(text.size()) > STR_MAX)
        return fail(t, RC_LIMIT);
    const int len = int(text.size());
    int mask = 0;
    int m = set_obs(t, obs);
    if (m == FAILED)
        return FAILED;
    mask |= m;
    const int ncols = int(ed.columns.size());
    if (col > ncols + 1) {
        if ((m = fill_cols(t, col - 1)) == FAILED)
            return FAILED;
        mask |= m;
    }
    bool isnew = false;
    if (col == int(ed.columns.size()) + 1) {
        const int type = number ? var_fittype(DS_BYTE, value) : std::max(1, len);
        if ((m = add_var(t, type)) == FAILED)
            return FAILED;
        mask |= m;
        isnew = true;
    }
    const int v = ed.columns[std::size_t(col - 1)];
    *col_var = v;
    if (const int k = ds_sortlist_find(v); k >= 0)
        ds_sortlist_cut(k);
    const int type = var_type(v);
    if (ds_isstrtype(type)) {
        if (type < len) {
            if ((m = replace_var(t, v, std::min(len, STR_MAX))) == FAILED)
                return FAILED;
            mask |= m;
        }
        ds_putstrz(v, obs, text.c_str());
        set_text(t, text.c_str());
        add_echo(t, isnew ? 9 : 10, v, obs);
    } else if (!number) {
        for (int i = 1; i <= ds_nobs(); ++i)
            if (!ds_ismissing(ds_getnum(v, i)))
                return fail(t, E_NUMERIC);
        if ((m = replace_var(t, v, std::max(1, std::min(STR_MAX, len)))) == FAILED)
            return FAILED;
        mask |= m;
        ds_putstrz(v, obs, text.c_str());
        set_text(t, text.c_str());
        add_echo(t, 8, v);
        add_echo(t, 9, v, obs);
    } else {
        if (var_isinttype(type)) {
            const int fit = var_fittype(type, value);
            if (fit != type) {
                if ((m = replace_var(t, v, fit)) == FAILED)
                    return FAILED;
                mask |= m;
            }
        }
        ds_putnum(v, obs, value);
        set_text(t, typed);
        add_echo(t, isnew ? 11 : 12, v, obs);
    }
    return mask | DEDIT_REDRAW_CELLS;
}

bool allowed(int flag) { return (ed.mode & flag) != 0; }

}  // namespace

// ---- Column list, names and texts ------------------------------------------------------------

std::vector<int>& dedit_columns() { return ed.columns; }

int dedit_colvar(int col)
{
    if (col < 1 || col > int(ed.columns.size()))
        return -1;
    return ed.columns[std::size_t(col - 1)];
}

int dedit_mode() { return ed.mode; }

bool dedit_ispreserved() { return ed.preserved; }

const char* dedit_newname(int n)
{
    // A candidate is taken when it names a variable, or abbreviates one while
    // abbreviations are allowed.
    auto taken = [](const char* cand) {
        const std::size_t len = std::strlen(cand);
        for (int v = 1; v <= ds_nvar(); ++v) {
            const char* vn = var_name(v);
            if (std::strcmp(vn, cand) == 0)
                return true;
            if (settings.varabbrev && std::strncmp(vn, cand, len) == 0)
                return true;
        }
        return false;
    };
    if (n < 1)
        n = 1;
    for (long k = long(ds_nvar()) + 1;; ++k) {
        std::snprintf(ed.newname, sizeof ed.newname, "var%ld", k);
        if (!taken(ed.newname) && --n == 0)
            return ed.newname;
    }
}

int dedit_countequal(int col, int obs)
{
    const int v = dedit_colvar(col);
    if (v < 1 || v > ds_nvar() || obs < 1 || obs > ds_nobs())
        return 0;
    int n = 0;
    if (is_string(v)) {
        char ref[DS_STRMAX + 2], buf[DS_STRMAX + 2];
        ds_getstr(v, obs, ref);
        for (int i = 1; i <= ds_nobs(); ++i)
            n += std::strcmp(ds_getstr(v, i, buf), ref) == 0;
    } else {
        const double ref = ds_getnum(v, obs);
        for (int i = 1; i <= ds_nobs(); ++i)
            n += ds_getnum(v, i) == ref;
    }
    return n;
}

std::string dedit_celltext(int var, int obs)
{
    if (var < 1 || var > ds_nvar() || obs < 1 || obs > ds_nobs())
        return std::string();
    if (is_string(var)) {
        char buf[DS_STRMAX + 2];
        return ds_getstr(var, obs, buf);
    }
    const int t = var_type(var);
    std::string out;
    nfmt_formatto(t == DS_LONG || t == DS_DOUBLE ? "%15.0g" : "%10.0g", ds_getnum(var, obs), out);
    const std::size_t b = out.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : out.substr(b);
}

// ---- Opening, closing, Preserve and Restore --------------------------------------------------

void dedit_begin(int mode)
{
    ed.mode = mode;
    // A program level's preserved copy is parked while the editor is open so
    // that the editor's own Preserve has the one snapshot to itself.
    ed.parked_mark = interp_state.preserve_mark;
    ed.parked = pres_state;
    pres_state = pres_state_t{};
    interp_state.preserve_mark = -1;
    ed.preserved = false;
}

namespace {

void discard_own_copy()
{
    if (!ed.preserved)
        return;
    out_classguard keep;
    out_quiet = 5;
    pres_restore(false, false);  // `restore, not`: the data stay as they are
    ed.preserved = false;
}

}  // namespace

void dedit_end()
{
    discard_own_copy();
    pres_state = ed.parked;
    ed.parked = pres_state_t{};
    interp_state.preserve_mark = ed.parked_mark;
    ed.parked_mark = -1;
    ed.mode = 0;
}

int dedit_preserve(dedit_restorepoint& rp, int cur_col, int cur_row, int left_col, int top_row)
{
    discard_own_copy();
    int rc;
    {
        out_classguard keep;
        out_quiet = 5;
        rc = pres_save(true);
    }
    if (rc != 0) {
        win_msgbox(0, "Could not preserve; temporary file system error.", "Exit the editor and type vedozur.",
                   "See installation instructions.", "");
        return 1;
    }
    rp.cur_col = cur_col;
    rp.cur_row = cur_row;
    rp.left_col = left_col;
    rp.top_row = top_row;
    rp.ncols = int(ed.columns.size());
    rp.cols.assign(ed.columns.begin(), ed.columns.end());
    ed.preserved = true;
    out_classguard keep;
    out_textin(OUT_TEXT, "- preserve");
    out_nl();
    out_flush();
    return 0;
}

int dedit_restore(dedit_restorepoint& rp, int* cur_col, int* cur_row, int* left_col, int* top_row)
{
    if (!ed.preserved)
        return 0;
    int rc;
    {
        out_classguard keep;
        out_quiet = 5;
        rc = pres_restore(true, true);  // `restore, preserve`: the copy stays for another Restore
    }
    if (rc != 0)
        return 0;
    *cur_col = rp.cur_col;
    *cur_row = rp.cur_row;
    *left_col = rp.left_col;
    *top_row = rp.top_row;
    ed.columns.assign(rp.cols.begin(), rp.cols.begin() + std::min<std::size_t>(rp.cols.size(), std::size_t(rp.ncols)));
    out_classguard keep;
    out_textin(OUT_TEXT, "- restore");
    out_nl();
    out_flush();
    return 3;
}

// ---- The operations --------------------------------------------------------------------------

int dedit_editcell(int col, int obs, const char* oldtext, const char* newtext)
{
    if (!allowed(DEDIT_MODE_CHANGE))
        return 0;
    dedit_txn t = begin_txn(false);
    int v = dedit_colvar(col);
    const int mask = set_cell(t, col, obs, oldtext, newtext, &v);
    return finish_txn(t, mask, v);
}

int dedit_pastecell(int col, int obs, int* status, const char* oldtext, const char* newtext)
{
    *status = 1;
    if (!allowed(DEDIT_MODE_CHANGE))
        return 0;
    dedit_txn t = begin_txn(true);
    int v = dedit_colvar(col);
    const int mask = set_cell(t, col, obs, oldtext, newtext, &v);
    const int r = finish_txn(t, mask, v);
    if (mask != FAILED) {
        *status = 0;
        return r;
    }
    *status = r;  // 2: a string refused in a numeric column; 1: another failure
    return 0;
}

int dedit_renamevar(int col, const char* name)
{
    if (!allowed(DEDIT_MODE_CHANGE))
        return 0;
    dedit_txn t = begin_txn(false);
    const int v = dedit_colvar(col);
    const std::string text = trimmed(name);
    t.name = text;
    int mask;
    if (v < 1) {
        mask = fail(t, E_NOVAR);
    } else if (text == var_name(v)) {
        mask = 0;
    } else {
        set_text(t, var_name(v));
        int rc = 0;
        if (int(text.size()) > VARNAME_MAX)
            rc = RC_SYNTAX;
        else if (text.find(' ') != std::string::npos || text.empty())
            rc = RC_SYNTAX;
        else
            rc = var_rename(v, text.c_str());
        if (rc != 0) {
            mask = fail(t, int(text.size()) > VARNAME_MAX ? E_LONGNAME
                           : rc == RC_ALREADYDEFINED      ? E_NAMEUSED
                                                          : E_BADNAME);
        } else {
            add_echo(t, 13, v);
            mask = DEDIT_REDRAW_HEADINGS;
        }
    }
    return finish_txn(t, mask, v);
}

int dedit_labelvar(int col, const char* label)
{
    if (!allowed(DEDIT_MODE_CHANGE))
        return 0;
    dedit_txn t = begin_txn(false);
    const int v = dedit_colvar(col);
    int mask = 0;
    const char* given = label != nullptr ? label : "";
    if (v >= 1) {
        char current[VAR_LABELMAX + 2];
        var_getlabeln(v, current, sizeof current);
        if (std::strcmp(current, given) != 0) {
            std::string text = given;
            text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
            if (text.size() > std::size_t(VAR_LABELMAX))
                text.resize(VAR_LABELMAX);
            var_setlabel(v, text.c_str());
            set_text(t, text.c_str());
            add_echo(t, 14, v);
        }
    }
    return finish_txn(t, mask, v);
}

int dedit_formatvar(int col, const char* format)
{
    if (!allowed(DEDIT_MODE_CHANGE))
        return 0;
    dedit_txn t = begin_txn(false);
    const int v = dedit_colvar(col);
    int mask = 0;
    const std::string text = trimmed(format);
    if (v >= 1 && text != ds_vartab.fmt[v - 1]) {
        t.name = text;
        // A valid format has at most 11 characters: the format table's entry.
        if (text.size() > 11 || nfmt_parse(text.c_str(), is_string(v) ? NFMT_STRING : NFMT_NUMERIC, nullptr) != 0) {
            mask = fail(t, E_BADFORMAT);
        } else {
            std::snprintf(ds_vartab.fmt[v - 1], sizeof ds_vartab.fmt[v - 1], "%s", text.c_str());
            set_text(t, text.c_str());
            add_echo(t, 15, v);
            mask = DEDIT_REDRAW_CELLS | DEDIT_REDRAW_HEADINGS;
        }
    }
    return finish_txn(t, mask, v);
}

int dedit_sortvar(int col)
{
    if (!allowed(DEDIT_MODE_SORT))
        return 0;
    dedit_txn t = begin_txn(false);
    const int v = dedit_colvar(col);
    int mask;
    if (v < 1) {
        mask = fail(t, E_NOVAR);
    } else if (ds_vartab.srt[0] == v) {
        add_echo(t, 7, v);
        mask = 7;
    } else {
        const int previous = ds_vartab.srt[0];
        const int rc = obs_sortkeys(&v, 1, 1, ds_nobs(), true);  // by v and the observation number: stable
        if (rc != 0) {
            mask = fail(t, rc == RC_TOOMANYVARS || rc == 900 || rc == 901 ? E_ADDVAR : rc);
        } else {
            // The stable sort keeps the previous first key's order within v.
            ds_vartab.srt[0] = std::uint16_t(v);
            int k = 1;
            if (previous != 0 && previous != v && settings.maxvar > 2)
                ds_vartab.srt[k++] = std::uint16_t(previous);
            ds_vartab.srt[k] = 0;
            add_echo(t, 7, v);
            mask = 7;
        }
    }
    return finish_txn(t, mask, v);
}

int dedit_deletevar(int col)
{
    if (!allowed(DEDIT_MODE_DROP))
        return 0;
    dedit_txn t = begin_txn(false);
    const int mask = drop_col(t, col, true);
    return finish_txn(t, mask, 0);
}

int dedit_deleteobs(int obs)
{
    if (!allowed(DEDIT_MODE_DROP))
        return 0;
    dedit_txn t = begin_txn(false);
    int mask = 0;
    if (obs >= 1 && obs <= ds_nobs()) {
        int rc;
        {
            parsed_scope scope(0, obs, obs);
            const int nvar = ds_nvar();
            rc = obs_dropkeep(0, 0, 0);
            ds_obsarea.nvar = nvar;  // the drop's marks were a scratch variable
        }
        if (rc != 0) {
            mask = fail(t, E_DROPOBS);
        } else {
            add_echo(t, 5, 0, obs);
            mask = 5;
        }
    }
    return finish_txn(t, mask, 0);
}

int dedit_deletewhere(int col, int obs, const char* text)
{
    if (!allowed(DEDIT_MODE_DROP))
        return 0;
    dedit_txn t = begin_txn(false);
    const int v = dedit_colvar(col);
    int mask = 0;
    if (v >= 1 && obs >= 1 && obs <= ds_nobs()) {
        set_text(t, text);
        int rc;
        {
            parsed_scope scope(0, 1, ds_nobs());
            const int nvar = ds_nvar();
            rc = obs_dropkeep(3, v, obs);
            ds_obsarea.nvar = nvar;  // the drop's marks were a scratch variable
        }
        if (rc != 0) {
            mask = fail(t, E_DROPOBS);
        } else {
            add_echo(t, 6, v);
            mask = 5;
        }
    }
    return finish_txn(t, mask, v);
}
