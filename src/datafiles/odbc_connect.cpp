// The ODBC connection layer: loading the driver manager, the handles, the
// connection string and the remembered parameters, and the report of ODBC
// failures.
//
// There is no window to own the dialogs a driver may want to show: the
// driver manager receives no window handle, so a connection that needs a
// dialog fails with the driver's diagnostics.
#include <cstdio>
#include <cstring>
#include <string>

#include "zanto/lang/parse.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/lang/results.h"
#include "zanto/platform/settings.h"
#include "odbc_private.h"
#include "dta_private.h"

// Loads the ODBC driver manager at run time, opens connections through it and turns its failures
// into messages and return codes. The functions share odbc_state, which holds the entry points,
// the remembered connection parameters and the last ODBC result. odbc_load must succeed before
// anything is called through fn; odbc_alloc then makes the environment and connection handles, and
// odbc_driverconnect connects with the parameters that odbc_connopts or odbc_connect stored. With
// a statement handle in place, odbc_nextname lists tables or columns one at a time.
// odbc_disconnect releases the handles and readies the state for a new listing.
odbc_state_t odbc_state;


namespace {

// A connection-string value: in braces (inner "}" doubled) when it holds a
// character that would end it or start a braced value.
std::string connvalue(const std::string& v)
{
    if (v.find_first_of(";{}") == std::string::npos)
        return v;
    // For example, a;b} becomes {a;b}}}: the inner brace is doubled and the last one closes the
    // value.
    std::string s = "{";
    for (char c : v) {
        s += c;
        if (c == '}')
            s += '}';
    }
    return s + "}";
}

// The pointer is valid only while the string lives and is unchanged.
const SQLCHAR* sqltext(const std::string& s) { return reinterpret_cast<const SQLCHAR*>(s.c_str()); }

}  // namespace

int odbc_load(const char* libname)
{
    odbc_state_t& st = odbc_state;
    // The library is loaded once. If an earlier load found a function missing, lib is set but
    // complete is not, and later calls return 680 without printing the messages again.
    if (st.lib)
        return st.complete ? 0 : 680;
    std::string why;
    void* lib = plat_dlopen(libname, &why);
    if (!lib) {
        out_errline(std::string("The ") + libname + " could not be found on this system.\n");
        out_errline("Contact your system administrator for instructions on how \n");
        out_errline("to install the latest version of this library.\n");
        out_errline("\n");
        out_errline("Until then, ODBC services will be unavailable.\n");
        return 680;
    }
    st.lib = lib;
    st.fn = odbc_entry_t{};
// The function's name serves three times: as the member of fn, as the symbol looked up, and as the
// prototype that gives the pointer its type. The first name not found ends the load with 680.
#define ZODBC_RESOLVE(name)                                                                           \
    st.fn.name = reinterpret_cast<decltype(&::name)>(plat_dlsym(lib, #name));                         \
    if (!st.fn.name) {                                                                                \
        out_errline(std::string("The function " #name " could not be found in ") + libname + ", \n"); \
        return out_errline("therefore, some ODBC services may be unavailable.\n", 680);               \
    }
    ZODBC_FUNCTIONS(ZODBC_RESOLVE)
#undef ZODBC_RESOLVE
    st.complete = true;
    return 0;
}

// Clears the entry points together with the library, since they point into it; a later odbc_load
// then starts afresh. Handles must be released before this, as freeing them goes through fn.
void odbc_unload()
{
    if (odbc_state.lib)
        plat_dlclose(odbc_state.lib);
    odbc_state.lib = nullptr;
    odbc_state.complete = false;
    odbc_state.fn = odbc_entry_t{};
}

// On failure frees what it had made and leaves the handles null, so the caller has nothing to
// release.
int odbc_alloc(odbc_handles& h)
{
    const odbc_entry_t& f = odbc_state.fn;
    SQLRETURN& last = odbc_state.last;
    last = f.SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.env);
    if (!odbc_ok(last)) {
        h.env = SQL_NULL_HENV;
        out_errline("failed to allocate environment handle\n");
        return 682;
    }
    // ODBC requires the version to be set on the environment before a connection handle is
    // allocated from it.
    last = f.SQLSetEnvAttr(h.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), SQL_IS_UINTEGER);
    if (!odbc_ok(last)) {
        out_errline("failed to set the odbc application version to 3.x\n");
        f.SQLFreeHandle(SQL_HANDLE_ENV, h.env);
        h.env = SQL_NULL_HENV;
        return 682;
    }
    last = f.SQLAllocHandle(SQL_HANDLE_DBC, h.env, &h.dbc);
    if (!odbc_ok(last)) {
        h.dbc = SQL_NULL_HDBC;
        out_errline("failed to allocate connection handle\n");
        f.SQLFreeHandle(SQL_HANDLE_ENV, h.env);
        h.env = SQL_NULL_HENV;
        return 682;
    }
    return 0;
}

void odbc_disconnect(odbc_handles& h, bool keep)
{
    const odbc_entry_t& f = odbc_state.fn;
    if (!keep) {
        if (h.stmt != SQL_NULL_HSTMT)
            f.SQLFreeHandle(SQL_HANDLE_STMT, h.stmt);
        h.stmt = SQL_NULL_HSTMT;
        if (h.dbc != SQL_NULL_HDBC)
            f.SQLDisconnect(h.dbc);
    }
    // ODBC wants the connection freed before the environment it was allocated from.
    if (h.dbc != SQL_NULL_HDBC)
        f.SQLFreeHandle(SQL_HANDLE_DBC, h.dbc);
    if (h.env != SQL_NULL_HENV)
        f.SQLFreeHandle(SQL_HANDLE_ENV, h.env);
    h.dbc = SQL_NULL_HDBC;
    h.env = SQL_NULL_HENV;
    // The next listing runs on a new statement, which has no query and no bound column yet, so
    // odbc_nextname has to set them up again.
    odbc_state.first_listing = true;
}

std::string odbc_connstring()
{
    const odbc_state_t& st = odbc_state;
    std::string s = "DSN=" + connvalue(st.dsn) + ";";
    if (!st.user.empty()) {
        const std::string part = "UID=" + connvalue(st.user) + ";";
        // A part that would bring the string to 1009 characters or more is left out whole rather
        // than cut, as a cut value could lose its closing brace.
        if (s.size() + part.size() < 1009)
            s += part;
    }
    if (!st.password.empty()) {
        const std::string part = "PWD=" + connvalue(st.password) + ";";
        if (s.size() + part.size() < 1009)
            s += part;
    }
    return s;
}

// Walks the attributes one by one and replaces password values with eight asterisks, whatever
// their length: UID=a;PWD={x;y}; becomes UID=a;PWD=********; in the output.
std::string odbc_maskpwd(const std::string& s)
{
    std::string out;
    std::size_t p = 0;
    while (p < s.size()) {
        // One attribute: key=value, the value possibly in braces.
        const std::size_t eq = s.find('=', p);
        // Text without an equals sign is no attribute and is copied as it stands.
        if (eq == std::string::npos) {
            out += s.substr(p);
            break;
        }
        std::string key = s.substr(p, eq - p);
        std::size_t end = eq + 1;
        // A semicolon inside braces belongs to the value, so the scan runs to the closing brace
        // first. A doubled brace is a literal one and does not close the value.
        if (end < s.size() && s[end] == '{') {
            for (++end; end < s.size(); ++end) {
                if (s[end] == '}') {
                    if (end + 1 < s.size() && s[end + 1] == '}')
                        ++end;
                    else
                        break;
                }
            }
            if (end < s.size())
                ++end;
        }
        end = s.find(';', end);
        if (end == std::string::npos)
            end = s.size();
        std::string upper = key;
        // Keys are compared in upper case so that pwd is found too; the output keeps the key's own
        // spelling.
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        out += key + "=";
        if ((upper == "PWD" || upper == "PASSWORD") && end > eq + 1)
            out += "********";
        else
            out += s.substr(eq + 1, end - eq - 1);
        if (end < s.size())
            out += ';';
        p = end + 1;
    }
    return out;
}

SQLRETURN odbc_driverconnect(odbc_handles& h, bool show_in_out)
{
    const std::string in = odbc_connstring();
    SQLCHAR outstr[1024] = {};
    SQLSMALLINT outlen = 0;
    // The result is both stored and returned: callers test the return value, while odbc_fail and
    // odbc_open report the stored one.
    odbc_state.last = odbc_state.fn.SQLDriverConnect(h.dbc, nullptr, const_cast<SQLCHAR*>(sqltext(in)), SQL_NTS, outstr,
                                                     sizeof outstr, &outlen, SQLUSMALLINT(odbc_state.completion));
    if (settings.debug) {
        // Both strings can carry the password, so they go through odbc_maskpwd before they are
        // printed.
        const std::string shown = odbc_maskpwd(reinterpret_cast<const char*>(outstr));
        if (show_in_out) {
            out_textin(OUT_TEXT, "Connection Parameters (IN): " + odbc_maskpwd(in));
            out_nl();
            out_text("Connection Parameters (OUT): " + shown);
        } else {
            out_textin(OUT_TEXT, "Connection Parameters: " + shown);
        }
        out_nl();
    }
    return odbc_state.last;
}

int odbc_connect(odbc_handles& h, const char* dsn, const char* user, const char* password, bool alloc_only)
{
    if (const int rc = odbc_load())
        return rc;
    if (const int rc = odbc_alloc(h))
        return rc;
    // The environment and connection handles are enough to list data sources with odbc_nextname,
    // which needs no connection. An empty dsn ends here too, with 0.
    if (alloc_only || !dsn || !dsn[0])
        return 0;
    odbc_state.dsn = dsn;
    odbc_state.user = user ? user : "";
    odbc_state.password = password ? password : "";
    odbc_state.completion = SQL_DRIVER_COMPLETE;
    if (!odbc_ok(odbc_driverconnect(h, false))) {
        // The diagnostics belong to the handles, so they are read before odbc_disconnect frees
        // them.
        odbc_diag(h.env, h.dbc, SQL_NULL_HSTMT);
        odbc_disconnect(h, false);
        return 682;
    }
    odbc_state.last = odbc_state.fn.SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.stmt);
    if (!odbc_ok(odbc_state.last)) {
        h.stmt = SQL_NULL_HSTMT;
        odbc_diag(h.env, h.dbc, SQL_NULL_HSTMT);
        odbc_disconnect(h, false);
        return 682;
    }
    return 0;
}

// Expects handles from odbc_alloc and parameters already in odbc_state. Unlike odbc_connect it
// sets r(sqlerror) on failure and leaves the handles to the caller.
int odbc_open(odbc_handles& h, bool show_in_out)
{
    const odbc_entry_t& f = odbc_state.fn;
    if (!odbc_ok(odbc_driverconnect(h, show_in_out))) {
        odbc_diag(h.env, h.dbc, SQL_NULL_HSTMT);
        odbc_sqlerror(odbc_state.last, h.dbc, SQL_HANDLE_DBC);
        return 682;
    }
    odbc_state.last = f.SQLAllocHandle(SQL_HANDLE_STMT, h.dbc, &h.stmt);
    if (!odbc_ok(odbc_state.last)) {
        h.stmt = SQL_NULL_HSTMT;
        odbc_diag(h.env, h.dbc, SQL_NULL_HSTMT);
        odbc_sqlerror(odbc_state.last, h.dbc, SQL_HANDLE_DBC);
        return 682;
    }
    return 0;
}

// Each call gives one name, and false at the end or on an error. Kind 1 lists tables, kind 2 the
// columns of the given table, and other kinds the data sources.
bool odbc_nextname(odbc_handles& h, std::string& name, const char* table, int kind)
{
    // Static because the driver keeps the address given to SQLBindCol and writes each fetched name
    // there in later calls.
    static SQLCHAR buf[129];
    const odbc_entry_t& f = odbc_state.fn;
    SQLRETURN& last = odbc_state.last;
    if (kind == 1 || kind == 2) {
        // Only the first call of a listing runs the query; the following ones just fetch the next
        // row from the same statement.
        if (odbc_state.first_listing) {
            odbc_state.first_listing = false;
            buf[0] = 0;
            if (kind == 1) {
                const bool wb = odbc_iswb(h);
                // An Excel source is asked for tables of every type, other sources only for type
                // TABLE. Column 3 of the result is the table name.
                last = f.SQLTables(h.stmt, nullptr, 0, nullptr, 0, const_cast<SQLCHAR*>(sqltext("%")), SQL_NTS,
                                   wb ? nullptr : const_cast<SQLCHAR*>(sqltext("TABLE")), wb ? 0 : 5);
                if (odbc_ok(last))
                    last = f.SQLBindCol(h.stmt, 3, SQL_C_CHAR, buf, sizeof buf, nullptr);
            } else {
                // Column 4 of the SQLColumns result is the column name. The binding only has to be
                // there before the fetch, so it may come ahead of the query.
                last = f.SQLBindCol(h.stmt, 4, SQL_C_CHAR, buf, sizeof buf, nullptr);
                if (odbc_ok(last))
                    last = f.SQLColumns(h.stmt, nullptr, 0, nullptr, 0,
                                        const_cast<SQLCHAR*>(sqltext(table ? table : "")), SQL_NTS, nullptr, 0);
            }
            if (!odbc_ok(last)) {
                odbc_diag(h.env, h.dbc, h.stmt);
                return false;
            }
        }
        last = f.SQLFetch(h.stmt);
    } else {
        SQLSMALLINT len = 0, dlen = 0;
        SQLCHAR desc[256];
        // The driver manager keeps the place in the list for the environment, so repeated calls
        // step through the sources without first_listing.
        last = f.SQLDataSources(h.env, SQL_FETCH_NEXT, buf, sizeof buf, &len, desc, sizeof desc, &dlen);
    }
    if (!odbc_ok(last)) {
        odbc_diag(h.env, h.dbc, h.stmt);
        return false;
    }
    buf[sizeof buf - 1] = 0;
    name.assign(reinterpret_cast<const char*>(buf));
    return true;
}

bool odbc_iswb(odbc_handles& h)
{
    SQLCHAR buf[512] = {};
    SQLSMALLINT len = 0;
    odbc_state.last = odbc_state.fn.SQLGetInfo(h.dbc, SQL_SERVER_NAME, buf, sizeof buf, &len);
    return odbc_ok(odbc_state.last) && std::strcmp(reinterpret_cast<const char*>(buf), "EXCEL") == 0;
}

void odbc_diag(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt)
{
    const odbc_entry_t& f = odbc_state.fn;
    bool any = false;
    // SQLError takes each record off as it returns it, so the loop ends when none is left.
    const auto drain = [&](SQLHDBC c, SQLHSTMT s) {
        for (;;) {
            SQLCHAR state[6] = {}, msg[250] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT len = 0;
            if (!odbc_ok(f.SQLError(env, c, s, state, &native, msg, sizeof msg, &len)))
                break;
            any = true;
            if (settings.debug) {
                out_textin(OUT_ERROR, std::string(reinterpret_cast<const char*>(msg)) +
                                          ", SQLSTATE=" + reinterpret_cast<const char*>(state));
                out_nl();
            }
        }
    };
    drain(dbc, stmt);
    // With both handles null the records of the environment itself are read.
    drain(SQL_NULL_HDBC, SQL_NULL_HSTMT);
    // Without debug the records are still drained, but a single hint stands for all of them.
    if (any && !settings.debug) {
        out_markupin(
            OUT_ERROR,
            "{p}ODBC error; type -{cmd:set debug on}- and re-run command to see extended error information{p_end}\n");
    }
}

// Leaves the ODBC result in r(sqlerror) whether or not there is a message; the text of the first
// record is printed only under debug.
void odbc_sqlerror(SQLRETURN last, SQLHANDLE handle, SQLSMALLINT type)
{
    res_rclass_begin();
    res_r_scalar("sqlerror", double(last));
    SQLCHAR state[6] = {}, msg[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (handle && odbc_ok(odbc_state.fn.SQLGetDiagRec(type, handle, 1, state, &native, msg, sizeof msg, &len)) &&
        settings.debug) {
        out_textin(OUT_ERROR, reinterpret_cast<const char*>(msg));
        out_nl();
    }
}

int odbc_fail(odbc_handles& h)
{
    const SQLRETURN last = odbc_state.last;
    odbc_diag(h.env, h.dbc, h.stmt);
    // The failure is reported from the statement when there is one, otherwise from the connection.
    if (h.stmt != SQL_NULL_HSTMT)
        odbc_sqlerror(last, h.stmt, SQL_HANDLE_STMT);
    else
        odbc_sqlerror(last, h.dbc, SQL_HANDLE_DBC);
    return 682;
}

int odbc_parse_options(const std::string& line)
{
    tok_begin(line.c_str());
    return prs_standard_plain(prs_notallowed, prs_optional);
}

// Doubles the quote character inside the text: with a double quote as q, a"b becomes "a""b".
std::string odbc_quote(const std::string& text, char q)
{
    std::string s(1, q);
    for (char c : text) {
        s += c;
        if (c == q)
            s += q;
    }
    return s + q;
}

// Trims outer blanks and takes off one pair of quotes. Doubled quotes inside stay doubled, so this
// does not fully reverse odbc_quote.
std::string odbc_unquote(const std::string& text)
{
    std::size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos)
        return "";
    std::size_t e = text.find_last_not_of(' ');
    std::string s = text.substr(b, e - b + 1);
    // Compound quotes are two characters at each end, so at least four are needed; the length
    // tests keep the two ends from overlapping.
    if (s.size() >= 4 && s.compare(0, 2, "`\"") == 0 && s.compare(s.size() - 2, 2, "\"'") == 0)
        return s.substr(2, s.size() - 4);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

// Stores the connection options in odbc_state for the next odbc_connstring. Returns 0, or
// RC_SYNTAX after a message.
int odbc_connopts(bool dsn_allowed)
{
    odbc_state_t& st = odbc_state;
    char buf[600];
    if (dsn_allowed) {
        prs_opt_string("dsn", 3, buf, sizeof buf);
        const std::string dsn = odbc_unquote(buf);
        if (dsn.size() > 129) {
            out_err("DataSourceName too long\n");
            return RC_SYNTAX;
        }
        // Without dsn() the data source of an earlier command stays in force.
        if (!dsn.empty())
            st.dsn = dsn;
    }
    // User and password, unlike the data source, are not carried over: they are cleared first, so
    // an option left out or refused leaves both empty.
    st.user.clear();
    st.password.clear();
    prs_opt_string("user", 1, buf, sizeof buf);
    std::string user = odbc_unquote(buf);
    prs_opt_string("password", 1, buf, sizeof buf);
    std::string password = odbc_unquote(buf);
    std::memset(buf, 0, sizeof buf);
    if (user.size() > 81 || password.size() > 81) {
        out_err(std::string("option ") + (user.size() > 81 ? "user" : "password") + "() incorrectly specified\n");
        return RC_SYNTAX;
    }
    st.user = user;
    st.password = password;
    prs_opt_string("dialog", 1, buf, sizeof buf);
    const std::string mode = odbc_unquote(buf);
    // Without dialog() the driver is told not to prompt, whereas odbc_connect sets the mode to
    // complete.
    if (mode.empty() || mode == "noprompt")
        st.completion = SQL_DRIVER_NOPROMPT;
    else if (mode == "complete")
        st.completion = SQL_DRIVER_COMPLETE;
    else if (mode == "prompt")
        st.completion = SQL_DRIVER_PROMPT;
    else if (mode == "required")
        st.completion = SQL_DRIVER_COMPLETE_REQUIRED;
    else {
        out_err("dialog(" + mode + ") invalid, please choose from\n");
        out_err("noprompt, prompt, required, complete\n");
        return RC_SYNTAX;
    }
    return 0;
}
