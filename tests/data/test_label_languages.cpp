// Variable labels and label languages kept in characteristics.
#include <string>
#include <vector>

#include "data_fixture.h"
#include "zanto/data/chars.h"
#include "zanto/data/varlabels.h"

namespace {

// Checks variable labels and the label languages built on them, using two float variables, x and
// y. The live labels belong to the current language, and those of other languages are kept as
// characteristics named by language. lang_save copies live labels into these, lang_load brings
// them back, and _lang_c and _lang_list record the current language and the list.
class LabelLanguages : public DataStore {
protected:
    void SetUp() override
    {
        // The base set-up creates the tables that var_add needs, so it runs first.
        DataStore::SetUp();
        ASSERT_EQ(var_add("x", DS_FLOAT), 0);
        ASSERT_EQ(var_add("y", DS_FLOAT), 0);
        ds_obsarea.nvar_committed = ds_obsarea.nvar;
    }
    static std::vector<std::string> langs()
    {
        // A slot holds 24 characters and a terminator; only the first n slots are read.
        char slots[LANG_MAX][25];
        const int n = lang_list(slots);
        return std::vector<std::string>(slots, slots + n);
    }
};

TEST_F(LabelLanguages, VariableLabelStore)
{
    char buf[100];
    EXPECT_STREQ(var_getlabel(1, buf), "");
    var_setlabel(1, "first label");
    EXPECT_STREQ(var_getlabel(1, buf), "first label");
    // A size of 6 leaves room for five characters and the terminator.
    EXPECT_STREQ(var_getlabeln(1, buf, 6), "first");
    EXPECT_STREQ(var_labelobj("x"), "first label");
    var_setlabel(1, "");  // an empty label is never stored
    EXPECT_EQ(var_labelobj("x"), nullptr);
    var_setlabel(1, "again");
    ds_chardrop("x");  // dropping the characteristics drops the label
    EXPECT_EQ(var_labelobj("x"), nullptr);
}

TEST_F(LabelLanguages, ListRepairsAndOrder)
{
    struct lang_case {
        const char* current;  // null: absent
        const char* list;
        std::vector<std::string> expected;
        std::string expected_current;
    };
    // The entry 1x is dropped because a name cannot start with a digit, and leading blanks before
    // the current name are ignored. The last row shows that default is not added to a list that is
    // valid without it.
    const std::vector<lang_case> cases = {
        {nullptr, nullptr, {"default"}, "default"},
        {"fr", "fr default", {"default", "fr"}, "fr"},
        {"fr", "fr 1x default", {"default", "fr"}, "fr"},
        {"abcdefghijklmnopqrstuvwxy", "fr", {"default"}, "default"},  // 25 characters: reset
        {"  fr", "fr", {"fr"}, "fr"},
    };
    for (const lang_case& c : cases) {
        // An empty text removes the characteristic, so a null field also clears what the previous
        // row stored.
        ds_charset("_dta", "_lang_c", c.current ? c.current : "");
        ds_charset("_dta", "_lang_list", c.list ? c.list : "");
        char cur[25];
        EXPECT_EQ(lang_current(cur), c.expected_current) << c.list;
        EXPECT_EQ(langs(), c.expected) << c.list;
    }
}

TEST_F(LabelLanguages, SaveLoadAndLabelInUse)
{
    var_setlabel(1, "the x");
    std::strcpy(ds_vartab.lbl[0], "xl");
    std::strcpy(ds_obsarea.datalabel, "data");
    // Under _dta the _lang_v_ copy holds the data label; _lang_l_ holds the name of the attached
    // value label. y has no label, so it gets no copy.
    lang_save("default");
    EXPECT_STREQ(ds_chartext("x", "_lang_v_default"), "the x");
    EXPECT_STREQ(ds_chartext("x", "_lang_l_default"), "xl");
    EXPECT_STREQ(ds_chartext("_dta", "_lang_v_default"), "data");
    EXPECT_EQ(ds_chartext("y", "_lang_v_default"), nullptr);
    // make "fr" live with no labels; "default" only as copies
    var_setlabel(1, nullptr);
    // With the live attachment cleared, xl can be found only through the saved copy.
    ds_vartab.lbl[0][0] = 0;
    ds_obsarea.datalabel[0] = 0;
    ds_charset("_dta", "_lang_c", "fr");
    ds_charset("_dta", "_lang_list", "default fr");
    EXPECT_TRUE(lang_labelinuse("xl"));  // attached in a non-current language
    EXPECT_FALSE(lang_labelinuse("other"));
    ds_charset("_dta", "_lang_list", "fr");
    EXPECT_FALSE(lang_labelinuse("xl"));  // one language: only live attachments count
    // Loading needs only the copies, as the list now names fr alone. It attaches xl to x again,
    // which is why the label counts as in use afterwards.
    lang_load("default");
    char buf[100];
    EXPECT_STREQ(var_getlabel(1, buf), "the x");
    EXPECT_STREQ(ds_vartab.lbl[0], "xl");
    EXPECT_STREQ(ds_obsarea.datalabel, "data");
    EXPECT_TRUE(lang_labelinuse("xl"));
    lang_dropcopies("default");
    EXPECT_EQ(ds_chartext("x", "_lang_v_default"), nullptr);
    EXPECT_EQ(ds_chartext("_dta", "_lang_v_default"), nullptr);
}

}  // namespace
