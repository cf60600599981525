// Start-up, the core main routine and exit: the staged initialisation with its
// switches, the banner, numeric constants and notes, the program directory and
// the system directories, profile.do, the first command, the main loop, batch
// mode, the staged teardown and the `about` command.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app_private.h"
#include "zanto/platform/break.h"
#include "zanto/core/class_hooks.h"
#include "zanto/frontend/console.h"
#include "zanto/data/dataset.h"
#include "zanto/datafiles/dtafile.h"
#include "zanto/datafiles/filecmd.h"
#include "zanto/frontend/frontend.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/render/grwin.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/core/lex.h"
#include "zanto/lang/macros.h"
#include "zanto/core/nobj.h"
#include "zanto/data/command_record.h"
#include "zanto/core/paths.h"
#include "zanto/platform/platform.h"
#include "zanto/output/print.h"
#include "zanto/output_cmd/logs.h"
#include "zanto/interp/programs.h"
#include "zanto/output/qtx.h"
#include "zanto/core/rc.h"
#include "zanto/platform/settings.h"
#include "zanto/core_cmd/setcmd.h"
#include "zanto/net/update.h"


namespace {

struct init_switches {
    bool notes = true;
    bool x = false;
    bool batch = false;
    bool qtxlog = false;
    bool no_final_wait = false;
    bool quiet_batch = false;
    bool swap = false;  // "/u directory": the executable swap's second start
    std::string swapdir;
};

// Puts start-up message n ("Invalid option in File-Properties",
// "Allocation failure.") into the start-up message box.
int init_fail(int n)
{
    static const char* const msgs[] = {"Invalid option in File-Properties", "", "Allocation failure."};
    if (n >= 0 && n <= 2) {
        con_startupmsg(msgs[n]);
        con_startupmsg(nullptr);
    }
    return -1;
}

// One start-up switch, the text after "/" (or "-").  0 accepted.
int init_switch(init_switches& sw, const char* text)
{
    char letter = text[0];
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    const char* num = text + (letter ? 1 : 0);
    long v = 0;
    auto number = [&]() { return lex_atol(num, &v) == 0; };
    switch (letter) {
    case 'B': sw.batch = true; return 0;
    case 'S':
        sw.batch = true;
        sw.qtxlog = true;
        return 0;
    case 'E':
        sw.batch = true;
        sw.no_final_wait = true;
        return 0;
    case 'Q':
        sw.notes = false;
        sw.quiet_batch = true;
        return 0;
    case 'M':
        if (!number() || v < 1)
            return 1;
        ds_memsettings.requested_memory = static_cast<std::size_t>(v) << 20;
        ds_memsettings.memory = ds_memsettings.requested_memory;
        return 0;
    case 'K':
        if (!number() || v < 10)
            return 1;
        ds_memsettings.requested_memory = static_cast<std::size_t>(v) << 10;
        ds_memsettings.memory = ds_memsettings.requested_memory;
        return 0;
    case 'D':
        if (!number() || v < 10 || v > 800)
            return 1;
        settings.matsize = static_cast<int>(v);
        ds_memsettings.requested_matsize = static_cast<int>(v);
        return 0;
    case 'U': return 1;  // "/u" stands alone, followed by a directory (init_main)
    case 'X': sw.x = true; return 0;
    case 'O': return number() ? 0 : 1;
    case '$': return 0;
    default: return 1;
    }
}

void init_note(int& counter, const char* text)
{
    char buf[600];
    std::snprintf(buf, sizeof buf, "     %2d.  %s\n", counter++, text);
    qtx_writeplain(qtx_current, buf, static_cast<int>(std::strlen(buf)));
}

// The banner.  The numeric limits (missing values, the largest double and
// float below them, their epsilons) are compile-time constants of the
// dataset store and the math library (dataset.h, mathfn.h).
void init_consts(const init_switches& sw)
{
    if (sw.notes) {
        const char* banner = "\n{res}  Zanto 8.2\n"
                             "{res}  Statistics/Data Analysis\n\n";
        qtx_write(qtx_current, banner, static_cast<int>(std::strlen(banner)));
    }
}

void init_notes()
{
    qtx_write(qtx_current, "\nNotes:\n", 8);
    int counter = 1;
    char buf[200];
    std::snprintf(buf, sizeof buf, "(/m# option or -set memory-) %.2f MB allocated to data",
                  static_cast<double>(static_cast<std::uint32_t>(ds_memsettings.memory)) / 1048576.0);
    init_note(counter, buf);
    if (interp_state.batch)
        init_note(counter, "Zanto running in batch mode");
    if (upd_swappending()) {
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      "     %2d.  New executable previously downloaded; type -{zanto update swap}- to install\n",
                      counter++);
        qtx_write(qtx_current, buf, static_cast<int>(std::strlen(buf)));
    }
}

// The program directory: the executable's directory holding the marker file
// iszanto.80.  0 found, 1 the executable's path is unavailable, 2 too long or
// no marker.
int prog_dir_find()
{
    std::string exe;
    if (!plat_exepath(exe))
        return 1;
    const std::size_t slash = exe.find_last_of('/');
    std::string dir = slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1);
    if (dir.size() >= 128)
        return 2;
    std::snprintf(interp_state.progdir, sizeof interp_state.progdir, "%s", dir.c_str());
    char marker[40];
    std::snprintf(marker, sizeof marker, "iszanto.%02d", 80);
    return plat_exists((dir + marker).c_str()) ? 0 : 2;
}

// The system directories and the default globals.  True on failure.
bool prog_sysglobals_init()
{
    interp_state_t& st = interp_state;
    const std::string pd = st.progdir;
    if (pd.size() >= 116)
        return true;
    auto put = [](char* dst, const std::string& v) { std::snprintf(dst, 128, "%s", v.c_str()); };
    put(st.sysdir_updates, pd + "ado/updates/");
    put(st.sysdir_base, pd + "ado/base/");
    put(st.sysdir_site, pd + "ado/site/");
    // The user's own folders live under the home directory (the platform's
    // counterpart of a drive's root).
    const char* home = plat_getenv("HOME");
    std::string root = home && *home ? std::string(home) : std::string(".");
    if (root.back() != '/')
        root += '/';
    const bool krb = plat_stat((root + "ado/krbplus").c_str()) == PLAT_DIR;
    put(st.sysdir_plus, root + (krb ? "ado/krbplus/" : "ado/plus/"));
    put(st.sysdir_personal, root + "ado/personal/");
    put(st.sysdir_oldplace, root + "ado/");

    auto global = [](const char* name, const char* text) {
        if (!mac_find(name))
            mac_set(name, text);
    };
    if (st.batch)
        global("S_MODE", "batch");
    global("S_level", "95");
    global("S_MACH", "PC");
    global("S_OS", "Unix");
    global("S_FLAVOR", "Plenar");
    const char* ado = plat_getenv("S_ADO");
    global("S_ADO", ado && *ado ? ado : "UPDATES;BASE;SITE;.;PERSONAL;PLUS;OLDPLACE");
    global("F8", "use ");
    global("F7", "save ");
    global("F3", "describe;");
    global("F2", "#review;");
    global("F1", "help ");
    return false;
}

// Finds profile.do: the start-up search (the current directory, each
// directory of PATH, the home directory, the program directory), then along
// the ado path, then in the executable's directory.
std::string find_profile()
{
    char name[PATH_BUFSIZE] = "profile.do";
    if (prog_startfile_find(name, sizeof name, false))
        return name;
    std::snprintf(name, sizeof name, "profile.do");
    if (prog_adopath_findstart(name, sizeof name))
        return name;
    std::string exe;
    if (plat_exepath(exe)) {
        const std::size_t slash = exe.find_last_of('/');
        const std::string f =
            (slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1)) + "profile.do";
        if (prog_file_exists(f.c_str()))
            return f;
    }
    return {};
}

void prog_profile(bool first_waiting)
{
    interp_state_t& st = interp_state;
    const std::string path = find_profile();
    if (path.empty())
        return;
    std::string saved;
    if (first_waiting)
        saved = st.line;
    out_nl();
    out_textin(OUT_TEXT2, "running ");
    out_text(path);
    out_text(" ...\n");
    const std::string cmd = "run \"" + path + "\"";
    prog_setline(cmd.c_str());
    prog_execline();
    prog_setline("");
    if (first_waiting) {
        prog_setline(saved.c_str());
        out_nl();
    }
}

// The staged initialisation: -1 failed, 0 no first command, 1 a first command
// waits in the line buffer.
int init_main(int argc, char** argv)
{
    interp_state_t& st = interp_state;
    init_switches sw;
    st.init_stage = 1;
    st.batch_mode = 0;
    st.no_final_wait = false;
    st.batch = false;
    con_catchsignals();
    ds_memprefs();
    int i = 1;
    for (; i < argc; ++i) {
        const char* w = argv[i];
        if (w[0] != '/' && w[0] != '-')
            break;
        if ((w[1] == 'u' || w[1] == 'U') && w[2] == '\0') {
            // The rest of the command line is the folder of the downloaded
            // executable.
            sw.swap = true;
            for (++i; i < argc; ++i) {
                if (!sw.swapdir.empty())
                    sw.swapdir += ' ';
                sw.swapdir += argv[i];
            }
            break;
        }
        if (init_switch(sw, w + 1) != 0)
            return init_fail(0);
    }

    st.init_stage = 2;
    // The graph recorder: no devices, the default drawing state, and the one
    // graph object, current from now on.
    grec_devclear();
    grec_statereset();
    grwin_startup();
    st.init_stage = 3;
    {
        // The stored settings, from one read of the store.
        const win_regbatch stored;
        set_loadstored();
        if (prog_hooks.loadnetprefs != nullptr)
            prog_hooks.loadnetprefs();
    }
    if (!out_init())
        return -1;
    qtx_setlinesize(qtx_results, settings.linesize);
    qtx_setpagelen(qtx_results, settings.pagesize);
    qtx_setmoreon(qtx_results, settings.more != 1);
    // The Results window was made before the output context: it joins now.
    resw_joinoutput();

    st.init_stage = 4;
    // The command-line words after the switches.  A word that holds a blank
    // (the shell took its quotes, as in -b run "a b.do") is quoted again,
    // so that it stays one word of the first command; one that still has
    // its quotes around it (-b run '"a b.do"') is taken as it stands.
    std::string first_command;
    for (; i < argc; ++i) {
        const std::string word = argv[i];
        const bool quoted = (word.size() >= 2 && word.front() == '"' && word.back() == '"') ||
                            (word.size() >= 4 && word.starts_with("`\"") && word.ends_with("\"'"));
        if (word.find(' ') == std::string::npos || quoted)
            first_command += word;
        else if (word.find('"') == std::string::npos)
            first_command += '"' + word + '"';
        else
            first_command += "`\"" + word + "\"'";
        first_command += ' ';
    }
    con_pumpinput();
    const int dir = prog_dir_find();
    if (dir != 0) {
        con_startupmsg("cannot find Zanto directory");
        if (dir == 2) {
            char buf[40];
            std::snprintf(buf, sizeof buf, "iszanto.%02d is missing", 80);
            con_startupmsg(buf);
        }
        con_startupmsg(nullptr);
        return -1;
    }

    st.init_stage = 6;
    st.batch_mode = sw.batch ? 1 : 0;
    if (sw.batch) {
        st.no_final_wait = sw.no_final_wait;
        if (con_batchlog(first_command.c_str(), sw.qtxlog) != 0)
            return -1;
        st.batch = true;
        out_state.batch = true;
        if (sw.quiet_batch)
            st.batch_mode = 2;
    } else {
        st.batch = false;
    }

    st.init_stage = 7;
    st.notes = sw.notes;
    init_consts(sw);
    st.init_stage = 8;
    con_pumpinput();

    st.init_stage = 12;
    con_pumpinput();
    if (ds_startmem() != 0 && ds_startmemfallback() != 0)
        return init_fail(2);
    st.line_cap = mac_conslen();
    st.line = static_cast<char*>(std::calloc(st.line_cap, 1));
    if (!st.line || con_keyinit() != 0 || revw_histinit() != 0)
        return init_fail(2);

    st.init_stage = 13;
    if (sw.notes)
        init_notes();
    if (sw.swap)
        upd_startswitch(sw.swapdir);
    st.init_stage = 14;
    prog_sysglobals_init();
    st.init_stage = 15;
    st.init_stage = 16;
    out_class = OUT_RESULT;  // kept on purpose: the session starts in the result class
    if (cls_hooks.startup && cls_hooks.startup() != 0)
        prog_exit(0);

    st.init_stage = 17;
    ds_memnote();
    // Stored settings that start-up could not use.
    if (!settings.stored_notes.empty()) {
        out_classguard keep;
        out_textin(OUT_TEXT, settings.stored_notes);
        settings.stored_notes.clear();
    }
    prog_setline(first_command.c_str());
    if (st.line[0]) {
        out_nl();
        return 1;
    }
    st.init_stage = 19;
    set_loadlevel();
    return 0;
}

}  // namespace

int prog_main(int argc, char** argv)
{
    interp_state_t& st = interp_state;
    const int init = init_main(argc, argv);
    int status = 0;
    if (init >= 0) {
        if (frontend_hooks.menubuild)
            frontend_hooks.menubuild();
        prog_profile(init == 1);
        con_startupdone();
        if (init == 1) {
            if (st.batch_mode != 2) {
                out_textin(OUT_COMMAND, ". ");
                out_text(st.line);
                out_nl();
            }
            prog_execline();
            if (st.line_rc != 0)
                status = 1;
        }
        if (st.batch_mode == 0 && !st.prog_exiting) {
            // A terminate or hang-up signal ends the session after the line
            // it interrupted has unwound.
            while (!brk_terminate) {
                st.executing = false;
                out_prompt("\n");
                if (prog_nextline(false) != 0 || brk_terminate)
                    break;
                st.executing = true;
                if (!prog_execline())
                    break;
            }
        }
    } else {
        status = 1;
    }
    prog_exit(0);
    log_closeall();
    out_shutdown();
    return brk_terminate ? BRK_TERMINATED : status;
}

// about: physical memory of the machine.
int cmd_about(int)
{
    out_nlin(OUT_TEXT);
    std::uint64_t total = 0, avail = 0;
    if (con_physmem(&total, &avail)) {
        char buf[64];
        out_nl();
        out_textin(OUT_TEXT, "Total physical memory: ");
        int n = std::snprintf(buf, sizeof buf, "%u KB\n", static_cast<unsigned>(total / 1024));
        out_spacesin(OUT_RESULT, 15 - n);
        out_text(buf);
        out_textin(OUT_TEXT, "Available physical memory: ");
        n = std::snprintf(buf, sizeof buf, "%u KB\n", static_cast<unsigned>(avail / 1024));
        out_spacesin(OUT_RESULT, 11 - n);
        out_text(buf);
        out_nl();
    }
    out_class = OUT_RESULT;  // kept on purpose: as the command leaves the class
    return 0;
}
