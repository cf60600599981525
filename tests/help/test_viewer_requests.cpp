// Link commands, the capture of printed output into a Viewer, and the
// request dispatcher producing help, search results and files into a
// Viewer's store.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "zanto/platform/break.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/macros.h"
#include "zanto/data/command_record.h"
#include "zanto/platform/settings.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/core/sites.h"
#include "zanto/textwin/textwin.h"
#include "zanto/help/help.h"
#include "support/scratch_dir.h"

namespace {

// One link text given to view_parselink and what must come back. The parser works on its string in
// place, so argument is what is left in that string after the call, not a separate result.
struct parse_case {
    const char* text;
    bool defaultview;
    int kind;
    const char* argument;
};

TEST(ViewerLinks, FirstWordGivesTheKind)
{
    // A bare word such as "view" or "dialog" becomes a kind 12 request for the word itself, while
    // "back now" and "news today" lose what follows the word. The flag matters for a lone file
    // name: "f.txt" with true gives kind 19.
    const parse_case cases[] = {
        {"help regress", false, 12, "regress"},
        {"  help  ", false, 12, ""},
        {"search", false, 12, "search"},  // no keywords: help on search
        {"search reg ols", false, 14, "reg ols"},
        {"view", false, 12, "view"},
        {"adorm", false, 12, "adorm"},
        {"dialog", false, 12, "dialog"},
        {"view f.txt, asis", false, 19, "f.txt, asis"},
        {"net from there", false, 15, "from there"},
        {"news today", false, 20, ""},
        {"back now", false, 11, ""},
        {"zanto list", false, 21, "list"},
        {"web", false, 9, ""},
        {"sdialog x", false, 5, ""},
        {"regress y x", false, 12, "regress y x"},  // unknown word: the whole text
        {"f.txt", true, 19, "f.txt"},
        {"Help x", false, 12, "Help x"},  // words compare exactly
    };
    for (const parse_case& c : cases) {
        // A fresh copy for each case, because the call overwrites it with the argument.
        std::string text = c.text;
        EXPECT_EQ(view_parselink(text, c.defaultview), c.kind) << c.text;
        EXPECT_EQ(text, c.argument) << c.text;
    }
}

// Gives each test its own scratch folder and a bare view_window with a spool, so requests can be
// dispatched and their output read back from the store.
class ViewerRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        dir = scratch.path();
        // Tests and write() join dir and a file name directly, so the trailing slash must be
        // there.
        if (dir.back() != '/')
            dir += '/';
        // The help and search tests name their topics without a folder, so the files they write
        // must be reachable through this setting.
        mac_set("S_ADO", dir.c_str());
        view_init(&w);
        w.kind = 1;
        w.storekind = 1;
        w.columns = 80;
        w.spool = view_spoolnew(VIEW_SPOOLBUF);
        ASSERT_NE(w.spool, nullptr);
    }
    void TearDown() override
    {
        view_spoolfree(w.spool);
        w.spool = nullptr;
        // The break state is global and would otherwise carry over into the next test.
        brk_clear();
    }
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(dir + name, std::ios::binary) << text;
    }
    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        for (long n = 1; n <= w.newest; ++n) {
            int len = 0;
            const unsigned char* rec = view_spoolline(w.spool, static_cast<int>(n), &len);
            if (!rec)
                break;
            out.push_back(qtx_line_text(reinterpret_cast<const qtx_line*>(rec)));
        }
        return out;
    }
    // Looks for the text inside any stored line. Lines of an earlier request that are still in the
    // store match too, so a test making several requests should look for text that only one of
    // them produces.
    bool shows(const std::string& text)
    {
        for (const std::string& l : lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    ztest::scratch_dir scratch{ztest::temp_root("ZANTOTMP"), "vrq"};
    std::string dir;
    view_window w;
};

TEST_F(ViewerRequests, CaptureUnderQuietlyKeepsPendingBreakAndRestoresAll)
{
    // Values other than the defaults, so that the checks after the capture can tell a true restore
    // from a plain reset.
    out_quiet = OUT_QUIETLY;
    out_class = OUT_RESULT;
    break_rc = 1;  // a Break pending before the capture
    qtx_context* before = qtx_current;
    ASSERT_TRUE(view_nocapture());
    // False means the capture began; the refused second call below returns true and needs no
    // view_captureend of its own.
    ASSERT_FALSE(view_capturebegin(&w, 79));
    EXPECT_FALSE(view_nocapture());
    EXPECT_TRUE(view_capturebegin(&w, 79));  // one capture at a time
    EXPECT_EQ(break_rc, 0);
    EXPECT_EQ(out_quiet, 0);
    EXPECT_EQ(out_class, OUT_TEXT);
    out_text("captured line\n");
    view_captureend();
    EXPECT_TRUE(view_nocapture());
    EXPECT_EQ(break_rc, 1);
    EXPECT_EQ(out_quiet, OUT_QUIETLY);
    EXPECT_EQ(out_class, OUT_RESULT);
    EXPECT_EQ(qtx_current, before);
    EXPECT_TRUE(shows("captured line"));
    // These globals outlive the test, so they are put back by hand.
    out_quiet = 0;
    break_rc = 0;
}

TEST_F(ViewerRequests, HelpFoundAndNotFound)
{
    write("tpc.hlp", "topic text here\n");
    interp_state.busy = false;
    EXPECT_EQ(view_dispatch(&w, 12, "tpc", false), 1);
    EXPECT_TRUE(shows("topic text here"));
    EXPECT_FALSE(interp_state.busy);
    EXPECT_TRUE(view_nocapture());
    // A missing topic returns 0 but still writes its message to the store.
    EXPECT_EQ(view_dispatch(&w, 12, "nosuch", false), 0);
    EXPECT_TRUE(shows("help for nosuch not found"));
}

TEST_F(ViewerRequests, SearchCountsEntries)
{
    // Both entries carry the keyword alpha, hence the count of 2 below; neither has gamma, which
    // gives 0.
    write("zanto1.key", ".e first\n.k alpha beta\n.x One.\n\n.e second\n.k alpha\n.x Two.\n");
    EXPECT_EQ(view_dispatch(&w, 14, "alpha", false), 2);
    EXPECT_TRUE(shows("search for alpha"));
    EXPECT_TRUE(shows("(end of search)"));
    EXPECT_EQ(view_dispatch(&w, 14, "gamma", false), 0);
}

TEST_F(ViewerRequests, FilesShowBracesAsTextUnlessMarkup)
{
    // The two files have the same content, so only the extension can account for braces shown as
    // text in one and "a b c" in the other.
    write("plain.txt", "a {bf:b} c\n");
    write("mark.qtx", "a {bf:b} c\n");
    EXPECT_EQ(view_dispatch(&w, 19, (dir + "plain.txt").c_str(), false), 1);
    EXPECT_TRUE(shows("a {bf:b} c"));
    EXPECT_EQ(view_dispatch(&w, 19, (dir + "mark.qtx").c_str(), false), 1);
    EXPECT_TRUE(shows("a b c"));
    EXPECT_EQ(view_dispatch(&w, 19, (dir + "plain.txt, bogus").c_str(), false), 1);
    EXPECT_TRUE(shows("request was:"));
}

TEST_F(ViewerRequests, NewsKindShowsTheMakersNews)
{
    write("news.qtx", "the ^latest^ news\n");
    // Points the news site at the scratch folder, so the request reads the file just written.
    site_setaddress(site_id::news, dir.c_str());
    EXPECT_EQ(view_dispatch(&w, 20, "", false), 1);
    site_setaddress(site_id::news, nullptr);
    EXPECT_TRUE(shows("the latest news"));
    EXPECT_TRUE(view_nocapture());
}

TEST_F(ViewerRequests, NetRequestsRunTheNetCommand)
{
    // No site has been shown in a page yet: the net state number is 1.
    EXPECT_EQ(view_dispatch(&w, 15, "from x", false), 1);
    // The command's error and its return code arrive as captured text, although the dispatch
    // itself returned 1.
    EXPECT_TRUE(shows("x is not an absolute path or a URL"));
    EXPECT_TRUE(shows("r(198);"));
    EXPECT_TRUE(view_nocapture());
}

// The Results window as the pager sees it: a context that records its lines
// and answers each --more-- from a script (then with a blank).
struct results_stub {
    std::vector<std::string> lines;
    std::vector<int> keys;
    // Counts prompts beyond the script as well: with three keys, a fourth prompt gets a blank and
    // leaves 4 here.
    std::size_t prompts = 0;
    static int sink(void* user, const qtx_line* line, int code)
    {
        auto& r = *static_cast<results_stub*>(user);
        if (code == QTX_SINK_MORE) {
            r.lines.push_back("--more--");
            return r.prompts < r.keys.size() ? r.keys[r.prompts++] : (++r.prompts, ' ');
        }
        if (code == QTX_SINK_LINE && line)
            r.lines.push_back(qtx_line_text(line));
        return 0;
    }
};

TEST_F(ViewerRequests, HelpPagerPagesBackOnB)
{
    write("paged.hlp", "l1\nl2\nl3\nl4\nl5\n");
    results_stub r;
    // The text has five lines and the page length is 3, so prompts also come before the end; the
    // two blanks move past those.
    r.keys = {' ', ' ', 'b'};  // the third prompt is the final --more--
    qtx_context* results = qtx_create();
    qtx_setcallback(results, results_stub::sink, &r);
    qtx_setpagelen(results, 3);
    qtx_setmoreon(results, true);
    qtx_context* before = qtx_current;
    qtx_current = results;
    const bool batch = interp_state.batch, loghelp = settings.loghelp;
    interp_state.batch = false;
    settings.loghelp = false;
    // cmd_help takes its topic from the token stream, so this must come first.
    tok_begin("paged");
    EXPECT_EQ(cmd_help(0), 0);
    interp_state.batch = batch;
    settings.loghelp = loghelp;
    qtx_current = before;
    // Detached before the close, so that closing cannot call back into r.
    qtx_setcallback(results, nullptr, nullptr);
    qtx_close(results);
    // First pass, the final prompt answered "b", then the text again.
    std::size_t third = 0, seen = 0;
    // Finds the index of the third prompt. Zero can stand for "not found", since two prompts must
    // precede it.
    for (std::size_t i = 0; i < r.lines.size(); ++i)
        if (r.lines[i] == "--more--" && ++seen == 3)
            third = i;
    ASSERT_GT(third, 0u);
    const std::vector<std::string> first(r.lines.begin(), r.lines.begin() + static_cast<long>(third));
    const std::vector<std::string> after(r.lines.begin() + static_cast<long>(third) + 1, r.lines.end());
    // The last line already appeared before the "b", and the whole text follows once more after
    // it.
    EXPECT_EQ(std::count(first.begin(), first.end(), "l5"), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "l1"), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "l5"), 1);
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], "");
    EXPECT_EQ(after[1], "");
}

}  // namespace
