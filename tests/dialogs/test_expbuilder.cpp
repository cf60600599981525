// The expression builder: its catalogue, and the builder window opened from
// an expression field in a whole program: categories and their entries,
// insertion of an entry with its first argument selected, the keypad, OK
// and Cancel with the field's onchange, one builder at a time, and its
// place on the main window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dlg_driver_util.h"
#include "dlg_expbuilder.h"
#include "support/zdriver.h"
#include "zanto/pal/pal_dialogs.h"

using namespace dlgt;

// Walks the catalogue as the flat table it is, groups its rows by category, then checks the counts
// and a sample of rows whose texts are easy to get wrong.
TEST(ExpCatalogue, CategoriesAndTellingRows)
{
    // Entries point into the catalogue itself; nothing is copied.
    struct category {
        std::string name;
        std::vector<const exp_row*> entries;
    };
    std::vector<category> cats;
    const exp_row* r = exp_catalogue;
    // The table ends at the row whose three texts are all empty. An empty syntax alone does not
    // end it, since that marks a category heading.
    for (; r->name[0] || r->syntax[0] || r->description[0]; ++r) {
        if (!r->syntax[0]) {
            EXPECT_FALSE(r->description[0]) << r->name;
            cats.push_back({r->name, {}});
        } else {
            // An entry ahead of the first heading would belong to no category, and back() on an
            // empty vector is undefined, so the test must stop here.
            ASSERT_FALSE(cats.empty());
            EXPECT_TRUE(r->description[0]) << r->name;
            cats.back().entries.push_back(r);
        }
    }
    const std::vector<std::pair<std::string, std::size_t>> expected{
        {"Mathematical", 33}, {"Probability", 40},       {"Random numbers", 2}, {"String", 21}, {"Programming", 35},
        {"Date", 12},         {"Time-series dates", 27}, {"Time-spans", 2},     {"Matrix", 10}, {"Operators", 13}};
    // The names are compared index by index below, so the order of the categories counts as well,
    // and the sizes must agree first.
    ASSERT_EQ(cats.size(), expected.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < cats.size(); ++i) {
        EXPECT_EQ(cats[i].name, expected[i].first);
        EXPECT_EQ(cats[i].entries.size(), expected[i].second) << cats[i].name;
        total += cats[i].entries.size();
    }
    EXPECT_EQ(total, 195u);
    // Finds the nth row, counted from 0, with this name in a category. The && chain lowers nth
    // only on a matching name, so find("Mathematical", "round()", 1) passes over the first round()
    // and returns the second; null means there is no such row.
    auto find = [&](const std::string& cat, const std::string& name, int nth = 0) -> const exp_row* {
        for (const category& c : cats)
            if (c.name == cat)
                for (const exp_row* e : c.entries)
                    if (name == e->name && nth-- == 0)
                        return e;
        return nullptr;
    };
    const exp_row* abs = find("Mathematical", "abs()");
    ASSERT_NE(abs, nullptr);
    EXPECT_STREQ(abs->syntax, "abs(x)");
    EXPECT_STREQ(abs->description, "The absolute value of x.");
    const exp_row* r1 = find("Mathematical", "round()");
    const exp_row* r2 = find("Mathematical", "round()", 1);
    ASSERT_TRUE(r1 && r2);
    EXPECT_STREQ(r1->syntax, "round(x)");
    EXPECT_STREQ(r1->description, "x rounded to the nearest whole number.");
    EXPECT_STREQ(r2->syntax, "round(x,y)");
    EXPECT_STREQ(r2->description, "x rounded to units of y.");
    // The leading blank belongs to the catalogue's text.
    EXPECT_STREQ(find("Probability", "Ftail()")->syntax, " Ftail(n1,n2,f)");
    // The C++ literal stands for two characters, a backslash and a percent sign.
    EXPECT_NE(std::string(find("String", "string()", 1)->syntax).find("\\%"), std::string::npos);
    const exp_row* rn = find("Random numbers", "invnorm(uniform())");
    ASSERT_NE(rn, nullptr);
    EXPECT_STREQ(rn->syntax, "invnorm(uniform())");
    EXPECT_STREQ(rn->description, "Normally distributed random numbers with mean zero and standard deviation one.");
    EXPECT_STREQ(find("Time-series dates", "daily()")->syntax, "daily(s1,s2 [,n])");
    const char* ops[][2] = {{">", "Greater than"},
                            {"<", "Less than"},
                            {">=", "Greater than or equal"},
                            {"<=", "Less than or equal"},
                            {"==", "Equal"},
                            {"!=", "Not equal"},
                            {"&", "And"},
                            {"|", "Or"},
                            {"!", "Not"},
                            {"(", "Open parenthesis"},
                            {")", "Close parenthesis"},
                            {"%", "Percentage"},
                            {"=", "Assignment"}};
    // For an operator the name and the syntax are the same text. The category is reached through
    // back(), which relies on Operators being the last one.
    for (std::size_t i = 0; i < 13; ++i) {
        const exp_row* op = cats.back().entries[i];
        EXPECT_STREQ(op->name, ops[i][0]);
        EXPECT_STREQ(op->syntax, ops[i][0]);
        EXPECT_STREQ(op->description, ops[i][1]);
    }
}

namespace {

// Two expression fields allow a second builder to be tried while the first is open. The edit field
// cnt serves as a counter: each onchange appends a letter to it.
const char* const kFile = "VERSION 8.2\nPOSITION 40 30 400 200\nOK ok1\nCANCEL can1\n"
                          "DIALOG main, label(\"Exp\")\nBEGIN\n"
                          "EXP x1 10 10 300 ., label(\"Create...\")\n"
                          "EXP x2 10 40 300 .\n"
                          "EDIT cnt 10 70 100 .\n"
                          "END\nPROGRAM command\nBEGIN\nput \"display 1\"\nEND\n";

// Looked up anew at each call, since every opening makes a new window; 0 tells that no builder is
// open.
pal_hwnd builder() { return pal_findwindow("expdlgclass", nullptr); }
pal_hwnd item(int id) { return pal_getdlgitem(builder(), id); }
constexpr int FIELD = 11013, CATEGORIES = 10018, ENTRIES = 11025, HELP = 11038, OK = 10019, CANCEL = 10020;
// Keypad identifiers: the left block 10001 + 4n, the operators 10026 + 4n.
constexpr int KEY_5 = 10001 + 4 * 4, KEY_AND = 10001 + 4 * 13, KEY_PARENS = 10026 + 4 * 10;

// Returns the text of the first static child, so the category label has to come before other
// static controls among the builder's children. Without one the result is empty.
std::string label_text()
{
    for (const pal_hwnd c : pal_children(builder()))
        if (pal_getclassname(c) == PAL_STATIC)
            return pal_getwindowtext(c);
    return "";
}

// Entries and keys go in at the selection, so a test that wants to append must first collapse it
// at the end.
void caret_to_end(pal_hwnd edit)
{
    const long n = static_cast<long>(pal_getwindowtext(edit).size());
    pal_sendmessage(edit, EM_SETSEL, static_cast<pal_wparam>(n), n);
}

// The share of the main window's size at which the builder's edge lies.
int placed(int origin, int size, int margin)
{
    // All divisions but the last are whole-number ones, and the cuts matter. With size 1000 and
    // margin 392: (1000 - 392) / 2 = 304, 1000 / 304 = 3, 100 / 3 = 33, and the edge lies 330 past
    // the origin. The size must exceed the margin by at least 2, or the inner divisor is zero or
    // negative.
    return origin + static_cast<int>(size * ((100 / (size / ((size - margin) / 2))) / 100.0));
}

}  // namespace

// Takes one builder through insertion, refusal of a second one and Cancel, then another through
// OK. Each step ends with a user action whose effect the next step checks.
TEST(ExpBuilder, EntriesKeypadCancelAndOk)
{
    zdriver d;
    d.step([&] {
        write("t.dlg", kFile);
        d.submit("_dialog show t");
    });
    d.step([&] {
        // A failed ASSERT inside a step returns from that lambda only, not from the test.
        ASSERT_NE(dialog_window(), 0u);
        // The two fields append different letters, so cnt shows whose onchange ran and how often.
        set_action("t_dlg.main.x1", "onchange", "gaction main.cnt.append x");
        set_action("t_dlg.main.x2", "onchange", "gaction main.cnt.append y");
        ASSERT_TRUE(pal_user_click(window("t_dlg.main.x1", "cwnd")));
    });
    d.step([&] {
        const pal_hwnd w = builder();
        ASSERT_NE(w, 0u);
        EXPECT_EQ(pal_getwindowtext(w), "Expression builder");
        const pal_rect r = pal_getwindowrect(w);
        const pal_rect m = pal_getwindowrect(win_state.frame);
        EXPECT_EQ(r.width(), 400);
        EXPECT_EQ(r.height(), 312);
        EXPECT_EQ(r.left, placed(m.left, m.width(), 392));
        EXPECT_EQ(r.top, placed(m.top, m.height(), 266));
        // The main window is disabled while the builder is open and must be enabled again once it
        // closes.
        EXPECT_FALSE(pal_iswindowenabled(win_state.frame));
        EXPECT_EQ(pal_getfocus(), item(FIELD));
        EXPECT_EQ(label_text(), "Category:  Mathematical");
        EXPECT_EQ(pal_sendmessage(item(CATEGORIES), LB_GETCOUNT), 10);
        // The builder opens with the first category and its first entry chosen, which the help
        // line below confirms.
        EXPECT_EQ(pal_sendmessage(item(ENTRIES), LB_GETCOUNT), 33);
        EXPECT_EQ(pal_getwindowtext(item(HELP)), "abs(x):  The absolute value of x.");
        // The first round() of the list, double-clicked into the empty field.
        ASSERT_TRUE(pal_user_listselect(item(ENTRIES), 24, true));
    });
    d.step([&] {
        const pal_hwnd f = item(FIELD);
        // An entry is inserted with a blank on either side. In " round(x) " the x is character 7,
        // counted from 0, so the selection 7 to 8 covers just the argument, ready to be typed
        // over.
        EXPECT_EQ(pal_getwindowtext(f), " round(x) ");
        EXPECT_EQ(selection(f), (std::pair<long, long>{7, 8}));
        EXPECT_EQ(pal_getwindowtext(item(HELP)), "round(x):  x rounded to the nearest whole number.");
        // "( )" selects the blank between the parentheses; "5" replaces it.
        caret_to_end(f);
        ASSERT_TRUE(pal_user_clickid(builder(), KEY_PARENS));
    });
    d.step([&] {
        const pal_hwnd f = item(FIELD);
        EXPECT_EQ(pal_getwindowtext(f), " round(x) ( )");
        // The text before the key was 10 characters long, so "(" is character 10 and the selected
        // blank is character 11.
        EXPECT_EQ(selection(f), (std::pair<long, long>{11, 12}));
        // KEY_5 is 10001 + 4 * 4 = 10017.
        ASSERT_TRUE(pal_user_clickid(builder(), KEY_5));
    });
    d.step([&] {
        const pal_hwnd f = item(FIELD);
        EXPECT_EQ(pal_getwindowtext(f), " round(x) (5)");
        // Without this the caret would still be inside the parentheses and the next key would land
        // there.
        caret_to_end(f);
        // The key shown as one ampersand types one.
        EXPECT_EQ(pal_getwindowtext(item(KEY_AND)), "&&");
        ASSERT_TRUE(pal_user_clickid(builder(), KEY_AND));
    });
    d.step([&] {
        EXPECT_EQ(pal_getwindowtext(item(FIELD)), " round(x) (5)&");
        ASSERT_TRUE(pal_user_listselect(item(CATEGORIES), 2));
    });
    d.step([&] {
        EXPECT_EQ(label_text(), "Category:  Random numbers");
        EXPECT_EQ(pal_sendmessage(item(ENTRIES), LB_GETCOUNT), 2);
        // Set before the double click, because the entry goes in wherever the caret is at that
        // moment.
        caret_to_end(item(FIELD));
        ASSERT_TRUE(pal_user_listselect(item(ENTRIES), 1, true));
    });
    d.step([&] {
        const pal_hwnd f = item(FIELD);
        const std::string text = " round(x) (5)& invnorm(uniform()) ";
        EXPECT_EQ(pal_getwindowtext(f), text);
        const long end = static_cast<long>(text.size());
        // invnorm(uniform()) has no argument to fill in, so nothing is selected and the caret
        // rests after the closing blank.
        EXPECT_EQ(selection(f), (std::pair<long, long>{end, end}));
        // A second builder is refused with a box.
        ASSERT_TRUE(pal_user_click(window("t_dlg.main.x2", "cwnd")));
    });
    d.step([&] {
        // The box has to be answered before the first builder can be used further; the next step
        // checks that it survived the refusal.
        EXPECT_EQ(d.box_text(), "Only one expression builder may be open at a time.");
        d.answer(IDOK);
    });
    d.step([&] {
        ASSERT_NE(builder(), 0u);
        EXPECT_EQ(str("t_dlg.main.cnt.value"), "");  // the refused one ran no onchange
        ASSERT_TRUE(pal_user_clickid(builder(), CANCEL));
    });
    // Cancel leaves the field, but onchange runs once.
    d.step([&] {
        EXPECT_EQ(builder(), 0u);
        EXPECT_TRUE(pal_iswindowenabled(win_state.frame));
        // The builder held a long expression by now, and none of it may reach the field.
        EXPECT_EQ(str("t_dlg.main.x1.value"), "");
        EXPECT_EQ(str("t_dlg.main.cnt.value"), "x");
        // A byte 0xAE in the expression is kept through an insertion.
        ASSERT_EQ(call("t_dlg", "main.x1.setvalue \"p\xAEq\""), 0);
        ASSERT_TRUE(pal_user_click(window("t_dlg.main.x1", "cwnd")));
    });
    d.step([&] {
        const pal_hwnd f = item(FIELD);
        ASSERT_NE(f, 0u);
        // A hexadecimal escape takes in every hex digit that follows. The q ends it here; a letter
        // from a to f in its place would be read as part of the number.
        EXPECT_EQ(pal_getwindowtext(f), "p\xAEq");
        // Puts the caret between the p and the byte 0xAE, so that the insertion has to split the
        // text right beside that byte.
        pal_sendmessage(f, EM_SETSEL, 1, 1);
        ASSERT_TRUE(pal_user_listselect(item(ENTRIES), 0, true));
    });
    d.step([&] {
        EXPECT_EQ(pal_getwindowtext(item(FIELD)), "p abs(x) \xAEq");
        ASSERT_TRUE(pal_user_clickid(builder(), OK));
    });
    // OK: the field's change and the click's onchange.
    d.step([&] {
        EXPECT_EQ(builder(), 0u);
        EXPECT_EQ(str("t_dlg.main.x1.value"), "p abs(x) \xAEq");
        // The new text must be in the field on screen, cwnd2, as well as in the value member; cwnd
        // is the button that opens the builder.
        EXPECT_EQ(pal_getwindowtext(window("t_dlg.main.x1", "cwnd2")), "p abs(x) \xAEq");
        // One x dates from Cancel, the other two came after it. No y appears, so the refused
        // builder of x2 never ran its onchange.
        EXPECT_EQ(str("t_dlg.main.cnt.value"), "xxx");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}

// Covers the placement used when the main window is smaller than the builder, and closing by the
// system menu command in place of a button.
TEST(ExpBuilder, SmallMainWindowAndTheCloseBox)
{
    zdriver d;
    d.step([&] {
        write("t.dlg", kFile);
        d.submit("_dialog show t");
    });
    d.step([&] {
        ASSERT_NE(dialog_window(), 0u);
        // Only x1 needs an action here, as the second field stays unused.
        set_action("t_dlg.main.x1", "onchange", "gaction main.cnt.append x");
        // A main window too small for the share: the builder is centred on it.
        pal_movewindow(win_state.frame, 10, 20, 300, 200, true);
        ASSERT_TRUE(pal_user_click(window("t_dlg.main.x1", "cwnd")));
    });
    d.step([&] {
        const pal_hwnd w = builder();
        ASSERT_NE(w, 0u);
        const pal_rect r = pal_getwindowrect(w);
        // The differences are negative: 10 + (300 - 400) / 2 = -40 and, for the top, 20 + (200 -
        // 312) / 2 = -36. The builder is therefore allowed to begin left of and above the screen's
        // origin and is not moved back.
        EXPECT_EQ(r.left, 10 + (300 - 400) / 2);
        EXPECT_EQ(r.top, 20 + (200 - 312) / 2);
        // Gives the builder something to discard; with an empty field the check of x1.value would
        // prove nothing.
        pal_user_settext(item(FIELD), "1+1", 3, 3);
        // Posted, not sent, so the window is closed from the message loop and not in the middle of
        // this step.
        pal_postmessage(w, WM_SYSCOMMAND, SC_CLOSE);
    });
    // The close box discards, as Cancel does.
    d.step([&] {
        EXPECT_EQ(builder(), 0u);
        EXPECT_EQ(str("t_dlg.main.x1.value"), "");
        // One x: discarding runs onchange once here too.
        EXPECT_EQ(str("t_dlg.main.cnt.value"), "x");
        d.submit("exit, clear");
    });
    EXPECT_EQ(d.run(), 0);
}
