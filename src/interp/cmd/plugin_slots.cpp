// The routines of the callback table that plug-ins call: output, input,
// formats, tokens, macros, the dataset and arithmetic.  A routine never lets
// an exception reach the plug-in: a failed allocation ends it with its
// failure answer.  Writes outside the dataset are refused even where a slot
// tests no bounds, so that a plug-in's bad index cannot damage memory.
#include <cstring>
#include <new>
#include <string>

#include "plugin_private.h"
#include "zanto/lang/argparse.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/data/labels.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/expr/mathfn.h"
#include "zanto/core/nfmt.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/expr/rng.h"
#include "zanto/platform/settings.h"

// Connects plug-ins to the interpreter: plugin_table_fill puts the addresses of the routines, with
// a few plain values, into one table, and plug-ins call back through it, so it must run before the
// table is used. Routines on the data take either a dataset variable number or a position in the
// varlist, which varlist_var turns into a number from the plugin_context of the call in progress.
// Both count from 1. Some slots report a refused access by a code, while others ignore it or read
// it as missing.
zanto_callbacks plugin_table;
plugin_call_context plugin_context;

namespace {

constexpr int32_t OUT_OF_RANGE = 498;

bool valid_cell(int32_t var, int32_t obs)
{
    return var >= 1 && var <= ds_obsarea.nvar && obs >= 1 && obs <= ds_obsarea.nobs;
}

// Variable number of var i of the varlist (0 when out of range).
int varlist_var(int32_t i)
{
    const std::vector<int>& vl = plugin_context.varlist;
    // For a varlist of variables 4 and 7, i = 2 gives 7 and i = 3 gives 0. The test for i >= 1 is
    // needed because 0 would pass the size test and index before the start.
    return i >= 1 && static_cast<std::size_t>(i) <= vl.size() ? vl[static_cast<std::size_t>(i) - 1] : 0;
}

int32_t s_display(const char* markup)
{
    if (!markup)
        return break_rc;
    try {
        return out_qtx(markup);
    } catch (const std::bad_alloc&) {
        return break_rc;
    }
}

int32_t s_display_plain(const char* text)
{
    if (!text)
        return break_rc;
    try {
        return out_textraw(text);
    } catch (const std::bad_alloc&) {
        return break_rc;
    }
}

void s_flush() { out_flush(); }

void s_set_class(int32_t cls)
{
    // The plugin's class numbers are the output classes (result 0 to command 4);
    // the class stays in force for the plugin's prints that follow.
    if (cls < OUT_RESULT || cls > OUT_COMMAND)
        return;
    out_applyclass(static_cast<unsigned char>(cls));
}

int32_t s_read_line(char* buf, int32_t maxlen)
{
    if (!buf || maxlen < 0)
        return 1;
    interp_state_t& st = interp_state;
    int n = 0;
    if (prog_hooks.readline && st.line) {
        std::size_t cap = static_cast<std::size_t>(maxlen) + 1;
        // The reader is never asked for more than the line buffer holds, however large maxlen is.
        if (cap > st.line_cap)
            cap = st.line_cap;
        n = prog_hooks.readline(cap, true, false);
    }
    if (n <= 0 || !st.line) {
        buf[0] = '\0';
        return 1;
    }
    // maxlen leaves out the terminator, so maxlen = 80 needs a buf of 81 bytes.
    lex_copyn(buf, st.line, static_cast<std::size_t>(maxlen) + 1);
    return buf[0] == '\0' ? 1 : 0;
}

int32_t s_poll() { return brk_poll(); }

int32_t s_pump()
{
    con_pumpinput();
    return break_rc;
}

char* s_format(char* buf, const char* fmt, double value)
{
    if (!buf)
        return buf;
    // The slot is given no buffer size, so the plug-in's buf must have room for 512 bytes.
    nfmt_formatton(fmt ? fmt : "%9.0g", value, buf, 512);
    return buf;
}

char* s_format_label(char* buf, const char* fmt, double value, const void* labels)
{
    if (!buf)
        return buf;
    try {
        std::string out;
        nfmt_formatlblto(fmt ? fmt : "%9.0g", value, static_cast<const lbl_table*>(labels), out);
        lex_copyn(buf, out.c_str(), 512);
    } catch (const std::bad_alloc&) {
        buf[0] = '\0';
    }
    return buf;
}

char* s_next_token(char* buf, int32_t delimiters)
{
    if (!buf)
        return nullptr;
    const char* set = delimiters == 1   ? tok_delims_std
                      : delimiters == 2 ? tok_delims_file
                      : delimiters == 3 ? tok_delims_nominus
                                        : nullptr;
    // An unknown delimiter number gives an empty token, and tok_next is not called.
    if (!set) {
        buf[0] = '\0';
        return buf;
    }
    // The plug-in's buf must have room for tok_bufsize bytes.
    lex_copyn(buf, tok_next(set), tok_bufsize);
    return buf;
}

int32_t s_macro_set(const char* name, const char* text)
{
    if (!name)
        return RC_SYNTAX;
    if (const int rc = lex_chkname(name, false))
        return rc;
    try {
        return mac_set(name, text ? text : "");
    } catch (const std::bad_alloc&) {
        return 950;
    }
}

int32_t s_macro_get(const char* name, char* buf, int32_t size)
{
    if (!name)
        return RC_SYNTAX;
    if (const int rc = lex_chkname(name, false))
        return rc;
    // Only a null or bad name gives an error code; a null buf or a size below 1 just skips the
    // copy.
    if (buf && size > 0)
        mac_getn(name, buf, static_cast<std::size_t>(size));
    return 0;
}

int32_t s_scalar_set(const char* name, const double* value)
{
    // The value comes by pointer here and by value in the scalar_define slot; both end in
    // plugin_scalar_define, which checks the name.
    return value ? plugin_scalar_define(name, *value) : RC_SYNTAX;
}

double s_cell(int32_t var, int32_t obs)
{
    // No bounds test is promised; a cell outside the dataset still reads as ".".
    return valid_cell(var, obs) ? ds_getnum(var, obs) : DS_MISSING;
}

double s_cell_checked(int32_t var, int32_t obs) { return valid_cell(var, obs) ? ds_getnum(var, obs) : DS_MISSING; }

int32_t s_nobs() { return ds_obsarea.nobs; }
int32_t s_nvar() { return ds_obsarea.nvar; }
int32_t s_is_missing(double v) { return ds_ismissing(v) ? 1 : 0; }

// The varlist element at the position of the named variable's number; 0 for
// a name that is no variable or whose number lies beyond the list.
int32_t s_var_element(const char* name, int32_t len)
{
    if (!name || len <= 0)
        return 0;
    char buf[LEX_NAMELEN + 1];
    // name need not end in a null byte: n bytes are copied, at most LEX_NAMELEN, and the
    // terminator is added here.
    const std::size_t n =
        static_cast<std::size_t>(len) < sizeof buf - 1 ? static_cast<std::size_t>(len) : sizeof buf - 1;
    std::memcpy(buf, name, n);
    buf[n] = '\0';
    out_classguard quiet;
    out_quiet = OUT_CAPTURE;  // the lookup's own message is not shown
    const int v = prs_varname_find(buf);
    if (v <= 0)
        return 0;
    // The variable's dataset number serves as the position: with a varlist of 5 and 9, the
    // dataset's second variable gives 9 and its fifth gives 0.
    return varlist_var(v);
}

int32_t s_is_string(int32_t var) { return var >= 1 && var <= ds_obsarea.nvar && ds_isstrtype(var_type(var)) ? 1 : 0; }

void s_abbreviate(char* name, int32_t width)
{
    // Widths 1 to 32 are accepted. The result is copied back over name, which must have room for
    // 33 bytes whatever the width.
    if (!name || width <= 0 || width >= 33)
        return;
    const char* a = prs_tsvar_abbrev(name, width);
    if (a)
        lex_copyn(name, a, 33);
}

double s_round(double v, double unit) { return math_round(v, unit); }
double s_sqrt(double v) { return math_sqrt(v); }
double s_pow(double v, double p) { return math_pow(v, p); }
double s_ln(double v) { return math_ln(v); }
double s_exp(double v) { return math_exp(v); }
double s_uniform() { return rng_uniform(); }

int32_t s_store_cell(int32_t var, int32_t obs, double value)
{
    // A write to a bad cell or a string variable is dropped and the answer is still 0;
    // s_store_vcell reports both.
    if (valid_cell(var, obs) && !ds_isstrtype(var_type(var))) {
        ds_putnum(var, obs, value);
        ds_obsarea.changed = true;
    }
    return 0;
}

int32_t s_store_vcell(int32_t i, int32_t obs, double value)
{
    const int v = varlist_var(i);
    if (!v || !valid_cell(v, obs))
        return OUT_OF_RANGE;
    if (ds_isstrtype(var_type(v)))
        return 109;
    ds_putnum(v, obs, value);
    ds_obsarea.changed = true;
    return 0;
}

int32_t s_store_vstr(int32_t i, int32_t obs, const char* text)
{
    const int v = varlist_var(i);
    if (v && valid_cell(v, obs) && ds_isstrtype(var_type(v))) {
        char buf[81];
        // Text is cut to 80 bytes, as the last byte of buf is for the terminator; null text stores
        // an empty string.
        lex_copyn(buf, text ? text : "", sizeof buf);
        ds_putstrz(v, obs, buf);
        ds_obsarea.changed = true;
    }
    return 0;
}

int32_t s_selected(int32_t obs)
{
    // Without an if the answer is 1 for any number, which is not tested against the dataset.
    if (!plugin_context.has_if)
        return 1;
    if (obs < 1 || obs > ds_obsarea.nobs)
        return 0;
    return prs_ifobs(obs) ? 1 : 0;
}

int32_t s_in_first() { return plugin_context.in_first; }
// The count is read at the time of the call. In an empty dataset without an in range, first is 1
// and last is 0, so a loop from first to last does nothing.
int32_t s_in_last() { return plugin_context.in_last > 0 ? plugin_context.in_last : ds_obsarea.nobs; }
int32_t s_nvarlist() { return static_cast<int32_t>(plugin_context.varlist.size()); }

int32_t s_display_error(const char* text)
{
    if (!text)
        return break_rc;
    // This comes after the null test, so a null text leaves the output class unchanged.
    out_applyclass(OUT_ERROR);
    try {
        return out_text(text);
    } catch (const std::bad_alloc&) {
        return break_rc;
    }
}

int32_t s_vcell(int32_t i, int32_t obs, double* value)
{
    const int v = varlist_var(i);
    if (!v || !valid_cell(v, obs))
        return OUT_OF_RANGE;
    if (value)
        *value = ds_isstrtype(var_type(v)) ? DS_MISSING : ds_getnum(v, obs);
    return 0;
}

int32_t s_vcell_raw(int32_t i, int32_t obs, double* value)
{
    const int v = varlist_var(i);
    // Unlike in s_vcell, a bad position or observation is not reported: the value is set to
    // missing and the answer is 0, just as for a missing value stored in the data.
    if (value)
        *value = v && valid_cell(v, obs) && !ds_isstrtype(var_type(v)) ? ds_getnum(v, obs) : DS_MISSING;
    return 0;
}

}  // namespace

void plugin_table_fill()
{
    zanto_callbacks& t = plugin_table;
    t.display = s_display;
    t.display_plain = s_display_plain;
    t.flush = s_flush;
    t.set_class = s_set_class;
    t.read_line = s_read_line;
    t.poll = s_poll;
    t.pump = s_pump;
    t.format = s_format;
    t.format_label = s_format_label;
    t.next_token = s_next_token;
    t.macro_set = s_macro_set;
    t.macro_get = s_macro_get;
    t.scalar_get = plugin_scalar_get;
    t.scalar_set = s_scalar_set;
    t.matrix_make = plugin_matrix_make;
    t.matrix_fetch = plugin_matrix_fetch;
    t.matrix_describe = plugin_matrix_describe;
    t.matrix_elem0 = plugin_matrix_elem0;
    // A copy taken at the time of filling: a later change of the setting reaches the table only
    // when it is filled again.
    t.matsize = settings.matsize;
    t.cell = s_cell;
    t.cell_checked = s_cell_checked;
    t.nobs = s_nobs;
    t.nvar = s_nvar;
    t.unused23 = nullptr;
    t.missing = DS_MISSING;
    t.missing2 = DS_MISSING;
    t.is_missing = s_is_missing;
    t.var_element = s_var_element;
    t.is_string = s_is_string;
    t.abbreviate = s_abbreviate;
    static_assert(sizeof(int) == sizeof(int32_t), "the Break word is a 32-bit int");
    // Plug-ins get the address of break_rc itself, so they can watch for a Break without a call;
    // volatile makes each look read memory again.
    t.break_word = reinterpret_cast<volatile int32_t*>(&break_rc);
    t.round_to = s_round;
    t.sqrt_ = s_sqrt;
    t.pow_ = s_pow;
    t.ln = s_ln;
    t.exp_ = s_exp;
    t.uniform = s_uniform;
    t.store_cell = s_store_cell;
    t.store_vcell = s_store_vcell;
    t.store_vstr = s_store_vstr;
    t.selected = s_selected;
    t.in_first = s_in_first;
    t.in_last = s_in_last;
    t.nvarlist = s_nvarlist;
    t.display_error = s_display_error;
    t.matrix_elem = plugin_matrix_elem;
    t.matrix_store = plugin_matrix_store;
    t.matrix_elem_raw = plugin_matrix_elem_raw;
    t.matrix_store_raw = plugin_matrix_store_raw;
    t.vcell = s_vcell;
    t.vcell_raw = s_vcell_raw;
    t.matrix_cols = plugin_matrix_cols;
    t.matrix_rows = plugin_matrix_rows;
    t.scalar_define = plugin_scalar_define;
}
