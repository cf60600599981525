// The package network: download sites and their tables of contents
// ("zanto.toc"), package descriptions (".pkg"), the `net` command with its
// current site, installation into an ado directory with the tracking file
// "zanto.trk", and the `ado` command that lists and uninstalls what was
// installed (src/net/pkg_*.cpp).
//
// Safety: a package names its files, and every local name is reduced to a
// lower-case base name before anything is fetched; a name that is empty, "."
// or "..", or holds a control character, is refused (r(641)).  Installation
// never runs or loads what it fetched.  Each installed file is written beside
// its destination and renamed into place, and the tracking file is rewritten
// through "next.trk" and "backup.trk", so a failure leaves either the old or
// the new state on disk.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "zanto/data/command_record.h"

// ---- Tables of contents and package records (pkg_files.cpp) ----------------------

constexpr int NET_TOCPOOL = 9799;    // characters of all texts of a table of contents
constexpr int NET_TOCDESC = 50;      // description lines kept
constexpr int NET_TOCENTRIES = 150;  // entries kept
constexpr int NET_PKGPOOL = 8399;    // characters of all texts of a package
constexpr int NET_PKGFILES = 100;    // files of a package
constexpr int NET_PKGDESC = 100;     // description lines of a package
constexpr int NET_LINEMAX = 199;     // characters of a line of a site file

enum : int { NET_TOC_DIR = 0, NET_TOC_PKG = 1, NET_TOC_LINK = 2 };

struct net_tocentry {
    int kind = NET_TOC_DIR;
    std::string name;
    std::string description;
    std::string location;  // links only
};

struct net_toc {
    int version = 1;
    std::vector<std::string> description;  // the first is the site's title
    std::vector<net_tocentry> entries;
    bool unavailable = false;  // a lone "OFF" line
    int pool = 0;              // characters used of NET_TOCPOOL
};

struct net_pkgfile {
    std::string local;  // the name it gets locally (a base name once fetched)
    std::string site;   // the name on the site when it differs, else empty
    int kind = 0;       // 1 installation file, 0 ancillary file
    std::string temp;   // the downloaded copy; empty when none (or identical)
};

struct net_pkg {
    int version = 1;
    int position = 0;  // entry number in the tracking file, 0 when not from it
    int unique = -1;   // the "U" number
    std::string site;  // S
    std::string name;  // N, such as example.pkg
    std::string date;  // D, at most 11 characters
    std::vector<net_pkgfile> files;
    std::vector<std::string> description;
    int pool = 0;  // characters used of NET_PKGPOOL
    void clear() { *this = net_pkg(); }
};

struct net_stream;

// 0, 610 (version too new, message printed) or 692 (read error).
int net_readtoc(net_toc& toc, net_stream& s);
// 0 when an "e" line ended the package, -1 at the end of the stream without
// one, else 610, 640, 641, 601 or 692 (message printed).  With tracking the
// record is emptied first.
int net_readpkg(net_pkg& pkg, net_stream& s, bool tracking);
// Downloads and reads site/name into pkg (S, N and D filled): 0 or a code.
int net_loadpkg(net_pkg& pkg, const char* site, const char* name);
int net_showsite(const net_toc& toc);
// Flags: 1 full form, 2 date, 4 install/get links, 8 no position, 16 short
// form with a describe link, 32 uninstall link.
int net_showpkg(const net_pkg& pkg, int flags);
void net_pkgselect(net_pkg& pkg, bool install, bool ancillary);
// Adds ext (".pkg") to a name without extension, in place.
void net_addpkgext(std::string& name, const char* ext);
// The base name of a local file name as it is installed: the part after the
// last "/", "\" or ":", lower-cased.
std::string net_localbase(const std::string& name);
// True when a base name may be written: not empty, not "." or "..", no
// control character.
bool net_safename(const std::string& base);
// True when site is a URL and name, taken relative to it, climbs above the
// URL's root ("http://host/"): such a name is refused, never fetched.
bool net_climbsout(const std::string& site, const std::string& name);
// The same for the files of a package read from site: 0, or 641 after the
// offending name was shown.
int net_checkclimb(const net_pkg& pkg);

// ---- The net command and the current site (pkg_net.cpp) ----------------------------

struct net_state_t {
    std::string site;     // the current site (at most 499 characters)
    bool loaded = false;  // toc belongs to the current site
    net_toc toc;
    std::string adodir;       // where packages are installed
    bool adoset = false;      // set by `net set ado`; else PLUS is used
    std::string otherdir;     // where ancillary files go; empty: current directory
    bool innet = false;       // `net`, `ado` or a Viewer net request runs
    bool sitechosen = false;  // the current site has been given a value
    std::string history[20];  // sites of the Viewer's pages
    int histindex = -1;
    // Fault injection for the tests of a failing installation: the copy of
    // the file with this 1-based number fails as a full disk would; 0 none.
    int copyfault = 0;
};
extern net_state_t net_state;

int cmd_net(int);
int cmd_ado(int);
// The subcommands of the rest of the tokenizer's line.  news is set when the
// news were shown; viewertext is the Viewer's request text (rewritten after a
// net cd or net link) or null; cmdflag is off in Viewer requests that only
// describe.
struct net_args;
int net_dispatch(net_args& a, bool* news, std::string* viewertext, bool cmdflag);
// The Viewer's net request (kind 15): the net state number of the page.
int net_fromviewer(std::string& text, bool continued);
void net_restorestate(int n);
int net_setsite(const char* location, bool show);
// The ado directory in effect (with a trailing "/").
std::string net_adodir();

// Argument checks: 0 or 198 (messages as the command prints them).
int net_checkname(const std::string& text, std::string& out);
int net_checkabs(const std::string& location);
int net_plainname(const std::string& token, std::string& out);
int net_splitname(const std::string& location, std::string& dir, std::string& name);

// ---- Installation and the tracking file (pkg_install.cpp) ---------------------------

struct net_args;
int net_describe(net_args& a);
int net_install(net_args& a, bool install);
int trk_add(const std::string& adodir, net_pkg& pkg);
int trk_remove(const std::string& adodir, const net_pkg& pkg);
// Rewrites the tracking file without the entry at position: 0 or a code.
int trk_dropentry(const std::string& adodir, int position);

// ---- ado (pkg_ado.cpp) --------------------------------------------------------------

// The Viewer's ado requests (kinds 10 and 16).
int ado_fromviewer(const char* text, bool uninstall, bool continued);
// ado uninstall and the list (or descriptions) on the rest of a's text.
int ado_uninstall(net_args& a, bool viewer);
int ado_list(net_args& a, bool describe);

// ---- Web search, news, remote help and the archives (web_search.cpp) -------------------
struct net_args;
// net search keywords [, options]: the rest of a's text.
int net_searchcmd(net_args& a);
// The keywords of text up to delim joined by "+", each byte other than a
// letter, a digit or "-._~" percent-encoded: 0 or 198 (message printed).
int net_keywords(std::string& out, const std::string& text, char delim);
// Searches the web index at site (empty: the maker's search site) with the
// scope code (three letters), the join letter o/a, and errnone.
int net_websearch(bool window, const std::string& keywords, char delim, const std::string& site,
                  const std::string& scope, bool orflag, bool errnone);
// A reply file that begins with "++": its message shown in the error class;
// the code it gives (198 when it carries none).
int net_errresponse(const char* path);
int cmd_news(int);
int net_news();
// The Viewer's remote-help request (kind 18).
void net_rnethelp(const char* text);
int net_showremotehelp(net_args& a);
// net qj (bulletin false) and net krb (bulletin true) on the rest of a.
int net_journal(net_args& a, bool bulletin);

// ---- copy, mkdir, rmdir (file_cmds.cpp) ----------------------------------------------
int cmd_cp(int);
int cmd_mkdir(int);
int cmd_rmdir(int);

// A cursor over the text of a net or ado command: words as the site files
// read them (delimited by blanks and " \"'`;,<>()=[]{}|", double quotes
// grouping) and the option list after a comma.
struct net_args {
    std::string text;
    std::size_t pos = 0;
    // The next word ("" at the end); a delimiter other than a blank comes
    // back as a one-character word.  quoted is set when it was in quotes.
    std::string word(bool* quoted = nullptr);
    std::string peek();
    bool atend();
    // The rest from the current position (blanks trimmed).
    std::string rest();
    bool atcomma();
};

// The option list after a comma at the cursor, read into the standard
// parser's list for the prs_opt_* routines; the tokenizer is given back when
// the scope ends.  0, or the option parser's code.  Nothing but a comma (or
// the end) may stand at the cursor: anything else gives 198.
struct net_optscope {
    std::string hold;
    tok_stateguard guard;
};
int net_optbegin(net_args& a, net_optscope& scope);
