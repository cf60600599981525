// The control statements of a DIALOG body: keyword, name, four position
// words and options read by the standard parser's option readers; and the
// builders that turn a control record into an instance of the control's
// class, a member of its page.
#include <string>

#include "dlg_file.h"
#include "dlg_kinds.h"
#include "zanto/core/lex.h"
#include "zanto/lang/parse.h"

namespace {

int read_options(dlgf_control& c, const dlg_kind& kind)
{
    if (const int rc = prs_standard_plain(prs_notallowed, prs_optional))
        return rc;
    c.label = dlgk_text("label", 1, 100);
    c.error = dlgk_text("error", 1, 100);
    if (kind.takes_value) {
        c.deflt = dlgk_text("default", 7, 80);
        c.nomemory = prs_opt_onoff("memory", 3, 1) == 0;
        c.option = dlgk_text("option", 2, 32);
    }
    kind.options(c);
    return prs_opt_check();
}

}  // namespace

int dlgf_parsecontrol(dlg_parse& p, const std::string& keyword, dlgf_control& c)
{
    c.kind = dlgf_controlkind(keyword, &c.single);
    const dlg_kind* kind = dlg_kindof(c.kind);
    if (!kind)
        return 198;
    c.name = tok_next(tok_delims_std);
    if (lex_chkname(c.name.c_str(), false) != 0)
        return 198;
    if (const int rc = dlgf_position(p, c.x, c.y, c.cx, c.cy))
        return rc;
    return read_options(c, *kind);
}

int dlgb_control(dlgf_control& c, cls_h page, cls_h dialog, cls_h* out)
{
    *out = CLS_NULL;
    const dlg_kind* kind = dlg_kindof(c.kind);
    if (!kind)
        return 9999;
    cls_h h = CLS_NULL;
    if (const int rc = dlg_newmember(page, c.name.c_str(), dlg_kindclass(c.kind), &h))
        return rc;
    h = dlg_deref(h);
    dlgk_writer w{h};
    w.pos(c);
    kind->members(w, c, dialog);
    if (w.rc)
        return w.rc;
    *out = h;
    return 0;
}
