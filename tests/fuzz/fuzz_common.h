// What the fuzz targets share: the system started once in the process (the
// command table without the commands that start other programs, the class
// system, the graph object, a scratch folder that
// is the temporary directory and the last folder of the ado path), a file
// written there from the fuzzer's bytes, and command lines run through the
// interpreter with their output swallowed.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app_private.h"
#include "zanto/classes/classes.h"
#include "zanto/data/dataset.h"
#include "zanto/platform/frontend_services.h"
#include "zanto/render/grec.h"
#include "zanto/render/grwin.h"
#include "zanto/interp/interp.h"
#include "zanto/core/interp_state.h"
#include "zanto/lang/macros.h"
#include "zanto/pal/pal_controls.h"
#include "zanto/core/paths.h"
#include "zanto/output/print.h"
#include "zanto/platform/settings.h"

// The handlers of the one command table (src/app/command_table.cpp; unbuilt
// marks a word whose subsystem has not landed).
int unbuilt(int);
#define ZCMD(word, minabbrev, vfrom, vbelow, handler, arg, flags) int handler(int);
#include "command_table.def"
#undef ZCMD

namespace zfuzz {

// The command table as the program has it, but with the commands that start
// another program switched off (the shell escape "!" and `shell`, `xshell`,
// `winexec`): a mutated file's lines run commands, never a shell or a
// program of the system.  Those words then fall through as any word that is
// not built in.
inline void set_commands_without_programs()
{
    static const cmd_def table[] = {
#define BY CMD_BYABLE
#define FLOW CMD_FLOW
#define UNABALL CMD_UNABALL
#define ZCMD(word, minabbrev, vfrom, vbelow, handler, arg, flags)                                     \
    {#word,                                                                                           \
     minabbrev,                                                                                       \
     vfrom,                                                                                           \
     vbelow,                                                                                          \
     &handler == &unbuilt || &handler == &cmd_shell || &handler == &cmd_winexec ? nullptr : &handler, \
     arg,                                                                                             \
     flags},
#include "command_table.def"
#undef ZCMD
#undef BY
#undef FLOW
#undef UNABALL
    };
    prog_setcommands(table);
}

// Waits cost no time here; one longer than any command may ask for is a
// finding (a damaged file would stall the program).
inline int no_wait(unsigned ms)
{
    if (ms > 100000)
        __builtin_trap();
    return 0;
}

inline std::string& folder()
{
    static std::string dir;
    return dir;
}

inline void start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // The scratch folder lies in TMPDIR when it is set (a test's own folder).
    const char* under = getenv("TMPDIR");
    std::string tmpl = std::string(under && *under ? under : "/tmp") + "/zfuzz.XXXXXX";
    if (!mkdtemp(tmpl.data()))
        std::abort();
    folder() = tmpl;
    setenv("ZANTO_CONFIG_DIR", tmpl.c_str(), 1);
    paths_state.tmpdir = folder() + "/";
    paths_state.marker = false;
    paths_state.init_done = true;
    if (ds_startmem() != 0)
        std::abort();
    app_install();
    set_commands_without_programs();
    pal_registercontrols();
    grwin_startup();
    grec_devclear();
    grec_statereset();
    static std::vector<char> line(mac_conslen(), '\0');
    interp_state.line = line.data();
    interp_state.line_cap = line.size();
    std::snprintf(interp_state.sysdir_base, sizeof interp_state.sysdir_base, "%s", ZFUZZ_BASE_DIR);
    mac_set("S_ADO", ("BASE;" + folder() + "/").c_str());
    frontend_hooks.sleep = no_wait;
}

inline std::string write(const char* name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = folder() + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

// A command line through the interpreter: its return code.
inline int exec(const std::string& text)
{
    out_capture cap(255);
    prog_setline(text.c_str());
    prog_execline();
    return interp_state.line_rc;
}

}  // namespace zfuzz
