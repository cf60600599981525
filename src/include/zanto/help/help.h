// Help files and the help command, keyword search and the Viewer request
// dispatcher: the documents a Viewer shows (src/help).
#pragma once

#include <cstddef>
#include <string>

struct view_window;

// ---- Help files (help_cmd.cpp) ----------------------------------------------------
// Topic text to file name (lower case, "_" for runs of blanks and colons, "f_"
// for a function topic "name()"); the result has at most size - 1 characters
// kept, so a topic whose name reaches size - 1 (99 with the standard 99) has
// no help.
void help_topicname(char* dst, const char* topic, std::size_t size);
std::string help_topicname(const std::string& topic);
// 0 help printed (or found when checking), -1 no help (the message printed
// unless checking), or the Break code.
int help_show(const char* topic, bool checkonly);
// Looks `topic` up in an alias file: true with the target (made a file name).
bool help_findalias(std::string& target, const char* aliaspath, const char* topic);

// An open help file: its bytes, where reading stands and the last line end.
struct help_file {
    std::string bytes;
    std::size_t pos = 0;
    char lastend = 0;  // CR or LF when the previous byte ended a line
};
// Reads the whole file; a return code (601 and friends) when it cannot.
int help_open(help_file& f, const char* path);
// The next line (at most 254 characters) into `line`; false at the end of
// the file.  A byte 26 inside the file is text.
bool help_readline(help_file& f, std::string& line);
int help_printfile(help_file& f, int depth);
int help_include(const char* text, int depth);

int cmd_help(int checkonly);  // help, man (0), HELPCHK (1)
int cmd__findhlpalias(int);

// ---- Keyword search (search_cmd.cpp) ----------------------------------------------
int cmd_lookup(int);
int srch_command();
// The heading of a search: the keywords and the sources searched.
void srch_header(const std::string& keywords, bool local, bool web);
// The standard index files searched in keyword mode with detail and
// separation: the number of entries printed, or a negated return code.
long srch_standard(const std::string& keywords);
// The Viewer's search (kind 14): "words[, net|all]"; the number of entries
// printed, or the web part's result (at least 1).
int srch_viewsearch(const char* request);

// ---- The Viewer request dispatcher and link commands (viewer_dispatch.cpp) ----------
// Request kinds as the link kinds of rendered lines (zanto/output/qtx.h QTX_LK_*).
// Rewrites text to the argument and returns the kind; an unknown first word
// makes the whole text the argument of kind 19 (defaultview) or 12.
int view_parselink(std::string& text, bool defaultview);
// Produces one document of the kind into the viewer, its printing captured:
// 1 when a document was made (help found, a file shown, ...), 0 when not,
// or the search's count for kind 14 (the page's net state for kind 15, whose
// request text, rewritten by a net cd or link, goes to *rewritten).
int view_dispatch(view_window* v, int kind, const char* argument, bool continued, std::string* rewritten = nullptr);
// Shows a file or URL: "name[, asis|qtx|help]".  0, a return code or Break.
int view_file(const char* argument);

// What the dispatcher needs of the front end, filled by its owner; an empty
// entry does nothing.
struct view_reqhooks_t {
    void (*toolbar)(bool busy) = nullptr;  // the toolbar's busy (Log button off) and idle states
};
extern view_reqhooks_t view_reqhooks;
