// Building and opening dialogs: the parse records of a dialog file become
// one class-system object per dialog instance (a `d_resource` holding its
// buttons, pages, controls and blocks as members), recorded in the
// open-dialog table; showing an instance creates its window through the
// window layer's hook and keeps a backup copy of the object for the run
// time.  The `_dialog` command and the menus' entry `dlg_invoke` live here.
#include <cstdio>
#include <cstring>
#include <string>

#include "dlg_file.h"
#include "dlg_window.h"
#include "zanto/frontend/frontend.h"
#include "zanto/dialogs/install.h"
#include "zanto/interp/interp.h"
#include "zanto/core/lex.h"
#include "zanto/frontend/menus.h"
#include "zanto/lang/parse.h"
#include "zanto/output/print.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"

namespace {

// Indexed like has_button and buttons in the parse record, so the order must match theirs.
// dlg_enteresc looks up the first three by these names.
constexpr const char* kButtonMembers[] = {"btnok", "btncancel", "btnsubmit", "btnreset", "btnhelp"};

int set_blob(cls_h obj, const char* name, const void* bytes, std::size_t n)
{
    // An existing member, such as one declared by the class, gets new content; otherwise the
    // member is added to the object.
    if (const cls_h m = cls_member(obj, name)) {
        const int rc = cls_setblob(dlg_deref(m), bytes, n);
        return rc ? err_msg(rc) : 0;
    }
    return cls_setmemberblob(obj, name, bytes, n);
}

int build_page(dlgf_page& page, cls_h dialog)
{
    cls_h d = CLS_NULL;
    if (const int rc = dlg_newmember(dialog, page.name.c_str(), "d_dialog", &d))
        return rc;
    d = dlg_deref(d);
    // The dialog's handle is stored as plain bytes, the form ctrlinfo expects when it goes from a
    // page to its dialog.
    const cls_h self = dialog;
    if (const int rc = set_blob(d, "resource", &self, sizeof self))
        return rc;
    if (const int rc = dlg_setmemberstr(d, "label", page.title.c_str()))
        return rc;
    if (const int rc = dlg_setmemberstr(d, "tabtitle", page.tabtitle.c_str()))
        return rc;
    if (const int rc = dlg_setmemberdbl(d, "numcontrols", static_cast<double>(page.controls.size())))
        return rc;
    for (dlgf_control& c : page.controls) {
        cls_h inst = CLS_NULL;
        if (const int rc = dlgb_control(c, d, dialog, &inst))
            return rc;
        // dlgb_control may succeed without making an object; then there is no "postnew" program to
        // run.
        if (inst) {
            const int rc = cls_runprog("postnew", inst, "");
            // Just a positive code stops the build; a negative one from the program is passed
            // over.
            if (rc > 0)
                return rc;
        }
    }
    return 0;
}

int build_blocks(const std::vector<dlgf_block>& table, cls_h dialog)
{
    for (const dlgf_block& b : table) {
        // Blocks share one set of names with the resource's buttons, pages and other members, so a
        // name already taken is refused with 110.
        if (cls_member(dialog, b.name.c_str()))
            return 110;
        if (const int rc = cls_setmemberarray(dialog, b.name.c_str()))
            return rc;
        // Creating the array does not hand back its handle, so it is fetched by name before the
        // lines are added.
        const cls_h arr = dlg_deref(cls_member(dialog, b.name.c_str()));
        for (const std::string& line : b.lines)
            if (const int rc = cls_arrpushstr(arr, line.c_str()))
                return rc;
    }
    return 0;
}

// Busy for the length of a build; the earlier state is put back.
class busy_guard {
public:
    busy_guard() : was_(interp_state.busy)
    {
        interp_state.busy = true;
        win_tbbusy();
    }
    ~busy_guard()
    {
        interp_state.busy = was_;
        // Inside an already busy command the toolbar must stay busy, so it goes idle just when
        // this guard was the one to start the busy state.
        if (!was_)
            win_tbidle();
    }
    busy_guard(const busy_guard&) = delete;
    busy_guard& operator=(const busy_guard&) = delete;

private:
    bool was_;
};

// Loading a dialog uses the same parse results as the command being run, so they are saved here
// and put back however the function is left.
class spec_guard {
public:
    spec_guard() { prs_spec_save(saved_); }
    ~spec_guard() { prs_spec_restore(saved_); }
    spec_guard(const spec_guard&) = delete;
    spec_guard& operator=(const spec_guard&) = delete;

private:
    prs_specsave saved_;
};

// Copies the declared member values (doubles and strings) by index.
void copy_declared(cls_h from, cls_h to)
{
    // Matching by index works because dlg_copyinst creates the copy with the class of its source,
    // so both have the same declared members. Other types are skipped, which keeps blobs such as
    // window handles out of the copy.
    const cls_h src = dlg_deref(cls_instmembers(from));
    const cls_h dst = dlg_deref(cls_instmembers(to));
    for (int i = 0, n = cls_arrmaxindex(src); i <= n; ++i) {
        const cls_h a = dlg_deref(cls_arrelem(src, i));
        const cls_h b = dlg_deref(cls_arrelem(dst, i));
        if (!a || !b)
            continue;
        const int ta = cls_typeof(a);
        if (ta == CLS_DOUBLE && cls_typeof(b) == CLS_DOUBLE)
            cls_setdbl(b, cls_getdbl(a));
        else if (ta == CLS_STRING && cls_typeof(b) == CLS_STRING)
            cls_setstr(b, cls_getstr(a));
    }
}

}  // namespace

// ---- The object ----------------------------------------------------------------------------------

int dlgb_resource(dlg_parse& p, bool boxes)
{
    // A dialog already in the table passes even at the limit, since it takes no new place. With
    // maxdb at 50 and 50 dialogs shown, a new name gives 1000.
    if (!dlgtab_has(p.iname.c_str()) && dlgtab_countshown() >= settings.maxdb) {
        if (boxes)
            win_msgbox(0, "Too many dialogs are already up.", "Close one or more before opening new ones.",
                       "See help maxdb for more information.");
        else {
            out_classguard guard;
            out_markupin(OUT_ERROR, "too many dialogs; see help {help maxdb}.\n");
        }
        return 1000;
    }
    cls_h obj = dlg_deref(cls_objbyname(p.iname.c_str()));
    if (!obj) {
        if (const int rc = cls_newglobal(&obj, p.iname.c_str(), "d_resource", false))
            return rc;
    }
    // Success, not an error: rebuilding would change an object whose window is in use, and a
    // following dlg_show brings that window to the front.
    if (dlg_window(obj)) {
        dlg_debug("Dialog " + p.iname + " is already on the screen; no action taken");
        return 0;
    }
    if (const int rc = dlg_setmemberstr(obj, "rsrcname", p.iname.c_str()))
        return rc;
    if (const int rc = dlg_setmemberstr(obj, "rsrcfname", p.fname.c_str()))
        return rc;
    if (const int rc = dlg_setmemberdbl(obj, "version", p.version))
        return rc;
    for (int i = 0; i < DLGF_NBUTTONS; ++i) {
        // A button the dialog file does not have gets no object, and its member in the resource is
        // not set.
        if (!p.has_button[static_cast<std::size_t>(i)])
            continue;
        const dlgf_button& b = p.buttons[static_cast<std::size_t>(i)];
        cls_h btn = CLS_NULL;
        if (const int rc = dlg_newmember(obj, b.name.c_str(), "d_rsrcbtn", &btn))
            return rc;
        btn = dlg_deref(btn);
        if (const int rc = dlg_setmemberstr(btn, "label", b.label.c_str()))
            return rc;
        if (const int rc = dlg_setmemberstr(btn, "uaction", b.uaction.c_str()))
            return rc;
        if (const int rc = dlg_setmemberstr(btn, "target", b.target.c_str()))
            return rc;
        // Records the button's name under its role, so key handling can find it whatever the
        // dialog file calls it.
        if (const int rc = dlg_setmemberstr(obj, kButtonMembers[i], b.name.c_str()))
            return rc;
    }
    // Fixes the blob's layout at four 32-bit integers, whatever type the parse record uses.
    const std::int32_t pos[4] = {p.pos[0], p.pos[1], p.pos[2], p.pos[3]};
    if (const int rc = set_blob(obj, "pos", pos, sizeof pos))
        return rc;
    for (dlgf_page& page : p.dialogs)
        if (const int rc = build_page(page, obj))
            return rc;
    // The blocks come after buttons and pages, so build_blocks can detect a name that one of those
    // has taken.
    for (const auto* table : {&p.scripts, &p.lists, &p.pgms})
        if (const int rc = build_blocks(*table, obj))
            return rc;
    return 0;
}

int dlg_load(dlg_parse& p, bool debug, bool boxes)
{
    busy_guard busy;
    spec_guard spec;
    // Dialog files are parsed with a clean specification, and it is cleared again after parsing so
    // nothing of it reaches the build.
    prs_spec_reset();
    int rc = dlgf_parse(p);
    prs_spec_reset();
    if (rc)
        return rc;
    if (debug)
        dlgf_list(p);
    const std::string iname = p.iname;
    try {
        // Memory running out becomes the ordinary code 909, so the clean-up below also runs in
        // that case.
        rc = dlgb_resource(p, boxes);
    } catch (const std::bad_alloc&) {
        rc = 909;
    }
    // The table entry is made last, so it stands for a complete object.
    if (!rc)
        rc = dlgtab_add(iname.c_str());
    if (rc) {
        // A failed build leaves neither an object nor a table entry.
        dlgtab_removename(iname.c_str());
        cls_dropbyname(iname.c_str(), false);
    }
    dlgf_free(p);
    return rc;
}

// ---- Backup copies -------------------------------------------------------------------------------

bool dlg_freebackname(std::string& out)
{
    // Takes the lowest free number: if _dlg__0 and _dlg__1 exist, the name is _dlg__2. An object
    // of whatever type counts as taken; after _dlg__100000 the search gives up with an empty name.
    for (int i = 0; i <= 100000; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "_dlg__%d", i);
        int type = 0;
        if (!cls_find(name, &type, nullptr, nullptr)) {
            out = name;
            return true;
        }
    }
    out.clear();
    return false;
}

cls_h dlg_copyinst(cls_h obj, cls_h target, const char* name)
{
    obj = dlg_deref(obj);
    if (!obj || cls_typeof(obj) != CLS_INSTANCE)
        return CLS_NULL;
    // A property object is handed back itself. In the recursion below that counts as success, and
    // the copy gets no member for it.
    if (cls_isa(obj, "d_property"))
        return obj;
    char klass[40] = {};
    cls_classname(obj, klass);
    cls_h copy = CLS_NULL;
    // Without a target the copy becomes a global object called name; with one it becomes a member
    // of the target, as in the recursive calls.
    const int rc = target ? cls_newmember(target, name, klass, &copy) : cls_newglobal(&copy, name, klass, false);
    if (rc || !copy)
        return CLS_NULL;
    copy = dlg_deref(copy);
    copy_declared(obj, copy);
    const cls_h dyn = dlg_deref(cls_dynmembers(obj));
    for (int i = 0, n = cls_arrmaxindex(dyn); i <= n; ++i) {
        const cls_h el = cls_arrelem(dyn, i);
        char member[40] = {};
        cls_deref(el, nullptr, nullptr, member);
        const cls_h value = dlg_deref(el);
        // Of the members added at build time just the objects, such as pages, buttons and
        // controls, are followed; arrays and blobs are left out.
        if (cls_typeof(value) != CLS_INSTANCE)
            continue;
        if (!dlg_copyinst(value, copy, member)) {
            // The outermost call owns the global object, and dropping it removes the partial copy.
            // Nested calls pass the null handle up.
            if (!target)
                cls_dropbyname(name, false);
            return CLS_NULL;
        }
    }
    return copy;
}

// ---- Showing -------------------------------------------------------------------------------------

int dlg_show(const char* iname)
{
    const cls_h obj = dlg_deref(cls_objbyname(iname));
    if (!obj || cls_typeof(obj) != CLS_INSTANCE)
        return 111;
    // A dialog that is already up is brought to the front, and no second window or backup is made.
    if (const pal_hwnd h = dlg_window(obj)) {
        win_focus(h);
        return 0;
    }
    if (const int rc = dlg_setmemberstr(obj, "CLSRNAME", iname))
        return rc;
    // An installed hook takes the place of the normal window creation and must follow the same
    // codes: 0 made, -1 no window layer, others not shown.
    const int made = dlg_hooks.create_window ? dlg_hooks.create_window(obj) : dlgw_createwindow(obj);
    if (made == -1) {
        // No window layer for dialogs: the object stays built and recorded.
        if (interp_state.batch)
            err_msg(8002);
        return 0;
    }
    if (made != 0) {
        // A dialog that did not come up must not count as open, so its entry goes, though the
        // caller still gets 0.
        dlgtab_removename(iname);
        return 0;
    }
    std::string back;
    // The backup is a convenience: when no name is free or the copy fails, "CLSBCK" is left empty
    // and the dialog stays usable.
    if (dlg_freebackname(back) && dlg_copyinst(obj, CLS_NULL, back.c_str()))
        return dlg_setmemberstr(obj, "CLSBCK", back.c_str());
    return dlg_setmemberstr(obj, "CLSBCK", "");
}

// ---- Entry points of the menus and the command ----------------------------------------------------

int dlg_invoke(const char* name)
{
    spec_guard spec;
    prs_spec_reset();  // the result class too
    std::string dialog = name ? name : "";
    int rc = 0;
    if (lex_chkname(dialog.c_str(), false) != 0) {
        rc = 198;
    } else if (dialog == "predict" && !dlg_predictname(dialog)) {
        win_msgbox(0, "Unable to invoke predict dialog;", "last estimates not found.");
        rc = 301;
    } else {
        dlg_parse p;
        p.fname = dialog;
        p.iname = dialog + "_dlg";
        // Called from a menu, so the limit on open dialogs is reported in a message box; the
        // _dialog command passes false and gets printed output.
        rc = dlg_load(p, false, true);
        if (!rc)
            rc = dlg_show((dialog + "_dlg").c_str());
    }
    out_class = OUT_RESULT;  // kept on purpose: as the command leaves the class
    return rc;
}

void dlg_invokeerror(int rc, const char* name)
{
    // Codes 1000 and 301 already had their own message box in dlgb_resource and dlg_invoke.
    if (rc == 0 || rc == 1000 || rc == 301)
        return;
    const std::string l1 = std::string("Unable to invoke ") + (name ? name : "") + " dialog";
    const std::string l2 = "(error " + std::to_string(rc) + ")";
    win_msgbox(0, l1.c_str(), l2.c_str());
}

int cmd__dialog(int)
{
    const std::string form = tok_next(tok_delims_std);
    // "run" shows an object that exists already, while "create" builds one from its file and
    // "show" does both.
    if (form == "run") {
        const std::string iname = tok_next(tok_delims_std);
        if (lex_chkname(iname.c_str(), true) != 0)
            return 198;
        if (*tok_peek_nonblank() != '\0')
            return err_msg(101);
        return dlg_show(iname.c_str());
    }
    if (form != "create" && form != "show")
        return 198;
    std::string dialog = tok_next(tok_delims_std);
    if (lex_chkname(dialog.c_str(), true) != 0)
        return 198;
    if (dialog == "predict" && !dlg_predictname(dialog))
        return err_msg(301);
    std::string iname = dialog + "_dlg";
    if (form == "create") {
        const std::string w = tok_next(tok_delims_std);
        // The object name is optional: "create abc my1" builds my1, "create abc" builds abc_dlg. A
        // comma starts the options, so it is put back for the parser.
        if (!w.empty() && w != ",") {
            if (lex_chkname(w.c_str(), true) != 0)
                return 198;
            iname = w;
        } else {
            tok_unget();
        }
    }
    spec_guard spec;
    if (const int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    const bool debug = prs_opt_onoff("debug", 5, 0) != 0;
    if (const int rc = prs_opt_check())
        return rc;
    dlg_parse p;
    p.fname = dialog;
    p.iname = iname;
    if (const int rc = dlg_load(p, debug, false))
        return rc;
    return form == "show" ? dlg_show(iname.c_str()) : 0;
}

void zanto_install_dialogs()
{
    // Settings, menus and the program code reach dialogs through these hooks, so until this has
    // run they have no dialog functions to call from here.
    settings_hooks.dialogs_open = [] { return dlgtab_count() > 0; };
    menu_hooks.dlg_invoke = dlg_invoke;
    menu_hooks.dlg_invokeerror = dlg_invokeerror;
    menu_hooks.dlg_builtin = dlg_builtin;
    prog_hooks.discard = dlgtab_destroyall;
    dlgw_install();
}
