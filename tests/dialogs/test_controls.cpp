// Control statements of DIALOG bodies: their options, exclusions and
// defaults as read, and the members the builder gives each control's
// instance.
#include "dlg_file_fixture.h"

namespace {

// The tests share two ways in: control() parses one statement and hands back the reader's record,
// while the tests of built dialogs write a whole file and run `create` on it, then read the
// members of the objects.
class ControlTest : public DialogFileTest {
protected:
    // Parses one control statement in a page: the reader's code and, on
    // success, the record.
    int control(const std::string& line, dlgf_control& out)
    {
        // The statement stands alone in a page, and the file "c" is written anew at each call, so
        // one test can try many statements in turn.
        dlg("c", "DIALOG main\nBEGIN\n" + line + "\nEND\n");
        dlg_parse p;
        const int rc = parse(p, "c");
        // The record is copied only when the read succeeded and gave exactly one page with one
        // control. In any other case the caller's record keeps what it held, so the return code
        // must be checked before its fields are read.
        if (rc == 0 && p.dialogs.size() == 1 && p.dialogs[0].controls.size() == 1)
            out = p.dialogs[0].controls[0];
        return rc;
    }
};

// Checks the return code of each statement and, for most refusals, the option named in the
// message.
TEST_F(ControlTest, OptionsAsRead)
{
    struct control_case {
        const char* line;
        int rc;
        const char* printed;  // part of the message, or null
    };
    // Where two options exclude each other, the message names the one written second: "first last"
    // blames last, "last middle" blames middle. An option with empty parentheses excludes nothing,
    // so `onclickon() clickon(b)` is accepted. Stray text after the comma-less position gives 101,
    // while bad options, names, keywords and missing sizes give 198; keywords are case sensitive.
    const control_case cases[] = {
        {"TEXT t1 10 10 100 .", 0, nullptr},
        {"TEXT t1 10 10 100 . , center right", 198, "option right not allowed"},
        {"TEXT t1 10 10 100 . , default(x)", 198, "option default() not allowed"},
        {"RADIO r1 10 10 100 . , first last", 198, "option last not allowed"},
        {"RADIO r1 10 10 100 . , last middle", 198, "option middle not allowed"},
        {"EDIT e1 10 10 100 . , max(x)", 198, "option max() incorrectly specified"},
        {"EDIT e1 10 10 100 . , max(2.5)", 198, "incorrectly specified"},
        {"CHECKBOX c1 10 10 100 . , onclickon(a) clickon(b)", 198, "option clickon() not allowed"},
        {"CHECKBOX c1 10 10 100 . , onclickon() clickon(b)", 0, nullptr},
        {"COMBOBOX cb 10 10 100 . , dropdownlist append", 198, "option append not allowed"},
        {"COMBOBOX cb 10 10 100 . , dropdown regular", 198, "option regular not allowed"},
        {"COMBOBOX cb 10 10 100 . , dropdown append", 0, nullptr},
        {"VARNAME vn 10 10 100 . , allowcat", 198, "option allowcat not allowed"},
        {"LISTBOX lb 10 10 100 . , values(two words)", 198, "option values() incorrectly specified"},
        {"LISTBOX lb 10 10 100 . , onselchange(a) onselchangelist(b)", 198, "not allowed"},
        {"BROWSE f 10 10 100 . , onchange(two words)", 198, "incorrectly specified"},
        {"FRAME f 10 10 100 . , nomemory", 198, "option nomemory not allowed"},
        {"EDIT e1 10 10 100 . extra", 101, nullptr},
        {"EDIT 1e 10 10 100 .", 198, nullptr},
        {"EDIT e1 10 10 100", 198, nullptr},
        {"WIDGET w 10 10 100 .", 198, nullptr},
        {"edit e1 10 10 100 .", 198, nullptr},
    };
    for (const control_case& c : cases) {
        // A new record for each row keeps one statement's fields from being taken for another's.
        dlgf_control rec;
        EXPECT_EQ(control(c.line, rec), c.rc) << c.line;
        // Rows with a null text check the code alone.
        if (c.printed) {
            EXPECT_NE(printed_.find(c.printed), std::string::npos) << c.line << ": " << printed_;
        }
    }
}

TEST_F(ControlTest, RecordsAndDefaults)
{
    // One record serves the whole test. A successful control() replaces it entirely, and ASSERT_EQ
    // ends the test on a failed parse before stale fields could be compared.
    dlgf_control c;
    ASSERT_EQ(control("TEXT t1 10 10 100 .", c), 0);
    EXPECT_EQ(c.kind, DLG_TEXT);
    EXPECT_EQ(c.align, 0);
    ASSERT_EQ(control("TEXT t1 10 10 100 . , right label(A   label)", c), 0);
    // Alignment is 0 when no option is given, 1 for center and 2 for right.
    EXPECT_EQ(c.align, 2);
    // The run of three blanks inside the label is reduced to one.
    EXPECT_EQ(c.label, "A label");
    ASSERT_EQ(control("RADIO r1 10 10 100 . , first", c), 0);
    // Position in the radio group: 1 for first, 2 when neither end is named, 3 for last.
    EXPECT_EQ(c.loc, 1);
    ASSERT_EQ(control("RADIO r1 10 10 100 .", c), 0);
    EXPECT_EQ(c.loc, 2);
    ASSERT_EQ(control("RADIO r1 10 10 100 . , last", c), 0);
    EXPECT_EQ(c.loc, 3);
    ASSERT_EQ(control("EDIT e1 10 10 100 .", c), 0);
    // -1 means that no limit was given; the builder then leaves the max member out of the
    // instance.
    EXPECT_EQ(c.max, -1);
    ASSERT_EQ(control("EDIT e1 10 10 100 . , max(20) numonly nomemory option(opt)", c), 0);
    EXPECT_EQ(c.max, 20);
    EXPECT_TRUE(c.numonly);
    EXPECT_TRUE(c.nomemory);
    EXPECT_EQ(c.option, "opt");
    ASSERT_EQ(control("CHECKBOX c1 10 10 100 . , clickon(script s1)", c), 0);
    // `clickon` is another spelling of `onclickon`, and both fill the same field.
    EXPECT_EQ(c.onclickon, "script s1");
    ASSERT_EQ(control("COMBOBOX cb 10 10 100 . , dropdown append", c), 0);
    EXPECT_TRUE(c.dropdown && c.append && !c.dropdownlist);
    ASSERT_EQ(control("VARNAME vn 10 10 100 . , allowts", c), 0);
    EXPECT_TRUE(c.single && c.allowts);
    ASSERT_EQ(control("SPINNER sp 10 10 50 . , min(1) max(10)", c), 0);
    EXPECT_EQ(c.min, 1);
    EXPECT_EQ(c.max, 10);
    // Without default(), a spinner gets its minimum as a literal default.
    EXPECT_EQ(c.deflt, "literal 1");
    ASSERT_EQ(control("SPINNER sp 10 10 50 . , min(2.7)", c), 0);
    // The fraction of 2.7 is cut off, not rounded, and the default is made from the cut value,
    // hence "literal 2". The missing maximum becomes 100.
    EXPECT_EQ(c.min, 2);
    EXPECT_EQ(c.max, 100);
    EXPECT_EQ(c.deflt, "literal 2");
    // A minimum that names no number is 0; a maximum likewise 100.
    ASSERT_EQ(control("SPINNER sp 10 10 50 . , min(foo) max(bar) default(literal 5)", c), 0);
    EXPECT_EQ(c.min, 0);
    EXPECT_EQ(c.max, 100);
    EXPECT_EQ(c.deflt, "literal 5");
    ASSERT_EQ(control("BUTTON b1 10 10 80 . , onpush98(script a) onpush(script b)", c), 0);
    // onpush98 is an option of its own: its text does not end up in onpush.
    EXPECT_EQ(c.onpush, "script b");
    ASSERT_EQ(control("BUTTON b1 10 10 80 . , push(script c)", c), 0);
    EXPECT_EQ(c.onpush, "script c");
    ASSERT_EQ(control("FILE f1 10 10 80 . , save filter(\"Data|*.dta\") buttonwidth(90)", c), 0);
    // The keyword FILE gives the same kind as BROWSE.
    EXPECT_EQ(c.kind, DLG_BROWSE);
    EXPECT_TRUE(c.save);
    // The quotes around the filter are not part of the stored text.
    EXPECT_EQ(c.filter, "Data|*.dta");
    EXPECT_EQ(c.buttonwidth, 90);
}

TEST_F(ControlTest, MembersOfTheBuiltControls)
{
    dlg("m", "DIALOG main, label(Main page) tabtitle(Tab)\nBEGIN\n"
             "EDIT e1 10 20 100 ., label(Name)\nEDIT e2 10 40 100 ., max(20) password\n"
             "VARLIST vl 10 60 100 ., allowcat\nVARNAME vn 10 80 100 .\n"
             "CHECKBOX c1 10 100 100 ., option(robust) nomemory\nSPINNER sp 10 120 50 ., min(2.7)\n"
             "TEXT t 1 2 3 4, center\nEND\n");
    ASSERT_EQ(dialog("create m").rc, 0);
    EXPECT_EQ(str("m_dlg.main.label"), "Main page");
    EXPECT_EQ(str("m_dlg.main.tabtitle"), "Tab");
    // The count takes in each control of the page, the static text too.
    EXPECT_EQ(dbl("m_dlg.main.numcontrols"), 7);
    EXPECT_EQ(str("m_dlg.main.e1.label"), "Name");
    EXPECT_FALSE(obj("m_dlg.main.e1.max"));
    EXPECT_EQ(dbl("m_dlg.main.e2.max"), 20);
    EXPECT_EQ(dbl("m_dlg.main.e2.password"), 1);
    // Missing values sort from DS_MISSING upwards, so "at least DS_MISSING" tests that no
    // selection has been saved yet.
    EXPECT_GE(dbl("m_dlg.main.e2.iStart"), DS_MISSING);
    EXPECT_EQ(dbl("m_dlg.main.vl.allowcat"), 1);
    EXPECT_EQ(dbl("m_dlg.main.vl.varname"), 0);
    EXPECT_EQ(dbl("m_dlg.main.vn.varname"), 1);
    // The text of a check box's option() is held in the member altvalue.
    EXPECT_EQ(str("m_dlg.main.c1.altvalue"), "robust");
    EXPECT_EQ(dbl("m_dlg.main.c1.nomemory"), 1);
    EXPECT_GE(dbl("m_dlg.main.c1.msgcount"), DS_MISSING);
    EXPECT_EQ(dbl("m_dlg.main.sp.min"), 2);
    EXPECT_EQ(str("m_dlg.main.sp.default"), "literal 2");
    EXPECT_EQ(dbl("m_dlg.main.t.align"), 1);
    // The position is a blob of four 32-bit integers in the order of the statement, here 1 2 3 4.
    // It is copied out with memcpy because a blob pointer promises no alignment.
    const void* pos = cls_getblob(obj("m_dlg.main.t.pos"));
    ASSERT_NE(pos, nullptr);
    std::int32_t p[4];
    std::memcpy(p, pos, sizeof p);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[3], 4);
    // The page knows its dialog: the run time finds the dialog from a control.
    ctl_info info;
    // Only the control and its page are filled in; ctrlinfo must find the dialog, rck, by itself.
    info.cck = obj("m_dlg.main.e1");
    info.dck = obj("m_dlg.main");
    ctrlinfo(info, true);
    EXPECT_EQ(info.rck, obj("m_dlg"));

    // A name used twice in a page by controls of different classes fails
    // when it is built, and leaves no object behind.
    dlg("twice", "DIALOG main\nBEGIN\nEDIT x 1 1 1 1\nTEXT x 1 1 1 1\nEND\n");
    // The reader accepts the repeated name, so the failure has to come from `create`. Afterwards
    // neither the object nor an entry in the dialog table may remain.
    dlg_parse p2;
    EXPECT_EQ(parse(p2, "twice"), 0);
    EXPECT_NE(dialog("create twice").rc, 0);
    EXPECT_FALSE(obj("twice_dlg"));
    EXPECT_FALSE(dlgtab_has("twice_dlg"));
}

}  // namespace
