// The print commands of the Results window and the Viewer, run headlessly:
// Print Results... and the Viewer's Print print what the window holds into
// the file chosen in the print dialog, after the Settings dialog.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/zdriver.h"
#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/textwin/textprint.h"
#include "zanto/textwin/textwin.h"
#include "zanto/viewer_window/viewer.h"

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(TextPrintWindow, PrintResultsAndPrintViewer)
{
    zdriver d;
    const std::string results_ps = d.work_dir() + "/results.ps";
    const std::string viewer_ps = d.work_dir() + "/viewer.ps";
    d.step([&] {
        std::ofstream(d.work_dir() + "/doc.hlp") << "{title:doc}\nthe document\n";
        d.submit("display \"a line to print\"");
    });
    // File > Print Results... (the Results window is the only text window).
    d.step([&] { d.post_frame(WM_COMMAND, CMD_PRINTTEXT); });
    d.step([&] {
        ASSERT_NE(d.box(), nullptr);
        ASSERT_EQ(d.box()->kind, pal_reqkind::print);
        EXPECT_EQ(d.box()->print->printer, "Zanto Virtual Printer");
        d.box()->print->file = results_ps;
        d.answer(1);
    });
    d.step([&] {
        ASSERT_NE(d.dialog(), 0u);
        EXPECT_EQ(pal_dialogname(d.dialog()), "Settings");
        EXPECT_EQ(pal_getwindowtext(d.dialog()), "Printer Settings");
        d.click(IDOK);
    });
    d.step([&] {
        EXPECT_FALSE(view_printing());
        EXPECT_TRUE(pal_iswindowenabled(win_state.frame));
        const std::string text = slurp(results_ps);
        EXPECT_EQ(text.rfind("%!PS-Adobe-3.0\n", 0), 0u);
        EXPECT_NE(text.find("%%Pages: 1\n"), std::string::npos);
        EXPECT_EQ(d.setting("qtxprn", "doheader"), "1");
        d.submit("whelp doc");
    });
    // The Viewer's own Print; the print dialog offers the file chosen before.
    d.step([&] {
        view_window* v = view_mainviewer();
        ASSERT_TRUE(v && v->frame);
        pal_postmessage(v->frame, WM_COMMAND, CMD_PRINT, 0);
    });
    d.step([&] {
        ASSERT_NE(d.box(), nullptr);
        EXPECT_EQ(d.box()->print->file, results_ps);
        d.box()->print->file = viewer_ps;
        d.answer(1);
    });
    d.step([&] { d.click(IDOK); });
    d.step([&] {
        EXPECT_TRUE(exists(viewer_ps));
        EXPECT_NE(slurp(viewer_ps).find("%%Pages: 1\n"), std::string::npos);
        d.submit("exit, clear");
    });
    d.run();
}
