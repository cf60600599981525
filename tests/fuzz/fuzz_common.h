// What the fuzz targets share: the system started once in the process (the
// command table, the class system, the graph object, a scratch folder that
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

namespace zfuzz {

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
    char tmpl[] = "/tmp/zfuzz.XXXXXX";
    if (!mkdtemp(tmpl))
        std::abort();
    folder() = tmpl;
    setenv("ZANTO_CONFIG_DIR", tmpl, 1);
    paths_state.tmpdir = folder() + "/";
    paths_state.marker = false;
    paths_state.init_done = true;
    if (ds_startmem() != 0)
        std::abort();
    app_install();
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
