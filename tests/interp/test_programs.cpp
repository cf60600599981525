// The program store's lookup and dropping, the ado-path search, eviction of
// automatically loaded programs, the level-end hand-over of r(), held r()
// results, brace counting and the version text.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "lang/macro_test_support.h"
#include "zanto/render/grwin.h"
#include "zanto/lang/parse.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/interp/programs.h"
#include "zanto/core/rc.h"
#include "support/scratch_dir.h"

// Exercises the program store and the held r() results by building small objects by hand and
// calling the interpreter's functions on them directly. The Programs fixture puts the owner, the
// command clock and the ado limit in a known state, and its helpers build header-only programs,
// count them, run cmd__return on a text and read back a scalar from r(). AdoPath adds a scratch
// folder tree on top for the search tests. The tests share global interpreter state, so base setup
// runs first, base teardown runs last, and tests that move the local level or the name counter put
// them back themselves.
int cmd__return(int);

namespace {

namespace fs = std::filesystem;

class Programs : public MacroFixture {
protected:
    // The base fixture runs first so that these values are laid over its state. The limit of 500
    // is a roomy default; the eviction tests lower it to 1 or 2, and TearDown puts 500 back so
    // that a later test does not inherit a tiny limit.
    void SetUp() override
    {
        MacroFixture::SetUp();
        interp_state.prog_owner[0] = '\0';
        interp_state.cmd_clock = 100;
        settings.adosize = 500;
    }
    void TearDown() override
    {
        interp_state.prog_owner[0] = '\0';
        settings.adosize = 500;
        MacroFixture::TearDown();
    }
    // A stored program without lines: only its header matters here.
    static void* make(const char* name, const char* owner, int extra = 0, int stamp = 0, int lastuse = 0)
    {
        // The extra bytes only pad the object, which lets the eviction tests choose how much each
        // program counts towards the limit. The block is zeroed afterwards, so a new program
        // starts as not running, and a stamp left at 0 marks it as typed rather than loaded.
        const std::size_t size = sizeof(prog_hdr) + 8 + static_cast<std::size_t>(extra);
        void* p = nobj_new(name, NOBJ_PROGRAM, 0, size);
        std::memset(p, 0, size);
        std::snprintf(prog_header(p)->owner, sizeof prog_header(p)->owner, "%s", owner);
        prog_header(p)->adostamp = stamp;
        prog_header(p)->lastuse = lastuse;
        return p;
    }
    static int count_programs()
    {
        // Passing a null object starts the walk and passing the last one found continues it; the
        // namespace argument limits it to programs, so other named objects are not counted.
        int n = 0;
        for (void* p = nobj_next(nullptr, nullptr, NOBJ_PROGRAM, nullptr); p;
             p = nobj_next(p, nullptr, NOBJ_PROGRAM, nullptr))
            ++n;
        return n;
    }
    // The parse specification is reset before each run because it is global and would otherwise
    // carry over, for instance the hold option of an earlier restore. The text must outlive the
    // call; callers that pass c_str() of a temporary string are fine, since the temporary lives to
    // the end of the full expression.
    static int run_return(const char* text)
    {
        prs_spec_reset();
        tok_begin(text);
        return cmd__return(0);
    }
    // Gives -1 when r() holds no scalar of that name, so tests using it must not store -1
    // themselves. The find has to come first, because res_found_value takes no name and reports on
    // the entry found last.
    static double r_value(const char* name)
    {
        if (res_r_find(name) != RES_KIND_SCALAR)
            return -1;
        return res_found_value();
    }
};

TEST_F(Programs, BraceBalanceIgnoresQuotes)
{
    struct Case {
        const char* text;
        int balance;
    };
    // The balance is opening minus closing braces outside quotes. "foreach w in a { b } {" gives 1
    // - 1 + 1 = 1. In the compound-quoted row the inner plain quotes do not end the string, so
    // just the final brace counts; an unterminated quote hides the rest of its line, giving 0.
    const Case cases[] = {
        {"if x {", 1},
        {"}", -1},
        {"display \"{\"", 0},
        {"display `\"{ \"nested\" }\"' {", 1},
        {"foreach w in a { b } {", 1},
        {"{ { }", 1},
        {"display \"unterminated {", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(prog_braces(c.text), c.balance) << c.text;
}

TEST_F(Programs, VersionText)
{
    struct Case {
        int v;
        const char* text;
    };
    // The number is the version times 100. One trailing zero is dropped but a decimal digit is
    // kept, so 820 gives 8.2 and 800 gives 8.0; 605 keeps its inner zero as 6.05, and 50 has no
    // leading zero.
    const Case cases[] = {{820, "8.2"}, {800, "8.0"}, {715, "7.15"}, {605, "6.05"},
                          {100, "1.0"}, {50, ".5"},   {900, "9.0"}};
    for (const Case& c : cases) {
        char buf[16];
        EXPECT_STREQ(version_text(c.v, buf), c.text) << c.v;
    }
}

TEST_F(Programs, LookupPrefersTheOwningFile)
{
    void* global = make("sub", "");
    void* owned = make("sub", "main");
    void* other = make("sub", "else");
    struct Case {
        const char* owner;
        void* expect;
    };
    // An owner with its own copy gets that copy; an owner without one, or an empty owner, falls
    // back to the unowned program. Another file's private copy is not a fallback, which the lookup
    // after nobj_free shows: two programs named sub remain, yet "unrelated" finds neither.
    const Case cases[] = {{"main", owned}, {"else", other}, {"", global}, {"unrelated", global}};
    for (const Case& c : cases)
        EXPECT_EQ(prog_find("sub", c.owner, 1), c.expect) << c.owner;
    EXPECT_EQ(prog_find("nosuch", "", 3), nullptr);
    EXPECT_EQ(prog_bymode("nosuch"), 9);
    nobj_free(global);
    EXPECT_EQ(prog_find("sub", "unrelated", 1), nullptr);  // no unowned program left
}

TEST_F(Programs, DropTakesSubprogramsAndSparesRunningPrograms)
{
    make("main", "");
    make("helper", "main");
    make("helper", "");
    make("other", "");
    EXPECT_TRUE(prog_drop("main"));
    EXPECT_EQ(prog_find("main", "", 1), nullptr);
    // Both lookups give the same object because main's private helper went with main, and the
    // search from main now falls back to the unowned one. The count of 2 (helper and other) is
    // needed as well, since two null results would also compare equal.
    EXPECT_EQ(prog_find("helper", "main", 1), prog_find("helper", "", 1));  // only the global one is left
    EXPECT_EQ(count_programs(), 2);

    // A program marked as running must stay in the store, since its lines are still being
    // executed. The refusal is reported as false, the same result as for a name that does not
    // exist.
    prog_header(prog_find("other", "", 1))->running = 1;
    EXPECT_FALSE(prog_drop("other"));
    EXPECT_NE(prog_find("other", "", 1), nullptr);
    EXPECT_FALSE(prog_drop("absent"));
}

TEST_F(Programs, EvictionDropsLeastRecentlyUsedAdoPrograms)
{
    // Three loaded programs of a little over 1000 bytes each; the limit is 2 kB.
    settings.adosize = 2;
    // The last three arguments are padding, load stamp and last-use clock. The stamp 3 of c equals
    // the argument of prog_ado_evict, which protects that load; of the other two, b with clock 5
    // is older than a with clock 10.
    make("a", "", 1000, 1, 10);
    make("b", "", 1000, 2, 5);
    make("c", "", 1000, 3, 20);
    make("typed", "", 5000, 0, 1);  // defined interactively: never counted or evicted
    prog_ado_evict(3);
    // b (clock 5) then a (clock 10) go; c came from the load that just finished.
    EXPECT_EQ(prog_find("b", "", 1), nullptr);
    EXPECT_EQ(prog_find("a", "", 1), nullptr);
    EXPECT_NE(prog_find("c", "", 1), nullptr);
    EXPECT_NE(prog_find("typed", "", 1), nullptr);
}

TEST_F(Programs, EvictionSparesRunningPrograms)
{
    settings.adosize = 1;
    void* a = make("a", "", 1000, 1, 10);
    make("b", "", 1000, 2, 50);
    prog_header(a)->running = 1;
    // No program carries stamp 9, so neither is protected as a fresh load. By clock alone a (10)
    // would go before b (50), but a is running, so b is dropped although it was used more
    // recently.
    prog_ado_evict(9);
    EXPECT_NE(prog_find("a", "", 1), nullptr);
    EXPECT_EQ(prog_find("b", "", 1), nullptr);
}

TEST_F(Programs, DiscardAutoKeepsTypedPrograms)
{
    make("loaded", "", 0, 4, 1);
    make("sub", "loaded", 0, 4, 1);
    make("typed", "", 0, 0, 1);
    // The load stamp decides: both programs with stamp 4 go, including the one owned by "loaded",
    // while stamp 0 is kept.
    prog_discard_auto();
    EXPECT_EQ(prog_find("loaded", "", 1), nullptr);
    EXPECT_EQ(prog_find("sub", "loaded", 1), nullptr);
    EXPECT_NE(prog_find("typed", "", 1), nullptr);
}

TEST_F(Programs, DiscardDeletesTheGraphStreamsFile)
{
    // The test redirects the temporary folder and the instance number, which other tests also
    // read, so the whole structure is copied here and put back at the end.
    const paths_state_t saved = paths_state;
    const ztest::scratch_dir scratch(ztest::temp_root("ZANTOTMP"), "discard_graph_");
    ASSERT_FALSE(scratch.path().empty());
    const fs::path dir = scratch.path();
    // The folder has to be set before the stream is created, because the spill file is expected
    // inside it. With instance 0 the expected file name is ZAG00000000.tmp.
    paths_state.tmpdir = dir.string() + "/";
    paths_state.instance = 0;
    paths_state.init_done = true;
    grwin_startup();
    grec_stream* s = &grwin_current->stream;
    std::memset(s, 0, sizeof *s);
    ASSERT_GE(grec_streamcreate(s), 0);
    const fs::path spill = dir / "ZAG00000000.tmp";
    EXPECT_TRUE(fs::exists(spill));
    // Discarding has to delete the file and also clear the open mark; the second call then finds a
    // closed stream and must cope with having nothing to do.
    prog_discard();
    EXPECT_FALSE(fs::exists(spill));
    EXPECT_EQ(s->open, 0);
    prog_discard();  // nothing left to delete
    paths_state = saved;
}

class AdoPath : public Programs {
protected:
    fs::path root;
    void SetUp() override
    {
        // The process id keeps parallel test runs apart, and remove_all clears what an interrupted
        // run with the same id may have left. The PERSONAL field is saved as raw bytes, all 128 of
        // them, so TearDown can restore it exactly.
        Programs::SetUp();
        // Under /tmp, not the build tree: the PERSONAL folder is held in a
        // 128-byte system-directory field, which a long checkout path overflows.
        root = fs::path("/tmp") / ("adopath_test_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        std::memcpy(saved_personal, interp_state.sysdir_personal, sizeof saved_personal);
    }
    void TearDown() override
    {
        std::memcpy(interp_state.sysdir_personal, saved_personal, sizeof saved_personal);
        fs::remove_all(root);
        Programs::TearDown();
    }
    void touch(const fs::path& p)
    {
        // An output stream does not create missing folders, so the parent is made first.
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "program define x\nend\n";
    }
    char saved_personal[128];
};

TEST_F(AdoPath, SearchOrderEntriesAndLetterSubfolders)
{
    const fs::path d1 = root / "one", d2 = root / "two; with blanks", d3 = root / "three";
    touch(d1 / "r" / "regx.ado");  // letter subfolder of the first entry
    touch(d2 / "regx.ado");        // quoted entry holding ";" and blanks
    touch(d3 / "regx.ado");
    touch(d3 / "r" / "regx.ado");
    std::snprintf(interp_state.sysdir_personal, 128, "%s/", d3.c_str());
    // Entries are separated by semicolons and may have blanks after them. The second folder's name
    // contains a semicolon itself, so it needs the quotes to stay one entry. PERSONAL is a
    // codeword that resolves to the third folder through the field set above.
    const std::string path = d1.string() + "; \"" + d2.string() + "\";PERSONAL";
    ASSERT_EQ(mac_set("S_ADO", path.c_str()), 0);

    struct Case {
        int n;
        std::string expect;
    };
    // The number n picks the nth match over the whole path. Within one entry the folder itself
    // comes before its letter subfolder, hence three/regx.ado is 3 and three/r/regx.ado is 4. The
    // first folder has a match only in its subfolder, so that one is 1.
    const Case cases[] = {
        {1, (d1 / "r" / "regx.ado").string()},
        {2, (d2 / "regx.ado").string()},
        {3, (d3 / "regx.ado").string()},
        {4, (d3 / "r" / "regx.ado").string()},
    };
    for (const Case& c : cases) {
        char out[600];
        ASSERT_TRUE(prog_adopath_find("regx", "ado", c.n, out, sizeof out)) << c.n;
        EXPECT_EQ(std::string(out), c.expect) << c.n;
    }
    char out[600];
    EXPECT_FALSE(prog_adopath_find("regx", "ado", 5, out, sizeof out));
    EXPECT_FALSE(prog_adopath_find("other", "ado", 1, out, sizeof out));
    // This variant takes the full file name, looks for the first match only and leaves the path in
    // fname_buf.
    ASSERT_TRUE(prog_adopath_findfile("regx.ado"));
    EXPECT_EQ(std::string(fname_buf), cases[0].expect);

    ASSERT_EQ(mac_set("S_ADO", ""), 0);
    EXPECT_FALSE(prog_adopath_find("regx", "ado", 1, out, sizeof out));  // an empty path finds nothing
}

TEST_F(AdoPath, SysdirExpansion)
{
    std::snprintf(interp_state.sysdir_personal, 128, "/home/u/ado/personal/");
    struct Case {
        const char* entry;
        const char* expect;
    };
    // Ordinary entries get a closing slash if they lack one, and an existing slash is not doubled.
    // An empty entry stays empty, because a lone slash would mean the root folder.
    const Case cases[] = {
        {"PERSONAL", "/home/u/ado/personal/"}, {"personal", "personal/"},  // codewords are matched exactly
        {"/some/dir", "/some/dir/"},           {"/some/dir/", "/some/dir/"}, {".", "./"}, {"", ""},
    };
    for (const Case& c : cases) {
        char out[600];
        prog_sysdir_expand(c.entry, out, sizeof out);
        EXPECT_STREQ(out, c.expect) << c.entry;
    }
}

TEST_F(Programs, LevelEndHandsPendingValuesToR)
{
    struct Case {
        int rclass;
        bool pending;
        double expect_x;
        bool r_kept;
    };
    const Case cases[] = {
        {1, true, 7, false},    // r-class with a return value: exactly its values
        {1, false, -1, false},  // r-class that returned nothing: r() empty
        {0, true, -1, true},    // not r-class: pending values dropped, r() untouched
    };
    for (const Case& c : cases) {
        res_r_clear();
        res_r_scalar("old", 1);
        // Raising the namespace by one acts as being inside a running program: the local macro and
        // the pending return value are stored under that level, and the call below has to clean up
        // both.
        interp_state.mac_localns = MAC_LOCALNS0 + 1;
        ASSERT_EQ(mac_set("_loc", "text"), 0);
        if (c.pending) {
            ASSERT_EQ(res_ret_scalar("x", 7), 0);
        }
        prog_level_results(paths_state.namecounter, c.rclass);
        EXPECT_EQ(mac_find("_loc"), nullptr);
        // Pending scalars live at an offset from the current level's namespace, so this check must
        // run before mac_localns is set back.
        EXPECT_EQ(nobj_next(nullptr, nullptr, interp_state.mac_localns + RES_RET_SCALAR, nullptr), nullptr);
        interp_state.mac_localns = MAC_LOCALNS0;
        EXPECT_EQ(r_value("x"), c.expect_x) << c.rclass << c.pending;
        EXPECT_EQ(r_value("old"), c.r_kept ? 1 : -1) << c.rclass << c.pending;
    }
}

TEST_F(Programs, ReturnHoldRestoreDrop)
{
    out_capture cap;
    res_r_scalar("x", 5);
    ASSERT_EQ(run_return("hold h1"), 0);
    EXPECT_EQ(r_value("x"), -1);  // r() is empty while held
    EXPECT_EQ(run_return("hold h1"), 110);
    EXPECT_EQ(run_return("restore h1, hold"), 0);
    EXPECT_EQ(r_value("x"), 5);
    EXPECT_NE(nobj_lookup("h1", NOBJ_RHOLDNAMES), nullptr);  // still held
    // Emptying r() here makes sure that the 5 read after the next restore comes from the held copy
    // and not from the previous restore.
    res_r_clear();
    EXPECT_EQ(run_return("res h1"), 0);
    EXPECT_EQ(r_value("x"), 5);
    EXPECT_EQ(nobj_lookup("h1", NOBJ_RHOLDNAMES), nullptr);  // restored without hold: name free
    EXPECT_EQ(run_return("restore h1"), 111);
    EXPECT_EQ(run_return("drop h1"), 111);
    EXPECT_EQ(run_return("hold 1bad"), 198);
    EXPECT_EQ(run_return("hold a b"), 198);
    EXPECT_EQ(run_return("whatever"), 198);
    const std::string text = cap.text();
    EXPECT_NE(text.find("_return h1 already exists"), std::string::npos);
    EXPECT_NE(text.find("_return h1 not found"), std::string::npos);
}

TEST_F(Programs, ReturnHoldSlotsAndLimit)
{
    out_capture cap;
    for (int i = 0; i < 10; ++i) {
        res_r_scalar("v", i);
        ASSERT_EQ(run_return(("hold a" + std::to_string(i)).c_str()), 0) << i;
        // The entry's length field carries the slot number, so a0 to a9 occupy slots 0 to 9 and
        // the store is full after ten holds.
        EXPECT_EQ(nobj_len(nobj_lookup(("a" + std::to_string(i)).c_str(), NOBJ_RHOLDNAMES)), i);
    }
    res_r_scalar("v", 99);
    EXPECT_EQ(run_return("hold a10"), 1000);
    EXPECT_NE(cap.text().find("too many _returns held"), std::string::npos);
    EXPECT_EQ(r_value("v"), 99);  // r() unchanged by the failed hold
    // The lowest free slot is reused.
    ASSERT_EQ(run_return("drop a3"), 0);
    // Slot 3 is the only free one after the drop. The hold stores the value 99 that was still in
    // r(), which is why restoring b3 later gives 99 and not the old 3.
    ASSERT_EQ(run_return("hold b3"), 0);
    EXPECT_EQ(nobj_len(nobj_lookup("b3", NOBJ_RHOLDNAMES)), 3);
    // Each slot keeps its own values.
    ASSERT_EQ(run_return("restore a7"), 0);
    EXPECT_EQ(r_value("v"), 7);
    ASSERT_EQ(run_return("restore b3"), 0);
    EXPECT_EQ(r_value("v"), 99);
    ASSERT_EQ(run_return("drop _all"), 0);
    EXPECT_EQ(nobj_next(nullptr, nullptr, NOBJ_RHOLDNAMES, nullptr), nullptr);
    // The held values sit in the namespaces from NOBJ_RHOLD upwards, apart from their names, so
    // dropping all names must also leave each of those empty.
    for (int ns = NOBJ_RHOLD; ns < nobj_ntypes; ++ns)
        EXPECT_EQ(nobj_next(nullptr, nullptr, ns, nullptr), nullptr) << ns;
}

TEST_F(Programs, HeldResultsUnderTemporaryNamesEndWithTheLevel)
{
    out_capture cap;
    const std::int32_t start = paths_state.namecounter;
    char tmpname[16];
    tmp_newvarname(tmpname);
    res_r_scalar("x", 1);
    ASSERT_EQ(run_return((std::string("hold ") + tmpname).c_str()), 0);
    // The first hold emptied r(), so this one stores an empty set, which is still a valid hold.
    ASSERT_EQ(run_return("hold kept"), 0);
    // The counter value taken before tmp_newvarname marks where the level began; holds under
    // temporary names made since then are dropped, while an ordinary name such as "kept" survives.
    ret_drop_temp(start);
    EXPECT_EQ(nobj_lookup(tmpname, NOBJ_RHOLDNAMES), nullptr);
    EXPECT_NE(nobj_lookup("kept", NOBJ_RHOLDNAMES), nullptr);
    paths_state.namecounter = start;
}

}  // namespace
