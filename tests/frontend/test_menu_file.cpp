// The menu-definition file and the `wmenu` command, through the driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "support/zdriver.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/lang/macros.h"
#include "zanto/frontend/menus.h"

namespace {

// The labels of a menu's items, "-" for a separator, "name>" for a submenu.
std::vector<std::string> labels(pal_hmenu m)
{
    std::vector<std::string> out;
    // Goes by position, since separators and submenus must be seen as well as items with a command
    // id.
    const int n = pal_getmenuitemcount(m);
    for (int i = 0; i < n; ++i) {
        const std::string s = pal_getmenustring(m, static_cast<unsigned>(i), MF_BYPOSITION);
        if (pal_getsubmenu(m, i))
            out.push_back(s + ">");
        else
            out.push_back(pal_getmenuitemid(m, i) == 0 && s.empty() ? "-" : s);
    }
    return out;
}

using files = std::map<std::string, std::string>;

// Runs Zanto with only the given files on the ado path; each expected box
// is answered in turn; check then looks at the menus.
void run_with_files(const files& fs, const std::vector<std::string>& boxes, std::function<void()> check)
{
    // The calls on d up to run() only queue work: at_start sets up the files, then the steps go in
    // order. The box steps come first, so the boxes must be listed in the order in which they come
    // up.
    zdriver d;
    const std::string dir = d.work_dir() + "/mnu/";
    d.at_start([fs, dir] {
        std::filesystem::create_directories(dir);
        for (const auto& [name, text] : fs)
            std::ofstream(dir + name) << text;
        ::setenv("S_ADO", dir.c_str(), 1);
    });
    for (const auto& b : boxes) {
        d.step([&d, b] {
            EXPECT_EQ(d.box_text(), b);
            d.answer(IDOK);
        });
    }
    d.step([&d, check] {
        // With the expected boxes answered, one more means an error the caller did not list. An
        // empty boxes list therefore asserts that the parse reported nothing.
        EXPECT_EQ(d.box(), nullptr) << d.box_text();
        check();
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// The text mixes tabs and spaces, a comment line and a submenu whose tag, zaMore, is not a
// standard menu's. Such a tag is fine inside a block, while at the top level an unknown one is an
// error, as the zaOther case further down shows.
TEST(MenuFile, DataBlockAndNestedSubmenu)
{
    run_with_files({{"zanto8.mnu", "* a comment\n"
                                   "\"Data\" zaData {\n"
                                   "\t\"&Describe\"\t\"describe\"\n"
                                   "\t---\n"
                                   "\t\"More\" zaMore {\n"
                                   "\t\t\"List\" \"list in 1/2\"\n"
                                   "\t}\n"
                                   "}\n"
                                   "\"Stats\" zaStatistics {\n"
                                   "  \"Results\" \"return list\"\n"
                                   "}\n"}},
                   {}, [] {
                       const wmenu_state_t& m = wmenu_state;
                       EXPECT_EQ(labels(m.data), (std::vector<std::string>{"&Describe", "-", "More>"}));
                       EXPECT_EQ(labels(pal_getsubmenu(m.data, 2)), (std::vector<std::string>{"List"}));
                       EXPECT_EQ(labels(m.statistics), (std::vector<std::string>{"Results"}));
                       // The items' actions are in the table under ids from 200.
                       const int id = pal_getmenuitemid(m.data, 0);
                       ASSERT_GE(id, CMD_USERFIRST);
                       // An id given out by the table is CMD_USERFIRST plus the entry's index, so
                       // id 200 is entry 0. This does not hold for an entry that carries a
                       // standard command's id; for those go through entry_of.
                       EXPECT_EQ(m.table[static_cast<std::size_t>(id - CMD_USERFIRST)].action, "describe");
                       // mark is the table's size once the file has been built. Entries below it
                       // are the file's, and `wmenu clear` cuts the table back to it.
                       EXPECT_EQ(m.mark, m.table.size());
                   });
}

TEST(MenuFile, IfBlocksBuildOnlyForWindowsButAreChecked)
{
    run_with_files({{"zanto8.mnu", "\"Data\" zaData {\n"
                                   "#if UNIX {\n"
                                   "  \"Unix item\" \"describe\"\n"
                                   "}\n"
                                   "#if WINDOWS {\n"
                                   "  \"Win item\" \"describe\"\n"
                                   "}\n"
                                   "}\n"}},
                   {}, [] { EXPECT_EQ(labels(wmenu_state.data), (std::vector<std::string>{"Win item"})); });
    // The syntax inside a block that builds nothing is still checked.
    run_with_files({{"zanto8.mnu", "\"Data\" zaData {\n"
                                   "  \"Before\" \"describe\"\n"
                                   "#if UNIX {\n"
                                   "  \"Unix item\" \"describe\" extra\n"
                                   "}\n"
                                   "  \"After\" \"describe\"\n"
                                   "}\n"}},
                   {"zanto8.mnu\r\nline 4\r\nsyntax error"},
                   [] { EXPECT_EQ(labels(wmenu_state.data), (std::vector<std::string>{"Before"})); });
}

TEST(MenuFile, Includes)
{
    // A missing bracketed include is skipped silently; a missing bare one is
    // reported and the parse goes on; an included file's lines go into the
    // including block, and the including file's line count goes on after it.
    run_with_files({{"zanto8.mnu", "\"Data\" zaData {\n"
                                   "#include [absent]\n"
                                   "#include x\n"
                                   "#include part\n"
                                   "  \"Last\" \"describe\"\n"
                                   "}\n"
                                   "}\n"},
                    {"part.mnu", "  \"Included\" \"list\"\n}\n  \"Never\" \"list\"\n"}},
                   {"file\r\nx.mnu\r\nnot found", "zanto8.mnu\r\nline 7\r\nunmatched braces"}, [] {
                       // The lone brace in part.mnu ends that file and not the Data block: "Never"
                       // is not built, no box reports the brace, and "Last" still lands in the
                       // same menu.
                       EXPECT_EQ(labels(wmenu_state.data), (std::vector<std::string>{"Included", "Last"}));
                   });
    // Eleven files deep: the include of the eleventh fails in the tenth.
    files deep;
    // zanto8.mnu is itself the first level, so f2 is the second and f10 the tenth.
    deep["zanto8.mnu"] = "\"Data\" zaData {\n#include f2\n}\n";
    for (int i = 2; i <= 11; ++i)
        deep["f" + std::to_string(i) + ".mnu"] =
            "\"In " + std::to_string(i) + "\" \"describe\"\n#include f" + std::to_string(i + 1) + "\n";
    run_with_files(deep, {"f10.mnu\r\nline 2\r\ntoo may #includes"}, [] {
        const auto l = labels(wmenu_state.data);
        // f2 to f10 add one item each, which makes nine. Their labels come before the include that
        // fails, so "In 10" is built and "In 11" is not.
        ASSERT_EQ(l.size(), 9u);
        EXPECT_EQ(l.front(), "In 2");
        EXPECT_EQ(l.back(), "In 10");
    });
}

TEST(MenuFile, ErrorsStopTheParseAndKeepWhatWasBuilt)
{
    struct error_case {
        std::string text;
        std::string box;
    };
    // The long cases show that these lengths are refused (80 for a description or tag, 504 for an
    // action, 33 for an include name, 1008 for a line); they do not pin where the limits lie. The
    // long line is all blanks, so its length alone is at fault.
    const std::string long_desc(80, 'd');
    const std::vector<error_case> cases = {
        {"\"Data\" zaData {\n \"A\" \"describe\"\n}\n}\n \"B\" \"list\"\n", "zanto8.mnu\r\nline 4\r\nunmatched braces"},
        {"\"Data\" zaData {\n \"A\" \"describe\"\n \"" + long_desc + "\" \"list\"\n}\n",
         "zanto8.mnu\r\nline 3\r\ndescription too long"},
        {"\"Data\" zaData {\n \"A\" \"describe\"\n \"x\" \"" + std::string(504, 'a') + "\"\n}\n",
         "zanto8.mnu\r\nline 3\r\naction too long"},
        {"\"Data\" zaData {\n \"A\" \"describe\"\n \"Sub\" " + std::string(80, 't') + " {\n}\n}\n",
         "zanto8.mnu\r\nline 3\r\ntag too long"},
        {"\"Data\" zaData {\n \"A\" \"describe\"\n#include " + std::string(33, 'n') + "\n}\n",
         "zanto8.mnu\r\nline 3\r\ninclude filename too long"},
        {"\"Data\" zaData {\n \"A\" \"describe\"\n#if LINUX {\n}\n}\n", "zanto8.mnu\r\nline 3\r\nsyntax error"},
        {"\"Data\" zaData {\n \"A\" \"describe\"\n -- x\n}\n", "zanto8.mnu\r\nline 3\r\nsyntax error"},
        {"\"Data\" zaData {\n \"A\" \"describe\"\n \"only\"\n}\n", "zanto8.mnu\r\nline 3\r\nsyntax error"},
        {"\"Data\" zaData {\n \"A\" \"describe\"\n" + std::string(1008, ' ') + "\n}\n",
         "zanto8.mnu\r\nline 3\r\nline too long"},
        // An unknown top-level tag: reported, and the block builds nothing.
        {"\"Data\" zaData {\n \"A\" \"describe\"\n}\n\"Other\" zaOther {\n \"B\" \"list\"\n}\n",
         "zanto8.mnu\r\nline 4\r\naddmenu failed"},
    };
    for (const auto& c : cases) {
        // The trace works from out here because run_with_files calls run() before it returns, so
        // the steps fail inside this scope.
        SCOPED_TRACE(c.box);
        run_with_files({{"zanto8.mnu", c.text}}, {c.box},
                       [] { EXPECT_EQ(labels(wmenu_state.data), (std::vector<std::string>{"A"})); });
    }
}

// The fallback bar is built in. Tests that address menus by position depend on this order: 0 to 2
// are File, Edit and Prefs, 3 to 6 Data to User, 7 and 8 Window and Help.
TEST(MenuFile, MissingFileLeavesTheStandardBar)
{
    run_with_files({}, {"file\r\nzanto8.mnu\r\nnot found"}, [] {
        const pal_hmenu bar = pal_getmenu(win_state.frame);
        ASSERT_EQ(bar, wmenu_state.bar);
        std::vector<std::string> top;
        for (const auto& l : labels(bar))
            top.push_back(l);
        EXPECT_EQ(top, (std::vector<std::string>{"&File>", "&Edit>", "&Prefs>", "&Data>", "&Graphics>", "&Statistics>",
                                                 "&User>", "&Window>", "&Help>"}));
        // Position 7 of the File menu is the Log submenu, which other tests grey and check by that
        // number. An item put in before it would shift them all.
        EXPECT_EQ(pal_getmenustring(wmenu_state.file, 7, MF_BYPOSITION), "&Log");
        EXPECT_EQ(labels(wmenu_state.user), (std::vector<std::string>{"&Data>", "&Graphics>", "&Statistics>"}));
    });
}

TEST(MenuFile, ShippedFileTypesOnlyCommandsThatRun)
{
    // Every item of the shipped file, chosen with data in memory, runs
    // without an error.
    zdriver d;
    // Filled in one step and read by reference, so it has to outlive the steps, which run inside
    // run().
    std::vector<int> ids;
    d.step([&] {
        // No box at the start means that the shipped file was parsed without an error.
        EXPECT_EQ(d.box(), nullptr) << d.box_text();
        d.submit("set obs 2");
    });
    d.step([&] { d.submit("generate x = _n"); });
    d.step([&] {
        // Stopping at mark keeps to the entries that came from the file.
        for (std::size_t i = 0; i < wmenu_state.mark; ++i) {
            const wmenu_entry& e = wmenu_state.table[i];
            // Entries with either of these two actions are not chosen. The comparison is exact,
            // including the odd capitals.
            if (e.action != "PoPoUt" && e.action != "PoPuP")
                ids.push_back(e.id);
        }
        // Without a lower bound the test would pass on an empty or nearly empty menu file.
        ASSERT_GE(ids.size(), 5u);
        // The ids were gathered first, so the table is not being walked while the commands are
        // handled. Their output is looked at together in the next step.
        for (int id : ids)
            win_command(win_state.frame, id, 0);
    });
    d.step([&] {
        // No command ended with an error code.
        for (const auto& l : d.results())
            EXPECT_FALSE(l.size() > 3 && l.compare(0, 2, "r(") == 0 && l.back() == ';') << d.results_text();
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// ---- wmenu ----------------------------------------------------------------------------------------------

// The entry index of the newest item with that label.
int entry_of(const std::string& name)
{
    // The test comes before the decrement, so a table of 3 is visited as 2, 1, 0 and an empty one
    // not at all. Going backwards finds an item the test has just added before an older one with
    // the same label.
    for (std::size_t i = wmenu_state.table.size(); i-- > 0;)
        if (wmenu_state.table[i].name == name)
            return static_cast<int>(i);
    // Check for this before indexing: cast to size_t, -1 becomes a huge index.
    return -1;
}

std::string global(const char* name)
{
    // Zeroed first, so the result is an empty string if mac_getn writes nothing. The buffer has
    // room for 63 characters and the terminator.
    char buf[64] = {};
    mac_getn(name, buf, sizeof buf);
    return buf;
}

TEST(Wmenu, ItemRunsWithoutEchoOrHistory)
{
    zdriver d;
    std::string before;
    d.step([&] { d.submit("set obs 4"); });
    d.step([&] { d.submit("generate x = _n"); });
    d.step([&] { d.submit("wmenu append item sysmenu \"Sum\" \"summarize\""); });
    d.step([&] {
        const int e = entry_of("Sum");
        ASSERT_GE(e, 0);
        // The name sysmenu stands for the User menu here, and the new item goes after its three
        // standing submenus.
        EXPECT_EQ(wmenu_state.table[static_cast<std::size_t>(e)].menu, wmenu_state.user);
        EXPECT_EQ(labels(wmenu_state.user).back(), "Sum");
        char h[200];
        // Read before the item is chosen, to be compared with the same history entry after the
        // command has run.
        revw_histget(0, h, sizeof h);
        before = h;
        EXPECT_TRUE(pal_user_menu(win_state.frame, wmenu_state.table[static_cast<std::size_t>(e)].id));
    });
    d.step([&] {
        // summarize's table: x is 1 to 4, mean 2.5.
        EXPECT_TRUE(d.results_contain("Variable")) << d.results_text();
        EXPECT_TRUE(d.results_contain("2.5")) << d.results_text();
        // A typed command would show up after the prompt as ". summarize"; the item's command must
        // leave only its output.
        for (const auto& l : d.results())
            EXPECT_EQ(l.find(". summarize"), std::string::npos) << l;
        char h[200];
        revw_histget(0, h, sizeof h);
        EXPECT_EQ(before, h);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(Wmenu, StandardIdsClearAndSubmenus)
{
    zdriver d;
    std::size_t mark = 0;
    d.step([&] {
        // Taken before the first append, as the size that `wmenu clear` has to bring the table
        // back to.
        mark = wmenu_state.mark;
        d.submit("wmenu append item zaFile \"Open it\" \"XEQ use\"");
    });
    d.step([&] {
        const int e = entry_of("Open it");
        ASSERT_GE(e, 0);
        // "XEQ use" gives the entry the standard Open command's id in place of one from the table.
        // Although the line names zaFile, the item goes into the User menu.
        EXPECT_EQ(wmenu_state.table[static_cast<std::size_t>(e)].id, CMD_OPEN);
        EXPECT_EQ(wmenu_state.table[static_cast<std::size_t>(e)].menu, wmenu_state.user);
        d.submit("wmenu append item zaUserData \"&Ds\" \"describe\"");
    });
    // The long form `window menu` and a quoted menu name work like `wmenu` with a bare one. The
    // new submenu is then addressed as Mine, without the ampersand of its label.
    d.step([&] { d.submit("window menu append submenu \"sysmenu\" \"&Mine\""); });
    d.step([&] { d.submit("wmenu append item Mine \"Lst\" \"list\""); });
    d.step([&] { d.submit("wmenu append separator Mine"); });
    d.step([&] {
        EXPECT_EQ(labels(wmenu_state.userdata), (std::vector<std::string>{"&Ds"}));
        const auto u = labels(wmenu_state.user);
        EXPECT_EQ(u.back(), "&Mine>");
        // The submenu is the last item, so its position is the count less one: three standing
        // submenus, "Open it" and "&Mine" make five, which gives position 4.
        EXPECT_EQ(labels(pal_getsubmenu(wmenu_state.user, static_cast<int>(u.size()) - 1)),
                  (std::vector<std::string>{"Lst", "-"}));
        d.submit("wmenu clear");
    });
    d.step([&] {
        EXPECT_EQ(wmenu_state.table.size(), mark);
        EXPECT_EQ(labels(wmenu_state.user), (std::vector<std::string>{"&Data>", "&Graphics>", "&Statistics>"}));
        // Clearing empties the User menu's Data submenu but leaves the submenu itself in place, as
        // the labels above show.
        EXPECT_TRUE(labels(wmenu_state.userdata).empty());
        // The shipped file's menus stay.
        EXPECT_FALSE(labels(wmenu_state.data).empty());
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(Wmenu, ErrorsAndTheTableLimit)
{
    struct rc_case {
        const char* line;
        const char* rc;
        const char* message;  // "" when only the code is checked
    };
    // The cases share one session and their order matters: pd has to exist before it is tracked or
    // set, "It" has to be an item before `set` can refuse it, and pd goes last because deleting it
    // takes the later entries along.
    const std::vector<rc_case> cases = {
        {"wmenu create pd", "0", ""},
        {"wmenu track pd 1 1 left", "198", "pd is not a popup menu."},
        {"wmenu append item sysmenu \"It\" \"describe\"", "0", ""},
        {"wmenu set It", "198", "It is not a menu."},
        {"wmenu set pd", "0", ""},
        {"wmenu delete nosuch", "111", ""},
        {"wmenu track nosuch 1 1 left", "111", ""},
        {"wmenu refresh extra", "101", ""},
        {"wmenu frobnicate", "101", ""},
        {"wmenu popup pp", "0", ""},
        {"wmenu track pp 1 x left", "111", ""},
        {"wmenu track pp 1 1 middle", "111", ""},
        {"wmenu set sysmenu", "0", ""},
        {"wmenu delete pd", "0", ""},
    };
    zdriver d;
    // Three steps a case: run the line, look for its message and ask for the code, read the code.
    // `capture noisily` keeps the message on screen while the code goes to _rc, which has to be
    // read before another capture replaces it.
    for (const auto& c : cases) {
        d.step([&d, c] { d.submit(std::string("capture noisily ") + c.line); });
        d.step([&d, c] {
            // Set inside the step, because a trace in the loop body would be gone by the time
            // run() gets to the step.
            SCOPED_TRACE(c.line);
            if (*c.message) {
                EXPECT_TRUE(d.results_contain(c.message)) << d.results_text();
            }
            d.submit("display _rc");
        });
        d.step([&d, c] {
            SCOPED_TRACE(c.line);
            EXPECT_EQ(d.last_line(), c.rc);
        });
    }
    // "delete pd" removed pd and everything after it.
    d.step([&] {
        EXPECT_LT(entry_of("pp"), 0);
        EXPECT_LT(entry_of("It"), 0);
        // Entries from the menu file already take up part of the table, so 1000 more would
        // overshoot the limit; the plain `capture` lets the loop carry on quietly past the ones
        // that fail.
        d.submit("forvalues i = 1/1000 {\ncapture wmenu popup p`i'\n}");
    });
    d.step([&] {
        EXPECT_EQ(wmenu_state.table.size(), static_cast<std::size_t>(WMENU_MAX));
        d.submit("capture noisily wmenu popup onemore");
    });
    d.step([&] {
        EXPECT_TRUE(d.results_contain("too many menus (limit of 1000)")) << d.last_line();
        d.submit("display _rc");
    });
    d.step([&] {
        // The return code of this error happens to be the same number as the limit in its message.
        EXPECT_EQ(d.last_line(), "1000");
        d.submit("wmenu clear");
    });
    d.step([&] {
        EXPECT_EQ(wmenu_state.table.size(), wmenu_state.mark);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(Wmenu, CheckItemsToggleTheirMacro)
{
    zdriver d;
    int id = 0;
    // Reads id by reference, so it is meaningful only after the step that stores the new item's
    // id.
    auto checked = [&] {
        return (pal_getmenustate(wmenu_state.user, static_cast<unsigned>(id), MF_BYCOMMAND) & MF_CHECKED) != 0;
    };
    d.step([&] { d.submit("wmenu append item sysmenu \"Flag\" \"CHECK myflag\""); });
    d.step([&] {
        const int e = entry_of("Flag");
        ASSERT_GE(e, 0);
        id = wmenu_state.table[static_cast<std::size_t>(e)].id;
        // Adding the item is enough to set the macro to 1 and check the item. Each choice then
        // flips both together: 1, 0, 1.
        EXPECT_EQ(global("myflag"), "1");
        EXPECT_TRUE(checked());
        win_command(win_state.frame, id, 0);
        // The flip is done when win_command returns, so it can be tested in the same step, without
        // waiting for a command line to run.
        EXPECT_EQ(global("myflag"), "0");
        EXPECT_FALSE(checked());
        win_command(win_state.frame, id, 0);
        EXPECT_EQ(global("myflag"), "1");
        EXPECT_TRUE(checked());
        d.submit("wmenu append item sysmenu \"Keep\" \"XEQ macsave kept yes\"");
    });
    d.step([&] { d.submit("wmenu append item sysmenu \"Dlg\" \"DB regress\""); });
    d.step([&] {
        win_command(win_state.frame, wmenu_state.table[static_cast<std::size_t>(entry_of("Keep"))].id, 0);
        EXPECT_EQ(global("kept"), "yes");
        // A dialog item goes to the dialog system; its failure is reported there.
        static std::string asked, reported;
        menu_hooks.dlg_invoke = [](const char* name) {
            asked = name;
            // A result other than 0 makes the menu code call dlg_invokeerror with this code and
            // the same name, hence "601 regress".
            return 601;
        };
        menu_hooks.dlg_invokeerror = [](int rc, const char* name) { reported = std::to_string(rc) + " " + name; };
        win_command(win_state.frame, wmenu_state.table[static_cast<std::size_t>(entry_of("Dlg"))].id, 0);
        EXPECT_EQ(asked, "regress");
        EXPECT_EQ(reported, "601 regress");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(Wmenu, TrackPopsTheMenuAndRunsTheChoice)
{
    zdriver d;
    // Found in the first step and kept for the later ones, which check that it is hidden while the
    // menu is up and shown again afterwards.
    pal_hwnd edit = 0;
    d.step([&] {
        // The Command window's edit control.
        edit = cmdw_edit();
        ASSERT_NE(edit, 0u);
        d.submit("wmenu popup pp");
    });
    d.step([&] { d.submit("wmenu append item pp \"Hello\" \"display 6*7\""); });
    d.step([&] { d.submit("wmenu track pp 40 50 right"); });
    d.step([&] {
        // box() also gives a popup menu that is waiting for a choice, not just message boxes; kind
        // tells them apart.
        pal_request* r = d.box();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->kind, pal_reqkind::menu);
        EXPECT_EQ(r->x, 40);
        EXPECT_EQ(r->y, 50);
        // `right` in the command becomes this flag. The mask leaves any other flags in type out of
        // the comparison.
        EXPECT_EQ(r->type & TPM_RIGHTALIGN, TPM_RIGHTALIGN);
        // While the menu is up the Command window's edit control is hidden.
        EXPECT_FALSE(pal_iswindowvisible(edit));
        // A menu request is answered with the id of the chosen item.
        d.answer(wmenu_state.table[static_cast<std::size_t>(entry_of("Hello"))].id);
    });
    d.step([&] {
        EXPECT_TRUE(pal_iswindowvisible(edit));
        // The line was not echoed; its output has a line of its own after
        // the prompt's.
        EXPECT_NE(d.results_text().find("\n. \n42\n"), std::string::npos) << d.results_text();
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

}  // namespace
