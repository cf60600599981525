// The listings of the ODBC load dialog: data sources, tables and columns,
// each on a connection of its own that is closed again at once.
#include "odbc_private.h"
#include "zanto/datafiles/odbc.h"

int odbc_listnames(int kind, const std::string& dsn, const std::string& table, const std::string& user,
                   const std::string& password, std::vector<std::string>& names)
{
    odbc_handles h;
    const bool sources = kind == ODBC_LIST_SOURCES;
    const int rc = odbc_connect(h, sources ? nullptr : dsn.c_str(), user.c_str(), password.c_str(), sources);
    // A listing's user name and password are the dialog's own: the next
    // `odbc` command takes them from its options only.
    odbc_state.user.clear();
    odbc_state.password.clear();
    if (rc)
        return rc;
    odbc_state.first_listing = true;
    std::string name;
    while (odbc_nextname(h, name, table.c_str(), kind))
        names.push_back(name);
    odbc_disconnect(h, false);
    return 0;
}
