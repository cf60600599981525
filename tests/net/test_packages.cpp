// Package descriptions as read from a site and from the tracking file, the
// tracking file's round trip, and an installation whose copy fails half way.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pkg_common.h"
#include "support/failing_alloc.h"
#include "support/quoting.h"
#include "support/scratch_dir.h"
#include "zanto/core/fileio.h"
#include "zanto/net/netstream.h"
#include "zanto/net/packages.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/output/qtx.h"
#include "zanto/core/sites.h"

namespace {

// Returns an empty string for a file that cannot be opened, so comparing two results proves
// something only if the file is known to exist.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spit(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// lstat does not follow links, so a leftover dangling link would also be noticed.
bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Runs each test in a scratch directory with a fresh net state, and restores the global path and
// net state at the end. The helpers feed text to the package reader or run whole net command lines
// against that state.
class Packages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        dir = scratch.path();
        saved_paths = paths_state;
        paths_state.tmpdir = dir + "/";
        paths_state.instance = 0;
        paths_state.init_done = true;
        saved_net = net_state;
        // A default state drops any site, contents list or copy fault left from earlier, so a test
        // starts without them.
        net_state = net_state_t();
    }
    void TearDown() override
    {
        paths_state = saved_paths;
        net_state = saved_net;
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Reads text as a package description: the reader's result.
    int readpkg(const std::string& text, net_pkg& pkg, bool tracking = false)
    {
        spit(path("in.pkg"), text);
        net_stream s;
        if (net_stream_open(s, path("in.pkg").c_str(), NS_READ, true) != 0)
            return -99;
        // The reader's code is kept before the stream is closed; the result of the close is not
        // looked at. The -99 above stands for a failed open, apart from the codes the tests expect
        // of the reader.
        const int rc = net_readpkg(pkg, s, tracking);
        net_stream_close(s);
        return rc;
    }

    // Runs a net subcommand line as the command does.
    int net(const std::string& line)
    {
        net_args a;
        a.text = line;
        // The flag is on only while the command is dispatched and is cleared before returning,
        // whatever the result code.
        net_state.innet = true;
        const int rc = net_dispatch(a, nullptr, nullptr, true);
        net_state.innet = false;
        return rc;
    }

    ztest::scratch_dir scratch;
    std::string dir;
    paths_state_t saved_paths;
    net_state_t saved_net;
};

TEST_F(Packages, FileLinesGiveTheirKinds)
{
    net_pkg p;
    // A platform line with the platform alone names no file and is ignored.
    EXPECT_EQ(readpkg("v 3\nd title\nf doc/readme.txt\nF readme.txt\ng mac x\ng WIN\nG win\ng\tWIN\n"
                      "g WIN x win32/prog.dll\nh prog.dll\nf abc.ado\nf ../../evil.ado\ne\n",
                      p),
              0);
    // The five are the two readme files, the one "g WIN" line that has a file name, abc.ado and
    // evil.ado. The mac line, the lines with a platform alone and the h line add none.
    ASSERT_EQ(p.files.size(), 5u);
    EXPECT_EQ(p.files[0].local, "doc/readme.txt");
    EXPECT_EQ(p.files[0].kind, 0);
    // The letter and the file type both count: f gives a .txt kind 0, F gives a .txt kind 1, and a
    // plain f gives abc.ado kind 1 as well.
    EXPECT_EQ(p.files[1].kind, 1);
    EXPECT_EQ(p.files[2].local, "win32/prog.dll");
    EXPECT_EQ(p.files[2].site, "x");
    EXPECT_EQ(p.files[3].kind, 1);
    // Only the last part of the name is left, so the leading ".." steps play no role in the local
    // base name.
    EXPECT_EQ(net_localbase(p.files[4].local), "evil.ado");
    EXPECT_EQ(p.version, 3);
}

TEST_F(Packages, BadDescriptionsAreRefused)
{
    std::string many = "d many\n";
    // Makes f0.ado to f100.ado, 101 files, which the reader refuses with 640.
    for (int i = 0; i < 101; ++i)
        many += "f f" + std::to_string(i) + ".ado\n";
    // The 641 rows have a name that is missing, is "." or "..", ends in a slash or holds a control
    // character. The 601 row has an h line for two.ado, which no f line lists. A version of 4
    // gives 610, and one that is not a number gives -1.
    struct {
        std::string text;
        int rc;
    } cases[] = {
        {"G WIN \ne\n", 641},
        {"g WIN x ..\ne\n", 641},
        {"f .\ne\n", 641},
        {"f a/b/\ne\n", 641},
        {"f a\x01.ado\ne\n", 641},
        {many + "e\n", 640},
        {"f one.ado\nh two.ado\n", 601},
        {"v 4\ne\n", 610},
        {"v abc\nf x.ado\n", -1},
    };
    for (const auto& c : cases) {
        net_pkg p;
        EXPECT_EQ(readpkg(c.text, p), c.rc) << c.text;
    }
}

TEST(PackageNames, ClimbingAboveAWebSiteIsSeen)
{
    struct {
        const char* site;
        const char* name;
        bool climbs;
    } cases[] = {
        {"http://127.0.0.1:8080", "../../secret.txt", true},
        {"http://127.0.0.1:8080/", "../x.ado", true},
        {"http://h/site", "../x.ado", false},
        {"http://h/site", "../../x.ado", true},
        {"http://h/site/", "..\\..\\x.ado", true},
        {"http://h/site", "sub/../../x.ado", false},
        {"http://h/site", "sub/../../../x.ado", true},
        {"http://h/a/b", "./../../x.ado", false},
        {"http://h/upd/u820/ado", "../../../../../secret.txt", true},
        {"http://h/a", "x.ado", false},
        {"http://h/a/../..", "x.ado", true},
        // A local site may name local files: nothing is refused there.
        {"/home/u/site", "../../../etc/x.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net_climbsout(c.site, c.name), c.climbs) << c.site << " + " << c.name;
}

TEST_F(Packages, TrackingEntriesRoundTrip)
{
    // The trailing slash is needed, because file names are appended to this string directly.
    const std::string ado = path("ado") + "/";
    std::filesystem::create_directories(ado);
    net_pkg p;
    p.site = "http://example.invalid/";
    p.name = "abc.pkg";
    p.date = "14 Dec 2026";
    p.description = {"abc: a title", "", "more"};
    p.files = {{"abc.ado", "", 1, ""}, {"abc.hlp", "", 1, ""}};
    ASSERT_EQ(trk_add(ado, p), 0);
    EXPECT_EQ(p.unique, 1);
    // The copy carries the number 1 from the first entry; trk_add must replace it with the next
    // one.
    net_pkg q = p;
    q.name = "def.pkg";
    q.files = {{"def.ado", "", 1, ""}};
    ASSERT_EQ(trk_add(ado, q), 0);
    EXPECT_EQ(q.unique, 2);
    const std::string both = slurp(ado + "zanto.trk");
    // The header is twelve bytes: "* ", eight digits and CR LF. After two additions it holds 2,
    // the highest number given out.
    EXPECT_EQ(both.substr(0, 12), "* 00000002\r\n");
    // Files are recorded under a folder named by their first letter, with a backslash. The empty
    // description line is kept as "d " with its blank, so that reading gives it back.
    EXPECT_NE(both.find("S http://example.invalid/\r\nN abc.pkg\r\nD 14 Dec 2026\r\nU 1\r\nd abc: a title\r\n"
                        "d \r\nd more\r\nf a\\abc.ado\r\nf a\\abc.hlp\r\ne\r\n"),
              std::string::npos);
    // Neither working name may remain beside the tracking file once an addition has finished.
    EXPECT_FALSE(exists(ado + "next.trk"));
    EXPECT_FALSE(exists(ado + "backup.trk"));

    // Read back in tracking form: the same fields.
    net_pkg r;
    spit(path("one.trk"), both);
    net_stream s;
    ASSERT_EQ(net_stream_open(s, path("one.trk").c_str(), NS_READ, true), 0);
    // The file holds two entries, but one call reads only up to the first "e" line, which is why
    // the checks below see abc.pkg and its two files.
    ASSERT_EQ(net_readpkg(r, s, true), 0);
    net_stream_close(s);
    EXPECT_EQ(r.site, p.site);
    EXPECT_EQ(r.name, p.name);
    EXPECT_EQ(r.date, p.date);
    EXPECT_EQ(r.unique, 1);
    EXPECT_EQ(r.description, p.description);
    ASSERT_EQ(r.files.size(), 2u);
    // In tracking form the local name is the installed path with its letter folder, not the plain
    // name that was added.
    EXPECT_EQ(r.files[0].local, "a\\abc.ado");

    // Dropping the first entry keeps the header number and the second entry
    // byte for byte.
    ASSERT_EQ(trk_dropentry(ado, 1), 0);
    const std::string after = slurp(ado + "zanto.trk");
    // The header stays at 2 although one entry is left, so dropping an entry does not lower the
    // numbering.
    EXPECT_EQ(after.substr(0, 12), "* 00000002\r\n");
    EXPECT_EQ(after.find("abc.pkg"), std::string::npos);
    // Takes everything from the second entry's S line to the end of the old file, to be looked for
    // unchanged in the new one.
    const std::size_t d = both.find("S http://example.invalid/\r\nN def.pkg");
    ASSERT_NE(d, std::string::npos);
    EXPECT_NE(after.find(both.substr(d)), std::string::npos);

    // A header that is not "* " and a number cannot be extended.
    spit(ado + "zanto.trk", "garbage\r\n");
    net_pkg z = p;
    // The addition is refused before anything is replaced: the old contents stay and no next.trk
    // is left.
    EXPECT_EQ(trk_add(ado, z), 603);
    EXPECT_EQ(slurp(ado + "zanto.trk"), "garbage\r\n");
    EXPECT_FALSE(exists(ado + "next.trk"));
}

TEST_F(Packages, FailingCopyLeavesNoEntryAndNoPartialFile)
{
    const std::string site = path("site");
    std::filesystem::create_directories(site);
    spit(site + "/zanto.toc", "d site\np two\n");
    spit(site + "/two.pkg", "v 3\nd two\nf one.ado\nf two.ado\nf three.ado\ne\n");
    for (const char* f : {"one", "two", "three"})
        spit(site + "/" + f + ".ado", std::string("program define ") + f + "\nend\n");
    // This package is installed first so that a real tracking file exists. Without it, before
    // would be empty and the later comparison would also pass for a missing file.
    spit(site + "/keep.pkg", "v 3\nd keep\nf keep.ado\ne\n");
    spit(site + "/keep.ado", "program define keep\nend\n");
    const std::string ado = path("ado");
    std::filesystem::create_directories(ado);
    // The target directory and the site must both be set before the first install, which uses them
    // from the net state.
    ASSERT_EQ(net("set ado " + ztest::cmd_quote(ado)), 0);
    ASSERT_EQ(net("from " + ztest::cmd_quote(site)), 0);
    ASSERT_EQ(net("install keep"), 0);
    const std::string before = slurp(ado + "/zanto.trk");

    // Counted in copies: one.ado is copied, two.ado fails and three.ado is not reached. The file
    // already copied must therefore be taken back.
    net_state.copyfault = 2;  // the second file's copy fails
    EXPECT_EQ(net("install two"), 699);
    EXPECT_EQ(slurp(ado + "/zanto.trk"), before);
    EXPECT_FALSE(exists(ado + "/o/one.ado"));
    EXPECT_FALSE(exists(ado + "/t/two.ado"));
    EXPECT_FALSE(exists(ado + "/t/three.ado"));
    EXPECT_FALSE(exists(ado + "/locked"));
    EXPECT_FALSE(exists(ado + "/next.trk"));
    EXPECT_FALSE(exists(ado + "/backup.trk"));
    // The letter folders may stay behind, but only empty. The k folder is left out, since keep.ado
    // belongs there.
    for (const char* letter : {"/o", "/t"}) {
        if (exists(ado + letter)) {
            EXPECT_TRUE(std::filesystem::is_empty(ado + letter)) << letter;
        }
    }

    // Without the fault the same installation goes through.
    net_state.copyfault = 0;
    EXPECT_EQ(net("install two"), 0);
    EXPECT_TRUE(exists(ado + "/t/three.ado"));
    // The installed file has CR LF line ends although the site's file has LF alone.
    EXPECT_EQ(slurp(ado + "/t/two.ado"), "program define two\r\nend\r\n");
}

// The link kinds of the lines a context renders, by the text they show.
struct link_sink {
    // Pairs of command text and link kind, in the order the lines show them.
    std::vector<std::pair<std::string, int>> links;
    // Static, so that it can be passed as a plain callback; the object comes back through user.
    // Events other than a finished line are ignored.
    static int sink(void* user, const qtx_line* line, int code)
    {
        if (code != QTX_SINK_LINE || !line)
            return 0;
        auto& me = *static_cast<link_sink*>(user);
        const std::string text = qtx_line_text(line);
        for (int col = 0; col < static_cast<int>(text.size()); ++col) {
            const unsigned char* e = nullptr;
            if (qtx_linkat(qtx_line_links(line), col, &e) < 0)
                continue;
            int kind = 0;
            const std::string cmd = qtx_linktext(e, &kind);
            // A link covers several columns and is found again at each one. Comparing with the
            // last entry records it once, though two equal links in a row would also merge into
            // one.
            if (me.links.empty() || me.links.back().first != cmd)
                me.links.emplace_back(cmd, kind);
        }
        return 0;
    }
    // Returns the kind of the first link with this command, or -1 when no such link was shown.
    int kind(const std::string& cmd) const
    {
        for (const auto& l : links)
            if (l.first == cmd)
                return l.second;
        return -1;
    }
};

// A file placed into the package tree (and by `copy`): whichever
// allocation fails, the target is the old file or the whole new one, and no
// temporary beside it or open descriptor is left.
TEST_F(Packages, PlacingAFileThatFailsHalfWayLeavesNothingBehind)
{
    const std::string source = path("source.ado");
    spit(source, std::string(5000, 'n'));
    ASSERT_EQ(std::filesystem::create_directory(path("tree")), true);
    const std::string dest = path("tree/placed.ado");
    spit(dest, "old");
    // Counted before the walk as the level to return to after each failure.
    const int descriptors = ztest::open_descriptors();
    out_capture cap;
    const long failed = ztest::walk_failing_allocations(
        [&] { return pkg::placefile(source, dest); },
        [&](long k) {
            // The folder must hold just the target, so a temporary file under any name would show
            // up.
            EXPECT_EQ(ztest::folder_entries(path("tree")), std::vector<std::string>{"placed.ado"})
                << "allocation " << k;
            EXPECT_EQ(ztest::open_descriptors(), descriptors) << "allocation " << k;
            const std::string now = slurp(dest);
            EXPECT_TRUE(now == "old" || now == slurp(source)) << "allocation " << k;
        });
    // Without at least one failed allocation the checks above would have proved nothing.
    EXPECT_GT(failed, 0);
    EXPECT_TRUE(slurp(dest) == slurp(source));
}

// An installation over installed files (its copies of the package's files):
// whichever allocation fails, every file is the old one or the whole new
// one, and no temporary beside them or open descriptor is left.
TEST_F(Packages, InstallingThatFailsHalfWayLeavesNothingBehind)
{
    const std::string site = path("site");
    std::filesystem::create_directories(site);
    spit(site + "/zanto.toc", "d site\np two\n");
    spit(site + "/two.pkg", "v 3\nd two\nf one.ado\nf two.ado\nf notes.txt\ne\n");
    const std::vector<std::string> files = {"one.ado", "two.ado", "notes.txt"};
    for (const std::string& f : files)
        spit(site + "/" + f, "new " + f + "\n");
    const std::string ado = path("ado"), other = path("other");
    std::filesystem::create_directories(ado);
    std::filesystem::create_directories(other);
    ASSERT_EQ(net("set ado " + ztest::cmd_quote(ado)), 0);
    ASSERT_EQ(net("set other " + ztest::cmd_quote(other)), 0);
    ASSERT_EQ(net("from " + ztest::cmd_quote(site)), 0);
    ASSERT_EQ(net("install two"), 0);
    // The .ado files go to their letter folders under ado, while notes.txt goes to the other
    // directory. The order matches files, because the check below pairs the two lists by index.
    const std::vector<std::string> placed = {ado + "/o/one.ado", ado + "/t/two.ado", other + "/notes.txt"};
    // The tracking file from the first, complete installation, to be put back before each new
    // attempt.
    const std::string installed = slurp(ado + "/zanto.trk");
    // Lists names only, so it shows extra or missing files; the contents are compared separately.
    const auto folders = [&] {
        return std::vector<std::vector<std::string>>{ztest::folder_entries(ado), ztest::folder_entries(ado + "/o"),
                                                     ztest::folder_entries(ado + "/t"), ztest::folder_entries(other)};
    };
    // The old files, different from the site's, to be replaced.
    const auto setback = [&] {
        for (const std::string& p : placed)
            spit(p, "old\n");
        spit(ado + "/zanto.trk", installed);
    };
    // The old contents must be in place before the folder listing is taken and before the first
    // attempt runs.
    setback();
    const auto before = folders();
    const int descriptors = ztest::open_descriptors();
    out_capture cap;
    const long failed = ztest::walk_failing_allocations(
        [&] { return net("install two, replace"); },
        [&](long k) {
            EXPECT_EQ(folders(), before) << "allocation " << k;
            EXPECT_EQ(ztest::open_descriptors(), descriptors)
                << "allocation " << k << ", open: " << testing::PrintToString(ztest::open_files_in(dir));
            for (std::size_t i = 0; i < placed.size(); ++i) {
                const std::string now = slurp(placed[i]);
                // The files may differ from each other after a failure, some old and some new, but
                // each must be whole. New text is accepted with either line end.
                EXPECT_TRUE(now == "old\n" || now == "new " + files[i] + "\r\n" || now == "new " + files[i] + "\n")
                    << placed[i] << " after allocation " << k << ": " << now;
            }
            // An attempt may have replaced some files, so the old ones are restored to give the
            // next attempt the same start.
            setback();
        });
    EXPECT_GT(failed, 0);
}

TEST_F(Packages, CommandLinksFromASiteAskFirst)
{
    net_toc toc;
    toc.version = 2;
    // Command links are put both in the site's description and in an entry's title, since both
    // texts come from the site.
    toc.description = {"title", "{zanto display 1:run it}"};
    toc.entries.push_back({NET_TOC_PKG, "abc", "{zanto display 2:also}", ""});
    link_sink rec;
    qtx_context* ctx = qtx_create();
    ASSERT_NE(ctx, nullptr);
    qtx_setcallback(ctx, link_sink::sink, &rec);
    // Output goes to the current context, so the test's own context is swapped in and the previous
    // one remembered.
    qtx_context* before = qtx_current;
    qtx_current = ctx;
    EXPECT_EQ(net_showsite(toc), 0);
    // Printed after the site page in the same context, to show that the confirming mode does not
    // outlast net_showsite.
    out_qtx("{zanto display 3:ours}\n");
    // Put back before the close, so that the global does not point to a closed context.
    qtx_current = before;
    qtx_close(ctx);
    EXPECT_EQ(rec.kind("display 1"), QTX_LK_CONFIRM);
    EXPECT_EQ(rec.kind("display 2"), QTX_LK_CONFIRM);
    // The link to the package is made by net itself and not by the site's text, so it has its own
    // kind and asks nothing.
    EXPECT_EQ(rec.kind("describe abc"), QTX_LK_NET);
    // The system's own command links are direct again afterwards.
    EXPECT_EQ(rec.kind("display 3"), QTX_LK_COMMAND);
}

TEST_F(Packages, NetAloneShowsTheMakersSite)
{
    const std::string site = path("maker");
    std::filesystem::create_directories(site);
    spit(site + "/zanto.toc", "d the maker's site\n");
    // Points the packages site at a local directory, so that a bare net needs no network. It is
    // cleared right after the command to keep other tests unaffected.
    site_setaddress(site_id::packages, site.c_str());
    EXPECT_EQ(net(""), 0);
    site_setaddress(site_id::packages, nullptr);
    EXPECT_EQ(net_state.site, site);
    EXPECT_TRUE(net_state.loaded);
    // Must stop the test when the list is empty, since the next line reads its first element.
    ASSERT_FALSE(net_state.toc.description.empty());
    EXPECT_EQ(net_state.toc.description[0], "the maker's site");
}

TEST_F(Packages, ViewerRequestsInstallOnlyAsContinuations)
{
    const std::string site = path("vsite");
    std::filesystem::create_directories(site + "/sub");
    spit(site + "/zanto.toc", "d site\np one\nt sub below\n");
    spit(site + "/sub/zanto.toc", "d sub\n");
    spit(site + "/one.pkg", "v 3\nd one\nf one.ado\ne\n");
    spit(site + "/one.ado", "program define one\nend\n");
    const std::string ado = path("vado");
    std::filesystem::create_directories(ado);
    ASSERT_EQ(net("set ado " + ztest::cmd_quote(ado)), 0);

    // The request is passed in a variable because net_fromviewer may rewrite it, so it is set anew
    // before each call.
    std::string text = "from " + ztest::cmd_quote(site);
    EXPECT_EQ(net_fromviewer(text, false), 2);  // the first page's slot
    // The same words as a new request only describe the package.
    text = "install one";
    // The result is not checked; what matters is that no file appears.
    net_fromviewer(text, false);
    EXPECT_FALSE(exists(ado + "/o/one.ado"));
    // Followed from a page (a continuation), they install it.
    text = "install one";
    net_fromviewer(text, true);
    EXPECT_TRUE(exists(ado + "/o/one.ado"));
    // A net cd from the Viewer rewrites the request to the site it reached,
    // and a new site takes the next slot of the history.
    text = "cd sub";
    // The result is 3, directly after the 2 of the first page, so the two install requests in
    // between took no slot.
    EXPECT_EQ(net_fromviewer(text, false), 3);
    // The rewritten request names the site in full, so it no longer depends on which site was
    // current before.
    EXPECT_EQ(text, "from \"" + net_state.site + "\"");
    EXPECT_NE(net_state.site.find("sub"), std::string::npos);
    // Showing the first page again makes its site current.
    net_restorestate(2);
    EXPECT_EQ(net_state.site, site);
    // Only the site's address is current again; its contents list counts as not loaded.
    EXPECT_FALSE(net_state.loaded);
}

}  // namespace
