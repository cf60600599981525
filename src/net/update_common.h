// The update command's routines shared by its two files (update_sites.cpp:
// sites, index, dates, report; update_install.cpp: the installing
// subcommands), private to the viewer library.
#pragma once

#include <string>
#include <vector>

#include "zanto/net/netstream.h"
#include "zanto/net/packages.h"
#include "zanto/net/update.h"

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
// Reads the index "zanto.upd" of the site loc from an open stream: 0 and
// the release's directory, or 610 / 696 (message printed unless quiet).
int readindex(net_stream& s, const std::string& loc, bool web, bool quiet, std::string& dir);
// One file of an ado-file update.
struct upd_file {
    std::string date;   // the date text
    std::string site;   // the name in the site's ado folder, escaped for a URL
    std::string local;  // the base name it is installed under
    std::string temp;   // the downloaded copy
};
// The applicable lines of the contents file at path (a local copy) of the
// folder adodir: a date above the installed date, and no class words or the
// class "win" among them.  0, 9610, 692, or 641 for a name that climbs above
// a web site's root.
int readcontents(const std::string& path, double installed, const std::string& adodir, std::vector<upd_file>& files);
// Writes the date of the files installed into target's "update" file, whole
// or not at all: 0, or 603 (message printed).
int writedate(const std::string& target, const std::string& latest);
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
