// ODBC data sources through the unixODBC driver manager (libodbc.so.2),
// loaded at run time on the first `odbc` command and its functions resolved
// by name.  odbc_connect.cpp holds the loader, the handles, the connection
// string and the diagnostics; cmd_odbc.cpp the dispatcher and the listings;
// odbc_load.cpp `odbc load`; odbc_write.cpp `insert`, `update`, `exec` and
// `sqlfile`.
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <string>

// The driver-manager functions, resolved in this order.  The last three run
// the statements of `insert` and `update` with bound parameters.
// The formatter lays a list of X(...) rows out differently on each run.
// clang-format off
#define ZODBC_FUNCTIONS(X)                                                                       \
    X(SQLDataSources) X(SQLDriverConnect) X(SQLDisconnect) X(SQLAllocHandle) X(SQLFreeHandle)    \
    X(SQLBindCol) X(SQLColumns) X(SQLTables) X(SQLFetch) X(SQLExecDirect) X(SQLGetInfo)          \
    X(SQLSetEnvAttr) X(SQLNumResultCols) X(SQLDescribeCol) X(SQLColAttribute) X(SQLGetDiagRec)  \
    X(SQLError) X(SQLCloseCursor) X(SQLBrowseConnect) X(SQLPrepare) X(SQLBindParameter)         \
    X(SQLExecute)
// clang-format on

struct odbc_entry_t {
#define ZODBC_FIELD(name) decltype(&::name) name = nullptr;
    ZODBC_FUNCTIONS(ZODBC_FIELD)
#undef ZODBC_FIELD
};

// The process-wide record of the ODBC layer.
struct odbc_state_t {
    void* lib = nullptr;    // the driver manager, once loaded
    bool complete = false;  // every function was found
    odbc_entry_t fn;
    SQLRETURN last = 0;  // result of the last call
    bool params_cleared = false;
    bool first_listing = true;  // odbc_nextname starts a new listing
    // The remembered connection parameters: the data source persists, the
    // user and password are emptied by every subcommand that connects.
    std::string dsn, user, password;
    int completion = SQL_DRIVER_NOPROMPT;
};
extern odbc_state_t odbc_state;
inline const char odbc_libname[] = "libodbc.so.2";

inline bool odbc_ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

struct odbc_handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
};

// Loads and resolves the driver manager (the named library; the default
// libodbc.so.2); 0 or 680 after its message.
int odbc_load(const char* libname = odbc_libname);
// Forgets the loaded library (for tests).
void odbc_unload();
int odbc_alloc(odbc_handles& h);
// Frees the statement (unless keep) and disconnects, then frees the
// connection and environment handles.
void odbc_disconnect(odbc_handles& h, bool keep);
// The connection string of the remembered parameters ("DSN=...;UID=...;
// PWD=...;"); values holding ";" or braces are put in braces.
std::string odbc_connstring();
// The text shown for a connection string: the password as stars.
std::string odbc_maskpwd(const std::string& s);
// SQLDriverConnect of h (allocated by odbc_alloc) with the remembered
// parameters, without a window to own driver dialogs; under `debug` prints
// the connection parameters (both strings with show_in_out).  The result.
SQLRETURN odbc_driverconnect(odbc_handles& h, bool show_in_out);
// The dialog routine: allocates, and with a data source connects.
int odbc_connect(odbc_handles& h, const char* dsn, const char* user, const char* password, bool alloc_only);
bool odbc_nextname(odbc_handles& h, std::string& name, const char* table, int kind);
bool odbc_iswb(odbc_handles& h);
void odbc_diag(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt);
void odbc_sqlerror(SQLRETURN last, SQLHANDLE handle, SQLSMALLINT type);
// Diagnostics, r(sqlerror) and 682 for a failed statement call.
int odbc_fail(odbc_handles& h);
// Reads the options dsn(), user(), password(), dialog() (the standard parser
// has run) into the remembered parameters.  0 or 198.
int odbc_connopts(bool dsn_allowed);
// The standard parse of a line that holds options only.
int odbc_parse_options(const std::string& line);
// The text between two q characters, inner ones doubled: with '"' a quoted
// identifier, with '\'' an SQL character literal.
std::string odbc_quote(const std::string& text, char q);
inline std::string odbc_quoteid(const std::string& name) { return odbc_quote(name, '"'); }
// One level of quotes ("..." or `"..."') removed, blanks trimmed.
std::string odbc_unquote(const std::string& text);

// Subcommands, on the handles the dispatcher allocated.
int odbc_load_cmd(odbc_handles& h);
int odbc_insert_cmd(odbc_handles& h, bool update);
int odbc_exec_cmd(odbc_handles& h);
int odbc_sqlfile_cmd(odbc_handles& h);
// Connects and allocates the statement of a data subcommand: 0 or 682 after
// the diagnostics.
int odbc_open(odbc_handles& h, bool show_in_out);
// Splits the next statement off a SQL file's text (reads through fd): the
// statement with its ";", or an empty text at the end.  0, or 909.
struct odbc_sqlreader {
    int fd = -1;
    std::string pending;
    bool eof = false;
};
int odbc_nextsql(odbc_sqlreader& r, std::string& statement);
