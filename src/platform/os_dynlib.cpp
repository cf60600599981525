// Run-time loading of libraries (plug-ins).
#include "zanto/platform/platform.h"
#include "sys_names.h"

#include <dlfcn.h>

void* plat_dlopen(const char* path, std::string* err)
{
    if (path == nullptr || *path == '\0') {
        if (err)
            *err = "no library name";
        return nullptr;
    }
    // Drops any error text left by an earlier dl call, so the message read below belongs to this
    // load.
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here, not at a later call; RTLD_LOCAL keeps this
    // library's symbols from libraries loaded afterwards.
    void* h = dlopen(plat_sysname(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr && err != nullptr) {
        const char* e = dlerror();
        *err = e ? e : "cannot load library";
    }
    return h;
}

void* plat_dlsym(void* lib, const char* name)
{
    if (lib == nullptr || name == nullptr)
        return nullptr;
    return dlsym(lib, name);
}

// A null handle gives -1 without reaching dlclose, which returns 0 on success.
int plat_dlclose(void* lib) { return lib != nullptr ? dlclose(lib) : -1; }
