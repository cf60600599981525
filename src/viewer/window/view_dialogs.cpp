// The dialogs that request kinds 1-7 open before their request: one text
// field (remembered between uses), OK and Cancel, and for some a Browse
// button (a file or a folder) or the keyword dialog's choice of sources.
// OK with an empty field counts as Cancel; the text is trimmed and one pair
// of surrounding double quotes removed.
#include <string>

#include "zanto/frontend/frontend.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/core/sites.h"
#include "zanto/viewer_window/viewer.h"
#include "viewer_window.h"

namespace {

// The remembered texts: 256 characters each; the two site dialogs share one,
// which starts as the maker's web site.
std::string& sitebuffer()
{
    // Looked up on the first call, not at program start. Every later call returns the same string,
    // so a site entered in the download dialog is offered again in the update dialog.
    static std::string text = site_address(site_id::web);
    return text;
}
// Each starts empty and is lent to a dialog through textdlg::buffer, changing on OK with a
// non-empty field.
std::string cmdbuffer, adobuffer, keywordbuffer;

enum class browse_kind { none, file, folder };

// What a dialog procedure works with.
struct textdlg {
    // Borrowed, and must be set before run_textdlg: WM_INITDIALOG reads through it without a null
    // test.
    std::string* buffer = nullptr;
    browse_kind browse = browse_kind::none;
    // Read to preselect a radio button and written back on OK; after Cancel it still holds the
    // starting value.
    int choice = 1;  // the keyword dialog: 1 documentation, 2 net, 3 all
    bool keyword = false;
};

// Trims spaces but not tabs, then strips one pair of quotes, so blanks inside the quotes survive.
// A field holding just "" comes out empty and therefore counts as Cancel, while a single quote
// character is kept, being shorter than two.
std::string clean(std::string s)
{
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    // The second argument is a length, hence the + 1: with text from position 2 to 5 it takes 5 -
    // 2 + 1 = 4 characters.
    s = s.substr(b, s.find_last_not_of(' ') - b + 1);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

void browse_file(pal_hwnd dlg)
{
    pal_openfilename ofn;
    ofn.owner = dlg;
    ofn.filters = {{"QTX Files (*.qtx)", "*.qtx"}, {"Log Files (*.log)", "*.log"},  {"Do Files (*.do)", "*.do"},
                   {"Ado Files (*.ado)", "*.ado"}, {"Text Files (*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}};
    ofn.file = "*.qtx";
    ofn.title = "Choose File Name";
    ofn.flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // Leaving the file dialog without a choice keeps whatever the field already held.
    if (!pal_getopenfilename(ofn) || ofn.file.empty())
        return;
    // EM_LIMITTEXT restrains typing but not text set by the program, so the path is cut here to
    // stay within the field's 255.
    pal_setdlgitemtext(dlg, VIEW_DLG_TEXT, ofn.file.substr(0, 254).c_str());
}

void browse_folder(pal_hwnd dlg)
{
    pal_browseinfo bi;
    bi.owner = dlg;
    bi.title = "Select a folder:";
    if (!pal_browseforfolder(bi))
        return;
    // Only an absolute path is accepted; for anything else the message appears and the field keeps
    // its text.
    if (bi.path.empty() || bi.path[0] != '/') {
        const std::string line = "The folder you selected, \"" + bi.path + "\",";
        win_msgboxfor(0, dlg, line.c_str(), "can not be mapped to a local or network directory.");
        return;
    }
    pal_setdlgitemtext(dlg, VIEW_DLG_TEXT, bi.path.substr(0, 254).c_str());
}

// Gives null until WM_INITDIALOG has stored the record, which is why WM_COMMAND tests the result.
textdlg* record_of(pal_hwnd dlg) { return reinterpret_cast<textdlg*>(pal_getwindowlong(dlg, GWL_USERDATA)); }

// Ends the dialog with 1 for an accepted text and 0 otherwise, the value run_textdlg compares. The
// record lives on the stack of the function that opened the dialog, so it is valid just while the
// modal call lasts.
pal_lresult textdlgproc(pal_hwnd dlg, unsigned msg, pal_wparam wp, pal_lparam lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        auto* r = reinterpret_cast<textdlg*>(lp);
        // Only this message carries the record in lp, so it is stored on the window for the
        // commands that follow.
        pal_setwindowlong(dlg, GWL_USERDATA, lp);
        pal_senddlgitemmessage(dlg, VIEW_DLG_TEXT, EM_LIMITTEXT, 255);
        pal_setdlgitemtext(dlg, VIEW_DLG_TEXT, r->buffer->substr(0, 255).c_str());
        // Selects the whole remembered text, so that typing replaces it.
        pal_senddlgitemmessage(dlg, VIEW_DLG_TEXT, EM_SETSEL, 0, -1);
        if (r->keyword)
            pal_checkdlgbutton(dlg, r->choice == 2 ? VIEW_DLG_NET : VIEW_DLG_DOCS, BST_CHECKED);
        pal_setfocus(pal_getdlgitem(dlg, VIEW_DLG_TEXT));
        // Returning 0 here tells the dialog manager that the focus has been set already; otherwise
        // it would choose the control itself.
        return 0;
    }
    case WM_COMMAND: {
        textdlg* r = record_of(dlg);
        if (!r)
            return 0;
        switch (pal_loword(wp)) {
        case IDOK: {
            const std::string text = clean(pal_getdlgitemtext(dlg, VIEW_DLG_TEXT));
            // Leaves before the buffer is written, so an empty OK does not wipe the remembered
            // text.
            if (text.empty()) {
                pal_enddialog(dlg, 0);
                return 1;
            }
            *r->buffer = text.substr(0, 255);
            if (r->keyword)
                r->choice = pal_isdlgbuttonchecked(dlg, VIEW_DLG_ALL)   ? 3
                            : pal_isdlgbuttonchecked(dlg, VIEW_DLG_NET) ? 2
                                                                        : 1;
            pal_enddialog(dlg, 1);
            return 1;
        }
        case IDCANCEL: pal_enddialog(dlg, 0); return 1;
        case VIEW_DLG_BROWSE:
            if (r->browse == browse_kind::file)
                browse_file(dlg);
            else if (r->browse == browse_kind::folder)
                browse_folder(dlg);
            return 1;
        default: return 0;
        }
    }
    default: return 0;
    }
}

// A dialog of one labelled field; true on OK with the text in the buffer.
bool run_textdlg(const char* name, const char* title, const char* label, textdlg& r)
{
    pal_dlgtemplate t;
    t.name = name;
    t.title = title;
    t.w = 260;
    // The third radio button starts at 40 + 26 = 66 and ends at 76, which needs the taller box;
    // without the radio buttons the lowest control is Browse, ending at 41 + 14 = 55.
    t.h = r.keyword ? 96 : 62;
    t.items.push_back({PAL_STATIC, label, -1, 7, 7, 200, 10, SS_LEFT, 0});
    t.items.push_back({PAL_EDIT, "", VIEW_DLG_TEXT, 7, 20, 190, 13, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 0});
    int y = 40;
    if (r.keyword) {
        // WS_GROUP here and again on OK bounds the radio group, so that checking one of the three
        // clears the other two.
        t.items.push_back({PAL_BUTTON, "Search &documentation and FAQs", VIEW_DLG_DOCS, 7, y, 190, 10,
                           BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 0});
        t.items.push_back(
            {PAL_BUTTON, "Search &net resources", VIEW_DLG_NET, 7, y + 13, 190, 10, BS_AUTORADIOBUTTON, 0});
        t.items.push_back({PAL_BUTTON, "Search  &all", VIEW_DLG_ALL, 7, y + 26, 190, 10, BS_AUTORADIOBUTTON, 0});
    }
    t.items.push_back({PAL_BUTTON, "OK", IDOK, 203, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0});
    t.items.push_back({PAL_BUTTON, "Cancel", IDCANCEL, 203, 24, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0});
    if (r.browse != browse_kind::none)
        t.items.push_back({PAL_BUTTON, "Browse...", VIEW_DLG_BROWSE, 203, 41, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0});
    // Any result but 1 counts as Cancel.
    return pal_dialogbox(t, win_state.frame, textdlgproc, reinterpret_cast<pal_lparam>(&r)) == 1;
}

bool textdialog(const char* name, const char* title, const char* label, std::string& buffer, browse_kind browse,
                std::string& text)
{
    textdlg r;
    r.buffer = &buffer;
    r.browse = browse;
    if (!run_textdlg(name, title, label, r))
        return false;
    text = buffer;
    return true;
}

}  // namespace

// Reachable from outside the dialogs because view_helpmenu puts the open log's name in it for the
// time of one request.
std::string& view_viewdlgbuffer()
{
    static std::string text;
    return text;
}

// The source is added to the returned text and not to the buffer, so it does not pile up between
// uses: "linear models" with net checked returns "linear models, net" but is remembered as "linear
// models".
bool view_keyworddlg(bool net, std::string& text)
{
    textdlg r;
    r.buffer = &keywordbuffer;
    r.keyword = true;
    // The source is not remembered like the keywords; each opening starts from the caller's net.
    r.choice = net ? 2 : 1;
    if (!run_textdlg("Looksrch", "Keyword Search", "Keywords:", r))
        return false;
    text = keywordbuffer;
    if (r.choice == 2)
        text += ", net";
    else if (r.choice == 3)
        text += ", all";
    return true;
}

bool view_cmddlg(std::string& text)
{
    return textdialog("Command", "Zanto Command", "Command:", cmdbuffer, browse_kind::none, text);
}

bool view_adosrchdlg(std::string& text)
{
    return textdialog("Adosrch", "Search Installed Programs", "Search for:", adobuffer, browse_kind::none, text);
}

bool view_netfromdlg(std::string& text)
{
    return textdialog("Netfrom", "Choose Download Site", "Download site:", sitebuffer(), browse_kind::folder, text);
}

bool view_updfromdlg(std::string& text)
{
    return textdialog("Updfrom", "Choose Official Update Site", "Update site:", sitebuffer(), browse_kind::folder,
                      text);
}

bool view_viewdlg(std::string& text)
{
    return textdialog("View", "Choose File to View", "File or URL:", view_viewdlgbuffer(), browse_kind::file, text);
}

// Turns a dialog kind into the document kind that view_load goes on with, and replaces the text by
// that request's argument. On Cancel or an unknown kind both stay as they were.
bool view_kinddlg(int& kind, std::string& text)
{
    std::string t;
    switch (kind) {
    case 1:
        if (!view_adosrchdlg(t))
            return false;
        kind = 16;
        // For the entry graph the argument becomes , find("graph") and the request is one for kind
        // 16.
        text = ", find(\"" + t + "\")";
        return true;
    case 2:
        if (!view_cmddlg(t))
            return false;
        kind = 12;
        text = t;
        return true;
    case 3:
    case 5:
        // Kinds 3 and 5 open the same dialog and differ in the preselected source: net for 3,
        // documentation for 5.
        if (!view_keyworddlg(kind == 3, t))
            return false;
        kind = 14;
        text = t;
        return true;
    case 4:
        if (!view_netfromdlg(t))
            return false;
        kind = 15;
        // The dialog has removed a surrounding pair of quotes, so adding one here gives a single
        // pair whether or not the user typed them, and a path with blanks stays together.
        text = "from \"" + t + "\"";
        return true;
    case 6:
        if (!view_updfromdlg(t))
            return false;
        kind = 17;
        text = "from \"" + t + "\"";
        return true;
    case 7:
        if (!view_viewdlg(t))
            return false;
        kind = 19;
        text = "\"" + t + "\"";
        return true;
    default: return false;
    }
}
