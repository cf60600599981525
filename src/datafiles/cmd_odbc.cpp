// The odbc command: the dispatcher and the listing subcommands `list`,
// `query` and `describe`.
#include <algorithm>
#include <cstring>
#include <string>

#include "zanto/platform/break.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "odbc_private.h"

namespace {

// Reads the first word of the rest of the line (a quoted text whole, quotes
// removed); rest receives what follows it.  Empty before a comma or at the
// end.
std::string first_word(std::string& rest)
{
    // A null rest of the line is read as empty text, so a subcommand without arguments yields an
    // empty word and an empty rest.
    const char* p = tok_rest() ? tok_rest() : "";
    while (*p == ' ')
        ++p;
    std::string w;
    if (*p == '"') {
        // A text whose quote is never closed runs to the end of the line. With "my db", user(x)
        // the word is my db and rest starts at the comma, so the options can be parsed from there.
        const char* e = std::strchr(p + 1, '"');
        if (!e)
            e = p + std::strlen(p);
        w.assign(p + 1, std::size_t(e - p - 1));
        p = *e ? e + 1 : e;
    } else {
        const char* e = p;
        while (*e && *e != ' ' && *e != ',')
            ++e;
        w.assign(p, std::size_t(e - p));
        p = e;
    }
    rest = p;
    return w;
}


void result_text(const std::string& s)
{
    out_textin(OUT_RESULT, s);
    out_class = OUT_TEXT;  // kept on purpose: the caller's prints go on in the text class
}

std::string cut(const std::string& s, std::size_t n) { return s.size() > n ? s.substr(0, n) : s; }
// Reads up to the first zero byte, so the buffer passed in must hold a terminated string; the
// buffers here start out filled with zeros.
std::string text_of(const SQLCHAR* s) { return reinterpret_cast<const char*>(s); }

// Lists data sources through the environment handle alone, so no connection is opened and no
// connection options are read.
int odbc_list(odbc_handles& h)
{
    const odbc_entry_t& f = odbc_state.fn;
    out_nlin(OUT_TEXT);
    out_text("Data Source Name");
    // The heading is 16 characters long, which puts the second heading in column 36, where the
    // descriptions below it start too.
    out_spaces(35 - 16);
    out_text("Driver");
    out_nl();
    out_qtx("{hline 79}\n");
    for (;;) {
        // Cleared for each source, so no text from the row before can remain. The name has room
        // for 32 characters and the terminator.
        SQLCHAR name[33] = {}, desc[256] = {};
        SQLSMALLINT nlen = 0, dlen = 0;
        odbc_state.last = f.SQLDataSources(h.env, SQL_FETCH_NEXT, name, sizeof name, &nlen, desc, sizeof desc, &dlen);
        if (!odbc_ok(odbc_state.last))
            break;
        const std::string n = text_of(name);
        out_qtx("{zanto odbc query \"" + n + "\":" + n + "}");
        // A name has at most 32 characters, so at least 3 blanks separate it from the description.
        out_spaces(35 - int(n.size()));
        // 35 columns plus at most 43 characters make 78, so the line stays within the rule of 79.
        out_text(cut(text_of(desc), 43));
        if (out_nl())
            return break_rc;
    }
    out_qtx("{hline 79}\n");
    return 0;
}

// Settles the name and the options before it connects, then lists the tables that SQLTables
// reports. Its early returns leave the handles open, because cmd_odbc disconnects after every
// subcommand.
int odbc_query(odbc_handles& h)
{
    const odbc_entry_t& f = odbc_state.fn;
    std::string rest;
    const std::string name = first_word(rest);
    if (name.size() > 129) {
        out_err("DataSourceName too long\n");
        return RC_SYNTAX;
    }
    if (const int rc = odbc_parse_options(rest))
        return rc;
    if (const int rc = odbc_connopts(false))
        return rc;
    if (const int rc = prs_opt_check())
        return rc;
    // Stored only once the options have passed. Without a name, the dsn already held in the shared
    // state is used, which may come from an earlier odbc command.
    if (!name.empty())
        odbc_state.dsn = name;
    if (odbc_state.dsn.empty()) {
        out_err("no DataSourceName specified\n");
        return RC_SYNTAX;
    }
    if (!odbc_ok(odbc_driverconnect(h, false))) {
        // No statement exists yet, so the diagnostics can come only from the environment and the
        // connection.
        odbc_diag(h.env, h.dbc, SQL_NULL_HSTMT);
        odbc_sqlerror(odbc_state.last, h.dbc, SQL_HANDLE_DBC);
        return 682;
    }
    SQLCHAR path[255] = {};
    SQLSMALLINT len = 0;
    odbc_state.last = f.SQLGetInfo(h.dbc, SQL_DATABASE_NAME, path, sizeof path, &len);
    if (!odbc_ok(odbc_state.last))
        return odbc_fail(h);
    odbc_state.last = f.SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.stmt);
    if (!odbc_ok(odbc_state.last)) {
        // Marks the statement as absent before the error path and the later disconnect receive h,
        // so neither takes it for an allocated one.
        h.stmt = SQL_NULL_HSTMT;
        return odbc_fail(h);
    }
    const bool wb = odbc_iswb(h);
    SQLCHAR pattern[] = "%", type[] = "TABLE";
    // The pattern % matches every table name. A null type sets no filter and lets other kinds of
    // table through; otherwise only entries of type TABLE are returned, 5 being the length of that
    // word.
    odbc_state.last = f.SQLTables(h.stmt, nullptr, 0, nullptr, 0, pattern, SQL_NTS, wb ? nullptr : type, wb ? 0 : 5);
    if (!odbc_ok(odbc_state.last))
        return odbc_fail(h);
    SQLCHAR table[129] = {};
    // Column 3 of the SQLTables result is the table name. It is bound once, and each SQLFetch then
    // overwrites the same buffer.
    odbc_state.last = f.SQLBindCol(h.stmt, 3, SQL_C_CHAR, table, sizeof table, nullptr);
    if (!odbc_ok(odbc_state.last))
        return odbc_fail(h);
    out_nlin(OUT_TEXT);
    out_text("DataSource: ");
    result_text(odbc_state.dsn);
    out_nl();
    out_text("Path      : ");
    result_text(text_of(path));
    out_nl();
    out_qtx("{hline 79}\n");
    for (;;) {
        odbc_state.last = f.SQLFetch(h.stmt);
        // Tested before odbc_ok because running out of rows is the normal end of the list and must
        // not be reported as a failure.
        if (odbc_state.last == SQL_NO_DATA)
            break;
        if (!odbc_ok(odbc_state.last))
            return odbc_fail(h);
        const std::string t = text_of(table);
        // Each name becomes a link that runs odbc desc on that table, so subcommand must go on
        // accepting this abbreviation.
        out_qtx("{zanto odbc desc \"" + t + "\", dialog(complete):" + t + "}\n");
        if (break_rc)
            return break_rc;
    }
    out_qtx("{hline 79}\n");
    return 0;
}

// Prints one row of two columns. A name over 32 characters is cut and marked with two dots, which
// makes 34, so at least 9 blanks remain before the second column at 44.
void describe_row(const std::string& a, const std::string& b, bool heading)
{
    const std::string first = a.size() > 32 ? a.substr(0, 32) + ".." : a;
    if (heading)
        out_text(first);
    else
        result_text(first);
    out_spaces(43 - int(first.size()));
    out_text(b);
    out_nl();
}

// Follows the same course as odbc_query, but the word on the line is a table, so the data source
// must come from the options or from the shared state.
int odbc_describe(odbc_handles& h)
{
    const odbc_entry_t& f = odbc_state.fn;
    std::string rest;
    const std::string table = first_word(rest);
    if (table.empty()) {
        out_err("must specify a TableName\n");
        return RC_SYNTAX;
    }
    if (const int rc = odbc_parse_options(rest))
        return rc;
    if (const int rc = odbc_connopts(true))
        return rc;
    if (const int rc = prs_opt_check())
        return rc;
    if (odbc_state.dsn.empty()) {
        out_err("dsn() required\n");
        return RC_SYNTAX;
    }
    if (!odbc_ok(odbc_driverconnect(h, false))) {
        out_markupin(
            OUT_ERROR,
            "{p}failure to connect to the datasource; check ODBC datasource name settings in odbc.ini{p_end}\n");
        return 682;
    }
    odbc_state.last = f.SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.stmt);
    if (!odbc_ok(odbc_state.last)) {
        h.stmt = SQL_NULL_HSTMT;
        return odbc_fail(h);
    }
    // SQLColumns takes a pointer to writable characters, so it is given a copy and table stays
    // const for the output below.
    std::string tname = table;
    odbc_state.last =
        f.SQLColumns(h.stmt, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(tname.data()), SQL_NTS, nullptr, 0);
    if (!odbc_ok(odbc_state.last))
        return odbc_fail(h);
    SQLCHAR colname[129] = {}, coltype[129] = {};
    // Columns 4 and 6 of the SQLColumns result are the column's name and its type name. The second
    // bind runs only if the first succeeded, so the single check after them covers both.
    odbc_state.last = f.SQLBindCol(h.stmt, 4, SQL_C_CHAR, colname, sizeof colname, nullptr);
    if (odbc_ok(odbc_state.last))
        odbc_state.last = f.SQLBindCol(h.stmt, 6, SQL_C_CHAR, coltype, sizeof coltype, nullptr);
    if (!odbc_ok(odbc_state.last))
        return odbc_fail(h);
    const std::string& dsn = odbc_state.dsn;
    out_nlin(OUT_TEXT);
    out_text("DataSource: ");
    result_text(dsn);
    out_qtx(" ({zanto odbc query \"" + dsn + "\", dialog(complete):query})\n");
    out_text("Table:      ");
    result_text(table);
    out_qtx(" ({zanto odbc load, table(\"" + table + "\") dialog(complete):load})\n");
    out_qtx("{hline 79}\n");
    describe_row("Variable Name", "Variable Type", true);
    out_qtx("{hline 79}\n");
    for (;;) {
        odbc_state.last = f.SQLFetch(h.stmt);
        if (odbc_state.last == SQL_NO_DATA)
            break;
        if (!odbc_ok(odbc_state.last))
            return odbc_fail(h);
        describe_row(text_of(colname), text_of(coltype), false);
        if (break_rc)
            return break_rc;
    }
    out_qtx("{hline 79}\n");
    return 0;
}

enum class sub { none, list, query, describe, load, insert, update, exec, sqlfile };

// Each word is listed with its shortest accepted abbreviation: desc has 4 letters and describe
// needs 3. No two words share their first two letters, so the order of the table does not matter.
sub subcommand(const char* w)
{
    const struct {
        const char* name;
        int min;
        sub s;
    } table[] = {
        {"list", 2, sub::list}, {"query", 1, sub::query},     {"describe", 3, sub::describe},
        {"load", 2, sub::load}, {"insert", 2, sub::insert},   {"update", 2, sub::update},
        {"exec", 3, sub::exec}, {"sqlfile", 3, sub::sqlfile},
    };
    for (const auto& e : table)
        if (prs_isabbrev(w, e.name, e.min))
            return e.s;
    return sub::none;
}

}  // namespace

int cmd_odbc(int)
{
    tok_stateguard guard;
    // Comes first because the subcommands make their ODBC calls through the entry points in
    // odbc_state.fn.
    if (const int rc = odbc_load())
        return rc;
    // Runs once, at the first odbc command that gets this far. Later commands keep the stored
    // connection settings, which lets them omit the data source.
    if (!odbc_state.params_cleared) {
        odbc_state.params_cleared = true;
        odbc_state.dsn.clear();
        odbc_state.user.clear();
        odbc_state.password.clear();
        odbc_state.completion = SQL_DRIVER_NOPROMPT;
    }
    // Takes the subcommand off the line, so the subcommands find their own arguments in tok_rest.
    const std::string word = tok_next(tok_delims_std);
    if (word.empty())
        return err_msg(RC_SYNTAX);
    const sub s = subcommand(word.c_str());
    if (s == sub::none)
        return err_notallowed(word.c_str());
    odbc_handles h;
    if (const int rc = odbc_alloc(h))
        return rc;
    int rc = 0;
    switch (s) {
    case sub::list: rc = odbc_list(h); break;
    case sub::query: rc = odbc_query(h); break;
    case sub::describe: rc = odbc_describe(h); break;
    case sub::load: rc = odbc_load_cmd(h); break;
    case sub::insert: rc = odbc_insert_cmd(h, false); break;
    case sub::update: rc = odbc_insert_cmd(h, true); break;
    case sub::exec: rc = odbc_exec_cmd(h); break;
    case sub::sqlfile: rc = odbc_sqlfile_cmd(h); break;
    case sub::none: break;
    }
    // Every subcommand comes back here, failed or not, so each may return at any point without
    // closing its handles.
    odbc_disconnect(h, false);
    return rc;
}
