// Modal requests with their transcript, dialogs, find and replace, property
// sheets and popup menus.
#include "pal_fixture.h"

using namespace paltest;

namespace {

TEST_F(PalTest, ScriptedBoxAnswerIsReturnedAndLogged)
{
    script_view view;
    view.answers.push_back([](pal_request& r) {
        EXPECT_EQ(r.kind, pal_reqkind::msgbox);
        EXPECT_EQ(r.caption, "Zanto");
        return IDCANCEL;
    });
    pal_setview(&view);
    const pal_hwnd t = top();
    EXPECT_EQ(pal_messagebox(t, "Are you sure?", "Zanto", MB_OKCANCEL | MB_ICONQUESTION), IDCANCEL);
    // The owner was disabled while the box was up, and is enabled again.
    EXPECT_TRUE(pal_iswindowenabled(t));
    ASSERT_EQ(pal_transcript().size(), 1u);
    const pal_transcript_entry& e = pal_transcript().back();
    EXPECT_EQ(e.text, "Are you sure?");
    EXPECT_EQ(e.result, IDCANCEL);
    EXPECT_EQ(e.type & MB_TYPEMASK, MB_OKCANCEL);
}

TEST_F(PalTest, BoxAnswersAreCheckedAgainstItsButtons)
{
    // Left open by the view, answered from the idle point of the box's loop.
    script_view view;
    pal_setview(&view);
    int attempts = 0;
    pal_setidlehook([&] {
        auto open = pal_openrequests();
        if (open.empty())
            return false;
        ++attempts;
        if (attempts == 1)
            EXPECT_FALSE(pal_answer(open.back()->id, IDOK));  // no OK on a Yes/No box
        else
            EXPECT_TRUE(pal_answer(open.back()->id, IDNO));
        return true;
    });
    EXPECT_EQ(pal_messagebox(0, "Exit Zanto...\nAre you sure?", "Close Zanto", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(attempts, 2);
    // Escape on an OK-only box is OK.
    pal_setidlehook([&] { return pal_answer(pal_openrequests().back()->id, IDCANCEL); });
    EXPECT_EQ(pal_messagebox(0, "note", "Zanto", MB_OK), IDOK);
}

TEST_F(PalTest, WithoutAViewBoxesTakeTheirDefault)
{
    EXPECT_EQ(pal_messagebox(0, "x", "Zanto", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(pal_messagebox(0, "x", "Zanto", MB_OKCANCEL), IDOK);
    EXPECT_EQ(pal_msgbox_buttons(MB_YESNOCANCEL), (std::vector<int>{IDYES, IDNO, IDCANCEL}));
    pal_openfilename ofn;
    EXPECT_FALSE(pal_getsavefilename(ofn));  // a common dialog is cancelled
    EXPECT_EQ(pal_transcript().size(), 3u);
}

TEST_F(PalTest, CommonDialogRecordsCarryTheAnswer)
{
    script_view view;
    view.answers.push_back([](pal_request& r) {
        EXPECT_EQ(r.kind, pal_reqkind::save);
        EXPECT_EQ(r.file->defext, "dta");
        r.file->file = "/data/auto.dta";
        r.file->filterindex = 2;
        return 1;
    });
    pal_setview(&view);
    pal_openfilename ofn;
    ofn.title = "Save Zanto Data File";
    ofn.filters = {{"Zanto Data (*.dta)", "*.dta"}, {"Zanto 7 Data (*.dta)", "*.dta"}};
    ofn.file = "*.dta";
    ofn.defext = "dta";
    ASSERT_TRUE(pal_getsavefilename(ofn));
    EXPECT_EQ(ofn.file, "/data/auto.dta");
    EXPECT_EQ(ofn.filterindex, 2);
    EXPECT_EQ(pal_transcript().back().caption, "Save Zanto Data File");
    EXPECT_EQ(pal_transcript().back().detail, "/data/auto.dta");
}

// A dialog like the exit question: static 1101 and three buttons.
pal_lresult three_button_proc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (msg == WM_INITDIALOG) {
        pal_setdlgitemtext(dlg, 1101, reinterpret_cast<const char*>(lp));
        return 1;
    }
    if (msg == WM_COMMAND) {
        const int id = static_cast<int>(pal_loword(wp));
        if (id == 6 || id == 7 || id == 2) {
            pal_enddialog(dlg, id);
            return 1;
        }
    }
    return 0;
}

pal_dlgtemplate three_buttons()
{
    pal_dlgtemplate t;
    t.name = "EXITSAVEDLG";
    t.title = "Exit";
    t.w = 200;
    t.h = 60;
    t.items = {{PAL_STATIC, "", 1101, 40, 10, 150, 20, SS_LEFT, 0},
               {PAL_BUTTON, "&Save", 6, 10, 40, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
               {PAL_BUTTON, "&Don't Save", 7, 70, 40, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
               {PAL_BUTTON, "Cancel", 2, 130, 40, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0}};
    return t;
}

TEST_F(PalTest, ModalDialogRunsUntilAButtonEndsIt)
{
    const pal_hwnd t = top();
    int step = 0;
    pal_setidlehook([&] {
        const pal_hwnd dlg = pal_modaldialog();
        if (!dlg)
            return false;
        EXPECT_EQ(pal_dialogname(dlg), "EXITSAVEDLG");
        EXPECT_EQ(pal_getdlgitemtext(dlg, 1101), "Save changes?");
        EXPECT_FALSE(pal_iswindowenabled(t));
        ++step;
        if (step == 1)
            pal_user_key(pal_getfocus(), VK_TAB);  // from Save to Don't Save
        else
            pal_user_key(pal_getfocus(), VK_RETURN);  // Enter: the default button
        return true;
    });
    EXPECT_EQ(pal_dialogbox(three_buttons(), t, three_button_proc, reinterpret_cast<pal_lparam>("Save changes?")), 6);
    EXPECT_TRUE(pal_iswindowenabled(t));
    EXPECT_EQ(pal_modaldialog(), 0u);
    // Escape is Cancel; a click is its button.
    pal_setidlehook([&] {
        pal_user_key(pal_getfocus(), VK_ESCAPE);
        return true;
    });
    EXPECT_EQ(pal_dialogbox(three_buttons(), t, three_button_proc, reinterpret_cast<pal_lparam>("x")), 2);
    pal_setidlehook([&] { return pal_user_clickid(pal_modaldialog(), 7); });
    EXPECT_EQ(pal_dialogbox(three_buttons(), t, three_button_proc, reinterpret_cast<pal_lparam>("x")), 7);
}

pal_findreplace* last_fr = nullptr;
int find_messages = 0;
pal_lresult find_owner(pal_hwnd h, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    if (msg == pal_findmsgstring()) {
        ++find_messages;
        last_fr = reinterpret_cast<pal_findreplace*>(lp);
        return 0;
    }
    return pal_defwindowproc(h, msg, wp, lp);
}

// A window of a class whose procedure counts the find dialog's messages.
pal_hwnd make_find_owner()
{
    pal_wndclass wc;
    wc.name = "FindOwner";
    wc.proc = find_owner;
    pal_registerclass(wc);
    return pal_createwindow(0, "FindOwner", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, 0, 0);
}

TEST_F(PalTest, FindDialogNotifiesItsOwner)
{
    const pal_hwnd owner = make_find_owner();
    pal_findreplace fr;
    fr.owner = owner;
    fr.find = "regress";
    const pal_hwnd dlg = pal_findtext(fr);
    ASSERT_NE(dlg, 0u);
    EXPECT_EQ(pal_getdlgitemtext(dlg, PAL_FIND_WHAT), "regress");
    find_messages = 0;
    pal_user_clickid(dlg, PAL_FIND_MATCHCASE);
    pal_user_clickid(dlg, IDOK);
    pal_msg m;
    while (pal_peekmessage(m, 0, PM_REMOVE))
        if (!pal_isdialogmessage(dlg, m))
            pal_dispatchmessage(m);
    ASSERT_EQ(find_messages, 1);
    EXPECT_EQ(last_fr, &fr);
    EXPECT_EQ(fr.flags & (FR_FINDNEXT | FR_MATCHCASE | FR_DOWN), FR_FINDNEXT | FR_MATCHCASE | FR_DOWN);
    // Cancel ends the dialog with FR_DIALOGTERM.
    pal_user_clickid(dlg, IDCANCEL);
    drain();
    EXPECT_EQ(find_messages, 2);
    EXPECT_TRUE(fr.flags & FR_DIALOGTERM);
    EXPECT_FALSE(pal_iswindow(dlg));
}

// Every control of the find and replace dialogs lies within the dialog, none
// overlapping another except the group box around its radio buttons; the
// owner can leave the whole-word box out.
TEST_F(PalTest, FindDialogsHoldTheirControls)
{
    const pal_hwnd owner = make_find_owner();
    const struct {
        bool replace;
        unsigned flags;
    } cases[] = {{false, FR_DOWN}, {false, FR_DOWN | FR_HIDEWHOLEWORD}, {true, FR_DOWN}};
    for (const auto& c : cases) {
        pal_findreplace fr;
        fr.owner = owner;
        fr.flags = c.flags;
        const pal_hwnd dlg = c.replace ? pal_replacetext(fr) : pal_findtext(fr);
        ASSERT_NE(dlg, 0u);
        EXPECT_EQ(pal_getdlgitem(dlg, PAL_FIND_WHOLEWORD) != 0, !(c.flags & FR_HIDEWHOLEWORD));
        const pal_rect client = pal_getclientrect(dlg);
        const pal_point o = pal_clienttoscreen(dlg, {0, 0});
        std::vector<std::pair<pal_rect, bool>> boxes;
        for (pal_hwnd k : pal_children(dlg)) {
            pal_rect r = pal_getwindowrect(k);
            r.left -= o.x, r.right -= o.x, r.top -= o.y, r.bottom -= o.y;
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
                << pal_getwindowtext(k) << " lies outside the dialog (replace " << c.replace << ")";
            const bool group =
                (pal_getwindowlong(k, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX && pal_getclassname(k) == PAL_BUTTON;
            for (const auto& [b, bgroup] : boxes) {
                if (!group && !bgroup) {
                    EXPECT_FALSE(r.left < b.right && b.left < r.right && r.top < b.bottom && b.top < r.bottom)
                        << pal_getwindowtext(k) << " overlaps another control";
                }
            }
            boxes.emplace_back(r, group);
        }
        pal_destroywindow(dlg);
    }
}

int applies = 0;
pal_lresult page_proc(pal_hwnd dlg, unsigned msg, pal_wparam, pal_lparam lp)
{
    if (msg == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const pal_nmhdr*>(lp);
        if (hdr->code == PSN_APPLY) {
            ++applies;
            pal_setwindowlong(dlg, DWL_MSGRESULT, 0);
            return 1;
        }
        if (hdr->code == PSN_KILLACTIVE) {
            // This page does not let go while its edit is empty.
            const bool empty = pal_getdlgitemtext(dlg, 100).empty();
            pal_setwindowlong(dlg, DWL_MSGRESULT, empty ? 1 : 0);
            return 1;
        }
    }
    return 0;
}

TEST_F(PalTest, PropertySheetAppliesEveryVisitedPage)
{
    pal_propsheet sheet;
    sheet.caption = "General Preferences";
    for (const char* title : {"Colors", "Windowing"}) {
        pal_propsheetpage p;
        p.tpl.title = title;
        p.tpl.w = 150;
        p.tpl.h = 80;
        p.tpl.items = {{PAL_EDIT, "", 100, 5, 5, 60, 12, WS_TABSTOP, 0}};
        p.proc = page_proc;
        sheet.pages.push_back(p);
    }
    applies = 0;
    int step = 0;
    pal_setidlehook([&] {
        const pal_hwnd dlg = pal_modaldialog();
        if (!dlg)
            return false;
        const pal_hwnd tab = pal_getdlgitem(dlg, 0x3020);
        const auto page = static_cast<pal_hwnd>(pal_sendmessage(dlg, PSM_GETCURRENTPAGEHWND));
        switch (step++) {
        case 0: pal_user_tabselect(tab, 1); break;  // refused: the page's edit is empty
        case 1:
            EXPECT_EQ(pal_sendmessage(tab, TCM_GETCURSEL), 0);
            pal_setdlgitemtext(page, 100, "x");
            pal_user_tabselect(tab, 1);
            break;
        case 2:
            EXPECT_EQ(pal_sendmessage(tab, TCM_GETCURSEL), 1);
            pal_setdlgitemtext(page, 100, "y");
            pal_user_clickid(dlg, IDOK);
            break;
        default: return false;
        }
        return true;
    });
    EXPECT_EQ(pal_propertysheet(sheet), 1);
    EXPECT_EQ(applies, 2);
}

TEST_F(PalTest, PopupMenuChoiceIsCheckedAndPosted)
{
    const pal_hwnd t = top();
    const pal_hmenu pop = pal_createpopupmenu();
    pal_appendmenu(pop, MF_STRING, 0xF700, "&Copy Review Contents to the Clipboard");
    pal_appendmenu(pop, MF_STRING | MF_GRAYED, 0xF300, "&Save Review Contents...");
    script_view view;
    view.answers.push_back([](pal_request&) { return 0xF300; });  // grey: no choice
    view.answers.push_back([](pal_request&) { return 0xF700; });
    pal_setview(&view);
    EXPECT_EQ(pal_trackpopupmenu(pop, TPM_RETURNCMD, 5, 5, t), 0);
    seen_log.clear();
    EXPECT_EQ(pal_trackpopupmenu(pop, TPM_RIGHTALIGN, 5, 5, t), 1);
    drain();
    bool got = false;
    for (const auto& s : seen_log)
        got |= s.hwnd == t && s.msg == WM_COMMAND && pal_loword(s.wp) == 0xF700;
    EXPECT_TRUE(got);
}

TEST_F(PalTest, PopupMenuLeavesItsOwnerEnabledWithItsFocus)
{
    const pal_hwnd t = top();
    const pal_hwnd field = pal_createwindow(0, PAL_EDIT, "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, t, 1);
    pal_setfocus(field);
    const pal_hmenu pop = pal_createpopupmenu();
    pal_appendmenu(pop, MF_STRING, 0xF200, "&Font...");
    script_view view;
    bool enabled = false;
    view.answers.push_back([&](pal_request&) {
        enabled = pal_iswindowenabled(t) && pal_getfocus() == field;
        return 0;
    });
    pal_setview(&view);
    EXPECT_EQ(pal_trackpopupmenu(pop, TPM_RETURNCMD, 5, 5, field), 0);
    EXPECT_TRUE(enabled) << "the owner enabled, its focus kept, while the menu is open";
    EXPECT_EQ(pal_getfocus(), field);
    pal_destroymenu(pop);
}

}  // namespace
