// The file dialogs of the File menu and the toolbar: choose a file name for
// the Command window, open a dataset, open a graph, run a do-file, save the
// dataset under a new name or its own.  Each ends by typing a command into
// the keyboard queue (or a name into the Command window), so it is echoed,
// logged and kept in the history like a typed line.
#include <cstring>
#include <string>

#include "zanto/frontend/console.h"
#include "zanto/data/dataset.h"
#include "zanto/core/fileio.h"
#include "zanto/frontend/frontend.h"
#include "zanto/lang/mac_literal.h"
#include "zanto/lang/macros.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/platform/platform.h"

namespace {

using filter_list = std::vector<std::pair<std::string, std::string>>;

// The settings every file dialog shares: the desk as owner, a wildcard as
// the initial name, filter 1 and no initial folder (the directory slots
// supply it).
pal_openfilename file_dialog(filter_list filters, const char* initial, const char* defext, const char* title, bool save)
{
    pal_openfilename ofn;
    ofn.owner = win_state.desk;
    ofn.filters = std::move(filters);
    ofn.filterindex = 1;
    ofn.file = initial;
    ofn.maxfile = 499;
    ofn.defext = defext ? defext : "";
    ofn.title = title;
    ofn.flags = OFN_HIDEREADONLY | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    return ofn;
}

// Runs an open-style dialog and types prefix, the quoted name and a carriage return.
bool open_and_type(pal_openfilename ofn, const char* prefix, const char* suffix = "")
{
    if (!win_filedialog(ofn, false))
        return false;
    std::string q;
    if (!win_quotename(ofn.file, q))
        return false;
    win_typecommand(prefix + q + suffix);
    return true;
}

}  // namespace

void win_typecommand(const std::string& line)
{
    con_pushstr(line.c_str());
    con_pushkey(13);
}

// ---- The chosen name as it is typed ---------------------------------------------------------------

bool win_quotename(const std::string& name, std::string& quoted)
{
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) {
            // Typed, the character would end or edit the command line.
            std::string shown = name;
            for (char& s : shown)
                if (static_cast<unsigned char>(s) < 32 || s == 127)
                    s = '?';
            win_msgbox(0, "A file name may not hold a control character:", shown.c_str());
            return false;
        }
    }
    // The line is macro-expanded before the command reads it: a dollar sign,
    // backquote or backslash of the name is escaped so that the command gets
    // the name itself ("keep$HOME.dta", not "keep.dta").
    const std::string literal = mac_literal(name);
    if (name.find('"') != std::string::npos)
        quoted = "`\"" + literal + "\"'";
    else
        quoted = "\"" + literal + "\"";
    return true;
}

// ---- The dialogs ----------------------------------------------------------------------------------------

bool win_filename()
{
    pal_openfilename ofn = file_dialog({{"Data Files (*.dta)", "*.dta"},
                                        {"Do Files (*.do)", "*.do"},
                                        {"Ado Files (*.ado)", "*.ado"},
                                        {"Graph files (*.gph)", "*.gph"},
                                        {"All Files (*.*)", "*.*"}},
                                       "*.dta", "dta", "Choose File Name", false);
    ofn.flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (!win_filedialog(ofn, false))
        return false;
    std::string q;
    if (!win_quotename(ofn.file, q))
        return false;
    cmdw_insert((" " + q + " ").c_str());
    return true;
}

bool win_opendata()
{
    const bool changed = ds_changed();
    if (changed && win_msgbox(3, "Data in memory have changed since", "last save.  OK to clear current",
                              "data, Cancel to abort.") != 0)
        return false;
    return open_and_type(file_dialog({{"Zanto Data (*.dta)", "*.dta"}, {"All Files (*.*)", "*.*"}}, "*.dta", "dta",
                                     changed ? "Clear Current Data and Use New Data" : "Use New Data", false),
                         "use ", ", clear");
}

bool win_opengraph()
{
    return open_and_type(file_dialog({{"Zanto Graph (*.gph)", "*.gph"}, {"All Files (*.*)", "*.*"}}, "*.gph", "gph",
                                     "Open Zanto Graph", false),
                         "graph use ");
}

bool win_dodialog()
{
    return open_and_type(file_dialog({{"Do Files (*.do)", "*.do"}, {"All Files (*.*)", "*.*"}}, "*.do", "do",
                                     "Select Batch File to Do", false),
                         "do ");
}

bool win_saveas()
{
    pal_openfilename ofn =
        file_dialog({{"Zanto Data (*.dta)", "*.dta"}, {"Zanto 7 Data (*.dta)", "*.dta"}, {"All Files (*.*)", "*.*"}},
                    "*.dta", "dta", "Save Zanto Data File", true);
    if (!win_filedialog(ofn, true))
        return false;
    std::string q;
    if (!win_quotename(ofn.file, q))
        return false;
    std::string cmd = (ofn.filterindex == 2 ? "saveold " : "save ") + q;
    // Whether `replace` is needed is asked of the file system itself: an
    // exclusive create fails only when the name exists; a file made by the
    // probe is removed again.
    plat_writeopen probe;
    const int fd = plat_openwrite(ofn.file.c_str(), PLAT_W_NEW, probe);
    if (fd < 0) {
        if (plat_exists(ofn.file.c_str()))
            cmd += ", replace";
    } else {
        plat_close(fd);
        fio_erase(ofn.file.c_str());
    }
    win_typecommand(cmd);
    return true;
}

void win_savedata()
{
    char fn[5400];
    mac_getn("S_FN", fn, sizeof fn);
    if (!*fn) {
        win_saveas();
        return;
    }
    if (win_msgbox(3, "Overwrite existing file?", fn) != 0)
        return;
    std::string q;
    if (!win_quotename(fn, q))
        return;
    win_typecommand("save " + q + ", replace");
}
