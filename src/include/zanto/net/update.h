// `update`: keeping the system's own ado-files and executable current from
// an update site (the maker's, or a folder on a local disk) whose index
// "zanto.upd" names each release's update directory (src/net/update_*.cpp).
//
// Safety: every downloaded file is checked against the checksum file the
// site publishes beside it (".sum"), whatever `set checksum` says, and is
// refused on a mismatch; nothing is installed until every file has arrived.
// A contents line whose local name is empty, "." or ".." is skipped, only the
// last component of a name is used, and each file is written beside its
// destination and renamed into place.  A downloaded executable is never run
// or copied over the program: `update swap` tells where it lies.
#pragma once

#include <cstddef>
#include <string>

// The release whose updates the index is searched for, and the executable's
// own date and file names, as update sites serve them.
constexpr int UPD_RELEASE = 820;
constexpr const char* UPD_EXEDATE = "10 Jan 2005";
constexpr const char* UPD_EXENAME = "dirara.exe";
constexpr const char* UPD_EXECLASS = "win";

struct upd_state_t {
    std::string site;        // the update site (at most 127 characters); empty: the maker's
    bool contacted = false;  // the update site was contacted successfully
    std::string updir;       // the site's directory of this release's updates
    std::string dldir;       // where `update executable`/`update ado` put the executable
};
extern upd_state_t upd_state;

int cmd_update(int);
// The Viewer's update request (kind 17).
void upd_fromviewer(const char* text);
// The date text of a line: at most 19 characters ("" when none); rest, when
// given, is set to the position after the last word read.
std::string upd_datetext(const std::string& line, std::size_t* rest = nullptr);
// A date text as days since 1 January 1960; 0 when it is not a date.
double upd_datevalue(const std::string& text);
// The name of a downloaded executable: name with its extension replaced by ".bin".
std::string upd_binname(const std::string& name);
// True when the program's folder holds a downloaded executable.
bool upd_swappending();
// The start-up switch "/u directory": the downloaded executable is not
// installed here; a note says where it lies.
void upd_startswitch(const std::string& directory);
