// What the translators serve to the front end and the commands: the
// preference sets of the extension map and the fourteen translator records,
// which the front end resets, loads at start-up and saves at exit, and the
// one-time set-up of the translation commands.
#include "zanto/frontend/frontend.h"
#include "zanto/translate/install.h"
#include "zanto/render/psw.h"
#include "zanto/translate/translate.h"

void trans_firstcall()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The graph translators write through the two PostScript contexts: no
    // page open in either, one for PostScript and one for EPS.
    psw_ctx* ps = psw_context(false);
    ps->ended = 1;
    ps->eps = 0;
    psw_ctx* eps = psw_context(true);
    eps->ended = 1;
    eps->eps = 1;
}

namespace {

template <int Code>
void txt_set(win_prefset_hooks& h)
{
    h.defaults = [] { trans_record_defaults(Code); };
    h.load = [](const char* section) { trans_txt_load(*trans_txtrec(Code), section); };
    h.save = [](const char* section) { trans_txt_save(*trans_txtrec(Code), section); };
}

template <int Code>
void ps_set(win_prefset_hooks& h)
{
    h.defaults = [] { trans_record_defaults(Code); };
    if (trans_entryof(Code)->colors) {
        h.load = [](const char* section) { trans_qtxps_load(*trans_psrec(Code), section); };
        h.save = [](const char* section) { trans_qtxps_save(*trans_psrec(Code), section); };
    } else {
        h.load = [](const char* section) { trans_textps_load(*trans_psrec(Code), section); };
        h.save = [](const char* section) { trans_textps_save(*trans_psrec(Code), section); };
    }
}

template <int Code>
void prn_set(win_prefset_hooks& h)
{
    h.defaults = [] { trans_record_defaults(Code); };
    h.load = [](const char* section) { trans_prn_load(*trans_prnrec(Code), section); };
    h.save = [](const char* section) { trans_prn_save(*trans_prnrec(Code), section); };
}

}  // namespace

void zanto_install_translate()
{
    win_prefsets[PSET_TRANSMAP] = {trans_mapreset, [](const char*) { trans_mapload(); },
                                   [](const char*) { trans_mapsave(); }};
    txt_set<TRANS_QTX2TXT>(win_prefsets[PSET_QTX2TXT]);
    txt_set<TRANS_QTX2LOG>(win_prefsets[PSET_QTX2LOG]);
    txt_set<TRANS_VIEWER2TXT>(win_prefsets[PSET_VIEWER2TXT]);
    txt_set<TRANS_RESULTS2TXT>(win_prefsets[PSET_RESULTS2TXT]);
    ps_set<TRANS_QTX2PS>(win_prefsets[PSET_QTX2PS]);
    ps_set<TRANS_LOG2PS>(win_prefsets[PSET_LOG2PS]);
    ps_set<TRANS_TXT2PS>(win_prefsets[PSET_TXT2PS]);
    ps_set<TRANS_VIEWER2PS>(win_prefsets[PSET_VIEWER2PS]);
    ps_set<TRANS_RESULTS2PS>(win_prefsets[PSET_RESULTS2PS]);
    prn_set<TRANS_QTX2PRN>(win_prefsets[PSET_QTX2PRN]);
    prn_set<TRANS_LOG2PRN>(win_prefsets[PSET_LOG2PRN]);
    prn_set<TRANS_TXT2PRN>(win_prefsets[PSET_TXT2PRN]);
    prn_set<TRANS_VIEWER2PRN>(win_prefsets[PSET_VIEWER2PRN]);
    prn_set<TRANS_RESULTS2PRN>(win_prefsets[PSET_RESULTS2PRN]);
}
