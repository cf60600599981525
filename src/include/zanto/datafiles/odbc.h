// The ODBC listings that the ODBC load dialog shows, through the driver
// manager the `odbc` command loads (src/datafiles).
#pragma once
#include <string>
#include <vector>

// What odbc_listnames lists.
enum : int { ODBC_LIST_SOURCES = 0, ODBC_LIST_TABLES = 1, ODBC_LIST_COLUMNS = 2 };

// Appends the names of one listing to names: the data sources, the tables
// of data source dsn, or the columns of table in dsn, connecting with user
// and password (either may be empty).  The user and password are not kept
// for later `odbc` commands.  0, or the code of the failure after the ODBC
// layer's report (680 no driver manager, 682 no connection).
int odbc_listnames(int kind, const std::string& dsn, const std::string& table, const std::string& user,
                   const std::string& password, std::vector<std::string>& names);
