// odbc load: a table, or the result of a query, read into the empty dataset.
//
// Integer columns are fetched as doubles: a driver may wrap a value that
// does not fit a 32-bit buffer without reporting it, whereas a double holds
// every integer below 2^53 exactly.  A value too large for the variable's
// storage type promotes the variable, as `replace` does.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zanto/core/made_number.h"
#include "zanto/lang/argparse.h"
#include "zanto/interp/interp.h"
#include "zanto/platform/break.h"
#include "zanto/data/dataset.h"
#include "zanto/data/datamgmt.h"
#include "zanto/core/dates.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/data/varlabels.h"
#include "odbc_private.h"
#include "dta_private.h"


namespace {

// Each kind fixes the C type the column is bound with further down: SQL_C_CHAR, SQL_C_DOUBLE,
// SQL_C_DATE or SQL_C_TYPE_TIMESTAMP. A column of kind none is not bound at all.
enum class bound { text, number, date, timestamp, none };

// One bound result column and the variable it feeds.
struct binding {
    // Position of the column in the result, from 1. It can differ from the variable's number,
    // since columns may be skipped or picked in another order.
    SQLUSMALLINT column = 0;
    bound kind = bound::none;
    int type = 0;       // storage type of the variable
    bool date = false;  // the variable shows dates ("%td")
    SQLLEN ind = 0;     // length or SQL_NULL_DATA
    double number = 0;
    // Bound with a length of type + 1 bytes, the last for the terminating NUL, so the cap
    // DS_STRUSER must not exceed 80.
    char text[81] = {};
    DATE_STRUCT d{};
    TIMESTAMP_STRUCT ts{};
};

struct load_options {
    bool lowercase = false, allstring = false, datestring = false;
};

// The type to bind and the storage type of a column (bound::none when not
// supported).
void column_type(SQLSMALLINT sqltype, SQLULEN size, const load_options& o, binding& b)
{
    // The string width is the column size capped at DS_STRUSER; taking the minimum before the cast
    // keeps a huge size from overflowing int. A reported size of 0 leaves the kind at none, so the
    // column counts as unsupported.
    const auto as_text = [&] {
        const int w = int(std::min<SQLULEN>(size, DS_STRUSER));
        if (w < 1)
            return;
        b.kind = bound::text;
        b.type = w;
    };
    b.kind = bound::none;
    b.date = false;
    // Tested ahead of the switch, so with allstring even a type the switch does not know is loaded
    // as text, provided it reports a size.
    if (o.allstring)
        return as_text();
    switch (sqltype) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_TIME:
    case SQL_TYPE_TIME: return as_text();
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
        b.kind = bound::number;
        b.type = DS_DOUBLE;
        return;
    // The integer types given here and below are starting points; promote_for_row widens them when
    // a fetched value does not fit.
    case SQL_INTEGER:
    case SQL_BIGINT:
        b.kind = bound::number;
        b.type = DS_LONG;
        return;
    case SQL_SMALLINT:
    case SQL_BIT:
    case SQL_TINYINT:
        b.kind = bound::number;
        b.type = DS_INT;
        return;
    // The older ODBC 2 type codes are fetched into a DATE_STRUCT, which drops the time of day of a
    // timestamp.
    case SQL_DATE:
    case SQL_TIMESTAMP:
        if (o.datestring)
            return as_text();
        b.kind = bound::date;
        b.type = DS_DOUBLE;
        b.date = true;
        return;
    // A plain date is also fetched through a TIMESTAMP_STRUCT, which the driver manager's
    // conversions allow. store_row takes just month, day and year from it.
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
        if (o.datestring)
            return as_text();
        b.kind = bound::timestamp;
        b.type = DS_DOUBLE;
        b.date = true;
        return;
    default: return;
    }
}

// A column name as a variable name: lower case when asked, blanks as "_".
std::string var_from_column(std::string name, bool lowercase)
{
    // Changes ASCII capitals and blanks only: "Order Date" gives "Order_Date", or "order_date"
    // with lowercase. The result may still be no valid name, so both callers pass it to
    // lex_chkname.
    for (char& c : name) {
        if (lowercase && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c == ' ')
            c = '_';
    }
    return name;
}

// Splits the line at the first word "if" or "in" or at the first comma:
// the variable specification before it, the clauses and options from it on.
void split_line(const std::string& line, std::string& pre, std::string& post)
{
    // Words are compared whole, so a variable called "income" does not end the specification. "id
    // name=cust if id>5, dsn(x)" gives pre "id name=cust " and post "if id>5, dsn(x)"; with no
    // clause or comma, post is empty.
    std::size_t p = 0;
    const std::size_t n = line.size();
    while (p < n) {
        while (p < n && line[p] == ' ')
            ++p;
        if (p >= n || line[p] == ',')
            break;
        std::size_t e = p;
        while (e < n && line[e] != ' ' && line[e] != ',')
            ++e;
        const std::string w = line.substr(p, e - p);
        if (w == "if" || w == "in")
            break;
        p = e;
    }
    pre = line.substr(0, p);
    post = line.substr(p);
}

// The elements of the variable specification: (variable, column) pairs; the
// column is the variable's own name without "=".
int read_varspec(const std::string& pre, std::vector<std::pair<std::string, std::string>>& out)
{
    // First cut the text into words, with "=" a word of its own whether or not blanks surround it.
    // "id=cust_id name" becomes id, =, cust_id, name and yields the pairs (id, cust_id) and (name,
    // name).
    std::vector<std::string> words;
    std::string w;
    for (char c : pre) {
        if (c == ' ' || c == '=') {
            if (!w.empty())
                words.push_back(w);
            w.clear();
            if (c == '=')
                words.push_back("=");
        } else {
            w += c;
        }
    }
    if (!w.empty())
        words.push_back(w);
    for (std::size_t k = 0; k < words.size(); ++k) {
        // Complete pairs are consumed whole, so an "=" met here has no variable before it: it
        // opens the text or follows a finished pair, as the second one in "a=b=c".
        if (words[k] == "=")
            return err_foundwhere("=", false, "varname", false);
        const bool pair = k + 1 < words.size() && words[k + 1] == "=";
        if (!pair) {
            out.emplace_back(words[k], words[k]);
            continue;
        }
        if (k + 2 >= words.size() || words[k + 2] == "=")
            return err_required("column name");
        out.emplace_back(words[k], words[k + 2]);
        // Skips the "=" and the column name; the loop's own increment passes the variable.
        k += 2;
    }
    return 0;
}

// Runs the standard parser over the clauses and options. The load calls it once with syntax_only,
// before the variables named in an if clause exist, and again without it once they have been
// added.
int parse_post(const std::string& post, bool syntax_only)
{
    prs_spec_reset();
    tok_begin(post.c_str());
    return prs_standard({.varlist = prs_notallowed,
                         .if_clause = syntax_only ? prs_if_syntaxonly : prs_optional,
                         .in_range = prs_in_unbounded,
                         .options = prs_allowed});
}

// Stores the fetched row into observation i.
void store_row(const std::vector<std::unique_ptr<binding>>& binds, int i)
{
    for (std::size_t k = 0; k < binds.size(); ++k) {
        const binding& b = *binds[k];
        // Binding k feeds variable k + 1. This holds because the load starts on an empty dataset
        // and adds its variables in the order of binds.
        const int v = int(k) + 1;
        // Has to come before the null test: nothing was bound for this kind, so its indicator says
        // nothing about the row.
        if (b.kind == bound::none) {
            ds_putnum(v, i, DS_MISSING);
            continue;
        }
        const bool null = b.ind == SQL_NULL_DATA;
        switch (b.kind) {
        case bound::text: ds_putstrz(v, i, null ? "" : b.text); break;
        case bound::number: ds_putnum(v, i, null ? DS_MISSING : b.number); break;
        case bound::date: ds_putnum(v, i, null ? DS_MISSING : date_mdy(b.d.month, b.d.day, b.d.year)); break;
        case bound::timestamp: ds_putnum(v, i, null ? DS_MISSING : date_mdy(b.ts.month, b.ts.day, b.ts.year)); break;
        case bound::none: break;
        }
    }
}

// Promotes integer variables whose fetched value does not fit (before the
// row is stored: the promotion rewrites the rows kept so far).
int promote_for_row(const std::vector<std::unique_ptr<binding>>& binds)
{
    for (std::size_t k = 0; k < binds.size(); ++k) {
        binding& b = *binds[k];
        // A double is already the widest numeric type used here, and for a null the number buffer
        // holds no value of this row, so testing it could promote for nothing.
        if (b.kind != bound::number || b.ind == SQL_NULL_DATA || b.type == DS_DOUBLE)
            continue;
        const int need = var_fittype(b.type, b.number);
        if (need == b.type)
            continue;
        if (const int rc = var_retype(int(k) + 1, need, ds_nobs()))
            return rc;
        // Later rows are compared with the new type. The column needs no new binding, since the
        // fetch buffer is a double whatever the storage type.
        b.type = need;
    }
    return 0;
}

// Prints the memory hint, drops the rows loaded so far by setting the count to 0, and hands back
// the caller's code. The variables stay defined.
int no_room(int rc)
{
    out_err("As a possible solution, try increasing memory using -set memory-\n");
    ds_obsarea.nobs = 0;
    return rc;
}

}  // namespace

// Checks the whole command before connecting, then runs the query, describes its columns, and
// creates and binds one variable after another before fetching rows. The binding buffers are
// filled by SQLFetch, so binds has to outlive the fetch loop. Returns 0, a parser or dataset code,
// 683 when a column cannot be described, found or bound, or 682 when a fetch fails.
int odbc_load_cmd(odbc_handles& h)
{
    const odbc_entry_t& f = odbc_state.fn;
    SQLRETURN& last = odbc_state.last;
    // Copied because the text is split and parsed twice, and the tokenizer is pointed at another
    // string for each parse.
    const std::string line = tok_rest() ? tok_rest() : "";
    tok_begin(line.c_str());
    prs_clear_first();
    if (ds_nvar() > 0 || ds_nobs() > 0)
        return err_msg(18);

    std::string pre, post;
    split_line(line, pre, post);
    // The syntax-only pass reports a malformed clause before any connection is made, and makes the
    // options available to the lookups that follow.
    if (const int rc = parse_post(post, true))
        return rc;
    // The dataset is known to be empty by now, so these options matter just for the changed flag,
    // which can be set without any data.
    const bool clear = prs_opt_find(false, 5, "clear") || prs_opt_find(false, 7, "replace");
    if (!clear && ds_obsarea.changed)
        return err_msg(RC_DATALOST);
    char buf[1024];
    prs_opt_string("table", 1, buf, sizeof buf);
    const std::string table = odbc_unquote(buf);
    // A query can be long, so its buffer follows ds_vartab.macrolen, with 1024 bytes as the least.
    std::vector<char> sqlbuf(std::size_t(std::max(ds_vartab.macrolen, 1024)));
    prs_opt_string("exec", 1, sqlbuf.data(), sqlbuf.size());
    const std::string execsql = odbc_unquote(sqlbuf.data());
    load_options o;
    const bool noquote = prs_opt_find(false, 3, "noquote") != 0;
    o.lowercase = prs_opt_find(false, 3, "lowercase") != 0;
    const bool sqlshow = prs_opt_find(false, 3, "sqlshow") != 0;
    o.allstring = prs_opt_find(false, 6, "allstring") != 0;
    o.datestring = prs_opt_find(false, 7, "datestring") != 0;
    if (const int rc = odbc_connopts(true))
        return rc;
    if (const int rc = prs_opt_check())
        return rc;
    if (!table.empty() && !execsql.empty()) {
        out_err("table() and exec() are mutually exclusive\n");
        return RC_SYNTAX;
    }
    if (table.empty() && execsql.empty()) {
        out_err("table() or exec() is required\n");
        return RC_SYNTAX;
    }
    if (table.size() > 128) {
        out_err("option table() incorrectly specified\n");
        return RC_SYNTAX;
    }
    // The data source is remembered between commands, so dsn() may be left out once an earlier
    // command has set it.
    if (odbc_state.dsn.empty()) {
        out_err("dsn() required\n");
        return RC_SYNTAX;
    }
    std::vector<std::pair<std::string, std::string>> spec;
    if (const int rc = read_varspec(pre, spec))
        return rc;

    if (const int rc = odbc_open(h, true))
        return rc;
    // The text of exec() is sent as given. A table name is quoted as one identifier, so
    // sales.orders becomes "sales.orders", a single name containing a dot; noquote sends it bare,
    // which lets the server read it as schema and table.
    const std::string sql = !execsql.empty() ? execsql : "SELECT * FROM " + (noquote ? table : odbc_quoteid(table));
    if (sqlshow) {
        out_textin(OUT_TEXT, sql);
        out_nl();
    }
    last = f.SQLExecDirect(h.stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    if (!odbc_ok(last))
        return odbc_fail(h);

    // The columns and their variables.
    SQLSMALLINT ncols = 0;
    last = f.SQLNumResultCols(h.stmt, &ncols);
    if (!odbc_ok(last))
        return odbc_fail(h);
    struct column_info {
        std::string name;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
    };
    std::vector<column_info> cols(std::size_t(std::max<SQLSMALLINT>(ncols, 0)));
    for (SQLSMALLINT c = 1; c <= ncols; ++c) {
        SQLCHAR name[128] = {};
        SQLSMALLINT len = 0, decimals = 0, nullable = 0;
        column_info& ci = cols[std::size_t(c - 1)];
        // A name longer than 127 bytes is cut to fit the buffer; the driver then reports
        // SQL_SUCCESS_WITH_INFO, which odbc_ok accepts.
        last = f.SQLDescribeCol(h.stmt, SQLUSMALLINT(c), name, sizeof name, &len, &ci.type, &ci.size, &decimals,
                                &nullable);
        if (!odbc_ok(last)) {
            odbc_sqlerror(last, h.stmt, SQL_HANDLE_STMT);
            return 683;
        }
        ci.name = reinterpret_cast<const char*>(name);
    }
    // The driver keeps the addresses of the buffers inside these objects. Holding them by pointer
    // keeps those addresses fixed while the vector grows.
    std::vector<std::unique_ptr<binding>> binds;
    std::vector<std::string> names;
    if (spec.empty()) {
        for (SQLSMALLINT c = 1; c <= ncols; ++c) {
            const column_info& ci = cols[std::size_t(c - 1)];
            auto b = std::make_unique<binding>();
            b->column = SQLUSMALLINT(c);
            column_type(ci.type, ci.size, o, *b);
            if (b->kind == bound::none) {
                out_textin(OUT_TEXT, "note: " + ci.name + " is of a type not supported in Zanto; skipped\n");
                continue;
            }
            std::string vn = var_from_column(ci.name, o.lowercase);
            // Without a specification a bad name does not stop the load: the variable is named
            // after its column's position, so a rejected name in the third column becomes var3.
            if (lex_chkname(vn.c_str(), false) != 0) {
                const std::string nn = "var" + std::to_string(c);
                out_err(" - converted " + vn + " to " + nn + "\n");
                vn = nn;
            }
            names.push_back(vn);
            binds.push_back(std::move(b));
        }
    } else {
        for (const auto& [var, colname] : spec) {
            SQLSMALLINT found = 0;
            // The match is exact, case included, against the name the driver reported; lowercase
            // affects the variable's name alone. Of several columns with the same name, the first
            // is taken.
            for (SQLSMALLINT c = 1; c <= ncols && !found; ++c)
                if (cols[std::size_t(c - 1)].name == colname)
                    found = c;
            if (!found) {
                out_err("variable " + colname + " not found\n");
                return 683;
            }
            const std::string vn = var_from_column(var, o.lowercase);
            // Here the user typed the name, so an invalid one is an error instead of being
            // replaced.
            if (const int rc = lex_chkname(vn.c_str(), true))
                return rc;
            auto b = std::make_unique<binding>();
            b->column = SQLUSMALLINT(found);
            const column_info& ci = cols[std::size_t(found - 1)];
            column_type(ci.type, ci.size, o, *b);
            // A column asked for by name keeps its variable, unlike in the branch above, which
            // skips it. It is not bound, and store_row fills it with missing values.
            if (b->kind == bound::none) {
                out_textin(OUT_TEXT, "note: " + ci.name + " is of a type not supported in Zanto; stored as missing\n");
                b->type = DS_BYTE;
            }
            names.push_back(vn);
            binds.push_back(std::move(b));
        }
    }
    for (std::size_t k = 0; k < binds.size(); ++k) {
        binding& b = *binds[k];
        if (b.kind != bound::none) {
            switch (b.kind) {
            case bound::text:
                // The length includes the NUL. Text wider than the variable is cut by the driver
                // with SQL_SUCCESS_WITH_INFO, which the fetch loop accepts as a good row.
                last = f.SQLBindCol(h.stmt, b.column, SQL_C_CHAR, b.text, SQLLEN(b.type + 1), &b.ind);
                break;
            case bound::number:
                last = f.SQLBindCol(h.stmt, b.column, SQL_C_DOUBLE, &b.number, sizeof b.number, &b.ind);
                break;
            case bound::date: last = f.SQLBindCol(h.stmt, b.column, SQL_C_DATE, &b.d, sizeof b.d, &b.ind); break;
            default: last = f.SQLBindCol(h.stmt, b.column, SQL_C_TYPE_TIMESTAMP, &b.ts, sizeof b.ts, &b.ind); break;
            }
            if (!odbc_ok(last)) {
                odbc_sqlerror(last, h.stmt, SQL_HANDLE_STMT);
                return 683;
            }
        }
        if (const int rc = var_add(names[k].c_str(), b.type))
            return rc;
        const int v = ds_nvar();
        ds_obsarea.nvar_committed = v;
        if (b.date)
            std::snprintf(ds_vartab.fmt[v - 1], 12, "%%td");
        if (b.kind != bound::none) {
            char label[82] = {};
            SQLSMALLINT len = 0;
            // Requires plain SQL_SUCCESS, so a label cut to fit the buffer is not used. A label
            // equal to the variable's name is left out too; "Order Date" is kept as the label of
            // Order_Date.
            if (f.SQLColAttribute(h.stmt, b.column, SQL_DESC_LABEL, label, sizeof label, &len, nullptr) ==
                    SQL_SUCCESS &&
                names[k] != label)
                var_setlabel(v, label);
        }
    }

    // The if and in clauses, now that the variables exist.
    bool in_given = false;
    int in_first = 1, in_last = 0;
    const bool selection = prs_cmd.if_given || prs_cmd.in_given;
    if (selection) {
        // The second parse can resolve the variable names in the if clause. If it fails, the
        // variables just added are removed again.
        if (const int rc = parse_post(post, false)) {
            ds_clear(true);
            return rc;
        }
        in_given = prs_cmd.in_given;
        in_first = prs_cmd.in_first;
        in_last = prs_cmd.in_last;
    }

    // The rows.
    long row = 0;
    for (;;) {
        if (brk_poll())
            return break_rc;
        last = f.SQLFetch(h.stmt);
        if (last == SQL_NO_DATA)
            break;
        // A failed fetch shows its diagnostics and ends the loop instead of returning, so the rows
        // already stored are kept and 682 is returned at the end.
        if (!odbc_ok(last)) {
            odbc_fail(h);
            break;
        }
        ++row;
        // A driver's double at or above "." (1e308, an infinity, a NaN) is
        // ".", as every number read from outside is.
        for (auto& b : binds)
            if (b->kind == bound::number && b->ind != SQL_NULL_DATA)
                b->number = ds_madenum(b->number);
        // The in range counts rows of the result, before the if clause is applied. With "in 3/5"
        // rows 1 and 2 are fetched and passed over, 3 to 5 are considered, and fetching row 6 ends
        // the loop.
        if (in_given && (row < in_first || row > in_last)) {
            if (row > in_last)
                break;
            continue;
        }
        const int n = ds_nobs();
        if (const int rc = prs_check_irange("obs", n + 1, 0, ds_maxobs() - 1))
            return no_room(rc);
        if (const int rc = promote_for_row(binds))
            return rc;
        if (n >= ds_obsarea.mobs) {
            const int rc = ds_growobs(1);
            // Success is judged by whether there is room now, not by the code alone; 901 is
            // returned when there is none and ds_growobs gave 0.
            if (n >= ds_obsarea.mobs)
                return err_msg(rc ? rc : 901);
        }
        store_row(binds, n + 1);
        ds_obsarea.nobs = n + 1;
        // The condition is evaluated on an observation in the dataset, so the row has to be stored
        // and counted first. With 4 rows kept, the next goes into observation 5; if rejected, the
        // count returns to 4 and the following row overwrites it.
        if (selection && !prs_ifobs(n + 1))
            ds_obsarea.nobs = n;
    }
    // The loop ends normally with SQL_NO_DATA, or with a successful fetch when the in range is
    // exhausted; any other result means the fetch failed.
    const bool failed = last != SQL_NO_DATA && !odbc_ok(last);
    ds_obsarea.nvar_committed = ds_nvar();
    ds_obsarea.changed = true;
    return failed ? 682 : 0;
}
