// List contents of list and combo boxes: the sources of contents() and the
// arrays they fill on the dialog object.
#include <algorithm>

#include "dlg_file_fixture.h"
#include "zanto/data/chars.h"
#include "zanto/core/nobj.h"

namespace {

// The stores that several sources read are global to the program, so each test fills them by
// command or direct call and then reads back what cr_lists built on the fixture's dialog object.
class ListTest : public DialogFileTest {
protected:
    // Matrices, constraints and e() results are cleared here, before the base class's own
    // teardown. Scalars, globals and characteristics are not, so a test that cares about those
    // must drop them itself.
    void TearDown() override
    {
        exec("matrix drop _all");
        nobj_freetype(NOBJ_CONSTRAINT);
        res_e_clear();
        DialogFileTest::TearDown();
    }
    struct built {
        int rc = 0;
        std::string contents, values;
        std::vector<std::string> shown, vals;
    };
    // cr_lists may rewrite both names in place: "mat" with no values name comes back as "_dclst_0"
    // and "_dvlst_0". The arrays are therefore looked up by the names it leaves, not by the
    // arguments.
    built lists(const std::string& contents, const std::string& values = "")
    {
        built b;
        b.contents = contents;
        b.values = values;
        b.rc = cr_lists(b.contents, dlg_, b.values);
        b.shown = items(b.contents);
        b.vals = items(b.values);
        return b;
    }
    // Gives an empty list both for an empty array and for a name that is no array, so tests of an
    // empty result also check rc or contents where the difference matters.
    std::vector<std::string> items(const std::string& member)
    {
        std::vector<std::string> out;
        const cls_h arr = member.empty() ? CLS_NULL : dlg_deref(cls_member(dlg_, member.c_str()));
        if (dlg_typeof(arr) != CLS_ARRAY)
            return out;
        // cls_arrmaxindex gives the highest index, not a count, hence the inclusive bound.
        for (int i = 0, n = cls_arrmaxindex(arr); i <= n; ++i) {
            const char* s = cls_getstr(dlg_deref(cls_arrelem(arr, i)));
            out.emplace_back(s ? s : "<null>");
        }
        return out;
    }
    using list = std::vector<std::string>;
    static list sorted(list l)
    {
        std::sort(l.begin(), l.end());
        return l;
    }
};

TEST_F(ListTest, MatricesAndBlocks)
{
    ASSERT_EQ(exec("matrix A = (1,2,3\\4,5,6)"), 0);
    ASSERT_EQ(exec("matrix b = (1\\2\\3)"), 0);
    built m = lists("mat");
    ASSERT_EQ(m.rc, 0);
    EXPECT_EQ(m.contents, "_dclst_0");
    EXPECT_EQ(m.values, "_dvlst_0");
    // In the store's order, each value beside its item.
    EXPECT_EQ(sorted(m.shown), (list{"A[2,3]", "b[3,1]"}));
    ASSERT_EQ(m.vals.size(), 2u);
    // Matrix names here have one letter, so two characters of "A[2,3]" are the name and its
    // bracket.
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(m.shown[i].substr(0, 2), m.vals[i] + "[");
    EXPECT_EQ(lists("column").shown, (list{"b[3,1]"}));
    EXPECT_EQ(lists("vector").shown, (list{"b[3,1]"}));
    EXPECT_EQ(lists("row").shown, list{});
    const built sq = lists("square");
    EXPECT_EQ(sq.rc, 0);
    EXPECT_EQ(sq.shown, list{});
    // Each build takes the next number even when it finds nothing: mat 0, column 1, vector 2, row
    // 3, square 4.
    EXPECT_EQ(sq.contents, "_dclst_4");
    EXPECT_EQ(sorted(lists("list matrix").vals), (list{"A", "b"}));

    // LIST blocks: nothing is built, the name stays.
    const built l1 = lists("mylist");
    EXPECT_EQ(l1.contents, "mylist");
    // The leading word "list" is dropped from a block's name, while before a known source, as in
    // "list matrix" above, the source is still built.
    const built l2 = lists("list mylist", "v");
    EXPECT_EQ(l2.contents, "mylist");
    EXPECT_EQ(l2.values, "v");
    const built none = lists("");
    EXPECT_EQ(none.rc, 0);
    EXPECT_EQ(none.contents, "");
    EXPECT_EQ(lists("x(foo)").rc, 133);
}

TEST_F(ListTest, NamedThingsOfTheSystem)
{
    ASSERT_EQ(exec("scalar s1 = 1"), 0);
    ASSERT_EQ(exec("global g_one hello"), 0);
    const built s = lists("scalar");
    EXPECT_EQ(s.shown, (list{"s1"}));
    EXPECT_EQ(s.values, "");
    const list globals = lists("global").shown;
    // Other globals may exist, so only the presence of this one is checked.
    EXPECT_NE(std::find(globals.begin(), globals.end(), "g_one"), globals.end());

    const std::string t40 = "x1 + x2 + x3 + x4 + x5 + x6 + x7 = 12345";
    ASSERT_EQ(t40.size(), 40u);
    // The stored length counts the terminating null: 41 here, and 6 for "x = 1".
    ASSERT_TRUE(nobj_put("1", NOBJ_CONSTRAINT, 0, t40.c_str(), t40.size() + 1));
    ASSERT_TRUE(nobj_put("2", NOBJ_CONSTRAINT, 0, "x = 1", 6));
    const built c = lists("constraint");
    // The 40-character text is cut to its first 33 characters plus "...", while the short one is
    // shown whole.
    EXPECT_EQ(sorted(c.shown), (list{"1: " + t40.substr(0, 33) + "...", "2: x = 1"}));
    ASSERT_EQ(c.vals.size(), 2u);
    EXPECT_EQ(c.shown[0].substr(0, 1), c.vals[0]);
    EXPECT_EQ(c.shown[1].substr(0, 1), c.vals[1]);

    cls_h gr = 0;
    ASSERT_EQ(cls_newglobal(&gr, "_Gr_Global", "d_resource", false), 0);
    ASSERT_EQ(cls_setmemberstr(obj("_Gr_Global"), "graphlist", "g1  g2"), 0);
    // Every single blank separates, so the two blanks yield an empty item between the names.
    EXPECT_EQ(lists("graphs").shown, (list{"g1", "", "g2"}));

    ASSERT_EQ(ds_charset("_dta", "words", "u v w"), 0);
    EXPECT_EQ(lists("char _dta[words]").shown, (list{"u", "v", "w"}));
    ds_chardrop("_dta");

    ASSERT_EQ(res_e_macro("cmdlist", "a b"), 0);
    ASSERT_EQ(res_e_scalar("N", 10), 0);
    EXPECT_EQ(lists("e(cmdlist)").shown, (list{"a", "b"}));
    EXPECT_EQ(lists("ereturn cmdlist").shown, (list{"a", "b"}));
    const built n = lists("e(N)");
    EXPECT_EQ(n.rc, 0);
    EXPECT_EQ(n.contents, "e(N");
    EXPECT_EQ(lists("ereturn 1x").rc, 198);
}

// A kind of which there is none lists nothing, whatever the other stores hold.
TEST_F(ListTest, NoneOfAKindListsNothing)
{
    // Scalars made by an earlier test would outlive its teardown and show up here.
    exec("scalar drop _all");
    exec("label drop _all");
    ASSERT_EQ(exec("global g_two hello"), 0);
    ASSERT_EQ(ds_charset("_dta", "words", "u v w"), 0);
    ASSERT_EQ(res_e_scalar("N", 10), 0);
    EXPECT_EQ(lists("scalar").shown, list{});
    EXPECT_EQ(lists("valuelabels").shown, list{});
    EXPECT_EQ(lists("constraint").shown, list{});
    ds_chardrop("_dta");
}

TEST_F(ListTest, HeldEstimatesInSlotOrder)
{
    ASSERT_EQ(exec("set obs 10"), 0);
    ASSERT_EQ(exec("generate x = _n"), 0);
    ASSERT_EQ(exec("generate y = 2*x + mod(_n, 3)"), 0);
    for (const char* name : {"first", "second", "third", "fourth"}) {
        ASSERT_EQ(exec("regress y x"), 0);
        ASSERT_EQ(exec(std::string("_estimates hold ") + name), 0) << name;
    }
    ASSERT_EQ(exec("_estimates drop second third"), 0);
    // Dropping the two middle results leaves a gap that the listing skips, keeping the order of
    // the rest.
    EXPECT_EQ(lists("estimates").shown, (list{"first", "fourth"}));
    exec("_estimates clear");
    exec("drop _all");
}

TEST_F(ListTest, GraphStyleChoices)
{
    write("color-red.style", "sequence 2\nlabel \"Red\"\n");
    write("color-navy.style", "sequence 1\nlabel \"Navy blue\"\n");
    const built c = lists("colors");
    ASSERT_EQ(c.rc, 0);
    // Default and Custom come first, then the styles by their sequence number, although red was
    // written first. The label is shown and the name part of the file is the value.
    EXPECT_EQ(c.shown, (list{"Default", "Custom", "Navy blue", "Red"}));
    EXPECT_EQ(c.vals, (list{"", "custom color", "navy", "red"}));
    const built kept = lists("colors", "myvals");
    EXPECT_EQ(kept.values, "myvals");
    // A family without style files has empty lists, which still build.
    EXPECT_EQ(lists("yesno").shown, (list{"Default"}));
    // A source word must match whole; this one is taken as a block name.
    EXPECT_EQ(lists("colorsx").contents, "colorsx");
}

// Each page has 151 lists, under the limit alone, but the two together need 302. The limit thus
// counts across the dialog, and the failed create leaves no object behind.
TEST_F(ListTest, ThreeHundredArraysAtMost)
{
    std::string body;
    for (int page = 0; page < 2; ++page) {
        body += "DIALOG p" + std::to_string(page) + "\nBEGIN\n";
        for (int i = 0; i < 151; ++i)
            body += "LISTBOX l" + std::to_string(i) + " 0 0 10 10, contents(global)\n";
        body += "END\n";
    }
    dlg("many", body);
    EXPECT_EQ(dialog("create many").rc, 1001);
    EXPECT_FALSE(obj("many_dlg"));
}

}  // namespace
