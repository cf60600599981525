// What the graph preferences serve to the front end: the preference sets of
// the colour schemes and of the window, printing, export, PostScript and EPS
// records, which the front end resets, loads at start-up and saves at exit;
// and the serset and class-object readers of the recorder's devices.
#include "zanto/classes/classes.h"
#include "zanto/frontend/frontend.h"
#include "zanto/render/gdi.h"
#include "zanto/render_cmd/gdi_cmd.h"
#include "zanto/render/gprefs.h"
#include "zanto/render/grec.h"
#include "zanto/render_cmd/install.h"
#include "zanto/lang/macros.h"
#include "zanto/graph/serset.h"

void zanto_install_render_cmd()
{
    mac_hooks.gdi = gdi_value;  // `gdi(name)' of macro expansion
    // The sersets and value-label objects that the devices read for the
    // observation opcodes of a replayed graph.
    grec_hooks.ser_curid = [] { return ser_curid(); };
    grec_hooks.ser_setcurrent = ser_setcurrent;
    grec_hooks.ser_select = ser_select;
    grec_hooks.ser_nobs = ser_nobs;
    grec_hooks.ser_vartype = ser_vartype;
    grec_hooks.ser_varmin = ser_varmin;
    grec_hooks.ser_varmax = ser_varmax;
    grec_hooks.ser_getnum = ser_getnum;
    grec_hooks.ser_getstr = ser_getstr;
    grec_hooks.cls_memberstr = [](unsigned object, const char* member) { return cls_getmemberstr(object, member); };
    grec_hooks.cls_arrstr = [](unsigned array, int index) -> const char* {
        const cls_h h = index >= 0 ? cls_arrelem(array, index) : 0;
        return h ? cls_getstr(h) : nullptr;
    };
    win_prefsets[PSET_SCHEMES] = {[] { grec_schemes_defaults(grec_prefs.schemes); },
                                  [](const char*) { grec_schemes_load(grec_prefs.schemes); },
                                  [](const char*) { grec_schemes_save(grec_prefs.schemes); }};
    win_prefsets[PSET_GRAPHWIN] = {[] { grwin_prefs_defaults(grec_prefs.window); },
                                   [](const char*) { grwin_prefs_load(grec_prefs.window); },
                                   [](const char*) { grwin_prefs_save(grec_prefs.window); }};
    win_prefsets[PSET_GPRINTER] = {[] { gdi_printprefs_defaults(grec_prefs.printer); },
                                   [](const char* section) { gdi_printprefs_load(grec_prefs.printer, section); },
                                   [](const char* section) { gdi_printprefs_save(grec_prefs.printer, section); }};
    win_prefsets[PSET_EXPORT] = {[] { grec_exportprefs_defaults(grec_prefs.exportp); },
                                 [](const char*) { grec_exportprefs_load(grec_prefs.exportp); },
                                 [](const char*) { grec_exportprefs_save(grec_prefs.exportp); }};
    win_prefsets[PSET_PS] = {[] { psw_prefs_defaults(grec_prefs.ps); },
                             [](const char*) { psw_prefs_load(grec_prefs.ps); },
                             [](const char*) { psw_prefs_save(grec_prefs.ps); }};
    win_prefsets[PSET_EPS] = {[] { psw_epsprefs_defaults(grec_prefs.eps); },
                              [](const char*) { psw_epsprefs_load(grec_prefs.eps); },
                              [](const char*) { psw_epsprefs_save(grec_prefs.eps); }};
}
