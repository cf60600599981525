// The program's entry as the front end sees it: the start-up sequence that
// makes the main window and loads the preferences, the hand-over to the
// interpreter's main routine, and the clean-up after it returns.
#include <cstring>
#include <string>

#include "command_line.h"
#include "zanto/frontend/console.h"
#include "zanto/frontend/frontend.h"
#include "zanto/frontend/menus.h"
#include "zanto/pal/pal_dialogs.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/platform/platform.h"
#include "zanto/platform/settings.h"
#include "zanto/textwin/textwin.h"

namespace {

bool batch_run = false;

// The start-up switches that make a batch run: /b, /s and /e (or with "-").
bool batch_switch(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* w = argv[i];
        if (w[0] != '/' && w[0] != '-')
            break;
        const char c = static_cast<char>(w[1] | 0x20);
        if (c == 'b' || c == 's' || c == 'e')
            return true;
    }
    return false;
}

// Start-up has finished: the frame opens (never in batch mode) with the
// floating Review and Variables windows.
void startup_done()
{
    win_state_t& s = win_state;
    s.started = true;
    if (batch_run || !s.frame || !pal_iswindow(s.frame))
        return;
    win_showonscreen(s.frame, SW_SHOWNORMAL);
}

// `zanto --help` (or -h) among the switches: the usage, and nothing is started.
bool help_asked(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string w = argv[i];
        if (w.empty() || (w[0] != '/' && w[0] != '-'))
            break;
        if (w == "--help" || w == "-h")
            return true;
    }
    return false;
}

void print_usage()
{
    const char* text = "usage: zanto [switches] [first command]\n"
                       "\n"
                       "Without a first command Zanto reads commands at the \". \" prompt.\n"
                       "\n"
                       "  -b           batch mode: run the first command, e.g. -b do analysis.do,\n"
                       "               with its output in analysis.log in the current directory\n"
                       "  -s           batch mode with a markup log (analysis.qtx)\n"
                       "  -e           batch mode without the final wait\n"
                       "  -q           no banner and no notes; in batch mode the first command\n"
                       "               is not echoed\n"
                       "  -m#          # megabytes of memory for data (# >= 1)\n"
                       "  -k#          # kilobytes of memory for data (# >= 10)\n"
                       "  -d#          matsize # (10 to 800)\n"
                       "  -h, --help   this text\n"
                       "  --web [--port N] [--url-file F]\n"
                       "               show the windows in a browser page: prints the page's address\n"
                       "               on 127.0.0.1 with its secret token (also written to F, mode 0600)\n"
                       "\n"
                       "Switches may also begin with \"/\"; their letters may be upper case.\n"
                       "A batch run ends with status 0, or 1 when the first command failed.\n";
    plat_write(1, text, std::strlen(text));
}

bool has_entry(const char* name)
{
    char buf[80];
    return win_regget("Zanto", name, nullptr, buf, sizeof buf) != nullptr;
}

void register_classes()
{
    pal_wndclass desk;
    desk.name = "ZaDesk";
    desk.proc = win_deskproc;
    desk.style = CS_HREDRAW | CS_VREDRAW;
    desk.icon = "IDI_ICO1";
    desk.cursor = "IDC_ARROW";
    desk.background = COLOR_APPWORKSPACE + 1;
    pal_registerclass(desk);
    pal_wndclass frame = desk;
    frame.name = "Zanto";
    frame.proc = win_frameproc;
    pal_registerclass(frame);
    win_registersessionclasses();
    if (win_hooks.register_classes)
        win_hooks.register_classes();
}

}  // namespace

bool win_isxp() { return false; }

bool win_exedir(std::string& dir)
{
    std::string exe;
    if (!plat_exepath(exe) || exe.size() >= 500)
        return true;
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return true;
    dir = exe.substr(0, slash + 1);
    return false;
}

bool win_exefile(std::string& name)
{
    std::string dir;
    if (win_exedir(dir))
        return false;
    name = dir + name;
    return plat_canread(name.c_str());
}

bool win_startup(bool batch)
{
    // Start-up reads some hundreds of stored settings: the store is read once
    // for all of them.
    const win_regbatch stored;
    win_state_t& s = win_state;
    batch_run = batch;
    s.batch = batch;
    pal_registercontrols();
    s.oskind = 1;
    // Visual styles: not on this platform; the user's choice is kept.
    s.isxp = win_isxp();
    s.xpok = s.isxp;
    s.themed = win_themeload() && win_themeactive();
    settings.xptheme = win_reggetint("set_w", "xptheme", 1) != 0;
    if (!settings.xptheme) {
        s.themed = false;
        win_setthemeappprops(0);
    }
    // The text windows' records, then the preferences: factory values,
    // then what is stored.
    view_initwindows();
    win_prefdefaults();
    win_prefload();
    // The Do-file Editor's defaults.
    s.doedit_autoindent = false;
    s.doedit_autosave = false;
    s.doed_loaded = false;
    s.doed_size = 10;
    s.doed_ntabs = 6;
    // The file dialogs start where the program does.
    win_savecwd(1);
    win_savecwd(0);
    // Which of the Review and Variables windows float.
    if (has_entry("RevWin")) {
        s.revfloat = has_entry("RevWinNF") ? win_reggetint("set_w", "revwindow", settings.revwindow) != 0 : true;
        s.varfloat = has_entry("VarWinNF") ? win_reggetint("set_w", "varwindow", settings.varwindow) != 0 : true;
    } else {
        s.revfloat = win_reggetint("set_w", "revwindow", settings.revwindow) != 0;
        s.varfloat = win_reggetint("set_w", "varwindow", settings.varwindow) != 0;
    }
    settings.revwindow = s.revfloat;
    settings.varwindow = s.varfloat;
    register_classes();
    if (win_hooks.dialogs_loadbitmaps)
        win_hooks.dialogs_loadbitmaps();
    // The layout for the view's screen, then the stored frame placement.
    s.largescreen = pal_getsystemmetrics(SM_CXSCREEN) > 801 && pal_getsystemmetrics(SM_CYSCREEN) > 601;
    s.measured = false;
    win_defaultlayout();
    win_readvalues(s.frameplace, 4, "ZantoWin");
    s.title = win_choosetitle(win_runningtitles());
    if (s.title.size() > 500)
        s.title.resize(500);
    s.title_copy = s.title;
    win_publishtitle(s.title);
    s.frame = pal_createwindow(0, "Zanto", s.title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                               s.frameplace[0], s.frameplace[1], s.frameplace[2], s.frameplace[3], 0, 0);
    if (!s.frame)
        return false;
    s.statusbar = pal_createwindow(0, PAL_STATUSBAR, "Ready", WS_CHILD | SBARS_SIZEGRIP, 0, 0, 0, 0, s.frame, 2);
    pal_sendmessage(s.statusbar, SB_SIMPLE, 1);
    std::string cwd;
    win_setstatus(plat_getcwd(cwd) ? cwd.c_str() : "Ready");
    // Minimised until start-up has finished; in batch mode for good.
    pal_showwindow(s.frame, SW_SHOWMINNOACTIVE);
    pal_showwindow(s.statusbar, SW_SHOWNA);
    // The proxy settings are loaded by the interpreter's start-up, after the
    // stored settings (http_loadprefs calls win_loadproxy through its hook).
    win_loadsettings();
    win_loadfonts();
    // The Results window, made once per launch with its scroll-back ring.
    resw_place(1);
    s.toolbar = win_tbcreate(s.frame);
    cmdw_show();
    con_pumpinput();
    win_fileassoc(false);
    con_routing.edaccel = pal_loadaccelerators("EdAccel");
    con_routing.glaccel = pal_loadaccelerators("GlAccel");
    frontend_hooks.startup_done = startup_done;
    return true;
}

void win_shutdown()
{
    win_state_t& s = win_state;
    win_prefsave();
    win_closeviewers();
    win_exitfree();
    revw_restoreproc();
    win_menufree();
    if (win_hooks.dialogs_freebitmaps)
        win_hooks.dialogs_freebitmaps();
    if (s.frame && pal_iswindow(s.frame))
        pal_destroywindow(s.frame);
    s.frame = s.desk = s.statusbar = s.toolbar = 0;
    win_themefree();
    win_unpublishtitle();
    frontend_hooks.startup_done = nullptr;
    s.started = false;
}

int win_main(int argc, char** argv, int (*interp_main)(int argc, char** argv))
{
    if (help_asked(argc, argv)) {
        print_usage();
        return 0;
    }
    const bool batch = batch_switch(argc, argv);
    con_installpumps();
    // The console's view unless one (the test driver, the web page) is in
    // place already; only the console's terminal goes into key mode, so
    // elsewhere Ctrl-C at the terminal stays Break.
    const bool console = pal_getview() == nullptr;
    if (console) {
        con_installview(batch);
        con_setterminal(!batch);
    }
    // At a terminal, keys typed from now on wait for the line editor; none is
    // echoed or taken by the terminal's own line editing meanwhile.
    if (!batch && console && term_editor_usable())
        plat_term_keymode();
    if (!win_startup(batch))
        return 1;
    int status = interp_main(argc, argv);
    // The terminal gets back the modes it had before the line editor's.
    plat_term_restore();
    // An interactive run that began ends with 0 after `exit`; a batch run
    // keeps the interpreter's status.
    if (!batch && interp_state.init_stage >= 17)
        status = 0;
    win_shutdown();
    return status;
}
