// The Graph window run headlessly through the test driver: its size from
// placement slot 5, the aspect kept while dragging, moves, live drawing and
// the progressive refresh, the resize replay, graphics off, a stream that
// cannot be reread, the menus, and the PNG and TIFF exports of its picture.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "render/export/export_fixture.h"
#include "support/zdriver.h"
#include "zanto/platform/plat_raw.h"
#include "zanto/core/fileio.h"
#include "zanto/frontend/frontend.h"
#include "zanto/graphwin/graphwin.h"
#include "zanto/render/grec.h"
#include "zanto/frontend/menus.h"
#include "zanto/output/print.h"

namespace {

grwin_graph* G() { return grwin_current; }

pal_rect outer() { return pal_getplacementrect(G()->window); }

// A do-file in the run's working folder, run as a typed command.
void run_do(zdriver& d, const std::string& name, const std::string& text)
{
    std::ofstream(d.work_dir() + "/" + name) << text;
    d.submit("do " + name);
}

// A 6 x 4 graph of lines, a filled box and a pie; `lines` more lines, and
// the end unless open is set.
std::string graph_program(int lines, bool open = false)
{
    std::string s = "gdi init 6 4 255 255 255\n"
                    "gdi linergb = 0 0 0\n"
                    "gdi gm_linewidth = 3\n"
                    "gdi penchange\n"
                    "gdi line 1000 1000 30000 30000\n"
                    "gdi shadergb = 0 0 255\n"
                    "gdi shadepattern = pattern10\n"
                    "gdi shadechange\n"
                    "gdi rectangle 5000 20000 15000 28000\n"
                    "gdi pieslice 20000 10000 3000 0 90\n";
    if (lines > 0)
        s += "forvalues i = 1/" + std::to_string(lines) + " {\n  gdi line `=`i'*100' 0 `=`i'*100' 20000\n}\n";
    if (!open)
        s += "gdi end\n";
    return s;
}

std::vector<raster::Color> screen_pixels() { return pal_canvas_bitmap(G()->window).pixels; }

bool has_ink(const raster::Surface& s)
{
    for (raster::Color c : s.pixels())
        if (c != 0xFFFFFF)
            return true;
    return false;
}

}  // namespace

TEST(GraphWindow, SizeFromTheSlotKeepsTheDiagonalAndTheAspect)
{
    zdriver d;
    d.step([&] {
        // The frame's start-up registered the window's class beside those
        // of the session windows.
        EXPECT_TRUE(pal_classexists(GRWIN_CLASS));
        EXPECT_TRUE(pal_classexists("ZaCommand"));
        grwin_graph* g = G();
        ASSERT_NE(g, nullptr);
        g->xsize = 6;
        g->ysize = 4;
        struct Case {
            int w, h, want_w, want_h;
        };
        // No window yet: the computed size.  (600 x 400 has the graph's
        // aspect already; 500 x 500 has the diagonal 707.1.)
        for (const Case c : {Case{600, 400, 600, 400}, Case{500, 500, 588, 392}}) {
            grwin_destroy();
            win_setplacement(5, 1, 20, 30, c.w, c.h);
            grwin_create(g, false);
            ASSERT_NE(g->window, 0u);
            EXPECT_EQ(outer().width(), c.want_w) << c.w << " x " << c.h;
            EXPECT_EQ(outer().height(), c.want_h) << c.w << " x " << c.h;
            EXPECT_EQ(outer().left, 20);
            EXPECT_EQ(outer().top, 30);
            EXPECT_EQ(pal_getclassname(g->window), "ZaGph");
            EXPECT_EQ(pal_getwindowtext(g->window), "Zanto Graph");
            EXPECT_TRUE(pal_sendmessage(win_state.toolbar, TB_ISBUTTONENABLED, CMD_GRAPH) != 0);
        }
        // A window exists: a computed width equal to the stored one keeps
        // the stored size (600 x 401 computes 600 x 400); both different
        // adopt the computed size.
        win_setplacement(5, 1, 20, 30, 600, 401);
        grwin_create(g, false);
        EXPECT_EQ(outer().width(), 600);
        EXPECT_EQ(outer().height(), 401);
        win_setplacement(5, 1, 20, 30, 500, 500);
        grwin_create(g, false);
        EXPECT_EQ(outer().width(), 588);
        EXPECT_EQ(outer().height(), 392);
        // Dragging: the right edge to width 300 makes the window 200 high;
        // the bottom edge to 300 high makes it 450 wide; the left-top corner
        // moves the left edge.
        struct Drag {
            unsigned edge;
            pal_rect r, want;
        };
        for (const Drag k :
             {Drag{2, {10, 10, 310, 500}, {10, 10, 310, 210}}, Drag{6, {10, 10, 900, 310}, {10, 10, 460, 310}},
              Drag{4, {0, 0, 600, 200}, {300, 0, 600, 200}}}) {
            pal_rect r = k.r;
            EXPECT_EQ(pal_sendmessage(g->window, WM_SIZING, k.edge, reinterpret_cast<pal_lparam>(&r)), 1);
            EXPECT_EQ(r.left, k.want.left);
            EXPECT_EQ(r.right, k.want.right);
            EXPECT_EQ(r.bottom, k.want.bottom);
        }
        // Moves keep what is given as -1, and every move and resize is
        // written back to the slot.
        const pal_rect before = outer();
        grwin_move(-1, -1, 400, 300);
        EXPECT_EQ(outer().left, before.left);
        EXPECT_EQ(outer().top, before.top);
        EXPECT_EQ(outer().width(), 400);
        EXPECT_EQ(outer().height(), 300);
        grwin_move(10, 20, -1, -1);
        EXPECT_EQ(outer().left, 10);
        EXPECT_EQ(outer().top, 20);
        EXPECT_EQ(outer().width(), 400);
        EXPECT_EQ(outer().height(), 300);
        int show = 0, x = 0, y = 0, w = 0, h = 0;
        win_getplacement(5, &show, &x, &y, &w, &h);
        EXPECT_EQ(x, 10);
        EXPECT_EQ(y, 20);
        EXPECT_EQ(w, 400);
        EXPECT_EQ(h, 300);
        // Closing the window greys the toolbar button.
        grwin_destroy();
        EXPECT_EQ(g->window, 0u);
        EXPECT_FALSE(pal_sendmessage(win_state.toolbar, TB_ISBUTTONENABLED, CMD_GRAPH) != 0);
    });
    d.step([&] { d.submit("exit, clear"); });
    d.run();
}

TEST(GraphWindow, DrawingShowsLiveRefreshesEvery100PrimitivesAndCompletes)
{
    zdriver d;
    d.step([&] {
        win_setplacement(5, 1, 10, 10, 450, 300);
        run_do(d, "open.do", graph_program(250, true));
    });
    std::uint64_t serial = 0;
    d.step([&] {
        grwin_graph* g = G();
        ASSERT_NE(g->window, 0u);
        EXPECT_EQ(g->complete, 0);
        ASSERT_NE(grwin_state.bitmap, nullptr);
        // The client area is the bitmap's size and the target rectangle.
        const pal_rect c = pal_getclientrect(g->window);
        EXPECT_EQ(grwin_state.bitmap->width(), c.width());
        EXPECT_EQ(grwin_state.bitmap->height(), c.height());
        EXPECT_EQ(g->target.right, c.width());
        // More than 250 primitives: at least two refreshes, the last within
        // 100 primitives of the end, and what the window shows is a picture
        // with ink.
        EXPECT_GE(grwin_state.refreshes, 2);
        EXPECT_LT(grwin_state.ticks, 100);
        const pal_bitmap& screen = pal_canvas_bitmap(g->window);
        EXPECT_EQ(screen.width, c.width());
        bool ink = false;
        for (auto px : screen.pixels)
            ink = ink || px != 0xFFFFFF;
        EXPECT_TRUE(ink);
        serial = screen.serial;
        // Drawing on: the window shows what was drawn up to the last refresh,
        // and `gdi update` brings it up to date at once.
        run_do(d, "more.do", "gdi line 0 31000 32000 31000\ngdi update\n");
    });
    d.step([&] {
        EXPECT_GT(pal_canvas_bitmap(G()->window).serial, serial);
        // The update refreshed, then counted as a primitive itself.
        EXPECT_EQ(grwin_state.ticks, 1);
        EXPECT_EQ(screen_pixels(), grwin_state.bitmap->pixels());
        d.submit("gdi end");
    });
    d.step([&] {
        EXPECT_EQ(G()->complete, 1);
        EXPECT_EQ(screen_pixels(), grwin_state.bitmap->pixels());
        EXPECT_TRUE(has_ink(*grwin_state.bitmap));
        // Painting copies the bitmap again, without a replay.
        const int replays = grwin_state.replays;
        pal_canvas_bitmap(G()->window).pixels.assign(pal_canvas_bitmap(G()->window).pixels.size(), 0);
        pal_invalidaterect(G()->window, nullptr, true);
        pal_updatewindow(G()->window);
        EXPECT_EQ(screen_pixels(), grwin_state.bitmap->pixels());
        EXPECT_EQ(grwin_state.replays, replays);
        // Showing the window gives it the focus; a minimised window keeps
        // its placement.
        EXPECT_EQ(grwin_show(G()), 1);
        EXPECT_EQ(pal_getfocus(), G()->window);
        const pal_rect before = outer();
        pal_showwindow(G()->window, SW_MINIMIZE);
        int show = 0, x = 0, y = 0, w = 0, h = 0;
        win_getplacement(5, &show, &x, &y, &w, &h);
        EXPECT_EQ(w, before.width());
        EXPECT_EQ(h, before.height());
        d.submit("exit, clear");
    });
    d.run();
}

TEST(GraphWindow, ResizeOfACompleteGraphReplaysOnceAsAFreshDrawing)
{
    zdriver d;
    int replays = 0;
    std::vector<raster::Color> resized;
    d.step([&] {
        win_setplacement(5, 1, 10, 10, 600, 400);
        run_do(d, "g.do", graph_program(20));
    });
    d.step([&] {
        grwin_graph* g = G();
        ASSERT_EQ(g->complete, 1);
        replays = grwin_state.replays;
        // 450 x 300 keeps the graph's aspect, so a new drawing keeps it too.
        pal_movewindow(g->window, 10, 10, 450, 300, true);
        EXPECT_EQ(grwin_state.replays, replays + 1);
        EXPECT_EQ(g->complete, 1);
        const pal_rect c = pal_getclientrect(g->window);
        ASSERT_NE(grwin_state.bitmap, nullptr);
        EXPECT_EQ(grwin_state.bitmap->width(), c.width());
        EXPECT_EQ(grwin_state.bitmap->height(), c.height());
        resized = grwin_state.bitmap->pixels();
        EXPECT_EQ(screen_pixels(), resized);
        int show = 0, x = 0, y = 0, w = 0, h = 0;
        win_getplacement(5, &show, &x, &y, &w, &h);
        EXPECT_EQ(w, 450);
        EXPECT_EQ(h, 300);
        run_do(d, "g.do", graph_program(20));
    });
    d.step([&] {
        EXPECT_EQ(outer().width(), 450);
        EXPECT_EQ(grwin_state.bitmap->pixels(), resized);
        // A graph being drawn is not replayed on a resize.
        run_do(d, "open.do", graph_program(5, true));
    });
    d.step([&] {
        replays = grwin_state.replays;
        pal_movewindow(G()->window, 10, 10, 300, 200, true);
        EXPECT_EQ(grwin_state.replays, replays);
        EXPECT_EQ(grwin_state.bitmap->width(), pal_getclientrect(G()->window).width());
        d.submit("gdi end");
    });
    d.step([&] {
        // A stream that cannot be read back paints the failure text.
        G()->stream.mode = GREC_IDLE;
        pal_movewindow(G()->window, 10, 10, 450, 300, true);
        const pal_drawlist& list = pal_canvas_draw(G()->window);
        ASSERT_EQ(list.ops.size(), 1u);
        EXPECT_EQ(list.ops[0].text, "The graph could not be recorded");
        EXPECT_EQ(list.ops[0].x0, 20);
        EXPECT_EQ(list.ops[0].y0, 20);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(GraphWindow, GraphicsOffDrawsNothingAndStillCompletes)
{
    zdriver d;
    d.step([&] {
        d.submit("set graphics off");
        run_do(d, "g.do", graph_program(3));
    });
    d.step([&] {
        EXPECT_EQ(G()->window, 0u);
        EXPECT_EQ(grwin_state.bitmap, nullptr);
        EXPECT_EQ(G()->complete, 1);
        EXPECT_EQ(grwin_state.refreshes, 0);
        d.submit("set graphics on");
        win_setplacement(5, 1, 10, 10, 450, 300);
        run_do(d, "g.do", graph_program(3));
    });
    std::vector<raster::Color> shown;
    d.step([&] {
        ASSERT_NE(G()->window, 0u);
        ASSERT_NE(grwin_state.bitmap, nullptr);
        EXPECT_EQ(G()->complete, 1);
        shown = grwin_state.bitmap->pixels();
        // A graph begun with graphics off is incomplete until its end; the
        // window keeps the picture of the graph before.
        d.submit("set graphics off");
        run_do(d, "open.do", "gdi init 6 4 0 0 0\ngdi line 0 0 32000 32000\n");
    });
    d.step([&] {
        EXPECT_EQ(G()->complete, 0);
        ASSERT_NE(grwin_state.bitmap, nullptr);
        EXPECT_EQ(grwin_state.bitmap->pixels(), shown);
        d.submit("gdi end");
    });
    d.step([&] {
        EXPECT_EQ(G()->complete, 1);
        EXPECT_EQ(grwin_state.bitmap->pixels(), shown);
        d.submit("exit, clear");
    });
    d.run();
}

TEST(GraphWindow, ContextMenuAndEditMenu)
{
    zdriver d;
    d.step([&] {
        win_setplacement(5, 1, 10, 10, 450, 300);
        run_do(d, "g.do", graph_program(0));
    });
    d.step([&] {
        // A right click opens the context menu at the cursor, right-aligned.
        pal_postmessage(G()->window, WM_RBUTTONDOWN, MK_RBUTTON, pal_makelparam(50, 40));
    });
    d.step([&] {
        pal_request* m = d.box();
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->kind, pal_reqkind::menu);
        EXPECT_TRUE(m->type & TPM_RIGHTALIGN);
        const pal_point at = pal_clienttoscreen(G()->window, pal_point{50, 40});
        EXPECT_EQ(m->x, at.x);
        EXPECT_EQ(m->y, at.y);
        const pal_hmenu menu = m->menu;
        ASSERT_EQ(pal_getmenuitemcount(menu), 5);
        const int ids[] = {146, 47, 148, 0, 40};
        const char* texts[] = {"&Copy Graph", "&Save Graph...", "&Print Graph...", "", "&Graph Preferences..."};
        for (int i = 0; i < 5; ++i) {
            if (ids[i] == 0) {
                EXPECT_TRUE(pal_getmenustate(menu, 3, MF_BYPOSITION) & MF_SEPARATOR);
                continue;
            }
            EXPECT_EQ(pal_getmenuitemid(menu, i), ids[i]);
            EXPECT_EQ(pal_getmenustring(menu, static_cast<unsigned>(ids[i]), MF_BYCOMMAND), texts[i]);
            // Every item is enabled (Save Graph opens the Save Graph dialog).
            const bool grey = (pal_getmenustate(menu, static_cast<unsigned>(ids[i]), MF_BYCOMMAND) & MF_GRAYED) != 0;
            EXPECT_FALSE(grey) << ids[i];
        }
        d.answer(0);
    });
    d.step([&] {
        // The frame's Edit menu opening over the Graph window.
        const pal_hmenu edit = wmenu_state.edit;
        ASSERT_NE(edit, 0u);
        pal_openclipboard(0);
        pal_emptyclipboard();
        pal_setclipboarddata(PAL_CF_TEXT, "x");
        pal_closeclipboard();
        pal_sendmessage(win_state.frame, WM_INITMENUPOPUP, edit, 1);
        EXPECT_EQ(pal_getmenustring(edit, CMD_COPY, MF_BYCOMMAND), "&Copy Graph\tCtrl+C");
        EXPECT_FALSE(pal_getmenustate(edit, CMD_COPY, MF_BYCOMMAND) & MF_GRAYED);
        EXPECT_EQ(pal_getmenustring(edit, CMD_PASTE, MF_BYCOMMAND), "&Paste Text in Command Window\tCtrl+V");
        EXPECT_FALSE(pal_getmenustate(edit, CMD_PASTE, MF_BYCOMMAND) & MF_GRAYED);
    });
    d.step([&] { d.submit("exit, clear"); });
    d.run();
}

TEST(GraphWindow, PngAndTiffOfThePicture)
{
    zdriver d;
    d.step([&] {
        // No Graph window yet.
        out_capture cap;
        EXPECT_EQ(trans_run_png("x.png", FIO_WRITE | FIO_REPLACE), 601);
        EXPECT_EQ(cap.text(), "no Graph window open\n");
        win_setplacement(5, 1, 10, 10, 450, 300);
        run_do(d, "g.do", graph_program(30));
    });
    d.step([&] {
        const raster::Surface& b = *grwin_state.bitmap;
        // Short names in the run's working folder, so that no message wraps.
        const std::string png = d.work_dir() + "/g.png", tif = d.work_dir() + "/g.tif";
        {
            out_capture cap;
            EXPECT_EQ(trans_run_png("g.png", FIO_WRITE), 0);
            EXPECT_EQ(cap.text(), "(file g.png written in PNG format)\n");
            EXPECT_EQ(trans_run_tif("g.tif", FIO_WRITE), 0);
            // Without replace an existing file stays.
            cap.clear();
            EXPECT_EQ(trans_run_tif("g.tif", FIO_WRITE), 602);
        }
        const extest::decoded p = extest::pillow(png), t = extest::pillow(tif);
        EXPECT_TRUE(extest::same_pixels(p, b));
        EXPECT_TRUE(extest::same_pixels(t, b));
        EXPECT_EQ(extest::run("pngcheck '" + png + "'").status, 0);
        EXPECT_EQ(extest::run("tiffinfo -D '" + tif + "'").status, 0);
        // The EPS preview's stretch: nearest neighbour to the given size.
        const auto half = tif_capture(G(), b.width() / 2, b.height() / 2);
        ASSERT_NE(half, nullptr);
        EXPECT_EQ(half->at(3, 5), b.at(6, 10));
        EXPECT_EQ(half->at(half->width() - 1, half->height() - 1),
                  b.at(2 * (half->width() - 1), 2 * (half->height() - 1)));
        {
            // No output name; then a write that fails (a link to the device
            // that is always full): the writer's text, the run's message and
            // 693, and the device is never erased.
            out_capture cap;
            EXPECT_EQ(trans_run_png("", FIO_WRITE), 198);
            EXPECT_EQ(cap.text(), "must specify output file\n");
            ASSERT_EQ(::symlink("/dev/full", (d.work_dir() + "/full").c_str()), 0);
            cap.clear();
            EXPECT_EQ(trans_run_png("full", FIO_WRITE | FIO_REPLACE), 693);
            EXPECT_EQ(cap.text(), "Error writing to PNG file...\ncould not create PNG file: full\n");
            cap.clear();
            EXPECT_EQ(trans_run_tif("full", FIO_WRITE | FIO_REPLACE), 693);
            EXPECT_EQ(cap.text(), "Error writing to tif file...\ncould not create TIFF file: full\n");
            EXPECT_EQ(plat_stat("/dev/full"), PLAT_OTHER);
        }
        // With message boxes, the text goes to a stop box.
        const int full = plat_open("/dev/full", PLAT_WRONLY);
        ASSERT_GE(full, 0);
        EXPECT_EQ(png_export(G(), "", full, true), 1);
        plat_close(full);
    });
    d.step([&] {
        EXPECT_EQ(d.box_text(), "Error writing to PNG file...");
        d.answer(IDOK);
    });
    d.step([&] {
        // A window whose client area has no pixel gives no picture.
        pal_movewindow(G()->window, 10, 10, 8, 8, true);
        EXPECT_EQ(pal_getclientrect(G()->window).height(), 0);
        out_capture cap;
        EXPECT_EQ(trans_run_png("tiny.png", FIO_WRITE), 693);
        EXPECT_EQ(cap.text(), "could not create PNG file: tiny.png\n");
        EXPECT_FALSE(plat_canread((d.work_dir() + "/tiny.png").c_str()));
        d.submit("exit, clear");
    });
    d.run();
}

TEST(GraphWindow, KeysCharactersAndPastesGoToTheCommandWindow)
{
    zdriver d;
    d.step([&] {
        win_setplacement(5, 1, 10, 10, 450, 300);
        run_do(d, "g.do", graph_program(0));
    });
    d.step([&] {
        const pal_hwnd gw = G()->window;
        ASSERT_NE(gw, 0u);
        ASSERT_NE(cmdw_edit(), 0u);
        const auto text = [] { return pal_getwindowtext(cmdw_edit()); };
        // Typed characters land in the Command window's line.
        cmdw_settext("");
        for (unsigned char c : std::string("display 7"))
            EXPECT_EQ(pal_sendmessage(gw, WM_CHAR, c, 1), 0);
        EXPECT_EQ(text(), "display 7");
        // While the keys are captured (the Data Editor, a dialog) they are not.
        win_modalstate = 1;
        pal_sendmessage(gw, WM_CHAR, 'z', 1);
        win_modalstate = 0;
        EXPECT_EQ(text(), "display 7");
        // Page Up and Ctrl+R recall, Page Down comes back.
        const struct {
            unsigned vk;
            bool ctrl;
            const char* want;
            int index;
        } cases[] = {{VK_PRIOR, false, "do g.do", 0}, {'R', true, "", 1}, {VK_NEXT, false, "do g.do", 0}};
        for (const auto& c : cases) {
            pal_setkeystate(VK_CONTROL, c.ctrl);
            pal_sendmessage(gw, WM_KEYDOWN, c.vk, 1);
            pal_setkeystate(VK_CONTROL, false);
            if (*c.want) {
                EXPECT_EQ(text(), c.want) << c.vk;
            }
            EXPECT_EQ(cmdw_recallindex(), c.index) << c.vk;
        }
        // Other keys are the window's own: R without Ctrl recalls nothing.
        pal_sendmessage(gw, WM_KEYDOWN, 'R', 1);
        EXPECT_EQ(cmdw_recallindex(), 0);
        // A paste goes to the Command window, which takes the focus.
        cmdw_settext("");
        pal_openclipboard(0);
        pal_emptyclipboard();
        pal_setclipboarddata(PAL_CF_TEXT, "summarize");
        pal_closeclipboard();
        pal_sendmessage(gw, WM_PASTE);
        EXPECT_EQ(text(), "summarize");
        EXPECT_EQ(pal_getfocus(), cmdw_edit());
        d.submit("exit, clear");
    });
    d.run();
}
