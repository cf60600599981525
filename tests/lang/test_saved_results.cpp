// Saved results r(), e(), s() and pending return values: set, read, list, clear.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "macro_test_support.h"
#include "zanto/data/dataset.h"
#include "zanto/data/command_record.h"
#include "zanto/output/print.h"

namespace {

using SavedResults = MacroFixture;

// Saves results through the res_ calls for the four classes, then looks them up by name and reads
// them back. A find leaves its hit in shared state, and res_found_value, found_text and
// res_found_number read that state, so each read must follow its own find. The tests also look
// straight into res_store and the named-object store to see where a value was kept. found_text
// copies the last hit through a local buffer into a string, so that it can be compared with ==.
std::string found_text()
{
    char buf[200];
    return res_found_text(buf, sizeof buf);
}

TEST_F(SavedResults, FastTableThenStore)
{
    res_rclass_begin();
    EXPECT_TRUE(ds_ismissing(res_store.oldres[0]) && ds_ismissing(res_store.oldres[20]));
    // Saves one scalar more than the fast table holds. Multiples of 1.5 this small are exact in
    // binary, so the plain equality check below is sound.
    for (int i = 1; i <= 21; ++i)
        res_r_scalar(("s" + std::to_string(i)).c_str(), i * 1.5);
    EXPECT_EQ(res_store.local_retval_n, 20);
    // Bit 1 stands for the fast table and bit 2 for stored objects; both are set once s21 has gone
    // to the object store.
    EXPECT_EQ(res_store.retval_flag, 3);
    EXPECT_NE(nobj_lookup("s21", RES_NS_RSCALAR), nullptr);  // the 21st is a stored object
    EXPECT_EQ(nobj_lookup("s20", RES_NS_RSCALAR), nullptr);
    for (int i = 1; i <= 21; ++i) {
        EXPECT_EQ(res_r_find(("s" + std::to_string(i)).c_str()), RES_KIND_SCALAR);
        EXPECT_EQ(res_found_value(), i * 1.5);
        // The kind returned is the same for both places; found_kind tells them apart, 1 for the
        // fast table and 3 for a stored object.
        EXPECT_EQ(res_store.found_kind, i <= 20 ? 1 : 3);
    }
    char names[512];
    ASSERT_EQ(res_names(RES_CLASS_R, 0, names), 0);
    std::string expect;
    for (int i = 1; i <= 21; ++i)
        expect += " s" + std::to_string(i);
    EXPECT_EQ(names, expect);  // in the order saved

    res_r_clear();
    EXPECT_EQ(res_r_find("s1"), 0);  // names remain, table counts empty
    EXPECT_EQ(res_r_find("s21"), 0);
    EXPECT_STREQ(res_store.r_names[0], "s1");
    // the next scalar starts the table afresh
    res_r_scalar("N", 5);
    // A count of 1 shows that N took the first slot, and s2 must not be found through a name left
    // over from before the clear.
    EXPECT_EQ(res_store.local_retval_n, 1);
    EXPECT_EQ(res_r_find("s2"), 0);
}

TEST_F(SavedResults, SameNameTwiceAndUpdate)
{
    res_r_scalar("N", 10);
    res_r_scalar("N", 20);  // replaces: one entry per name
    res_r_find("N");
    EXPECT_EQ(res_found_value(), 20);
    EXPECT_EQ(res_store.local_retval_n, 1);
    // An update returns the kind of the entry it changed, and 0 when the name is not saved, as for
    // "absent" below.
    EXPECT_EQ(res_r_update("N", 30), RES_KIND_SCALAR);
    res_r_find("N");
    EXPECT_EQ(res_found_value(), 30);
    EXPECT_EQ(res_r_update("absent", 1), 0);
}

// A name saved again, beyond the fast table or as a macro, is still one entry.
TEST_F(SavedResults, OneEntryPerName)
{
    res_rclass_begin();
    for (int i = 1; i <= 21; ++i)
        res_r_scalar(("s" + std::to_string(i)).c_str(), i);
    // s21 lives in the object store and s3 in the fast table, so these two lines replace an entry
    // in each place.
    res_r_scalar("s21", 42);
    res_r_scalar("s3", 33);
    int stored = 0;
    // A find stops at the first hit and would hide a duplicate, so the test walks every object of
    // that name and counts them.
    for (void* p = nobj_lookup("s21", RES_NS_RSCALAR); p; p = nobj_findnext(p, RES_NS_RSCALAR))
        ++stored;
    EXPECT_EQ(stored, 1);
    // The count stays at 20 because s3 was overwritten in its slot, not added again.
    EXPECT_EQ(res_store.local_retval_n, 20);
    EXPECT_EQ(res_r_find("s21"), RES_KIND_SCALAR);
    EXPECT_EQ(res_found_value(), 42);
    EXPECT_EQ(res_r_find("s3"), RES_KIND_SCALAR);
    EXPECT_EQ(res_found_value(), 33);
    ASSERT_EQ(res_r_macro("w", "one"), 0);
    ASSERT_EQ(res_r_macro("w", "two"), 0);
    int macros = 0;
    for (void* p = nobj_lookup("w", RES_NS_RMACRO); p; p = nobj_findnext(p, RES_NS_RMACRO))
        ++macros;
    EXPECT_EQ(macros, 1);
    EXPECT_EQ(res_r_find("w"), RES_KIND_MACRO);
    EXPECT_EQ(found_text(), "two");
}

TEST_F(SavedResults, FoundTextAndNumber)
{
    res_r_scalar("mean", 1.0 / 3);
    res_r_scalar("big", 1234567);
    res_r_macro("word", " 42");
    res_r_macro("words", "4 2");
    res_r_macro("empty", "");  // saves nothing
    double one = 1;
    // The matrix goes straight into the object store without a res_ call, so the next line sets
    // the stored-objects bit of retval_flag by hand.
    nobj_put("M", RES_NS_RMATRIX, 1, &one, sizeof one);
    res_store.retval_flag |= 2;
    struct Case {
        const char* name;
        int kind;
        const char* text;
        // This is the return value of res_found_number: true means that the text is no number. "
        // 42" reads as 42 in spite of its blank, while "4 2" fails.
        bool notnum;
        double value;
    };
    const Case cases[] = {
        {"mean", RES_KIND_SCALAR, ".3333333333333333", false, 1.0 / 3},
        {"big", RES_KIND_SCALAR, "1234567", false, 1234567},
        {"word", RES_KIND_MACRO, " 42", false, 42},
        {"words", RES_KIND_MACRO, "4 2", true, 0},
        {"M", RES_KIND_MATRIX, "matrix", true, 0},
        {"empty", 0, "", true, 0},
        {"none", 0, "", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(res_find_class(RES_CLASS_R, c.name), c.kind);
        EXPECT_EQ(found_text(), c.text);
        double v = -1;
        EXPECT_EQ(res_found_number(&v), c.notnum);
        if (!c.notnum) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
    // Three bytes leave room for two characters and the terminator, so " 42" comes back as " 4".
    char small[3];
    res_r_find("word");
    EXPECT_STREQ(res_found_text(small, sizeof small), " 4");  // cut to size - 1
    char ref[48];
    EXPECT_STREQ(res_ref_text(ref, RES_CLASS_RETURN, "N"), "return(N)");
    EXPECT_STREQ(res_ref_text(ref, RES_CLASS_S, "x"), "s(x)");
}

TEST_F(SavedResults, EstimationResults)
{
    for (int i = 1; i <= 7; ++i)
        res_e_scalar(("e" + std::to_string(i)).c_str(), i);
    // Dropping e5 closes the gap: e6 moves from index 5 to 4, and e7 from 6 to 5.
    res_e_drop("e5");  // later entries move up
    ASSERT_EQ(res_store.e_count, 6);
    const char* order[] = {"e1", "e2", "e3", "e4", "e6", "e7"};
    for (int i = 0; i < 6; ++i) {
        const char* name;
        double v;
        ASSERT_TRUE(res_e_fastget(i, &name, &v));
        EXPECT_STREQ(name, order[i]);
    }
    // Index 6 is one past the last entry. The call must return false before it writes through the
    // null pointers.
    EXPECT_FALSE(res_e_fastget(6, nullptr, nullptr));
    EXPECT_EQ(res_e_getscalar("e6"), 6);
    EXPECT_TRUE(ds_ismissing(res_e_getscalar("e5")));

    // One call fills both the e() macro cmd and the global macro S_E_depv. The cluster count below
    // likewise shows up as e() text and as S_E_cn.
    ASSERT_EQ(res_e_post_cmd("regress", "price"), 0);
    char buf[80];
    EXPECT_STREQ(res_e_getmacro("cmd", buf, sizeof buf), "regress");
    EXPECT_STREQ(mac_find("S_E_depv"), "price");
    ASSERT_EQ(res_e_post_nclust(12), 0);
    EXPECT_STREQ(res_e_get_nclust(buf), "12");
    EXPECT_STREQ(mac_find("S_E_cn"), "12");
    ASSERT_EQ(res_e_setmacro("cmd", "logit"), 0);
    EXPECT_STREQ(res_e_getmacro("cmd", buf, sizeof buf), "logit");

    // Six scalars are left from above, so x0 to x13 bring the count to 20 and x14 is the 21st,
    // which is found in the object store.
    for (int i = 0; i < 15; ++i)
        res_e_scalar(("x" + std::to_string(i)).c_str(), i);  // overflow into the store
    EXPECT_NE(nobj_lookup("x14", RES_NS_ESCALAR), nullptr);
    res_store.estate = 19;
    EXPECT_EQ(res_e_kind(), 7);
    // The clear has to reach every place used above: the fast table, the stored scalar x14, the
    // e() macros, the S_E_ globals and the estimation state.
    res_e_clear();
    EXPECT_EQ(res_store.e_count, 0);
    EXPECT_EQ(res_e_find("x14"), 0);
    EXPECT_EQ(res_e_find("cmd"), 0);
    EXPECT_EQ(mac_find("S_E_cmd"), nullptr);
    EXPECT_EQ(res_e_kind(), 0);
}

TEST_F(SavedResults, CoefficientColumnNames)
{
    // Starts at -1 so that the 0 written when there are no names can be seen.
    int len = -1;
    EXPECT_EQ(res_e_colnames(&len), nullptr);
    EXPECT_EQ(len, 0);
    // Each name is a fixed 33-byte record, 32 characters and a terminator; the object is stored
    // with a count of 2, which comes back as len.
    char names[2][33] = {"weight", "_cons"};
    nobj_put("varname", RES_NS_ESTIM, 2, names, sizeof names);
    res_store.estate = 1;
    const void* p = res_e_colnames(&len);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(len, 2);
    // One operator record per column: the lag of 1 in ts[0] comes back through op for column 0,
    // while a null array gives lag 0.
    prs_tsop ts[2] = {};
    ts[0].lag = 1;
    // eq starts as junk so that the empty string checked below proves the call wrote to it.
    char eq[33] = "junk", name[33];
    prs_tsop op;
    res_e_colname(p, ts, 0, eq, &op, name);
    EXPECT_STREQ(eq, "");
    EXPECT_STREQ(name, "weight");
    EXPECT_EQ(op.lag, 1);
    res_e_colname(p, nullptr, 1, eq, &op, name);
    EXPECT_STREQ(name, "_cons");
    EXPECT_EQ(op.lag, 0);
    res_e_colname(p, nullptr, 2, eq, &op, name);  // past the end: empty
    EXPECT_STREQ(name, "");
}

TEST_F(SavedResults, DiagnosticDump)
{
    res_r_scalar("N", 74);
    res_r_scalar("sd", -0.5);
    out_capture cap;
    EXPECT_EQ(res_r_dump(), 0);
    // The flag is 1 since only the fast table is in use. Each line gives the slot number from 0,
    // the name between bars and the value, with no zero before the decimal point.
    EXPECT_EQ(cap.text(), "retval_flag = 1  local_retval_n = 2\n"
                          "0.  |N|                 74\n"
                          "1.  |sd|                -.5\n");
}

TEST_F(SavedResults, EstimationKinds)
{
    // Pairs of estate and the kind expected for it. Several states share a kind, as 1, 11 and 12
    // all give 1, while 0, 7 and the unknown 99 give 0.
    const int groups[][2] = {{1, 1},  {11, 1}, {12, 1}, {2, 2},  {3, 3},  {9, 3},  {23, 3}, {7, 0}, {10, 4},
                             {15, 5}, {18, 6}, {19, 7}, {24, 7}, {20, 8}, {25, 9}, {0, 0},  {99, 0}};
    for (const auto& g : groups) {
        res_store.estate = g[0];
        EXPECT_EQ(res_e_kind(), g[1]) << "state " << g[0];
    }
}

TEST_F(SavedResults, SortedAndPendingResults)
{
    ASSERT_EQ(res_s_macro("varlist", "a b"), 0);
    ASSERT_EQ(res_s_macro("varlist", "c"), 0);  // replaces
    EXPECT_EQ(res_s_find("varlist"), RES_KIND_MACRO);
    EXPECT_EQ(found_text(), "c");
    res_s_macro("varlist", "");  // drops
    EXPECT_EQ(res_s_find("varlist"), 0);

    // Pending results are kept under a namespace made from the current program level plus an
    // offset for the kind, so the level must be set before anything is saved.
    interp_state.mac_localns = MAC_LOCALNS0 + 2;  // a program two levels down
    ASSERT_EQ(res_ret_scalar("N", 3), 0);
    // The macro takes the place of the scalar N. As the two kinds have separate namespaces, the
    // lookups below check that the scalar has really gone.
    ASSERT_EQ(res_ret_macro("N", "text"), 0);  // one name, one pending value
    EXPECT_EQ(res_ret_find("N"), RES_KIND_MACRO);
    EXPECT_NE(nobj_lookup("N", MAC_LOCALNS0 + 2 + RES_RET_MACRO), nullptr);
    EXPECT_EQ(nobj_lookup("N", MAC_LOCALNS0 + 2 + RES_RET_SCALAR), nullptr);
    // A pending macro alone leaves res_any false; the scalar k saved next turns it true.
    EXPECT_TRUE(!res_any(RES_CLASS_RETURN));
    res_ret_scalar("k", 2);
    EXPECT_TRUE(res_any(RES_CLASS_RETURN));
    res_ret_clear();
    EXPECT_EQ(res_ret_find("k"), 0);
    EXPECT_EQ(res_macro_type(RES_CLASS_RETURN), MAC_LOCALNS0 + 2 + 128);
}

TEST_F(SavedResults, FlushMovesTheFastTable)
{
    res_r_scalar("a", 1);
    res_r_scalar("b", 2);
    // After the flush the scalars are still found by name, but as stored objects with found_kind
    // 3, and the fast table is empty.
    ASSERT_EQ(res_r_flush(), 0);
    EXPECT_EQ(res_store.local_retval_n, 0);
    EXPECT_EQ(res_r_find("b"), RES_KIND_SCALAR);
    EXPECT_EQ(res_store.found_kind, 3);
    EXPECT_EQ(res_found_value(), 2);
    res_r_clear();  // the stored objects go too
    EXPECT_EQ(nobj_lookup("a", RES_NS_RSCALAR), nullptr);
}

}  // namespace
