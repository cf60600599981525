// The Variables window and the variable target, driven headlessly: rows
// read from the pane's drawing list, clicks as mouse messages, the header
// from the frame's drawing list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/zdriver.h"
#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/platform/settings.h"

namespace {

struct drawn_text {
    int x, y;
    std::string text;
};

std::vector<drawn_text> texts(pal_hwnd h)
{
    std::vector<drawn_text> out;
    for (const pal_drawop& op : pal_canvas_draw(h).ops)
        if (op.kind == pal_drawkind::text)
            out.push_back({op.x0, op.y0, op.text});
    return out;
}

// The names shown, top row first (the texts drawn at x = 2).
std::vector<std::string> names()
{
    std::vector<std::string> out;
    for (const drawn_text& t : texts(varw_pane()))
        if (t.x == 2)
            out.push_back(t.text);
    return out;
}

int pitch()
{
    pal_logfont f;
    f.height = -11;
    f.face = "MS Sans Serif";
    const pal_textmetric tm = pal_fontmetrics(f);
    return tm.height + tm.externalleading + 2;
}

int charwidth()
{
    pal_logfont f;
    f.height = -11;
    f.face = "MS Sans Serif";
    return pal_fontmetrics(f).avecharwidth;
}

void click_row(int row)
{
    const pal_lparam at = pal_makelparam(10, 1 + row * pitch() + 2);
    pal_sendmessage(varw_pane(), WM_MOUSEMOVE, 0, at);
    pal_sendmessage(varw_pane(), WM_LBUTTONDOWN, 1, at);
    pal_sendmessage(varw_pane(), WM_LBUTTONUP, 0, at);
}

std::string command_text() { return pal_getwindowtext(cmdw_edit()); }

// A plain field standing for a dialog's variable field.
pal_hwnd field = 0;
void into_field(const char* text, pal_hwnd w)
{
    pal_sendmessage(w, EM_REPLACESEL, 1, reinterpret_cast<pal_lparam>(text));
}

TEST(VariablesWindow, RowsLeaveOutEAndAClickInsertsTheName)
{
    zdriver d;
    d.step([&] { d.submit("set obs 5"); });
    d.step([&] { d.submit("generate price = _n"); });
    d.step([&] { d.submit("generate mpg = mod(_n, 3)"); });
    d.step([&] { d.submit("label variable mpg \"Mileage\""); });
    d.step([&] { d.submit("quietly regress price mpg"); });
    d.step([&] {
        ASSERT_NE(varw_pane(), 0u);
        // "(e)" exists but is neither shown nor counted.
        ASSERT_EQ(names(), (std::vector<std::string>{"price" + std::string(27, ' '), "mpg" + std::string(29, ' ')}));
        bool label = false;
        for (const drawn_text& t : texts(varw_pane()))
            if (t.text == "Mileage")
                label = t.x == 35 * charwidth() && t.y == 1 + pitch();
        EXPECT_TRUE(label);
        EXPECT_EQ(pal_getprop(varw_pane(), "scrollmax"), 0);
        // A click on mpg inserts " mpg" at the caret, and the Command window has the focus.
        cmdw_settext("list");
        click_row(1);
        EXPECT_EQ(command_text(), "list mpg");
        EXPECT_EQ(pal_getfocus(), cmdw_edit());
        // Below the last variable: nothing inserted.
        click_row(5);
        EXPECT_EQ(command_text(), "list mpg");
        // Characters typed into the pane go to the target.
        pal_sendmessage(varw_pane(), WM_CHAR, 'x', 1);
        EXPECT_EQ(command_text(), "list mpgx");
        cmdw_settext("");
        // The header names the target.
        bool header = false;
        for (const drawn_text& t : texts(varw_frame()))
            header |= t.text == "Target: Command Window";
        EXPECT_TRUE(header);
        // Under a modal state (the Data Editor) a click does nothing.
        win_modalstate = 1;
        click_row(0);
        EXPECT_EQ(command_text(), "");
        win_modalstate = 0;
        // The hover timer stops when the pointer leaves.
        pal_sendmessage(varw_pane(), WM_MOUSELEAVE);
        EXPECT_FALSE(pal_hasprop(varw_pane(), "timer"));
        d.submit("drop price");
    });
    d.step([&] {
        // Repainted before the prompt: the list follows the dataset.
        EXPECT_EQ(names(), (std::vector<std::string>{"mpg" + std::string(29, ' ')}));
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(VariablesWindow, LabelPositionCutsNamesAndPlacesLabels)
{
    zdriver d;
    d.step([&] { d.submit("set obs 1"); });
    d.step([&] { d.submit("generate abcdefghijkl = 1"); });
    d.step([&] { d.submit("label variable abcdefghijkl \"twelve\""); });
    d.step([&] { d.submit("set varlabelpos 8"); });
    d.step([&] {
        EXPECT_EQ(names(), (std::vector<std::string>{"abcdefgh"}));
        int labelx = -1;
        for (const drawn_text& t : texts(varw_pane()))
            if (t.text == "twelve")
                labelx = t.x;
        EXPECT_EQ(labelx, 11 * charwidth());
        d.submit("set varlabelpos 7");
    });
    d.step([&] {
        EXPECT_EQ(settings.varlabelpos, 8);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

TEST(VariablesWindow, AFieldAsTargetTakesClicksAndTypedKeys)
{
    zdriver d;
    d.step([&] { d.submit("set obs 1"); });
    d.step([&] { d.submit("generate price = 1"); });
    d.step([&] {
        field = pal_createwindow(0, PAL_EDIT, "", WS_VISIBLE, 10, 10, 200, 20, 0, 0);
        ASSERT_NE(field, 0u);
        varw_target t;
        std::strcpy(t.label, "Dependent variable");
        t.callback = into_field;
        t.window = field;
        varw_settarget(&t);
        bool header = false;
        for (const drawn_text& x : texts(varw_frame()))
            header |= x.text == "Target: Dependent variable";
        EXPECT_TRUE(header);
        click_row(0);
        EXPECT_EQ(pal_getwindowtext(field), " price");
        EXPECT_EQ(pal_getfocus(), field);
        EXPECT_EQ(command_text(), "");
        // Keys typed into the Review list go to the target too.
        pal_sendmessage(revw_list(), WM_CHAR, 'q', 1);
        EXPECT_EQ(pal_getwindowtext(field), " priceq");
        // Cleared: clicks go nowhere.
        varw_settarget(nullptr);
        varw_target got;
        varw_gettarget(&got);
        EXPECT_STREQ(got.label, "");
        click_row(0);
        EXPECT_EQ(pal_getwindowtext(field), " priceq");
        // The Command window takes the target back when it gets the focus.
        pal_setfocus(cmdw_edit());
        varw_gettarget(&got);
        EXPECT_STREQ(got.label, "Command Window");
        EXPECT_EQ(got.window, cmdw_edit());
        pal_destroywindow(field);
        d.submit("set varwindow float, permanently");
    });
    d.step([&] {
        // Floating: slot 3, re-made and still listing the data.
        EXPECT_TRUE(varw_floating());
        ASSERT_NE(varw_frame(), 0u);
        EXPECT_EQ(pal_getwindowlong(varw_frame(), GWL_STYLE) & WS_CHILD, 0);
        int shown, x, y, w, h;
        win_getplacement(WPL_VARIABLES, &shown, &x, &y, &w, &h);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(names().size(), 1u);
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

}  // namespace
