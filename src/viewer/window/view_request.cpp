// Viewer requests: every document the Viewer shows is a request (a kind and
// an argument) carried out here.  A request may first open a dialog, may be
// refused while the interpreter is busy, and for the document kinds pushes
// an entry on the Viewer's history of 20, has the dispatcher print the
// document into it and shows it: title, command field, marker.  Back,
// Refresh, the `view`/`whelp` commands, the Help menu, the help of dialogs
// and the browser launch are here too.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/core/interp_state.h"
#include "zanto/frontend/menus.h"
#include "zanto/net/packages.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/data/command_record.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/core/sites.h"
#include "zanto/textwin/textwin.h"
#include "zanto/help/help.h"
#include "zanto/viewer_window/viewer.h"
#include "viewer_window.h"

namespace {

std::string trimmed(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(' ');
    // Without this exit a blank string would make substr start at npos, which throws
    // std::out_of_range.
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A command runs or --more-- waits: requests that change the interpreter's
// state are refused then.
bool interp_busy() { return interp_state.busy || (view_hooks.morewaiting && view_hooks.morewaiting()); }

void busy_box()
{
    win_msgbox(0, "Zanto is busy and cannot accept your request", "or there is a --more-- in the Results window.",
               "Please try again later.");
}

// The Viewer-busy flag and the disabled Refresh button for the time of one
// request, released on every way out.
class request_scope {
public:
    // Sets the flag without looking at it, so view_load must test viewer_busy first. Button 1 is
    // Refresh.
    explicit request_scope(view_window* v) : v_(v)
    {
        viewer_busy = true;
        view_enablebutton(v_, 1, false);
    }
    ~request_scope() { end(); }
    // May be called early, before control passes to code that needs the Viewer free. The active_
    // mark then keeps the destructor from releasing a second time, which could clear the flag of a
    // later request.
    void end()
    {
        if (!active_)
            return;
        active_ = false;
        view_endrequest(v_);
    }
    request_scope(const request_scope&) = delete;
    request_scope& operator=(const request_scope&) = delete;

private:
    view_window* v_;
    bool active_ = true;
};

// Kind 20 has no word here; view_titletext and view_cmdtext deal with it themselves.
const char* kind_word(int kind)
{
    switch (kind) {
    case 10: return "adorm";
    case 12: return "help";
    case 14: return "search";
    case 15: return "net";
    case 16: return "ado";
    case 17: return "update";
    case 18: return "rnethelp";
    case 19: return "view";
    default: return "UNKNOWN";
    }
}

const view_histentry* current_entry(const view_window* v)
{
    // A negative current means that no page is held. The upper bound includes VIEW_HISTMAX itself,
    // because a Refresh of a full history puts its page in that extra slot. The pointer refers to
    // a slot, so it is good only until entries are moved or freed.
    const view_history* h = v->history;
    if (!h || h->current < 0 || h->current > VIEW_HISTMAX)
        return nullptr;
    return &h->entries[h->current];
}

// A Refresh loads its document into the spare slot above a full history.
bool refreshing = false;

// Kinds 1-7 have been turned into one of these by view_kinddlg before the test. Kind 13 is not
// among them and ends in the unknown link message.
bool document_kind(int kind) { return kind == 10 || kind == 12 || (kind >= 14 && kind <= 20); }

// The marker after the last "##": at most 70 characters, cut at its last
// "|", at most 32 kept; the text ends before the "##".
std::string take_marker(std::string& text)
{
    // For "regress##options|more" the text becomes "regress" and the marker "options". Searching
    // from the end leaves an earlier "##" in the text.
    const std::size_t at = text.rfind("##");
    if (at == std::string::npos)
        return {};
    std::string marker = text.substr(at + 2);
    text.resize(at);
    if (marker.size() > 70)
        marker.resize(70);
    // Searched after the cut to 70, so a bar further along has no effect.
    const std::size_t bar = marker.rfind('|');
    if (bar != std::string::npos)
        marker.resize(bar);
    if (marker.size() > 32)
        marker.resize(32);
    return marker;
}

// A result of 1 from dlg_builtin means that the name goes on to dlg_invoke; any other result ends
// the matter. Each hook may be unset and is tested before its call.
void open_named_dialog(const std::string& name)
{
    // A built-in dialog first; any other name is a dialog file.
    if (menu_hooks.dlg_builtin && menu_hooks.dlg_builtin(name.c_str()) != 1)
        return;
    if (!menu_hooks.dlg_invoke)
        return;
    const int rc = menu_hooks.dlg_invoke(name.c_str());
    if (rc && menu_hooks.dlg_invokeerror)
        menu_hooks.dlg_invokeerror(rc, name.c_str());
}

// The entry owns its spool, while a window showing it merely borrows the pointer. Callers that
// free the page on show must point v->spool elsewhere before the next paint, and adjusting current
// is left to them too.
void free_entry(view_histentry& e)
{
    view_spoolfree(e.spool);
    e = view_histentry{};
}

}  // namespace

// ---- Records and windows ---------------------------------------------------------------------

view_window* view_mainviewer() { return &view_viewer; }

bool view_isviewer(pal_hwnd window)
{
    return window && pal_iswindow(window) && pal_getclassname(window) == WCLASS_VIEWER;
}

view_window* view_fromwindow(pal_hwnd window)
{
    // The class is checked before the window's user data is read, since in a window of another
    // class that value need not be a view_window.
    if (!view_isviewer(window))
        return nullptr;
    return reinterpret_cast<view_window*>(pal_getwindowlong(window, GWL_USERDATA));
}

view_window* view_topviewer()
{
    if (!win_state.desk || !pal_iswindow(win_state.desk))
        return nullptr;
    // The first Viewer in the order given by pal_children is taken as the topmost.
    for (pal_hwnd c : pal_children(win_state.desk))
        if (view_isviewer(c))
            return view_fromwindow(c);
    return nullptr;
}

void view_endrequest(view_window* v)
{
    // The flag is one for all Viewers, while the button belongs to the window of this request.
    viewer_busy = false;
    view_enablebutton(v, 1, true);
}

// ---- Titles and the command field -------------------------------------------------------------

std::string view_titletext(const view_window* v)
{
    const view_histentry* e = current_entry(v);
    if (!e)
        return "Zanto Viewer";
    // These arguments get fixed titles whatever the kind. Otherwise the title is built from kind
    // and argument, so kind 12 with regress gives "Zanto Viewer [help regress]".
    if (e->argument == "whatsnew")
        return "Zanto Viewer [What's New?]";
    if (e->argument == "viewer")
        return "Zanto Viewer [Advice on Help]";
    if (e->argument == "contents")
        return "Zanto Viewer [Help Contents]";
    if (e->argument == "news" || e->kind == 20)
        return "Zanto Viewer [Latest Zanto News]";
    return std::string("Zanto Viewer [") + kind_word(e->kind) + " " + e->argument + "]";
}

std::string view_cmdtext(const view_window* v)
{
    const view_histentry* e = current_entry(v);
    if (!e)
        return {};
    std::string text;
    switch (e->kind) {
    case 10: text = "adorm " + e->argument; break;
    case 18: text = "rnethelp " + e->argument; break;
    case 12:
    case 14:
    case 15:
    case 16:
    case 17:
    case 19: text = std::string(kind_word(e->kind)) + " " + e->argument; break;
    case 20: text = "news"; break;
    default: text = e->argument; break;
    }
    // The marker was split off when the page was loaded and is joined on again, so help for
    // regress at marker options reads "help regress##options".
    if (!e->marker.empty())
        text += "##" + e->marker;
    return text;
}

void view_settitle(pal_hwnd frame, view_window* v)
{
    const view_histentry* e = current_entry(v);
    // Showing a net page also brings back the package state that view_dispatch returned for it, so
    // going Back to a page returns to its state as well. This happens even when there is no frame
    // to title.
    if (e && e->kind == 15)
        net_restorestate(e->netstate);
    if (frame && pal_iswindow(frame))
        pal_setwindowtext(frame, view_titletext(v).c_str());
}

void view_setcmdtext(view_window* v, pal_hwnd cmdfield)
{
    if (cmdfield && pal_iswindow(cmdfield))
        pal_setwindowtext(cmdfield, view_cmdtext(v).c_str());
}

// The caller must have set v->spool, newest and top for the page, because the scroll bar and the
// painting work from the window's fields and not from the entry.
void view_showentry(view_window* v, pal_hwnd cmdfield)
{
    view_settitle(v->frame, v);
    view_setcmdtext(v, cmdfield);
    view_setscroll(v);
    view_paint(v);
    view_raise(v);
}

void view_restoreentry(int index, view_window* v)
{
    view_history* h = v->history;
    // An index of -1 is ignored, which view_load relies on when it fails with an empty history.
    if (!h || index < 0 || index > VIEW_HISTMAX)
        return;
    view_histentry& e = h->entries[index];
    v->spool = e.spool;
    v->storekind = 1;
    // view_load closes the spool of a page it leaves, so a closed one is opened again before the
    // window paints from it.
    if (e.spool && e.spool->fd < 0)
        view_spoolreopen(e.spool);
    v->newest = e.newest;
    v->top = e.top;
    view_setscroll(v);
    view_paint(v);
}

// ---- Loading -------------------------------------------------------------------------------------

bool view_load(view_window* v, const char* text, int kind)
{
    v->lastfinished = true;
    // This test must come before the scope is made: the scope's destructor would otherwise clear
    // the flag of the request that is still running.
    if (viewer_busy)
        return false;
    request_scope scope(v);
    view_clearsel(v);
    std::string t = text ? text : "";
    const std::string marker = take_marker(t);
    // A negative kind means that the text itself decides; -2 differs from -1 in the second
    // argument given to the parser.
    if (kind < 0) {
        if (trimmed(t).empty())
            return false;
        kind = view_parselink(t, kind == -2);
    }
    // The dialog comes before the busy test so that the test sees the final kind: kind 1 becomes
    // 16 and can be refused, while kind 2 becomes 12 and passes.
    if (kind >= 1 && kind <= 7 && !view_kinddlg(kind, t))
        return false;
    // Help (12) and search (14) are left out, so they can be read while a command runs.
    if ((kind == 10 || (kind >= 15 && kind <= 22)) && interp_busy()) {
        busy_box();
        return false;
    }
    switch (kind) {
    case 8: con_moreclear(); return false;
    case 9: view_browse(t.c_str()); return false;
    case 10:
        // The message box answers 0 for OK, here and for kind 22.
        if (win_msgbox(3, "Uninstall package?") != 0)
            return false;
        break;
    case 11:
        // Released first, so that the command finds the Viewer free; otherwise the flag of this
        // request would still be up while it runs.
        scope.end();
        if (v->frame && pal_iswindow(v->frame) && v->enabled[0])
            view_command(0, v);
        return false;
    case 21:
        // The command is handed to the console as if typed, followed by Enter. Kind 22 does the
        // same after asking.
        con_pushstr(t.c_str());
        con_pushkey('\r');
        return false;
    case 22:
        if (win_msgbox(3, "About to execute the following command:", t.c_str(), "OK to continue, Cancel to abort") ==
            0) {
            con_pushstr(t.c_str());
            con_pushkey('\r');
        }
        return false;
    case 23: open_named_dialog(trimmed(t)); return false;
    default:
        if (!document_kind(kind)) {
            char msg[64];
            std::snprintf(msg, sizeof msg, "Unknown link type: %d", kind);
            win_msgbox(0, msg);
            return false;
        }
        break;
    }

    // A document: the history grows by one entry (dropping the oldest when full).
    const bool hadwindow = v->frame && pal_iswindow(v->frame);
    // The window stays unseen until the document has succeeded; a failed first request returns
    // before view_open and so does not put up an empty Viewer.
    if (!hadwindow)
        view_createunseen(v);
    if (!v->history) {
        v->history = new (std::nothrow) view_history;
        if (!v->history) {
            win_msgbox(0, "Unable to allocate memory necessary for Viewer");
            return false;
        }
    }
    view_history& h = *v->history;
    // With a VIEW_HISTMAX of 20, a current of 19 means full: entries 1-19 move down to 0-18,
    // current becomes 18 and the new page takes 19. A Refresh skips this, as its page replaces
    // another and the oldest need not go.
    if (h.current == VIEW_HISTMAX - 1 && !refreshing) {
        free_entry(h.entries[0]);
        std::move(h.entries + 1, h.entries + VIEW_HISTMAX, h.entries);
        // The moved entry leaves its spool pointer behind in the last slot; clearing it keeps two
        // entries from owning one spool.
        h.entries[VIEW_HISTMAX - 1] = view_histentry{};
        --h.current;
    }
    int previouskind = 0;
    if (h.current >= 0) {
        view_histentry& cur = h.entries[h.current];
        if (cur.spool)
            view_spoolclose(cur.spool);
        // While a page is on show its position lives in the window; it is copied to the entry on
        // leaving, so that Back returns to the same line.
        cur.top = v->top;
        cur.newest = v->newest;
        previouskind = cur.kind;
    }
    // Allocated before current advances, so on failure the page shown before is still the current
    // entry and can be restored, with its spool reopened.
    view_spool* spool = view_spoolnew(VIEW_SPOOLBUF);
    if (!spool) {
        win_msgbox(0, "Unable to allocate memory necessary for Viewer");
        view_restoreentry(h.current, v);
        return false;
    }
    view_histentry& e = h.entries[++h.current];
    e = view_histentry{};
    e.kind = kind;
    e.spool = spool;
    e.argument = t.substr(0, 254);
    e.marker = marker;
    // The window must point at the new spool before view_dispatch runs, because the document is
    // printed into the window's spool.
    v->spool = spool;
    v->storekind = 1;
    v->newest = 0;
    v->top = 0;
    view_clearsel(v);
    view_raise(v);
    view_paint(v);

    // A net page after a net page, or an uninstall started from the ado listing, continues the
    // page before it.
    const bool continued = (kind == 15 && previouskind == 15) || (kind == 10 && previouskind == 16);
    std::string rewritten;
    // The result serves twice: 0 means that there is no document, and for a net page the value is
    // also the state that view_settitle restores later.
    const int result = view_dispatch(v, kind, e.argument.c_str(), continued, &rewritten);
    if (kind == 15) {
        e.netstate = result;
        // Back and Refresh ask for the site the page shows, not the step
        // (cd, link) that led there.
        if (!rewritten.empty())
            e.argument = rewritten.substr(0, 254);
    }
    if (result == 0) {
        // Only help and search fail; the document is dropped and the one
        // before shown again.
        const std::string argument = e.argument;
        if (kind == 14) {
            const std::string msg = "No entries found for search on \"" + argument + "\".";
            win_msgbox(0, msg.c_str());
        } else if (kind == 12) {
            const std::string msg = "help for " + argument + " not found";
            win_msgbox(0, msg.c_str());
        }
        // The messages come first because from here until the spool is replaced below, v->spool
        // points at freed memory and must not be painted.
        free_entry(e);
        --h.current;
        if (h.current >= 0) {
            view_restoreentry(h.current, v);
        } else {
            v->spool = nullptr;
            v->newest = 0;
            v->top = 0;
            view_setscroll(v);
            view_paint(v);
        }
        view_raise(v);
        return false;
    }
    // Button 0 is Back, usable when an entry lies below the current one.
    view_enablebutton(v, 0, h.current > 0);
    if (!marker.empty()) {
        const long at = view_findmarker(v, marker.c_str());
        // A negative result from the marker search shows the page from its first line.
        v->top = std::max(0L, at);
    }
    view_showentry(v, v->cmdfield);
    scope.end();
    if (!hadwindow)
        view_open(1, v);
    return true;
}

bool view_request(view_window* v, const char* text, int kind)
{
    if (!v)
        return false;
    return view_load(v, text, kind);
}

// ---- Back and Refresh -------------------------------------------------------------------------

void view_back(view_window* v)
{
    view_history* h = v->history;
    if (!h || h->current <= 0)
        return;
    // Only the ado listing is refused, because it is the one page made anew on going Back; the
    // others are shown from their stored spools.
    if (interp_busy() && h->entries[h->current - 1].kind == 16) {
        busy_box();
        return;
    }
    view_clearsel(v);
    // The page being left is dropped, so there is no way forward to it. view_restoreentry then
    // replaces the window's pointer to the freed spool.
    free_entry(h->entries[h->current]);
    --h->current;
    if (h->current == 0)
        view_enablebutton(v, 0, false);
    view_restoreentry(h->current, v);
    view_histentry& e = h->entries[h->current];
    if (e.kind == 16 && e.spool) {
        // The installed packages may have changed: the listing is made again.
        view_spoolclear(e.spool);
        v->newest = 0;
        v->top = 0;
        {
            request_scope scope(v);
            view_dispatch(v, 16, e.argument.c_str(), false);
        }
        // The new listing may be shorter than the saved position: a top of 40 with 30 lines now
        // becomes 29, and an empty listing gives 0.
        v->top = std::min(e.top, std::max(0L, v->newest - 1));
    }
    view_setscroll(v);
    view_showentry(v, v->cmdfield);
}

// Loads the same request as a further entry and removes the old one only after success, so a
// failed Refresh leaves the old page in place.
void view_refresh(view_window* v)
{
    const view_histentry* e = current_entry(v);
    if (!e)
        return;
    // The old entry is recognised later by its spool pointer. Argument, marker and kind are copied
    // out as well, since the load may change what e points at.
    view_spool* const old = e->spool;
    std::string text = e->argument;
    if (!e->marker.empty())
        text += "##" + e->marker;
    const int kind = e->kind;
    refreshing = true;
    const bool loaded = view_load(v, text.c_str(), kind);
    refreshing = false;
    if (!loaded) {
        // When the load was turned down because another request is running, no message is shown.
        if (!viewer_busy)
            win_msgbox(0, "Could not refresh");
        return;
    }
    // The new entry takes the old one's place.
    view_history& h = *v->history;
    // With pages A, B, C and current 2, the reloaded C stands at 3. The old one is found at 2 and
    // freed, the new one moves down to 2, slot 3 is cleared and current is 2 again. The loop stops
    // short of current so as not to consider the new page itself.
    for (int i = 0; i < h.current; ++i) {
        if (h.entries[i].spool != old)
            continue;
        free_entry(h.entries[i]);
        std::move(h.entries + i + 1, h.entries + h.current + 1, h.entries + i);
        h.entries[h.current] = view_histentry{};
        --h.current;
        break;
    }
    // view_load set Back while both copies were counted, so a history of one page would wrongly
    // have it enabled without this second call.
    view_enablebutton(v, 0, h.current > 0);
}

// ---- The browser ---------------------------------------------------------------------------------

void view_browse(const char* text)
{
    const std::string url = trimmed(text ? text : "");
    // Only web addresses are handed on: a page opens them in a new tab,
    // else the desktop's opener gets the address as its one argument.
    const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    // An address with a blank, tab or line break inside is refused as well, after the outer spaces
    // have been trimmed.
    if (!web || url.find_first_of(" \t\r\n") != std::string::npos) {
        win_msgbox(0, "Could not launch browser.");
        return;
    }
    // True means that the address has been taken care of; otherwise the desktop's opener is tried.
    if (pal_openurl(url))
        return;
    switch (plat_spawn({"xdg-open", url})) {
    case PLAT_SPAWN_OK: return;
    case PLAT_SPAWN_NOTFOUND:
    case PLAT_SPAWN_NOTPROGRAM: win_msgbox(0, "Could not find browser."); return;
    default: win_msgbox(0, "Could not launch browser."); return;
    }
}

void view_weblink(int id)
{
    std::string address = site_address(site_id::web);
    // The slash lets the page names below be appended whether or not the configured address ends
    // in one. CMD_WEBMAIN opens the address itself, and an unknown id opens no page.
    if (!address.empty() && address.back() != '/')
        address += '/';
    if (id == CMD_WEBSUPPORT)
        address += "support/";
    else if (id == CMD_WEBFAQ)
        address += "faq/";
    else if (id != CMD_WEBMAIN)
        return;
    view_browse(address.c_str());
}

// ---- view, whelp, dialog help, the Help menu ----------------------------------------------------

namespace {

// The interpreter-busy flag cleared for a request made by a command, so
// that it is not refused as if a command were running; restored after.
class unbusy_scope {
public:
    // Clears just the running-command half of interp_busy; a waiting --more-- still causes a
    // refusal.
    unbusy_scope() : was_(interp_state.busy) { interp_state.busy = false; }
    ~unbusy_scope()
    {
        interp_state.busy = was_;
        if (!was_)
            win_tbidle();
    }
    unbusy_scope(const unbusy_scope&) = delete;
    unbusy_scope& operator=(const unbusy_scope&) = delete;

private:
    bool was_;
};

void request_and_open(const std::string& text, int kind)
{
    view_window* v = view_mainviewer();
    // An empty text asks for the help contents, whatever kind was passed.
    const bool loaded = text.empty() ? view_request(v, "contents", 12) : view_request(v, text.c_str(), kind);
    // view_load opens only a window it had to create, so one that already existed is brought up
    // here.
    if (loaded)
        view_open(1, v);
}

}  // namespace

int cmd_view(int flag)
{
    const char* rest = tok_rest();
    const std::string line = trimmed(rest ? rest : "");
    if (interp_state.batch)
        return err_msg(RC_BATCHIGNORED);
    if (!pal_getview() || con_consoleview()) {
        // The console has no window to show the Viewer in.
        err_msg(RC_BATCHIGNORED);
        out_textin(OUT_TEXT, "(the Viewer shows in the browser page of zanto --web)\n");
        return 0;
    }
    if (viewer_busy) {
        out_textin(OUT_TEXT, "help system busy -- cannot complete request\n");
        return 0;
    }
    // The view command is itself a running command, so without this scope view_load would refuse
    // kinds 10 and 15-22. It must live until the request has returned.
    unbusy_scope scope;
    request_and_open(line, flag ? -2 : -1);
    return 0;
}

void view_dlghelp(const char* text)
{
    if (interp_state.batch)
        return;
    // Help asked for from a dialog reports a busy Viewer in a message box, where cmd_view writes
    // its line to the output.
    if (viewer_busy) {
        win_msgbox(0, "The help system is busy.", "Please try your request again later.");
        return;
    }
    unbusy_scope scope;
    request_and_open(trimmed(text ? text : ""), -2);
}

void view_helpviewer() { request_and_open("viewer", 12); }

void view_helpmenu(int id)
{
    if (viewer_busy)
        return;
    view_window* v = view_mainviewer();
    bool loaded = false;
    switch (id) {
    case CMD_VIEWER:
    case CMD_VIEWERHELP: loaded = view_request(v, "viewer", 12); break;
    case CMD_LOGVIEW:
    case CMD_FILEVIEW: {
        // With a log open the dialog offers the log; the remembered text
        // comes back afterwards.
        std::string& remembered = view_viewdlgbuffer();
        const std::string saved = remembered;
        // An open log has a descriptor of 0 or more; its name is cut to the 255 characters that
        // the field takes.
        if (log_state.log_fd >= 0)
            remembered = std::string(log_state.log_name).substr(0, 255);
        loaded = view_request(v, "", 7);
        // Put back whether or not a log was open, so a file chosen through this menu item does not
        // become the remembered text.
        remembered = saved;
        break;
    }
    case CMD_HELPCONTENTS: loaded = view_request(v, "contents", 12); break;
    case CMD_HELPSEARCH: loaded = view_request(v, "", 5); break;
    case CMD_HELPCOMMAND: loaded = view_request(v, "", 2); break;
    case CMD_HELPNEW: loaded = view_request(v, "whatsnew", 12); break;
    case CMD_HELPUPDATES: loaded = view_request(v, "", 17); break;
    case CMD_HELPPROGRAMS: loaded = view_request(v, "net_mnu", 12); break;
    case CMD_HELPNEWS: loaded = view_request(v, "", 20); break;
    case CMD_MANUALDATA: loaded = view_request(v, "dta_contents", 12); break;
    // An unknown id returns here, before a window could be opened.
    default: return;
    }
    if (loaded)
        view_open(1, v);
}
