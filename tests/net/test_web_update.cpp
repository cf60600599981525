// The pieces of the web commands and of `update` that the transcripts do not
// reach: the search keywords as sent, the date texts of update sites, the
// downloaded executable's name, news from the maker's site, remote help with
// its redirection, the Viewer's update request, and the date file an
// update writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/failing_alloc.h"
#include "support/scratch_dir.h"
#include "update_common.h"
#include "zanto/core/interp_state.h"
#include "zanto/net/packages.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/core/sites.h"
#include "zanto/net/update.h"
#include "support/quoting.h"

namespace {

std::string slurp(const std::string& path)
{
    // Binary mode keeps CR LF as written, which the date file checks compare byte for byte. A file
    // that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spit(const std::string& path, const std::string& data)
{
    // The stream closes when the function returns, so the data is on file before the code under
    // test opens it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

TEST(WebSearch, KeywordsAreJoinedAndEncoded)
{
    struct {
        const char* text;
        char delim;
        int rc;
        const char* sent;
    } cases[] = {
        {"regress", ',', 0, "regress"},
        {"  two   words ", ',', 0, "two+words"},
        {"50% a/b&c", ',', 0, "50%25+a%2Fb%26c"},
        {"safe-._~ x=y?z#", ',', 0, "safe-._~+x%3Dy%3Fz%23"},
        {"first, second", ',', 0, "first"},
        {"", ',', 198, ""},
        {", after", ',', 198, ""},
        {"a + b", ',', 198, ""},
        {"a & b", ',', 198, ""},
    };
    // Lives to the end of the test, because the message about the limit is looked for in what the
    // calls below printed.
    out_capture cap;
    for (const auto& c : cases) {
        std::string out = "unchanged";
        EXPECT_EQ(net_keywords(out, c.text, c.delim), c.rc) << c.text;
        // The text sent is compared for accepted keywords only; rows with 198 check just the code.
        if (c.rc == 0) {
            EXPECT_EQ(out, c.sent) << c.text;
        }
    }
    // The limit counts the keywords as typed, joined: 199 characters pass.
    std::string words;
    // 40 words of 4 characters and 39 blanks between them make 160 + 39 = 199 characters; adding "
    // x" below makes 201, past the limit of 200.
    for (int i = 0; i < 40; ++i)
        words += (i ? " " : "") + std::string("abcd");
    std::string out;
    EXPECT_EQ(net_keywords(out, words, ','), 0);  // 199 characters
    EXPECT_EQ(net_keywords(out, words + " x", ','), 198);
    EXPECT_NE(cap.text().find("keywords may not exceed 200 characters"), std::string::npos);
}

TEST(Update, DateTexts)
{
    // The words found come back joined by single blanks, whatever white space separated them. "1
    // September 2005" (16 characters) is still joined, while "1 Septembertwelvexxx" would be 20,
    // so only "1" is taken and the rest starts at the blank after it. A first word of 20
    // characters yields no date, and the rest is then the whole line.
    struct {
        const char* line;
        const char* text;
        const char* rest;  // what follows the date
    } cases[] = {
        {"10 Jan 2005", "10 Jan 2005", ""},
        {"\t10\tJan  2005\r\nnext line", "10 Jan 2005", ""},
        {"10jan2005 kfoo.ado", "10jan2005", " kfoo.ado"},
        {"01 Feb 2005 kfoo.ado k.ado win", "01 Feb 2005", " kfoo.ado k.ado win"},
        {"1 September 2005 x", "1 September 2005", " x"},
        // The second and third words join only while the text stays short.
        {"1 Septembertwelvexxx 2005", "1", " Septembertwelvexxx 2005"},
        {"1 September 20051234567 x", "1 September", " 20051234567 x"},
        {"abcdefghijklmnopqrst 2005", "", "abcdefghijklmnopqrst 2005"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Starts beyond the end of each line in the table, so an offset that is never set cannot
        // pass for a real one where a rest is expected.
        std::size_t rest = 99;
        EXPECT_EQ(upd_datetext(c.line, &rest), c.text) << c.line;
        const std::string line = c.line;
        // The offset is clamped to the line's length because substr throws when it starts past the
        // end. Only as many characters as the expected rest has are compared.
        EXPECT_EQ(line.substr(std::min(rest, line.size())).substr(0, std::string(c.rest).size()), c.rest) << c.line;
    }
    // Both spellings of the date must give the same value; a text that holds no date gives 0.
    EXPECT_EQ(upd_datevalue("10 Jan 2005"), 16446);
    EXPECT_EQ(upd_datevalue("10jan2005"), 16446);
    EXPECT_EQ(upd_datevalue("(none)"), 0);
    EXPECT_EQ(upd_datevalue(""), 0);
}

TEST(Update, BinName)
{
    EXPECT_EQ(upd_binname("dirara.exe"), "dirara.bin");
    EXPECT_EQ(upd_binname("foo"), "foo.bin");
    EXPECT_EQ(upd_binname("a.b.exe"), "a.b.bin");
    EXPECT_EQ(upd_binname(".exe"), ".exe.bin");  // a leading dot starts no extension
}

// Points the global path state at a scratch folder for each test and puts it back afterwards, so
// pages and temporary files stay inside that folder.
class WebPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With an empty path, dir + "/" would name the root folder.
        ASSERT_FALSE(scratch.path().empty());
        dir = scratch.path();
        // The copy must be taken before the assignments below, since TearDown restores from it.
        saved_paths = paths_state;
        paths_state.tmpdir = dir + "/";
        paths_state.instance = 0;
        paths_state.init_done = true;
    }
    void TearDown() override
    {
        // The news test sets a global address inside its scratch folder, which must not stay in
        // force for later tests.
        site_setaddress(site_id::news, nullptr);
        paths_state = saved_paths;
    }
    ztest::scratch_dir scratch;
    std::string dir;
    paths_state_t saved_paths;
};

// The file of the last date updated: whichever allocation fails, it is the
// old date or the whole new one, and no temporary beside it or open
// descriptor is left.
TEST_F(WebPages, DateFileIsWrittenWholeOrNotAtAll)
{
    const std::string target = dir + "/updates";
    std::filesystem::create_directories(target);
    const std::string datefile = target + "/update";
    spit(datefile, "01 Jan 2004\r\n");
    // Counted before the walk, as the baseline each step is compared with.
    const int descriptors = ztest::open_descriptors();
    out_capture cap;
    const long failed = ztest::walk_failing_allocations(
        [&] { return upd::writedate(target, "10 Jan 2005"); },
        [&](long k) {
            // The date file must be the folder's only entry; a leftover temporary would show up as
            // a second one.
            EXPECT_EQ(ztest::folder_entries(target), std::vector<std::string>{"update"}) << "allocation " << k;
            EXPECT_EQ(ztest::open_descriptors(), descriptors) << "allocation " << k;
            const std::string now = slurp(datefile);
            // Either text is accepted, because a failure may come before or after the new date
            // takes the old one's place.
            EXPECT_TRUE(now == "01 Jan 2004\r\n" || now == "10 Jan 2005\r\n") << "allocation " << k << ": " << now;
        });
    // Without a single failed allocation the checks above would have proved nothing.
    EXPECT_GT(failed, 0);
    EXPECT_EQ(slurp(datefile), "10 Jan 2005\r\n");
}

TEST_F(WebPages, NewsShowsWholeLinesOrSaysThereIsNone)
{
    // This folder is never created, so the news cannot be read; that still returns 0 and is told
    // to the user as no news.
    site_setaddress(site_id::news, (dir + "/nonews/").c_str());
    {
        out_capture cap(255);
        EXPECT_EQ(net_news(), 0);
        EXPECT_EQ(cap.text(), "(no news)\n");
    }
    std::filesystem::create_directories(dir + "/news");
    // The overlong line stands between two short ones, so the test also shows that reading goes on
    // after it. The carets around "item" are markup and do not appear in the output.
    spit(dir + "/news/news.qtx", "first ^item^\r\n" + std::string(250, 'x') + "\nlast item\n");
    site_setaddress(site_id::news, (dir + "/news/").c_str());
    out_capture cap(255);
    EXPECT_EQ(net_news(), 0);
    const std::string text = cap.text();
    EXPECT_NE(text.find("first item\n"), std::string::npos) << text;
    EXPECT_NE(text.find("last item\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("xxxxxxxxxx"), std::string::npos) << text;  // the long line is dropped
}

TEST_F(WebPages, RemoteHelpFollowsItsRedirection)
{
    // The redirection gives a bare name; it is resolved to other.hlp in the folder of the page
    // that names it.
    spit(dir + "/first.hlp", ".h other\n");
    spit(dir + "/other.hlp", "the other topic\nsecond line\n");
    // The redirection message holds two full paths, so the wide line keeps it in one piece for the
    // search below.
    out_capture cap(255);
    net_rnethelp(ztest::cmd_quote(dir + "/first.hlp").c_str());
    const std::string text = cap.text();
    EXPECT_NE(text.find(dir + "/first.hlp redirects to " + dir + "/other.hlp"), std::string::npos) << text;
    EXPECT_NE(text.find("the other topic\nsecond line\n"), std::string::npos) << text;
    EXPECT_NE(text.find("(remote file ends)"), std::string::npos) << text;
    EXPECT_NE(text.find("click here to return to the previous screen"), std::string::npos) << text;
    EXPECT_EQ(text.find(".h other"), std::string::npos) << text;
}

TEST_F(WebPages, RemoteHelpThatIsMissingEndsWithItsCode)
{
    out_capture cap(255);
    net_rnethelp(ztest::cmd_quote(dir + "/nosuch.hlp").c_str());
    const std::string text = cap.text();
    // The failure is read from the printed return code, and the closing line of a complete page
    // must be absent.
    EXPECT_NE(text.find("r(601);"), std::string::npos) << text;
    EXPECT_EQ(text.find("(remote file ends)"), std::string::npos) << text;
}

TEST_F(WebPages, ViewerUpdateRequestReportsItsCode)
{
    out_capture cap(255);
    // An unknown request; its error code is expected in the printed text, followed by the link
    // back.
    upd_fromviewer("bogus");
    const std::string text = cap.text();
    EXPECT_NE(text.find("r(198);"), std::string::npos) << text;
    EXPECT_NE(text.find("click here to return to the previous screen"), std::string::npos) << text;
}

TEST_F(WebPages, DownloadedExecutableIsOnlyReported)
{
    // Copied into a string first, because the next line overwrites the array itself.
    const std::string saved = interp_state.progdir;
    std::snprintf(interp_state.progdir, sizeof interp_state.progdir, "%s/", dir.c_str());
    EXPECT_FALSE(upd_swappending());
    // The presence of this file in the program folder is all that changes between the two checks.
    spit(dir + "/dirara.bin", "new program");
    EXPECT_TRUE(upd_swappending());
    {
        // The start-up switch names the folder; nothing there is touched.
        out_capture cap(255);
        upd_startswitch(dir);
        EXPECT_NE(cap.text().find(dir + "/dirara.bin is not installed"), std::string::npos) << cap.text();
    }
    // The switch stores the folder as given, without a slash added; this is checked before the
    // state is reset below.
    EXPECT_EQ(upd_state.dldir, dir);
    EXPECT_TRUE(std::filesystem::exists(dir + "/dirara.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/dirara.exe"));
    // Drops the download folder the switch recorded, so that later tests start from the default
    // state.
    upd_state = upd_state_t();
    std::snprintf(interp_state.progdir, sizeof interp_state.progdir, "%s", saved.c_str());
}

}  // namespace
