// Button-like and list controls in a whole program driven as a user would:
// a dialog file in the working folder is shown with `_dialog show`, a radio
// button, a check box and a drop-down list are clicked and a colour chosen,
// and OK runs the command its PROGRAM builds from their values; the values
// are kept for the next opening.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/zdriver.h"
#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal.h"
#include "zanto/pal/pal_canvas.h"
#include "zanto/pal/pal_controls.h"

namespace {

const char* const kDialog = "VERSION 8.2\nPOSITION 40 30 300 120\nOK ok1\nCANCEL can1\n"
                            "LIST shown\nBEGIN\nOne\nTwo\nThree\nEND\n"
                            "LIST vals\nBEGIN\n1\n2\n3\nEND\n"
                            "DIALOG main, label(\"Pick\")\nBEGIN\n"
                            "RADIO r1 10 10 80 ., first label(Ten)\n"
                            "RADIO r2 10 30 80 ., label(Twenty)\n"
                            "RADIO r3 10 50 80 ., last label(Thirty)\n"
                            "CHECKBOX cb 10 80 80 ., label(Hundred)\n"
                            "COMBOBOX co 100 10 80 ., dropdownlist contents(shown) values(vals)\n"
                            "COLOR cl 100 40 40 ., default(0 0 0)\n"
                            "TEXT t 100 70 80 ., label(Sum) right\n"
                            "END\n"
                            "PROGRAM command\nBEGIN\nput \"display \" main.co\n"
                            "if main.r1 {\nput \"+10\"\n}\nif main.r2 {\nput \"+20\"\n}\nif main.r3 {\nput \"+30\"\n}\n"
                            "if main.cb {\nput \"+100\"\n}\nEND\n";

pal_hwnd page()
{
    for (const pal_hwnd c : pal_children(win_state.desk))
        if (pal_getclassname(c) == "resourceclass")
            for (const pal_hwnd p : pal_children(c))
                if (pal_getclassname(p) == "dialogclass")
                    return p;
    return 0;
}

// The controls take identifiers from 100 in the order of the file.
pal_hwnd item(int n) { return pal_getdlgitem(page(), 100 + n); }

}  // namespace

TEST(DialogControlsDriven, ChoicesBuildTheCommand)
{
    zdriver d;
    d.step([&] {
        std::ofstream("pick.dlg", std::ios::binary) << kDialog;
        d.submit("_dialog show pick");
    });
    d.step([&] {
        ASSERT_NE(page(), 0u);
        // The first radio button, an unchecked box, the first item.
        EXPECT_EQ(pal_sendmessage(item(0), BM_GETCHECK), BST_CHECKED);
        EXPECT_EQ(pal_sendmessage(item(3), BM_GETCHECK), BST_UNCHECKED);
        EXPECT_EQ(pal_getwindowtext(item(4)), "One");
        ASSERT_TRUE(pal_user_click(item(1)));
        ASSERT_TRUE(pal_user_click(item(3)));
        ASSERT_TRUE(pal_user_comboselect(item(4), 2));
        ASSERT_TRUE(pal_user_click(item(5)));
    });
    // The colour chooser starts from black; a user picks a blue.
    d.step([&] {
        pal_request* b = d.box();
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->kind, pal_reqkind::colour);
        EXPECT_EQ(b->colour->rgb, 0u);
        b->colour->rgb = 0x00FF0000;
        d.answer(1);
    });
    d.step([&] { ASSERT_TRUE(pal_user_clickid(pal_getparent(page()), 97)); });
    d.step([&] {
        EXPECT_EQ(page(), 0u);
        EXPECT_TRUE(d.results_contain(". display 3+20+100")) << d.results_text();
        EXPECT_EQ(d.last_line(), "123");
        d.submit("_dialog show pick");
    });
    // OK kept every choice.
    d.step([&] {
        EXPECT_EQ(pal_sendmessage(item(0), BM_GETCHECK), BST_UNCHECKED);
        EXPECT_EQ(pal_sendmessage(item(1), BM_GETCHECK), BST_CHECKED);
        EXPECT_EQ(pal_sendmessage(item(3), BM_GETCHECK), BST_CHECKED);
        EXPECT_EQ(pal_getwindowtext(item(4)), "Three");
        const auto fills = [] {
            std::uint32_t last = 0xFFFFFFFF;
            for (const pal_drawop& op : pal_canvas_draw(item(5)).ops)
                if (op.kind == pal_drawkind::fill)
                    last = op.colour;
            return last;
        };
        EXPECT_EQ(fills(), 0x0000FFu);
        EXPECT_EQ(pal_getwindowlong(item(6), GWL_STYLE) & SS_RIGHT, SS_RIGHT);
        ASSERT_TRUE(pal_user_clickid(pal_getparent(page()), 98));
    });
    d.step([&] { d.submit("exit, clear"); });
    EXPECT_EQ(d.run(), 0);
}
