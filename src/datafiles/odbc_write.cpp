// odbc insert, update, exec and sqlfile.
//
// `insert` and `update` run one prepared statement with bound parameters per
// observation: the values travel as values (texts of any content, numbers
// exactly), and the table and column names are quoted as identifiers.
// `sqlshow` prints each statement with its values written in.  `exec` and
// `sqlfile` run the user's own SQL.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/core/fileio.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"
#include "odbc_private.h"
#include "dta_private.h"

// Sends observations or the user's SQL to an ODBC source through the statement handle in
// odbc_handles, and prints the rows that come back. The driver calls go through the function table
// in odbc_state, which also holds the dsn and the latest return code. An insert or update checks
// its options, connects, prepares one statement and binds a param to each marker, then refills the
// params and executes for each selected observation. The exec and sqlfile commands share
// statement_command() for options and connection, run their text directly, and hand result sets to
// show_results().
constexpr prs_spec odbc_insert_cmd_syntax{.options = prs_allowed};


namespace {

// ODBC takes its text through non-const pointers, hence the casts. The result points into s
// itself, so s must outlive the call and stay unchanged during it.
SQLCHAR* sqltext(const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); }


// The text sqlshow prints for a value: strings as literals, missing numbers
// as NULL, numbers with "%20.20f" (float and double; "%f" in a WHERE) or
// "%i", between single quotes under `quoted`.
std::string shown_value(int v, int i, bool quoted, bool where)
{
    const int t = var_type(v);
    if (ds_isstrtype(t)) {
        char buf[DS_STRMAX + 1];
        return odbc_quote(ds_getstr(v, i, buf), '\'');
    }
    const double x = ds_getnum(v, i);
    // Missing values sort at and above DS_MISSING, so one comparison catches them all.
    if (x >= DS_MISSING)
        return "NULL";
    // The largest double has 309 digits before the point; with a sign, the point and 20 decimals
    // that makes 331 characters, which fits.
    char buf[400];
    // For example, 0.5 in a double shows as 0.50000000000000000000, but as 0.500000 in a WHERE.
    if (t == DS_FLOAT || t == DS_DOUBLE)
        std::snprintf(buf, sizeof buf, where ? "%f" : "%20.20f", x);
    else
        std::snprintf(buf, sizeof buf, "%i", int(x));
    // A WHERE number stays bare even under `quoted`, as odbc_insert_cmd() also binds the WHERE
    // parameter by its own type.
    return quoted && !where ? "'" + std::string(buf) + "'" : std::string(buf);
}

// One bound parameter: a variable's value of the current observation.
struct param {
    int var = 0;
    bool text = false;     // bound as SQL_C_CHAR
    bool integer = false;  // bound as SQL_C_SLONG
    // The length or null indicator that the driver reads at each execute: SQL_NTS for text,
    // SQL_NULL_DATA for a missing value, 0 for a number.
    SQLLEN ind = 0;
    SQLINTEGER l = 0;
    double d = 0;
    std::vector<char> buf;
};

// Binds the parameter of a variable (number n from 1) on the prepared statement.
SQLRETURN bind_param(SQLHSTMT stmt, SQLUSMALLINT n, param& p, bool quoted)
{
    const odbc_entry_t& f = odbc_state.fn;
    // Sets text or integer here because fill_param() later chooses the field to fill by these
    // flags. The driver keeps the addresses of buf, d, l and ind, so the param must not move, nor
    // buf be resized, while the statement is in use.
    const int t = var_type(p.var);
    if (ds_isstrtype(t) || quoted) {
        p.text = true;
        // A string type's code is its length, so a string of 60 gets 61 bytes and one of 10 gets
        // the minimum of 41. Numbers sent as text also get 41, enough for the 24 characters
        // "%.17g" may need.
        p.buf.assign(std::size_t(std::max(t <= DS_STRMAX ? t : 0, 40)) + 1, 0);
        // The column size leaves out the terminating null, while the buffer length counts it.
        return f.SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, p.buf.size() - 1, 0, p.buf.data(),
                                  SQLLEN(p.buf.size()), &p.ind);
    }
    if (t == DS_FLOAT || t == DS_DOUBLE)
        return f.SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &p.d, 0, &p.ind);
    // The remaining types, the whole-number ones, share one 32-bit parameter.
    p.integer = true;
    return f.SQLBindParameter(stmt, n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &p.l, 0, &p.ind);
}

// Fills the parameter's buffer from observation i.
void fill_param(param& p, int i)
{
    // Writes into memory that bind_param() has already given to the driver, so it must run after
    // the binding and before SQLExecute. Each path sets ind anew, since the observation before may
    // have left it at SQL_NULL_DATA.
    const int t = var_type(p.var);
    if (ds_isstrtype(t)) {
        // ds_getstr() is given no size, so it reads into a cell of the full string length, and the
        // copy is then bounded by the parameter's own buffer.
        std::vector<char> cell(DS_STRMAX + 1);
        ds_getstr(p.var, i, cell.data());
        std::snprintf(p.buf.data(), p.buf.size(), "%s", cell.data());
        p.ind = SQL_NTS;
        return;
    }
    const double x = ds_getnum(p.var, i);
    // With SQL_NULL_DATA the driver ignores the buffer, so the old value can stay in it.
    if (x >= DS_MISSING) {
        p.ind = SQL_NULL_DATA;
        return;
    }
    if (p.text) {
        // Seventeen significant digits are enough for a double to be read back exactly.
        if (t == DS_FLOAT || t == DS_DOUBLE)
            std::snprintf(p.buf.data(), p.buf.size(), "%.17g", x);
        else
            std::snprintf(p.buf.data(), p.buf.size(), "%d", int(x));
        p.ind = SQL_NTS;
    } else if (p.integer) {
        p.l = SQLINTEGER(x);
        p.ind = 0;
    } else {
        p.d = x;
        p.ind = 0;
    }
}

// The column names of as(): its words, cut at the standard delimiters.
std::vector<std::string> as_words(const std::string& text)
{
    std::vector<std::string> words;
    tok_posguard keep;
    // Moves the shared tokenizer onto this text, which is why the guard above is declared first.
    tok_begin(text.c_str());
    for (;;) {
        const std::string t = tok_next(tok_delims_std);
        if (t.empty())
            break;
        // A quoted word is taken without its quotes and may hold blanks: id "unit price" gives the
        // two names id and unit price.
        if (t[0] == '"') {
            const char *b = nullptr, *e = nullptr;
            if (tok_quoted_span(tok_laststart(), &b, &e, nullptr) == 0)
                words.emplace_back(b, std::size_t(e - b));
            continue;
        }
        // A token that is a lone delimiter separates names and is not one itself.
        if (t.size() == 1 && std::strchr(tok_delims_std, t[0]))
            continue;
        words.push_back(t);
    }
    return words;
}

// Runs one finished SQL text without parameters, printing it first when show is set. Returns 0 or
// the code from odbc_fail().
int run_direct(odbc_handles& h, const std::string& sql, bool show)
{
    if (show) {
        out_textin(OUT_TEXT, sql);
        out_nl();
    }
    // ODBC refuses to execute on a statement whose cursor is still open. Closing fails when no
    // cursor is open, which is harmless here, so the result is not looked at.
    odbc_state.fn.SQLCloseCursor(h.stmt);
    odbc_state.last = odbc_state.fn.SQLExecDirect(h.stmt, sqltext(sql), SQL_NTS);
    return odbc_ok(odbc_state.last) ? 0 : odbc_fail(h);
}

// The row display of exec and sqlfile: the row number, then a box of the
// column names and the values, wrapped to the line size.
int showrow(long number, const std::vector<std::string>& names, const std::vector<std::string>& values)
{
    char head[32];
    // Numbers up to 9999 give a head of 7 characters, and larger ones widen it. The later lines of
    // the box are indented by the same measured width.
    std::snprintf(head, sizeof head, " %4li. ", number);
    const int p = int(std::strlen(head));
    std::size_t longest = 0;
    for (const auto& n : names)
        longest = std::max(longest, n.size());
    const int n = int(longest) + 1;
    const int L = settings.linesize;
    // With a line size of 80, a head of 7 and a longest name of 9, n is 10, hw is 54 and vw is 52.
    // The value area is two narrower than the rule because a blank stands on either side of the
    // value.
    const int hw = std::max(L - 2 * p - n - 2, 1);
    // The minimum of 1 also keeps the wrapping loop below moving: with a width of 0 it would never
    // end.
    const int vw = std::max(L - 2 * p - n - 4, 1);
    const auto repeat = [](const char* s, int k) {
        std::string r;
        for (int j = 0; j < k; ++j)
            r += s;
        return r;
    };
    out_textin(OUT_TEXT, head);
    out_qtx("{c TLC}" + repeat("{c -}", n) + "{c TT}{hline " + std::to_string(hw) + "}{c TRC}\n");
    const std::string indent(std::size_t(p), ' ');
    for (std::size_t c = 0; c < names.size(); ++c) {
        out_textin(OUT_TEXT, indent);
        out_qtx("{c |}");
        // n is one more than the longest name, so the count of filling blanks is at least 1.
        out_textin(OUT_RESULT, names[c] + std::string(std::size_t(n) - names[c].size(), ' '));
        out_markupin(OUT_TEXT, "{c |} ");
        const std::string& v = values[c];
        std::size_t at = 0;
        // With vw at 52, a value of 120 characters is cut into 52, 52 and 16, the last piece
        // filled with 36 blanks. A value of exactly 52 skips the loop, and an empty one still
        // prints one blank row.
        while (v.size() - at > std::size_t(vw)) {
            out_textin(OUT_RESULT, v.substr(at, std::size_t(vw)));
            out_markupin(OUT_TEXT, " {c |}\n");
            out_text(indent);
            out_qtx("{c |}" + std::string(std::size_t(n), ' ') + "{c |} ");
            at += std::size_t(vw);
        }
        const std::string last = v.substr(at);
        out_textin(OUT_RESULT, last + std::string(std::size_t(vw) - last.size(), ' '));
        out_markupin(OUT_TEXT, " {c |}\n");
    }
    out_text(indent);
    out_qtx("{c BLC}" + repeat("{c -}", n) + "{c BT}{hline " + std::to_string(hw) + "}{c BRC}\n");
    // A nonzero code tells show_results() to stop fetching.
    return break_rc;
}

// Binds every result column as text and shows each fetched row; the number
// of rows shown.  0 or a return code.
int show_results(odbc_handles& h, SQLSMALLINT ncols, long& rowno, long& nrows)
{
    const odbc_entry_t& f = odbc_state.fn;
    struct textcol {
        std::vector<char> buf;
        SQLLEN ind = 0;
    };
    std::vector<std::string> names(static_cast<std::size_t>(ncols));
    // Sized in full before any binding, because SQLBindCol keeps the addresses of each buffer and
    // indicator for the later fetches.
    std::vector<textcol> cols(static_cast<std::size_t>(ncols));
    // ODBC counts columns from 1, the vectors from 0.
    for (SQLSMALLINT c = 1; c <= ncols; ++c) {
        SQLCHAR name[128] = {};
        SQLSMALLINT len = 0, type = 0, decimals = 0, nullable = 0;
        SQLULEN size = 0;
        odbc_state.last =
            f.SQLDescribeCol(h.stmt, SQLUSMALLINT(c), name, sizeof name, &len, &type, &size, &decimals, &nullable);
        // Stricter than odbc_ok(): SQL_SUCCESS_WITH_INFO, which reports for instance a name cut to
        // the buffer, also ends here with 683.
        if (odbc_state.last != SQL_SUCCESS) {
            odbc_sqlerror(odbc_state.last, h.stmt, SQL_HANDLE_STMT);
            return 683;
        }
        names[std::size_t(c - 1)] = reinterpret_cast<const char*>(name);
        textcol& tc = cols[std::size_t(c - 1)];
        // The driver's column size is capped at DS_STRUSER, which bounds the memory for very wide
        // columns; the extra byte holds the terminator.
        tc.buf.assign(std::size_t(std::min<SQLULEN>(size, DS_STRUSER)) + 1, 0);
        odbc_state.last =
            f.SQLBindCol(h.stmt, SQLUSMALLINT(c), SQL_C_CHAR, tc.buf.data(), SQLLEN(tc.buf.size()), &tc.ind);
        if (!odbc_ok(odbc_state.last)) {
            odbc_sqlerror(odbc_state.last, h.stmt, SQL_HANDLE_STMT);
            return 683;
        }
    }
    std::vector<std::string> values(static_cast<std::size_t>(ncols));
    for (;;) {
        odbc_state.last = f.SQLFetch(h.stmt);
        if (odbc_state.last == SQL_NO_DATA)
            break;
        if (!odbc_ok(odbc_state.last))
            return odbc_fail(h);
        // A null shows as an empty value, and the buffer must not be read then, since it may still
        // hold the text of an earlier row.
        for (std::size_t c = 0; c < cols.size(); ++c)
            values[c] = cols[c].ind == SQL_NULL_DATA ? "" : std::string(cols[c].buf.data());
        // Counted before the row is shown, so a row whose display is interrupted is included.
        // rowno belongs to the caller and can run on over several result sets.
        ++nrows;
        if (showrow(++rowno, names, values))
            return break_rc;
        if (out_nl())
            return break_rc;
    }
    return 0;
}

// The parenthesised text after `exec` or `sqlfile`, quotes removed; the rest
// of the line after it.  False when there is none.
bool paren_argument(std::string& arg, std::string& rest)
{
    const char* p = tok_rest() ? tok_rest() : "";
    while (*p == ' ')
        ++p;
    // Without a parenthesis the whole text becomes rest, so that its options can still be parsed
    // before the caller reports the missing argument.
    if (*p != '(') {
        rest = p;
        return false;
    }
    const char* b = p + 1;
    const char* e = b;
    int depth = 1;
    while (*e) {
        // Parentheses within quotes do not count towards the depth. If no closing quote is found,
        // stepping one character on keeps the loop moving.
        if (*e == '"') {
            const char* q = tok_skip_quote(e, nullptr);
            e = q > e ? q : e + 1;
            continue;
        }
        if (*e == '(')
            ++depth;
        // For (select count(*) from t), dsn(x) the inner pair takes the depth to 2 and back to 1,
        // so arg becomes select count(*) from t and rest becomes , dsn(x).
        if (*e == ')' && --depth == 0)
            break;
        ++e;
    }
    arg = odbc_unquote(std::string(b, std::size_t(e - b)));
    // When the closing parenthesis is missing, e stands at the end of the text and rest is empty.
    rest = *e ? e + 1 : e;
    return !arg.empty();
}


// The common part of exec and sqlfile: the parenthesised argument, the
// options (`loud` when asked for), the checks, r() cleared, the connection.
int statement_command(odbc_handles& h, std::string& arg, const char* missing, bool* loud)
{
    std::string rest;
    const bool given = paren_argument(arg, rest);
    // The options are parsed even when the argument is absent, so an error in them is reported
    // first.
    if (const int rc = odbc_parse_options(rest))
        return rc;
    if (loud)
        *loud = prs_opt_find(false, 4, "loud") != 0;
    if (const int rc = odbc_connopts(true))
        return rc;
    if (const int rc = prs_opt_check())
        return rc;
    if (!given) {
        out_err(missing);
        return RC_SYNTAX;
    }
    if (odbc_state.dsn.empty()) {
        out_err("Dsn is required.\n");
        return RC_SYNTAX;
    }
    // Waits until the checks have passed, so a mistyped command leaves the earlier r() results in
    // place.
    res_rclass_begin();
    return odbc_open(h, false);
}

}  // namespace

// Runs insert, or update when that flag is set. Both build one statement with markers and differ
// in the SQL text, in the options they accept and in the extra WHERE parameter of update.
int odbc_insert_cmd(odbc_handles& h, bool update)
{
    const odbc_entry_t& f = odbc_state.fn;
    if (ds_nobs() == 0)
        return err_msg(RC_NOOBS);  // a note; nothing is sent
    if (ds_nvar() == 0)
        return err_msg(RC_NOTFOUND);
    prs_spec_reset();
    if (const int rc = prs_standard(odbc_insert_cmd_syntax))
        return rc;
    std::vector<int> vars;
    for (int k = 0; k < prs_cmd.vl_count; ++k)
        vars.push_back(prs_vl_var(k));
    // No varlist means all variables, which are numbered from 1.
    if (vars.empty())
        for (int v = 1; v <= ds_nvar(); ++v)
            vars.push_back(v);
    const int first = prs_cmd.in_first, last = std::min(prs_cmd.in_last, ds_nobs());
    char buf[1024];
    prs_opt_string("table", 1, buf, sizeof buf);
    const std::string table = odbc_unquote(buf);
    const bool quoted = prs_opt_find(false, 1, "quoted") != 0;
    const bool sqlshow = prs_opt_find(false, 3, "sqlshow") != 0;
    // These stay false for update, so the check for exclusive options below cannot trip there.
    bool create = false, overwrite = false, insert = false;
    std::vector<std::string> colnames;
    int wherevar = 0;
    bool where_ok = true;
    if (!update) {
        create = prs_opt_find(false, 2, "create") != 0;
        overwrite = prs_opt_find(false, 4, "overwrite") != 0;
        insert = prs_opt_find(false, 3, "insert") != 0;
        std::vector<char> as(std::size_t(std::max(ds_vartab.macrolen, 1024)));
        prs_opt_string("as", 2, as.data(), as.size());
        colnames = as_words(as.data());
    } else {
        // Room for two variables lets a where() that names two be told from a valid one. The error
        // itself waits until the other options have been checked.
        int w[2] = {};
        const int n = prs_opt_varlist("where", 3, w, 2);
        where_ok = n == 1;
        wherevar = w[0];
    }
    if (const int rc = odbc_connopts(true))
        return rc;
    if (const int rc = prs_opt_check())
        return rc;
    if (int(create) + int(overwrite) + int(insert) > 1) {
        out_err("create, overwrite, and insert are mutually exclusive options\n");
        return RC_SYNTAX;
    }
    if (table.empty() || odbc_state.dsn.empty()) {
        out_err("Both a table and dsn are required.\n");
        return RC_SYNTAX;
    }
    if (table.size() > 128) {
        out_err("option table() incorrectly specified\n");
        return RC_SYNTAX;
    }
    if (update && !where_ok) {
        out_err("where(varname) is required\n");
        return RC_SYNTAX;
    }
    // Names missing from as() are taken from the variables, and surplus ones are dropped. With
    // variables a b c, as(x) gives x b c, and as(x y z w) gives x y z.
    for (std::size_t k = colnames.size(); k < vars.size(); ++k)
        colnames.push_back(var_name(vars[k]));
    colnames.resize(vars.size());

    if (const int rc = odbc_open(h, false))
        return rc;
    const std::string qtable = odbc_quoteid(table);
    // Creating the table comes before SQLPrepare, since a driver may look the table up while
    // preparing.
    if (create) {
        std::string sql = "CREATE TABLE " + qtable + " (";
        for (std::size_t k = 0; k < vars.size(); ++k) {
            const int t = var_type(vars[k]);
            if (k)
                sql += ", ";
            sql += odbc_quoteid(colnames[k]);
            // The type code of a string is its length, so a string of 12 becomes CHAR(12).
            if (ds_isstrtype(t))
                sql += " CHAR(" + std::to_string(t) + ")";
            else if (t == DS_BYTE)
                sql += " SMALLINT";
            else if (t == DS_INT || t == DS_LONG)
                sql += " INTEGER";
            else if (t == DS_FLOAT)
                sql += " FLOAT";
            else
                sql += " REAL";
        }
        sql += ")";
        if (const int rc = run_direct(h, sql, sqlshow))
            return rc;
    }
    // Removes the rows but keeps the table and its column definitions.
    if (overwrite)
        if (const int rc = run_direct(h, "DELETE FROM " + qtable, sqlshow))
            return rc;

    // The statement with its parameter markers, and the parameters.
    std::string sql, shown_head;
    // Held by pointer because the driver remembers addresses inside each param, and a growing
    // vector of plain params would move them.
    std::vector<std::unique_ptr<param>> params;
    if (!update) {
        std::string cols, marks;
        for (std::size_t k = 0; k < vars.size(); ++k) {
            cols += (k ? ", " : "") + odbc_quoteid(colnames[k]);
            marks += k ? ", ?" : "?";
        }
        // Kept without the markers so that sqlshow can append real values. Two variables a and b
        // give, quoting aside, INSERT INTO t (a, b) VALUES (?, ?).
        shown_head = "INSERT INTO " + qtable + " (" + cols + ") VALUES (";
        sql = shown_head + marks + ")";
    } else {
        sql = "UPDATE " + qtable + " SET ";
        for (std::size_t k = 0; k < vars.size(); ++k)
            sql += (k ? ", " : "") + odbc_quoteid(colnames[k]) + " = ?";
        // A missing value in the WHERE variable is sent as NULL, and in SQL a comparison with NULL
        // is not true, so that observation matches no row.
        sql += " WHERE " + odbc_quoteid(var_name(wherevar)) + " = ?";
    }
    odbc_state.last = f.SQLPrepare(h.stmt, sqltext(sql), SQL_NTS);
    if (!odbc_ok(odbc_state.last))
        return odbc_fail(h);
    // Markers are numbered from left to right, so the WHERE variable has to come last.
    std::vector<int> pvars = vars;
    if (update)
        pvars.push_back(wherevar);
    for (std::size_t k = 0; k < pvars.size(); ++k) {
        auto p = std::make_unique<param>();
        p->var = pvars[k];
        const bool as_text = quoted && !(update && k + 1 == pvars.size());
        odbc_state.last = bind_param(h.stmt, SQLUSMALLINT(k + 1), *p, as_text);
        if (!odbc_ok(odbc_state.last))
            return odbc_fail(h);
        params.push_back(std::move(p));
    }
    prs_ifahead ahead;  // the `if` test evaluated ahead (the loop writes to the database only)
    for (int i = first; i <= last; ++i) {
        if (brk_poll())
            return break_rc;
        if (!prs_ifobs(i))
            continue;
        // The driver reads the bound buffers during SQLExecute, so they must all hold this
        // observation's values by then.
        for (auto& p : params)
            fill_param(*p, i);
        // This text is for display; what runs is the prepared statement, whose numbers are not
        // rounded through a print format.
        if (sqlshow) {
            std::string s;
            if (!update) {
                s = shown_head;
                for (std::size_t k = 0; k < vars.size(); ++k)
                    s += (k ? ", " : "") + shown_value(vars[k], i, quoted, false);
                s += ")";
            } else {
                s = "UPDATE " + qtable + " SET ";
                for (std::size_t k = 0; k < vars.size(); ++k)
                    s += (k ? ", " : "") + odbc_quoteid(colnames[k]) + " = " + shown_value(vars[k], i, quoted, false);
                s += " WHERE " + odbc_quoteid(var_name(wherevar)) + " = " + shown_value(wherevar, i, false, true);
            }
            out_textin(OUT_TEXT, s);
            out_nl();
        }
        odbc_state.last = f.SQLExecute(h.stmt);
        // An UPDATE that matches no row reports "no data": not a failure.
        if (!odbc_ok(odbc_state.last) && odbc_state.last != SQL_NO_DATA)
            return odbc_fail(h);
    }
    return 0;
}

int odbc_exec_cmd(odbc_handles& h)
{
    const odbc_entry_t& f = odbc_state.fn;
    std::string sql;
    if (const int rc = statement_command(h, sql, "Sql command is required.\n", nullptr))
        return rc;
    if (const int rc = run_direct(h, sql, settings.debug))
        return rc;
    out_nlin(OUT_TEXT);
    SQLSMALLINT ncols = 0;
    odbc_state.last = f.SQLNumResultCols(h.stmt, &ncols);
    if (!odbc_ok(odbc_state.last))
        return odbc_fail(h);
    // Statements without a result set, such as CREATE TABLE, end here with both counts at zero.
    if (ncols <= 0) {
        res_r_scalar("r", 0);
        res_r_scalar("c", 0);
        return 0;
    }
    res_r_scalar("c", ncols);
    long rowno = 0, nrows = 0;
    const int rc = show_results(h, ncols, rowno, nrows);
    // Stored even when the display failed or was interrupted, and then holds the rows counted so
    // far.
    res_r_scalar("r", double(nrows));
    return rc;
}

// Takes the next statement, with its semicolon, from the front of r.pending and reads more of the
// file when none is complete. What follows the semicolon stays in pending for the next call. An
// empty statement with a return of 0 means the input is used up.
int odbc_nextsql(odbc_sqlreader& r, std::string& statement)
{
    statement.clear();
    // Kept across reads, so text already searched is not counted again when more is appended.
    std::size_t scanned = 0;
    int quotes = 0;
    for (;;) {
        for (; scanned < r.pending.size(); ++scanned) {
            const char c = r.pending[scanned];
            // A quote after a backslash is not counted. The test for position 0 avoids looking
            // before the start of the text.
            if ((c == '"' || c == '\'') && (scanned == 0 || r.pending[scanned - 1] != '\\'))
                ++quotes;
            // An odd count means the semicolon lies inside quotes: in values('a;b'); the first one
            // is passed over at a count of 1, and the second ends the statement at a count of 2.
            if (c == ';' && quotes % 2 == 0) {
                statement = r.pending.substr(0, scanned + 1);
                r.pending.erase(0, scanned + 1);
                return 0;
            }
        }
        if (r.eof) {
            r.pending.clear();  // text after the last ";" is not run
            return 0;
        }
        char window[128];
        const long n = fio_read(r.fd, window, 127);
        if (n <= 0) {
            r.eof = true;
            continue;
        }
        // A long statement keeps growing pending, so running out of memory becomes a return code
        // here.
        try {
            r.pending.append(window, std::size_t(n));
        } catch (const std::bad_alloc&) {
            return err_msg(RC_NOMEM_OS);
        }
    }
}

int odbc_sqlfile_cmd(odbc_handles& h)
{
    const odbc_entry_t& f = odbc_state.fn;
    std::string file;
    bool loud = false;
    if (const int rc = statement_command(h, file, "Path to SQL file is required.\n", &loud))
        return rc;
    odbc_sqlreader r;
    // Opened after the connection, so the failures before this point have no file to close.
    r.fd = fio_open(file.c_str(), FIO_QUIET);
    if (r.fd < 0)
        return err_file(603, file.c_str());
    long rowno = 0, nrows = 0;
    int rc = 0;
    for (;;) {
        std::string statement;
        if ((rc = odbc_nextsql(r, statement)) != 0 || statement.empty())
            break;
        if (settings.debug) {
            out_textin(OUT_TEXT, statement);
            out_nl();
        }
        // The statement before may have left a result set open, above all without `loud`, when its
        // rows are not fetched.
        f.SQLCloseCursor(h.stmt);
        odbc_state.last = f.SQLExecDirect(h.stmt, sqltext(statement), SQL_NTS);
        // An UPDATE or DELETE that touches no row reports SQL_NO_DATA, and the file goes on.
        if (!odbc_ok(odbc_state.last) && odbc_state.last != SQL_NO_DATA) {
            // Under debug the statement has already been printed above.
            if (!settings.debug) {
                out_textin(OUT_ERROR, statement);
                out_nl();
            }
            rc = odbc_fail(h);
            break;
        }
        if (loud) {
            SQLSMALLINT ncols = 0;
            // rowno is not reset between statements, so the row numbers run on through the whole
            // file.
            if (odbc_ok(f.SQLNumResultCols(h.stmt, &ncols)) && ncols > 0)
                if ((rc = show_results(h, ncols, rowno, nrows)) != 0)
                    break;
        }
        if (brk_poll()) {
            rc = break_rc;
            break;
        }
    }
    // The loop is left by break alone, so errors and interrupts also close the file here.
    fio_close(r.fd);
    return rc;
}
