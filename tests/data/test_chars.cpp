// Characteristics and notes: the store, its limits and order, and the
// settling of a using file's characteristics.
#include <cstring>
#include <string>

#include "data_fixture.h"
#include "zanto/data/chars.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"

#include <vector>

namespace {

// Checks how characteristics, named texts owned by a variable or by _dta, are stored, listed,
// merged and parsed, with a fresh DataStore for each test. A text set with ds_charset is read back
// by owner and name, by a walk over one owner, or through a reference on the token line. Texts
// from a using file take a longer path: ds_charstage holds them apart until ds_charmerge settles
// them against those in memory.
TEST_F(DataStore, CharacteristicTextsAreCutAndEmptyMeansAbsent)
{
    const std::string long_text(70000, 'q');
    ASSERT_EQ(ds_charset("_dta", "big", long_text.c_str()), 0);
    int len = 0;
    ASSERT_NE(ds_charfind("_dta", "big", &len), nullptr);
    // The length counts the terminator: 70000 characters are cut to 67783, plus one byte makes
    // 67784.
    EXPECT_EQ(len, 67784);
    EXPECT_EQ(std::strlen(ds_chartext("_dta", "big")), 67783u);
    // Storing an empty text removes the entry, and a failed find also sets the length to 0.
    ASSERT_EQ(ds_charset("_dta", "big", ""), 0);
    EXPECT_EQ(ds_charfind("_dta", "big", &len), nullptr);
    EXPECT_EQ(len, 0);
    // A file buffer of known length without a terminator.
    const char raw[5] = {'a', 'b', 'c', 'd', 'e'};
    // The count of 3 limits the read to "abc", since raw has no terminator to stop at.
    ASSERT_EQ(ds_charsetn("_dta", "raw", raw, 3), 0);
    EXPECT_STREQ(ds_chartext("_dta", "raw"), "abc");
    char small[3];
    // Three bytes hold two characters and the terminator, so "abc" comes back as "ab". An absent
    // name empties the buffer rather than leaving the old text in it.
    ds_chargetn("_dta", "raw", small, sizeof small);
    EXPECT_STREQ(small, "ab");
    ds_chargetn("_dta", "none", small, sizeof small);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(ds_charset("_dta", "a_name_that_is_longer_than_32_chars", "x"), 198);
}

TEST_F(DataStore, CharacteristicsListMostRecentFirstAndDropWithTheirOwner)
{
    ASSERT_EQ(var_add("x", DS_FLOAT), 0);
    ASSERT_EQ(ds_charset("x", "b", "bee"), 0);
    ASSERT_EQ(ds_charset("x", "a", "ay"), 0);
    ASSERT_EQ(ds_charset("_dta", "c", "see"), 0);
    char owner[33], name[33];
    // A null pointer starts the walk and each result is the cursor for the next call. Filtering on
    // x leaves out _dta's c, although that was set last.
    void* p = ds_charnext(nullptr, "x", owner, name, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(name, "a");
    p = ds_charnext(p, "x", owner, name, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(name, "b");
    EXPECT_EQ(ds_charnext(p, "x", owner, name, nullptr), nullptr);
    const char lab[] = "label of x";
    // The variable label is a named object under the variable's own name, so ds_chardrop has to
    // remove it along with the characteristics.
    nobj_put("x", NOBJ_VARLABEL, sizeof lab, lab, sizeof lab);
    ds_chardrop("x");
    EXPECT_EQ(ds_charnext(nullptr, "x", owner, name, nullptr), nullptr);
    EXPECT_EQ(nobj_find("x", NOBJ_VARLABEL, nullptr), nullptr);
    EXPECT_STREQ(ds_chartext("_dta", "c"), "see");
}

TEST_F(DataStore, UsingNotesMergeAfterTheNotesInMemory)
{
    ASSERT_EQ(var_add("x", DS_FLOAT), 0);
    ASSERT_EQ(ds_charset("_dta", "note0", "1"), 0);
    ASSERT_EQ(ds_charset("_dta", "note1", "B"), 0);
    ASSERT_EQ(ds_charset("x", "kept", "memory"), 0);
    // note0 holds the count of notes. Memory has one note, B, and the using file has A and B. The
    // repeated B is not added again, A follows as note2, and the count becomes 2.
    ds_charstage("_dta", "note0", "2", true);
    ds_charstage("_dta", "note1", "A", true);
    ds_charstage("_dta", "note2", "B", true);
    ds_charstage("x", "kept", "using", true);  // memory wins
    ds_charstage("x", "newone", "from using", true);
    ds_charstage("nosuchvar", "c", "dropped", true);
    ds_charmerge(false, true);
    EXPECT_STREQ(ds_chartext("_dta", "note0"), "2");
    EXPECT_STREQ(ds_chartext("_dta", "note1"), "B");
    EXPECT_STREQ(ds_chartext("_dta", "note2"), "A");
    EXPECT_STREQ(ds_chartext("x", "kept"), "memory");
    EXPECT_STREQ(ds_chartext("x", "newone"), "from using");
    EXPECT_EQ(ds_chartext("nosuchvar", "c"), nullptr);
    // The merge must use up both kinds of staged object, including the entry whose owner is no
    // variable.
    EXPECT_EQ(nobj_next(nullptr, nullptr, NOBJ_USINGNOTES, nullptr), nullptr);
    EXPECT_EQ(nobj_next(nullptr, nullptr, NOBJ_USINGCHARS, nullptr), nullptr);
    EXPECT_TRUE(ds_isnotename("note0"));
    EXPECT_TRUE(ds_isnotename("note9999"));
    EXPECT_FALSE(ds_isnotename("note10000"));
    EXPECT_FALSE(ds_isnotename("notes"));
}

}  // namespace

namespace {

TEST_F(DataStore, ReferencesListingAndTheMacroFunction)
{
    ASSERT_EQ(var_add("weight", DS_FLOAT), 0);
    ASSERT_EQ(ds_charset("weight", "b", "bee"), 0);
    ASSERT_EQ(ds_charset("weight", "a", "ay"), 0);
    struct Case {
        const char* line;
        bool ownopt, nameopt;
        int rc;
        const char* owner;
        const char* name;
    };
    // Both options together allow an empty line, while nameopt alone still needs an owner. The
    // owner and name given in rows with a nonzero code are not compared.
    const Case cases[] = {
        {"wei[a]", false, false, 0, "weight", "a"},
        {"_dta[note1]", false, false, 0, "_dta", "note1"},
        {"weight[]", false, true, 0, "weight", ""},
        {"weight", false, true, 0, "weight", ""},
        {"", true, true, 0, "", ""},
        {"", false, true, 198, "", ""},
        {"weight[]", false, false, 198, "weight", ""},
        {"weight[a", false, false, 198, "weight", "a"},
        {"nosuch[a]", false, false, 111, "", ""},
        {"weight[1a]", false, false, 198, "weight", ""},
    };
    for (const auto& c : cases) {
        out_capture cap;
        // The parser takes no text argument, so the token line has to be set before each call.
        tok_begin(c.line);
        char owner[33], name[33];
        EXPECT_EQ(ds_charparseref(owner, name, c.ownopt, c.nameopt), c.rc) << c.line;
        if (c.rc == 0) {
            EXPECT_STREQ(owner, c.owner) << c.line;
            EXPECT_STREQ(name, c.name) << c.line;
        }
    }
    // ds_charmacro is given no buffer size, so the buffer is made macrolen bytes long.
    std::vector<char> buf(std::size_t(ds_vartab.macrolen));
    tok_begin("weight[]");
    ASSERT_EQ(ds_charmacro(buf.data()), 0);
    EXPECT_STREQ(buf.data(), "a b");
    tok_begin("weight[b]");
    ASSERT_EQ(ds_charmacro(buf.data()), 0);
    EXPECT_STREQ(buf.data(), "bee");
    tok_begin("weight[zz]");
    ASSERT_EQ(ds_charmacro(buf.data()), 0);
    EXPECT_STREQ(buf.data(), "");

    // Listing layout: text at column 28 (w = 23) or on the next line (w = 33).
    out_capture cap(79);
    // The heading ownername1[abcdefghij]: takes 10 + 1 + 10 + 2 = 23 columns, so five blanks bring
    // the text to 28. With a name of 20 characters it takes 33, already past that column, and the
    // text moves down a line.
    ASSERT_EQ(ds_charlist("short text", "abcdefghij", "ownername1"), 0);
    ASSERT_EQ(ds_charlist("next line", "abcdefghijabcdefghij", "ownername1"), 0);
    const std::string out = cap.text();
    EXPECT_NE(out.find("ownername1[abcdefghij]:     short text\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ownername1[abcdefghijabcdefghij]:\n" + std::string(28, ' ') + "next line\n"), std::string::npos)
        << out;
}

}  // namespace
