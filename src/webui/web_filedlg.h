// The common file dialogs on the page: open, save, print (to a file) and
// folder.  The server lists the folders; the page shows the listing, a
// filter combo, a name field and folder navigation, and only chooses: it
// never receives a file's contents, and every check (the file must exist,
// replace an existing file?) runs here.
#pragma once
#include <nlohmann/json.hpp>

#include "page_messages.h"
#include "zanto/pal/pal_dialogs.h"

// True for the request kinds this file serves.
bool web_filedlg_kind(const pal_request& req);
// A request opened or closed: its folder state made or dropped.
void web_filedlg_opened(const pal_request& req);
void web_filedlg_closed(const pal_request& req);
// The fields the page draws: title, folder, listing, filters, name, note.
void web_filedlg_json(const pal_request& req, nlohmann::json& j);
// The page's input on a dialog (page_kind::filedlg); false when malformed.
bool web_filedlg_apply(const page_msg& m);
// A folder listing as the page gets it: "..", then folders, then the files
// that match one of the ';'-separated patterns ("*.*" is every file), names
// beginning with "." left out, sorted without regard to case; at most cap
// entries (more set when some were left out).
struct web_dirent {
    std::string name;
    bool dir = false;
};
std::vector<web_dirent> web_listfolder(const std::string& folder, const std::string& patterns, std::size_t cap,
                                       bool& more);
// A typed name made a full path against the folder, "." and ".." resolved.
std::string web_resolvepath(const std::string& folder, const std::string& name);
