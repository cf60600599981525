// The update command's routines shared by its two files (update_sites.cpp:
// sites, index, dates, report; update_install.cpp: the installing
// subcommands), private to the viewer library.
#pragma once

#include <string>

#include "zanto/packages.h"
#include "zanto/update.h"

namespace upd {

// A system directory (UPDATES, BASE, ZANTO) with its trailing "/".
std::string sysdir(const char* word);
// The update site in effect (the maker's until another was contacted).
std::string site();
// The program's folder (with a trailing "/").
std::string progdir();
// A location as `from()` and `update from` take it: the location words
// expanded, a leading quote dropped, a local folder made absolute.  0 or 198.
int checkloc(std::string& out, const std::string& location, bool urlok);
// The option from(): the location given, or the update site.  0 or 198.
int fromopt(std::string& out);
// Contacts an update site and makes it the update site: 0 or a code.
int contact(const std::string& location, bool quiet);
// The installed and available dates as text ("(none)" when missing).
std::string adodate();
std::string adoavail();
std::string exeavail(const std::string& cls);
// Fetches source into local and checks it against the checksum file beside
// its source when the site publishes one: 0 or a code (message printed).
int fetchchecked(const std::string& source, const std::string& local, int flags);
// The report of `update` and `update query`; a null a skips the options.
int report(bool query, net_args* a);

int ado(net_args& a);
int executable(net_args& a);
int all(net_args& a);
int swap(net_args& a);

}  // namespace upd
