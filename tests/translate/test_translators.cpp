// The translators' table, factory settings, page sizes, the settings store
// of their records and the extension map.  Every test has its own settings
// folder, and the process's records are put back after each test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/translate/install.h"
#include "zanto/output/print.h"
#include "zanto/textwin/textprint.h"
#include "zanto/translate/translate.h"

namespace {

// The fields of a print record that the translators read and write.
struct prn_view {
    int scheme;
    // The print record's colour rows are copied here as trans_colortab, so a test compares them
    // entry by entry without touching the record's own schemes array.
    trans_colortab tabs[TRANS_NSCHEMES];
    std::string headertext, user, projecttext, name;
    bool logo, header, cmdnumber;
    double lmargin, tmargin, rmargin, bmargin;
    int fontsize;
    // Defaulted, so one EXPECT_EQ covers the whole record and a field added above joins the
    // comparison. view_of must then fill that field too, or a difference in it goes unseen.
    bool operator==(const prn_view&) const = default;
};

// Returns a snapshot: later changes to the record do not reach it. The texts become std::string,
// so they compare up to their terminator and bytes left over after a shorter text do not count.
prn_view view_of(const view_prnset& r)
{
    // Initialised by position, so this order must follow the declaration order in prn_view. The
    // four margins are all double, and swapping two of them would still compile. The empty braces
    // stand for tabs, which the loops below fill.
    prn_view v{r.scheme, {},          r.headertext, r.user,    r.projecttext, r.name,    r.logo,
               r.header, r.cmdnumber, r.lmargin,    r.tmargin, r.rmargin,     r.bmargin, r.fontsize};
    for (int s = 0; s < TRANS_NSCHEMES; ++s)
        for (int i = 0; i < TRANS_NCOLORS; ++i) {
            const view_schemeentry& e = r.schemes[s][i];
            // trans_colororder holds pointers to members, so column i of the record's row lands in
            // the i-th named entry. Column 1, for example, becomes result.
            trans_color& c = v.tabs[s].*trans_colororder[i];
            c.red = e.red;
            c.green = e.green;
            c.blue = e.blue;
            c.bold = e.bold;
            c.underline = e.underline;
        }
    return v;
}

// These three lists name the 14 codes that own a settings record. Their order matters to
// EveryRecordSurvivesSaveAndLoad, which matches its saved copies to the codes by index.
const int TEXT_CODES[] = {TRANS_QTX2TXT, TRANS_QTX2LOG, TRANS_VIEWER2TXT, TRANS_RESULTS2TXT};
const int PS_CODES[] = {TRANS_QTX2PS, TRANS_LOG2PS, TRANS_TXT2PS, TRANS_VIEWER2PS, TRANS_RESULTS2PS};
const int PRN_CODES[] = {TRANS_QTX2PRN, TRANS_LOG2PRN, TRANS_TXT2PRN, TRANS_VIEWER2PRN, TRANS_RESULTS2PRN};

// Each test: its own settings folder, and every record and the map put back
// to their factory values before and after.
class TransTest : public ::testing::Test {
protected:
    // The variable is set before win_regdir_make so that the folder is made under the scratch
    // directory. If the assertion fails, GoogleTest skips the test body but still runs TearDown,
    // which is why the old value is saved first.
    void SetUp() override
    {
        const char* old = std::getenv("ZANTO_CONFIG_DIR");
        // Kept apart from the text because a variable that was set but empty must come back empty,
        // while one that was never set must be removed again.
        had_config = old != nullptr;
        // Copied into a string at once, since the setenv below may invalidate the pointer that
        // getenv returned.
        saved_config = old ? old : "";
        ::setenv("ZANTO_CONFIG_DIR", (dir.path() + "/config").c_str(), 1);
        ASSERT_TRUE(win_regdir_make());
        factory();
    }
    void TearDown() override
    {
        factory();
        if (had_config)
            ::setenv("ZANTO_CONFIG_DIR", saved_config.c_str(), 1);
        else
            ::unsetenv("ZANTO_CONFIG_DIR");
    }
    // Walks the whole table without choosing codes: trans_record_defaults returns false for a code
    // that has no record, and that result is ignored here. The extension map is no table entry, so
    // it needs its own reset.
    static void factory()
    {
        for (const trans_entry* e = trans_table; e != trans_table + trans_count; ++e)
            trans_record_defaults(e->code);
        trans_mapreset();
    }
    // Writes raw text under a key without going through the save functions, which lets the tests
    // store values a save would not produce, such as "wide" for a margin.
    static void put(const char* section, const char* key, const char* value) { win_regput(section, key, value); }

    // A member of the fixture, so the scratch directory lives until after TearDown has run.
    ztest::scratch_dir dir;
    std::string saved_config;
    bool had_config = false;
};

// ---- The table ---------------------------------------------------------------------------------

TEST_F(TransTest, LookupIsExactWithCase)
{
    // The rows show that a name must match in full and in case: a missing last letter, a trailing
    // space or a changed capital gives 0, the answer for no such translator. Both "Graph2png" and
    // "gph2emf" are right as spelled.
    const struct {
        const char* name;
        int code;
    } cases[] = {
        {"qtx2ps", 3},     {"Qtx2ps", 0},    {"qtx2p", 0},      {"qtx2ps ", 0},      {"QTX2PS", 0},   {"", 0},
        {"Graph2png", 30}, {"graph2png", 0}, {"Graph2tif", 31}, {"Results2prn", 16}, {"gph2emf", 24},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trans_lookup(c.name), c.code) << c.name;
    EXPECT_EQ(trans_lookup(nullptr), 0);
}

TEST_F(TransTest, TableHasTwentySixDistinctCodes)
{
    ASSERT_EQ(trans_count, 26u);
    for (const trans_entry* e = trans_table; e != trans_table + trans_count; ++e) {
        EXPECT_EQ(trans_lookup(e->name), e->code) << e->name;
        // Comparing pointers also proves the codes distinct. If two entries shared a code,
        // trans_entryof would return the same entry for both and one of the two checks would fail.
        EXPECT_EQ(trans_entryof(e->code), e);
    }
    // Taking 18 and 26 to 29 out of the range 1 to 31 leaves 26 numbers, the size of the table; 0
    // and 32 are the neighbours on either side. Zero must stay unused because trans_lookup returns
    // it for an unknown name.
    for (int unused : {0, 18, 26, 27, 28, 29, 32})
        EXPECT_EQ(trans_entryof(unused), nullptr) << unused;
    // Each kind has its record; the others have none.
    for (int code : TEXT_CODES)
        EXPECT_TRUE(trans_txtrec(code) && !trans_psrec(code) && !trans_prnrec(code)) << code;
    for (int code : PS_CODES)
        EXPECT_TRUE(!trans_txtrec(code) && trans_psrec(code) && !trans_prnrec(code)) << code;
    for (int code : PRN_CODES)
        EXPECT_TRUE(!trans_txtrec(code) && !trans_psrec(code) && trans_prnrec(code)) << code;
    // Graph translators have no record of these kinds, so the lookups give null. Callers have to
    // test the pointer before they use it.
    EXPECT_FALSE(trans_txtrec(TRANS_GRAPH2PS) || trans_psrec(TRANS_GPH2PS) || trans_prnrec(TRANS_GRAPH2PRN));
}

// ---- Factory settings ----------------------------------------------------------------------------

TEST_F(TransTest, FactoryTextAndPostScript)
{
    const trans_txtset& txt = *trans_txtrec(TRANS_QTX2TXT);
    EXPECT_EQ(txt.lmargin, 6);
    EXPECT_EQ(txt.linesize, 79);
    EXPECT_EQ(txt.pagelines, 60);
    EXPECT_TRUE(txt.logo && txt.header && txt.cmdnumber);
    EXPECT_EQ(*trans_txtrec(TRANS_VIEWER2TXT), txt);
    EXPECT_EQ(*trans_txtrec(TRANS_RESULTS2TXT), txt);
    const trans_txtset& log = *trans_txtrec(TRANS_QTX2LOG);
    EXPECT_EQ(log.lmargin, 0);
    // The flags are joined with "or", so the check passes when all three are off. The checks for
    // flags that are on join them with "and" for the same reason.
    EXPECT_FALSE(log.logo || log.header || log.cmdnumber);

    const trans_psset& ps = *trans_psrec(TRANS_TXT2PS);
    for (double m : {ps.lmargin, ps.tmargin, ps.rmargin, ps.bmargin})
        EXPECT_EQ(m, 1.0);
    EXPECT_EQ(ps.fontsize, 9);
    EXPECT_EQ(ps.pagesize, TRANS_PAGE_LETTER);
    EXPECT_EQ(ps.pagewidth, 8.5);
    EXPECT_EQ(ps.pageheight, 11.0);
    EXPECT_TRUE(ps.logo && ps.header && ps.cmdnumber);
    EXPECT_EQ(ps.colors, trans_colortab{});
    const trans_psset& logps = *trans_psrec(TRANS_LOG2PS);
    EXPECT_FALSE(logps.logo || logps.header || logps.cmdnumber);
    const trans_psset& qtx = *trans_psrec(TRANS_QTX2PS);
    EXPECT_EQ(qtx.scheme, TRANS_SCHEME_MONO);
    EXPECT_EQ(*trans_psrec(TRANS_VIEWER2PS), qtx);
    EXPECT_EQ(*trans_psrec(TRANS_RESULTS2PS), qtx);
}

TEST_F(TransTest, SchemeColours)
{
    // (red, green, blue, bold, underline) of result, fourth, error, link and
    // the first entry, for each scheme: colour and custom2 share theirs.
    for (int s = 0; s < TRANS_NSCHEMES; ++s) {
        trans_colortab t;
        trans_scheme_init(s, t);
        // The one number that differs between schemes: 255 for colour and custom2, 0 for mono and
        // custom1. With 255, fourth is (0,255,255), error is (255,0,0) and link is (0,0,255); with
        // 0 all three are black and differ only in bold and underline.
        const int b = s == TRANS_SCHEME_COLOR || s == TRANS_SCHEME_CUSTOM2 ? 255 : 0;
        const auto is = [](const trans_color& c, int r, int g, int bl, int bold, int ul) {
            return c.red == r && c.green == g && c.blue == bl && c.bold == bold && c.underline == ul;
        };
        EXPECT_TRUE(is(t.first, 255, 255, 255, 0, 0)) << s;
        EXPECT_TRUE(is(t.result, 0, 0, 0, 1, 0)) << s;
        EXPECT_TRUE(is(t.standard, 0, 0, 0, 0, 0)) << s;
        EXPECT_TRUE(is(t.fourth, 0, b, b, 0, 0)) << s;
        EXPECT_TRUE(is(t.error, b, 0, 0, 1, 0)) << s;
        EXPECT_TRUE(is(t.input, 0, 0, 0, 0, 0)) << s;
        EXPECT_TRUE(is(t.link, 0, 0, b, 0, 1)) << s;
        EXPECT_TRUE(is(t.hilite, 0, 0, 0, 1, 0)) << s;
    }
}

TEST_F(TransTest, FactoryPrintRecords)
{
    const prn_view qtx = view_of(*trans_prnrec(TRANS_QTX2PRN));
    EXPECT_EQ(view_of(*trans_prnrec(TRANS_VIEWER2PRN)), qtx);
    EXPECT_EQ(view_of(*trans_prnrec(TRANS_RESULTS2PRN)), qtx);
    EXPECT_EQ(view_of(*trans_prnrec(TRANS_TXT2PRN)), qtx);
    EXPECT_EQ(qtx.name, "qtxprn");
    EXPECT_EQ(qtx.scheme, TRANS_SCHEME_MONO);
    EXPECT_EQ(qtx.fontsize, 11);
    EXPECT_EQ(qtx.lmargin, 1.0);
    EXPECT_EQ(qtx.bmargin, 1.0);
    EXPECT_TRUE(qtx.logo && qtx.header && qtx.cmdnumber);
    const prn_view log = view_of(*trans_prnrec(TRANS_LOG2PRN));
    EXPECT_FALSE(log.logo || log.header || log.cmdnumber);
    EXPECT_EQ(log.name, "qtxprn");
    // A changed record goes back to the factory values.
    view_prnset& r = *trans_prnrec(TRANS_RESULTS2PRN);
    // A number, a colour and a text are changed, so the comparison with the earlier snapshot shows
    // that each of these kinds of field is reset.
    r.fontsize = 30;
    r.schemes[TRANS_SCHEME_CUSTOM1][1].red = 99;
    std::strcpy(r.user, "me");
    EXPECT_TRUE(trans_record_defaults(TRANS_RESULTS2PRN));
    EXPECT_EQ(view_of(r), qtx);
    EXPECT_FALSE(trans_record_defaults(TRANS_GRAPH2PS));
}

// ---- Page sizes ----------------------------------------------------------------------------------

TEST_F(TransTest, PageSizeWords)
{
    // Matching ignores case but takes no shortened or lengthened word: "exec" is accepted, "exe"
    // is not. Refused rows give -1 as the code because that is the value the loop starts from.
    const struct {
        const char* word;
        int rc, code;
        double w, h;
    } cases[] = {
        {"letter", 0, TRANS_PAGE_LETTER, 8.5, 11},
        {"LETTER", 0, TRANS_PAGE_LETTER, 8.5, 11},
        {"lette", 198, -1, 0, 0},
        {"legal", 0, TRANS_PAGE_LEGAL, 8.5, 14},
        {"exec", 0, TRANS_PAGE_EXECUTIVE, 7.5, 10},
        {"exe", 198, -1, 0, 0},
        {"A4", 0, TRANS_PAGE_A4, 8.27, 11.69},
        {"a", 198, -1, 0, 0},
        {"custom", 0, TRANS_PAGE_CUSTOM, -1, -1},
        {"custo", 198, -1, 0, 0},
        {"letters", 198, -1, 0, 0},
        {"", 198, -1, 0, 0},
    };
    for (const auto& c : cases) {
        int code = -1;
        // Starting from -1 makes an untouched output visible. The "custom" row expects -1 for both
        // sizes: the word is accepted and sets the code, but leaves width and height as the caller
        // had them.
        double w = -1, h = -1;
        // Made anew for each word, so the text compared below comes from this one call.
        out_capture cap(255);
        EXPECT_EQ(trans_parsepagesize(&code, c.word, &w, &h), c.rc) << c.word;
        // An accepted word prints nothing. A refused one is quoted in the message, so "exe" gives:
        // pagesize "exe" invalid, then a space and a newline.
        EXPECT_EQ(cap.text(), c.rc ? "pagesize \"" + std::string(c.word) + "\" invalid \n" : "") << c.word;
        EXPECT_EQ(code, c.code) << c.word;
        if (c.rc == 0) {
            EXPECT_EQ(w, c.w) << c.word;
            EXPECT_EQ(h, c.h) << c.word;
        } else {
            EXPECT_EQ(w, -1) << c.word;  // nothing changes on a refusal
        }
    }
    EXPECT_STREQ(trans_pagesizeword(TRANS_PAGE_A4), "A4");
    // An unknown code gives an empty string and not null, so the result can be used as text
    // without a test.
    EXPECT_STREQ(trans_pagesizeword(5), "");
    // Custom leaves the record's own size; unknown codes are letter.
    double w = 3.25, h = 4.5;
    trans_pagedims(TRANS_PAGE_CUSTOM, &w, &h);
    EXPECT_EQ(w, 3.25);
    EXPECT_EQ(h, 4.5);
    for (int code : {7, -1, 0}) {
        trans_pagedims(code, &w, &h);
        EXPECT_EQ(w, 8.5);
        EXPECT_EQ(h, 11.0);
    }
}

// ---- The settings store ----------------------------------------------------------------------------

TEST_F(TransTest, StoredColourListsFillEntriesInOrder)
{
    trans_colortab t;
    // Custom2 is the starting point because its colours are not all zero: error.red is 255 here,
    // so a load that cleared the entries it has no number for would be noticed.
    trans_scheme_init(TRANS_SCHEME_CUSTOM2, t);
    const trans_colortab before = t;
    put("sec", "cust1_red", "10,20,30");
    put("sec", "cust1_ul", "0,1,1,1,1,1,1,5,1,1");  // more than eight: the first eight
    put("sec", "cust1_blue", "7,x,9");              // stops at what is not an integer
    // The scheme argument chooses which keys are read, here those beginning cust1_. It does not
    // reset the table, which is why entries can keep the custom2 values they began with.
    trans_colors_load("sec", t, TRANS_SCHEME_CUSTOM1);
    EXPECT_EQ(t.first.red, 10);
    EXPECT_EQ(t.result.red, 20);
    EXPECT_EQ(t.standard.red, 30);
    EXPECT_EQ(t.error.red, before.error.red);  // the other five keep theirs
    EXPECT_EQ(t.hilite.red, before.hilite.red);
    // The eighth stored number is 5 and the last entry still reads 1, so underline is kept as a
    // flag and not as the number. The ninth and tenth numbers have no entry to go to.
    for (int i = 0; i < TRANS_NCOLORS; ++i)
        EXPECT_EQ((t.*trans_colororder[i]).underline, i == 0 ? 0 : 1) << i;
    // From "7,x,9" the 7 is taken and reading ends at x. The 9 is not moved up or put in third
    // place, so result and standard keep their blue.
    EXPECT_EQ(t.first.blue, 7);
    EXPECT_EQ(t.result.blue, before.result.blue);
    EXPECT_EQ(t.standard.blue, before.standard.blue);
    EXPECT_EQ(t.link.green, before.link.green);  // absent keys change nothing
    // custom2's keys are other keys.
    trans_colortab u = before;
    // The section holds nothing under custom2's keys, so the load must leave this second table
    // exactly as it was.
    trans_colors_load("sec", u, TRANS_SCHEME_CUSTOM2);
    EXPECT_EQ(u, before);
}

TEST_F(TransTest, StoredFlagsNumbersAndTexts)
{
    // Numbers above zero turn a flag on; zero and below turn it off. Text that is no number leaves
    // the flag alone, and "on" is tried from both 0 and 1 to tell "kept" from "set".
    const struct {
        const char* value;
        unsigned char from, to;
    } flags[] = {
        {"0", 1, 0}, {"-1", 1, 0}, {"2", 0, 1}, {"1", 0, 1}, {"on", 0, 0}, {"on", 1, 1}, {"", 1, 1},
    };
    for (const auto& f : flags) {
        trans_txtset& r = *trans_txtrec(TRANS_QTX2TXT);
        r.header = f.from;
        put("trqtx2txt", "header", f.value);
        trans_txt_load(r, "trqtx2txt");
        EXPECT_EQ(r.header, f.to) << f.value;
    }
    trans_psset& ps = *trans_psrec(TRANS_LOG2PS);
    const std::string sixty(60, 'h');
    put("trlog2ps", "headertext", sixty.c_str());
    put("trlog2ps", "lmargin", "2.5");
    put("trlog2ps", "rmargin", "wide");   // does not read: kept
    put("trlog2ps", "fontsize", "12.5");  // not an integer: kept
    put("trlog2ps", "pagesize", "9");     // no such page size: ignored
    trans_textps_load(ps, "trlog2ps");
    // Sixty characters are stored and the first 47 arrive: a text too long for the field is cut,
    // not refused.
    EXPECT_EQ(std::string(ps.headertext), sixty.substr(0, 47));
    EXPECT_EQ(ps.lmargin, 2.5);
    EXPECT_EQ(ps.rmargin, 1.0);
    EXPECT_EQ(ps.fontsize, 9);
    EXPECT_EQ(ps.pagesize, TRANS_PAGE_LETTER);
    put("trlog2ps", "pagesize", "3");
    // The second load reads the whole section again, so this time the valid page size is taken
    // where the 9 before it was passed over.
    trans_textps_load(ps, "trlog2ps");
    EXPECT_EQ(ps.pagesize, TRANS_PAGE_A4);

    // A stored scheme outside 0-3 is ignored by the qtx and print records.
    put("trqtx2ps", "scheme", "7");
    trans_qtxps_load(*trans_psrec(TRANS_QTX2PS), "trqtx2ps");
    EXPECT_EQ(trans_psrec(TRANS_QTX2PS)->scheme, TRANS_SCHEME_MONO);
    // The value 7 above tests the upper side of the range and -2 the lower. The 3 that follows is
    // the last valid scheme and must be accepted.
    put("trqtx2prn", "scheme", "-2");
    trans_prn_load(*trans_prnrec(TRANS_QTX2PRN), "trqtx2prn");
    EXPECT_EQ(trans_prnrec(TRANS_QTX2PRN)->scheme, TRANS_SCHEME_MONO);
    put("trqtx2prn", "scheme", "3");
    trans_prn_load(*trans_prnrec(TRANS_QTX2PRN), "trqtx2prn");
    EXPECT_EQ(trans_prnrec(TRANS_QTX2PRN)->scheme, TRANS_SCHEME_CUSTOM2);
}

TEST_F(TransTest, StoredFormsOfTheKeys)
{
    trans_psset& ps = *trans_psrec(TRANS_QTX2PS);
    ps.lmargin = 0.5;
    ps.header = 1;
    ps.schemes[TRANS_SCHEME_CUSTOM1].result.red = 12;
    trans_qtxps_save(ps, "trqtx2ps");
    char buf[200];
    // The default "<absent>" tells a missing key from one stored as empty text, which matters for
    // headertext below. The result is copied into a string because the next call reuses buf.
    const auto stored = [&](const char* key) {
        return std::string(win_regget("trqtx2ps", key, "<absent>", buf, sizeof buf));
    };
    // Margins and page sizes are written with three decimals, so 0.5 is stored as 0.500.
    EXPECT_EQ(stored("lmargin"), "0.500");
    EXPECT_EQ(stored("fontsize"), "9");
    EXPECT_EQ(stored("header"), "1");
    EXPECT_EQ(stored("pagewidth"), "8.500");
    EXPECT_EQ(stored("scheme"), "0");
    // One key holds one component of all eight entries. The 255 is the white first entry and the
    // 12 is the red given to result above.
    EXPECT_EQ(stored("cust1_red"), "255,12,0,0,0,0,0,0");
    // The ones stand at places two, five and eight: result, error and hilite, the bold entries of
    // the factory scheme.
    EXPECT_EQ(stored("cust1_bold"), "0,1,0,0,1,0,0,1");
    EXPECT_EQ(stored("cust2_blue"), "255,0,0,255,0,0,255,0");
    EXPECT_EQ(stored("cust2_ul"), "0,0,0,0,0,0,1,0");
    EXPECT_EQ(stored("headertext"), "");
}

TEST_F(TransTest, EveryRecordSurvivesSaveAndLoad)
{
    // Change every stored field of every record, save, go back to the
    // factory values, load: the records are as they were changed.
    int n = 1;
    for (int code : TEXT_CODES) {
        trans_txtset& r = *trans_txtrec(code);
        r.lmargin = n++;
        r.linesize = 100 + n++;
        r.pagelines = 200 + n++;
        r.logo = !r.logo;
        r.cmdnumber = !r.cmdnumber;
        std::snprintf(r.headertext, sizeof r.headertext, "head %d", n++);
        // The comma checks that a text is stored and read whole, although commas separate the
        // numbers in the colour lists.
        std::snprintf(r.user, sizeof r.user, "user, with comma %d", n++);
        std::snprintf(r.projecttext, sizeof r.projecttext, "project %d", n++);
    }
    for (int code : PS_CODES) {
        trans_psset& r = *trans_psrec(code);
        // The margins are multiples of an eighth or coarser, which three decimals hold exactly. A
        // finer step would be rounded when saved, and the exact comparison at the end would fail.
        r.lmargin = 0.25 * n++;
        r.rmargin = 0.125 * n++;
        r.tmargin = 0.5 * n++;
        r.bmargin = 0.75;
        r.fontsize = n++;
        r.header = !r.header;
        // The custom size keeps the record's own width and height, so the two unusual measurements
        // below can survive the load.
        r.pagesize = TRANS_PAGE_CUSTOM;
        r.pagewidth = 9.125;
        r.pageheight = 13.5;
        std::snprintf(r.user, sizeof r.user, "u%d", n++);
        // The same test picks the save and load functions further down, so scheme and colour
        // changes are made just to the records that go through the qtx pair.
        if (trans_entryof(code)->colors) {
            r.scheme = TRANS_SCHEME_CUSTOM2;
            r.schemes[TRANS_SCHEME_CUSTOM1].link.blue = n++;
            r.schemes[TRANS_SCHEME_CUSTOM2].hilite.underline = 1;
            r.schemes[TRANS_SCHEME_CUSTOM2].first.green = n++;
        }
    }
    for (int code : PRN_CODES) {
        view_prnset& r = *trans_prnrec(code);
        r.lmargin = 0.25 * n++;
        r.bmargin = 2;
        r.fontsize = n++;
        r.logo = !r.logo;
        r.scheme = TRANS_SCHEME_CUSTOM1;
        r.schemes[TRANS_SCHEME_CUSTOM1][6].red = n++;
        r.schemes[TRANS_SCHEME_CUSTOM2][4].bold = !r.schemes[TRANS_SCHEME_CUSTOM2][4].bold;
        std::snprintf(r.projecttext, sizeof r.projecttext, "p%d", n++);
    }
    // Copies of the changed records, taken before factory() overwrites them in place. Each vector
    // is filled in the order of its code list.
    std::vector<trans_txtset> txt;
    std::vector<trans_psset> ps;
    std::vector<prn_view> prn;
    for (int code : TEXT_CODES)
        txt.push_back(*trans_txtrec(code));
    for (int code : PS_CODES)
        ps.push_back(*trans_psrec(code));
    for (int code : PRN_CODES)
        prn.push_back(view_of(*trans_prnrec(code)));

    // Builds the section name from the table, for example "trqtx2ps". The string is a temporary,
    // but it lives until the end of the call that takes its c_str().
    const auto section = [](int code) { return std::string("tr") + trans_entryof(code)->name; };
    for (int code : TEXT_CODES)
        trans_txt_save(*trans_txtrec(code), section(code).c_str());
    for (int code : PS_CODES) {
        if (trans_entryof(code)->colors)
            trans_qtxps_save(*trans_psrec(code), section(code).c_str());
        else
            trans_textps_save(*trans_psrec(code), section(code).c_str());
    }
    for (int code : PRN_CODES)
        trans_prn_save(*trans_prnrec(code), section(code).c_str());
    factory();
    // Shows that the reset took effect. Without that, a load that did nothing would leave the
    // changed values in place and the test would still pass.
    EXPECT_NE(*trans_txtrec(TEXT_CODES[0]), txt[0]);
    for (int code : TEXT_CODES)
        trans_txt_load(*trans_txtrec(code), section(code).c_str());
    for (int code : PS_CODES) {
        if (trans_entryof(code)->colors)
            trans_qtxps_load(*trans_psrec(code), section(code).c_str());
        else
            trans_textps_load(*trans_psrec(code), section(code).c_str());
    }
    for (int code : PRN_CODES)
        trans_prn_load(*trans_prnrec(code), section(code).c_str());
    for (std::size_t i = 0; i < txt.size(); ++i)
        EXPECT_EQ(*trans_txtrec(TEXT_CODES[i]), txt[i]) << i;
    for (std::size_t i = 0; i < ps.size(); ++i)
        EXPECT_EQ(*trans_psrec(PS_CODES[i]), ps[i]) << i;
    for (std::size_t i = 0; i < prn.size(); ++i)
        EXPECT_EQ(view_of(*trans_prnrec(PRN_CODES[i])), prn[i]) << i;
}

// ---- The extension map -------------------------------------------------------------------------------

std::string applied(std::string ext)
{
    trans_mapapply(ext);
    return ext;
}

// Fills a slot in memory without touching the settings store. strcpy checks no length, so both
// extensions must fit the slot's arrays.
void define(int slot, const char* from, const char* to)
{
    trans_map[slot].inuse = 1;
    std::strcpy(trans_map[slot].from, from);
    std::strcpy(trans_map[slot].to, to);
}

TEST_F(TransTest, MapChainsInSlotOrder)
{
    EXPECT_EQ(applied("hlp"), "qtx");
    EXPECT_EQ(applied("HLP"), "HLP");
    EXPECT_EQ(applied("do"), "do");
    define(1, "a", "b");
    define(2, "b", "c");
    // Slot 1 turns "a" into "b" and slot 2 then turns that "b" into "c": each slot works on the
    // result of the one before.
    EXPECT_EQ(applied("a"), "c");
    define(1, "b", "c");
    define(2, "a", "b");
    // With the two mappings swapped, slot 1 looks for "b" while the text is still "a", and slot 2
    // then makes it "b". There is no second pass to carry it on to "c".
    EXPECT_EQ(applied("a"), "b");
    trans_map[0].inuse = 0;  // a freed slot is not applied, whatever it holds
    EXPECT_EQ(applied("hlp"), "hlp");
}

TEST_F(TransTest, MapSaveAndLoad)
{
    define(3, "a", "b");
    trans_map[0].inuse = 0;
    trans_mapsave();
    char buf[80];
    // A freed slot still writes its inuse of 0. The reset puts the hlp mapping back in slot 0, and
    // this stored zero is what lets the load turn it off again.
    EXPECT_STREQ(win_regget("trmap0", "inuse", "", buf, sizeof buf), "0");
    EXPECT_STREQ(win_regget("trmap3", "from", "", buf, sizeof buf), "a");
    EXPECT_EQ(win_regget("trmap1", "from", nullptr, buf, sizeof buf), nullptr);  // free slots: inuse only
    trans_mapreset();
    trans_mapload();
    EXPECT_FALSE(trans_map[0].inuse);
    EXPECT_TRUE(trans_map[3].inuse);
    EXPECT_EQ(applied("a"), "b");

    // The low byte of the stored number; a longer extension than a slot
    // holds drops the slot's mapping; an unreadable inuse leaves the slot.
    put("trmap4", "inuse", "257");
    put("trmap4", "from", "x");
    put("trmap4", "to", "y");
    put("trmap5", "inuse", "1");
    put("trmap5", "from", std::string(33, 'z').c_str());
    put("trmap5", "to", "w");
    put("trmap6", "inuse", "256");
    put("trmap3", "inuse", "yes");
    trans_mapload();
    EXPECT_EQ(trans_map[4].inuse, 1);
    EXPECT_EQ(applied("x"), "y");
    EXPECT_FALSE(trans_map[5].inuse);
    EXPECT_FALSE(trans_map[6].inuse);
    EXPECT_TRUE(trans_map[3].inuse);
}

// ---- The front end's preference sets ------------------------------------------------------------------

TEST_F(TransTest, FrontEndResetsLoadsAndSavesTheSets)
{
    zanto_install_translate();
    for (int id = PSET_TRANSMAP; id < PSET_COUNT; ++id) {
        EXPECT_TRUE(win_prefsets[id].defaults && win_prefsets[id].load && win_prefsets[id].save) << id;
        // The map is left out of the section check because it is stored slot by slot, in trmap0,
        // trmap1 and so on.
        if (id != PSET_TRANSMAP) {
            EXPECT_EQ(std::string(win_prefset_section(id)).substr(0, 2), "tr") << id;
        }
    }
    // One record of each kind and one map slot are changed, so a set whose functions were wired to
    // the wrong kind would show up in the stored values or after the load.
    trans_psrec(TRANS_RESULTS2PS)->fontsize = 14;
    trans_prnrec(TRANS_VIEWER2PRN)->fontsize = 15;
    trans_txtrec(TRANS_VIEWER2TXT)->linesize = 120;
    trans_map[0].inuse = 0;
    win_prefsavesets();
    char buf[80];
    EXPECT_STREQ(win_regget("trResults2ps", "fontsize", "", buf, sizeof buf), "14");
    EXPECT_STREQ(win_regget("trViewer2prn", "fontsize", "", buf, sizeof buf), "15");
    EXPECT_STREQ(win_regget("trViewer2txt", "linesize", "", buf, sizeof buf), "120");
    // Resets the records in memory but leaves the store alone: the load that follows finds the
    // saved 14, 15 and 120 again.
    win_prefreset();
    EXPECT_EQ(trans_psrec(TRANS_RESULTS2PS)->fontsize, 9);
    EXPECT_EQ(trans_prnrec(TRANS_VIEWER2PRN)->fontsize, 11);
    EXPECT_TRUE(trans_map[0].inuse);
    win_prefload();
    EXPECT_EQ(trans_psrec(TRANS_RESULTS2PS)->fontsize, 14);
    EXPECT_EQ(trans_prnrec(TRANS_VIEWER2PRN)->fontsize, 15);
    EXPECT_EQ(trans_txtrec(TRANS_VIEWER2TXT)->linesize, 120);
    EXPECT_FALSE(trans_map[0].inuse);
}

}  // namespace
