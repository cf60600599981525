// The Graph Preferences sheets driven headlessly: ranges of the edits, Cancel
// after Apply, the Apply button only with a Graph window, the colour buttons
// of the built-in and custom schemes, the General page's list of .scheme
// styles from the ado path, and oldgprefs in batch runs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>

#include "support/zdriver.h"
#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/frontend/menus.h"
#include "zanto/render/gprefs.h"
#include "zanto/graphwin/graphwin.h"
#include "zanto/render/grec.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/platform/settings.h"

namespace {

// Each test hands its steps to a zdriver in order and calls run() last. A command submitted or a
// message posted in one step shows its effect in the next, so opening a sheet and working on it
// are always separate steps. The sheet comes from d.dialog() and its pages from go_to(). Edits and
// choices on a page land at once in the globals grec_prefs and settings, which the tests read
// directly, and OK or Cancel then decides whether they stay.
grwin_graph* G() { return grwin_current; }

pal_hwnd current_page(pal_hwnd sheet)
{
    // The handle is read from the sheet's DWL_MSGRESULT slot, not from the send's return value, so
    // the two calls must stay together.
    pal_sendmessage(sheet, PSM_GETCURRENTPAGEHWND);
    return static_cast<pal_hwnd>(pal_getwindowlong(sheet, DWL_MSGRESULT));
}

pal_hwnd go_to(pal_hwnd sheet, int index)
{
    // Pages count from 0. Callers must use the returned handle from here on, because pages reuse
    // control ids: 1006 is the left margin on GPRNPREF but the horizontal resolution on GWMFPREF.
    pal_sendmessage(sheet, PSM_SETCURSEL, static_cast<pal_wparam>(index));
    return current_page(sheet);
}

// The user picks entry `index` of a combo box on a page.
void choose(pal_hwnd page, int id, int index)
{
    pal_senddlgitemmessage(page, id, CB_SETCURSEL, static_cast<pal_wparam>(index));
    // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE a real
    // user would cause is sent by hand.
    pal_sendmessage(page, WM_COMMAND, pal_makewparam(static_cast<unsigned>(id), CBN_SELCHANGE),
                    static_cast<pal_lparam>(pal_getdlgitem(page, id)));
}

std::string combo_item(pal_hwnd page, int id, int index)
{
    std::string t;
    // The text is returned through a std::string pointer, not a character buffer as in plain
    // Win32.
    pal_senddlgitemmessage(page, id, CB_GETLBTEXT, static_cast<pal_wparam>(index), reinterpret_cast<pal_lparam>(&t));
    return t;
}

const char* const GRAPH = "gdi init 6 4 255 255 255\ngdi line 1000 1000 30000 20000\ngdi end\n";

}  // namespace

TEST(GraphPrefsSheets, EditRangesAndCancelAfterApply)
{
    zdriver d;
    // Declared outside the steps because one step stores the count and a later one compares with
    // it.
    int replays = 0;
    d.step([&] {
        std::ofstream(d.work_dir() + "/g.do") << GRAPH;
        d.submit("do g.do");
    });
    // Posted, not sent, so this step can end before the sheet opens. 40 is Graph Preferences in
    // the window's context menu.
    d.step([&] { pal_postmessage(G()->window, WM_COMMAND, 40, 0); });
    d.step([&] {
        const pal_hwnd sheet = d.dialog();
        ASSERT_NE(sheet, 0u);
        EXPECT_EQ(pal_getwindowtext(sheet), "Graph Preferences");
        EXPECT_NE(pal_getdlgitem(sheet, PAL_IDAPPLY), 0u) << "a Graph window exists: Apply is there";
        // Printer page: magnifications take integers from 1 to 500 only.
        pal_hwnd page = go_to(sheet, 1);
        ASSERT_EQ(pal_dialogname(page), "GPRNPREF");
        EXPECT_EQ(pal_getdlgitemtext(page, 1003), "100");
        EXPECT_EQ(pal_getdlgitemtext(page, 1006), "1.000");
        struct edit_case {
            const char* text;
            int want;
        };
        // A refused entry leaves the stored value alone, so the first three rows still find 100.
        // 250 has to come last: once it is stored, a refusal would leave 250 instead.
        for (const edit_case c : {edit_case{"600", 100}, {"0", 100}, {"abc", 100}, {"250", 250}}) {
            pal_setdlgitemtext(page, 1003, c.text);
            EXPECT_EQ(grec_prefs.printer.mag, c.want) << c.text;
        }
        pal_setdlgitemtext(page, 1006, "2.5");
        EXPECT_EQ(grec_prefs.printer.lmargin, 2.5);
        // Colour mapping sets printcolor.
        choose(page, 1041, 3);
        EXPECT_EQ(settings.printcolor, 3);
        // Clipboard page: a resolution of 10000 is refused, 9999 stored.
        page = go_to(sheet, 2);
        ASSERT_EQ(pal_dialogname(page), "GWMFPREF");
        pal_setdlgitemtext(page, 1006, "10000");
        EXPECT_EQ(grec_prefs.exportp.resx, 300);
        pal_setdlgitemtext(page, 1006, "9999");
        EXPECT_EQ(grec_prefs.exportp.resx, 9999);
        EXPECT_TRUE(pal_iswindowenabled(pal_getdlgitem(sheet, PAL_IDAPPLY)));
        replays = grwin_state.replays;
        d.keep_box();
        d.click(PAL_IDAPPLY);
    });
    d.step([&] {
        const pal_hwnd sheet = d.dialog();
        ASSERT_NE(sheet, 0u);
        EXPECT_GT(grwin_state.replays, replays) << "Apply redraws the graph";
        EXPECT_FALSE(pal_iswindowenabled(pal_getdlgitem(sheet, PAL_IDAPPLY)));
        EXPECT_EQ(grec_prefs.exportp.resx, 9999);
        // This edit comes after Apply, so Cancel has to undo both an applied change (resx 9999)
        // and one never applied (resy 1234).
        pal_setdlgitemtext(current_page(sheet), 1007, "1234");
        EXPECT_EQ(grec_prefs.exportp.resy, 1234);
        d.click(IDCANCEL);
    });
    d.step([&] {
        // Everything from before the sheet opened, Apply included.
        EXPECT_EQ(d.dialog(), 0u);
        EXPECT_EQ(grec_prefs.printer.mag, 100);
        EXPECT_EQ(grec_prefs.printer.lmargin, 1.0);
        EXPECT_EQ(grec_prefs.exportp.resx, 300);
        EXPECT_EQ(grec_prefs.exportp.resy, 300);
        EXPECT_EQ(settings.printcolor, 0);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(GraphPrefsSheets, OlderSheetSchemesAndNoApplyWithoutAGraph)
{
    zdriver d;
    d.step([&] { d.submit("oldgprefs"); });
    d.step([&] {
        const pal_hwnd sheet = d.dialog();
        ASSERT_NE(sheet, 0u);
        // The button is missing altogether, handle 0, rather than greyed.
        EXPECT_EQ(pal_getdlgitem(sheet, PAL_IDAPPLY), 0u) << "no Graph window: no Apply";
        pal_hwnd page = current_page(sheet);
        ASSERT_EQ(pal_dialogname(page), "OGSCRNPREF");
        // The size edits are off while the graph file's size is used.
        EXPECT_EQ(pal_isdlgbuttonchecked(page, 1101), 1u);
        EXPECT_FALSE(pal_iswindowenabled(pal_getdlgitem(page, 1001)));
        pal_checkdlgbutton(page, 1101, 0);
        // Setting the check mark sends no BN_CLICKED, so the page has to be told before it enables
        // the size edits.
        pal_sendmessage(page, WM_COMMAND, pal_makewparam(1101, BN_CLICKED), 0);
        EXPECT_TRUE(pal_iswindowenabled(pal_getdlgitem(page, 1001)));
        EXPECT_EQ(grec_prefs.window.usegphsize, 0);
        page = go_to(sheet, 3);
        ASSERT_EQ(pal_dialogname(page), "OGSCHEMES");
        // Schemes 0 to 2 are built in and 3 upwards are custom. The ascending order matters: the
        // last choice, index 5, stays selected for the colour change below.
        for (int s = 0; s < GREC_NSCHEMES; ++s) {
            choose(page, 1049, s);
            const bool custom = s >= 3;
            for (int b = 1021; b <= 1030; ++b)
                EXPECT_EQ(pal_iswindowenabled(pal_getdlgitem(page, b)), custom) << "scheme " << s << " button " << b;
            EXPECT_EQ(pal_iswindowenabled(pal_getdlgitem(page, 1050)), custom);
        }
        // custom3 is current: its first pen's colour from the colour dialog.
        d.keep_box();
        // Posted because the colour dialog is answered in the next step. Button 1022 is the second
        // of the row starting at 1021, and its colour is stored in pens[1].
        pal_postmessage(page, WM_COMMAND, pal_makewparam(1022, BN_CLICKED), 0);
    });
    d.step([&] {
        ASSERT_NE(d.box(), nullptr);
        ASSERT_EQ(d.box()->kind, pal_reqkind::colour);
        d.box()->colour->rgb = 0x00336699;  // blue 0x33, green 0x66, red 0x99
        d.answer(1);
    });
    d.step([&] {
        // Checked while the sheet is still open: the colour is stored as soon as the dialog is
        // accepted, before OK.
        const grec_schemepen& p = grec_prefs.schemes[5].pens[1];
        EXPECT_EQ(p.red, 0x99);
        EXPECT_EQ(p.green, 0x66);
        EXPECT_EQ(p.blue, 0x33);
        d.click(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(grec_prefs.schemes[5].pens[1].red, 0x99) << "OK keeps the change";
        EXPECT_EQ(grec_prefs.window.usegphsize, 0);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(GraphPrefsSheets, GeneralPageListsTheSchemeStylesOfTheAdoPath)
{
    zdriver d;
    d.step([&] {
        ::mkdir((d.work_dir() + "/sch").c_str(), 0755);
        // Zeta is written first on purpose of order: both the sequence numbers and the labels put
        // Alpha ahead, so the list cannot merely follow creation.
        std::ofstream(d.work_dir() + "/sch/scheme-zeta.scheme") << "sequence 2\nlabel \"Zeta look\"\n";
        std::ofstream(d.work_dir() + "/sch/scheme-alpha.scheme") << "sequence 1\nlabel \"Alpha look\"\n";
        // With the path cut down to the run's own sch folder and BASE, the list has exactly two
        // entries.
        d.submit("global S_ADO `\"sch;BASE\"'");
    });
    d.step([&] {
        // Set before the sheet opens, since the page preselects the current scheme: zeta gives
        // index 1.
        settings.scheme = "zeta";
        pal_postmessage(win_state.frame, WM_COMMAND, CMD_GRAPHPREFS, 0);
    });
    d.step([&] {
        const pal_hwnd sheet = d.dialog();
        ASSERT_NE(sheet, 0u);
        const pal_hwnd page = current_page(sheet);
        ASSERT_EQ(pal_dialogname(page), "GSCRNPREF");
        ASSERT_EQ(pal_senddlgitemmessage(page, 1040, CB_GETCOUNT), 2);
        EXPECT_EQ(combo_item(page, 1040, 0), "Alpha look");
        EXPECT_EQ(combo_item(page, 1040, 1), "Zeta look");
        EXPECT_EQ(pal_senddlgitemmessage(page, 1040, CB_GETCURSEL), 1);
        choose(page, 1040, 0);
        // The list shows labels, but the setting takes the name from the file: "Alpha look" in
        // scheme-alpha.scheme stores "alpha".
        EXPECT_EQ(settings.scheme, "alpha");
        // The font list holds scalable families only.
        EXPECT_GT(pal_senddlgitemmessage(page, 1041, CB_GETCOUNT), 0);
        d.click(IDOK);
    });
    d.step([&] {
        EXPECT_EQ(settings.scheme, "alpha");
        char buf[64];
        // OK also saves the choice under set_w. The empty default makes a missing entry fail the
        // comparison.
        EXPECT_STREQ(win_regget("set_w", "scheme", "", buf, sizeof buf), "alpha");
        d.submit("exit, clear");
    });
    d.run();
}
