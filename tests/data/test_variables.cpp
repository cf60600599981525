// Variables: adding (name rules), lookups and abbreviations, dropping by
// compaction, moving, changing a storage type.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "zanto/data/datamgmt.h"
#include "zanto/output/print.h"

namespace {

// The tests build a small dataset through the variable calls, change it, and read back names,
// cells, formats, byte offsets and the sort list. Calls number variables from 1, while the arrays
// in ds_vartab are indexed from 0, so variable 5 has its format in fmt[4]. A type up to 80 is a
// string width, and numeric types have codes above that. The sort list srt holds variable numbers
// and ends with a 0. Settings, the parsed varlist and the Break flag are globals, so a test that
// changes the abbreviation setting or raises a Break puts it back before it ends.
TEST_F(DataStore, AddRefusesReservedAndTypeNames)
{
    struct Case {
        const char* name;
        int rc;
        const char* msg;
    };
    // The rows sit on both sides of the rule: str5 and str80 read as string types and are refused,
    // while str, strx and str0 do not and are accepted. Likewise _N is reserved but _n2 is an
    // ordinary name.
    const Case cases[] = {
        {"str5", 198, "str5 invalid variable name"},
        {"str80", 198, "str80 invalid variable name"},
        {"_N", 198, nullptr},
        {"int", 198, nullptr},
        {"_cons", 198, nullptr},
        {"using", 198, nullptr},
        {"abcdefghijabcdefghijabcdefghijabc", 198, nullptr},  // 33 characters
        {"1x", 198, nullptr},
        {"str", 0, nullptr},
        {"strx", 0, nullptr},
        {"str0", 0, nullptr},
        {"_n2", 0, nullptr},
    };
    for (const auto& c : cases) {
        out_capture cap;
        EXPECT_EQ(var_add(c.name, DS_FLOAT), c.rc) << c.name;
        if (c.msg) {
            EXPECT_NE(cap.text().find(c.msg), std::string::npos) << cap.text();
        }
    }
    // Four rows expect 0 (str, strx, str0, _n2). A higher count would mean that a refused name
    // left a variable behind.
    EXPECT_EQ(ds_nvar(), 4);
    out_capture cap;
    // The loop has already added strx as a float, so the name clashes even though the type asked
    // for differs.
    EXPECT_EQ(var_add("strx", DS_INT), 110);
    EXPECT_NE(cap.text().find("strx already defined"), std::string::npos);
    // Default display formats.
    ASSERT_EQ(var_add("b", DS_BYTE), 0);
    ASSERT_EQ(var_add("l", DS_LONG), 0);
    ASSERT_EQ(var_add("d", DS_DOUBLE), 0);
    ASSERT_EQ(var_add("s3", 3), 0);
    ASSERT_EQ(var_add("s20", 20), 0);
    const char* want[] = {"%8.0g", "%12.0g", "%10.0g", "%9s", "%20s"};
    // The four names from the table are variables 1 to 4, so these five are 5 to 9 and their
    // formats start at fmt[4]. The string formats show a minimum width of 9: width 3 gives %9s,
    // width 20 gives %20s.
    for (int k = 0; k < 5; ++k)
        EXPECT_STREQ(ds_vartab.fmt[4 + k], want[k]);
    EXPECT_STREQ(ds_vartab.fmt[0], "%9.0g");
}

TEST_F(DataStore, LookupsAndAbbreviations)
{
    // The order fixes the numbers expected below: price 1, prize 2, weight 3, mpg 4, mpg2 5. The
    // next free number is therefore 6.
    for (const char* n : {"price", "prize", "weight", "mpg", "mpg2"})
        ASSERT_EQ(var_add(n, DS_FLOAT), 0);
    struct Case {
        const char* name;
        int mode;
        bool noabbrev;
        int want;
        const char* msg;
    };
    // Mode 1 wants an existing variable and mode 0 a new name. Mode 11 answers an unknown name
    // with the next free number, and mode 10 accepts price although it exists. Errors come back as
    // negative return codes, so a caller must test the sign before using the result as a variable
    // number.
    const Case cases[] = {
        {"wei", 1, false, 3, nullptr},
        {"pri", 1, false, -111, "pri ambiguous abbreviation"},
        {"mpg", 1, false, 4, nullptr},  // exact even though it begins mpg2
        {"wei", 1, true, -111, "variable wei not found"},
        {"zz", 1, false, -111, "variable zz not found"},
        {"zz", 11, false, 6, nullptr},
        {"zz", 0, false, 6, nullptr},
        {"price", 0, false, -110, "price already defined"},
        {"price", 10, false, 1, nullptr},
        {"1bad", 1, false, -198, nullptr},
    };
    for (const auto& c : cases) {
        out_capture cap;
        EXPECT_EQ(varname_lookup(c.name, c.mode, c.noabbrev), c.want) << c.name << " mode " << c.mode;
        if (c.msg) {
            EXPECT_NE(cap.text().find(c.msg), std::string::npos) << cap.text();
        }
    }
    EXPECT_EQ(var_find("prize"), 2);
    // var_find reports no match as 0, where the lookups above return a negative code.
    EXPECT_EQ(var_find("pri"), 0);
    // The global setting has the effect of the noabbrev argument: wei is refused although weight
    // is the one name it could stand for.
    settings.varabbrev = false;
    {
        out_capture cap;
        EXPECT_EQ(var_lookup("wei"), -111);
    }
    settings.varabbrev = true;
    EXPECT_EQ(var_lookup("wei"), 3);
}

TEST_F(DataStore, LookupWithNoVariables)
{
    out_capture cap;
    // With no variables the next free number is 0 + 1, and asking for an existing variable still
    // has to fail cleanly with -111.
    EXPECT_EQ(varname_lookup("x", 0, false), 1);
    EXPECT_EQ(varname_lookup("x", 11, false), 1);
    EXPECT_EQ(varname_lookup("x", 1, false), -111);
}

// Fills variable v, observation i with a value that tells both apart.
double cellval(int v, int i) { return v * 1000 + i; }

TEST_F(DataStore, DropTwoThreeFiveOfSix)
{
    // The widths are 1, 8, 7, 2, 4 and 4 bytes. Because they differ, a wrong offset after the drop
    // shows up as wrong cell values.
    const int types[] = {DS_BYTE, DS_DOUBLE, 7, DS_INT, DS_FLOAT, DS_LONG};
    const int n = 50;
    set_obs(n);
    for (int v = 1; v <= 6; ++v)
        ASSERT_EQ(var_add(("v" + std::to_string(v)).c_str(), types[v - 1]), 0);
    for (int i = 1; i <= n; ++i)
        for (int v = 1; v <= 6; ++v) {
            if (types[v - 1] == 7)
                ds_putstrz(v, i, ("s" + std::to_string(i)).c_str());
            else
                ds_putnum(v, i, types[v - 1] == DS_BYTE ? i : cellval(v, i));
        }
    ds_vartab.srt[0] = 4;  // sorted by v4 then v5
    ds_vartab.srt[1] = 5;
    ds_vartab.srt[2] = 0;
    // Two adjacent variables and a separate one leave two gaps to close, one of 8 + 7 bytes and
    // one of 4, with v4 kept between them.
    const int drop[] = {2, 3, 5};
    ASSERT_EQ(var_dropset(drop, 3), 0);
    ASSERT_EQ(ds_nvar(), 3);
    EXPECT_EQ(ds_nobs(), n);
    EXPECT_STREQ(var_name(1), "v1");
    EXPECT_STREQ(var_name(2), "v4");
    EXPECT_STREQ(var_name(3), "v6");
    // mapi holds the byte offset of a variable in the record. The byte lies at 0, v4 (2 bytes) at
    // 1 and v6 (4 bytes) at 3, so the used width is 3 + 4 = 7.
    EXPECT_EQ(ds_vartab.mapi[1], 1);  // adjacent cells: byte, then int
    EXPECT_EQ(ds_vartab.mapi[2], 3);
    EXPECT_EQ(ds_usedwidth(), 7);
    for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(ds_getnum(1, i), i);
        // Variable 2 is the old v4, so its cells must still carry the old number: observation 1
        // holds 4001.
        EXPECT_EQ(ds_getnum(2, i), cellval(4, i));
        EXPECT_EQ(ds_getnum(3, i), cellval(6, i));
    }
    // The old key 4 is renumbered to 2. The list must end where v5 stood, since a key that no
    // longer exists cannot order anything.
    EXPECT_EQ(ds_vartab.srt[0], 2);  // cut at the dropped second key
    EXPECT_EQ(ds_vartab.srt[1], 0);
}

TEST_F(DataStore, RetypeKeepsPositionLabelsAndSortPlace)
{
    const int n = 30;
    set_obs(n);
    for (const char* nm : {"a", "b", "c", "d"})
        ASSERT_EQ(var_add(nm, DS_INT), 0);
    for (int i = 1; i <= n; ++i)
        for (int v = 1; v <= 4; ++v)
            ds_putnum(v, i, v * 100 + i);
    // A missing code has to arrive as the same missing code in the wider type, not as an ordinary
    // number.
    ds_putnum(2, 3, ds_missval(4));
    std::strcpy(ds_vartab.lbl[1], "blab");
    std::strcpy(ds_vartab.fmt[1], "%7.0g");
    const char vlab[] = "the label of b";
    // The label is filed under the name b, not under a variable number, so it must still be found
    // by that name after the retype. The size counts the terminating null.
    nobj_put("b", NOBJ_VARLABEL, sizeof vlab, vlab, sizeof vlab);
    ds_vartab.srt[0] = 3;
    // Dropping b would cut the list here, as the drop test shows. A retype keeps the values and so
    // must keep the key.
    ds_vartab.srt[1] = 2;  // b is the second key
    ds_vartab.srt[2] = 0;
    ASSERT_EQ(var_retype(2, DS_LONG, n), 0);
    ASSERT_EQ(ds_nvar(), 4);
    EXPECT_STREQ(var_name(2), "b");
    EXPECT_EQ(var_type(2), DS_LONG);
    EXPECT_STREQ(ds_vartab.lbl[1], "blab");
    EXPECT_STREQ(ds_vartab.fmt[1], "%7.0g");
    EXPECT_EQ(ds_vartab.srt[0], 3);
    EXPECT_EQ(ds_vartab.srt[1], 2);
    EXPECT_EQ(ds_vartab.srt[2], 0);
    const char* lab = static_cast<const char*>(nobj_find("b", NOBJ_VARLABEL, nullptr));
    ASSERT_NE(lab, nullptr);
    EXPECT_STREQ(lab, vlab);
    // Four ints took 8 bytes; b grows from 2 to 4, which makes 10. A larger width would mean that
    // the old column was still in the record.
    EXPECT_EQ(ds_usedwidth(), 2 + 4 + 2 + 2);
    for (int i = 1; i <= n; ++i)
        for (int v = 1; v <= 4; ++v) {
            const double want = v == 2 && i == 3 ? ds_missval(4) : v * 100 + i;
            EXPECT_EQ(bits(ds_getnum(v, i)), bits(want)) << v << "," << i;
        }
    // A string widening keeps a left-justified format left-justified.
    ASSERT_EQ(var_add("s", 4), 0);
    std::strcpy(ds_vartab.fmt[4], "%-9s");
    for (int i = 1; i <= n; ++i)
        ds_putstrz(5, i, "abcd");
    // The request for 90 is capped at the string limit of 80. The -1 reports the cap, yet the
    // widening has been carried out.
    EXPECT_EQ(var_setstrwidth(90, 5, n), -1);
    EXPECT_EQ(var_type(5), 80);
    EXPECT_STREQ(ds_vartab.fmt[4], "%-80s");
    char buf[81];
    EXPECT_STREQ(ds_getstr(5, n, buf), "abcd");
}

TEST_F(DataStore, MoveRotatesCellsAndRenumbersSortList)
{
    const int n = 10;
    set_obs(n);
    // Widths of 1, 8, 3 and 4 bytes mean that a move shifts the neighbours by an amount other than
    // their own size.
    const int types[] = {DS_BYTE, DS_DOUBLE, 3, DS_LONG};
    for (int v = 1; v <= 4; ++v)
        ASSERT_EQ(var_add(("m" + std::to_string(v)).c_str(), types[v - 1]), 0);
    for (int i = 1; i <= n; ++i) {
        ds_putnum(1, i, i);
        ds_putnum(2, i, 0.5 + i);
        ds_putstrz(3, i, "xyz");
        ds_putnum(4, i, 7 * i);
    }
    ds_vartab.srt[0] = 4;
    ds_vartab.srt[1] = 1;
    ds_vartab.srt[2] = 0;
    // A false return means success. The sort list follows the variables: 4, 1 becomes 1, 2 after
    // the first move and 1, 4 after the second.
    ASSERT_FALSE(var_move(4, 1, false));  // m4 m1 m2 m3
    ASSERT_FALSE(var_move(2, 4, false));  // m4 m2 m3 m1
    const char* names[] = {"m4", "m2", "m3", "m1"};
    for (int v = 1; v <= 4; ++v)
        EXPECT_STREQ(var_name(v), names[v - 1]);
    EXPECT_EQ(ds_vartab.srt[0], 1);
    EXPECT_EQ(ds_vartab.srt[1], 4);
    char buf[4];
    for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(ds_getnum(1, i), 7 * i);
        EXPECT_EQ(ds_getnum(2, i), 0.5 + i);
        EXPECT_STREQ(ds_getstr(3, i, buf), "xyz");
        EXPECT_EQ(ds_getnum(4, i), i);
    }
}

TEST_F(DataStore, AddWidensTheRecordWhenFull)
{
    // Used width lrecl - 4: an ordinary add of a float may not fill the record exactly.
    ASSERT_EQ(var_add("wide", 80), 0);
    ASSERT_EQ(var_add("wide2", 80), 0);
    ASSERT_EQ(var_add("w3", 36), 0);
    // The strings add up to 80 + 80 + 36 = 196, which leaves 4 bytes of the 200-byte record. If
    // the starting record length changes, w3 must change with it, or the float below no longer
    // meets the edge.
    ASSERT_EQ(ds_usedwidth(), 196);
    ASSERT_EQ(ds_obsarea.lrecl, 200);
    ASSERT_EQ(var_add("f", DS_FLOAT), 0);
    EXPECT_GT(ds_obsarea.lrecl, 200);
    EXPECT_EQ(ds_usedwidth(), 200);
}

TEST_F(DataStore, AddReachesTheWidestRecordAndNoFurther)
{
    // 307 str80 variables take 24,560 of the 24,576 bytes (12 * maxvar) a
    // record may have; a filler string takes the used width up to `used`,
    // then one more variable is added, ordinarily or as a scratch variable.
    struct row {
        int used;
        int type;
        bool scratch;
        int rc;
    };
    const row rows[] = {
        {24560, 16, false, 0},          // exactly the widest record
        {24560, 17, false, 1010},       // one byte above
        {24575, DS_BYTE, false, 0},     // the last byte
        {24576, DS_BYTE, false, 1010},  // a full record
        {24560, 16, true, 0},           // the type-change add fills it too
        {24574, DS_INT, true, 0},       // an int over the last two bytes
        {24575, DS_INT, true, 1010},    // one byte short of an int
        {24000, DS_DOUBLE, false, 0},   // far below: the record grows as ever
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.used) + " + type " + std::to_string(r.type) + (r.scratch ? " scratch" : ""));
        ds_empty(true);
        int made = 0;
        // Strings of 80 bytes fill the record and the last takes the remainder: 24575 gives 307
        // full ones and one of 15. The counter serves both as name suffix and as the number of
        // variables made.
        for (int left = r.used; left > 0; left -= DS_STRUSER, ++made)
            ASSERT_EQ(var_add(("s" + std::to_string(made)).c_str(), std::min(left, DS_STRUSER)), 0);
        ASSERT_EQ(ds_usedwidth(), r.used);
        // The final 8 stands for a double, so a row with any other numeric type needs its own arm
        // here.
        const int w = r.type <= DS_STRUSER ? r.type : r.type == DS_BYTE ? 1 : r.type == DS_INT ? 2 : 8;
        out_capture cap;
        // Type 0 adds no variable; it clears a failure remembered from an earlier scratch row,
        // which could otherwise decide this one.
        if (r.scratch)
            (void)var_addtemp(0, false);
        const int rc = r.scratch ? var_addtemp(r.type, false) : var_add("t", r.type);
        if (r.rc == 0) {
            // The two calls report differently: var_addtemp returns the new variable's number or a
            // negative code, var_add returns 0 or a positive code.
            EXPECT_EQ(rc, r.scratch ? made + 1 : 0);
            EXPECT_EQ(ds_obsarea.nvar, made + 1);
            EXPECT_EQ(ds_usedwidth(), r.used + w);
            EXPECT_LE(ds_obsarea.lrecl, ds_vartab.maxlrecl);
            EXPECT_EQ(cap.text(), "");
        } else {
            EXPECT_EQ(r.scratch ? -rc : rc, r.rc);
            // A refused add must leave both the count and the used width as they were.
            EXPECT_EQ(ds_obsarea.nvar, made);
            EXPECT_EQ(ds_usedwidth(), r.used);
            EXPECT_NE(cap.text().find("beyond 24576 bytes"), std::string::npos) << cap.text();
        }
    }
    (void)var_addtemp(0, false);  // forget the remembered failure of the scratch add
}

TEST_F(DataStore, ScratchVariablesAndCommittedCount)
{
    ASSERT_EQ(var_add("x", DS_FLOAT), 0);
    var_changedsince(1);
    EXPECT_TRUE(ds_changed());
    // Cleared by hand, so that the check further down speaks for the scratch variables alone and
    // not for x.
    ds_obsarea.changed = false;
    EXPECT_EQ(var_addtemp(DS_BYTE, false), 2);
    EXPECT_EQ(var_addtemp(DS_BYTE, false), 3);
    EXPECT_STREQ(var_name(3), "_delete");
    var_changedsince(3);
    EXPECT_FALSE(ds_changed());  // names beginning with "_" do not count
    // The committed count moves up to 3 even though the scratch names leave the changed flag
    // alone.
    EXPECT_EQ(ds_obsarea.nvar_committed, 3);
    EXPECT_EQ(var_changed(1), 1);
    EXPECT_TRUE(ds_changed());
    EXPECT_EQ(ds_sortlist_find(1), -1);
}

}  // namespace

#include "zanto/data/labels.h"
#include "zanto/core/mem.h"
#include "zanto/data/command_record.h"

namespace {

TEST_F(DataStore, OrderMovesTheParsedVarlistToTheFront)
{
    set_obs(3);
    for (const char* nm : {"a", "b", "c", "d"})
        ASSERT_EQ(var_add(nm, DS_INT), 0);
    for (int i = 1; i <= 3; ++i)
        for (int v = 1; v <= 4; ++v)
            ds_putnum(v, i, v * 10 + i);
    // Variable 3 is listed twice. The repeat is removed, which leaves c, a, d in the order first
    // named, and b, not listed, falls to the end.
    const int list[] = {3, 1, 3, 4};
    prs_cmd.vl_count = 4;
    for (int k = 0; k < 4; ++k) {
        ds_vartab.vl_vr[k] = list[k];
        prs_vl_setpair(k, prs_tspair{});
    }
    ASSERT_FALSE(var_ordertofront());
    EXPECT_EQ(prs_cmd.vl_count, 3);
    const char* names[] = {"c", "a", "d", "b"};
    for (int v = 1; v <= 4; ++v)
        EXPECT_STREQ(var_name(v), names[v - 1]);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(ds_getnum(1, i), 30 + i);
        EXPECT_EQ(ds_getnum(4, i), 20 + i);
    }
    // The varlist now names the moved variables by their new numbers.
    EXPECT_EQ(ds_vartab.vl_vr[0], 1);
    EXPECT_EQ(ds_vartab.vl_vr[1], 2);
    EXPECT_EQ(ds_vartab.vl_vr[2], 3);

    // After the reordering lbl[1] belongs to a, which is variable 2. c has no label name, so its
    // entry in tables stays null.
    std::strcpy(ds_vartab.lbl[1], "alab");
    lbl_table* t = lbl_alloc("alab", 0, 0);
    ASSERT_NE(lbl_insert(t, 0, 1, "one"), nullptr);
    const lbl_table** tables = nullptr;
    ASSERT_EQ(lbl_varlisttables(true, &tables), 0);
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(tables[0], nullptr);
    EXPECT_EQ(tables[1], lbl_find("alab"));
    // The caller owns the array of table pointers and frees it. With an empty varlist the next
    // call still succeeds and sets the pointer to null, so there is nothing more to free.
    mem_free(tables);
    prs_cmd.vl_count = 0;
    ASSERT_EQ(lbl_varlisttables(true, &tables), 0);
    EXPECT_EQ(tables, nullptr);
}

}  // namespace

#include "zanto/platform/break.h"

namespace {

TEST_F(DataStore, EstimationSampleGoesLastAndBreakStopsARetype)
{
    set_obs(400);
    ASSERT_EQ(var_add("a", DS_INT), 0);
    ASSERT_EQ(var_add("esamp", DS_BYTE), 0);
    ASSERT_EQ(var_add("c", DS_INT), 0);
    // The name is written straight into the name table, and (e) is what marks this variable for
    // var_esamplelast.
    std::strcpy(ds_vartab.varlist[1], "(e)");
    for (int i = 1; i <= 400; ++i) {
        ds_putnum(1, i, i);
        ds_putnum(2, i, i % 2);
        ds_putnum(3, i, -i);
    }
    EXPECT_EQ(var_esamplelast(), 2);
    EXPECT_STREQ(var_name(3), "(e)");
    // Observation 7 tells the columns apart after the move: 7 % 2 = 1 in the sample variable, -7
    // in c, which has moved up to number 2.
    EXPECT_EQ(ds_getnum(3, 7), 1);
    EXPECT_EQ(ds_getnum(2, 7), -7);
    // A pending Break ends the copy: the variable stays as it was.
    break_rc = 1;
    EXPECT_EQ(var_retype(1, DS_LONG, 400), 1);
    // The flag is global and stays set until cleared; a later retype would end early as well.
    break_rc = 0;
    EXPECT_EQ(ds_nvar(), 3);
    EXPECT_EQ(var_type(1), DS_INT);
    EXPECT_STREQ(var_name(1), "a");
    EXPECT_EQ(ds_getnum(1, 400), 400);
}

}  // namespace
