// The menu bar in three layers: the standard bar built here, the menus and
// items of the menu-definition file "zanto8.mnu" (found along the ado
// path), and the menus of the `wmenu` command.  Every menu and item made by
// the file or by `wmenu` is an entry of one table, which also holds each
// item's action; a chosen user item (command id 200 + its index) is looked
// up there.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/macros.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/lang/parse.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"

// The one state of the menus: the handles of the bar, the table of entries, and the mark that
// separates the entries of the standard bar and the file from those added later by `wmenu`.
wmenu_state_t wmenu_state;

namespace {

// Longest texts accepted, in characters. The parser refuses a longer name or action with a
// message, whereas add_entry cuts it.
constexpr std::size_t MNU_NAME_MAX = 79, MNU_ACTION_MAX = 503, INCLUDE_NAME_MAX = 32, MNU_LINE_MAX = 1007;
constexpr int INCLUDE_DEPTH = 10;
// These two words fill the action field of an entry that is a menu and not an item. POPOUT marks a
// menu that can hang in another, POPUP one that `wmenu track` shows on its own.
constexpr const char* POPOUT = "PoPoUt";
constexpr const char* POPUP = "PoPuP";
constexpr unsigned TPM_CENTERALIGN = 0x0004;

// A reference, so assigning a fresh state to M resets the shared object itself.
wmenu_state_t& M = wmenu_state;

bool is_menu_entry(const wmenu_entry& e) { return e.action == POPOUT || e.action == POPUP; }

// Adds one entry and returns its index. For a menu the handle is the menu itself; for an item it
// is the menu that holds it. A non-zero id replaces the usual one and ties the item to a standard
// command.
int add_entry(pal_hmenu menu, const std::string& action, const std::string& name, int id = 0)
{
    wmenu_entry e;
    e.menu = menu;
    // The id encodes the index the entry is about to get: the sixth entry, index 5, gets
    // CMD_USERFIRST + 5. Removing an entry from the middle would break this for the ones behind
    // it, so the table is only cut at its end.
    e.id = id ? id : CMD_USERFIRST + static_cast<int>(M.table.size());
    e.action = action.substr(0, MNU_ACTION_MAX);
    e.name = name.substr(0, MNU_NAME_MAX);
    M.table.push_back(e);
    return static_cast<int>(M.table.size()) - 1;
}

// A name as menus compare it: no double quotes, no "&" markers.
std::string bare(const std::string& s) { return win_striplabel(s.c_str(), true, 503); }

// The newest entry of that name, -1 when none.
int find_entry(const std::string& name)
{
    const std::string want = bare(name);
    // Searching from the end lets a newer entry hide an older one of the same name.
    for (std::size_t i = M.table.size(); i-- > 0;)
        if (bare(M.table[i].name) == want)
            return static_cast<int>(i);
    return -1;
}

// The File and Help menus also answer to "xFile" and "xHelp".
std::string canonical(const std::string& name)
{
    // The name is stripped before it is compared, so "&xFile" in quotes is recognised too.
    const std::string b = bare(name);
    if (b == "xFile")
        return "zaFile";
    if (b == "xHelp")
        return "zaHelp";
    return b;
}

// Attaches the bar to the frame again and asks for a redraw. Without a frame window it does
// nothing.
void set_bar()
{
    if (win_state.frame && pal_iswindow(win_state.frame)) {
        pal_setmenu(win_state.frame, M.bar);
        pal_invalidaterect(win_state.frame, nullptr, false);
    }
}

// ---- The standard bar -------------------------------------------------------------------------------

struct std_item {
    int id;  // 0 for a separator
    const char* label;
};

void append_items(pal_hmenu menu, std::initializer_list<std_item> items)
{
    for (const auto& it : items) {
        // An id of 0 makes a separator, and the label is then not used.
        if (it.id == 0)
            pal_appendmenu(menu, MF_SEPARATOR, 0, "");
        else
            pal_appendmenu(menu, MF_STRING, static_cast<std::uintptr_t>(it.id), it.label);
    }
}

// Makes a submenu that gets no table entry, so neither the menu file nor `wmenu` can find it by
// name.
pal_hmenu plain_popup(pal_hmenu parent, const char* label)
{
    const pal_hmenu m = pal_createpopupmenu();
    pal_appendmenu(parent, MF_POPUP, m, label);
    return m;
}

// Menus and items appear in the order of these calls, so a submenu in the middle of File is
// created between two append_items calls.
void build_standard_bar()
{
    M.bar = pal_createmenu();
    // Menus made through win_addstdmenu are entered in the table under the given name, which is
    // how the menu file and `wmenu` find them.
    win_addstdmenu("zaFile", M.bar, &M.file, "&File");
    append_items(M.file, {{CMD_OPEN, "&Open...\tCtrl+O"},
                          {CMD_FILEVIEW, "&View..."},
                          {CMD_SAVE, "&Save\tCtrl+S"},
                          {CMD_SAVEAS, "Save &As...\tShift+Ctrl+S"},
                          {CMD_DO, "&Do..."},
                          {CMD_FILENAME, "&Filename..."},
                          {0, ""}});
    M.log = plain_popup(M.file, "&Log");
    append_items(M.log, {{CMD_LOGBEGIN, "&Begin..."},
                         {0, ""},
                         {CMD_LOGCLOSE, "&Close"},
                         {CMD_LOGSUSPEND, "&Suspend"},
                         {CMD_LOGRESUME, "&Resume"},
                         {0, ""},
                         {CMD_LOGVIEW, "&View..."},
                         {CMD_LOGTRANSLATE, "&Translate..."}});
    append_items(M.file, {{0, ""}});
    // Import and Export hang in the File menu, not on the bar, yet have table names, so the menu
    // file can fill them.
    win_addstdmenu("zaImport", M.file, &M.import, "&Import");
    win_addstdmenu("zaExport", M.file, &M.exportm, "&Export");
    append_items(M.file, {{0, ""},
                          {CMD_OPENGRAPH, "Open Grap&h..."},
                          {CMD_SAVEGRAPH, "Save &Graph..."},
                          {CMD_PRINTGRAPH, "&Print Graph..."},
                          {CMD_PRINTTEXT, "P&rint Viewer..."},
                          {0, ""},
                          {CMD_MANUALDATA, "Access manual datasets..."},
                          {0, ""},
                          {CMD_EXIT, "E&xit\tAlt+F4"}});
    win_addstdmenu("zaEdit", M.bar, &M.edit, "&Edit");
    append_items(M.edit, {{CMD_COPY, "&Copy\tCtrl+C"},
                          {CMD_COPYTABLE, "&Copy Table\tShift+Ctrl+C"},
                          {CMD_COPYHTML, "Copy Table as &HTML\tShift+Ctrl+Alt+C"},
                          {CMD_PASTE, "&Paste\tCtrl+V"},
                          {CMD_TABLEOPTIONS, "&Table Copy Options..."}});
    // Copy and Paste items start greyed; Table Copy Options stays available.
    for (int id : {CMD_COPY, CMD_COPYTABLE, CMD_COPYHTML, CMD_PASTE})
        pal_enablemenuitem(M.edit, static_cast<unsigned>(id), MF_BYCOMMAND | MF_GRAYED);
    win_addstdmenu("zaPrefs", M.bar, &M.prefs, "&Prefs");
    // Restoring file associations is left out: this system keeps none.
    append_items(M.prefs, {{CMD_GENPREFS, "G&eneral Preferences..."},
                           {CMD_GRAPHPREFS, "&Graph Preferences..."},
                           {0, ""},
                           {CMD_DEFAULTWINDOWS, "&Default Windowing"},
                           {CMD_PREFLOAD, "&Load Windowing Preferences"},
                           {CMD_PREFSAVE, "&Save Windowing Preferences"}});
    win_addstdmenu("zaData", M.bar, &M.data, "&Data");
    win_addstdmenu("zaGraphics", M.bar, &M.graphics, "&Graphics");
    win_addstdmenu("zaStatistics", M.bar, &M.statistics, "&Statistics");
    win_addstdmenu("zaUser", M.bar, &M.user, "&User");
    // These three submenus must be the first items of the User menu. wmenu_clear keeps positions 0
    // to 2 and removes what follows.
    win_addstdmenu("zaUserData", M.user, &M.userdata, "&Data");
    win_addstdmenu("zaUserGraphics", M.user, &M.usergraphics, "&Graphics");
    win_addstdmenu("zaUserStatistics", M.user, &M.userstatistics, "&Statistics");
    win_addstdmenu("zaWindow", M.bar, &M.window, "&Window");
    append_items(M.window, {{CMD_WINRESULTS, "&Results\tCtrl+1"},
                            {CMD_WINGRAPH, "&Graph\tCtrl+2"},
                            {CMD_VIEWER, "&Viewer\tCtrl+3"},
                            {CMD_WINCOMMAND, "&Command\tCtrl+4"},
                            {CMD_WINREVIEW, "R&eview\tCtrl+5"},
                            {CMD_WINVARIABLES, "&Variables\tCtrl+6"},
                            {CMD_DATAEDITOR, "D&ata Editor\tCtrl+7"},
                            {CMD_DOEDIT, "&Do-file Editor\tCtrl+8"}});
    // The graph window's item starts greyed as well.
    pal_enablemenuitem(M.window, CMD_WINGRAPH, MF_BYCOMMAND | MF_GRAYED);
    win_addstdmenu("zaHelp", M.bar, &M.help, "&Help");
    append_items(M.help, {{CMD_HELPCONTENTS, "&Contents"},
                          {CMD_HELPSEARCH, "&Search..."},
                          {CMD_HELPCOMMAND, "Zanto C&ommand..."},
                          {CMD_HELPNEW, "What's &New?"},
                          {0, ""},
                          {CMD_HELPNEWS, "N&ews"},
                          {CMD_HELPUPDATES, "Official &Updates"},
                          {CMD_HELPPROGRAMS, "QJ and User-written &Programs"}});
    M.web = plain_popup(M.help, "Zanto &Web Site");
    append_items(M.web, {{CMD_WEBMAIN, "&Main Web Site"},
                         {CMD_WEBSUPPORT, "User &Support"},
                         {CMD_WEBFAQ, "&Frequently Asked Questions"}});
    append_items(M.help, {{0, ""}, {CMD_ABOUT, "&About Zanto"}});
}

// ---- The menu-definition file -------------------------------------------------------------------------

// One open file of the parse: its lines, the next one, its line counter.
struct mnu_file {
    std::string name;  // as shown in messages ("zanto8.mnu")
    std::string text;
    // The offset in text of the next unread line.
    std::size_t pos = 0;
    // The number of the line last read, counting from 1; fail shows it.
    int line = 0;
};

// A line that is too long is kept apart from the end of the file, because it stops the parse with
// a message while the end is normal.
enum class readres { ok, eof, toolong };

// Hands out one line without its line end. For the text "a\r\nb" the calls give "a", then "b",
// then eof.
readres read_line(mnu_file& f, std::string& out)
{
    if (f.pos >= f.text.size())
        return readres::eof;
    std::size_t end = f.text.find('\n', f.pos);
    // The last line may lack a newline and then runs to the end of the text.
    if (end == std::string::npos)
        end = f.text.size();
    out.assign(f.text, f.pos, end - f.pos);
    // After such a last line pos stands one past the size of the text, which the test at the top
    // takes as the end.
    f.pos = end + 1;
    // Counted before the length test, so the error names the line that is too long.
    ++f.line;
    if (!out.empty() && out.back() == '\r')
        out.pop_back();
    // Measured after the carriage return is gone: 1007 characters pass, 1008 do not.
    if (out.size() > MNU_LINE_MAX)
        return readres::toolong;
    // Tabs become blanks because the token splitter knows blanks as its only separator.
    for (char& c : out)
        if (c == '\t')
            c = ' ';
    return readres::ok;
}

// Splits a line into tokens: blanks separate; double quote, backquote,
// asterisk, braces and brackets are delimiters of their own; a double-quoted
// text is one token with its quotes.
std::vector<std::string> tokens(const std::string& line)
{
    // A line made of "My item" {, with the name in quotes, gives two tokens, the quoted name and
    // the brace. Keeping the quotes on a token lets the parser tell a quoted "{" from a real one.
    std::vector<std::string> t;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        const char c = line[i];
        if (c == ' ') {
            ++i;
            continue;
        }
        if (c == '"') {
            const std::size_t close = line.find('"', i + 1);
            // Without a closing quote the token runs to the end of the line.
            const std::size_t end = close == std::string::npos ? n : close + 1;
            t.push_back(line.substr(i, end - i));
            i = end;
            continue;
        }
        if (std::strchr("`*{}[]", c)) {
            t.emplace_back(1, c);
            ++i;
            continue;
        }
        // A plain word ends at a blank, a quote or a delimiter, so extra[x] gives four tokens:
        // extra, [, x and ].
        std::size_t j = i;
        while (j < n && line[j] != ' ' && line[j] != '"' && !std::strchr("`*{}[]", line[j]))
            ++j;
        t.push_back(line.substr(i, j - i));
        i = j;
    }
    return t;
}

// Takes off one surrounding pair of quotes, or the lone opening quote that an unclosed text
// leaves. Quotes elsewhere stay.
std::string unquote(const std::string& s)
{
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    if (!s.empty() && s.front() == '"')
        return s.substr(1);
    return s;
}

// Two dashes or more mean a separator; a single dash does not.
bool all_dashes(const std::string& s) { return s.size() >= 2 && s.find_first_not_of('-') == std::string::npos; }

bool read_file(const std::string& path, std::string& text)
{
    const int fd = plat_openread(path.c_str());
    if (fd < 0)
        return false;
    char buf[8192];
    long n;
    while ((n = plat_read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    plat_close(fd);
    // A read that ends with 0 reached the end of the file, and an empty file counts as success. A
    // negative count is an error, and text may then hold the part already read.
    return n == 0;
}

// A recursive reader of menu files. Two arguments steer it: menu is the one being filled, 0 at the
// top level, and build says whether anything is created. With build off the lines are still read
// and checked, which keeps the braces matched.
class mnu_parser {
public:
    // Parses one file's lines into menu (0 at the top level); false when an
    // error ended the parse.
    bool parse_file(mnu_file& f, pal_hmenu menu, bool build, int depth)
    {
        // The stack holds pointers to the callers' objects, which outlive the call. Its depth
        // tells the main file from an included one, so it is popped on success and on failure
        // alike.
        files_.push_back(&f);
        const int r = block(f, menu, build, depth, 0);
        files_.pop_back();
        return r >= 0;
    }

private:
    // The files being read, the main one first and the innermost include last.
    std::vector<mnu_file*> files_;
    // Set by the first error. A parser object serves one load, so the flag is not reset.
    bool reported_ = false;

    // Shows the one stop box of the load; -1 ends the parse.
    int fail(const mnu_file& f, const char* message)
    {
        // Later errors still end the parse but show no second box.
        if (reported_)
            return -1;
        reported_ = true;
        char line[32];
        std::snprintf(line, sizeof line, "line %d", f.line);
        win_msgbox(0, f.name.c_str(), line, message);
        return -1;
    }

    // Parses lines up to the "}" that ends the block, or the end of the
    // file: 0, or -1 after an error.
    int block(mnu_file& f, pal_hmenu menu, bool build, int depth, int level)
    {
        std::string line;
        for (;;) {
            const readres rr = read_line(f, line);
            // The end of the file also ends a block that is still open, without an error.
            if (rr == readres::eof)
                return 0;
            if (rr == readres::toolong)
                return fail(f, "line too long");
            const std::vector<std::string> t = tokens(line);
            // Blank lines and comments are skipped. The asterisk is a token of its own, so "*text"
            // without a blank is a comment too.
            if (t.empty() || t[0] == "*")
                continue;
            if (all_dashes(t[0])) {
                if (t.size() != 1)
                    return fail(f, "syntax error");
                // A separator outside a menu, or in a block that builds nothing, is checked but
                // not added.
                if (build && menu)
                    pal_appendmenu(menu, MF_SEPARATOR, 0, "");
                continue;
            }
            if (t[0] == "}") {
                if (t.size() != 1)
                    return fail(f, "syntax error");
                // A "}" at level 0 of the main file has no block to close. In an included file,
                // where the stack is deeper than one, it ends that file.
                if (level == 0 && files_.size() == 1)
                    return fail(f, "unmatched braces");
                return 0;  // the block ends; at the top of an included file, the file does
            }
            if (t[0] == "#if") {
                // The line must be exactly "#if", one of the three names and "{".
                if (t.size() != 3 || t[2] != "{" || (t[1] != "MACINTOSH" && t[1] != "UNIX" && t[1] != "WINDOWS"))
                    return fail(f, "syntax error");
                // The block of another platform is parsed with build off, so a syntax error inside
                // it is still reported and its closing brace is found.
                if (block(f, menu, build && t[1] == "WINDOWS", depth, level + 1) < 0)
                    return -1;
                continue;
            }
            if (t[0] == "#include") {
                if (include(f, t, menu, build, depth) < 0)
                    return -1;
                continue;
            }
            // Finds the last opening brace on the line. 0 stands for none, which is why a line
            // holding just "{" is tested separately below.
            std::size_t brace = 0;
            for (std::size_t i = 0; i < t.size(); ++i)
                if (t[i] == "{")
                    brace = i;
            if (brace != 0 || (t.size() == 1 && t[0] == "{")) {
                // The brace must be the last token, after a description or after a description and
                // a tag, so its index is 1 or 2.
                if (brace + 1 != t.size() || brace == 0 || brace > 2)
                    return fail(f, "syntax error");
                if (menu_line(f, t, menu, build, depth, level) < 0)
                    return -1;
                continue;
            }
            // What remains is an item: exactly a description and an action, quoted when they
            // contain blanks.
            if (t.size() != 2)
                return fail(f, "syntax error");
            const std::string desc = unquote(t[0]), action = unquote(t[1]);
            if (desc.size() > MNU_NAME_MAX)
                return fail(f, "description too long");
            if (action.size() > MNU_ACTION_MAX)
                return fail(f, "action too long");
            // Tested after the length checks, so an item that is not built is still held to them.
            if (!build || !menu)
                continue;
            if (M.table.size() >= WMENU_MAX)
                return fail(f, "additem failed");
            const int idx = add_entry(menu, action, desc);
            // The entry is made first because it supplies the command id that the menu item
            // carries.
            pal_appendmenu(menu, MF_STRING, static_cast<std::uintptr_t>(M.table[idx].id), desc.c_str());
        }
    }

    // Opens a submenu and parses its block. At the top level the tag selects a standard menu to
    // fill; deeper down it becomes the table name of a new submenu.
    int menu_line(mnu_file& f, const std::vector<std::string>& t, pal_hmenu menu, bool build, int depth, int level)
    {
        const std::string desc = unquote(t[0]);
        // Without a tag the name is empty.
        const std::string tag = t.size() == 3 ? unquote(t[1]) : std::string();
        if (desc.size() > MNU_NAME_MAX)
            return fail(f, "description too long");
        if (tag.size() > MNU_NAME_MAX)
            return fail(f, "tag too long");
        pal_hmenu target = 0;
        if (!menu) {
            // At the top level the tag names one of the standard menus the file may fill.
            static const char* const tags[] = {"zaData", "zaGraphics", "zaStatistics",
                                               "zaUser", "zaImport",   "zaExport"};
            bool known = false;
            for (const char* name : tags)
                known = known || tag == name;
            if (!known) {
                // Reported; the block is still read, building nothing.
                if (build)
                    fail(f, "addmenu failed");
            } else if (build) {
                // The standard bar must exist by now, since its entries are what the tag is looked
                // up in.
                const int e = find_entry(tag);
                // Without an entry the target stays 0, and the block below is read but builds
                // nothing.
                target = e >= 0 ? M.table[e].menu : 0;
            }
        } else if (build) {
            if (M.table.size() >= WMENU_MAX)
                return fail(f, "addmenu failed");
            target = pal_createpopupmenu();
            pal_appendmenu(menu, MF_POPUP, target, desc.c_str());
            // The label shown is desc, while the table keeps the tag as the name. A later lookup
            // has to use the tag.
            add_entry(target, POPOUT, tag);
        }
        // A target of 0 turns building off for the whole block. Its nested menus then count as top
        // level, but with build off an unknown tag there raises no error.
        return block(f, target, build && target, depth, level + 1);
    }

    int include(mnu_file& f, const std::vector<std::string>& t, pal_hmenu menu, bool build, int depth)
    {
        bool bracketed = false;
        std::string name;
        if (t.size() == 2)
            name = unquote(t[1]);
        else if (t.size() == 4 && t[1] == "[" && t[3] == "]") {
            // The form with brackets marks an optional file: when it is not found, no message is
            // shown.
            bracketed = true;
            name = unquote(t[2]);
        } else {
            return fail(f, "syntax error");
        }
        if (name.size() > INCLUDE_NAME_MAX)
            return fail(f, "include filename too long");
        // mnu_load starts at depth 1, so the main file and nine nested includes can be open at
        // once. The limit also ends a file that includes itself.
        if (depth >= INCLUDE_DEPTH)
            return fail(f, "too may #includes");
        const std::string shown = name + ".mnu";
        char path[1024];
        if (!prog_adopath_find(name.c_str(), "mnu", 1, path, sizeof path)) {
            if (!bracketed)
                win_msgbox(0, "file", shown.c_str(), "not found");
            // A missing or unreadable include does not stop the parse; the lines after it are
            // still read.
            return 0;
        }
        mnu_file inc;
        inc.name = shown;
        if (!read_file(path, inc.text)) {
            win_msgbox(0, "could not open", shown.c_str());
            return 0;
        }
        // The included lines go into the same menu under the same build setting. Their block level
        // starts again at 0.
        return parse_file(inc, menu, build, depth + 1) ? 0 : -1;
    }
};

// ---- `wmenu` ---------------------------------------------------------------------------------------------

std::string next_word() { return tok_next(tok_delims_std); }

// A word left over after a subcommand.
int check_end()
{
    // The word is taken from the command line, so this must come after the subcommand has read its
    // own words. Callers run it before they change a menu, so a command with a surplus word has no
    // effect.
    const std::string rest = next_word();
    return rest.empty() ? 0 : err_notallowed(rest.c_str());
}

// The entry of a name, or the "not found" error.
int lookup(const std::string& name, int& index)
{
    // Names go through canonical first, so "xHelp" finds the entry "zaHelp". On failure index is
    // -1 and the error names the stripped word.
    index = find_entry(canonical(name));
    if (index < 0)
        return err_name(5, bare(name).c_str());
    return 0;
}

// Finds the menu that new items go into. The standard menus of the bar and "sysmenu" all lead to
// the User menu, so `wmenu` adds nothing to File or Edit themselves. The caller must test rc,
// since the handle is 0 on an error.
pal_hmenu parent_of(const std::string& name, int& rc)
{
    rc = 0;
    const std::string b = canonical(name);
    if (b == "sysmenu" || wmenu_isstandard(b.c_str()))
        return M.user;
    int idx;
    if ((rc = lookup(name, idx)) != 0)
        return 0;
    // For an entry that is an item, the handle is the menu holding it, so the addition lands
    // beside that item.
    return wmenu_parent(M.table[idx].menu, b.c_str());
}

int wmenu_clear()
{
    if (int rc = check_end())
        return rc;
    // Entries below the mark belong to the standard bar and the menu file and are kept.
    for (std::size_t i = M.mark; i < M.table.size(); ++i) {
        const wmenu_entry& e = M.table[i];
        if (!is_menu_entry(e))
            continue;
        // The items are removed before the menu is destroyed. Removing a submenu leaves its handle
        // alive, whereas destroying the parent would take it along, and the submenu has its own
        // entry in this loop.
        while (pal_getmenuitemcount(e.menu) > 0)
            pal_removemenu(e.menu, 0, MF_BYPOSITION);
        pal_destroymenu(e.menu);
    }
    // Positions 0 to 2 are the Data, Graphics and Statistics submenus. With five items, position 3
    // is removed twice and three remain.
    while (pal_getmenuitemcount(M.user) > 3)
        pal_removemenu(M.user, 3, MF_BYPOSITION);
    // The three submenus stay in place, but their contents go.
    for (pal_hmenu sub : {M.userdata, M.usergraphics, M.userstatistics})
        while (pal_getmenuitemcount(sub) > 0)
            pal_removemenu(sub, 0, MF_BYPOSITION);
    // `wmenu delete` can have cut the table below the mark. Without the minimum, resize would then
    // grow it with empty entries.
    M.table.resize(std::min(M.mark, M.table.size()));
    set_bar();
    return 0;
}

// Creates a menu that is not yet attached to anything. A popup is shown with `wmenu track`; the
// other kind is hung in with `wmenu append` or `wmenu set`.
int new_menu(bool popup)
{
    const std::string name = next_word();
    if (name.empty())
        return err_msg(198);
    if (int rc = check_end())
        return rc;
    add_entry(pal_createpopupmenu(), popup ? POPUP : POPOUT, bare(name));
    return 0;
}

int append_submenu()
{
    // Both words are read before either is tested. Declarators are evaluated left to right, so the
    // parent comes first.
    const std::string parent = next_word(), name = next_word();
    if (parent.empty() || name.empty())
        return err_msg(198);
    if (int rc = check_end())
        return rc;
    int rc;
    const pal_hmenu p = parent_of(parent, rc);
    if (rc)
        return rc;
    const std::string b = canonical(name);
    // The menus of the bar are not hung in a second place; the command succeeds without doing
    // anything.
    if (wmenu_isstandard(b.c_str()))
        return 0;
    const int existing = find_entry(b);
    if (existing >= 0) {
        // A known menu is attached by its existing handle, labelled with its stripped name. When
        // the name belongs to an item, nothing is added.
        if (is_menu_entry(M.table[existing]))
            pal_appendmenu(p, MF_POPUP, M.table[existing].menu, b.c_str());
        return 0;
    }
    const pal_hmenu m = pal_createpopupmenu();
    // The label keeps its "&" marker for the keyboard, while the table name is stored without it.
    const std::string label = win_striplabel(name.c_str(), false, MNU_NAME_MAX);
    add_entry(m, POPOUT, b);
    pal_appendmenu(p, MF_POPUP, m, label.c_str());
    return 0;
}

// Gives an action that matches a standard command the id of that command, so choosing the item
// takes the same route as the standard one. The whole text must match; 0 means the item gets an id
// of its own.
int standard_id(const std::string& action)
{
    static const struct {
        const char* action;
        int id;
    } ids[] = {{"XEQ savegr", 47}, {"XEQ use", 160},     {"XEQ save", 46},      {"XEQ saveas", 161},
               {"prgphdlg", 148},  {"XEQ printgr", 148}, {"XEQ printlog", 149}, {"XEQ printview", 149},
               {"XEQ exit", 141},  {"XEQ conhelp", 59}};
    for (const auto& s : ids)
        if (action == s.action)
            return s.id;
    return 0;
}

int append_item()
{
    const std::string parent = next_word();
    const std::string label_word = next_word();
    std::string action_word = next_word();
    if (parent.empty() || label_word.empty() || action_word.empty())
        return err_msg(198);
    if (int rc = check_end())
        return rc;
    int rc;
    const pal_hmenu p = parent_of(parent, rc);
    if (rc)
        return rc;
    const std::string label = win_striplabel(label_word.c_str(), false, MNU_NAME_MAX);
    // One quote is taken off at each end and no more, because an action may hold quotes of its
    // own. That is why win_striplabel, which drops every quote, serves the label alone.
    if (!action_word.empty() && action_word[0] == '"')
        action_word.erase(0, 1);
    if (!action_word.empty() && action_word.back() == '"')
        action_word.pop_back();
    if (action_word.size() > MNU_ACTION_MAX)
        action_word.resize(MNU_ACTION_MAX);
    const int idx = add_entry(p, action_word, label, standard_id(action_word));
    pal_appendmenu(p, MF_STRING, static_cast<std::uintptr_t>(M.table[idx].id), label.c_str());
    // Run after the item is in the menu, because wmenu_check sets the mark through the item's
    // command id.
    if (action_word.compare(0, 5, "CHECK") == 0)
        wmenu_check(idx, action_word.c_str());
    return 0;
}

int append_separator()
{
    const std::string parent = next_word();
    if (parent.empty())
        return err_msg(198);
    if (int rc = check_end())
        return rc;
    int rc;
    const pal_hmenu p = parent_of(parent, rc);
    if (rc)
        return rc;
    // A separator has nothing to look up, so it gets no table entry.
    pal_appendmenu(p, MF_SEPARATOR, 0, "");
    return 0;
}

// Reads the kind of addition and hands the rest of the line to the matching function, which takes
// its own words in order.
int wmenu_append()
{
    const std::string what = next_word();
    if (what == "submenu" || what == "popout")
        return append_submenu();
    if (what == "item" || what == "string")
        return append_item();
    if (!what.empty() && prs_isabbrev(what.c_str(), "separator", 3))
        return append_separator();
    if (what.empty())
        return err_msg(198);
    return err_notallowed(what.c_str());
}

int wmenu_track()
{
    const std::string name = next_word();
    if (name.empty())
        return err_msg(198);
    int idx;
    if (int rc = lookup(name, idx))
        return rc;
    // The reference points into the table, so nothing may be added to the table while it is in
    // use.
    const wmenu_entry& e = M.table[idx];
    // Only a menu made with `wmenu popup` can be tracked; a popout or an item is refused.
    if (e.action != POPUP) {
        out_err(e.name + " is not a popup menu.\n");
        return 198;
    }
    const std::string xs = next_word(), ys = next_word(), align = next_word();
    char* end = nullptr;
    const long x = std::strtol(xs.c_str(), &end, 10);
    // The whole word must be a number: "12" passes, while "12a" leaves end on the "a" and is
    // refused.
    if (xs.empty() || *end)
        return err_name(5, xs.c_str());
    const long y = std::strtol(ys.c_str(), &end, 10);
    if (ys.empty() || *end)
        return err_name(5, ys.c_str());
    unsigned flags;
    if (align == "center")
        flags = TPM_CENTERALIGN;
    else if (align == "left")
        flags = TPM_LEFTALIGN;
    else if (align == "right")
        flags = TPM_RIGHTALIGN;
    else
        return err_name(5, align.c_str());
    if (int rc = check_end())
        return rc;
    // While the menu is up the Command window's edit control is hidden.
    const pal_hwnd cmdw = win_deskwindow(WCLASS_COMMAND);
    const pal_hwnd edit = cmdw ? pal_getdlgitem(cmdw, 201) : 0;  // its edit control
    if (edit)
        pal_showwindow(edit, SW_HIDE);
    if (const pal_hwnd vars = win_deskwindow(WCLASS_VARIABLES))
        pal_invalidaterect(vars, nullptr, true);
    pal_trackpopupmenu(e.menu, flags, static_cast<int>(x), static_cast<int>(y), win_state.frame);
    // Input left by the menu is handled before the edit control comes back.
    con_pumpinput();
    if (edit)
        pal_showwindow(edit, SW_SHOW);
    return 0;
}

int wmenu_delete()
{
    const std::string name = next_word();
    if (name.empty())
        return err_msg(198);
    if (int rc = check_end())
        return rc;
    int idx;
    if (int rc = lookup(name, idx))
        return rc;
    // Deletes the named entry and everything added after it. With 60 entries and index 57, entries
    // 57, 58 and 59 go. Cutting the tail keeps the ids of the remaining entries equal to their
    // indexes.
    for (std::size_t i = static_cast<std::size_t>(idx); i < M.table.size(); ++i)
        if (is_menu_entry(M.table[i]))
            pal_destroymenu(M.table[i].menu);
    M.table.resize(static_cast<std::size_t>(idx));
    return 0;
}

int wmenu_set()
{
    const std::string name = next_word();
    if (name.empty())
        return err_msg(198);
    if (int rc = check_end())
        return rc;
    const std::string b = bare(name);
    // For "sysmenu" no menu is added; the bar is merely attached again.
    if (!prs_isabbrev(b.c_str(), "sysmenu", 7)) {
        int idx;
        if (int rc = lookup(name, idx))
            return rc;
        const wmenu_entry& e = M.table[idx];
        // A menu made for tracking cannot be hung in the bar, and an item is no menu at all.
        if (e.action != POPOUT) {
            out_err(e.name + " is not a menu.\n");
            return 198;
        }
        // The menu becomes a submenu of User, labelled with its table name, rather than a new bar
        // of its own.
        pal_appendmenu(M.user, MF_POPUP, e.menu, e.name.c_str());
    }
    set_bar();
    return 0;
}

}  // namespace

// ---- The bar -----------------------------------------------------------------------------------------------

void win_addstdmenu(const char* name, pal_hmenu parent, pal_hmenu* out, const char* label)
{
    const pal_hmenu m = pal_createpopupmenu();
    pal_appendmenu(parent, MF_POPUP, m, label);
    // The entry lets find_entry reach the menu by name. It uses up an index like any other, so the
    // number of standard menus shifts the ids of later items.
    add_entry(m, POPOUT, name);
    if (out)
        *out = m;
}

pal_hmenu win_menubar(pal_hwnd window)
{
    // Builds the bar on first use, and again when the stored handle is no longer a menu. Otherwise
    // the existing bar is reused with what was added to it.
    if (!M.bar || !pal_ismenu(M.bar))
        build_standard_bar();
    // With no window given, the bar goes to the main frame.
    const pal_hwnd w = window ? window : win_state.frame;
    if (w && pal_iswindow(w)) {
        pal_setmenu(w, M.bar);
        pal_invalidaterect(w, nullptr, false);
    }
    return M.bar;
}

void win_menubuild()
{
    // The order counts: an empty state, then the standard bar, then the menu file that fills it.
    M = wmenu_state_t{};
    win_menubar(0);
    mnu_load();
    // Set once both layers are in the table, so that `wmenu clear` keeps their entries.
    M.mark = M.table.size();
}

void win_menufree()
{
    for (const wmenu_entry& e : M.table)
        if (is_menu_entry(e))
            pal_destroymenu(e.menu);
    for (pal_hmenu m : {M.bar, M.file, M.log, M.edit, M.prefs, M.window, M.help, M.web})
        if (m)
            pal_destroymenu(m);
    if (win_state.frame && pal_iswindow(win_state.frame))
        pal_setmenu(win_state.frame, 0);
    // With the state emptied, the next win_menubar finds no bar and builds a new one.
    M = wmenu_state_t{};
}

// Returns true when the load failed: the file was not found, could not be read, or held an error.
// Success is false.
bool mnu_load()
{
    const std::string shown = "zanto8.mnu";
    char path[1024];
    if (!prog_adopath_find("zanto8", "mnu", 1, path, sizeof path)) {
        win_msgbox(0, "file", shown.c_str(), "not found");
        // The standard bar remains usable without the file.
        return true;
    }
    mnu_file f;
    f.name = shown;
    if (!read_file(path, f.text)) {
        win_msgbox(0, "could not open", shown.c_str());
        return true;
    }
    mnu_parser p;
    // The parse starts at the top level with building on, at include depth 1.
    return !p.parse_file(f, 0, true, 1);
}

// The comparison is exact, so the caller passes a name already stripped of quotes and markers.
bool wmenu_isstandard(const char* name)
{
    // The menus of the bar itself; the User submenus and Import and Export
    // take items of their own.
    static const char* const names[] = {"zaFile", "zaEdit",   "zaPrefs", "zaData", "zaGraphics", "zaStatistics",
                                        "zaUser", "zaWindow", "zaHelp",  "xFile",  "xHelp"};
    for (const char* n : names)
        if (std::strcmp(name, n) == 0)
            return true;
    return false;
}

// Sends additions meant for "sysmenu" or a menu of the bar to the User menu, and leaves any other
// menu handle as it is.
pal_hmenu wmenu_parent(pal_hmenu menu, const char* name)
{
    const std::string b = canonical(name);
    if (b == "sysmenu" || wmenu_isstandard(b.c_str()))
        return M.user;
    return menu;
}

// Double quotes are dropped in either mode. With dropamp, "&File" becomes "File" and "A && B"
// becomes "A & B"; without it the markers stay for the menu to show. The maximum counts the
// characters kept, not those read.
std::string win_striplabel(const char* text, bool dropamp, std::size_t maximum)
{
    std::string out;
    for (const char* p = text; *p && out.size() < maximum; ++p) {
        if (*p == '"')
            continue;
        if (dropamp && *p == '&') {
            if (p[1] == '&') {
                out += '&';
                // Skips the second of the pair, which would otherwise be taken for a marker.
                ++p;
            }
            continue;
        }
        out += *p;
    }
    return out;
}

int cmd_wmenu(int)
{
    // A batch job has no menus to change, so the command is refused before its words are read.
    if (interp_state.batch)
        return err_msg(8002);
    const std::string word = next_word();
    if (word.empty())
        return err_msg(198);
    // Tested ahead of the limit below, so that a full table can still be emptied.
    if (prs_isabbrev(word.c_str(), "clear", 5))
        return wmenu_clear();
    // Checked here once for the subcommands that add entries; add_entry itself does not test the
    // limit.
    if (M.table.size() >= WMENU_MAX) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "too many menus (limit of %d)\n", WMENU_MAX);
        out_err(msg);
        return 1000;
    }
    if (word == "popout" || word == "create")
        return new_menu(false);
    if (prs_isabbrev(word.c_str(), "popup", 5))
        return new_menu(true);
    if (prs_isabbrev(word.c_str(), "append", 6))
        return wmenu_append();
    if (prs_isabbrev(word.c_str(), "track", 5))
        return wmenu_track();
    if (prs_isabbrev(word.c_str(), "delete", 6))
        return wmenu_delete();
    if (word == "refresh") {
        if (int rc = check_end())
            return rc;
        set_bar();
        return 0;
    }
    if (prs_isabbrev(word.c_str(), "set", 3))
        return wmenu_set();
    return err_notallowed(word.c_str());
}

// ---- Choosing a user item ----------------------------------------------------------------------------------

void wmenu_xeq(const char* action)
{
    const std::string a = action;
    // Compares just the start of the action, so the order of the tests matters: "saveas" has to
    // come before "save", which it also begins with.
    auto is = [&](const char* w) { return a.compare(0, std::strlen(w), w) == 0; };
    if (is("macsave")) {
        // "macsave name value": the value, without its surrounding quotes, becomes the global.
        std::size_t p = 7;
        while (p < a.size() && a[p] == ' ')
            ++p;
        const std::size_t e = a.find(' ', p);
        const std::string name = a.substr(p, e == std::string::npos ? std::string::npos : e - p);
        std::string value = e == std::string::npos ? std::string() : a.substr(e + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase(0, 1);
        if (!value.empty() && value.front() == '"') {
            // An opening quote without a closing one leaves the global unchanged.
            if (value.size() < 2 || value.back() != '"')
                return;
            value = value.substr(1, value.size() - 2);
        }
        if (!name.empty())
            mac_set(name.c_str(), value.c_str());
        return;
    }
    if (a == "newgprefs") {
        if (menu_hooks.graphprefs_open)
            menu_hooks.graphprefs_open();
    } else if (is("use")) {
        // An installed hook takes the place of the built-in open dialog.
        if (menu_hooks.opendata)
            menu_hooks.opendata();
        else
            win_opendata();
    } else if (is("saveas")) {
        win_saveas();
    } else if (is("save")) {
        win_savedata();
    } else if (is("about")) {
        win_aboutbox(win_state.frame);
    } else if (is("exit")) {
        // Goes through the frame's close handling, so the questions about the editor and unsaved
        // data are asked as usual.
        if (win_state.frame)
            pal_sendmessage(win_state.frame, WM_CLOSE);
    }
}

void wmenu_check(int index, const char* action)
{
    if (index < 0 || static_cast<std::size_t>(index) >= M.table.size())
        return;
    // Skips "CHECK" and the character after it: "CHECK myopt" gives "myopt". With nothing behind
    // the word the name is empty and the call ends without a change.
    std::string name = std::strlen(action) > 6 ? std::string(action + 6) : std::string();
    while (!name.empty() && name.front() == ' ')
        name.erase(0, 1);
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name.empty())
        return;
    // The buffer is cleared first, so it reads as an empty string until a value is put into it.
    char value[16] = {};
    mac_getn(name.c_str(), value, sizeof value);
    const wmenu_entry& e = M.table[static_cast<std::size_t>(index)];
    // Each call flips the setting. A value of "1" turns it off, and any other value, an empty one
    // included, turns it on.
    const bool on = std::strcmp(value, "1") != 0;
    pal_checkmenuitem(e.menu, static_cast<unsigned>(e.id), MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    // The macro is written together with the mark, so the two agree, and the next call starts from
    // this value.
    mac_set(name.c_str(), on ? "1" : "0");
}

void wmenu_choose(int index)
{
    // The index comes from a command id, so it is checked against the table, which may have been
    // cut since the item was made.
    if (index < 0 || static_cast<std::size_t>(index) >= M.table.size())
        return;
    // A copy, so the text stays valid even if running the action changes the table.
    const std::string action = M.table[static_cast<std::size_t>(index)].action;
    // The entry of a menu has a marker word for its action, which must not be typed as a command.
    if (is_menu_entry(M.table[static_cast<std::size_t>(index)]))
        return;
    if (action.compare(0, 3, "XEQ") == 0) {
        // Passes on the text after "XEQ ", so "XEQ about" arrives as "about". A bare "XEQ" gives
        // an empty action, which matches nothing.
        wmenu_xeq(action.size() > 4 ? action.c_str() + 4 : "");
    } else if (action.compare(0, 3, "DB ") == 0) {
        // The rest of the text after "DB " is the name of the dialog, handed to the dialog hook
        // when there is one.
        const std::string name = action.substr(3);
        if (menu_hooks.dlg_invoke) {
            const int rc = menu_hooks.dlg_invoke(name.c_str());
            // A non-zero code goes to the error hook along with the name, so the failure can be
            // reported.
            if (rc && menu_hooks.dlg_invokeerror)
                menu_hooks.dlg_invokeerror(rc, name.c_str());
        }
    } else if (action.compare(0, 5, "CHECK") == 0) {
        wmenu_check(index, action.c_str());
    } else {
        // Behind the marker byte: the line runs without echo and without history.
        con_pushkey(255);
        con_pushstr(action.substr(0, MNU_ACTION_MAX).c_str());
        // Enter ends the line; without it the text would sit in the queue unfinished.
        con_pushkey(13);
    }
}
