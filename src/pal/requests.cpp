// Modal requests that a view answers: message boxes, the common dialogs and
// popup menus.  Each request disables its owner (a popup menu does not),
// goes to the view, waits in a nested message loop for the answer and leaves
// an entry in the transcript.  Without a view a request takes its default
// answer at once.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "pal_internal.h"

namespace {

pal_hwnd root_of(pal_hwnd h)
{
    pal_window* w = pal_win(h);
    while (w && w->parent)
        w = pal_win(w->parent);
    return w ? w->handle : 0;
}

int default_result(const pal_request& r) { return r.kind == pal_reqkind::msgbox ? pal_msgbox_default(r.type) : 0; }

std::string detail_of(const pal_request& r)
{
    if (r.result == 0 && r.kind != pal_reqkind::msgbox)
        return {};
    char buf[64];
    switch (r.kind) {
    case pal_reqkind::open:
    case pal_reqkind::save: return r.file ? r.file->file : std::string();
    case pal_reqkind::print:
        return r.print ? r.print->printer + (r.print->file.empty() ? "" : "," + r.print->file) : std::string();
    case pal_reqkind::font:
        if (!r.font)
            return {};
        std::snprintf(buf, sizeof buf, ",%ld,%ld", r.font->font.height, r.font->font.weight);
        return r.font->font.face + buf;
    case pal_reqkind::colour:
        if (!r.colour)
            return {};
        std::snprintf(buf, sizeof buf, "%06x", r.colour->rgb & 0xFFFFFF);
        return buf;
    case pal_reqkind::folder: return r.folder ? r.folder->path : std::string();
    case pal_reqkind::menu: std::snprintf(buf, sizeof buf, "%d", r.result); return buf;
    default: return {};
    }
}

int run_request(pal_request& req)
{
    req.id = pal_st.next_request++;
    // A popup menu leaves its owner enabled, with its focus, as the platform's
    // does: it takes the mouse and the keys itself while it is open, and
    // what comes after its answer goes where it went before.
    const pal_hwnd ownroot = req.kind == pal_reqkind::menu ? 0 : root_of(req.owner);
    // The window with the keys, which a disabled owner loses and gets back
    // when the request closes, as the window system gives an owner its
    // focus again: keys typed after a box go where they went before it.
    const pal_hwnd hadfocus = pal_st.focus;
    const bool disabled = ownroot && !pal_enablewindow(ownroot, false);
    pal_st.requests.push_back(&req);
    if (pal_st.view)
        pal_st.view->request_opened(req);
    else {
        req.answered = true;
        req.result = default_result(req);
    }
    pal_modalloop([&] { return req.answered; });
    if (!req.answered) {  // the program is quitting: the default answer
        req.answered = true;
        req.result = default_result(req);
    }
    pal_st.requests.erase(std::remove(pal_st.requests.begin(), pal_st.requests.end(), &req), pal_st.requests.end());
    if (disabled && pal_iswindow(ownroot)) {
        pal_enablewindow(ownroot, true);
        if (!pal_st.focus && hadfocus && pal_iswindow(hadfocus) && pal_iswindowvisible(hadfocus) &&
            pal_iswindowenabled(hadfocus) && !pal_isiconic(root_of(hadfocus)))
            pal_setfocus(hadfocus);
    }
    if (pal_st.view)
        pal_st.view->request_closed(req);
    pal_transcript_entry e;
    e.kind = req.kind;
    e.caption = req.caption;
    e.text = req.text;
    e.type = req.type;
    e.result = req.result;
    e.detail = detail_of(req);
    pal_st.transcript.push_back(std::move(e));
    return req.result;
}

// Which menu item ids a popup offers (enabled items, submenus included).
bool menu_offers(pal_hmenu menu, int id, int depth = 0)
{
    if (depth > 16)
        return false;
    const int n = pal_getmenuitemcount(menu);
    for (int i = 0; i < n; ++i) {
        if (pal_hmenu sub = pal_getsubmenu(menu, i)) {
            if (menu_offers(sub, id, depth + 1))
                return true;
            continue;
        }
        if (pal_getmenuitemid(menu, i) == id) {
            const int st = pal_getmenustate(menu, static_cast<unsigned>(i), MF_BYPOSITION);
            return st >= 0 && !(st & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR));
        }
    }
    return false;
}

}  // namespace

// ---- Message boxes ------------------------------------------------------------------------------------

std::vector<int> pal_msgbox_buttons(unsigned type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

int pal_msgbox_default(unsigned type)
{
    const auto b = pal_msgbox_buttons(type);
    const std::size_t i = (type & MB_DEFMASK) >> 8;
    return i < b.size() ? b[i] : b.front();
}

const char* pal_buttonlabel(int id)
{
    switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    default: return "";
    }
}

int pal_messagebox(pal_hwnd owner, const char* text, const char* caption, unsigned type)
{
    pal_request req;
    req.kind = pal_reqkind::msgbox;
    req.owner = owner;
    req.text = text ? text : "";
    req.caption = caption ? caption : "Error";
    req.type = type;
    return run_request(req);
}

void pal_messagebeep(unsigned) { ++pal_st.beeps; }

std::uint64_t pal_beepcount() { return pal_st.beeps; }

// ---- Common dialogs ------------------------------------------------------------------------------------------

namespace {

// A chosen name without an extension gets the default one, as the file
// dialogs add it; a name longer than the caller's buffer is refused.
bool file_request(pal_openfilename& ofn, pal_reqkind kind, const char* caption)
{
    pal_request req;
    req.kind = kind;
    req.owner = ofn.owner;
    req.caption = ofn.title.empty() ? caption : ofn.title;
    req.file = &ofn;
    if (run_request(req) == 0 || ofn.file.empty())
        return false;
    const std::size_t slash = ofn.file.find_last_of('/');
    const std::string last = slash == std::string::npos ? ofn.file : ofn.file.substr(slash + 1);
    if (!ofn.defext.empty() && !last.empty() && last.find('.') == std::string::npos)
        ofn.file += "." + ofn.defext;
    return ofn.file.size() <= ofn.maxfile;
}

}  // namespace

bool pal_getopenfilename(pal_openfilename& ofn) { return file_request(ofn, pal_reqkind::open, "Open"); }

bool pal_getsavefilename(pal_openfilename& ofn) { return file_request(ofn, pal_reqkind::save, "Save As"); }

namespace {

// One of the other common dialogs: its record rides on the request.
template <class R>
bool dialog_request(pal_reqkind kind, R& rec, R* pal_request::*slot, const char* caption, const std::string& text = {})
{
    pal_request req;
    req.kind = kind;
    req.owner = rec.owner;
    req.caption = caption;
    req.text = text;
    req.*slot = &rec;
    return run_request(req) != 0;
}

}  // namespace

namespace {
const pal_printer factory_printer{};
std::unique_ptr<pal_printer> printer = std::make_unique<pal_printer>();
}  // namespace

const pal_printer* pal_defaultprinter() { return printer.get(); }

void pal_setdefaultprinter(const pal_printer* p) { printer = p ? std::make_unique<pal_printer>(*p) : nullptr; }

void pal_printer_reset() { pal_setdefaultprinter(&factory_printer); }

pal_dlgtemplate pal_printprogress_template()
{
    pal_dlgtemplate t;
    t.name = "PrintDlgBox";
    t.title = "Printing";
    t.w = 140;
    t.h = 70;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    t.items = {
        {PAL_STATIC, "Press Cancel to Abort", -1, 10, 8, 120, 10, SS_CENTER, 0},
        {PAL_STATIC, "", PRINTDLG_STATUS, 10, 22, 120, 10, SS_CENTER, 0},
        {PAL_BUTTON, "Cancel", IDCANCEL, 45, 44, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
    };
    return t;
}

bool pal_printdialog(pal_printdlg& pd)
{
    if (!printer)
        return false;
    if (pd.flags & PD_RETURNDEFAULT) {
        pd.printer = printer->name;
        return true;
    }
    if (pd.printer.empty())
        pd.printer = printer->name;
    return dialog_request(pal_reqkind::print, pd, &pal_request::print, "Print");
}

bool pal_choosefontdlg(pal_choosefont& cf) { return dialog_request(pal_reqkind::font, cf, &pal_request::font, "Font"); }

bool pal_choosecolordlg(pal_choosecolor& cc)
{
    return dialog_request(pal_reqkind::colour, cc, &pal_request::colour, "Color");
}

bool pal_browseforfolder(pal_browseinfo& bi)
{
    return dialog_request(pal_reqkind::folder, bi, &pal_request::folder, "Browse for Folder", bi.title);
}

int pal_trackpopupmenu(pal_hmenu menu, unsigned flags, int x, int y, pal_hwnd owner)
{
    if (!pal_ismenu(menu))
        return 0;
    pal_sendmessage(owner, WM_INITMENUPOPUP, menu, 0);
    pal_request req;
    req.kind = pal_reqkind::menu;
    req.owner = owner;
    req.menu = menu;
    req.x = x;
    req.y = y;
    req.type = flags;
    int chosen = run_request(req);
    if (chosen != 0 && !menu_offers(menu, chosen))
        chosen = 0;
    if (flags & TPM_RETURNCMD)
        return chosen;
    if (chosen != 0)
        pal_postmessage(owner, WM_COMMAND, pal_makewparam(static_cast<unsigned>(chosen), 0), 0);
    return chosen != 0 ? 1 : 0;
}

// ---- Views and answers ----------------------------------------------------------------------------------------

void pal_setview(pal_view* view) { pal_st.view = view; }

pal_view* pal_getview() { return pal_st.view; }

bool pal_openurl(const std::string& url) { return pal_st.view && !url.empty() && pal_st.view->open_url(url); }

bool pal_answer(int request_id, int result)
{
    for (pal_request* r : pal_st.requests) {
        if (r->id != request_id || r->answered)
            continue;
        if (r->kind == pal_reqkind::msgbox) {
            const auto b = pal_msgbox_buttons(r->type);
            if (std::find(b.begin(), b.end(), result) == b.end()) {
                // Escape closes a box that has Cancel, or one that has only OK.
                if (result == IDCANCEL && b.size() == 1 && b.front() == IDOK)
                    result = IDOK;
                else
                    return false;
            }
        }
        r->answered = true;
        r->result = result;
        return true;
    }
    return false;
}

std::vector<pal_request*> pal_openrequests() { return pal_st.requests; }

const char* pal_reqkindname(pal_reqkind kind)
{
    switch (kind) {
    case pal_reqkind::msgbox: return "msgbox";
    case pal_reqkind::open: return "open";
    case pal_reqkind::save: return "save";
    case pal_reqkind::print: return "print";
    case pal_reqkind::font: return "font";
    case pal_reqkind::colour: return "colour";
    case pal_reqkind::folder: return "folder";
    case pal_reqkind::menu: return "menu";
    }
    return "";
}

const std::vector<pal_transcript_entry>& pal_transcript() { return pal_st.transcript; }

void pal_transcript_clear() { pal_st.transcript.clear(); }

void pal_requests_reset()
{
    // Open requests belong to loops further up the stack: answer them so
    // that those loops end.
    for (pal_request* r : pal_st.requests) {
        r->answered = true;
        r->result = default_result(*r);
    }
    pal_st.requests.clear();
}
